/*
 * Counts one stage-wide slow motion down by the stage's frame time and publishes the factor that
 * results. Starting only stores the request; GetGameTimeScale changes at the next
 * UpdateSlowMotion.
 */
#include "stage/slow_motion.h"

#include "core/timer.h"
#include "stage/quest_state.h"

namespace {
struct SlowMotion {
  float remaining = 0;
  float factor = 0;
  float current = 1.0f;
  bool active = false;
} g_slow;
}  // namespace

void StartSlowMotion(float frames, float factor) {
  if (g_slow.active && frames < g_slow.remaining) return;
  g_slow.remaining = frames;
  // The floor of 0.01 keeps time from stopping or running backwards.
  g_slow.factor = factor <= 0.01f ? 0.01f : factor;
  g_slow.active = true;
}

void CancelSlowMotion() {
  g_slow.remaining = 0;
  g_slow.factor = 1.0f;
  if (g_slow.active) SetTimeScale(1.0f);
  g_slow.active = false;
}

void UpdateSlowMotion() {
  if (!g_slow.active) {
    g_slow.current = 1.0f;
    return;
  }
  if (g_slow.remaining <= 0) {
    g_slow.current = 1.0f;
    g_slow.active = false;
    return;
  }
  const float s = GetStageFrameTime();
  g_slow.remaining -= s;
  // A frame time that is not positive never reaches the division below. With factor 0.5, 0.25
  // frames left and a step of 1, the result is 0.5 + 0.5 * 0.75 = 0.875.
  if (g_slow.remaining >= 0 || !(s > 0)) {
    g_slow.current = g_slow.factor;
  } else {
    // The share of the frame past the end runs at normal speed.
    g_slow.current = g_slow.factor + (1.0f - g_slow.factor) * -g_slow.remaining / s;
  }
}

void ResetSlowMotion() { g_slow = SlowMotion{}; }

void ResetSlowMotionRestoringScale() {
  if (g_slow.active) SetTimeScale(1.0f);
  ResetSlowMotion();
}

float GetGameTimeScale() { return g_slow.current; }
bool IsSlowMotionActive() { return g_slow.active; }
