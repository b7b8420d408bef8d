#pragma once
// The platform's achievement table (achievements 0 to 35) as the game data
// layer uses it. Until the online service is built the table lives in memory:
// it exists as soon as it is created and unlocks last for the run.

inline constexpr int kAchievementCount = 36;

// Creates the table and asks for the stored state; safe to call again.
void AchievementTableCreate();
bool AchievementTableReady();
// False before the table exists and for numbers outside 0..35.
bool AchievementTableIsUnlocked(int n);
// Flags n when the table exists and n is not flagged yet.
void AchievementTableUnlock(int n);
// Drops the table (tests and a fresh start-up).
void AchievementTableReset();
