/*
 * Slows objects for a short spell while those on a small exclusion list keep the game's pace.
 * StartHitStop sets the factor and the duration, UpdateHitStop counts down by the frame step, and
 * EndHitStop empties the list. The time scale queries read this shared state.
 */
#include "chara/hit_stop.h"

#include <cstring>

#include "chara/character.h"
#include "core/timer.h"
#include "stage/slow_motion.h"

namespace {

struct HitStopState {
  const void* excluded[kHitStopExclusions];
  float factor;
  float remaining;
  int32_t active;
};

HitStopState g_hitStop;

float PlainScale(const void* object) {
  const float base = GetGameTimeScale();
  if (!g_hitStop.active) return base;
  if (object && IsHitStopExcluded(object)) return base;
  // A null object is slowed too. Factor 0.1 on a game scale of 0.5 gives 0.05.
  return g_hitStop.factor * base;
}

}  // namespace

void ResetHitStop() { std::memset(&g_hitStop, 0, sizeof g_hitStop); }

void StartHitStop(const void* object, float factor, float frames) {
  AddHitStopExclusion(object);
  g_hitStop.factor = factor;
  g_hitStop.remaining = frames;
  g_hitStop.active = 1;
}

void AddHitStopExclusion(const void* object) {
  // Slots fill from the front, so the first empty one ends the search. When the list is full the
  // object is not added.
  for (const void*& slot : g_hitStop.excluded) {
    if (slot == object) return;
    if (!slot) {
      slot = object;
      return;
    }
  }
}

void UpdateHitStop() {
  // A stop started with 0 frames or fewer is not counted down and lasts until EndHitStop is
  // called.
  if (g_hitStop.remaining <= 0.0f) return;
  g_hitStop.remaining -= GetFrameStep();
  if (g_hitStop.remaining <= 0.0f) EndHitStop();
}

void EndHitStop() {
  g_hitStop.active = 0;
  for (const void*& slot : g_hitStop.excluded) slot = nullptr;
}

bool IsHitStopActive() { return g_hitStop.active != 0; }

bool IsHitStopExcluded(const void* object) {
  if (!object) return false;
  for (const void* slot : g_hitStop.excluded)
    if (slot == object) return true;
  return false;
}

float GetObjectTimeScale(const void* object) {
  if (g_hitStop.active && object && IsCharacterAltUpdate(object)) return 1.0f;
  return PlainScale(object);
}

float GetPlainObjectTimeScale(const void* object) { return PlainScale(object); }
