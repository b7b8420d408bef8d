/*
 * Decides when achievements are earned and passes each unlock to a table reached through
 * replaceable hooks. Fixed name lists for scenes, parts and enemy kinds are built on first use,
 * and the hash of each name is the key of a game variable that holds its progress. The check
 * functions scan those variables and end in UnlockAchievement, which also grants the completion
 * achievement. Apart from an enemy defeat, the variables are only read here, so a scene's or
 * part's variable must be set before its check runs.
 */
#include "gamedata/achievements.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/game_vars.h"

namespace {

AchievementTableHooks& TableHooks() {
  static AchievementTableHooks hooks;
  return hooks;
}

// The two vectors run in parallel: names[i] hashes to keys[i], so entries go in through Add alone.
struct NameList {
  std::vector<std::string> names;
  std::vector<NameKey> keys;
  void Add(const std::string& n) {
    names.push_back(n);
    keys.push_back(NameHash(n.c_str()));
  }
  const char* At(int i) const { return i >= 0 && i < int(names.size()) ? names[i].c_str() : nullptr; }
  bool Contains(NameKey key) const {
    for (NameKey k : keys)
      if (k == key) return true;
    return false;
  }
};

std::string Fmt(const char* format, int a, int b = 0) {
  // Longer results are cut to 31 characters; a format with one %d ignores b.
  char buf[32];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

void AddKScenes(NameList& l, int first, int last, int variants) {
  for (int k = first; k <= last; ++k)
    for (int v = 0; v < variants; ++v) l.Add(Fmt("adv_k%03d_%d", k, v));
}

NameList BuildAdventureScenes() {
  NameList l;
  l.Add("adv_s000");
  l.Add("adv_s010");
  // Gives pairs one apart: k = 2 adds adv_s019 and adv_s020, k = 12 adds adv_s119 and adv_s120.
  for (int k = 2; k <= 12; ++k) {
    l.Add(Fmt("adv_s%03d", k * 10 - 1));
    l.Add(Fmt("adv_s%03d", k * 10));
  }
  l.Add("adv_s200");
  l.Add("adv_s201");
  l.Add("adv_k000");
  AddKScenes(l, 1, 2, 2);
  AddKScenes(l, 3, 17, 3);
  AddKScenes(l, 18, 18, 1);
  AddKScenes(l, 19, 21, 3);
  AddKScenes(l, 22, 24, 1);
  AddKScenes(l, 25, 26, 3);
  AddKScenes(l, 27, 27, 1);
  AddKScenes(l, 28, 28, 3);
  AddKScenes(l, 29, 29, 1);
  AddKScenes(l, 30, 30, 3);
  AddKScenes(l, 31, 33, 1);
  l.Add("adv_m000");
  l.Add("adv_m010");
  for (int i = 0; i < 10; ++i) l.Add(Fmt("adv_g%03d", i));
  return l;
}

NameList BuildSecondPartScenes() {
  NameList l;
  l.Add("adv_k001_1");
  l.Add("adv_k002_1");
  // These are the scenes that AddKScenes gave three variants above; variant 0 is left out.
  for (int k : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 25, 26, 28, 30}) {
    l.Add(Fmt("adv_k%03d_%d", k, 1));
    l.Add(Fmt("adv_k%03d_%d", k, 2));
  }
  return l;
}

NameList BuildBackstageScenes() {
  NameList l;
  for (int i = 0; i < 10; ++i) l.Add(Fmt("adv_g%03d", i));
  return l;
}

NameList BuildParts() {
  NameList l;
  for (char form : {'n', 'g'})
    for (int c = 0; c < 14; ++c)
      for (int p = 0; p < 8; ++p) l.Add(std::string(1, form) + Fmt("%02dParts%02d_00", c, p));
  // The index is form * 112 + c * 8 + p, so n01Parts02_00 is entry 10 and the g names start at
  // 112.
  return l;
}

NameList BuildEnemyKinds() {
  // Order matters: RecordEnemyDefeat treats the first kFirstEnemyKinds entries as a group of their
  // own.
  static const char* const kNames[] = {
      "en33_00", "en34_00", "en35_00", "en36_00", "en36_01", "en37_00", "en38_00", "en39_00", "en40_00", "en00_00",
      "en00_02", "en01_00", "en01_03", "en01_04", "en01_07", "en04_00", "en04_02", "en05_00", "en06_00", "en06_02",
      "en07_00", "en07_02", "en08_00", "en08_02", "en10_00", "en11_00", "en12_00", "en13_00", "en13_02", "en14_00",
      "en14_03", "en15_00", "en15_03", "en18_00", "en18_02", "en19_00", "en19_03", "en21_00", "en21_03", "en22_00",
      "en22_02", "en24_00", "en24_02", "en25_00", "en26_00", "en28_00", "en28_01", "en28_02", "en29_00", "en29_01",
      "en29_02", "en30_00", "en30_01", "en30_02", "en31_00", "en31_01", "en31_02", "en32_00", "en32_01", "en32_02",
      "en41_00", "en42_00", "en43_00", "en44_00", "en45_00", "en46_00", "en47_00", "en48_00", "en00_04", "en01_08",
      "en01_09", "en04_03", "en10_01", "en11_01", "en12_01", "en13_03", "en15_04", "en19_04"};
  NameList l;
  for (const char* n : kNames) l.Add(n);
  return l;
}

// The list lives in a static that is not changed after it is built, so the name pointers handed
// out by the getters stay valid.
const NameList& AdventureScenes() {
  static const NameList l = BuildAdventureScenes();
  return l;
}
const NameList& SecondPartScenes() {
  static const NameList l = BuildSecondPartScenes();
  return l;
}
const NameList& BackstageScenes() {
  static const NameList l = BuildBackstageScenes();
  return l;
}
const NameList& Parts() {
  static const NameList l = BuildParts();
  return l;
}
const NameList& EnemyKinds() {
  static const NameList l = BuildEnemyKinds();
  return l;
}

// Unlike At, this does not check the index: count must not exceed the list's length. A count of 0
// gives true.
bool AllSet(const NameList& l, int count) {
  for (int i = 0; i < count; ++i)
    if (!GetGameVarBoolByHash(l.keys[i])) return false;
  return true;
}

// A scene of `list` ended: the achievement once any scene of that list was seen.
void CheckSceneList(const NameList& l, const char* scene, int achievement) {
  if (!scene || !l.Contains(NameHash(scene))) return;
  // The flag found may belong to another scene of the list than the one that ended.
  for (NameKey k : l.keys) {
    if (GetGameVarBoolByHash(k)) {
      UnlockAchievement(achievement);
      return;
    }
  }
}

}  // namespace

