#pragma once
// Image files in memory as texture levels: DDS (with its compressed and float
// formats kept as they are) and the common picture formats (as A8R8G8B8).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace gfx {

struct DecodedImage {
  std::uint32_t width = 0, height = 0;
  Format format = Format::Unknown;
  std::vector<std::vector<std::uint8_t>> levels;  // rows from the top, tightly packed
};

// False (with the reason) for data that is not a complete image of a known format.
bool DecodeImageFile(const std::uint8_t* data, std::size_t size, DecodedImage* out, std::string* error);

}  // namespace gfx
