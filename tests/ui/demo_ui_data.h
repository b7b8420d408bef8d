#pragma once
// The demo data's UI archives, built from the repository's UI manifest alone
// (data_src/ui) by the demo data builder, once per test program: the common
// widgets' tests run on the layouts the game ships.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "../asset/asset_test_util.h"
#include "lib/byte_writer.h"
#include "lib/demo_generators.h"
#include "lib/demo_manifest.h"

namespace demo_ui {

// Archive file name ("common.cat", "2dbg.cat", ...) -> bytes; empty when the
// sources cannot be found or built (the failure is reported).
inline const std::map<std::string, Bytes>& Archives() {
  static const std::map<std::string, Bytes> archives = [] {
    std::map<std::string, Bytes> out;
    const char* source = std::getenv("GAME_TEST_SOURCE_DIR");
    if (!source) {
      ADD_FAILURE() << "GAME_TEST_SOURCE_DIR is not set";
      return out;
    }
    namespace fs = std::filesystem;
    ScratchDir scratch;
    fs::create_directories(scratch / "src");
    fs::copy(fs::path(source) / "data_src/ui", scratch / "src/ui", fs::copy_options::recursive);
    try {
      RegisterCoreDemoGenerators();
      BuildDemoData(scratch / "src", scratch / "out");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the UI manifest does not build: " << e.what();
      return out;
    }
    for (const auto& entry : fs::directory_iterator(scratch / "out/data/ui")) {
      std::ifstream in(entry.path(), std::ios::binary);
      out[entry.path().filename().string()] = Bytes(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }();
  return archives;
}

inline const Bytes& Archive(const std::string& file) {
  static const Bytes kNone;
  const auto it = Archives().find(file);
  return it == Archives().end() ? kNone : it->second;
}

}  // namespace demo_ui
