#include "platform/image/image_file_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_MAX_DIMENSIONS 8192
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace image {

namespace {

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8u); }
std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The fewest bytes a file of this kind needs to hold w x h pixels; 0 where no
// fixed size applies (the decoder then judges alone). A file too short for its
// own header gets more than its size: the decoder would read its missing bytes
// as zeros and make up the picture they state. Compressed kinds get
// their best case (PNG's deflate packs at most 1032 bytes into one); TGA runs
// are walked.
std::uint64_t MinimumBytesFor(const std::uint8_t* data, std::size_t size, std::uint64_t w, std::uint64_t h) {
  if (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0) {
    // Every chunk must end inside the data (the decoder would first reserve
    // what a cut-off chunk claims), and the picture data must be enough for
    // the pixels: one bit per pixel and a filter byte per row.
    // A chunk's length and type are read before its data and checksum, so
    // a header in the last few bytes counts as a chunk too.
    std::uint64_t at = 8, picture_bytes = 0;
    while (at + 8 <= size) {
      const std::uint64_t length = Be32(data + at);
      if (length + 12 > size - at) return size + 1;
      if (std::memcmp(data + at + 4, "IDAT", 4) == 0) picture_bytes += length;
      if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
      at += 12 + length;
    }
    const std::uint64_t raw = h * (1 + (w + 7) / 8);
    return picture_bytes * 1032 < raw ? size + 1 : 0;
  }
  if (data[0] == 'B' && data[1] == 'M') {
    // The smallest: two headers of 14 and 12 bytes and one padded row.
    if (size < 30) return size + 1;
    const std::uint64_t info_size = Le16(data + 14);
    // Every header but the oldest holds its compression at 30; a file that
    // ends before it cannot hold its header either.
    if (info_size != 12 && size < 32) return size + 1;
    const std::uint64_t bits = Le16(data + (info_size == 12 ? 24 : 28));
    const std::uint64_t compression = info_size == 12 ? 0 : Le16(data + 30);
    if (compression == 1 || compression == 2) return 0;  // run-length rows: no fixed size
    return 14 + info_size + ((w * bits + 31) / 32) * 4 * h;
  }
  // Neither PNG nor BMP is TGA, whose header alone takes 18 bytes.
  if (size < 18) return size + 1;
  {
    const std::uint64_t id_length = data[0], map_entries = Le16(data + 5), map_bits = data[7];
    const std::uint64_t pixel_bytes = (data[16] + 7u) / 8u;
    const std::uint64_t header = 18 + id_length + (data[1] ? map_entries * ((map_bits + 7) / 8) : 0);
    const std::uint64_t pixels = w * h;
    if (!(data[2] & 8)) return header + pixels * pixel_bytes;
    // Run-length packets: walk them, so a file cut inside its runs is caught too.
    std::uint64_t at = header, covered = 0;
    while (covered < pixels) {
      if (at >= size) return size + 1;
      const std::uint8_t packet = data[at++];
      const std::uint64_t count = (packet & 0x7Fu) + 1u;
      at += packet & 0x80u ? pixel_bytes : count * pixel_bytes;
      covered += count;
    }
    return at;
  }
}

}  // namespace

