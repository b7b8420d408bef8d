#include "sound/sound_engine.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "asset/load_queue.h"
#include "core/heap.h"

void SoundLayerInit() {}
void SoundLayerShutdown() {}
void InitComAndLocale() {}
void SetMovieActive(std::uint8_t) {}

// No sound engine yet: nothing to update.
void SoundEngineUpdate() {}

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

void* SoundMemAlloc(std::int32_t size) {
  if (size <= 0) return nullptr;
  const std::size_t rounded = (static_cast<std::size_t>(size) + 15) & ~std::size_t(15);
  void* p = AlignedAlloc(rounded, 16);
  if (p) std::memset(p, 0, rounded);
  return p;
}

void SoundMemFree(void* block) { AlignedFree(block); }

bool QueueSoundSettingsLoad() { return QueueLoadRequestKind(kLoadSoundSettings); }

bool QueueCueSheetLoad(int slot, const char* name) {
  return QueueLoadRequest(kLoadCueSheet, reinterpret_cast<void*>(static_cast<std::intptr_t>(slot)),
                          const_cast<char*>(name), nullptr, nullptr);
}

bool LoadSystemCueSheets() { return QueueCueSheetLoad(0, "BGM") && QueueCueSheetLoad(1, "SYSTEM"); }
bool LoadSystemVoiceCueSheet() { return QueueCueSheetLoad(2, "SYS_VOICE"); }
// No sound engine yet: nothing to finish.
void FinishSoundSetup() {}

// No sound engine yet: the requests end at once.
void SoundSettingsLoadStep(LoadRequest* request) { EndLoadRequest(request); }
void CueSheetLoadStep(LoadRequest* request) { EndLoadRequest(request); }
