// DDS files: the header is checked against the data before any level is read,
// and every level must lie whole inside the data.
#include <algorithm>
#include <cstring>

#include "platform/image/image_file_reader.h"

namespace image {
namespace {

// The top byte is widened before its shift because a value of 128 or more moved up by 24 would not
// fit a signed int.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::size_t kHeaderBytes = 128;  // magic + 124-byte header
constexpr std::uint32_t kFlagMipCount = 0x20000;
constexpr std::uint32_t kPfAlphaPixels = 0x1, kPfAlphaOnly = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40,
                        kPfLuminance = 0x20000;
constexpr std::uint32_t kCaps2Cube = 0x200, kCaps2Volume = 0x200000;

// How the file's texels become a level of the texture.
struct Layout {
  gfx::Format stored = gfx::Format::Unknown;  // format of the texture we create
  bool masked = false;                        // uncompressed texels converted through masks
  std::uint32_t bytes_per_texel = 0;          // of the file, for masked layouts
  std::uint32_t mask[4] = {0, 0, 0, 0};       // r, g, b, a
  bool grey = false;                          // the red mask feeds red, green and blue
};

// Fills the layout from the pixel format block at pf, whose fields are read up to byte 31. On
// failure it sets the error and returns false.
bool ReadLayout(const std::uint8_t* pf, Layout* out, std::string* error) {
  const std::uint32_t flags = Le32(pf + 4), fourcc = Le32(pf + 8), bits = Le32(pf + 12);
  // A four-character code wins over the masks: these layouts leave masked false, so their bytes
  // are copied or block-decoded and never go through ConvertMasked.
  if (flags & kPfFourCC) {
    switch (fourcc) {
      case static_cast<std::uint32_t>(gfx::Format::Dxt1): out->stored = gfx::Format::Dxt1; return true;
      case static_cast<std::uint32_t>(gfx::Format::Dxt3): out->stored = gfx::Format::Dxt3; return true;
      case static_cast<std::uint32_t>(gfx::Format::Dxt5): out->stored = gfx::Format::Dxt5; return true;
      case 113: out->stored = gfx::Format::A16B16G16R16F; return true;
      case 114: out->stored = gfx::Format::R32F; return true;
      case 116: out->stored = gfx::Format::A32B32G32R32F; return true;
      default: *error = "DDS four-character format not supported"; return false;
    }
  }
  // Only whole-byte texels of 1 to 4 bytes pass, so a texel always fits the 32-bit value
  // ConvertMasked builds.
  if (!(flags & (kPfRgb | kPfLuminance | kPfAlphaOnly)) || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    *error = "DDS pixel format not supported";
    return false;
  }
  out->stored = gfx::Format::A8R8G8B8;
  out->masked = true;
  out->bytes_per_texel = bits / 8;
  out->grey = (flags & kPfLuminance) != 0;
  // For alpha-only files the colour masks stay 0, and Channel then gives black.
  if (flags & (kPfRgb | kPfLuminance)) {
    out->mask[0] = Le32(pf + 16);
    out->mask[1] = Le32(pf + 20);
    out->mask[2] = Le32(pf + 24);
  }
  // Without either alpha flag the mask stays 0, which ConvertMasked turns into opaque texels.
  if (flags & (kPfAlphaPixels | kPfAlphaOnly)) out->mask[3] = Le32(pf + 28);
  return true;
}

// The masked channel of a texel on the 0-255 scale.
std::uint8_t Channel(std::uint32_t texel, std::uint32_t mask) {
  // An empty mask must leave here, since the search for its lowest set bit below would find none.
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1u)) ++shift;
  const std::uint32_t max = mask >> shift;
  const std::uint32_t v = (texel & mask) >> shift;
  // Scales with rounding: for mask 0xF800 and a field of 16, max is 31 and (16 * 255 + 15) / 31
  // gives 132. The product is taken in 64 bits because a wide mask would overflow 32.
  return static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) * 255 + max / 2) / max);
}

// Reads w * h tightly packed texels from src without a check of its own; DecodeDds makes sure
// beforehand that they lie inside the data.
void ConvertMasked(const Layout& l, std::uint32_t w, std::uint32_t h, const std::uint8_t* src,
                   std::vector<std::uint8_t>* out) {
  out->assign(static_cast<std::size_t>(w) * h * 4, 0);
  std::uint8_t* d = out->data();
  for (std::size_t i = 0, n = static_cast<std::size_t>(w) * h; i < n; ++i, src += l.bytes_per_texel, d += 4) {
    std::uint32_t texel = 0;
    // Gathers the texel byte by byte, so a 3-byte texel at the very end of the data is not read
    // past.
    for (std::uint32_t b = 0; b < l.bytes_per_texel; ++b) texel |= static_cast<std::uint32_t>(src[b]) << (8 * b);
    const std::uint8_t r = Channel(texel, l.mask[0]);
    // Output bytes run blue, green, red, alpha, hence red at index 2.
    d[2] = r;
    d[1] = l.grey ? r : Channel(texel, l.mask[1]);
    d[0] = l.grey ? r : Channel(texel, l.mask[2]);
    d[3] = l.mask[3] ? Channel(texel, l.mask[3]) : 255;
  }
}

