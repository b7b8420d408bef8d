#pragma once
// Writers of the game-variable ("FLAG"), event ("EVENT") and game text tables
// from readable sources, sharing the record layouts with the game's readers.
#include <cstdint>
#include <string>
#include <vector>

struct GameVarSource {
  std::string name;
  int kind = 0;  // 0 bit, 1 pair, 2 int32, 3 int16, 4 int8
  int bank = 0;  // 0..3
  int keep = 0;
  int32_t defaultValue = 0;
};

struct EventSource {
  std::string name;
  int trigger = 0;
  int group = 0;
  int priority = 0;
  int once = 0;
  int completion = 0;
  std::vector<std::pair<std::string, std::string>> conditions;  // at most 5
};

struct TextSource {
  std::string key;
  std::string text;  // already in the game's encoding
};

// One definition per line: "<kind> <bank> <name> <default> [keep]"; kind is
// bit, pair, int32, int16 or int8. '#' starts a comment.
bool ParseGameVarSource(const std::string& text, std::vector<GameVarSource>* out, std::string* error);
// One event per line: "<name> <trigger> <group> <priority> <once> <completion>
// [<variable> <condition>]..." with at most five condition pairs.
bool ParseEventSource(const std::string& text, std::vector<EventSource>* out, std::string* error);
// One text per line: "<KEY><TAB><text>"; "\n" in the text is a line break.
// Texts are converted from UTF-8 to Shift-JIS (code page 932).
bool ParseTextSource(const std::string& text, std::vector<TextSource>* out, std::string* error);
// The chat's phrases ("text/CHAT.txt"): "phrase <KEY><TAB><menu><TAB><spoken>"
// lines (120) and "ending <id><TAB><text>" lines (one per speaker 0-27); the
// table gets every speaker's menu wordings, then every speaker's spoken
// lines, each with the speaker's ending.
bool ParseChatPhraseSource(const std::string& text, std::vector<TextSource>* out, std::string* error);

// Table blocks: int32 count, then the records (40 bytes per variable, 236 per
// event); a text table is the count, {offset, key} entries and the texts.
bool BuildGameVarTable(const std::vector<GameVarSource>& vars, std::vector<uint8_t>* out, std::string* error);
bool BuildEventTable(const std::vector<EventSource>& events, std::vector<uint8_t>* out, std::string* error);
std::vector<uint8_t> BuildTextTable(const std::vector<TextSource>& texts);

bool Utf8ToCp932(const std::string& utf8, std::string* out);

struct GameDataBlock {
  std::string name;  // section name in its archive
  std::vector<uint8_t> data;
};
// Reads <dir>/flag.txt and <dir>/event.txt into the "FLAG" and "EVENT" blocks
// and <dir>/text/<TABLE>.txt into the text table blocks (a missing text file
// leaves its table out).
bool BuildGameDataBlocks(const std::string& dir, std::vector<GameDataBlock>* tables, std::vector<GameDataBlock>* texts,
                         std::string* error);
