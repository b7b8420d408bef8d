// Assembles the demo data root from the readable sources in the repository:
//   build_demo_data <sources folder> <output root>
// writes <output root>/data/ (name tables in Fnames/, cat archives, add-ons in dlc/).
// Only the groups whose sources changed since the last run are built again;
// what it does is said on stderr.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "lib/demo_generators.h"
#include "lib/demo_manifest.h"

namespace {

// The builder's own files: the program and the libraries it loaded from its
// folder (a build with shared modules keeps the generators there). A changed
// one may write every group differently.
std::vector<std::string> BuilderFiles(const char* argv0) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {argv0};
  std::set<std::string> files{self.string()};
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::filesystem::path mapped = line.substr(slash);
    if (mapped.parent_path() == self.parent_path()) files.insert(mapped.string());
  }
  return {files.begin(), files.end()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <data_src folder> <output root>\n", argv[0]);
    return 2;
  }
  try {
    RegisterCoreDemoGenerators();
    UpdateDemoData(argv[1], argv[2], BuilderFiles(argv[0]), std::cerr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_demo_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
