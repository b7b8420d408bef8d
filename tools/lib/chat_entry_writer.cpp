/*
 * Packs chat entries into the little-endian bytes of a packet, narrowing each int to its field's
 * width without a range check.
 */
#include "lib/chat_entry_writer.h"

#include "net/chat_entry.h"

namespace {
void PutU16(Bytes& b, int v) {
  const auto u = static_cast<std::uint16_t>(v);
  b.push_back(static_cast<std::uint8_t>(u & 0xFF));
  b.push_back(static_cast<std::uint8_t>(u >> 8));
}
}  // namespace

Bytes WriteChatEntryBytes(const ChatEntryDesc& e) {
  Bytes out;
  out.push_back(static_cast<std::uint8_t>(e.serial));
  out.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(e.speaker)));
  PutU16(out, e.phrase);
  PutU16(out, e.life);
  return out;
}

Bytes WriteChatBlockBytes(const std::vector<ChatEntryDesc>& entries, int count) {
  Bytes out;
  out.push_back(static_cast<std::uint8_t>(count));
  // Every block gets the same number of places, whatever count says, so its length is fixed;
  // entries beyond the last place are left out.
  for (int i = 0; i < kChatEntriesPerPacket; ++i) {
    const Bytes e = i < static_cast<int>(entries.size()) ? WriteChatEntryBytes(entries[static_cast<std::size_t>(i)])
                                                         : Bytes(kChatEntryBytes, 0);
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}
