#pragma once
// The fixed parameters of each (state, sub-state) outside the attack state:
// the gravity of the fall step, the turn rate and its window, and the frame
// windows in which each other state may be requested. Times are sub-state
// times in frames.
#include <cstdint>

struct StateParamRecord {
  float gravity;
  float turnRate;  // degrees per frame
  std::int32_t resyncFacing;
  float turnStart;
  float permitStart[12];
  float turnEnd;
  float permitEnd[12];
};
static_assert(sizeof(StateParamRecord) == 29 * 4);

// A start of this value never opens; an end of the opposite never closes.
constexpr float kWindowNever = -16777216.0f;
constexpr float kWindowOpen = 16777216.0f;

// The sub-state counts of states 0 to 11 in the state-to-action map.
constexpr int kStateSubCounts[12] = {7, 4, 3, 0, 8, 1, 50, 7, 11, 10, 3, 18};

// The record of (state, sub-state), or null (state 3, or outside the table).
const StateParamRecord* GetStateParams(int state, int subState);

// Whether a window opens at time t: a start that opens, reached, and an end
// not yet reached (or one that never closes).
constexpr bool IsStateWindowOpen(float start, float end, float t) {
  return start != kWindowNever && t >= start && (t < end || end == kWindowOpen);
}
