// PNG, TGA and BMP pictures from arbitrary bytes, decoded to A8R8G8B8: refused
// with a reason or decoded to exactly the stated pixels, within the size bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/image_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  image::DecodedImage out;
  std::string error;
  if (!image::DecodeImageFile(data, size, false, &out, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (out.format == gfx::Format::A8R8G8B8 &&
      (static_cast<std::uint64_t>(out.width) * out.height > image::kMaxImagePixels || out.levels.empty() ||
       out.levels[0].size() != static_cast<std::size_t>(out.width) * out.height * 4))
    __builtin_trap();
  return 0;
}
