#pragma once
// Writers of the parameter entries of character data: the action table
// ("ANIME"), the attack table ("ATTACK"), the AI block ("AI"), the parameter
// rows ("CHARA_PARAM"), the parameter blocks ("PARTS", "TARGET"), the
// attachment records ("WEAPON_PARAM", "POSINFO"), the breakable parts
// ("PARTSBRK"), the scale table ("CHARA_SCALE") and the link entries
// ("DEMO_PARAM"). The layouts are the game's (chara/chara_tables.h,
// chara/chara_data.h, chara/param_block.h).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "chara/chara_data.h"
#include "lib/byte_writer.h"

namespace tools {

struct RefListsSource {
  std::vector<std::string> s1;  // sound names (at most 31 bytes)
  std::vector<std::array<std::int32_t, 8>> s2;
  std::vector<std::string> s3;
};

struct ActionRowSource {
  std::array<std::int32_t, 8> links{-1, -1, -1, -1, -1, -1, -1, -1};
  std::array<std::int32_t, 7> words{};
};

// The timed lists of one action: each list's records back to back (its size
// a multiple of the list's record size). List 28 is never written.
struct ActionEventSource {
  std::int32_t dataFlag = 0;
  std::array<Bytes, ActionEventRecord::kListCount> lists;
  std::int32_t last = 0;
};

struct ColorVariantSource {
  std::int32_t key = 0;
  std::uint16_t colors[3][4] = {};
};

struct ActionTableSource {
  std::int32_t version = 114;
  RefListsSource refs;
  std::array<std::string, kActionSlotPairs> slots;             // attachment slot names ("" for key 0)
  std::array<std::vector<std::string>, kActionKeyLists> keys;  // motion names (list 7: camera motions)
  std::vector<ActionRowSource> rows = std::vector<ActionRowSource>(kCharaActionCount);
  std::vector<ActionEventSource> events = std::vector<ActionEventSource>(kCharaActionCount);
  std::vector<ColorVariantSource> colors;
};
Bytes WriteActionTable(const ActionTableSource& source);

struct HitDataSource {
  std::array<Bytes, kHitDataLists> lists;  // list 8 only from version 103 on
};

struct AttackTableSource {
  std::int32_t version = 103;
  std::array<std::vector<Bytes>, kAttackKinds> groups;  // entries of 260 bytes
  RefListsSource refs;
  std::vector<HitDataSource> hits;
};
Bytes WriteAttackTable(const AttackTableSource& source);

struct AiBlockSource {
  std::int32_t version = 101;
  Bytes header = Bytes(12, 0);
  std::vector<Bytes> rules;    // up to 100 of 88 bytes
  std::vector<Bytes> records;  // 144 bytes each
};
Bytes WriteAiBlock(const AiBlockSource& source);
// The block's records from the layouts the scripted brain reads.
Bytes AiDistanceHeader(const AiDistances& distances);
Bytes AiLevelRecordBytes(const AiLevelRecord& record);
Bytes AiEntryRecordBytes(const AiEntryRecord& record);

// The common attack block ("COMMON_ATK"): a 16-byte head (the entry count,
// then zeros) and `count` attack entries of 136 bytes with empty lists.
Bytes WriteCommonAttackBlock(int count);

// Records of a list from 32-bit words (each record `width` bytes, words past
// the given ones zero).
Bytes ListRecords(std::size_t width, const std::vector<std::vector<std::int32_t>>& records);

// A parameter row of 48 bytes: int16 key at byte 4, then the given words from
// byte 8.
Bytes CharaParamRow(std::int16_t key, const std::vector<std::int32_t>& words = {});
// `group`: the character's group, a name key (0 none).
Bytes WriteCharaParam(const std::vector<Bytes>& rows, std::int32_t first = 0, std::int32_t group = 0);
// A row as a body reads it: hit points (byte 0), key (4), attack (6), defence
// (8), body radius (16), body height (18), poise (22), move speed (28), an
// enemy's defeat reward (32) and no ability (36 = -1).
struct CharaStatsSource {
  std::int16_t key = 0;
  std::int32_t hitPoints = 100;
  std::int16_t attack = 10, defence = 10, radius = 50, height = 160, poise = 0;
  float speed = 1.0f;
  std::int32_t reward = 0;
  std::int32_t ability = -1;  // index of the ability byte the row raises
};
Bytes CharaStatsRow(const CharaStatsSource& s);

struct AttachSource {
  std::string slot;  // "WEAPON_PARAM" only
  std::string bone;
  float position[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};  // degrees
  float scale[3] = {1, 1, 1};
  std::int32_t word = 0;
  std::int32_t flags = 0;
};
Bytes WriteAttachRecords(const std::vector<AttachSource>& records);

struct PartBreakSource {
  std::int32_t partId = 0;
  std::vector<std::pair<std::uint8_t, std::int8_t>> pairs;  // {model selector 0-2, mesh}
};
Bytes WritePartBreaks(const std::vector<PartBreakSource>& records);

struct ScaleEntrySource {
  std::string bone;  // "" for the body scale
  std::string key;   // "" for every key
  float x = 1, y = 1, z = 1;
};
Bytes WriteCharaScale(std::int32_t charaClass, const std::vector<ScaleEntrySource>& entries);
Bytes WriteDemoParam(const std::vector<Bytes>& links);  // 60-byte link entries

// Parameter blocks: a record's data area always holds 37 words.
struct ParamRecordSource {
  std::int32_t kind = 0;
  std::int32_t dataFlag = 1;
  std::vector<std::int32_t> words;
  std::vector<ParamRecordSource> subs;
};
struct ParamEntrySource {
  std::int32_t id = 0;
  std::vector<ParamRecordSource> children;
};
Bytes WriteParamBlock(const std::vector<ParamEntrySource>& entries);

ParamRecordSource ParamBonePoint(const std::string& bone, std::int32_t modelSlot = -1);
ParamRecordSource ParamVector(std::int32_t kind, float x, float y, float z);
ParamRecordSource ParamWords(std::int32_t kind, std::vector<std::int32_t> words,
                             std::vector<ParamRecordSource> subs = {});
ParamRecordSource ParamSize(float size);
// A hit shape of `value` on a bone with a size.
ParamRecordSource ParamHitShape(std::int32_t value, const std::string& bone, float size);
ParamRecordSource ParamCondition(std::int32_t type, std::int32_t argument, std::vector<ParamRecordSource> subs);

// The demo characters' generators: "chara-model", "chara-box", "chara-motion"
// and "chara-entry" (the parameter entries from a character text file).
void RegisterCharaDemoGenerators();

}  // namespace tools
