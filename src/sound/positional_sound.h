#pragma once
// Sounds that stage objects ask for at a position many times a second: requests
// for one cue within a short window merge, a merged burst sounds again only every
// sixth request, at most six voices of one cue play at once and the stage shares
// eighteen emitters. Also the two voice cooldowns and the voice timer of the
// character AI.
#include <cstdint>

#include "core/math.h"
#include "sound/sound_engine.h"

constexpr int kSoundRequestCount = 10;
constexpr int kSoundEmitterCount = 18;

// -1 when dropped for distance or when every request record is busy; else the record.
std::int32_t PlaySe3D(SoundCueId id, std::int32_t kind, const Vec3* position, const Vec3* front);
void UpdatePositionalSounds();
// Sees every request of PlaySe3D and PlaySe3DNow as it is made, before the
// range test: `now` for the second. Tests record the cues a scene asks for
// with it; null removes it.
using PositionalSoundObserver = void (*)(SoundCueId id, std::int32_t kind, const Vec3* position, bool now);
void SetPositionalSoundObserver(PositionalSoundObserver observer);
std::int32_t PlayEmitterSound(SoundCueId id, std::int32_t kind, const Vec3* position, const Vec3* front);
std::int32_t PlaySe3DNow(SoundCueId id, std::int32_t kind, const Vec3* position, const Vec3* front);
void UpdateSoundPosition(std::int32_t voice, const Vec3* position, const Vec3* front);
bool IsEmitterVoiceActive(std::int32_t voice);
std::int32_t PlayPickupSe();
void SetActionSeBank();
// The camera whose eye position distances are measured from; null detaches it
// (no distance test then). The position must stay valid while attached.
void AttachSoundCamera(const Vec3* eyePosition);
// True beyond the audible range of the attached camera.
bool IsBeyondSoundRange(const Vec3* position);
void ResetPositionalSounds();
int ActiveSoundRequestCount();
int ActiveEmitterCount();

void StartVoiceCooldown(int slot);
void BlockVoiceCooldown(int slot);
void UpdateVoiceCooldowns();
bool CanSpeak(int slot);
void ResetVoiceTimer();
void AdvanceVoiceTimer();
bool IsVoiceTimerElapsed();
