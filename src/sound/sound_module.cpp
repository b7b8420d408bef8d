/*
 * Registers the load jobs for sound settings and cue sheets, and gives the engine its memory
 * functions.
 */
#include "sound/sound_module.h"

#include "asset/load_queue.h"
#include "asset/loader.h"
#include "sound/cue_sheets.h"
#include "sound/sound_engine.h"

void RegisterSoundModule() {
  RegisterLoadKind(kLoadSoundSettings, LoadSettingsJob, true);
  RegisterLoadKind(kLoadCueSheet, LoadCueSheetJob, false);
  SetSoundMemoryAllocator(SoundMemAlloc, SoundMemFree);
}
