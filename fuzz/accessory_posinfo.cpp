// An accessory's placement entry of arbitrary bytes: read into the placement
// table, then the default placement of every joint and of joints outside the
// range is asked for.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/log.h"
#include "chara/chara_resources.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return 0;
  const NameKey first = ReadAccessoryPosInfoData(data, static_cast<std::int32_t>(size), "fuzz");
  int sum = FindAccessoryJoint(first);
  for (int joint = -1; joint <= kPosInfoBones; ++joint) {
    const AccessoryPlacement p = GetAccessoryDefaultPlacement(joint);
    sum += p.joint + p.rotation[0] + p.position[1] + p.scale[2];
  }
  ClearAccessoryPosInfo();
  [[maybe_unused]] static volatile int sink;
  sink = sum;
  return 0;
}
