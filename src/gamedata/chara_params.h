#pragma once
// Character parameters: the "CHARA_PARAM" table (base record, level rows and
// point rows per character key) and the two calculations built on it, the
// seven values the setup screens show and the fighter's parameter block.
#include <cstddef>
#include <cstdint>

#include "core/name_hash.h"
#include "gamedata/game_record.h"

constexpr int kCharaParamMax = 28;

struct CharaBaseRecord {  // 16 bytes
  int32_t key;
  int32_t value4;
  float baseValue;
  int16_t value12;
  int16_t value14;
};
static_assert(sizeof(CharaBaseRecord) == 16);

struct CharaLevelRow {  // 16 bytes
  int32_t expThreshold;
  int16_t level;
  int16_t hp;
  int16_t attack;
  int16_t defence;
  int16_t fourth;
  int16_t fifth;
};
static_assert(sizeof(CharaLevelRow) == 16);

struct CharaPointRow {  // 8 bytes
  int16_t points;
  int16_t hp;
  int16_t attack;
  int16_t defence;
};
static_assert(sizeof(CharaPointRow) == 8);

struct CharaParamEntryHead {  // 20 bytes, offsets from the record start
  int32_t baseOffset;
  int32_t levelOffset;
  int32_t levelCount;
  int32_t pointOffset;
  int32_t pointCount;
};
static_assert(sizeof(CharaParamEntryHead) == 20);

struct CharaStats {
  float hp;
  float fixed;
  float attack;
  float defence;
  float fourth;
  int32_t expLeft;
  int32_t level;
};

struct CharaParamBlock {
  int32_t words[36];
  int16_t tail;
};

// The setup record the calculations take: key, form half, level,
// experience, point word (hit points, attack, defence counts in bytes 0-2)
// and the equipment program slots.
struct CharaCalcSetup {  // 164 bytes
  int32_t key;
  FormHalf form;
  int32_t level;
  int32_t experience;
  int32_t pointWord;
  uint8_t programSlots[12];
};
static_assert(sizeof(CharaCalcSetup) == 164);

// Binds the table from its block; null leaves it as it was. A block whose
// offsets or counts do not fit is refused with a logged error (table empty);
// records past the 28 the table holds are cut.
bool BindCharaParamTable(const void* block, int size);
void UnbindCharaParamTable();
int GetCharaParamCount();

const CharaBaseRecord* FindCharaBase(NameKey key);
const CharaLevelRow* FindLevelRow(NameKey key, int level);
int GetExpToNextLevel(NameKey key, int level);
int GetPointHpBonus(NameKey key, int points);
int GetPointAttackBonus(NameKey key, int points);
int GetPointDefenceBonus(NameKey key, int points);

void CalcCharaStats(CharaStats* out, const CharaCalcSetup& setup);
void CalcCharaParamBlock(CharaParamBlock* out, const CharaCalcSetup& setup, int effectLevelBound, float hpScale,
                         float attackScale, float defenceScale, float baseScale, float effectsAddend);
