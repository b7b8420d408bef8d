// DDS files from untrusted bytes, with block-compressed levels kept and decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/image_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  image::DecodedImage out;
  std::string error;
  image::DecodeDds(data, size, true, &out, &error);
  image::DecodeDds(data, size, false, &out, &error);
  return 0;
}
