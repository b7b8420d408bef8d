/*
 * Keeps the voices, bank records and category volumes that stand between game code and the cue
 * engine. SoundEngineInit clears the state, SetSoundWorkMemory supplies the memory,
 * SoundEngineStart builds the tables from it, and LoadCueSheet then fills the bank records that
 * cue ids are looked up in. Every play goes through StartVoice, which takes a table entry and
 * applies the cue's limits. SoundEngineUpdate follows the engine's cue states each frame, steps
 * the fades, frees stopped voices and sets ducking and 3D output. Memory, categories, banks,
 * voices and listeners each have their own mutex.
 */
#include "sound/sound_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/log.h"
#include "core/memory_allocator.h"
#include "core/name_hash.h"
#include "core/timer.h"
#include "platform/audio/cue_engine.h"
#include "platform/audio/sound_bank_format.h"

namespace {

constexpr int kMaxCategories = audio_format::kMaxCategories;
constexpr int kMaxVoices = 256;
constexpr int kMaxBanks = 64;
constexpr int kMaxListeners = 8;
constexpr float kPositionalRange = 3500.0f;

// ---------------------------------------------------------------- state

SoundSettings g_settings;
float g_range = kPositionalRange;
bool g_offline = false;

std::mutex g_mem_mutex;
// The voice and bank tables live in this memory; the lists, groups and listeners come from new, so
// the two sorts are freed in different ways.
BlockAllocator<64> g_sound_memory;

// Category volumes: the values asked for, kept from before the start so that the
// engine begins with the player's settings.
std::mutex g_category_mutex;
// Holds real values only once g_categories_set is true or the start has filled in the engine's
// categories.
float g_categories[kMaxCategories];
int g_category_count = 0;  // the engine's, once started
bool g_categories_set = false;

// Read by the frame threads (category volumes, voice calls), written by the start on "LoadThread".
std::atomic<bool> g_started{false};

// Bank records, written on "LoadThread" while the frame threads look cues up.
struct SoundBankRecord {
  int engineBank = -1;
  int bank = -1;  // the cue-sheet slot; -1 free
  int row = -1;   // mixing row
};
struct WaveBankRecord {
  int engineBank = -1;
  bool streamed = false;
  int bank = -1;
};
std::mutex g_bank_mutex;
SoundBankRecord* g_sound_banks = nullptr;
WaveBankRecord* g_wave_banks = nullptr;
int g_bank_count = 0;

// ---------------------------------------------------------------- voices

struct VoiceList {
  std::int32_t voices[8];
  int capacity = 8;
  int count = 0;
  bool Full() const { return count >= capacity; }
  void Push(std::int32_t v) {
    if (!Full() && count < 8) voices[count++] = v;
  }
  std::int32_t PopOldest() {
    if (count <= 0) return -1;
    const std::int32_t v = voices[0];
    std::memmove(voices, voices + 1, sizeof(std::int32_t) * static_cast<std::size_t>(count - 1));
    --count;
    return v;
  }
};

// While a voice in triggers is active, the voices in members are lowered to duckedLevel. Times are
// in milliseconds: a fade-out time of 0 drops the level at once, and the return takes 1.5 seconds.
struct MixGroup {
  VoiceList triggers, members;
  float fadeOutRemaining = 0.0f, fadeInRemaining = 0.0f;
  bool ducking = false;
  float fadeOutTime = 0.0f, fadeInTime = 1500.0f, duckedLevel = 0.4f;
};

// kStopAfterFade is set when a fade-out reaches its end and acted on at the next refresh, so the
// final silent level is applied before the cue stops.
enum FadeFlags : std::int32_t { kFadingIn = 1, kFadingOut = 2, kStopAfterFade = 4 };

// One entry of the voice table; its index is the voice number callers hold. The level sent to the
// engine is volume times groupFactor. The fader belongs to the caller and is written through until
// the entry is freed, so it must live at least that long.
struct SoundVoice {
  audio::CueHandle cue = 0;
  std::int32_t state = kVoiceFree;
  SoundCueId cueId = -1;
  std::int32_t channelCount = 0;
  float volume = 1.0f;
  audio::Emitter emitter{};
  audio::CurvePoint curve[3] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}};
  float matrix[36] = {};
  bool positional = false;
  VoiceFader* fader = nullptr;
  std::int32_t kind = -1;
  std::int32_t fadeFlags = 0;
  float groupFactor = 1.0f;
};

// The voice tables are made by the start on "LoadThread" while the frame
// thread's per-frame update already runs: the update and the making or
// freeing of the tables take this mutex. Plays and stops come from game code
// that waited for the settings load, which the load queue orders before them.
std::mutex g_voice_mutex;
SoundVoice* g_voices = nullptr;
int g_voice_count = 0;
constexpr int kListA = 4;
VoiceList* g_lists_a = nullptr;
VoiceList* g_lists_b = nullptr;
MixGroup* g_groups = nullptr;
std::mutex g_listener_mutex;
audio::Listener* g_listeners = nullptr;
int g_listener_count = 0;
// True only when there is a listener and the engine was created; otherwise the update sets no
// output matrices.
bool g_positional_on = false;

// Trigger groups, member groups, kind-A lists and kind-B lists of one cue.
struct CueLimits {
  std::int32_t trigger, member, listA, listB;
};

