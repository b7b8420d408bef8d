#pragma once
// Writers of the game database tables ("QUEST", "QUEST_EV", "EQUIP_PARAM" 0-7,
// "CHARA_PARAM", add-on "EQUIP_COS") and of the stage settings header, sharing
// the record layouts with the game's readers, and the readable sources the demo
// data builds them from.
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/chara_params.h"
#include "gamedata/equip_tables.h"
#include "gamedata/quest_tables.h"
#include "gamedata/stage_settings.h"
#include "lib/byte_writer.h"

// One equipment record: 32-bit words from the start, the rest zero.
Bytes EquipRecord(int table, const std::vector<int32_t>& words);
// An "EQUIP_PARAM" (or "EQUIP_COS") block: count, offset 8, the records.
Bytes BuildEquipBlock(int table, const std::vector<Bytes>& records);
Bytes BuildQuestTable(const std::vector<QuestRecord>& quests);
Bytes BuildQuestEvTable(const std::vector<QuestEvRecord>& events);

struct CharaParamSource {
  CharaBaseRecord base{};
  std::vector<CharaLevelRow> levels;
  std::vector<CharaPointRow> points;
};
Bytes BuildCharaParamTable(const std::vector<CharaParamSource>& charas);

struct StageSettingsSource {
  bool versioned = false;
  int32_t version = 0;
  int32_t kind = 0;
  std::string kindName;  // kind 3
  std::string fieldName;
  int32_t fieldNumber = 0;
  int32_t value = 0;
  Bytes fieldData;  // what follows the header
};
// Throws std::runtime_error for a text longer than the header allows.
Bytes BuildStageSettings(const StageSettingsSource& s);

// Readable sources (one record a line, '#' comments). Words that are not
// numbers are names and stand for their name hash; '-' is 0; "f:1.5" is a float.
//   quest.txt:  quest <name> <kind> <scene> <time limit> <credits> <r1..r5>
//                 [second=<text>] [party=<ids,...>] [goal=<type>]
//                 [target=<name>:<count>[:<value>]]... [reward=<key>:<value>:<count>]...
//               ev <quest name> <time slot> [<variable> <condition>]...
//   equip.txt:  <table 0-7> <word> <word> ...
//                 ("drop:<item id>:<amount>:<chance>[:<look>]" stands for the
//                 two words of an enemy's drop-table entry)
//               keys <weapon|costume|accessory|parts>: a row for every key
//                 of the game's list of that kind, in the list's order, before
//                 the table's other rows; a line for a listed key gives its words
//   chara_param.txt: base <key> <word 4> <float 8> <int16 12> <int16 14>
//               level <key> <exp threshold> <level> <hp> <attack> <defence> <fourth> <fifth>
//               point <key> <points> <hp> <attack> <defence>
struct DatabaseBlocks {
  Bytes quests, questEvents, charaParams;
  std::vector<Bytes> equip;  // tables 0-7
};
bool ParseDatabaseSources(const std::string& quests, const std::string& equip, const std::string& charaParams,
                          DatabaseBlocks* out, std::string* error);
// Costume records of an add-on: "<key> <owner key> <value>" a line.
bool ParseEquipCosSource(const std::string& text, Bytes* out, std::string* error);
// "<field name> <number> <value> [<version> <kind> [<kind-3 name>]]".
bool ParseStageSettingsArgs(const std::vector<std::string>& args, StageSettingsSource* out, std::string* error);
