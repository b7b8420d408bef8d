#pragma once
// The demo data's UI archives (data_src/ui) as the build's demo data holds
// them, read once per test program: the common widgets' tests run on the
// layouts the game ships.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "lib/byte_writer.h"
#include "support/demo_data.h"

namespace demo_ui {

// Archive file name ("common.cat", "2dbg.cat", ...) -> bytes; empty when the
// demo data is not built (the failure is reported).
inline const std::map<std::string, Bytes>& Archives() {
  static const std::map<std::string, Bytes> archives = [] {
    std::map<std::string, Bytes> out;
    std::string error;
    const std::string root = DemoDataRoot(&error);
    if (root.empty()) {
      ADD_FAILURE() << error;
      return out;
    }
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(fs::path(root) / "data/ui")) {
      // One read of the whole file: a byte-by-byte stream copy is slow
      // under the sanitizers, and every test program that uses these pays it.
      std::ifstream in(entry.path(), std::ios::binary | std::ios::ate);
      Bytes bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
      in.seekg(0);
      in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      if (!in) ADD_FAILURE() << "could not read " << entry.path();
      out[entry.path().filename().string()] = std::move(bytes);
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
