#pragma once
// Generated pictures for texture packs: a picture of `content` size in the
// upper left corner of an image (the rest black), filled with a vertical
// gradient and one centred shape, so that it is easy to recognise on screen.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/byte_writer.h"

namespace tools {

struct PictureDesc {
  std::uint32_t width = 0, height = 0;                  // the image
  std::uint32_t content_width = 0, content_height = 0;  // the picture inside it
  std::uint32_t top = 0, bottom = 0;                    // gradient colours, 0xRRGGBB
  std::string shape;                                    // "disc" (with a ring) or "diamond"
  std::uint32_t shape_colour = 0;                       // 0xRRGGBB
};

// RGB bytes, rows from the top. Throws std::runtime_error for a description that
// does not fit (content larger than the image, unknown shape).
Bytes DrawPicture(const PictureDesc& desc);
// The picture as a PNG in a texture pack of one image.
Bytes PicturePack(const PictureDesc& desc);

// A soft round shadow: RGBA bytes of a `size` by `size` image in one colour
// (0xRRGGBB) whose alpha is `darkness` (0 to 1) in the middle and falls
// smoothly to 0 at the edge of the inscribed circle; the corners are clear.
// Throws std::runtime_error for a size outside 2 to 1024 or a darkness outside
// 0 to 1.
Bytes DrawShadowDisc(std::uint32_t size, std::uint32_t colour, float darkness);
// That shadow as a PNG with alpha in a texture pack of one image.
Bytes ShadowDiscPack(std::uint32_t size, std::uint32_t colour, float darkness);

}  // namespace tools
