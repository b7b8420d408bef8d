#pragma once
// The sound engine: its settings and two-stage start (settings at start-up, the
// cue engine once the global settings file has been read), its own memory (the
// whole of memory region 8), category volumes, the sound-bank and wave-bank
// records of the loaded cue sheets, and the fixed table of voices with their
// instance limits, mixing groups, fades, 3D placement and per-frame update.
#include <cstdint>

#include "core/math.h"
#include "core/name_hash.h"

// ---------------------------------------------------------------- set-up

struct SoundSettings {
  std::int32_t words[12];  // 3: voices, 4: sound and wave banks, 10: listeners
};
static_assert(sizeof(SoundSettings) == 48);

void InitSoundSettings(SoundSettings* settings);
// Copies the settings (the defaults for null), empties every table, resets the
// sound memory and the positional range. Nothing is created yet.
void SoundEngineInit(const SoundSettings* settings);
void SetSoundWorkMemory(void* block, std::int32_t size);
// Creates the cue engine from the global settings file (a 16-byte header with the
// category count at +4, then the engine's settings) and the tables. False when
// the data is refused: the tables still exist and every bank load then fails.
bool SoundEngineStart(const void* data, std::int32_t size);
void SoundEngineShutdown();
bool IsSoundEngineStarted();
// Tests render the mix themselves instead of opening the audio device.
void SetSoundOutputOffline(bool offline);

// Zero-filled 16-byte-aligned blocks of sound memory in multiples of 16 bytes;
// null for a size of 0 or less or when the memory is full.
void* SoundMemAlloc(std::int32_t size);
void SoundMemFree(void* block);
void* SoundMemAllocArray(std::int32_t size);

constexpr int kSoundCategoryCount = 24;
// The volume (0..1) of a sound category. Values set before the engine starts are
// kept and handed to it when it starts; an index beyond the categories is ignored.
void SetCategoryVolume(int category, float volume);
float GetCategoryVolume(int category);  // last value set; 1.0 before any
float GetSoundRange();                  // 3500 world units

// ---------------------------------------------------------------- bank records

// Loads one cue sheet's banks into bank number `bank` ("ACB" data with its four
// header words; a streamed sheet's waves come from `streamPath`). 1, or -1 when
// no sound-bank or wave-bank record is free or the data is refused (logged).
int LoadCueSheet(int bank, const void* data, std::int32_t size, const char* streamPath, NameKey ownerKey);
// Stops the bank's voices, destroys its banks and frees its voices; 1.
int ReleaseCueSheet(int bank);
bool HasSoundBank(int bank);

// ---------------------------------------------------------------- voices

// ((bank & 0xfff) << 16) | (cue & 0xffff); -1 is no cue.
using SoundCueId = std::int32_t;
constexpr SoundCueId MakeSoundCueId(int bank, int cue) { return ((bank & 0xfff) << 16) | (cue & 0xffff); }
constexpr int SoundCueBank(SoundCueId id) { return (id >> 16) & 0xfff; }
constexpr int SoundCueIndex(SoundCueId id) { return id & 0xffff; }

SoundCueId FindCueId(const char* cueName, int bank);
SoundCueId FindCueIdByName(int bank, const char* cueName);
// The cue's name, or null when the bank has no sound bank or the index is not in it.
// Valid while the sheet stays loaded; callers that keep it copy it.
const char* GetCueName(int bank, int cue);

enum VoiceState : std::int32_t {
  kVoiceFree = 0,
  kVoiceCreated = 1,
  kVoicePreparing = 2,
  kVoicePrepared = 3,
  kVoicePlaying = 4,
  kVoiceStopping = 5,
  kVoiceStopped = 6,
  kVoicePaused = 7,
};

// A caller's fade object: the engine advances it each frame while its voice plays.
class VoiceFader {
 public:
  virtual ~VoiceFader() = default;
  virtual void OnStopped() {}
  // Advances one frame; true when the fade is complete. Linear over the duration.
  virtual bool StepFade();

  std::int32_t voice = -1;
  std::int32_t frame = 0;
  std::int32_t duration = 0;
  std::int32_t direction = 0;  // 1 in, 2 out
  float level = 1.0f;
  float startLevel = 1.0f;
};

// Starts a cue in a free voice; the voice index, or -1 when the bank has no sound
// bank, no voice is free, or the cue does not play (an instance evicted to make
// room is stopped only once the new cue plays).
std::int32_t PlayCue(SoundCueId id, std::int32_t kind, VoiceFader* fader, float volume, std::int32_t fadeIn);
std::int32_t PlayCue3D(SoundCueId id, const Vec3* position, const Vec3* front, const Vec3* velocity, std::int32_t kind,
                       VoiceFader* fader, float volume, std::int32_t fadeIn);
std::int32_t PlayCueByNameInBank(int bank, const char* name, std::int32_t kind, VoiceFader* fader, float volume,
                                 std::int32_t fadeIn);
std::int32_t StopCue(SoundCueId id, std::int32_t fade);
std::int32_t StopCueByName(int bank, const char* name, std::int32_t fade);
bool IsCuePlaying(SoundCueId id);
std::int32_t StopVoice(std::int32_t voice);
std::int32_t FadeInVoice(std::int32_t voice, std::int32_t frames);
std::int32_t FadeOutVoice(std::int32_t voice, std::int32_t frames);
std::int32_t PauseVoice(std::int32_t voice);
std::int32_t ResumeVoice(std::int32_t voice);
bool IsVoiceStarted(std::int32_t voice);
bool IsVoiceActive(std::int32_t voice);
bool IsVoicePlayingCue(std::int32_t voice, SoundCueId id);
void SetVoiceVolume(std::int32_t voice, float volume);
std::int32_t StopAllVoices();
std::int32_t PauseAllVoices();
std::int32_t ResumeAllVoices();
std::int32_t StopBank(int bank, bool alsoPrepared = true);
std::int32_t PauseBank(int bank);
std::int32_t GetVoiceCount();
SoundCueId GetVoiceCueId(std::int32_t voice);
std::int32_t GetVoiceBank(std::int32_t voice);
std::int32_t GetVoiceState(std::int32_t voice);
std::int32_t GetVoiceKind(std::int32_t voice);
float GetVoiceGroupFactor(std::int32_t voice);
// The cue's "Volume" variable as the mixer sees it (percent); -1 for a voice without a cue.
float GetVoiceCueVolume(std::int32_t voice);
void SetVoicePosition(std::int32_t voice, const Vec3* position, const Vec3* front, const Vec3* velocity);
void SetListener(int listener, const Vec3* position, const Vec3* front, const Vec3* velocity);
// Once per frame: voice states, positional placement, instance lists, ducking, DoWork.
void SoundEngineUpdate();
