/*
 * Finds the built demo data and puts it into a test's folder, as a link or as a copy. Both ways
 * first ask DemoDataRoot, whose empty result means failure with the reason already in *error, when
 * the caller gave one.
 */
#include "support/demo_data.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string DemoDataRoot(std::string* error) {
  fs::path root;
  // A variable that is set but empty counts as not set.
  if (const char* set = std::getenv("GAME_TEST_DEMO_DATA"); set && *set) {
    root = set;
  } else {
    std::error_code ec;
    // If the link cannot be read the path is empty, and root becomes "demo_data" in the current
    // folder.
    root = fs::read_symlink("/proc/self/exe", ec).parent_path() / "demo_data";
  }
  // The builder's mark is written last, so a build that failed or still runs
  // is not taken for the data.
  if (!fs::exists(root / "built") || !fs::is_directory(root / "data")) {
    if (error) *error = "no demo data built in " + root.string() + " (build the demo_data target)";
    return "";
  }
  return root.string();
}

bool LinkDemoData(const std::string& folder, std::string* error) {
  const std::string root = DemoDataRoot(error);
  if (root.empty()) return false;
  std::error_code ec;
  fs::create_directory_symlink(fs::path(root) / "data", fs::path(folder) / "data", ec);
  if (ec) {
    if (error) *error = "linking " + folder + "/data: " + ec.message();
    return false;
  }
  return true;
}

bool CopyDemoData(const std::string& folder, std::string* error) {
  const std::string root = DemoDataRoot(error);
  if (root.empty()) return false;
  std::error_code ec;
  fs::copy(fs::path(root) / "data", fs::path(folder) / "data", fs::copy_options::recursive, ec);
  if (ec) {
    if (error) *error = "copying the demo data into " + folder + ": " + ec.message();
    return false;
  }
  return true;
}
