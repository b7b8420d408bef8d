// The stage settings header from arbitrary bytes: accepted headers stay inside
// the section and keep their texts within their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "gamedata/stage_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StageSettings s;
  int header = -1;
  if (!ParseStageSettings(data, static_cast<int>(size), &s, &header)) return 0;
  if (header < 0 || static_cast<std::size_t>(header) > size) std::abort();
  if (std::strlen(s.fieldName) > kStageStringMax || std::strlen(s.kindName) > kStageKindNameMax) std::abort();
  return 0;
}
