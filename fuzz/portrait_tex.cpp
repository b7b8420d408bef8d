// Portrait "TEX" blocks from arbitrary bytes: the block's numbers, then the
// picture it names decoded as the loader does (no device: nothing is made).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"
#include "portrait/portrait_picture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* picture = nullptr;
  std::size_t length = 0;
  if (TexBlockPicture(data, size, &picture, &length)) {
    if (picture < data || length > size || static_cast<std::size_t>(picture - data) > size - length) std::abort();
    TextureBox* box = nullptr;
    if (LoadPictureTexture(picture, length, "fuzz", &box, nullptr)) std::abort();
  }
  GreyMap* map = nullptr;
  if (LoadGreyMapBytes(data, size, "fuzz", &map)) {
    if (map->width < 1 || map->height < 1) std::abort();
    SampleGreyMap(map, 0.5f, 2.0f);
    FreeGreyMap(map);
  }
  return 0;
}
