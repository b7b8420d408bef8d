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
  // The file stores 8-bit grey pixels: one grey channel of 8 bits (or fewer),
  // no palette, no alpha. The levels still hold A8R8G8B8.
  bool grey_source = false;
};

// An 8-bit grey picture as its bytes: width x height, rows from the top.
struct GreyMap {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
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

// The grey bytes of a file whose pixels are 8-bit grey; false, with the
// reason in `error`, for anything else (colour, grey with alpha, palettes,
// 16-bit grey, unreadable data).
bool DecodeGreyMap(const std::uint8_t* data, std::size_t size, GreyMap* out, std::string* error);

// An A8R8G8B8 picture (B, G, R, A bytes, rows from the top) scaled to dw x dh
// with bilinear filtering between pixel centres, edges clamped. Empty when a
// size is 0 or `src` is shorter than sw x sh pixels.
std::vector<std::uint8_t> ScaleBgra(const std::vector<std::uint8_t>& src, std::uint32_t sw, std::uint32_t sh,
                                    std::uint32_t dw, std::uint32_t dh);

// DDS alone (the data starts with "DDS ").
bool DecodeDds(const std::uint8_t* data, std::size_t size, bool keep_compressed, DecodedImage* out, std::string* error);

// Decodes one DXT1/3/5 level of w x h texels into B, G, R, A bytes (w * h * 4).
// False when `size` is shorter than the level or the format is not DXT.
bool DecodeDxtLevel(gfx::Format format, std::uint32_t w, std::uint32_t h, const std::uint8_t* blocks, std::size_t size,
                    std::uint8_t* out_bgra);

}  // namespace image
