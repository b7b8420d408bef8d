#include "platform/image/image_file_reader.h"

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
  // device wants B, G, R, A bytes.
  std::vector<std::uint8_t> level(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (std::size_t i = 0; i < level.size(); i += 4) {
    level[i + 0] = pixels[i + 2];
    level[i + 1] = pixels[i + 1];
    level[i + 2] = pixels[i + 0];
    level[i + 3] = pixels[i + 3];
  }
  stbi_image_free(pixels);
  out->width = static_cast<std::uint32_t>(w);
  out->height = static_cast<std::uint32_t>(h);
  out->format = gfx::Format::A8R8G8B8;
  out->levels.clear();
  out->levels.push_back(std::move(level));
  return true;
}

}  // namespace image
