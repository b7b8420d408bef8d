// Picture-folder layer lists ("layername.txt") from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/log.h"
#include "portrait/portrait_picture.h"

// Parses each input as a layer list and aborts if a returned line's file name or map id is out of
// bounds.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input has no terminator, so only size marks its end.
  for (const LayerListLine& line : ParseLayerList(reinterpret_cast<const char*>(data), size)) {
    if (line.file.empty() || line.file.size() > 511) std::abort();
    // Z-map ids start at 3, torso ids at 0; both upper limits are exclusive.
    if (line.section == LayerListSection::ZMap && (line.id <= 2 || line.id >= kPictureZMapIds)) std::abort();
    if (line.section == LayerListSection::TorsoMap && (line.id < 0 || line.id >= kPictureTorsoMapIds)) std::abort();
  }
  return 0;
}