// Each field is a bit mask in which bit i names list or group i. In row 0, cue 33 triggers the
// ducking of cues 0 to 27. In rows 1 and 2, cue 41 goes to kind-A list 2, which holds two voices,
// and cue 269 to list 0, which holds one, so a new 269 stops the one before it.
CueLimits LimitsOf(int row, int cue) {
  CueLimits e{0, 0, 0, 0};
  if (row == 0 && cue < 64) {
    if (cue <= 27) e.member = 1;
    if (cue == 33) e.trigger = 1;
  } else if ((row == 1 || row == 2) && cue < 291) {
    if (cue <= 41) e.listA = 1 << 2;
    if (cue == 246 || cue == 257 || cue == 264 || cue == 281 || cue == 283) e.listA = 1 << 1;
    if (cue == 269) e.listA = 1 << 0;
    if (cue == 185) e.listB = 1 << 0;
  }
  return e;
}

// Also false while there is no table. True says only that the number is in range, not that the
// entry is in use.
bool ValidVoice(std::int32_t v) { return g_voices && v >= 0 && v < g_voice_count; }

void ApplyVolume(SoundVoice& v) {
  // The engine takes percent: volume 0.5 in a group ducked to 0.4 is sent as 20.
  if (v.cue) audio::SetVariable(v.cue, 0, v.volume * v.groupFactor * 100.0f);
}

// Only forgets the cue handle; the cue must already have been destroyed or ended by its bank. The
// lists may still name the entry until the next Prune, which drops it because its state is no
// longer active.
void FreeVoice(SoundVoice& v) {
  v.cue = 0;
  v.state = kVoiceFree;
  v.cueId = -1;
  v.channelCount = 0;
  v.positional = false;
  v.fader = nullptr;
  v.kind = -1;
  v.fadeFlags = 0;
  v.volume = 1.0f;
  v.groupFactor = 1.0f;
}

void ResetEmitter(SoundVoice& v) {
  v.emitter = audio::Emitter{};
  v.emitter.front = {0, 0, 1};
  v.emitter.top = {0, 1, 0};
  v.emitter.channelCount = 1;
  // Points into the voice itself, so a voice copied to another address would need its emitter
  // reset.
  v.emitter.curve = v.curve;
  v.emitter.curvePoints = 3;
  v.emitter.curveScaler = 3000.0f;
  v.emitter.dopplerScaler = 1.0f;
}

Vec3 Normalised(const Vec3& a) {
  const float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  // A zero vector is returned unchanged, which avoids a division by zero.
  if (len <= 0.0f) return a;
  return {a.x / len, a.y / len, a.z / len};
}

// Every field is overwritten: a null argument sets the default (origin, +z, no velocity) and does
// not keep the earlier value.
void PlaceEmitter(SoundVoice& v, const Vec3* position, const Vec3* front, const Vec3* velocity) {
  v.emitter.position = position ? audio::Vec3{position->x, position->y, position->z} : audio::Vec3{0, 0, 0};
  if (front) {
    const Vec3 n = Normalised(*front);
    v.emitter.front = {n.x, n.y, n.z};
  } else {
    v.emitter.front = {0, 0, 1};
  }
  v.emitter.velocity = velocity ? audio::Vec3{velocity->x, velocity->y, velocity->z} : audio::Vec3{0, 0, 0};
}

// Paused, created and stopping voices do not count, so Prune takes them off the lists and StopCue
// passes over them.
bool Active(std::int32_t state) {
  return state == kVoicePreparing || state == kVoicePrepared || state == kVoicePlaying;
}

// Closes the gaps in place and keeps the order, so index 0 is still the oldest for PopOldest.
void Prune(VoiceList& list) {
  int out = 0;
  for (int i = 0; i < list.count; ++i)
    if (ValidVoice(list.voices[i]) && Active(g_voices[list.voices[i]].state)) list.voices[out++] = list.voices[i];
  list.count = out;
}

// The mixing group's two lists are left to UpdateGroup, which prunes them itself.
void PruneAllLists() {
  if (g_lists_b) Prune(g_lists_b[0]);
  if (g_lists_a)
    for (int i = 0; i < kListA; ++i) Prune(g_lists_a[i]);
}

// Copies the engine's state into the voice and moves its fade. A fade advances one frame per call,
// and only while the cue plays, so a cue that is preparing or paused keeps its place in the fade.
void RefreshState(SoundVoice& v) {
  if (!v.cue) return;
  switch (audio::GetState(v.cue)) {
    case audio::kCueCreated: v.state = kVoiceCreated; break;
    case audio::kCuePreparing: v.state = kVoicePreparing; break;
    case audio::kCuePrepared: v.state = kVoicePrepared; break;
    case audio::kCuePlaying:
      v.state = kVoicePlaying;
      if (!v.fader) break;
      if (v.fadeFlags & kFadingIn) {
        v.fader->direction = 1;
        if (v.fader->StepFade()) v.fadeFlags &= ~kFadingIn;
        v.volume = v.fader->level;
        ApplyVolume(v);
      } else if (v.fadeFlags & kStopAfterFade) {
        v.fadeFlags &= ~kStopAfterFade;
        audio::Stop(v.cue, false);
      } else if (v.fadeFlags & kFadingOut) {
        v.fader->direction = 2;
        if (v.fader->StepFade()) {
          v.fadeFlags &= ~kFadingOut;
          v.fadeFlags |= kStopAfterFade;
        }
        v.volume = v.fader->level;
        ApplyVolume(v);
      }
      break;
    case audio::kCueStopping: v.state = kVoiceStopping; break;
    case audio::kCueStopped:
      // The fader is told now, because the update that sees this state goes on to free the voice
      // and drop the pointer.
      if (v.fader) v.fader->OnStopped();
      v.state = kVoiceStopped;
      break;
    case audio::kCuePaused: v.state = kVoicePaused; break;
    default: break;
  }
}

