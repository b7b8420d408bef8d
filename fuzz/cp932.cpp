// CP932 (Shift-JIS) text from arbitrary bytes to UTF-32, as the font and path
// edges convert it: any byte sequence gives code points, never a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/log.h"
#include "platform/font/cp932.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::u32string out = font::Cp932ToUtf32(text.c_str());
  for (char32_t c : out)
    if (c > 0x10FFFF) __builtin_trap();
  return 0;
}
