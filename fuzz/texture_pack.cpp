// Texture packs from untrusted bytes: the pack reader, then every image it
// hands out through the image reader (kept compressed and decoded).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/ctexture.h"
#include "platform/image/image_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<TexturePackImage> images;
  std::string error;
  if (!ParseTexturePack(data, size, &images, &error)) return 0;
  for (const TexturePackImage& img : images) {
    image::DecodedImage out;
    image::DecodeImageFile(img.data, img.size, true, &out, &error);
  }
  return 0;
}
