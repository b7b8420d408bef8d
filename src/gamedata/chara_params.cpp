/*
 * Parses the character parameter block into owned copies and computes stats from them. Binding
 * checks offsets and counts before copying, and lookups then search the entries by key, falling
 * back to defaults. Both calculations start from Gather, which adds level row, point bonuses and
 * equipment, and then apply the summed program effects as percentages before capping. Pointers
 * returned by the lookups reach into the bound table, so they must not be kept across a new bind
 * or an unbind.
 */
#include "gamedata/chara_params.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "gamedata/equip_tables.h"
#include "gamedata/program_slots.h"

namespace {

struct CharaParamEntry {
  CharaBaseRecord base;
  std::vector<CharaLevelRow> levels;
  std::vector<CharaPointRow> points;
};

std::vector<CharaParamEntry> g_entries;

const CharaBaseRecord kDefaultBase = {0, 70, 30.0f, 200, 50};
// Stands in for an unknown key or a character without level rows: level 1, 1000 hp and 100 for
// each of the other four values.
const CharaLevelRow kDefaultLevel = {0, 1, 1000, 100, 100, 100, 100};

// Works in 64 bits so that count * unit cannot overflow for 32-bit input. With size 100, offset 80
// and two 16-byte rows, 32 exceeds the 20 bytes left and the check fails.
bool Fits(int64_t offset, int64_t count, int64_t unit, int64_t size) {
  return offset >= 0 && count >= 0 && offset <= size && count * unit <= size - offset;
}

template <typename T>
void CopyRows(const uint8_t* p, int count, std::vector<T>* out) {
  out->resize(static_cast<size_t>(count));
  if (count > 0) std::memcpy(out->data(), p, sizeof(T) * size_t(count));
}

const CharaParamEntry* Find(NameKey key) {
  for (const CharaParamEntry& e : g_entries)
    if (static_cast<NameKey>(e.base.key) == key) return &e;
  return nullptr;
}

// Needs an exact match on the point count: a count without its own row gives 0, not the nearest
// row's bonus.
int PointBonus(NameKey key, int points, int16_t CharaPointRow::*field) {
  const CharaParamEntry* e = Find(key);
  if (!e) return 0;
  for (const CharaPointRow& r : e->points)
    if (r.points == points) return r.*field;
  return 0;
}

// The parts both calculations share: the level row and the point bonuses,
// then the weapon and processor bonuses.
struct BaseValues {
  const CharaLevelRow* row;
  float hp, attack, defence, fourth;
};

// The point word packs one count per byte: 0x030201 means 1 point in hp, 2 in attack and 3 in
// defence.
BaseValues Gather(const CharaCalcSetup& s) {
  const NameKey key = static_cast<NameKey>(s.key);
  BaseValues v{};
  v.row = FindLevelRow(key, s.level);
  v.hp = float(v.row->hp + GetPointHpBonus(key, s.pointWord & 0xFF));
  v.attack = float(v.row->attack + GetPointAttackBonus(key, (s.pointWord >> 8) & 0xFF));
  v.defence = float(v.row->defence + GetPointDefenceBonus(key, (s.pointWord >> 16) & 0xFF));
  v.fourth = float(v.row->fourth);
  const uint8_t* weapon = FindEquipRecord(static_cast<NameKey>(s.form.weaponKey));
  const uint8_t* processor = FindProcessorRecord(static_cast<NameKey>(s.form.processorKey));
  v.attack += float(EquipI32(weapon, kWeaponAttackOffset));
  v.hp += float(EquipI32(processor, kProcessorHpOffset));
  v.defence += float(EquipI32(processor, kProcessorDefenceOffset));
  return v;
}

// The percentage is an addition to the base: 200 with 25 percent gives 250, and 0 percent changes
// nothing.
float Scaled(float value, float percent) { return (percent / 100.0f + 1.0f) * value; }

// Keeps the float's bit pattern instead of converting its value, since the parameter block holds
// floats and integers in the same int32 words.
int32_t FloatWord(float f) {
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

}  // namespace

bool BindCharaParamTable(const void* block, int size) {
  if (!block) return false;
  const auto* p = static_cast<const uint8_t*>(block);
  // Emptied before any check, so a refused block leaves no entries; only the null return above
  // keeps the old table.
  g_entries.clear();
  int32_t head[2];
  if (size < 8) {
    LOG_ERROR("gamedata", "CHARA_PARAM refused: %d bytes hold no header", size);
    return false;
  }
  std::memcpy(head, p, 8);
  int32_t count = head[0];
  if (count < 0 || !Fits(head[1], count, 4, size)) {
    LOG_ERROR("gamedata", "CHARA_PARAM refused: %d record offsets at %d do not fit %d bytes", count, head[1], size);
    return false;
  }
  // Cutting comes after the fit check, so the offset list must fit for the full stored count, not
  // just for the records kept.
  if (count > kCharaParamMax) {
    LOG_ERROR("gamedata", "CHARA_PARAM: %d records cut to the table's %d", count, kCharaParamMax);
    count = kCharaParamMax;
  }
  std::vector<CharaParamEntry> entries;
  for (int i = 0; i < count; ++i) {
    int32_t at;
    std::memcpy(&at, p + head[1] + 4 * i, 4);
    CharaParamEntryHead h;
    if (!Fits(at, 1, sizeof h, size)) {
      LOG_ERROR("gamedata", "CHARA_PARAM refused: record %d at %d does not fit %d bytes", i, at, size);
      return false;
    }
    std::memcpy(&h, p + at, sizeof h);
    // Row offsets count from the record's start, so they are checked against the bytes from there
    // to the block's end: a record at 900 in a 1000-byte block has 100.
    const int64_t rest = int64_t(size) - at;
    if (!Fits(h.baseOffset, 1, sizeof(CharaBaseRecord), rest) ||
        !Fits(h.levelOffset, h.levelCount, sizeof(CharaLevelRow), rest) ||
        !Fits(h.pointOffset, h.pointCount, sizeof(CharaPointRow), rest)) {
      LOG_ERROR("gamedata", "CHARA_PARAM refused: the rows of record %d do not fit %d bytes", i, size);
      return false;
    }
    CharaParamEntry e;
    std::memcpy(&e.base, p + at + h.baseOffset, sizeof e.base);
    CopyRows(p + at + h.levelOffset, h.levelCount, &e.levels);
    CopyRows(p + at + h.pointOffset, h.pointCount, &e.points);
    entries.push_back(std::move(e));
  }
  // Entries are collected locally and moved in last, so a bad later record cannot leave a
  // half-filled table.
  g_entries = std::move(entries);
  return true;
}

void UnbindCharaParamTable() { g_entries.clear(); }
int GetCharaParamCount() { return static_cast<int>(g_entries.size()); }

const CharaBaseRecord* FindCharaBase(NameKey key) {
  const CharaParamEntry* e = Find(key);
  return e ? &e->base : &kDefaultBase;
}

// Never returns null, which Gather relies on. A known character without a row for this level gets
// its first stored row.
const CharaLevelRow* FindLevelRow(NameKey key, int level) {
  const CharaParamEntry* e = Find(key);
  if (!e || e->levels.empty()) return &kDefaultLevel;
  for (const CharaLevelRow& r : e->levels)
    if (r.level == level) return &r;
  return &e->levels.front();
}

int GetExpToNextLevel(NameKey key, int level) {
  if (level >= kCharaMaxLevel || !Find(key)) return 0;
  return FindLevelRow(key, level)->expThreshold;
}

int GetPointHpBonus(NameKey key, int points) { return PointBonus(key, points, &CharaPointRow::hp); }
int GetPointAttackBonus(NameKey key, int points) { return PointBonus(key, points, &CharaPointRow::attack); }
int GetPointDefenceBonus(NameKey key, int points) { return PointBonus(key, points, &CharaPointRow::defence); }

void CalcCharaStats(CharaStats* out, const CharaCalcSetup& setup) {
  if (!out) return;
  BaseValues v = Gather(setup);
  float fixed = 100.0f;
  const int32_t expLeft = setup.level < kCharaMaxLevel ? v.row->expThreshold - setup.experience : 0;
  // The floor of 1 comes before the percentages and the caps after them, except for the fourth
  // value, which no percentage touches.
  for (float* f : {&v.hp, &fixed, &v.attack, &v.defence, &v.fourth}) *f = std::max(*f, 1.0f);
  v.fourth = std::min(v.fourth, 9999.0f);
  ProgramEffects e;
  InitProgramEffects(&e);
  SumProgramEffects(setup.programSlots, &e, 0);
  // For example, 90000 hp with 25 percent gives 112500 and is cut to 99999.
  out->hp = std::min(Scaled(v.hp, e.bonus[0]), 99999.0f);
  out->fixed = std::min(fixed, 100.0f);
  out->attack = std::min(Scaled(v.attack, e.bonus[1]), 9999.0f);
  out->defence = std::min(Scaled(v.defence, e.bonus[2]), 9999.0f);
  out->fourth = v.fourth;
  out->expLeft = expLeft;
  out->level = setup.level;
}

void CalcCharaParamBlock(CharaParamBlock* out, const CharaCalcSetup& setup, int effectLevelBound, float hpScale,
                         float attackScale, float defenceScale, float baseScale, float effectsAddend) {
  if (!out) return;
  // Words that are not assigned below, such as w[4], stay 0.
  std::memset(out, 0, sizeof *out);
  BaseValues v = Gather(setup);
  // The costume is looked up as the original does, but gives the block nothing.
  (void)FindCostumeRecord(static_cast<NameKey>(setup.form.costumeKey));
  const uint8_t* processor = FindProcessorRecord(static_cast<NameKey>(setup.form.processorKey));
  const uint8_t* weapon = FindEquipRecord(static_cast<NameKey>(setup.form.weaponKey));
  v.fourth = std::max(v.fourth, 1.0f);
  if (v.defence <= 1.0f) v.defence = 1.0f;
  ProgramEffects e;
  InitProgramEffects(&e);
  SumProgramEffects(setup.programSlots, &e, effectLevelBound);
  // The caller's scale is applied before the cap, so 60000 hp at scale 2 ends at 99999, not
  // 120000.
  const float hp = std::min(Scaled(v.hp, e.bonus[0]) * hpScale, 99999.0f);
  const float attack = std::min(Scaled(v.attack, e.bonus[1]) * attackScale, 9999.0f);
  const float defence = std::min(Scaled(v.defence, e.bonus[2]) * defenceScale, 9999.0f);
  int32_t* w = out->words;
  w[0] = setup.level;
  w[1] = FloatWord(hp);
  w[2] = FloatWord(100.0f);
  w[3] = FloatWord(100.0f);
  w[5] = FloatWord(std::min(e.factor + effectsAddend, 100.0f));
  w[8] = FloatWord(v.fourth * 0.001f);
  w[9] = FloatWord(v.fourth);
  w[11] = FloatWord(attack);
  w[12] = FloatWord(defence);
  w[13] = FloatWord(v.row->fifth < 1 ? -1.0f : float(v.row->fifth));
  w[14] = FloatWord(v.fourth);
  w[15] = FloatWord(FindCharaBase(static_cast<NameKey>(setup.key))->baseValue * baseScale);
  w[16] = FloatWord(std::max(float(EquipI32(processor, kProcessorRateOffset)) / 100.0f, 0.0f));
  const float further[7] = {e.pair1[0], e.pair1[1], e.pair2[0], e.pair2[1], e.pair3[0], e.pair3[1], e.single};
  for (int i = 0; i < 7; ++i) w[17 + i] = FloatWord(further[i]);
  // The weapon's own value is used only if the programs left overrideId at -1.
  w[27] = e.overrideId != -1 ? e.overrideId : EquipI32(weapon, kWeaponFurtherOffset);
  w[28] = w[29] = -1;
  const int16_t flags[2] = {e.flagA, e.flagB};
  // Two 16-bit flags share word 30, flagA in its first two bytes and flagB in the next two.
  std::memcpy(&w[30], flags, 4);
}
