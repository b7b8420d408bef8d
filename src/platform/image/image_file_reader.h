#pragma once
// Image files in memory as texture levels: DDS through our own reader (block
// compressed levels kept as they are when the device takes them, else decoded)
// and PNG, TGA and BMP as A8R8G8B8. Grey pictures come out with their grey in
// red, green and blue and an opaque alpha (or their own alpha when they carry one).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace image {

struct DecodedImage {
  std::uint32_t width = 0, height = 0;
  gfx::Format format = gfx::Format::Unknown;
  // Level 0 first; rows from the top, tightly packed (block rows for DXT).
  std::vector<std::vector<std::uint8_t>> levels;
};

// The largest width or height accepted from a file.
inline constexpr std::uint32_t kMaxImageSide = 8192;
// The most pixels a PNG, TGA or BMP picture may decode to (64 MB of A8R8G8B8);
// larger ones, and files too short for the pixels their header states, are
// refused before decoding.
inline constexpr std::uint64_t kMaxImagePixels = 4096u * 4096u;

// False, with the reason in `error`, for data that is not one complete image of
// a format we read. `keep_compressed` false decodes DXT levels to A8R8G8B8.
bool DecodeImageFile(const std::uint8_t* data, std::size_t size, bool keep_compressed, DecodedImage* out,
                     std::string* error);

// DDS alone (the data starts with "DDS ").
bool DecodeDds(const std::uint8_t* data, std::size_t size, bool keep_compressed, DecodedImage* out, std::string* error);

// Decodes one DXT1/3/5 level of w x h texels into B, G, R, A bytes (w * h * 4).
// False when `size` is shorter than the level or the format is not DXT.
bool DecodeDxtLevel(gfx::Format format, std::uint32_t w, std::uint32_t h, const std::uint8_t* blocks, std::size_t size,
                    std::uint8_t* out_bgra);

}  // namespace image
