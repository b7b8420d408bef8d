/*
 * Converts chat entries to and from their packet bytes and maps phrase numbers to menu pages,
 * voice cue names and text table cells. Reading an entry does not check its speaker or phrase; the
 * lookups do that, answering -1, false or null for numbers outside the tables.
 */
#include "net/chat_entry.h"

#include <cstdio>

#include "gamedata/text_tables.h"

namespace {

// Voice prefixes by character id. The second form of characters 8, 9 and 13
// speaks with the first form's voice.
constexpr const char* kSpeakerPrefix[kChatSpeakers] = {
    "n00", "n01", "n02", "n03", "n04", "n05", "n06", "n07", "n08", "n09", "n10", "n11", "n12", "n13",
    "g00", "g01", "g02", "g03", "g04", "g05", "g06", "g07", "n08", "n09", "g10", "g11", "g12", "n13"};

// The suffix of a phrase: the phrases were recorded in three sessions whose
// takes are numbered in tens, with a few takes of the second session used
// out of their order.
void PhraseSuffix(int p, char* out, std::size_t size) {
  // Phrases 80 to 82 and 117 to 119 share the takes 110 to 160 of group 10. Phrase 0 gives
  // "sys009010", phrase 83 "sys010170" and phrase 119 "sys010160".
  int group = 0, take = 0;
  if (p < 70) {
    group = 9, take = (p + 1) * 10;
  } else if (p < 80) {
    group = 10, take = (p - 69) * 10;
  } else if (p == 80) {
    group = 10, take = 120;
  } else if (p == 81) {
    group = 10, take = 130;
  } else if (p == 82) {
    group = 10, take = 150;
  } else if (p < 92) {
    group = 10, take = 170 + (p - 83) * 10;
  } else if (p < 117) {
    group = 11, take = (p - 91) * 10;
  } else {
    group = 10, take = p == 117 ? 110 : p == 118 ? 140 : 160;
  }
  std::snprintf(out, size, "sys%03d%03d", group, take);
}

}  // namespace

ChatEntry ReadChatEntry(const unsigned char* b) {
  ChatEntry e;
  e.serial = b[0];
  e.speaker = static_cast<std::int8_t>(b[1]);
  // The cast brings back the sign: bytes FF FF read as -1.
  e.phrase = static_cast<std::int16_t>(b[2] | b[3] << 8);
  e.life = static_cast<std::int16_t>(b[4] | b[5] << 8);
  return e;
}

void WriteChatEntry(const ChatEntry& e, unsigned char* b) {
  // Going through unsigned keeps the shifts well defined for negative values; 300 is written as 2C
  // 01.
  const auto phrase = static_cast<std::uint16_t>(e.phrase);
  const auto life = static_cast<std::uint16_t>(e.life);
  b[0] = e.serial;
  b[1] = static_cast<unsigned char>(e.speaker);
  b[2] = static_cast<unsigned char>(phrase & 0xFF);
  b[3] = static_cast<unsigned char>(phrase >> 8);
  b[4] = static_cast<unsigned char>(life & 0xFF);
  b[5] = static_cast<unsigned char>(life >> 8);
}

// Entries of the output past the returned count are left as they were.
int ReadChatBlock(const unsigned char* count_byte, ChatEntry out[kChatEntriesPerPacket]) {
  int count = count_byte[0];
  if (count > kChatEntriesPerPacket) count = kChatEntriesPerPacket;
  for (int i = 0; i < count; ++i) out[i] = ReadChatEntry(count_byte + 1 + i * kChatEntryBytes);
  return count;
}

// Writes all 19 bytes (1 + 3 x 6) whatever the count, so the buffer must hold them; unused places
// are zeroed and carry no old data.
void WriteChatBlock(unsigned char* count_byte, const ChatEntry* entries, int count) {
  if (count < 0) count = 0;
  if (count > kChatEntriesPerPacket) count = kChatEntriesPerPacket;
  count_byte[0] = static_cast<unsigned char>(count);
  for (int i = 0; i < kChatEntriesPerPacket; ++i) {
    unsigned char* at = count_byte + 1 + i * kChatEntryBytes;
    if (i < count)
      WriteChatEntry(entries[i], at);
    else
      for (int k = 0; k < kChatEntryBytes; ++k) at[k] = 0;
  }
}

int ChatPageCount(int quest_mode) { return quest_mode == 1 ? kChatQuestPages : kChatRoomPages; }

int ChatPagePhrase(int quest_mode, int index) {
  if (index < 0 || index >= ChatPageCount(quest_mode) * kChatRowsPerPage) return -1;
  // The quest's last three pages hold the phrases the room has no use for.
  if (quest_mode == 1 && index >= 70) return index + 20;
  return index;
}

bool ChatVoiceCueName(int speaker, int phrase, char* out, std::size_t size) {
  if (!out || size == 0) return false;
  // Emptied before the range check, so a caller that ignores the result still gets a terminated
  // string. Speaker 22 with phrase 80 gives "n08sys010120".
  out[0] = '\0';
  if (speaker < 0 || speaker >= kChatSpeakers || phrase < 0 || phrase >= kChatPhrases) return false;
  char suffix[32];
  PhraseSuffix(phrase, suffix, sizeof suffix);
  char name[64];
  std::snprintf(name, sizeof name, "%s%s", kSpeakerPrefix[speaker], suffix);
  std::snprintf(out, size, "%s", name);
  return true;
}

int ChatMenuTextIndex(int speaker, int phrase) {
  // Without the phrase check, phrase 120 of one speaker would land on phrase 0 of the next.
  // Speaker 2, phrase 5 gives 245.
  if (speaker < 0 || speaker >= kChatSpeakers || phrase < 0 || phrase >= kChatPhrases) return -1;
  return speaker * kChatPhrases + phrase;
}

int ChatSpokenTextIndex(int speaker, int phrase) {
  const int menu = ChatMenuTextIndex(speaker, phrase);
  // Spoken lines follow the 3360 menu cells, so menu index 245 becomes 3605; the -1 is passed on
  // rather than offset.
  return menu < 0 ? -1 : kChatSpokenLineBase + menu;
}

const char* ChatSpokenLine(int speaker, int phrase) {
  const int index = ChatSpokenTextIndex(speaker, phrase);
  return index < 0 ? nullptr : GetTextTableCell(kChatTextTable, index);
}
