#include "stage/quest_flow.h"

#include <atomic>
#include <utility>

#include "stage/quest_state.h"
#include "stage/shot.h"

namespace {
constexpr int kFlagWords = 4;

CCast* g_focus = nullptr;
int g_updateMode = kStageUpdateFull;
// Written by both update passes and read by the draw (the frozen test).
std::atomic<std::uint32_t> g_flags[kFlagWords];

bool FlagInRange(int bit) { return bit >= 0 && bit < kFlagWords * 32; }
}  // namespace

void SetFocusCharacter(CCast* cast) { g_focus = cast; }
CCast* GetFocusCharacter() { return g_focus; }

void SetStageUpdateMode(int mode) {
  g_updateMode = mode;
  if (mode == kStageUpdateFocus)
    ShotPoolHideEffects();
  else
    ShotPoolShowEffects();
}
int GetStageUpdateMode() { return g_updateMode; }

bool TestStageFlagBit(int bit) {
  return FlagInRange(bit) && (g_flags[bit / 32].load(std::memory_order_relaxed) >> (bit % 32) & 1u) != 0;
}
void SetStageFlagBit(int bit) {
  if (FlagInRange(bit)) g_flags[bit / 32].fetch_or(1u << (bit % 32), std::memory_order_relaxed);
}
void ClearStageFlagBit(int bit) {
  if (FlagInRange(bit)) g_flags[bit / 32].fetch_and(~(1u << (bit % 32)), std::memory_order_relaxed);
}
void ClearStageFlags() { g_flags[0].store(0, std::memory_order_relaxed); }
bool IsStageFrozen() {
  // Offline the act menu is the quest's pause menu: nothing moves and the
  // clock stands while it is open. Online the others play on.
  return TestStageFlagBit(kStageFlagPaused) || (TestStageFlagBit(kStageFlagMenuOpen) && !GetOnlineFlag());
}

bool IntersectIntervals(float a0, float a1, float b0, float b1, float* out) {
  if (a1 < a0) std::swap(a0, a1);
  if (b1 < b0) std::swap(b0, b1);
  if (a1 < b0 || b1 < a0) return false;
  if (out) {
    out[0] = a0 > b0 ? a0 : b0;
    out[1] = a1 < b1 ? a1 : b1;
  }
  return true;
}
