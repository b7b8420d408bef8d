#include "lib/texture_pack_pictures.h"

#include <cmath>
#include <stdexcept>

#include "lib/texture_pack_writer.h"
#include "platform/image/image_file_writer.h"

namespace tools {
namespace {

struct Rgb {
  float r, g, b;
};

Rgb FromHex(std::uint32_t c) {
  return {static_cast<float>((c >> 16) & 0xff), static_cast<float>((c >> 8) & 0xff), static_cast<float>(c & 0xff)};
}

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

}  // namespace

Bytes DrawPicture(const PictureSpec& s) {
  if (s.width == 0 || s.height == 0 || s.width > 4096 || s.height > 4096 || s.content_width == 0 ||
      s.content_height == 0 || s.content_width > s.width || s.content_height > s.height)
    throw std::runtime_error("picture content must fit inside an image of at most 4096 x 4096");
  if (s.shape != "disc" && s.shape != "diamond") throw std::runtime_error("picture shape must be disc or diamond");
  const Rgb top = FromHex(s.top), bottom = FromHex(s.bottom), shape = FromHex(s.shape_colour);
  const Rgb white{255, 255, 255};
  const float cx = s.content_width * 0.5f, cy = s.content_height * 0.5f;
  const float size = s.content_height * 0.3f;  // the shape's radius
  Bytes pixels(static_cast<std::size_t>(s.width) * s.height * 3, 0);
  for (std::uint32_t y = 0; y < s.content_height; ++y) {
    for (std::uint32_t x = 0; x < s.content_width; ++x) {
      const float t = s.content_height > 1 ? static_cast<float>(y) / static_cast<float>(s.content_height - 1) : 0.0f;
      Rgb c = Mix(top, bottom, t);
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      // Distance in units of the shape's radius: 1 on its edge.
      const float d = s.shape == "disc" ? std::sqrt(dx * dx + dy * dy) / size
                                        : (std::fabs(dx) / (size * 1.4f) + std::fabs(dy) / size);
      if (d <= 1.0f)
        c = Mix(shape, white, 0.35f * (1.0f - d));  // lit towards the centre
      else if (d <= 1.12f)
        c = white;  // the outline
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * s.width + x) * 3];
      p[0] = static_cast<std::uint8_t>(c.r + 0.5f);
      p[1] = static_cast<std::uint8_t>(c.g + 0.5f);
      p[2] = static_cast<std::uint8_t>(c.b + 0.5f);
    }
  }
  return pixels;
}

Bytes PicturePack(const PictureSpec& s) {
  const Bytes pixels = DrawPicture(s);
  Bytes png = image::EncodeImageFile(image::FileKind::Png, s.width, s.height, 3, pixels.data());
  if (png.empty()) throw std::runtime_error("the picture could not be encoded");
  return WriteTexturePack({png});
}

}  // namespace tools
