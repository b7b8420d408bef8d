/*
 * Converts what lobby members exchange: decimal numbers and texts from lobby data, and the slot
 * map to and from bytes. Both number readers go through ParseDigits and store a result only on
 * success. The map's encoder and decoder share one byte order and must change together.
 */
#include "net/lobby_data.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace net {

// The order must match LobbyDataKey: int i sits at kKeyFirstInt + i, so "05" is int 4 at index 8.
const char* const kLobbyDataKeys[kLobbyDataKeyCount] = {"op", "ps", "ho", "hn", "01", "02", "03", "04", "05", "06",
                                                        "07", "08", "09", "10", "11", "12", "13", "s1", "s2"};

namespace {
// Unsigned decimal digits only, at least one; false past `limit`.
bool ParseDigits(const char* p, const char* end, std::uint64_t limit, std::uint64_t* value) {
  if (p == end) return false;
  std::uint64_t v = 0;
  for (; p != end; ++p) {
    if (*p < '0' || *p > '9') return false;
    const auto digit = static_cast<std::uint64_t>(*p - '0');
    // Tests before multiplying, so v cannot wrap. With limit 2147483647 and v 214748364, a digit 7
    // passes, while 8 gives (2147483647 - 8) / 10 = 214748363 and fails.
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}
}  // namespace

bool ParseLobbyInt(const std::string& text, int* value) {
  const char* p = text.data();
  const char* end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t magnitude = 0;
  // Negative numbers reach one further: "-2147483648" is read, "2147483648" is refused.
  const std::uint64_t limit = negative ? std::uint64_t{INT_MAX} + 1 : std::uint64_t{INT_MAX};
  if (!ParseDigits(p, end, limit, &magnitude)) return false;
  *value = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
  return true;
}

bool ParseLobbyUserId(const std::string& text, std::uint64_t* value) {
  return ParseDigits(text.data(), text.data() + text.size(), UINT64_MAX, value);
}

void CopyLobbyText(char* destination, std::size_t capacity, const std::string& source) {
  if (capacity == 0) return;
  std::size_t n = std::min(source.size(), capacity - 1);
  // Step back over continuation bytes so that a cut sequence is left out whole.
  if (n < source.size()) {
    // With capacity 4 and the bytes 61 62 C3 A9, n starts at 3, on the continuation byte A9; start
    // steps back to C3 at 2, and only "ab" is kept.
    std::size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(source[start]) & 0xC0) == 0x80) --start;
    if ((static_cast<unsigned char>(source[n]) & 0xC0) == 0x80) n = start;
  }
  std::memcpy(destination, source.data(), n);
  std::memset(destination + n, 0, capacity - n);
}

void EncodeMemberMap(const std::uint64_t (&map)[kMemberMapEntries], unsigned char* out) {
  // Low byte first on any machine: 0x0102 becomes 02 01 and six zero bytes.
  for (int i = 0; i < kMemberMapEntries; ++i)
    for (int b = 0; b < 8; ++b) out[i * 8 + b] = static_cast<unsigned char>(map[i] >> (8 * b));
}

void DecodeMemberMap(const unsigned char* in, std::uint64_t (&map)[kMemberMapEntries]) {
  for (int i = 0; i < kMemberMapEntries; ++i) {
    std::uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = (v << 8) | in[i * 8 + b];
    map[i] = v;
  }
}

}  // namespace net
