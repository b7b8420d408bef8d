#pragma once
// The sound engine as the rest of the game calls it, before it exists: start-up and
// shutdown, the per-frame update, category volumes, sound memory for the loader,
// and the load kinds of sound settings (8) and cue sheets (9). Each does the least
// its callers need; the engine replaces the bodies.
#include <cstdint>

void SoundLayerInit();
void SoundLayerShutdown();
void InitComAndLocale();
// Whether the program has the focus (1) or not (0), for the movie player.
void SetMovieActive(std::uint8_t active);

void SoundEngineUpdate();

constexpr int kSoundCategoryCount = 24;
void SetCategoryVolume(int category, float volume);
float GetCategoryVolume(int category);  // last value set; 1.0 before any

struct LoadRequest;

// A zero-filled block of sound memory (size raised to a multiple of 16); null for
// a size of 0 or less. Blocks are returned with SoundMemFree.
void* SoundMemAlloc(std::int32_t size);
void SoundMemFree(void* block);
// Step functions of load request kinds 8 (sound settings) and 9 (a cue sheet).
void SoundSettingsLoadStep(LoadRequest* request);
void CueSheetLoadStep(LoadRequest* request);

// Boot: the global sound settings (load kind 8, which starts the engine), the
// system cue sheets "BGM" (slot 0) and "SYSTEM" (slot 1), the system voice sheet
// "SYS_VOICE" (slot 2), and the set-up that follows once they are loaded.
bool QueueSoundSettingsLoad();
// Load kind 9: the cue sheet `name` into sound slot `slot`.
bool QueueCueSheetLoad(int slot, const char* name);
bool LoadSystemCueSheets();
bool LoadSystemVoiceCueSheet();
void FinishSoundSetup();
