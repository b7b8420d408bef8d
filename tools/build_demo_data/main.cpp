// Assembles the demo data root from the readable sources in the repository:
//   build_demo_data <sources folder> <output root>
// writes <output root>/data/ (name tables in Fnames/, cat archives, add-ons in dlc/).
// Only the groups whose sources changed since the last run are built again;
// what it does is said on stderr.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>

#include "lib/demo_generators.h"
#include "lib/demo_manifest.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <data_src folder> <output root>\n", argv[0]);
    return 2;
  }
  try {
    RegisterCoreDemoGenerators();
    std::error_code ec;
    // The builder's own identity: a changed generator rebuilds every group.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    UpdateDemoData(argv[1], argv[2], ec ? std::string(argv[0]) : self, std::cerr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_demo_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