void Expand565(std::uint16_t c, std::uint8_t rgb[3]) {
  const std::uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  // The top bits are repeated in the free low bits so that the full range is reached: 31 becomes
  // 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
  rgb[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
  rgb[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
  rgb[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
}

// The colour half of a block: 4x4 texels as r, g, b, a (alpha 255, or 0 for the
// transparent entry of a three-colour DXT1 block).
void DecodeColorBlock(const std::uint8_t* b, bool dxt1, std::uint8_t out[16][4]) {
  const std::uint16_t c0 = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  const std::uint16_t c1 = static_cast<std::uint16_t>(b[2] | (b[3] << 8));
  std::uint8_t pal[4][4];
  Expand565(c0, pal[0]);
  Expand565(c1, pal[1]);
  pal[0][3] = pal[1][3] = pal[2][3] = pal[3][3] = 255;
  // The order of the two packed 16-bit colours selects the mode, so they are compared before
  // expansion. Blocks with separate alpha use four colours whatever the order.
  const bool four = !dxt1 || c0 > c1;
  for (int k = 0; k < 3; ++k) {
    if (four) {
      // Adding 1 rounds the thirds to nearest: end values 255 and 0 give 170 here and 85 for the
      // next entry.
      pal[2][k] = static_cast<std::uint8_t>((2 * pal[0][k] + pal[1][k] + 1) / 3);
      pal[3][k] = static_cast<std::uint8_t>((pal[0][k] + 2 * pal[1][k] + 1) / 3);
    } else {
      pal[2][k] = static_cast<std::uint8_t>((pal[0][k] + pal[1][k]) / 2);
      pal[3][k] = 0;
    }
  }
  if (!four) pal[3][3] = 0;
  // Two index bits per texel, lowest bits first, row by row from the top left.
  const std::uint32_t idx = Le32(b + 4);
  for (int t = 0; t < 16; ++t) std::memcpy(out[t], pal[(idx >> (2 * t)) & 3], 4);
}

void DecodeDxt3Alpha(const std::uint8_t* b, std::uint8_t out[16][4]) {
  for (int t = 0; t < 16; ++t) {
    // The low half of each byte belongs to the even texel. Multiplying by 17 spreads 0-15 over
    // 0-255, so 8 becomes 136.
    const std::uint8_t nib = static_cast<std::uint8_t>((b[t / 2] >> ((t & 1) * 4)) & 0xF);
    out[t][3] = static_cast<std::uint8_t>(nib * 17);
  }
}

void DecodeDxt5Alpha(const std::uint8_t* b, std::uint8_t out[16][4]) {
  std::uint8_t a[8];
  a[0] = b[0];
  a[1] = b[1];
  // A larger first end value means six steps between the ends: 255 and 0 give 219 for entry 2.
  // Otherwise, equal ends included, there are four steps, and entries 6 and 7 are fixed at 0 and
  // 255.
  if (a[0] > a[1]) {
    for (int i = 1; i < 7; ++i) a[i + 1] = static_cast<std::uint8_t>(((7 - i) * a[0] + i * a[1] + 3) / 7);
  } else {
    for (int i = 1; i < 5; ++i) a[i + 1] = static_cast<std::uint8_t>(((5 - i) * a[0] + i * a[1] + 2) / 5);
    a[6] = 0;
    a[7] = 255;
  }
  std::uint64_t bits = 0;
  // The 48 index bits are joined first because a 3-bit index can straddle bytes, as texel 2 does
  // with bits 6 to 8.
  for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(b[2 + i]) << (8 * i);
  for (int t = 0; t < 16; ++t) out[t][3] = a[(bits >> (3 * t)) & 7];
}

}  // namespace

// Writes w * h * 4 bytes to out_bgra, which the caller must have sized. A false return leaves it
// untouched, as every check comes before the first write.
bool DecodeDxtLevel(gfx::Format format, std::uint32_t w, std::uint32_t h, const std::uint8_t* blocks, std::size_t size,
                    std::uint8_t* out_bgra) {
  if (!gfx::IsCompressed(format) || w == 0 || h == 0) return false;
  const std::size_t block_bytes = format == gfx::Format::Dxt1 ? 8 : 16;
  // Partly covered blocks are stored whole, so the counts round up: a width of 5 takes 2 blocks.
  const std::uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
  if (static_cast<std::size_t>(bw) * bh * block_bytes > size) return false;
  for (std::uint32_t by = 0; by < bh; ++by) {
    for (std::uint32_t bx = 0; bx < bw; ++bx) {
      const std::uint8_t* b = blocks + (static_cast<std::size_t>(by) * bw + bx) * block_bytes;
      std::uint8_t texels[16][4];
      if (format == gfx::Format::Dxt1) {
        DecodeColorBlock(b, true, texels);
      } else {
        // Colour sits in the second 8 bytes. It must be decoded first, because it sets alpha to
        // 255 and the alpha step then overwrites that.
        DecodeColorBlock(b + 8, false, texels);
        if (format == gfx::Format::Dxt3)
          DecodeDxt3Alpha(b, texels);
        else
          DecodeDxt5Alpha(b, texels);
      }
      for (int t = 0; t < 16; ++t) {
        const std::uint32_t x = bx * 4 + (t & 3), y = by * 4 + (t >> 2);
        // Drops the padding texels of edge blocks; at width 5 the second block keeps only its
        // column x = 4.
        if (x >= w || y >= h) continue;
        std::uint8_t* d = out_bgra + (static_cast<std::size_t>(y) * w + x) * 4;
        d[0] = texels[t][2];
        d[1] = texels[t][1];
        d[2] = texels[t][0];
        d[3] = texels[t][3];
      }
    }
  }
  return true;
}

// Writes to out only once every level has been read, so a failure leaves the caller's image as it
// was.
bool DecodeDds(const std::uint8_t* data, std::size_t size, bool keep_compressed, DecodedImage* out,
               std::string* error) {
  // The size test precedes the header reads, which rely on the short circuit.
  if (!data || size < kHeaderBytes || std::memcmp(data, "DDS ", 4) != 0 || Le32(data + 4) != 124 ||
      Le32(data + 76) != 32) {
    *error = "DDS header is cut short or malformed";
    return false;
  }
  const std::uint32_t flags = Le32(data + 8), height = Le32(data + 12), width = Le32(data + 16);
  if (Le32(data + 112) & (kCaps2Cube | kCaps2Volume)) {
    *error = "DDS cube and volume textures are not supported";
    return false;
  }
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) {
    *error = "DDS size out of range";
    return false;
  }
  Layout layout;
  if (!ReadLayout(data + 76, &layout, error)) return false;
  // Counts the levels down to 1 x 1: 8 x 2 gives 4. The file's own count is capped by this, and a
  // stated count of 0 is taken as 1.
  std::uint32_t max_levels = 1;
  while ((width >> max_levels) || (height >> max_levels)) ++max_levels;
  const std::uint32_t mips = (flags & kFlagMipCount) ? std::max(1u, Le32(data + 28)) : 1u;
  const std::uint32_t levels = std::min(mips, max_levels);
  const bool decode_blocks = gfx::IsCompressed(layout.stored) && !keep_compressed;

  std::vector<std::vector<std::uint8_t>> result;
  std::size_t offset = kHeaderBytes;
  for (std::uint32_t l = 0; l < levels; ++l) {
    // The shorter side reaches 0 first and is held at 1, so 8 x 2 ends with 2 x 1 and 1 x 1.
    const std::uint32_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
    const std::size_t bytes = layout.masked ? static_cast<std::size_t>(w) * h * layout.bytes_per_texel
                                            : static_cast<std::size_t>(gfx::FormatRowPitch(layout.stored, w)) *
                                                  gfx::FormatRowCount(layout.stored, h);
    // The offset never exceeds size, so this subtraction cannot wrap, whereas offset + bytes
    // might.
    if (bytes > size - offset) {
      *error = "DDS level " + std::to_string(l) + " runs past the end of the data";
      return false;
    }
    const std::uint8_t* src = data + offset;
    std::vector<std::uint8_t> level;
    if (layout.masked) {
      ConvertMasked(layout, w, h, src, &level);
    } else if (decode_blocks) {
      level.resize(static_cast<std::size_t>(w) * h * 4);
      DecodeDxtLevel(layout.stored, w, h, src, bytes, level.data());
    } else {
      level.assign(src, src + bytes);
    }
    result.push_back(std::move(level));
    offset += bytes;
  }
  out->width = width;
  out->height = height;
  out->format = decode_blocks ? gfx::Format::A8R8G8B8 : layout.stored;
  out->levels = std::move(result);
  // DecodeGreyMap accepts an image only with this flag set: one full 8-bit luminance channel
  // without alpha.
  out->grey_source = layout.grey && layout.bytes_per_texel == 1 && layout.mask[0] == 0xFF && layout.mask[3] == 0;
  return true;
}

}  // namespace image
