#pragma once
// The game's 36 achievements: the unlock rule (achievement 0 follows once 1 to
// 35 are all unlocked) and the condition checks that live in the game data
// layer, over the platform's achievement table.
#include "core/name_hash.h"

inline constexpr int kAchievementCount = 36;
inline constexpr int kAchievementCompletion = 0;
inline constexpr int kAdventureSceneListSize = 118;
inline constexpr int kSecondPartSceneListSize = 46;
inline constexpr int kBackstageSceneListSize = 10;
inline constexpr int kPartListSize = 224;
inline constexpr int kEnemyKindListSize = 78;
inline constexpr int kFirstEnemyKinds = 9;  // the group of achievement 14

// The platform's achievement table, which the online layer fills at start-up.
// Unfilled, there is no table and nothing to wait for: the game runs with its
// achievements off, as it does signed out.
struct AchievementTableHooks {
  void (*create)() = nullptr;          // requests the stored state
  bool (*ready)() = nullptr;           // the request has settled (with or without a table)
  bool (*is_unlocked)(int) = nullptr;  // false without a table
  void (*unlock)(int) = nullptr;       // flags and stores n when the table exists
};
void SetAchievementTableHooks(const AchievementTableHooks& hooks);
const AchievementTableHooks& GetAchievementTableHooks();

// Creates the platform table (start-up); ready once that request has settled.
void InitAchievements();
bool AreAchievementsReady();
bool IsAchievementUnlocked(int n);
// Unlocks n once; then achievement 0 when 1 to 35 are all unlocked. Nothing
// happens before the table exists.
void UnlockAchievement(int n);

// Name lists of the conditions (game variable names).
const char* GetAdventureSceneName(int i);
const char* GetSecondPartSceneName(int i);
const char* GetBackstageSceneName(int i);
const char* GetPartName(int i);
const char* GetEnemyKindName(int i);

// A scene ended: 3 when every listed adventure scene was seen.
void CheckAllScenesSeen(const char* scene);
// A second-part (backstage) scene ended: 32 (33) when one of that list was seen.
void CheckSecondPartScene(const char* scene);
void CheckBackstageScene(const char* scene);
bool AreAllPartsObtained();
// An enemy of the kind was defeated: marks it, then 14 and 4 by their lists.
void RecordEnemyDefeat(NameKey kind);
