#pragma once
// What rooms publish about themselves as lobby data, and the two packet kinds
// the lobby layer itself sends between members. Lobby data is text that any
// player on the service may have written, so every reader here is strict: a
// number is plain decimal within its range or it is absent, and texts are cut
// at a character boundary and always terminated.
#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

// Index into kLobbyDataKeys.
enum LobbyDataKey : int {
  kKeyOpen = 0,       // "op": "1" while the room takes players
  kKeyPassword = 1,   // "ps": the room password (plain lobby data, readable by anyone)
  kKeyOwnerId = 2,    // "ho": the owner's user id in decimal
  kKeyOwnerName = 3,  // "hn": the owner's persona name
  kKeyFirstInt = 4,   // "01".."12": the room settings' ints
  kKeyText13 = 16,    // "13"
  kKeyTextS1 = 17,    // "s1"
  kKeyReserved = 18,  // "s2": never written or read
  kLobbyDataKeyCount = 19,
};
extern const char* const kLobbyDataKeys[kLobbyDataKeyCount];

constexpr int kRoomInts = 12;
constexpr int kRoomTextBytes = 32;      // 31 characters and the terminator
constexpr int kRoomPasswordBytes = 16;  // 15 characters and the terminator
constexpr int kPersonaBytes = 64;       // 63 bytes of UTF-8 and the terminator
constexpr int kCompatibilityNumber = 103;
// The room settings mask: bit i < 12 writes int key i, bit 13 "13", bit 14 "s1".
constexpr std::uint32_t kSettingsText13Bit = 1u << 13;
constexpr std::uint32_t kSettingsTextS1Bit = 1u << 14;

// The room settings the owner publishes.
struct lobby_settings {
  int ints[kRoomInts] = {};
  char text13[kRoomTextBytes] = {};
  char text_s1[kRoomTextBytes] = {};
  std::uint32_t mask = 0;
};

// The lobby data of one lobby, as read back.
struct room_record {
  char owner_name[kPersonaBytes] = {};
  char password[kRoomPasswordBytes] = {};
  std::uint64_t lobby_id = 0;
  std::uint64_t owner_id = 0;      // 0 when absent
  std::int16_t member_count = -1;  // -1 when the service reports none
  int has_password = 0;
  int ints[kRoomInts] = {};  // 0 when absent
  char text13[kRoomTextBytes] = {};
  char text_s1[kRoomTextBytes] = {};
  std::uint8_t closed = 1;  // "op" absent or 0
};

// One shown room as the room list hands it to the game.
struct room_summary {
  char owner_name[kPersonaBytes] = {};
  int member_count = 0;
  int ints[kRoomInts] = {};
  const char* text13 = nullptr;
  const char* text_s1 = nullptr;
  std::uint8_t has_password = 0;
  std::uint8_t closed = 1;
};

// Strict readers of lobby data values. False (and nothing written) for an
// empty or malformed text: an optional '-' and decimal digits within int range;
// the user id unsigned decimal within 64 bits.
bool ParseLobbyInt(const std::string& text, int* value);
bool ParseLobbyUserId(const std::string& text, std::uint64_t* value);
// Copies at most capacity - 1 bytes, never ending inside a UTF-8 sequence, and terminates.
void CopyLobbyText(char* destination, std::size_t capacity, const std::string& source);

// The host member map: 32 user ids, entry i holding the member of slot i + 1.
constexpr int kMemberMapEntries = 32;
constexpr int kMemberMapBytes = kMemberMapEntries * 8;
constexpr int kLeavePacketBytes = 1;
static_assert(kMemberMapBytes == 256, "the map packet is told apart by its length");
void EncodeMemberMap(const std::uint64_t (&map)[kMemberMapEntries], unsigned char* out);
void DecodeMemberMap(const unsigned char* in, std::uint64_t (&map)[kMemberMapEntries]);

}  // namespace net
