/*
 * Lays a member's room state into a zeroed block at fixed offsets, so that reserved bytes and
 * padding need no writes of their own.
 */
#include "lib/room_payload_writer.h"

#include <cstring>

namespace {
// Low byte first, keeping only the lowest `bytes` bytes: -1 in two bytes becomes FF FF.
void PutLe(Bytes& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

Bytes WriteRoomPayloadBytes(const RoomPayloadDesc& desc) {
  Bytes out(kRoomPayloadSize, 0);
  PutLe(out, 0, static_cast<std::uint32_t>(desc.quest_id), 2);
  out[2] = static_cast<std::uint8_t>(desc.ready);
  // A count of 0 or more is passed on as given, even if it differs from the number of entries.
  const int count = desc.chat_count < 0 ? static_cast<int>(desc.chat.size()) : desc.chat_count;
  const Bytes chat = WriteChatBlockBytes(desc.chat, count);
  std::memcpy(out.data() + 3, chat.data(), chat.size());
  // The setup: chara id, the int16 at 2, then the form half (weapon,
  // costume, table 2, processor, five accessories, colours), level,
  // experience, abilities and the program slots.
  const RoomSetupDesc& s = desc.setup;
  // The chat part takes 1 + 3 * 6 bytes from offset 3 and ends at 22; two bytes of padding lead to
  // 24.
  constexpr std::size_t kSetup = 24;
  PutLe(out, kSetup + 0, static_cast<std::uint32_t>(s.chara), 2);
  PutLe(out, kSetup + 2, static_cast<std::uint32_t>(s.offset2), 2);
  PutLe(out, kSetup + 4, s.weapon, 4);
  PutLe(out, kSetup + 8, s.costume, 4);
  PutLe(out, kSetup + 12, s.table2, 4);
  PutLe(out, kSetup + 16, s.processor, 4);
  for (int k = 0; k < 5; ++k) PutLe(out, kSetup + 20 + 4 * static_cast<std::size_t>(k), s.accessories[k], 4);
  PutLe(out, kSetup + 140, static_cast<std::uint32_t>(s.level), 4);
  for (int k = 0; k < 6; ++k) out[kSetup + 152 + static_cast<std::size_t>(k)] = s.programs[k];
  // 24 + 164 bytes of setup + 340 reserved bytes = 528.
  out[528] = static_cast<std::uint8_t>(static_cast<std::int8_t>(desc.rank));
  return out;
}
