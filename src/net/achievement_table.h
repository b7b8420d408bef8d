#pragma once
// The platform's achievement table (achievements 0 to 35) over the game's
// online user: the statistics of the game's wrapper. The net module hands
// these to the game data layer's achievement hooks at start-up.
#include "gamedata/achievements.h"

// Drops the table and requests the stored state; safe to call again.
void AchievementTableCreate();
// True once the request has settled: the table exists, or it never will in
// this run (signed out, or the statistics store is unavailable), so that
// nothing waits on a table that cannot come.
bool AchievementTableReady();
// False without a table and for numbers outside 0..35.
bool AchievementTableIsUnlocked(int n);
// Flags n, sets the platform achievement and stores the statistics when the
// table exists and n is not flagged yet.
void AchievementTableUnlock(int n);
// Drops the table (the service stops).
void AchievementTableReset();
