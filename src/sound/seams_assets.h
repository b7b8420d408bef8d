#pragma once
// Calls the loader and the load queue make into the sound layer before it exists.
#include <cstdint>

struct LoadRequest;

// A zero-filled block of sound memory (size raised to a multiple of 16); null for
// a size of 0 or less. Blocks are returned with SoundMemFree.
void* SoundMemAlloc(std::int32_t size);
void SoundMemFree(void* block);
// Step functions of load request kinds 8 (sound settings) and 9 (a cue sheet).
void SoundSettingsLoadStep(LoadRequest* request);
void CueSheetLoadStep(LoadRequest* request);
