// PNG, TGA and BMP pictures from arbitrary bytes, decoded to A8R8G8B8: refused
// with a reason or decoded to exactly the stated pixels, within the size bound.
// A grey map is given exactly when the picture is a grey source, one byte a pixel.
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
  image::GreyMap map;
  const bool grey = image::DecodeGreyMap(data, size, &map, &error);
  if (grey != out.grey_source || (grey && (map.width != out.width || map.height != out.height ||
                                           map.bytes.size() != static_cast<std::size_t>(out.width) * out.height)))
    __builtin_trap();
  return 0;
}
