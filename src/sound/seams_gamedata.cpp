#include "sound/seams_gamedata.h"

#include <atomic>

namespace {
std::atomic<float> g_volumes[kSoundCategoryCount];
std::atomic<bool> g_init{false};
void Init() {
  if (g_init.exchange(true)) return;
  for (auto& v : g_volumes) v = 1.0f;
}
}  // namespace

// Records the volume until the sound engine exists to take it.
void SetCategoryVolume(int category, float volume) {
  Init();
  if (category >= 0 && category < kSoundCategoryCount) g_volumes[category] = volume;
}

float GetCategoryVolume(int category) {
  Init();
  return (category >= 0 && category < kSoundCategoryCount) ? g_volumes[category].load() : 0.0f;
}