// Runs once per update. Ducking begins on the first update that finds a trigger and ends on the
// first that finds none; that update only arms the timer, and the countdown begins with the next.
void UpdateGroup(MixGroup& g, float seconds) {
  Prune(g.triggers);
  Prune(g.members);
  const float ms = seconds * 1000.0f;
  if (g.triggers.count == 0) {
    if (g.ducking) {
      g.fadeInRemaining = g.fadeInTime;
      g.ducking = false;
    } else {
      g.fadeInRemaining = std::max(0.0f, g.fadeInRemaining - ms);
    }
  } else if (g.ducking) {
    g.fadeOutRemaining = std::max(0.0f, g.fadeOutRemaining - ms);
  } else {
    g.fadeOutRemaining = g.fadeOutTime;
    g.ducking = true;
  }
  // With the default times a trigger gives 0.4 at once. On the way back, with 750 of 1500 ms
  // remaining, the level is 0.4 + 0.6 * 0.5 = 0.7, and with nothing remaining it is 1.0.
  float level;
  if (g.ducking)
    level = g.fadeOutTime <= 0.0f ? g.duckedLevel
                                  : g.duckedLevel + (1.0f - g.duckedLevel) * (g.fadeOutRemaining / g.fadeOutTime);
  else
    level = g.fadeInTime <= 0.0f ? 1.0f
                                 : g.duckedLevel + (1.0f - g.duckedLevel) * (1.0f - g.fadeInRemaining / g.fadeInTime);
  for (int i = 0; i < g.members.count; ++i) {
    // Indexed without a check, because Prune has just removed every number that is out of range.
    SoundVoice& v = g_voices[g.members.voices[i]];
    v.groupFactor = level;
    ApplyVolume(v);
  }
}

// The caller holds g_bank_mutex. A record counts only when it also has an engine bank.
int FindSoundBankRecordLocked(int bank) {
  for (int i = 0; i < g_bank_count; ++i)
    if (g_sound_banks[i].bank == bank && g_sound_banks[i].engineBank >= 0) return i;
  return -1;
}

// The engine's bank and the mixing row of a cue-sheet slot; false when it has none.
bool EngineBankOf(int bank, int* engineBank, int* row) {
  std::lock_guard<std::mutex> lock(g_bank_mutex);
  const int r = g_sound_banks ? FindSoundBankRecordLocked(bank) : -1;
  if (r < 0) return false;
  *engineBank = g_sound_banks[r].engineBank;
  if (row) *row = g_sound_banks[r].row;
  return true;
}

// Gives null for a count of 0 or less or when no memory is to be had; callers then set their own
// count to 0 so that their loops do nothing.
template <typename T>
T* AllocTable(int count) {
  if (count <= 0) return nullptr;
  auto* block = static_cast<std::uint8_t*>(SoundMemAllocArray(static_cast<std::int32_t>(sizeof(T)) * count));
  if (!block) return nullptr;
  // The element count sits in front of the array, which starts 16 bytes in to stay aligned.
  std::memcpy(block, &count, sizeof count);
  T* table = reinterpret_cast<T*>(block + 16);
  for (int i = 0; i < count; ++i) new (&table[i]) T();
  return table;
}

