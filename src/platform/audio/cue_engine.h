#pragma once
// Our cue engine: sound banks of named cues, wave banks held in memory or streamed
// from a file, cues with states, an authored release, pause, looping and a
// "Volume" variable, category volumes, a 3D calculation for one listener, and a
// mixer that renders stereo float at 48 kHz. One engine per process.
//
// Output: the SDL audio device, or nothing (no device, or a silent-mix clock
// set: the engine is then silent and DoWork advances the cues by the wall clock
// or that clock), or offline (tests call AudioRender to pull the mix). Every call is safe from any
// thread: banks are created on the loading thread while the frame threads play
// and the mixer reads.
#include <cstddef>
#include <cstdint>

namespace audio {

constexpr int kMixRate = 48000;
constexpr int kMixChannels = 2;
constexpr std::uint16_t kNoCueIndex = 0xffff;

// Cue states keep the numbers game code compares against.
enum CueState : int {
  kCueCreated = 1,
  kCuePreparing = 2,
  kCuePrepared = 4,
  kCuePlaying = 8,
  kCueStopping = 16,
  kCueStopped = 32,
  kCuePaused = 64,
};

enum class Output { Device, Offline };

// Creates the engine from an "ACF" settings block (the part after its 16-byte
// header). False, logged, for a block that does not read; the engine then does
// not exist and every call below does nothing.
bool EngineCreate(const void* settings, std::size_t size, Output output);
void EngineDestroy();
bool EngineExists();
// Channels of the final mix (2), 0 without an engine.
int MixChannels();
int CategoryCount();
void SetCategoryVolume(int category, float volume);
// Once per frame: frees what finished; without an output device it also
// advances the mix by the wall-clock time since the last call.
void DoWork();
// Offline output only: mixes `frames` stereo frames into `out` (interleaved).
void Render(float* out, int frames);
// A clock in milliseconds for a game run on a fixed frame step (the test
// harness's passes): engines created while it is set open no device, and
// DoWork advances the silent mix by this clock instead of the wall clock, so
// a sound lasts as many frames as it would in real time however fast or slow
// the frames run, and costs mixing only for the time the game lived through.
// Null (the default): the wall clock and the device, from the next create.
void SetSilentMixClock(std::uint64_t (*milliseconds)());

// Sound banks: -1 (logged with `name`) for data that does not read. The engine
// keeps its own copy of what it needs.
int CreateSoundBank(const void* data, std::size_t size, const char* name);
// Destroying a bank stops its cues at once.
void DestroySoundBank(int bank);
// The waves of a sound bank's cues: from memory (copied), or streamed from the
// file at `path` (read while playing). -1, logged, when the data or file does not
// read; the sound bank then plays nothing.
int CreateInMemoryWaveBank(int soundBank, const void* data, std::size_t size, const char* name);
int CreateStreamingWaveBank(int soundBank, const char* path);
void DestroyWaveBank(int waveBank);

// kNoCueIndex when the bank or name is unknown.
std::uint16_t GetCueIndex(int bank, const char* name);
int GetCueCount(int bank);
// The cue's name, or null for an unknown bank or index. Valid while the bank lives.
const char* GetCueName(int bank, int cueIndex);

// Cues: a play answers a cue handle (not 0), or 0 when it cannot play (unknown
// bank or index, no wave bank, a wave that does not decode, no cue record free).
using CueHandle = std::uint32_t;
CueHandle Play(int bank, int cueIndex);
// Normal stop: the authored release fades it out; immediate: silent at once.
void Stop(CueHandle cue, bool immediate);
void Pause(CueHandle cue, bool paused);
// kCueStopped for a handle that no longer exists.
int GetState(CueHandle cue);
// Frees the cue (stopping it at once).
void Destroy(CueHandle cue);
int GetChannelCount(CueHandle cue);
// The one variable cues carry: "Volume" (percent), index 0. -1 for other names.
int GetVariableIndex(const char* name);
bool GetVariable(CueHandle cue, int index, float* value);
bool SetVariable(CueHandle cue, int index, float value);
// Output gains from a 3D calculation: `matrix` holds sourceChannels x 2 gains,
// row-major by source channel. Without a matrix a cue plays centred.
void SetOutputMatrix(CueHandle cue, int sourceChannels, const float* matrix);

// Positional sound: one listener, emitters with a distance curve.
struct Vec3 {
  float x, y, z;
};
struct CurvePoint {
  float distance;  // 0..1 of the curve scaler
  float level;
};
struct Listener {
  Vec3 front, top, position, velocity;
};
struct Emitter {
  Vec3 front, top, position, velocity;
  int channelCount;
  float curveScaler;
  const CurvePoint* curve;  // null: level 1 at every distance
  int curvePoints;
  float dopplerScaler;
};
// Fills sourceChannels x destinationChannels gains (destination 2: left, right).
// False for counts it does not handle.
bool Calculate3D(const Listener& listener, const Emitter& emitter, int sourceChannels, int destinationChannels,
                 float* matrix);

// Raw streams of decoded sound (the movie player's audio): float frames at any
// rate, mixed at `volume` (0..1). 0 when none can be opened.
int StreamOpen(int sampleRate, int channels);
void StreamClose(int stream);
// Appends frames; answers how many were taken (the queue holds about a second).
int StreamPush(int stream, const float* interleaved, int frames);
int StreamQueuedFrames(int stream);
void StreamSetVolume(int stream, float volume);
void StreamPause(int stream, bool paused);

}  // namespace audio
