#pragma once
// The chat entry as a member's packet carries it: serial (byte), speaker
// (signed byte), phrase (int16) and life (int16), little-endian; and a
// payload's chat block, a count byte followed by three entry places.
#include <cstdint>
#include <vector>

#include "lib/byte_writer.h"

struct ChatEntryDesc {
  int serial = 0;
  int speaker = 0;
  int phrase = 0;
  int life = 60;
};

Bytes WriteChatEntryBytes(const ChatEntryDesc& entry);
// `count` is written as given (a hostile block may claim more than it holds);
// the places of missing entries are zero.
Bytes WriteChatBlockBytes(const std::vector<ChatEntryDesc>& entries, int count);
