#include "net/achievement_table.h"

#include <atomic>

namespace {
std::atomic<bool> g_ready{false};
std::atomic<bool> g_unlocked[kAchievementCount];
}  // namespace

void AchievementTableCreate() { g_ready = true; }

bool AchievementTableReady() { return g_ready; }

bool AchievementTableIsUnlocked(int n) { return g_ready && n >= 0 && n < kAchievementCount && g_unlocked[n]; }

void AchievementTableUnlock(int n) {
  if (!g_ready || n < 0 || n >= kAchievementCount) return;
  g_unlocked[n] = true;
}

void AchievementTableReset() {
  g_ready = false;
  for (auto& u : g_unlocked) u = false;
}
