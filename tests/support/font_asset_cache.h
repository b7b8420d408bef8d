#pragma once
// The bitmap-font asset of the installed gothic face for a character set,
// built once per test process: rasterising the glyphs is most of a drawing
// test's set-up, and the tests of one process ask for the same few sets.
#include <map>
#include <mutex>
#include <vector>

#include "lib/font_asset.h"

inline const tools::FontAsset& GothicFontAsset(const std::vector<std::uint8_t>& characters) {
  static std::mutex mutex;
  static std::map<std::vector<std::uint8_t>, tools::FontAsset> built;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = built.find(characters);
  if (it == built.end()) it = built.emplace(characters, tools::BuildFontAsset(tools::kIpaGothicPath, characters)).first;
  return it->second;
}