bool DecodeImageFile(const std::uint8_t* data, std::size_t size, bool keep_compressed, DecodedImage* out,
                     std::string* error) {
  if (!data || size < 4) {
    *error = "image data is empty";
    return false;
  }
  if (std::memcmp(data, "DDS ", 4) == 0) return DecodeDds(data, size, keep_compressed, out, error);
  if (size > 0x7FFFFFFF) {
    *error = "image data too large";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  // The stated size is checked before anything is decoded: a cut-off file (or
  // a forged header) must not cost the memory of the picture it claims.
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) {
    *error = std::string("image not readable: ") + stbi_failure_reason();
    return false;
  }
  if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMaxImagePixels) {
    *error = "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is larger than " +
             std::to_string(kMaxImagePixels) + " pixels";
    return false;
  }
  const std::uint64_t needed = MinimumBytesFor(data, size, static_cast<std::uint64_t>(w),
                                               static_cast<std::uint64_t>(h));
  if (needed > size) {
    *error = "image data of " + std::to_string(size) + " bytes cannot hold its " + std::to_string(w) + " x " +
             std::to_string(h) + " pixels (at least " + std::to_string(needed) + " bytes)";
    return false;
  }
  // One channel of at most 8 bits, and for TGA no colour map (whose 8-bit
  // entries would also read as one channel).
  const bool is_tga = std::memcmp(data, "\x89PNG", 4) != 0 && !(data[0] == 'B' && data[1] == 'M');
  const bool grey_source = channels == 1 && !stbi_is_16_bit_from_memory(data, static_cast<int>(size)) &&
                           !(is_tga && data[1] != 0);
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
  if (!pixels) {
    *error = std::string("image not readable: ") + stbi_failure_reason();
    return false;
  }
  if (w <= 0 || h <= 0 || static_cast<std::uint32_t>(w) > kMaxImageSide ||
      static_cast<std::uint32_t>(h) > kMaxImageSide) {
    stbi_image_free(pixels);
    *error = "image size out of range";
    return false;
  }
  // stb hands grey as (l, l, l, 255) and grey with alpha as (l, l, l, a); the
  // device wants B, G, R, A bytes: red and blue swap in place, and the level
  // is made from the result (a copy, without clearing it first).
  const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
  for (std::size_t i = 0; i < bytes; i += 4) {
    const stbi_uc red = pixels[i];
    pixels[i] = pixels[i + 2];
    pixels[i + 2] = red;
  }
  std::vector<std::uint8_t> level(pixels, pixels + bytes);
  stbi_image_free(pixels);
  out->width = static_cast<std::uint32_t>(w);
  out->height = static_cast<std::uint32_t>(h);
  out->format = gfx::Format::A8R8G8B8;
  out->levels.clear();
  out->levels.push_back(std::move(level));
  out->grey_source = grey_source;
  return true;
}

bool DecodeGreyMap(const std::uint8_t* data, std::size_t size, GreyMap* out, std::string* error) {
  DecodedImage img;
  if (!DecodeImageFile(data, size, false, &img, error)) return false;
  if (!img.grey_source) {
    *error = "image is not 8-bit grey";
    return false;
  }
  const std::vector<std::uint8_t>& level = img.levels[0];
  out->width = img.width;
  out->height = img.height;
  out->bytes.resize(static_cast<std::size_t>(img.width) * img.height);
  // The grey sits in blue, green and red alike.
  for (std::size_t i = 0; i < out->bytes.size(); ++i) out->bytes[i] = level[i * 4];
  return true;
}

std::vector<std::uint8_t> ScaleBgra(const std::vector<std::uint8_t>& src, std::uint32_t sw, std::uint32_t sh,
                                    std::uint32_t dw, std::uint32_t dh) {
  std::vector<std::uint8_t> out;
  if (sw == 0 || sh == 0 || dw == 0 || dh == 0 || src.size() < static_cast<std::size_t>(sw) * sh * 4) return out;
  out.resize(static_cast<std::size_t>(dw) * dh * 4);
  // Destination pixel centre -> source coordinates, clamped to the outer
  // pixel centres.
  auto map = [](std::uint32_t i, std::uint32_t from, std::uint32_t to, std::uint32_t* i0, float* f) {
    float x = (static_cast<float>(i) + 0.5f) * static_cast<float>(from) / static_cast<float>(to) - 0.5f;
    x = std::clamp(x, 0.0f, static_cast<float>(from - 1));
    *i0 = std::min(static_cast<std::uint32_t>(x), from - 1);
    *f = x - static_cast<float>(*i0);
  };
  for (std::uint32_t y = 0; y < dh; ++y) {
    std::uint32_t y0;
    float fy;
    map(y, sh, dh, &y0, &fy);
    const std::uint32_t y1 = std::min(y0 + 1, sh - 1);
    for (std::uint32_t x = 0; x < dw; ++x) {
      std::uint32_t x0;
      float fx;
      map(x, sw, dw, &x0, &fx);
      const std::uint32_t x1 = std::min(x0 + 1, sw - 1);
      const std::uint8_t* p00 = &src[(static_cast<std::size_t>(y0) * sw + x0) * 4];
      const std::uint8_t* p01 = &src[(static_cast<std::size_t>(y0) * sw + x1) * 4];
      const std::uint8_t* p10 = &src[(static_cast<std::size_t>(y1) * sw + x0) * 4];
      const std::uint8_t* p11 = &src[(static_cast<std::size_t>(y1) * sw + x1) * 4];
      std::uint8_t* d = &out[(static_cast<std::size_t>(y) * dw + x) * 4];
      for (int c = 0; c < 4; ++c) {
        const float top = p00[c] + (p01[c] - p00[c]) * fx;
        const float bottom = p10[c] + (p11[c] - p10[c]) * fx;
        d[c] = static_cast<std::uint8_t>(std::lround(top + (bottom - top) * fy));
      }
    }
  }
  return out;
}

}  // namespace image
