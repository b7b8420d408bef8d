/*
 * Prints into 4-byte or 8-byte buffers through one bounded helper, which turns every failure into
 * an empty string and -1.
 */
#include "core/short_format.h"

#include <cstdarg>
#include <cstdio>

namespace {
int FormatBounded(char* buffer, int capacity, const char* format, va_list args) {
  if (!buffer) return -1;
  const int n = format ? std::vsnprintf(buffer, static_cast<std::size_t>(capacity), format, args) : -1;
  // vsnprintf returns the length without the terminator, so n equal to capacity is already too
  // long: "abc" fits 4 bytes, ".env" needs FormatString8.
  if (n < 0 || n >= capacity) {
    buffer[0] = '\0';
    return -1;
  }
  return n;
}
}  // namespace

int FormatString4(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatBounded(buffer, 4, format, args);
  va_end(args);
  return n;
}

int FormatString8(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatBounded(buffer, 8, format, args);
  va_end(args);
  return n;
}
