/*
 * Builds complete image files as byte vectors and never touches the disk. PNG, TGA and BMP go
 * through stb_image_write, compiled privately into this file, which passes its output to a
 * callback that appends it to the result. DDS is assembled by hand: a 128-byte header filled in at
 * fixed offsets, followed by the bytes of the levels unchanged.
 */
#include "platform/image/image_file_writer.h"

#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace image {
namespace {

// The encoder may call this several times for one picture, so each piece goes at the end.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

// Stores v lowest byte first, so 0x1007 becomes 07 10 00 00; the four bytes must already exist in
// d.
void Put32(std::vector<std::uint8_t>& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> EncodeImageFile(FileKind kind, std::uint32_t width, std::uint32_t height, int channels,
                                          const std::uint8_t* pixels) {
  std::vector<std::uint8_t> out;
  // The side limit also keeps the row size passed below small: at most 8192 * 4 = 32768 bytes.
  if (!pixels || width == 0 || height == 0 || width > 8192 || height > 8192 || channels < 1 || channels > 4) return out;
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  int ok = 0;
  switch (kind) {
    case FileKind::Png: ok = stbi_write_png_to_func(Append, &out, w, h, channels, pixels, w * channels); break;
    case FileKind::Tga: ok = stbi_write_tga_to_func(Append, &out, w, h, channels, pixels); break;
    case FileKind::Bmp: ok = stbi_write_bmp_to_func(Append, &out, w, h, channels, pixels); break;
  }
  // A failed encoder may already have appended part of a file, and callers recognise failure by an
  // empty result.
  if (!ok) out.clear();
  return out;
}

std::vector<std::uint8_t> EncodeDds(gfx::Format format, std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::vector<std::uint8_t>>& levels) {
  // Four magic bytes plus the 124-byte header; fields not set below stay 0.
  std::vector<std::uint8_t> d(128, 0);
  std::memcpy(d.data(), "DDS ", 4);
  Put32(d, 4, 124);
  Put32(d, 8, 0x1007 | (levels.size() > 1 ? 0x20000 : 0));  // caps, height, width, pixel format (+ mip count)
  Put32(d, 12, height);
  Put32(d, 16, width);
  Put32(d, 28, static_cast<std::uint32_t>(levels.size()));
  Put32(d, 76, 32);
  switch (format) {
    case gfx::Format::A8R8G8B8:
      Put32(d, 80, 0x41);
      Put32(d, 88, 32);
      Put32(d, 92, 0x00FF0000);
      Put32(d, 96, 0x0000FF00);
      Put32(d, 100, 0x000000FF);
      Put32(d, 104, 0xFF000000u);
      break;
    case gfx::Format::L8:
      Put32(d, 80, 0x20000);
      Put32(d, 88, 8);
      Put32(d, 92, 0xFF);
      break;
    default:
      Put32(d, 80, 0x4);
      // The enum's numeric value itself is written as the four-character code.
      Put32(d, 84, static_cast<std::uint32_t>(format));
      break;
  }
  Put32(d, 108, 0x1000 | (levels.size() > 1 ? 0x400008 : 0));
  for (const auto& level : levels) d.insert(d.end(), level.begin(), level.end());
  return d;
}

}  // namespace image
