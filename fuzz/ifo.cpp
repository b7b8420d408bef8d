// Add-on information files from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "flow/addon_mount.h"
#include "base/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One process runs many inputs in a row, so the notices are cleared first to keep the result
  // dependent on the current bytes alone.
  ClearAddOnNotices();
  ApplyAddOnInfo(data, size, "ACTIONPALORINA00", "fuzz.ifo");
  while (const char* text = NextUnseenAddOnNotice()) (void)std::strlen(text);
  return 0;
}
