/*
 * Writes list A and then list B, each as a 32-bit count and its records; a B record's key precedes
 * its words. An empty list is just a zero count.
 */
#include "lib/game_status_writer.h"

Bytes BuildGameStatus(const std::vector<GameStatusRecordA>& a, const std::vector<GameStatusRecordB>& b) {
  Bytes out;
  PutU32(out, static_cast<std::uint32_t>(a.size()));
  for (const auto& r : a)
    for (auto w : r.words) PutU32(out, static_cast<std::uint32_t>(w));
  PutU32(out, static_cast<std::uint32_t>(b.size()));
  for (const auto& r : b) {
    PutU32(out, r.key);
    for (auto w : r.words) PutU32(out, static_cast<std::uint32_t>(w));
  }
  return out;
}
