/*
 * Serves sound memory from the general heap as 16-byte aligned blocks, and ends both kinds of
 * sound load request on their first step.
 */
#include "sound/seams_assets.h"

#include <cstring>

#include "asset/load_queue.h"
#include "core/heap.h"

void* SoundMemAlloc(std::int32_t size) {
  if (size <= 0) return nullptr;
  // 20 bytes become 32.
  const std::size_t rounded = (static_cast<std::size_t>(size) + 15) & ~std::size_t(15);
  void* p = AlignedAlloc(rounded, 16);
  if (p) std::memset(p, 0, rounded);
  return p;
}

void SoundMemFree(void* block) { AlignedFree(block); }

// No sound engine yet: the requests end at once.
void SoundSettingsLoadStep(LoadRequest* request) { EndLoadRequest(request); }
void CueSheetLoadStep(LoadRequest* request) { EndLoadRequest(request); }