void SetAchievementTableHooks(const AchievementTableHooks& hooks) { TableHooks() = hooks; }
const AchievementTableHooks& GetAchievementTableHooks() { return TableHooks(); }

void InitAchievements() {
  if (TableHooks().create) TableHooks().create();
}
// With no ready hook the table counts as ready.
bool AreAchievementsReady() { return !TableHooks().ready || TableHooks().ready(); }
bool IsAchievementUnlocked(int n) {
  return TableHooks().is_unlocked && n >= 0 && n < kAchievementCount && TableHooks().is_unlocked(n);
}

// Does nothing while the table is not ready or when n is out of range. The state is read again
// after the unlock, so the last missing achievement can bring completion in the same call.
void UnlockAchievement(int n) {
  if (!AreAchievementsReady() || !TableHooks().unlock || n < 0 || n >= kAchievementCount) return;
  if (!IsAchievementUnlocked(n)) TableHooks().unlock(n);
  if (IsAchievementUnlocked(kAchievementCompletion)) return;
  // Starts at 1, so entry 0 never holds completion back.
  for (int i = 1; i < kAchievementCount; ++i)
    if (!IsAchievementUnlocked(i)) return;
  TableHooks().unlock(kAchievementCompletion);
}

const char* GetAdventureSceneName(int i) { return AdventureScenes().At(i); }
const char* GetSecondPartSceneName(int i) { return SecondPartScenes().At(i); }
const char* GetBackstageSceneName(int i) { return BackstageScenes().At(i); }
const char* GetPartName(int i) { return Parts().At(i); }
const char* GetEnemyKindName(int i) { return EnemyKinds().At(i); }

void CheckAllScenesSeen(const char* scene) {
  if (!scene) return;
  // The scene name is not looked up; any non-null name starts the full scan.
  if (AllSet(AdventureScenes(), kAdventureSceneListSize)) UnlockAchievement(3);
}

void CheckSecondPartScene(const char* scene) { CheckSceneList(SecondPartScenes(), scene, 32); }
void CheckBackstageScene(const char* scene) { CheckSceneList(BackstageScenes(), scene, 33); }

bool AreAllPartsObtained() { return AllSet(Parts(), kPartListSize); }

void RecordEnemyDefeat(NameKey kind) {
  // Set before the scans so that this defeat counts towards them.
  SetGameVarByHash(kind, 1);
  const NameList& l = EnemyKinds();
  for (int i = 0; i < kFirstEnemyKinds; ++i)
    if (GetGameVarByHash(l.keys[i]) < 1) return;
  // Achievement 14 needs the kind just defeated to be in the first group; a later kind can only
  // lead to 4.
  for (int i = 0; i < kFirstEnemyKinds; ++i) {
    if (l.keys[i] == kind) {
      UnlockAchievement(14);
      break;
    }
  }
  for (int i = kFirstEnemyKinds; i < kEnemyKindListSize; ++i)
    if (GetGameVarByHash(l.keys[i]) < 1) return;
  UnlockAchievement(4);
}
