#pragma once
// Generated pictures for texture packs: a picture of `content` size in the
// upper left corner of an image (the rest black), filled with a vertical
// gradient and one centred shape, so that it is easy to recognise on screen.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/byte_writer.h"

namespace tools {

struct PictureSpec {
  std::uint32_t width = 0, height = 0;                  // the image
  std::uint32_t content_width = 0, content_height = 0;  // the picture inside it
  std::uint32_t top = 0, bottom = 0;                    // gradient colours, 0xRRGGBB
  std::string shape;                                    // "disc" (with a ring) or "diamond"
  std::uint32_t shape_colour = 0;                       // 0xRRGGBB
};

// RGB bytes, rows from the top. Throws std::runtime_error for a spec that
// does not fit (content larger than the image, unknown shape).
Bytes DrawPicture(const PictureSpec& spec);
// The picture as a PNG in a texture pack of one image.
Bytes PicturePack(const PictureSpec& spec);

}  // namespace tools