// The count must be the one the table was made with. The block begins 16 bytes before the first
// element, and that address is what goes back to the allocator. The caller's pointer is cleared
// through the reference.
template <typename T>
void FreeTable(T*& table, int count) {
  if (!table) return;
  for (int i = 0; i < count; ++i) table[i].~T();
  SoundMemFree(reinterpret_cast<std::uint8_t*>(table) - 16);
  table = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- set-up

void InitSoundSettings(SoundSettings* s) {
  if (!s) return;
  // The start reads three of these words: word 3 is the number of voices (32), word 4 the number
  // of bank records (16) and word 10 the number of listeners (1).
  const std::int32_t defaults[12] = {0, 1, 1, 32, 16, 6, 6, 16, 6, 4, 1, 48};
  std::memcpy(s->words, defaults, sizeof defaults);
}

// Drops the table pointers without freeing them, so it belongs before the first start or after a
// shutdown.
void SoundEngineInit(const SoundSettings* settings) {
  {
    std::lock_guard<std::mutex> lock(g_mem_mutex);
    g_sound_memory.Reset();
  }
  if (settings)
    g_settings = *settings;
  else
    InitSoundSettings(&g_settings);
  g_sound_banks = nullptr;
  g_wave_banks = nullptr;
  g_bank_count = 0;
  g_voices = nullptr;
  g_voice_count = 0;
  g_lists_a = g_lists_b = nullptr;
  g_groups = nullptr;
  g_listeners = nullptr;
  g_listener_count = 0;
  g_positional_on = false;
  g_range = kPositionalRange;
  g_started = false;
}

// Must come before the start: without attached memory SoundMemAlloc returns null and the start
// ends up with no voices and no bank records.
void SetSoundWorkMemory(void* block, std::int32_t size) {
  std::lock_guard<std::mutex> lock(g_mem_mutex);
  // A new block replaces the old one (a second start in the same process).
  g_sound_memory.Reset();
  g_sound_memory.Detach();
  g_sound_memory.Attach(block, size, true);
}

void SetSoundOutputOffline(bool offline) { g_offline = offline; }

void SoundEngineShutdownTables();

// Returns whether the engine was created. The tables are made and g_started is set in either case,
// so only the result tells a caller that there is no engine. A second start first takes down what
// the earlier one made.
bool SoundEngineStart(const void* data, std::int32_t size) {
  if (g_started) SoundEngineShutdownTables();
  bool created = false;
  std::int32_t categories = 0;
  if (data && size >= static_cast<std::int32_t>(sizeof(audio_format::AcfHeader))) {
    audio_format::AcfHeader h{};
    std::memcpy(&h, data, sizeof h);
    categories = h.categoryCount;
    if (categories < 0 || categories > kMaxCategories) {
      LOG_ERROR("sound", "the global sound settings name %d categories", categories);
    } else {
      // The engine receives only the bytes that follow the header.
      created = audio::EngineCreate(static_cast<const std::uint8_t*>(data) + sizeof h, size - sizeof h,
                                    g_offline ? audio::Output::Offline : audio::Output::Device);
    }
  } else {
    LOG_ERROR("sound", "the global sound settings are too short (%d bytes)", size);
  }
  {
    std::lock_guard<std::mutex> lock(g_category_mutex);
    // The smaller of the file's count and the engine's own, so no volume is sent for a category
    // the engine lacks.
    g_category_count = created ? std::min(categories, audio::CategoryCount()) : 0;
    for (int c = 0; c < g_category_count; ++c) {
      // Nobody has asked for a volume yet, so the category begins at full.
      if (!g_categories_set) g_categories[c] = 1.0f;
      audio::SetCategoryVolume(c, g_categories[c]);
    }
  }
  {
    std::lock_guard<std::mutex> lock(g_bank_mutex);
    // Values outside the range are pulled to its ends: 100 becomes 64 and -1 becomes 0, which
    // leaves no records.
    g_bank_count = std::clamp(g_settings.words[4], 0, kMaxBanks);
    g_sound_banks = AllocTable<SoundBankRecord>(g_bank_count);
    g_wave_banks = AllocTable<WaveBankRecord>(g_bank_count);
    if (!g_sound_banks || !g_wave_banks) g_bank_count = 0;
  }
  // The voice tables are made aside and handed to the update in one step.
  int voiceCount = std::clamp(g_settings.words[3], 0, kMaxVoices);
  SoundVoice* voices = AllocTable<SoundVoice>(voiceCount);
  if (!voices) voiceCount = 0;
  // Done once the voices are at their final address, since each emitter points at its own voice's
  // curve.
  for (int i = 0; i < voiceCount; ++i) ResetEmitter(voices[i]);
  auto* listsA = new VoiceList[kListA];
  // The order matches the kind-A bits of LimitsOf: the entry at index i limits the cues that have
  // bit i.
  const int capacities[kListA] = {1, 2, 2, 1};
  for (int i = 0; i < kListA; ++i) listsA[i].capacity = capacities[i];
  auto* listsB = new VoiceList[1];
  listsB[0].capacity = 2;
  const int listenerCount = std::clamp(g_settings.words[10], 0, kMaxListeners);
  if (listenerCount > 0) {
    std::lock_guard<std::mutex> lock(g_listener_mutex);
    g_listener_count = listenerCount;
    g_listeners = new audio::Listener[listenerCount];
    for (int i = 0; i < listenerCount; ++i) g_listeners[i] = {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}};
  }
  {
    std::lock_guard<std::mutex> lock(g_voice_mutex);
    g_voices = voices;
    g_voice_count = voiceCount;
    g_lists_a = listsA;
    g_lists_b = listsB;
    g_groups = new MixGroup[1];
    g_positional_on = listenerCount > 0 && created;
  }
  // Set last, because StopVoice and SetCategoryVolume take it as leave to call the engine.
  g_started = true;
  return created;
}

// Everything the start made, leaving the sound memory as it is.
void SoundEngineShutdownTables() {
  {
    std::lock_guard<std::mutex> lock(g_voice_mutex);
    delete[] g_groups;
    g_groups = nullptr;
    delete[] g_lists_b;
    g_lists_b = nullptr;
    delete[] g_lists_a;
    g_lists_a = nullptr;
    // Cues are destroyed first, then the banks they play from, and the engine last.
    for (int i = 0; i < g_voice_count; ++i)
      if (g_voices[i].cue) audio::Destroy(g_voices[i].cue);
    FreeTable(g_voices, g_voice_count);
    g_voice_count = 0;
    g_positional_on = false;
  }
  {
    std::lock_guard<std::mutex> lock(g_listener_mutex);
    delete[] g_listeners;
    g_listeners = nullptr;
    g_listener_count = 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_bank_mutex);
    for (int i = 0; i < g_bank_count; ++i) {
      if (g_wave_banks[i].engineBank >= 0) audio::DestroyWaveBank(g_wave_banks[i].engineBank);
      if (g_sound_banks[i].engineBank >= 0) audio::DestroySoundBank(g_sound_banks[i].engineBank);
    }
    FreeTable(g_wave_banks, g_bank_count);
    FreeTable(g_sound_banks, g_bank_count);
    g_bank_count = 0;
  }
  audio::EngineDestroy();
  {
    std::lock_guard<std::mutex> lock(g_category_mutex);
    g_category_count = 0;
  }
  g_started = false;
}

void SoundEngineShutdown() {
  // The tables go back to the work memory before that memory is reset.
  SoundEngineShutdownTables();
  std::lock_guard<std::mutex> lock(g_mem_mutex);
  g_sound_memory.Reset();
}

bool IsSoundEngineStarted() { return g_started; }

