#pragma once
// The demo portraits' pictures: a "TEX" block (data start, picture count,
// total size, picture offsets, then the pictures) and the atlas painted from a
// face-rig source's layer areas.
#include <cstdint>
#include <string>
#include <vector>

namespace portrait_tools {

std::vector<std::uint8_t> WriteTexBlock(const std::vector<std::vector<std::uint8_t>>& pictures);
// One TGA of the atlas the source names; throws std::runtime_error for a
// source without an atlas or with an area outside it.
std::vector<std::uint8_t> PaintPortraitAtlas(const std::string& modelText);

}  // namespace portrait_tools
