#pragma once
// Writer of texture packs: the header, the offset table and the image files,
// in the layout the texture sets read (graphics/ctexture.h).
#include <cstdint>
#include <vector>

namespace tools {

// Images are stored in order, each starting on a 16-byte boundary.
std::vector<std::uint8_t> WriteTexturePack(const std::vector<std::vector<std::uint8_t>>& images);

}  // namespace tools
