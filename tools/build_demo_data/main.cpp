// Assembles the demo data root from the readable sources in the repository:
//   build_demo_data <sources folder> <output root>
// writes <output root>/data/ (name tables in Fnames/, cat archives, add-ons in dlc/).
#include <cstdio>
#include <exception>

#include "lib/demo_generators.h"
#include "lib/demo_manifest.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <data_src folder> <output root>\n", argv[0]);
    return 2;
  }
  try {
    RegisterCoreDemoGenerators();
    BuildDemoData(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build_demo_data: %s\n", e.what());
    return 1;
  }
  return 0;
}
