#include "sound/sound_module.h"

#include "asset/load_queue.h"
#include "asset/loader.h"
#include "sound/sound_engine.h"

void RegisterSoundModule() {
  RegisterLoadKind(kLoadSoundSettings, SoundSettingsLoadStep, true);
  RegisterLoadKind(kLoadCueSheet, CueSheetLoadStep, false);
  SetSoundMemoryAllocator(SoundMemAlloc, SoundMemFree);
}
