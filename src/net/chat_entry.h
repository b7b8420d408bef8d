#pragma once
// The chat's records and tables: the 6-byte entry that travels in a member's
// packet, the record of a received message, the phrase pages of the chat
// window and the voice cue of a phrase spoken by a character.
#include <cstddef>
#include <cstdint>

constexpr int kChatSpeakers = 28;
constexpr int kChatPhrases = 120;
constexpr int kChatRowsPerPage = 10;
constexpr int kChatRoomPages = 9;
constexpr int kChatQuestPages = 10;
constexpr int kChatQueueSize = 16;
constexpr int kChatReceivedMax = 48;
constexpr int kChatEntryLife = 60;
// Frames a taken entry stays in the sender's queue and goes out again: well
// within the life its copies carry, so receivers keep it for longer than it
// is sent.
constexpr int kChatResendFrames = 15;
constexpr int kChatEntriesPerPacket = 3;
constexpr int kChatMemberSlots = 4;
constexpr int kChatEntryBytes = 6;
// Text table 14: the menu wording of every phrase per speaker, then the
// spoken line of every phrase per speaker.
constexpr int kChatTextTable = 14;
constexpr int kChatSpokenLineBase = kChatSpeakers * kChatPhrases;

// Wire form, little-endian.
struct ChatEntry {
  std::uint8_t serial = 0;
  std::int8_t speaker = 0;
  std::int16_t phrase = 0;
  std::int16_t life = 0;
};
static_assert(sizeof(ChatEntry) == kChatEntryBytes, "a chat entry is six bytes on the wire");

// One received message.
struct ChatRecord {
  std::int16_t member = 0;
  std::uint8_t serial = 0;
  std::int8_t speaker = 0;
  std::int16_t phrase = 0;
  std::int16_t life = 0;
};
static_assert(sizeof(ChatRecord) == 8);

// The entry at `bytes` (6 bytes) and back; the layout is the wire's whatever
// the host's byte order.
ChatEntry ReadChatEntry(const unsigned char* bytes);
void WriteChatEntry(const ChatEntry& entry, unsigned char* bytes);
// A payload's chat block: a count byte, then three entry places. Reading
// takes at most three entries whatever the count byte says.
int ReadChatBlock(const unsigned char* count_byte, ChatEntry out[kChatEntriesPerPacket]);
void WriteChatBlock(unsigned char* count_byte, const ChatEntry* entries, int count);

// Phrase of entry page x 10 + row of the room (quest mode 0) or quest page
// table; -1 outside the table.
int ChatPagePhrase(int quest_mode, int index);
int ChatPageCount(int quest_mode);

// The voice cue of a phrase spoken by a speaker: its prefix and the phrase's
// suffix. False (and an empty name) outside 0-27 and 0-119.
bool ChatVoiceCueName(int speaker, int phrase, char* out, std::size_t size);
// Text indexes in table 14; -1 outside the tables.
int ChatMenuTextIndex(int speaker, int phrase);
int ChatSpokenTextIndex(int speaker, int phrase);
// The spoken line, or null when the table has no such text.
const char* ChatSpokenLine(int speaker, int phrase);
