/*
 * Forwards achievement calls to the game's shared online wrapper and keeps no state of its own.
 * Lookups and unlocks drop numbers outside 0 to kAchievementCount - 1 before the wrapper sees
 * them.
 */
#include "net/achievement_table.h"

#include "net/online_wrapper.h"

void AchievementTableCreate() { net::GameOnlineWrapper().stats_init(); }

bool AchievementTableReady() {
  const net::OnlineWrapper& wrapper = net::GameOnlineWrapper();
  return wrapper.has_achievement_table() || wrapper.stats_settled();
}

bool AchievementTableIsUnlocked(int n) {
  return n >= 0 && n < kAchievementCount && net::GameOnlineWrapper().is_achieved(n);
}

void AchievementTableUnlock(int n) {
  if (n < 0 || n >= kAchievementCount) return;
  net::GameOnlineWrapper().unlock_achievement(n);
}

void AchievementTableReset() { net::GameOnlineWrapper().stats_reset(); }
