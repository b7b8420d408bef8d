/*
 * Turns zero-terminated CP932 bytes into code points with iconv, then builds UTF-8 from those code
 * points by hand. The functions form a chain, each calling the one before it. Every conversion
 * opens and closes its own iconv descriptor, so the only state that outlives a call is the flag
 * that keeps the error log to one line.
 */
#include "platform/font/cp932.h"

#include <iconv.h>

#include <algorithm>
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
    // Without a converter ASCII survives and each byte from 0x80 up becomes U+FFFD, so the pair
    // 0x83 0x41 gives U+FFFD and then 'A'.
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
    // E2BIG only means the 64 slots are full: iconv has moved in and in_left forward, and the next
    // round continues there.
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

std::string Cp932ToUtf8(const char* text) {
  std::string out;
  for (const char32_t c : Cp932ToUtf32(text)) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // U+3042 becomes E3 81 82.
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool Cp932ToUtf8Into(const char* text, char* out, unsigned size) {
  if (!text || !out || size == 0) return false;
  const std::string utf8 = Cp932ToUtf8(text);
  // One byte stays for the terminator. With a single three-byte character and size 3, n starts at
  // 2 and steps back to 0: an empty result, yet still true.
  std::size_t n = std::min<std::size_t>(utf8.size(), size - 1);
  // Never end inside a character.
  while (n > 0 && n < utf8.size() && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, utf8.data(), n);
  out[n] = '\0';
  return true;
}

}  // namespace font
