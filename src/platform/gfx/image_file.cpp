/*
 * Turns an image held in memory into pixel levels for a texture. DecodeImageFile looks at the
 * first four bytes: DDS data goes to DecodeDds, which checks the header, finds the format with
 * DdsFormat and copies each mip level unchanged; other data goes to stb_image and becomes a single
 * level in B, G, R, A order. A failed decode returns false with the reason in error, and out is
 * meaningful only after true.
 */
#include "platform/gfx/image_file.h"

#include <algorithm>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace gfx {
namespace {

// The top byte is widened before its shift, because a value of 0x80 or more shifted by 24 would
// not fit in an int.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr std::size_t kDdsHeader = 128;
constexpr std::uint32_t kFlagMipCount = 0x20000;
constexpr std::uint32_t kPfAlpha = 0x1, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;
constexpr std::uint32_t kCaps2Cube = 0x200, kCaps2Volume = 0x200000;

bool DdsFormat(const std::uint8_t* pf, Format* out) {
  const std::uint32_t flags = Le32(pf + 4), fourcc = Le32(pf + 8), bits = Le32(pf + 12);
  const std::uint32_t r = Le32(pf + 16), g = Le32(pf + 20), b = Le32(pf + 24), a = Le32(pf + 28);
  // A four-character code takes precedence: the channel masks are not looked at when this flag is
  // set. The DXT cases work because those Format values equal the codes in the file.
  if (flags & kPfFourCC) {
    switch (fourcc) {
      case static_cast<std::uint32_t>(Format::Dxt1): *out = Format::Dxt1; return true;
      case static_cast<std::uint32_t>(Format::Dxt3): *out = Format::Dxt3; return true;
      case static_cast<std::uint32_t>(Format::Dxt5): *out = Format::Dxt5; return true;
      case 113: *out = Format::A16B16G16R16F; return true;
      case 114: *out = Format::R32F; return true;
      case 116: *out = Format::A32B32G32R32F; return true;
      default: return false;
    }
  }
  // Only this one channel order is accepted. Without the alpha flag and the exact alpha mask the
  // fourth byte counts as unused, giving X8R8G8B8.
  if ((flags & kPfRgb) && bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) {
    *out = ((flags & kPfAlpha) && a == 0xFF000000u) ? Format::A8R8G8B8 : Format::X8R8G8B8;
    return true;
  }
  if ((flags & kPfRgb) && bits == 24 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF) {
    *out = Format::R8G8B8;
    return true;
  }
  if ((flags & kPfLuminance) && bits == 8) {
    *out = Format::L8;
    return true;
  }
  return false;
}

bool DecodeDds(const std::uint8_t* data, std::size_t size, DecodedImage* out, std::string* error) {
  // The offsets here count from the start of the file, so they include the four magic bytes: 4 +
  // 124 = 128.
  if (size < kDdsHeader || Le32(data + 4) != 124) {
    *error = "DDS header is cut short";
    return false;
  }
  const std::uint32_t flags = Le32(data + 8), height = Le32(data + 12), width = Le32(data + 16);
  const std::uint32_t mips = (flags & kFlagMipCount) ? std::max(1u, Le32(data + 28)) : 1u;
  if (Le32(data + 112) & (kCaps2Cube | kCaps2Volume)) {
    *error = "DDS cube and volume textures are not supported";
    return false;
  }
  // This limit also keeps the shifts below under 32 bits and the level sizes small.
  if (width == 0 || height == 0 || width > 8192 || height > 8192) {
    *error = "DDS size out of range";
    return false;
  }
  Format format;
  if (!DdsFormat(data + 76, &format)) {
    *error = "DDS pixel format not supported";
    return false;
  }
  // Counts levels down to 1x1: for 256x64, 256 >> 8 is 1 and 256 >> 9 is 0, so the result is 9. A
  // file claiming more levels is cut to this number instead of refused.
  std::uint32_t max_levels = 1;
  while ((width >> max_levels) || (height >> max_levels)) ++max_levels;
  const std::uint32_t levels = std::min(mips, max_levels);
  std::size_t offset = kDdsHeader;
  out->levels.clear();
  for (std::uint32_t l = 0; l < levels; ++l) {
    const std::uint32_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
    const std::size_t bytes = static_cast<std::size_t>(FormatRowPitch(format, w)) * FormatRowCount(format, h);
    // Comparing with what is left avoids an overflow in offset + bytes. The subtraction cannot
    // wrap, as offset starts within size and grows only by amounts that passed this test.
    if (bytes > size - offset) {
      *error = "DDS level " + std::to_string(l) + " runs past the end of the data";
      return false;
    }
    out->levels.emplace_back(data + offset, data + offset + bytes);
    offset += bytes;
  }
  out->width = width;
  out->height = height;
  out->format = format;
  return true;
}

}  // namespace

bool DecodeImageFile(const std::uint8_t* data, std::size_t size, DecodedImage* out, std::string* error) {
  if (!data || size < 4) {
    *error = "image data is empty";
    return false;
  }
  if (Le32(data) == kDdsMagic) return DecodeDds(data, size, out, error);
  // stb_image takes the length as an int.
  if (size > 0x7FFFFFFF) {
    *error = "image data too large";
    return false;
  }
  int w = 0, h = 0, n = 0;
  // The final 4 asks for RGBA whatever the file holds; n receives the file's own channel count and
  // is not used.
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &n, 4);
  if (!pixels) {
    *error = std::string("image not readable: ") + stbi_failure_reason();
    return false;
  }
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
    stbi_image_free(pixels);
    *error = "image size out of range";
    return false;
  }
  // RGBA bytes to the device's B, G, R, A byte order.
  std::vector<std::uint8_t> level(static_cast<std::size_t>(w) * h * 4);
  // Red and blue change places: 10 20 30 FF becomes 30 20 10 FF.
  for (std::size_t i = 0; i < level.size(); i += 4) {
    level[i + 0] = pixels[i + 2];
    level[i + 1] = pixels[i + 1];
    level[i + 2] = pixels[i + 0];
    level[i + 3] = pixels[i + 3];
  }
  stbi_image_free(pixels);
  out->width = static_cast<std::uint32_t>(w);
  out->height = static_cast<std::uint32_t>(h);
  out->format = Format::A8R8G8B8;
  out->levels.clear();
  out->levels.push_back(std::move(level));
  return true;
}

}  // namespace gfx