void* SoundMemAlloc(std::int32_t size) {
  if (size <= 0) return nullptr;
  // Rounded up to a multiple of 16: 20 becomes 32.
  const std::int32_t rounded = (size + 15) & ~15;
  void* p;
  {
    std::lock_guard<std::mutex> lock(g_mem_mutex);
    if (!g_sound_memory.attached()) return nullptr;
    g_sound_memory.AlignCursor(16);
    p = g_sound_memory.Alloc(rounded);
  }
  // Cleared after the lock is released, as the block already belongs to this caller and others
  // need not wait.
  if (p) std::memset(p, 0, static_cast<std::size_t>(rounded));
  return p;
}

void SoundMemFree(void* block) {
  if (!block) return;
  std::lock_guard<std::mutex> lock(g_mem_mutex);
  g_sound_memory.Free(block);
}

// The count needs only 4 bytes, but 16 keep the array aligned.
void* SoundMemAllocArray(std::int32_t size) { return size < 0 ? nullptr : SoundMemAlloc(size + 16); }

void SetCategoryVolume(int category, float volume) {
  if (category < 0 || category >= kMaxCategories) return;
  std::lock_guard<std::mutex> lock(g_category_mutex);
  // The first call fills the whole table with 1.0, so categories nobody has set play at full and
  // not at silence.
  if (!g_categories_set) {
    for (float& c : g_categories) c = 1.0f;
    g_categories_set = true;
  }
  // Before the start any category up to the maximum is remembered; afterwards those beyond the
  // engine's count are ignored.
  if (g_started && category >= g_category_count) return;
  g_categories[category] = volume;
  if (g_started) audio::SetCategoryVolume(category, volume);
}

float GetCategoryVolume(int category) {
  // An unknown category reads as 0.0, while a valid one reads as 1.0 until some volume has been
  // set.
  if (category < 0 || category >= kMaxCategories) return 0.0f;
  std::lock_guard<std::mutex> lock(g_category_mutex);
  return g_categories_set ? g_categories[category] : 1.0f;
}

float GetSoundRange() { return g_range; }

// ---------------------------------------------------------------- bank records

