/*
 * Draws two kinds of picture in memory, a colour gradient with a lit shape on it and a soft round
 * shadow, and wraps either as a PNG in a one-image texture pack. The drawing functions check their
 * input and return rows from the top down, with three bytes a pixel for the picture and four for
 * the shadow. The pack functions must give the encoder that same channel count.
 */
#include "lib/texture_pack_pictures.h"

#include <cmath>
#include <stdexcept>

#include "lib/texture_pack_writer.h"
#include "platform/image/image_file_writer.h"

namespace tools {
namespace {

// Channels run from 0 to 255 but stay floats, so rounding happens once, when a pixel is stored.
struct Rgb {
  float r, g, b;
};

// Reads 0xRRGGBB: 0xFF8000 gives 255, 128, 0. Bits above the low 24 are ignored.
Rgb FromHex(std::uint32_t c) {
  return {static_cast<float>((c >> 16) & 0xff), static_cast<float>((c >> 8) & 0xff), static_cast<float>(c & 0xff)};
}

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

}  // namespace

Bytes DrawPicture(const PictureDesc& s) {
  if (s.width == 0 || s.height == 0 || s.width > 4096 || s.height > 4096 || s.content_width == 0 ||
      s.content_height == 0 || s.content_width > s.width || s.content_height > s.height)
    throw std::runtime_error("picture content must fit inside an image of at most 4096 x 4096");
  if (s.shape != "disc" && s.shape != "diamond") throw std::runtime_error("picture shape must be disc or diamond");
  const Rgb top = FromHex(s.top), bottom = FromHex(s.bottom), shape = FromHex(s.shape_colour);
  const Rgb white{255, 255, 255};
  const float cx = s.content_width * 0.5f, cy = s.content_height * 0.5f;
  const float size = s.content_height * 0.3f;  // the shape's radius
  // The zero fill leaves everything right of and below the content black.
  Bytes pixels(static_cast<std::size_t>(s.width) * s.height * 3, 0);
  for (std::uint32_t y = 0; y < s.content_height; ++y) {
    for (std::uint32_t x = 0; x < s.content_width; ++x) {
      // Dividing by height - 1 makes the last row exactly the bottom colour; a single row would
      // divide by zero, so it takes the top colour.
      const float t = s.content_height > 1 ? static_cast<float>(y) / static_cast<float>(s.content_height - 1) : 0.0f;
      Rgb c = Mix(top, bottom, t);
      // The half pixel measures from pixel centres, which keeps the shape symmetric: across a
      // width of 4 the offsets are -1.5, -0.5, 0.5 and 1.5.
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      // Distance in units of the shape's radius: 1 on its edge.
      const float d = s.shape == "disc" ? std::sqrt(dx * dx + dy * dy) / size
                                        : (std::fabs(dx) / (size * 1.4f) + std::fabs(dy) / size);
      if (d <= 1.0f)
        c = Mix(shape, white, 0.35f * (1.0f - d));  // lit towards the centre
      else if (d <= 1.12f)
        c = white;  // the outline
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * s.width + x) * 3];
      // Adding 0.5 rounds to nearest, and 255.5 still truncates to 255.
      p[0] = static_cast<std::uint8_t>(c.r + 0.5f);
      p[1] = static_cast<std::uint8_t>(c.g + 0.5f);
      p[2] = static_cast<std::uint8_t>(c.b + 0.5f);
    }
  }
  return pixels;
}

Bytes DrawShadowDisc(std::uint32_t size, std::uint32_t colour, float darkness) {
  if (size < 2 || size > 1024) throw std::runtime_error("a shadow disc is 2 to 1024 pixels wide");
  // Written as a negated range so that a NaN is rejected too.
  if (!(darkness >= 0.0f && darkness <= 1.0f)) throw std::runtime_error("a shadow's darkness is 0 to 1");
  const float half = size * 0.5f;
  Bytes pixels(static_cast<std::size_t>(size) * size * 4, 0);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
      const float d = std::sqrt(dx * dx + dy * dy);
      // Full from the middle to half the radius, then a smooth fall to the rim.
      float t = d <= 0.5f ? 0.0f : (d >= 1.0f ? 1.0f : (d - 0.5f) / 0.5f);
      // Smoothstep, level at both ends so no ring shows. At d = 0.75, t is 0.5 and stays 0.5, so a
      // darkness of 1 gives alpha 128.
      t = t * t * (3.0f - 2.0f * t);
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
      // Fully transparent pixels get the colour too, so filtering at the rim blends in no other
      // colour.
      p[0] = static_cast<std::uint8_t>((colour >> 16) & 0xff);
      p[1] = static_cast<std::uint8_t>((colour >> 8) & 0xff);
      p[2] = static_cast<std::uint8_t>(colour & 0xff);
      p[3] = static_cast<std::uint8_t>(darkness * (1.0f - t) * 255.0f + 0.5f);
    }
  }
  return pixels;
}

Bytes ShadowDiscPack(std::uint32_t size, std::uint32_t colour, float darkness) {
  const Bytes pixels = DrawShadowDisc(size, colour, darkness);
  Bytes png = image::EncodeImageFile(image::FileKind::Png, size, size, 4, pixels.data());
  // An empty result is how the encoder's failure shows here.
  if (png.empty()) throw std::runtime_error("the shadow could not be encoded");
  return WriteTexturePack({png});
}

Bytes PicturePack(const PictureDesc& s) {
  const Bytes pixels = DrawPicture(s);
  Bytes png = image::EncodeImageFile(image::FileKind::Png, s.width, s.height, 3, pixels.data());
  if (png.empty()) throw std::runtime_error("the picture could not be encoded");
  return WriteTexturePack({png});
}

}  // namespace tools
