#pragma once
// Shift-JIS text of the game (code page 932, with the vendor extensions) to
// Unicode code points, for the system font and anything else at the edge.
#include <string>

namespace font {

// Converts a zero-terminated CP932 text. An invalid or truncated sequence gives
// one U+FFFD for its first byte and the conversion goes on with the next byte;
// nothing past the terminator is read.
std::u32string Cp932ToUtf32(const char* text);

// The same text as UTF-8.
std::string Cp932ToUtf8(const char* text);
// For the log's text filter: the text as UTF-8 into `out` (at most `size`
// bytes with the terminator, cut at a whole character).
bool Cp932ToUtf8Into(const char* text, char* out, unsigned size);

inline constexpr char32_t kReplacementCodePoint = 0xFFFD;

}  // namespace font
