#pragma once
// Image files written from pixels in memory (the tools' texture packs and the
// golden images): PNG, TGA and BMP from 1 (grey), 2 (grey, alpha), 3 (RGB) or
// 4 (RGBA) bytes per pixel, rows from the top; and DDS files.
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace image {

enum class FileKind { Png, Tga, Bmp };

// Empty on failure (bad size or channel count).
std::vector<std::uint8_t> EncodeImageFile(FileKind kind, std::uint32_t width, std::uint32_t height, int channels,
                                          const std::uint8_t* pixels);

// A DDS file of `levels` (level 0 first) in the format: A8R8G8B8 (B, G, R, A
// bytes), L8 (grey bytes) or DXT1/3/5 (blocks as they are).
std::vector<std::uint8_t> EncodeDds(gfx::Format format, std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::vector<std::uint8_t>>& levels);

}  // namespace image
