/*
 * Collects sound requests in a small table of records and turns them into voices once a frame.
 * PlaySe3D only files a request or adds to an open one; UpdatePositionalSounds later plays it
 * through PlayEmitterSound, which PlaySe3DNow calls directly. Each playing voice holds an emitter
 * until the update finds it ended. The two active counts must match the tables, because the loops
 * use them to stop early and to tell when the emitters are full.
 */
#include "sound/positional_sound.h"

#include "core/timer.h"
#include "sound/cue_sheets.h"
#include "sound/sound_layer.h"

namespace {

constexpr float kRequestWindow = 12.0f;

// In use while window is above 0. Merged requests do not renew the window; only a play does.
struct SoundRequest {
  SoundCueId cueId = -1;
  std::int32_t requestCount = 0;
  float window = 0.0f;
  // 0 means not played yet, so the next update plays the record at once.
  std::int32_t countAtLastPlay = 0;
  std::int32_t positional = 0;
  Vec3 position{0, 0, 0};
  Vec3 front{0, 1, 0};
  std::int32_t kind = 0;
};

struct Emitter {
  std::int32_t active = 0;
  SoundCueId cueId = -1;
  std::int32_t kind = 0;
  float age = 0.0f;
  std::int32_t voice = -1;
};

SoundRequest g_requests[kSoundRequestCount];
Emitter g_emitters[kSoundEmitterCount];
int g_active_requests = 0;
int g_active_emitters = 0;
int g_action_bank = 3;
const Vec3* g_camera = nullptr;
// Above 0 counting down, from 0 to just above -50 ready to speak, -100 blocked.
float g_cooldowns[2] = {-100.0f, -100.0f};
float g_voice_timer = 0.0f;
PositionalSoundObserver g_observer = nullptr;

float DistanceSq(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

void StopEmitter(Emitter& e) {
  StopVoiceIndexNow(e.voice);
  e.active = 0;
  --g_active_emitters;
}

}  // namespace

bool IsBeyondSoundRange(const Vec3* position) {
  if (!position || !g_camera) return false;
  const float range = GetSoundRange();
  return DistanceSq(*g_camera, *position) > range * range;
}

void SetPositionalSoundObserver(PositionalSoundObserver observer) { g_observer = observer; }

std::int32_t PlaySe3D(SoundCueId id, std::int32_t kind, const Vec3* position, const Vec3* front) {
  if (g_observer) g_observer(id, kind, position, false);
  if (IsBeyondSoundRange(position)) return -1;
  int live = g_active_requests;
  for (int i = 0; i < kSoundRequestCount && live > 0; ++i) {
    SoundRequest& r = g_requests[i];
    if (r.window <= 0.0f) continue;
    --live;
    if (r.cueId != id) continue;
    ++r.requestCount;
    if (position && r.positional) {
      // A merged burst sounds from the request nearest to the camera; without a camera the latest
      // position wins.
      const bool closer = !g_camera || DistanceSq(*g_camera, *position) < DistanceSq(*g_camera, r.position);
      if (closer) {
        r.position = *position;
        r.front = front ? *front : Vec3{0, 1, 0};
      }
    }
    return i;
  }
  for (int i = 0; i < kSoundRequestCount; ++i) {
    SoundRequest& r = g_requests[i];
    if (r.window > 0.0f) continue;
    r.cueId = id;
    r.window = kRequestWindow;
    r.requestCount = 1;
    r.countAtLastPlay = 0;
    r.kind = kind;
    r.positional = position ? 1 : 0;
    if (position) {
      r.position = *position;
      r.front = front ? *front : Vec3{0, 1, 0};
    }
    ++g_active_requests;
    return i;
  }
  return -1;
}

void UpdatePositionalSounds() {
  if (IsSoundPaused()) return;
  const float step = GetFrameStep();
  int live = g_active_requests;
  for (int i = 0; i < kSoundRequestCount && live > 0; ++i) {
    SoundRequest& r = g_requests[i];
    if (r.window <= 0.0f) continue;
    --live;
    // Counts are compared in groups of six. The first request plays with count 1; counts 2 to 5
    // stay in group 0, and 6 opens group 1 and plays again. A jump from 5 to 13 between updates
    // still gives one play.
    if (r.countAtLastPlay == 0 || r.countAtLastPlay / 6 != r.requestCount / 6) {
      if (r.positional)
        PlayEmitterSound(r.cueId, r.kind, &r.position, &r.front);
      else
        PlayEmitterSound(r.cueId, r.kind, nullptr, nullptr);
      r.countAtLastPlay = r.requestCount;
      r.window = kRequestWindow;
    }
    // With a step of 1 a record closes on its 12th update after the last play.
    r.window -= step;
    if (r.window <= 0.0f) --g_active_requests;
  }
  int active = g_active_emitters;
  for (int i = 0; i < kSoundEmitterCount && active > 0; ++i) {
    Emitter& e = g_emitters[i];
    if (!e.active) continue;
    --active;
    if (IsVoiceIndexActive(e.voice)) {
      e.age += step;
    } else {
      e.active = 0;
      --g_active_emitters;
    }
  }
}

std::int32_t PlayEmitterSound(SoundCueId id, std::int32_t kind, const Vec3* position, const Vec3* front) {
  int sameCue = 0, oldest = -1;
  for (int i = 0; i < kSoundEmitterCount; ++i) {
    const Emitter& e = g_emitters[i];
    if (!e.active || e.cueId != id) continue;
    ++sameCue;
    // On equal ages the later emitter is taken.
    if (oldest < 0 || e.age >= g_emitters[oldest].age) oldest = i;
  }
  // Six are already live here, so the oldest makes room for the new one.
  if (sameCue > 5) StopEmitter(g_emitters[oldest]);
  int slot = -1;
  if (g_active_emitters < kSoundEmitterCount) {
    for (int i = 0; i < kSoundEmitterCount && slot < 0; ++i)
      if (!g_emitters[i].active) slot = i;
  } else {
    // All emitters are busy: the lowest kind gives way, and among equal kinds the one that has
    // played longest. The new sound's own kind is not compared.
    for (int i = 0; i < kSoundEmitterCount; ++i) {
      const Emitter& e = g_emitters[i];
      if (slot < 0 || e.kind < g_emitters[slot].kind ||
          (e.kind == g_emitters[slot].kind && e.age > g_emitters[slot].age))
        slot = i;
    }
    StopEmitter(g_emitters[slot]);
  }
  std::int32_t voice;
  // A placed sound needs both position and front; with either missing it plays flat.
  if (position && front)
    voice = PlayCue3D(id, position, front, nullptr, kSoundKindPositional, nullptr, 1.0f, 0);
  else
    voice = PlayCue(id, kind < 3 ? kSoundKindSe : kSoundKindVoice, nullptr, 1.0f, 0);
  // The emitter is filled in and counted only once a voice exists, so a failed play leaves it
  // free.
  if (voice < 0) return -1;
  Emitter& e = g_emitters[slot];
  e.active = 1;
  e.cueId = id;
  e.kind = kind;
  e.age = 0.0f;
  e.voice = voice;
  ++g_active_emitters;
  return voice;
}

std::int32_t PlaySe3DNow(SoundCueId id, std::int32_t kind, const Vec3* position, const Vec3* front) {
  if (g_observer) g_observer(id, kind, position, true);
  if (IsBeyondSoundRange(position)) return -1;
  Vec3 p, f;
  if (position) p = *position;
  if (front) f = *front;
  return PlayEmitterSound(id, kind, position ? &p : nullptr, front ? &f : nullptr);
}

void UpdateSoundPosition(std::int32_t voice, const Vec3* position, const Vec3* front) {
  SetVoicePosition(voice, position, front, nullptr);
}

bool IsEmitterVoiceActive(std::int32_t voice) { return IsVoiceIndexActive(voice); }

std::int32_t PlayPickupSe() { return PlaySe3D(MakeSoundCueId(g_action_bank, 269), 1, nullptr, nullptr); }

void SetActionSeBank() { g_action_bank = ActionSeSlot(); }

void AttachSoundCamera(const Vec3* eyePosition) { g_camera = eyePosition; }

// The observer, the action bank, the cooldowns and the voice timer keep their values.
void ResetPositionalSounds() {
  for (SoundRequest& r : g_requests) r = SoundRequest{};
  for (Emitter& e : g_emitters) e = Emitter{};
  g_active_requests = 0;
  g_active_emitters = 0;
  g_camera = nullptr;
  ClearSoundPauseFlag();
  ResetSoundHandles();
}

int ActiveSoundRequestCount() { return g_active_requests; }
int ActiveEmitterCount() { return g_active_emitters; }

void StartVoiceCooldown(int slot) {
  if (slot == 0 || slot == 1) g_cooldowns[slot] = 90.0f;
}
void BlockVoiceCooldown(int slot) {
  if (slot == 0 || slot == 1) g_cooldowns[slot] = -100.0f;
}
void UpdateVoiceCooldowns() {
  // Only positive values move, so a blocked slot stays at -100 until StartVoiceCooldown sets it to
  // 90.
  for (float& c : g_cooldowns)
    if (c > 0.0f) c -= GetFrameStep();
}
bool CanSpeak(int slot) {
  if (slot != 0 && slot != 1) return false;
  // The last step may overshoot zero, for example from 0.5 to -0.5, so a band below zero counts as
  // ready.
  return g_cooldowns[slot] > -50.0f && g_cooldowns[slot] <= 0.0f;
}
void ResetVoiceTimer() { g_voice_timer = 0.0f; }
void AdvanceVoiceTimer() {
  if (g_voice_timer < 900.0f) g_voice_timer += GetFrameStep();
}
bool IsVoiceTimerElapsed() { return g_voice_timer >= 900.0f; }
