#pragma once
// The room block a member sends after its 4-byte packet header while in the
// room (532 bytes, little-endian, zero where not written): quest id (int16),
// ready byte, chat count and three 6-byte entry places, two bytes of
// padding, the 164-byte equipment setup, 340 reserved bytes, the rank
// (signed byte) and three bytes of padding.
#include <cstdint>
#include <vector>

#include "lib/byte_writer.h"
#include "lib/chat_entry_writer.h"

struct RoomSetupDesc {
  int chara = 0;
  int offset2 = 0;  // the int16 the sender leaves 0; a hostile block may not
  std::uint32_t weapon = 0, costume = 0, table2 = 0, processor = 0;
  std::uint32_t accessories[5] = {};
  int level = 1;
  std::uint8_t programs[6] = {};  // 1-based program ids, 0 empty
};

struct RoomPayloadDesc {
  int quest_id = 0;
  int ready = 0;
  std::vector<ChatEntryDesc> chat;
  int chat_count = -1;  // -1: the number of entries
  RoomSetupDesc setup;
  int rank = 1;
};

constexpr int kRoomPayloadSize = 532;
Bytes WriteRoomPayloadBytes(const RoomPayloadDesc& desc);
