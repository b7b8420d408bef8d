/*
 * Maps character ids to hashed name keys and back, and answers fixed per-character questions from
 * constant tables: music, point costs, combo counts and level gains. Most key-based queries first
 * turn the key into an id through FindCharaId and then test which id range it falls in. Ids 0 to
 * 13 and 14 to 27 form two parallel sets, so an offset of 14 leads from one to the other. Unknown
 * keys and out-of-range arguments give 0, -1, false or null, depending on the function.
 */
#include "gamedata/chara_tables.h"

#include <cstdio>
#include <initializer_list>

#include "asset/asset_directory.h"

namespace {

struct CharaKeys {
  char names[kCharaKeyCount][4];
  NameKey keys[kCharaKeyCount];
  // Id 13 is "n13", 14 is "g00", 27 is "g13"; from 28 on the numbers run down from "n99", so 29 is
  // "n98". Each name fills its four bytes with three characters and the terminator.
  CharaKeys() {
    for (int id = 0; id < kCharaKeyCount; ++id) {
      if (id < 14)
        std::snprintf(names[id], sizeof names[id], "n%02d", id);
      else if (id < 28)
        std::snprintf(names[id], sizeof names[id], "g%02d", id - 14);
      else
        std::snprintf(names[id], sizeof names[id], "n%02d", 99 - (id - 28));
      keys[id] = NameHash(names[id]);
    }
  }
};

// Built on the first call, so the keys are ready even if another file's static initialiser asks
// for one.
const CharaKeys& Keys() {
  static const CharaKeys k;
  return k;
}

const char* const kTransformBgm[14] = {"003_theme_VARDENHOLT_Team",
                                       "004_theme_KESSMARCH_Team",
                                       "005_theme_IRVOL_Team",
                                       "006_theme_TORMENE_Team",
                                       "003_theme_VARDENHOLT_Team",
                                       "004_theme_KESSMARCH_Team",
                                       "005_theme_IRVOL_Team",
                                       "005_theme_IRVOL_Team",
                                       "007_theme_ScriveTeam",
                                       "007_theme_ScriveTeam",
                                       "bgm002",
                                       "bgm002",
                                       "bgm004",
                                       "bgm003"};

const int kStepCosts[20] = {100,  300,  500,  700,  1000, 1300, 1600, 1900, 2300, 2700,
                            3100, 3500, 3900, 4300, 4600, 5000, 5500, 6000, 7500, 9500};
const int kStepCostsRow3[10] = {100, 300, 600, 900, 1200, 1500, 1800, 2100, 2500, 3100};

struct GainBand {
  int lastLevel, gain;
};
// Each band includes its last level and the bands must stay in ascending order, because the first
// match wins: level 10 gives 200, level 11 gives 300.
const GainBand kGains[] = {{5, 100},   {10, 200},  {15, 300},  {20, 500},  {25, 700},  {30, 900},  {35, 1100},
                           {40, 1300}, {50, 1500}, {55, 1700}, {70, 2000}, {80, 2600}, {90, 2800}, {99, 3000}};

}  // namespace

NameKey GetCharaKey(int id) { return id >= 0 && id < kCharaKeyCount ? Keys().keys[id] : 0; }

int FindCharaId(NameKey key) {
  for (int id = 0; id < kCharaKeyCount; ++id)
    if (Keys().keys[id] == key) return id;
  return -1;
}

// Id 17 becomes 3, while 0 to 13 and the -1 of an unknown key pass through unchanged.
int GetCharaNormalId(NameKey key) {
  const int id = FindCharaId(key);
  return id >= 14 ? id - 14 : id;
}

bool IsTransformedCharaKey(NameKey key) {
  const int id = FindCharaId(key);
  return id >= 14 && id < 28;
}

bool IsPlayableCharaKey(NameKey key) {
  const int id = FindCharaId(key);
  return id >= 0 && id < 28;
}

const char* GetCharaBaseName(int id) { return id >= 0 && id < 28 ? Keys().names[id] : nullptr; }

// The result is 0 when the key is unknown, when no "EFFECT" entry is found or when the entry's
// third sub-key text is empty.
NameKey GetCharaEffectKey(NameKey key) {
  const int id = FindCharaId(key);
  if (id < 0) return 0;
  const AssetDirEntry* e = FindAssetEntryStr("EFFECT", Keys().names[id], nullptr, nullptr, 0);
  if (!e || e->subKeyText[2][0] == '\0') return 0;
  return NameHash(e->subKeyText[2]);
}

// b values 0 and 1 share counter 0 for either a. From b = 2 to 13, a = 0 gives 1 to 12 and a = 1
// gives 13 to 24, so no other pairs collide.
int GetPairCounterIndex(int a, int b) {
  if (a < 0 || a > 1 || b < 0 || b > 13) return -1;
  if (b < 2) return 0;
  return a == 0 ? b - 1 : b + 11;
}

const char* GetTransformBgmName(NameKey key) {
  const int id = FindCharaId(key);
  return id >= 14 && id < 28 ? kTransformBgm[id - 14] : nullptr;
}

// Rows 0 to 2 share the 20-step list and row 3 has its own 10 steps. Past the end the cost is -1,
// so callers must test for it before subtracting.
int GetPointStepCost(int row, int step) {
  if (row >= 0 && row <= 2) return step >= 0 && step < 20 ? kStepCosts[step] : -1;
  if (row == 3) return step >= 0 && step < 10 ? kStepCostsRow3[step] : -1;
  return -1;
}

int GetTecComboCount(int chara, int i) {
  // Seven entries a character, the unused ones -1.
  static constexpr int8_t kCounts[14][7] = {
      {1, 3, 5, 8, 10, -1, -1}, {1, 3, 5, 8, 10, -1, -1}, {1, 3, 5, 7, 8, 9, 10},   {1, 3, 5, 7, 8, 9, 10},
      {1, 3, 5, 8, 10, -1, -1}, {1, 3, 4, 5, 7, 8, 10},   {1, 3, 5, 8, 10, -1, -1}, {1, 3, 5, 8, 10, -1, -1},
      {1, 3, 5, 7, 9, -1, -1},  {1, 3, 5, 8, 10, -1, -1}, {1, 3, 5, 8, 10, -1, -1}, {1, 3, 5, 8, 10, -1, -1},
      {1, 3, 5, 8, 10, -1, -1}, {1, 3, 5, 8, 9, 10, -1},
  };
  if (chara < 0 || chara > 27 || i < 0 || i >= 7) return -1;
  // Ids 14 to 27 reuse the rows of 0 to 13: id 27 reads row 13.
  return kCounts[chara % 14][i];
}

int GetLevelPointGain(int level) {
  if (level < 1 || level > 99) return 0;
  for (const GainBand& b : kGains)
    if (level <= b.lastLevel) return b.gain;
  return 0;
}

// Maps 0 to 17 onto 12 to 29; any other index gives 0, which no valid index produces.
int GetMotionOffset(int i) { return i >= 0 && i < 18 ? 12 + i : 0; }

void GetCharaScaleVector(float out[3]) {
  if (out) out[0] = out[1] = out[2] = 1.0f;
}

bool IsEnemyKindEn36(NameKey key) { return key == NameHash("en36_00"); }

// Compares hashes of the full names, so only the "_00" variants listed here match.
bool IsEnemyKindEn41To44(NameKey key) {
  for (const char* n : {"en41_00", "en42_00", "en43_00", "en44_00"})
    if (key == NameHash(n)) return true;
  return false;
}
