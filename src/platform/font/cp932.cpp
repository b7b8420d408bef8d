#include "platform/font/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "base/log.h"

namespace font {

std::u32string Cp932ToUtf32(const char* text) {
  std::u32string out;
  if (!text) return out;
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    static std::once_flag logged;
    std::call_once(logged, [] { LOG_ERROR("font", "iconv has no CP932 conversion"); });
    for (const char* p = text; *p; ++p)
      out.push_back(static_cast<unsigned char>(*p) < 0x80 ? static_cast<char32_t>(*p) : kReplacementCodePoint);
    return out;
  }
  char* in = const_cast<char*>(text);
  std::size_t in_left = std::strlen(text);
  while (in_left > 0) {
    char32_t buffer[64];
    char* o = reinterpret_cast<char*>(buffer);
    std::size_t out_left = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &in_left, &o, &out_left);
    const std::size_t produced = (sizeof buffer - out_left) / sizeof(char32_t);
    for (std::size_t i = 0; i < produced; ++i) {
      // UTF-32LE bytes into a code point whatever the host order.
      const auto* b = reinterpret_cast<const unsigned char*>(&buffer[i]);
      out.push_back(static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24));
    }
    if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // EILSEQ or EINVAL (truncated at the end): replace one byte, go on.
      out.push_back(kReplacementCodePoint);
      ++in;
      --in_left;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace font