int LoadCueSheet(int bank, const void* data, std::int32_t size, const char* streamPath, NameKey ownerKey) {
  // Copied out of the data and not read through a cast pointer, so the data needs no particular
  // alignment.
  audio_format::AcbHeader h{};
  if (!data || size < static_cast<std::int32_t>(sizeof h)) {
    LOG_ERROR("sound", "cue sheet %d: %d bytes hold no sheet header", bank, size);
    return -1;
  }
  std::memcpy(&h, data, sizeof h);
  const std::uint64_t total = static_cast<std::uint64_t>(size);
  // Added in 64 bits, so a large offset plus a size cannot wrap round and pass as a small number.
  // A wave-bank size of 0 means the waves are streamed, and then there is no range to test.
  if (std::uint64_t{h.soundBankOffset} + h.soundBankSize > total ||
      (h.waveBankSize != 0 && std::uint64_t{h.waveBankOffset} + h.waveBankSize > total)) {
    LOG_ERROR("sound", "cue sheet %d: a bank lies outside its %d bytes", bank, size);
    return -1;
  }
  std::lock_guard<std::mutex> lock(g_bank_mutex);
  // Both records are found before anything is created, so a full table leaves nothing to undo.
  int sr = -1, wr = -1;
  for (int i = 0; i < g_bank_count && (sr < 0 || wr < 0); ++i) {
    if (sr < 0 && g_sound_banks[i].bank < 0) sr = i;
    if (wr < 0 && g_wave_banks[i].bank < 0) wr = i;
  }
  if (sr < 0 || wr < 0) {
    LOG_ERROR("sound", "cue sheet %d: no sound-bank or wave-bank record free", bank);
    return -1;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  char name[32];
  std::snprintf(name, sizeof name, "cue sheet %d", bank);
  const int sb = audio::CreateSoundBank(bytes + h.soundBankOffset, h.soundBankSize, name);
  if (sb < 0) return -1;
  SoundBankRecord& s = g_sound_banks[sr];
  s.engineBank = sb;
  s.bank = bank;
  // The owner key picks the row LimitsOf uses; sheets of other owners get -1 and their cues have
  // no limits.
  s.row = ownerKey == NameHash("BGM")       ? 0
          : ownerKey == NameHash("ACTSE")   ? 1
          : ownerKey == NameHash("ACTSEen") ? 2
                                            : -1;
  WaveBankRecord& w = g_wave_banks[wr];
  w.streamed = h.waveBankSize == 0;
  w.engineBank = w.streamed ? (streamPath ? audio::CreateStreamingWaveBank(sb, streamPath) : -1)
                            : audio::CreateInMemoryWaveBank(sb, bytes + h.waveBankOffset, h.waveBankSize, name);
  if (w.streamed && !streamPath) LOG_WARN("sound", "cue sheet %d streams its waves but has no wave file", bank);
  // Taken even when no wave bank was made, so that ReleaseCueSheet finds this record and clears it
  // along with the sound bank.
  w.bank = bank;
  return 1;
}

// Works in a fixed order: stop the voices, destroy the banks, free the voice entries, prune the
// lists. A bank with no records simply changes nothing.
int ReleaseCueSheet(int bank) {
  StopBank(bank);
  {
    std::lock_guard<std::mutex> lock(g_bank_mutex);
    for (int i = 0; i < g_bank_count; ++i) {
      if (g_sound_banks[i].bank == bank) {
        if (g_sound_banks[i].engineBank >= 0) audio::DestroySoundBank(g_sound_banks[i].engineBank);
        g_sound_banks[i] = SoundBankRecord{};
      }
      if (g_wave_banks[i].bank == bank) {
        if (g_wave_banks[i].engineBank >= 0) audio::DestroyWaveBank(g_wave_banks[i].engineBank);
        g_wave_banks[i] = WaveBankRecord{};
      }
    }
  }
  // The bank's destruction ended their cues.
  for (int i = 0; i < g_voice_count; ++i)
    if (g_voices[i].cueId != -1 && SoundCueBank(g_voices[i].cueId) == bank) FreeVoice(g_voices[i]);
  // Freed numbers must leave the lists before their entries are used again, or a new cue would
  // count against a limit that is not its own.
  PruneAllLists();
  return 1;
}

bool HasSoundBank(int bank) {
  int engineBank;
  return EngineBankOf(bank, &engineBank, nullptr);
}

// The id joins the slot number and the cue's index in the sheet. A null name, a slot without a
// bank and an unknown name all give -1.
SoundCueId FindCueId(const char* cueName, int bank) {
  int engineBank;
  if (!cueName || !EngineBankOf(bank, &engineBank, nullptr)) return -1;
  const std::uint16_t index = audio::GetCueIndex(engineBank, cueName);
  return index == audio::kNoCueIndex ? -1 : MakeSoundCueId(bank, index);
}

SoundCueId FindCueIdByName(int bank, const char* cueName) { return FindCueId(cueName, bank); }

const char* GetCueName(int bank, int cue) {
  int engineBank;
  if (!EngineBankOf(bank, &engineBank, nullptr)) return nullptr;
  return audio::GetCueName(engineBank, cue);
}

// ---------------------------------------------------------------- voices

bool VoiceFader::StepFade() {
  // A fade-out over 4 frames from 0.8 gives 0.6, 0.4, 0.2 and 0.0, and the last step returns true.
  // Direction 1 rises from 0 to 1.0 instead. A duration of 0 or less ends on the first step.
  ++frame;
  const float t = duration > 0 ? std::min(1.0f, static_cast<float>(frame) / static_cast<float>(duration)) : 1.0f;
  level = direction == 1 ? t : startLevel * (1.0f - t);
  return t >= 1.0f;
}

namespace {

// Returns the voice number, or -1 when the id, the bank, a free entry or the engine's play fails.
// All these tests come before any list or entry is changed, so a failed play disturbs nothing that
// is sounding.
std::int32_t StartVoice(SoundCueId id, std::int32_t kind, VoiceFader* fader, float volume, bool positional,
                        const Vec3* position, const Vec3* front, const Vec3* velocity, std::int32_t fadeIn) {
  if (id == -1 || !g_voices) return -1;
  int engineBank, row;
  if (!EngineBankOf(SoundCueBank(id), &engineBank, &row)) return -1;
  int free = -1;
  // When every entry is busy the play fails; no other voice is stopped to make room.
  for (int i = 0; i < g_voice_count && free < 0; ++i)
    if (!g_voices[i].cue || g_voices[i].state == kVoiceFree) free = i;
  if (free < 0) return -1;
  const CueLimits limits = row >= 0 ? LimitsOf(row, SoundCueIndex(id)) : CueLimits{0, 0, 0, 0};
  // Gives the lowest list named in the mask, so a voice joins at most one list of each kind: mask
  // 4 gives 2, and mask 0 gives -1.
  auto lowest = [](std::int32_t bits, int lists) {
    for (int i = 0; i < lists; ++i)
      if (bits & (1 << i)) return i;
    return -1;
  };
  const int listB = lowest(limits.listB, 1), listA = lowest(limits.listA, kListA);
  const audio::CueHandle cue = audio::Play(engineBank, SoundCueIndex(id));
  if (!cue) return -1;
  // Only now that the new cue plays does it take an older instance's place.
  for (VoiceList* list : {listB >= 0 ? &g_lists_b[listB] : nullptr, listA >= 0 ? &g_lists_a[listA] : nullptr}) {
    if (!list || !list->Full()) continue;
    const std::int32_t oldest = list->PopOldest();
    if (ValidVoice(oldest) && g_voices[oldest].cue) audio::Stop(g_voices[oldest].cue, false);
  }
  SoundVoice& v = g_voices[free];
  v.cue = cue;
  v.cueId = id;
  v.channelCount = audio::GetChannelCount(cue);
  v.volume = 1.0f;
  float authored;
  if (audio::GetVariable(cue, audio::GetVariableIndex("Volume"), &authored)) v.volume = authored * 0.01f;
  // Without this the entry would still read kVoiceFree, and another play before the next update
  // could take it.
  RefreshState(v);
  if (listB >= 0) g_lists_b[listB].Push(free);
  if (listA >= 0) g_lists_a[listA].Push(free);
  MixGroup& g = g_groups[0];
  if (limits.trigger & 1) {
    if (g.triggers.Full()) g.triggers.PopOldest();
    g.triggers.Push(free);
  }
  v.groupFactor = 1.0f;
  if (limits.member & 1) {
    // A voice pushed out of the group is no longer reached by UpdateGroup, so its factor is put
    // back to 1.0 here; otherwise it would stay at the ducked level.
    if (g.members.Full()) {
      const std::int32_t dropped = g.members.PopOldest();
      if (ValidVoice(dropped)) {
        g_voices[dropped].groupFactor = 1.0f;
        ApplyVolume(g_voices[dropped]);
      }
    }
    g.members.Push(free);
  }
  v.volume = volume;
  ApplyVolume(v);
  v.positional = positional;
  if (positional) {
    // The count is kept at 1 or more, as in SoundEngineUpdate, for a cue that reports no channels.
    v.emitter.channelCount = std::max(1, v.channelCount);
    PlaceEmitter(v, position, front, velocity);
  }
  v.kind = kind;
  v.fader = fader;
  v.fadeFlags = 0;
  if (fader) {
    fader->voice = free;
    fader->frame = 0;
    // startLevel is where a later FadeOutVoice begins when no fade-in is under way.
    fader->level = fader->startLevel = volume;
    // Comes last, since FadeInVoice needs the fader and a state other than free, and its flag
    // would be lost if fadeFlags were cleared after it.
    if (fadeIn > 0) FadeInVoice(free, fadeIn);
  }
  return free;
}

}  // namespace

std::int32_t PlayCue(SoundCueId id, std::int32_t kind, VoiceFader* fader, float volume, std::int32_t fadeIn) {
  return StartVoice(id, kind, fader, volume, false, nullptr, nullptr, nullptr, fadeIn);
}

std::int32_t PlayCue3D(SoundCueId id, const Vec3* position, const Vec3* front, const Vec3* velocity, std::int32_t kind,
                       VoiceFader* fader, float volume, std::int32_t fadeIn) {
  return StartVoice(id, kind, fader, volume, true, position, front, velocity, fadeIn);
}

std::int32_t PlayCueByNameInBank(int bank, const char* name, std::int32_t kind, VoiceFader* fader, float volume,
                                 std::int32_t fadeIn) {
  const SoundCueId id = FindCueId(name, bank);
  return id == -1 ? -1 : PlayCue(id, kind, fader, volume, fadeIn);
}

// Returns how many voices were told to stop. With a fade above 0, voices that have no fader still
// stop at once, through FadeOutVoice.
std::int32_t StopCue(SoundCueId id, std::int32_t fade) {
  std::int32_t count = 0;
  for (int i = 0; i < g_voice_count; ++i) {
    if (g_voices[i].cueId != id || !Active(g_voices[i].state)) continue;
    if (fade <= 0)
      StopVoice(i);
    else
      FadeOutVoice(i, fade);
    ++count;
  }
  return count;
}

std::int32_t StopCueByName(int bank, const char* name, std::int32_t fade) {
  const SoundCueId id = FindCueId(name, bank);
  // -1 means the name is unknown; 0 means the cue exists but nothing was playing it.
  return id == -1 ? -1 : StopCue(id, fade);
}

// True only if at least one voice has the cue and all that have it are active; a single one that
// is stopping or paused makes it false.
bool IsCuePlaying(SoundCueId id) {
  bool any = false;
  for (int i = 0; i < g_voice_count; ++i) {
    if (g_voices[i].cueId != id) continue;
    if (!Active(g_voices[i].state)) return false;
    any = true;
  }
  return any;
}

// Only asks the engine to stop. The entry stays taken until an update sees the cue stopped and
// frees it.
std::int32_t StopVoice(std::int32_t voice) {
  if (!ValidVoice(voice) || !g_started) return 0;
  if (g_voices[voice].cue) audio::Stop(g_voices[voice].cue, false);
  return 1;
}

std::int32_t FadeInVoice(std::int32_t voice, std::int32_t frames) {
  if (!ValidVoice(voice)) return 0;
  SoundVoice& v = g_voices[voice];
  if (v.state == kVoiceFree || !v.fader) return 0;
  v.fader->frame = 0;
  v.fader->duration = frames;
  v.fader->level = 0.0f;
  // Cancels a fade-out that is still running; startLevel is left as it was.
  v.fadeFlags = (v.fadeFlags | kFadingIn) & ~kFadingOut;
  return 1;
}

std::int32_t FadeOutVoice(std::int32_t voice, std::int32_t frames) {
  if (!ValidVoice(voice)) return 0;
  SoundVoice& v = g_voices[voice];
  if (v.state == kVoiceFree) return 0;
  // Without a fader there is nothing to step, so the voice stops at once.
  if (!v.fader) return StopVoice(voice);
  v.fader->frame = 0;
  v.fader->duration = frames;
  v.fadeFlags |= kFadingOut;
  // A fade-in cut short goes down from the level it has reached: halfway up, the way out begins at
  // 0.5 and the volume does not jump.
  if (v.fadeFlags & kFadingIn) {
    v.fadeFlags &= ~kFadingIn;
    v.fader->startLevel = v.fader->level;
  }
  return 1;
}

std::int32_t PauseVoice(std::int32_t voice) {
  if (!ValidVoice(voice)) return 0;
  if (g_voices[voice].cue) audio::Pause(g_voices[voice].cue, true);
  // Refreshed at once, so the state getters show the pause before the next update.
  RefreshState(g_voices[voice]);
  return 1;
}

std::int32_t ResumeVoice(std::int32_t voice) {
  if (!ValidVoice(voice)) return 0;
  if (g_voices[voice].cue) audio::Pause(g_voices[voice].cue, false);
  RefreshState(g_voices[voice]);
  return 1;
}

// Leaves out a voice that is still preparing, which IsVoiceActive counts.
bool IsVoiceStarted(std::int32_t voice) {
  return ValidVoice(voice) && (g_voices[voice].state == kVoicePrepared || g_voices[voice].state == kVoicePlaying);
}
bool IsVoiceActive(std::int32_t voice) { return ValidVoice(voice) && Active(g_voices[voice].state); }
// Voice numbers are used again after a sound ends, so the cue id tells whether the number still
// stands for the same sound.
bool IsVoicePlayingCue(std::int32_t voice, SoundCueId id) {
  return IsVoiceActive(voice) && g_voices[voice].cueId == id;
}

void SetVoiceVolume(std::int32_t voice, float volume) {
  if (!ValidVoice(voice)) return;
  g_voices[voice].volume = volume;
  ApplyVolume(g_voices[voice]);
}

// This and the two calls below return the size of the voice table, not the number of voices
// changed.
std::int32_t StopAllVoices() {
  for (int i = 0; i < g_voice_count; ++i) StopVoice(i);
  return g_voice_count;
}
std::int32_t PauseAllVoices() {
  for (int i = 0; i < g_voice_count; ++i) PauseVoice(i);
  return g_voice_count;
}
std::int32_t ResumeAllVoices() {
  for (int i = 0; i < g_voice_count; ++i) ResumeVoice(i);
  return g_voice_count;
}

std::int32_t StopBank(int bank, bool) {
  std::int32_t count = 0;
  for (int i = 0; i < g_voice_count; ++i) {
    // Free entries have cue id -1 and are skipped before the bank is taken from the id.
    if (g_voices[i].cueId == -1 || SoundCueBank(g_voices[i].cueId) != bank || !Active(g_voices[i].state)) continue;
    StopVoice(i);
    ++count;
  }
  return count;
}

std::int32_t PauseBank(int bank) {
  std::int32_t count = 0;
  for (int i = 0; i < g_voice_count; ++i) {
    if (g_voices[i].cueId == -1 || SoundCueBank(g_voices[i].cueId) != bank || !Active(g_voices[i].state)) continue;
    PauseVoice(i);
    ++count;
  }
  return count;
}

std::int32_t GetVoiceCount() { return g_voice_count; }
SoundCueId GetVoiceCueId(std::int32_t voice) {
  return ValidVoice(voice) && g_voices[voice].state != kVoiceFree ? g_voices[voice].cueId : -1;
}
std::int32_t GetVoiceBank(std::int32_t voice) {
  const SoundCueId id = GetVoiceCueId(voice);
  return id == -1 ? -1 : SoundCueBank(id);
}
std::int32_t GetVoiceState(std::int32_t voice) { return ValidVoice(voice) ? g_voices[voice].state : kVoiceFree; }
std::int32_t GetVoiceKind(std::int32_t voice) { return ValidVoice(voice) ? g_voices[voice].kind : -1; }
float GetVoiceGroupFactor(std::int32_t voice) { return ValidVoice(voice) ? g_voices[voice].groupFactor : 1.0f; }
// Reads back the percent value ApplyVolume sent, with ducking included; -1 when there is no cue to
// ask.
float GetVoiceCueVolume(std::int32_t voice) {
  float value;
  if (!ValidVoice(voice) || !g_voices[voice].cue || !audio::GetVariable(g_voices[voice].cue, 0, &value)) return -1.0f;
  return value;
}

// Takes effect at the next update, which works out the output matrix again. Callers that pass null
// lose the earlier value, as in PlaceEmitter.
void SetVoicePosition(std::int32_t voice, const Vec3* position, const Vec3* front, const Vec3* velocity) {
  if (ValidVoice(voice)) PlaceEmitter(g_voices[voice], position, front, velocity);
}

// Positional sound is worked out from listener 0 alone, the one SoundEngineUpdate copies.
void SetListener(int listener, const Vec3* position, const Vec3* front, const Vec3* velocity) {
  std::lock_guard<std::mutex> lock(g_listener_mutex);
  if (!g_listeners || listener < 0 || listener >= g_listener_count) return;
  audio::Listener& l = g_listeners[listener];
  l.position = position ? audio::Vec3{position->x, position->y, position->z} : audio::Vec3{0, 0, 0};
  const Vec3 f = front ? Normalised(*front) : Vec3{0, 0, 0};
  l.front = {f.x, f.y, f.z};
  l.velocity = velocity ? audio::Vec3{velocity->x, velocity->y, velocity->z} : audio::Vec3{0, 0, 0};
  l.top = {0, 1, 0};
}

void SoundEngineUpdate() {
  // Held for the whole update, so the start and the shutdown cannot swap or free the tables in the
  // middle of it.
  std::lock_guard<std::mutex> voiceLock(g_voice_mutex);
  if (!g_voices) return;
  audio::Listener listener{};
  {
    // The listener is copied under its own short lock, so SetListener does not have to wait for
    // the voice loop.
    std::lock_guard<std::mutex> lock(g_listener_mutex);
    if (g_listeners) listener = g_listeners[0];
  }
  for (int i = 0; i < g_voice_count; ++i) {
    SoundVoice& v = g_voices[i];
    RefreshState(v);
    // The handle is destroyed before FreeVoice clears it; from here StartVoice may take the entry
    // again.
    if (v.state == kVoiceStopped) {
      audio::Destroy(v.cue);
      FreeVoice(v);
      continue;
    }
    if (g_positional_on && v.cue && v.positional &&
        audio::Calculate3D(listener, v.emitter, std::max(1, v.channelCount), audio::MixChannels(), v.matrix))
      audio::SetOutputMatrix(v.cue, std::max(1, v.channelCount), v.matrix);
  }
  // Runs after all states are fresh, so voices that ended this frame no longer take up a place in
  // a limit.
  PruneAllLists();
  const int fps = GetTargetFps();
  // Length of one frame in seconds, about 0.0167 at 60 fps; a target of 0 or less falls back to
  // that value, so the ducking timers keep moving.
  const float t = fps > 0 ? 1.0f / static_cast<float>(fps) : 0.016666668f;
  if (g_groups) UpdateGroup(g_groups[0], t);
  // Comes after this frame's volumes and matrices have been handed over.
  audio::DoWork();
}
