/*
 * A software mixer that plays cues from banks, and pushed sample streams, into one interleaved
 * stereo float buffer. A sound bank lists cues, the wave bank attached to it holds their waves,
 * and Play joins the two by opening a decoder into a free cue record. MixLocked pulls frames
 * through a resampler and is driven by the SDL callback, by Render, or by DoWork when no device is
 * running. The state sits in one Engine behind a mutex, which functions named Locked expect to be
 * held already. The order of calls is EngineCreate, sound bank, wave bank, Play.
 */
#include "platform/audio/cue_engine.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/audio/sound_bank_format.h"
#include "platform/audio/wave_decoder.h"

namespace audio {
namespace {

namespace fmt = audio_format;

constexpr int kMaxSoundBanks = 32;
constexpr int kMaxWaveBanks = 32;
constexpr int kMaxCues = 128;
constexpr int kMaxStreams = 4;
constexpr int kDecodeFrames = 256;

// Copies the record out, so the data needs no alignment. The subtraction comes after the offset
// test and cannot wrap: with size 10, offset 8 and a 4-byte record, 2 bytes are left and the read
// is refused.
template <typename T>
bool ReadRecord(const void* data, std::size_t size, std::size_t offset, T* out) {
  if (offset > size || size - offset < sizeof(T)) return false;
  std::memcpy(out, static_cast<const std::uint8_t*>(data) + offset, sizeof(T));
  return true;
}

struct WaveInfo {
  int codec, channels, rate;
  std::uint32_t offset, size;
};

// A wave bank and its sound bank point at each other by index, with -1 for no partner. Whoever
// destroys one side must clear the other's index.
struct WaveBank {
  bool used = false;
  int soundBank = -1;
  std::shared_ptr<const ByteSource> source;
  std::vector<WaveInfo> waves;
  std::string name;
};

struct SoundBank {
  bool used = false;
  int waveBank = -1;
  std::vector<fmt::CueRecord> cues;
  std::string name;
};

// Linear resampling from a source rate to the mix rate, pulling frames in blocks.
struct Resampler {
  // Source frames per mixed frame: a wave at half the mix rate has 0.5, so each of its frames
  // spans two output frames.
  double step = 1.0;
  // Position between f0 and f1, below 1 whenever Resample returns.
  double frac = 0.0;
  float f0[2] = {}, f1[2] = {};
  bool primed = false;
};

struct Cue {
  // Changes each time the record is freed, so old handles stop matching. It starts at 1 so that
  // slot 0 never yields handle 0, which means failure.
  std::uint32_t generation = 1;
  bool used = false;
  int bank = -1;
  int state = kCueStopped;
  bool loop = false;
  bool ended = false;  // decoding finished; the last frames are still being mixed
  int category = 0;
  float volume = 100.0f;
  float release = 1.0f;      // the release fade's level
  float releaseStep = 0.0f;  // per mixed frame
  bool hasMatrix = false;
  // Two output gains per source channel: left to left, left to right, then right to left, right to
  // right.
  float matrix[4] = {};
  std::unique_ptr<WaveDecoder> decoder;
  float buffer[kDecodeFrames * 2] = {};
  int bufferFrames = 0, bufferPos = 0;
  Resampler rs;
};

struct Stream {
  bool used = false;
  bool paused = false;
  int channels = 2;
  float volume = 1.0f;
  std::vector<float> ring;          // capacity frames x channels
  std::size_t head = 0, count = 0;  // in frames
  Resampler rs;
};

struct Engine {
  std::mutex mu;
  bool exists = false;
  Output output = Output::Offline;
  SDL_AudioDeviceID device = 0;
  // True while device output was asked for but no device is running; DoWork then mixes in the
  // callback's place.
  bool silentClock = false;
  std::chrono::steady_clock::time_point lastWork;
  std::uint64_t lastClockWork = 0;  // the silent-mix clock's reading at the last DoWork
  std::vector<float> categories;
  SoundBank soundBanks[kMaxSoundBanks];
  WaveBank waveBanks[kMaxWaveBanks];
  Cue cues[kMaxCues];
  Stream streams[kMaxStreams];
  std::vector<float> scratch;
};

Engine& E() {
  static Engine e;
  return e;
}

// Atomic because EngineCreate also reads it without holding the engine mutex.
std::atomic<std::uint64_t (*)()> g_silent_mix_clock{nullptr};

// Splits a handle into a slot (low 8 bits) and a generation: 0x503 is slot 3, generation 5. Once
// that record is freed its generation is 6 and the old handle finds nothing. Call with the mutex
// held, and drop the pointer before releasing it.
Cue* FindCue(CueHandle h) {
  const std::uint32_t slot = h & 0xff;
  if (h == 0 || slot >= static_cast<std::uint32_t>(kMaxCues)) return nullptr;
  Cue& c = E().cues[slot];
  return (c.used && c.generation == (h >> 8)) ? &c : nullptr;
}

void FreeCue(Cue& c) {
  c.used = false;
  c.decoder.reset();
  c.state = kCueStopped;
  ++c.generation;
  // A handle has room for 24 bits of generation. After 0xffffff the count restarts at 1 instead of
  // reaching a value whose low bits are zero.
  if ((c.generation & 0xffffff) == 0) c.generation = 1;
}

// The next source frame of a cue into f; false at the end of its wave.
bool NextCueFrame(Cue& c, float* f) {
  if (c.bufferPos >= c.bufferFrames) {
    if (c.ended || !c.decoder) return false;
    c.bufferFrames = c.decoder->Read(c.buffer, kDecodeFrames);
    c.bufferPos = 0;
    // One rewind and one more read. A looped wave that yields no frames even then ends below
    // instead of spinning.
    if (c.bufferFrames <= 0 && c.loop && c.decoder->Rewind()) c.bufferFrames = c.decoder->Read(c.buffer, kDecodeFrames);
    if (c.bufferFrames <= 0) {
      c.bufferFrames = 0;
      c.ended = true;
      return false;
    }
  }
  const int ch = c.decoder->channels();
  f[0] = c.buffer[c.bufferPos * ch];
  // A mono wave feeds both sides, so the code further on can treat each frame as stereo.
  f[1] = ch > 1 ? c.buffer[c.bufferPos * ch + 1] : f[0];
  ++c.bufferPos;
  return true;
}

// Takes the oldest frame from the ring. The head wraps at the capacity, which is counted in frames
// rather than floats.
bool NextStreamFrame(Stream& s, float* f) {
  if (s.count == 0) return false;
  const std::size_t cap = s.ring.size() / s.channels;
  f[0] = s.ring[s.head * s.channels];
  f[1] = s.channels > 1 ? s.ring[s.head * s.channels + 1] : f[0];
  s.head = (s.head + 1) % cap;
  --s.count;
  return true;
}

// One resampled frame; `next` answers false at the end (silence follows).
template <typename Next>
bool Resample(Resampler& rs, float* out, Next next) {
  bool live = true;
  if (!rs.primed) {
    if (!next(rs.f0)) return false;
    // A source with a single frame repeats it, so there is still a pair to blend.
    if (!next(rs.f1)) std::memcpy(rs.f1, rs.f0, sizeof rs.f1);
    rs.primed = true;
  }
  // Linear blend: with f0 at 0.2, f1 at 0.6 and frac at 0.5 the output is 0.4.
  out[0] = rs.f0[0] + (rs.f1[0] - rs.f0[0]) * static_cast<float>(rs.frac);
  out[1] = rs.f0[1] + (rs.f1[1] - rs.f0[1]) * static_cast<float>(rs.frac);
  rs.frac += rs.step;
  // Runs more than once when the source is faster than the mix. With a step of 2.0 and frac at 0,
  // two source frames are pulled for one output frame.
  while (rs.frac >= 1.0) {
    rs.frac -= 1.0;
    std::memcpy(rs.f0, rs.f1, sizeof rs.f0);
    if (!next(rs.f1)) {
      // The source ran dry, so the blend heads towards silence. The frame already in out is still
      // good, although the result is false.
      rs.f1[0] = rs.f1[1] = 0.0f;
      live = false;
    }
  }
  return live;
}

// Overwrites the buffer: it is cleared first, so without an engine the result is silence. The
// caller holds the mutex.
void MixLocked(float* out, int frames) {
  Engine& e = E();
  std::fill(out, out + frames * kMixChannels, 0.0f);
  if (!e.exists) return;
  for (Cue& c : e.cues) {
    // Paused cues are passed over without pulling frames, so they resume where they left off.
    if (!c.used || (c.state != kCuePlaying && c.state != kCueStopping)) continue;
    // A cue whose category lies past the loaded table plays at full category level.
    const float category = c.category < static_cast<int>(e.categories.size())
                               ? e.categories[static_cast<std::size_t>(c.category)]
                               : 1.0f;
    // Cue volume is a percentage. A category at 0.5 with a volume of 80 gives 0.5 * 80 * 0.01 =
    // 0.4. Negative values count as zero, as they would otherwise invert the wave.
    const float gain = std::max(0.0f, category) * std::max(0.0f, c.volume) * 0.01f;
    const bool mono = c.decoder && c.decoder->channels() == 1;
    for (int i = 0; i < frames; ++i) {
      float f[2] = {0.0f, 0.0f};
      const bool live = Resample(c.rs, f, [&c](float* x) { return NextCueFrame(c, x); });
      float l, r;
      if (c.hasMatrix) {
        // A mono frame uses just the first two gains. Its sample was copied to both sides, so
        // taking all four would count it twice.
        l = mono ? f[0] * c.matrix[0] : f[0] * c.matrix[0] + f[1] * c.matrix[2];
        r = mono ? f[0] * c.matrix[1] : f[0] * c.matrix[1] + f[1] * c.matrix[3];
      } else {
        l = f[0];
        r = f[1];
      }
      const float g = gain * c.release;
      out[i * 2] += l * g;
      out[i * 2 + 1] += r * g;
      if (c.state == kCueStopping) {
        // The fade goes down once per mixed frame, so its length does not depend on the buffer
        // size.
        c.release -= c.releaseStep;
        if (c.release <= 0.0f) {
          c.release = 0.0f;
          c.state = kCueStopped;
          break;
        }
      }
      if (!live) {
        // The record stays in use after the end, so GetState can still answer for the handle;
        // Destroy gives it back.
        c.state = kCueStopped;
        break;
      }
    }
  }
  for (Stream& s : e.streams) {
    if (!s.used || s.paused) continue;
    for (int i = 0; i < frames; ++i) {
      float f[2] = {0.0f, 0.0f};
      if (!Resample(s.rs, f, [&s](float* x) { return NextStreamFrame(s, x); })) {
        s.rs.primed = false;  // starved: wait for more without clicking back
        break;
      }
      out[i * 2] += f[0] * s.volume;
      out[i * 2 + 1] += f[1] * s.volume;
    }
  }
  // Several sources may add up to more than full scale, so the sum is limited only once everything
  // is in.
  for (int i = 0; i < frames * kMixChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Called by SDL on its audio thread. The size arrives in bytes: at two floats a frame, 8192 bytes
// are 1024 frames.
void SDLCALL DeviceCallback(void*, Uint8* stream, int bytes) {
  std::lock_guard<std::mutex> lock(E().mu);
  MixLocked(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float) * kMixChannels));
}

// Freeing rather than stopping makes the outstanding handles stale and drops the decoders before
// the bank goes away.
void StopCuesOfBankLocked(int bank) {
  for (Cue& c : E().cues)
    if (c.used && c.bank == bank) FreeCue(c);
}

// Checks the whole table up front, so Play can rely on each wave's format and range. On failure
// the output may be partly filled, and the callers discard it.
bool ReadWaveTable(const ByteSource& src, std::uint64_t total, const char* name, std::vector<WaveInfo>* waves) {
  fmt::WaveBankHeader h{};
  if (total < sizeof h || src.ReadAt(0, &h, sizeof h) != sizeof h || h.magic != fmt::kWaveBankMagic ||
      h.version != fmt::kFormatVersion || h.waveCount > static_cast<std::uint32_t>(fmt::kMaxWaves)) {
    LOG_ERROR("audio", "%s: not a wave bank of ours", name);
    return false;
  }
  // The count was capped above and the sum is 64-bit, so the table's end cannot wrap before it is
  // compared and memory is set aside.
  const std::uint64_t tableEnd = sizeof h + std::uint64_t{h.waveCount} * sizeof(fmt::WaveRecord);
  if (tableEnd > total) {
    LOG_ERROR("audio", "%s: its wave table runs past the end", name);
    return false;
  }
  std::vector<fmt::WaveRecord> records(h.waveCount);
  if (h.waveCount && src.ReadAt(sizeof h, records.data(), records.size() * sizeof(fmt::WaveRecord)) !=
                         records.size() * sizeof(fmt::WaveRecord))
    return false;
  waves->clear();
  for (std::uint32_t i = 0; i < h.waveCount; ++i) {
    const fmt::WaveRecord& r = records[i];
    // Offsets count from the start of the source and may not reach into the table. The end is
    // added up in 64 bits: offset 0xFFFFFFF0 with size 0x20 is rejected instead of wrapping to
    // 0x10.
    if ((r.codec != fmt::kCodecPcm16 && r.codec != fmt::kCodecVorbis) || r.channels < 1 || r.channels > 2 ||
        r.sampleRate < fmt::kMinSampleRate || r.sampleRate > fmt::kMaxSampleRate || r.offset < tableEnd ||
        std::uint64_t{r.offset} + r.size > total) {
      LOG_ERROR("audio", "%s: wave %u is out of range or of an unknown kind", name, i);
      return false;
    }
    waves->push_back({r.codec, r.channels, static_cast<int>(r.sampleRate), r.offset, r.size});
  }
  return true;
}

// Takes the first free record and links both sides. Returns the wave bank's index, or -1 if the
// sound bank is not in use or the table is full.
int AttachWaveBankLocked(int soundBank, std::shared_ptr<const ByteSource> source, std::vector<WaveInfo> waves,
                         const char* name) {
  Engine& e = E();
  if (soundBank < 0 || soundBank >= kMaxSoundBanks || !e.soundBanks[soundBank].used) {
    LOG_ERROR("audio", "%s: no sound bank %d to attach waves to", name, soundBank);
    return -1;
  }
  for (int i = 0; i < kMaxWaveBanks; ++i) {
    WaveBank& w = e.waveBanks[i];
    if (w.used) continue;
    w.used = true;
    w.soundBank = soundBank;
    w.source = std::move(source);
    w.waves = std::move(waves);
    w.name = name;
    // Play looks waves up through this index, so cues of the sound bank can start from here on.
    e.soundBanks[soundBank].waveBank = i;
    return i;
  }
  LOG_ERROR("audio", "%s: no wave-bank record free", name);
  return -1;
}

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }

}  // namespace

// The settings are checked before the old engine is torn down, so a bad block leaves a running
// engine untouched. A missing driver or device is no failure: the result is still true and DoWork
// keeps the cues moving.
bool EngineCreate(const void* settings, std::size_t size, Output output) {
  fmt::SettingsHeader h{};
  if (!settings || !ReadRecord(settings, size, 0, &h) || h.magic != fmt::kSettingsMagic ||
      h.version != fmt::kFormatVersion || h.categoryCount > static_cast<std::uint32_t>(fmt::kMaxCategories)) {
    LOG_ERROR("audio", "the sound settings block does not read (%zu bytes)", size);
    return false;
  }
  EngineDestroy();
  Engine& e = E();
  {
    std::lock_guard<std::mutex> lock(e.mu);
    e.categories.assign(h.categoryCount, 1.0f);
    e.output = output;
    e.exists = true;
    // Assumed silent until a device has really opened. Offline output never sets it, so there the
    // cues advance through Render alone.
    e.silentClock = output == Output::Device;
    // Both clocks start from now, so the first DoWork does not count time from before the engine
    // existed.
    e.lastWork = std::chrono::steady_clock::now();
    if (const auto clock = g_silent_mix_clock.load()) e.lastClockWork = clock();
  }
  // An installed silent-mix clock keeps the real device closed, so time comes from that clock
  // alone.
  if (output == Output::Device && !g_silent_mix_clock.load()) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      LOG_WARN("audio", "no audio driver (%s); sound stays silent", SDL_GetError());
    } else {
      SDL_AudioSpec want{}, have{};
      want.freq = kMixRate;
      want.format = AUDIO_F32SYS;
      want.channels = kMixChannels;
      want.samples = 1024;
      want.callback = DeviceCallback;
      // The final 0 allows no format changes: SDL converts if the hardware differs, and the
      // callback can count on stereo floats at the mix rate.
      e.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (e.device == 0) {
        LOG_WARN("audio", "no audio device (%s); sound stays silent", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
      } else {
        {
          std::lock_guard<std::mutex> lock(e.mu);
          e.silentClock = false;
        }
        // SDL holds its device lock around the mixing callback, which takes the
        // engine mutex; taking SDL's lock under the engine mutex would invert that.
        SDL_PauseAudioDevice(e.device, 0);
      }
    }
  }
  return true;
}

void EngineDestroy() {
  Engine& e = E();
  if (e.device) {
    // Done before the mutex is taken. Closing waits for a running callback, and the callback
    // itself needs the mutex, so holding it here could deadlock.
    SDL_CloseAudioDevice(e.device);
    e.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  std::lock_guard<std::mutex> lock(e.mu);
  // Cues are freed, not reset like the banks, so their generations carry on and handles from
  // before stay dead in the next engine.
  for (Cue& c : e.cues)
    if (c.used) FreeCue(c);
  for (WaveBank& w : e.waveBanks) w = WaveBank{};
  for (SoundBank& s : e.soundBanks) s = SoundBank{};
  for (Stream& s : e.streams) s = Stream{};
  e.categories.clear();
  e.exists = false;
}

bool EngineExists() {
  std::lock_guard<std::mutex> lock(E().mu);
  return E().exists;
}

int MixChannels() { return EngineExists() ? kMixChannels : 0; }

int CategoryCount() {
  std::lock_guard<std::mutex> lock(E().mu);
  return static_cast<int>(E().categories.size());
}

void SetCategoryVolume(int category, float volume) {
  std::lock_guard<std::mutex> lock(E().mu);
  // An unknown category is ignored. A negative volume is stored as given and counts as zero in the
  // mix.
  if (category >= 0 && category < static_cast<int>(E().categories.size()))
    E().categories[static_cast<std::size_t>(category)] = volume;
}

// Call regularly. It mixes the time since the last call into a scratch buffer that nobody hears,
// and returns at once when a device or Render does the mixing.
void DoWork() {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.mu);
  if (!e.exists || !e.silentClock) return;
  // Silent: the cues still run their course by the clock, so music ends and
  // restarts as it would be heard.
  int frames = 0;
  if (const auto clock = g_silent_mix_clock.load()) {
    // Whole milliseconds of a clock that only moves forward, each one a whole
    // number of frames: the calls add up to the clock's span without drift.
    const std::uint64_t now = clock();
    // A clock that went backwards counts as no time, and one call covers at most 250 ms. After a
    // two-second stall the other 1750 ms are dropped, since the last reading moves on to now.
    const std::uint64_t elapsed = std::min<std::uint64_t>(now > e.lastClockWork ? now - e.lastClockWork : 0, 250);
    e.lastClockWork = now;
    frames = static_cast<int>(elapsed * kMixRate / 1000);
  } else {
    const auto now = std::chrono::steady_clock::now();
    // The same quarter-second limit as for the installed clock.
    const double seconds = std::min(0.25, std::chrono::duration<double>(now - e.lastWork).count());
    e.lastWork = now;
    frames = static_cast<int>(seconds * kMixRate);
  }
  if (frames <= 0) return;
  e.scratch.resize(static_cast<std::size_t>(frames) * kMixChannels);
  MixLocked(e.scratch.data(), frames);
}

// Set it before EngineCreate to keep the device from opening; setting it later does not close one
// that is already open. Null goes back to the steady clock.
void SetSilentMixClock(std::uint64_t (*milliseconds)()) { g_silent_mix_clock = milliseconds; }

// Needs room for frames times the channel count. It advances the same cues and streams as the
// device would, so time rendered here is used up.
void Render(float* out, int frames) {
  if (!out || frames <= 0) return;
  std::lock_guard<std::mutex> lock(E().mu);
  MixLocked(out, frames);
}

// Parses and checks a private copy before taking the lock, so the mixer is not held up and the
// caller's data is not needed afterwards. Returns the bank index, or -1.
int CreateSoundBank(const void* data, std::size_t size, const char* name) {
  name = name ? name : "(sound bank)";
  fmt::SoundBankHeader h{};
  // The header read has already shown that size covers the header, so the subtraction in the last
  // test cannot wrap.
  if (!data || !ReadRecord(data, size, 0, &h) || h.magic != fmt::kSoundBankMagic || h.version != fmt::kFormatVersion ||
      h.cueCount > static_cast<std::uint32_t>(fmt::kMaxCues) ||
      size - sizeof h < std::uint64_t{h.cueCount} * sizeof(fmt::CueRecord)) {
    LOG_ERROR("audio", "%s: not a sound bank of ours, or its cue table runs past the end", name);
    return -1;
  }
  std::vector<fmt::CueRecord> cues(h.cueCount);
  for (std::uint32_t i = 0; i < h.cueCount; ++i) {
    ReadRecord(data, size, sizeof h + i * sizeof(fmt::CueRecord), &cues[i]);
    // Names are later compared and logged as C strings, so each must end inside its field. Volume
    // and release go straight into the mix arithmetic and have to be finite.
    if (!std::memchr(cues[i].name, 0, sizeof cues[i].name) || !std::isfinite(cues[i].volume) ||
        !std::isfinite(cues[i].releaseMs) || cues[i].releaseMs < 0.0f) {
      LOG_ERROR("audio", "%s: cue %u has no terminated name or a bad volume or release", name, i);
      return -1;
    }
  }
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.mu);
  if (!e.exists) return -1;
  for (int i = 0; i < kMaxSoundBanks; ++i) {
    SoundBank& s = e.soundBanks[i];
    if (s.used) continue;
    s.used = true;
    s.waveBank = -1;
    s.cues = std::move(cues);
    s.name = name;
    return i;
  }
  LOG_ERROR("audio", "%s: no sound-bank record free", name);
  return -1;
}

// Frees the bank's cues first. An attached wave bank stays loaded without a partner until
// DestroyWaveBank is called for it.
void DestroySoundBank(int bank) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.mu);
  if (bank < 0 || bank >= kMaxSoundBanks || !e.soundBanks[bank].used) return;
  StopCuesOfBankLocked(bank);
  e.soundBanks[bank] = SoundBank{};
  for (WaveBank& w : e.waveBanks)
    if (w.used && w.soundBank == bank) w.soundBank = -1;
}

int CreateInMemoryWaveBank(int soundBank, const void* data, std::size_t size, const char* name) {
  name = name ? name : "(wave bank)";
  if (!data) return -1;
  // The source gets its own copy of the bytes, so the caller may free the data after the call.
  auto source = std::make_shared<MemorySource>(
      std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size));
  std::vector<WaveInfo> waves;
  if (!ReadWaveTable(*source, size, name, &waves)) return -1;
  std::lock_guard<std::mutex> lock(E().mu);
  if (!E().exists) return -1;
  return AttachWaveBankLocked(soundBank, std::move(source), std::move(waves), name);
}

// Reads only the header and the wave table here. The open file is kept as the bank's source, and
// the path also serves as its name in the log.
int CreateStreamingWaveBank(int soundBank, const char* path) {
  std::shared_ptr<FileSource> file = FileSource::Open(path);
  if (!file) return -1;
  std::vector<WaveInfo> waves;
  if (!ReadWaveTable(*file, file->Size(), path, &waves)) return -1;
  std::lock_guard<std::mutex> lock(E().mu);
  if (!E().exists) return -1;
  return AttachWaveBankLocked(soundBank, std::move(file), std::move(waves), path);
}

void DestroyWaveBank(int waveBank) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.mu);
  if (waveBank < 0 || waveBank >= kMaxWaveBanks || !e.waveBanks[waveBank].used) return;
  const int sb = e.waveBanks[waveBank].soundBank;
  // Cues record their sound bank, not their wave bank, so they are stopped through the link. With
  // -1 the sound bank went first and took its cues with it.
  if (sb >= 0) {
    StopCuesOfBankLocked(sb);
    e.soundBanks[sb].waveBank = -1;
  }
  e.waveBanks[waveBank] = WaveBank{};
}

// Exact, case-sensitive search; the first of several equal names wins. The bound on i keeps a real
// index from ever equalling kNoCueIndex.
std::uint16_t GetCueIndex(int bank, const char* name) {
  std::lock_guard<std::mutex> lock(E().mu);
  if (!name || bank < 0 || bank >= kMaxSoundBanks || !E().soundBanks[bank].used) return kNoCueIndex;
  const auto& cues = E().soundBanks[bank].cues;
  for (std::size_t i = 0; i < cues.size() && i < kNoCueIndex; ++i)
    if (std::strcmp(cues[i].name, name) == 0) return static_cast<std::uint16_t>(i);
  return kNoCueIndex;
}

int GetCueCount(int bank) {
  std::lock_guard<std::mutex> lock(E().mu);
  if (bank < 0 || bank >= kMaxSoundBanks || !E().soundBanks[bank].used) return 0;
  return static_cast<int>(E().soundBanks[bank].cues.size());
}

// The pointer leads into the bank's own table and is good only until the bank or the engine is
// destroyed.
const char* GetCueName(int bank, int cueIndex) {
  std::lock_guard<std::mutex> lock(E().mu);
  if (bank < 0 || bank >= kMaxSoundBanks || !E().soundBanks[bank].used) return nullptr;
  const auto& cues = E().soundBanks[bank].cues;
  if (cueIndex < 0 || cueIndex >= static_cast<int>(cues.size())) return nullptr;
  return cues[static_cast<std::size_t>(cueIndex)].name;
}

// Returns a handle, or 0 if the bank, the cue, its wave, the decoder or a free record is missing.
// The cue is audible from the next mix on, and Destroy must give its record back.
CueHandle Play(int bank, int cueIndex) {
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.mu);
  if (!e.exists || bank < 0 || bank >= kMaxSoundBanks || !e.soundBanks[bank].used) return 0;
  SoundBank& sb = e.soundBanks[bank];
  if (cueIndex < 0 || cueIndex >= static_cast<int>(sb.cues.size()) || sb.waveBank < 0) return 0;
  const fmt::CueRecord& rec = sb.cues[static_cast<std::size_t>(cueIndex)];
  const WaveBank& wb = e.waveBanks[sb.waveBank];
  // The wave number can be checked only now, because the sound bank is read before the wave bank
  // that goes with it.
  if (rec.wave >= wb.waves.size()) {
    LOG_WARN("audio", "%s: cue %s names wave %u, which %s lacks", sb.name.c_str(), rec.name, rec.wave, wb.name.c_str());
    return 0;
  }
  const WaveInfo& w = wb.waves[rec.wave];
  auto decoder = OpenWaveDecoder(wb.source, w.offset, w.size, w.codec, w.channels, w.rate, rec.name);
  if (!decoder) return 0;
  for (int i = 0; i < kMaxCues; ++i) {
    Cue& c = e.cues[i];
    if (c.used) continue;
    // Saved across the reset, which would set it back to 1 and let old handles match again.
    const std::uint32_t generation = c.generation;
    c = Cue{};
    c.generation = generation;
    c.used = true;
    c.bank = bank;
    c.state = kCuePlaying;
    c.loop = (rec.flags & fmt::kCueLoop) != 0;
    c.category = rec.category;
    c.volume = rec.volume;
    // The level lost per mixed frame. A release of 500 ms spreads the fade over half a second of
    // frames; no release gives 1.0, which Stop takes as an immediate stop.
    c.releaseStep = rec.releaseMs > 0.0f ? 1.0f / (rec.releaseMs * 0.001f * kMixRate) : 1.0f;
    c.rs.step = static_cast<double>(w.rate) / kMixRate;
    c.decoder = std::move(decoder);
    // The slot fits in the low 8 bits because there are 128 records.
    return (generation << 8) | static_cast<std::uint32_t>(i);
  }
  LOG_WARN("audio", "no cue record free for %s", rec.name);
  return 0;
}

// A paused cue stops at once, as a fade would make it heard again. The record is kept until
// Destroy.
void Stop(CueHandle cue, bool immediate) {
  std::lock_guard<std::mutex> lock(E().mu);
  Cue* c = FindCue(cue);
  if (!c || c->state == kCueStopped) return;
  if (immediate || c->state == kCuePaused || c->releaseStep >= 1.0f)
    c->state = kCueStopped;
  else
    c->state = kCueStopping;
}

// Only switches between playing and paused: a cue that is fading out or has stopped stays as it
// is.
void Pause(CueHandle cue, bool paused) {
  std::lock_guard<std::mutex> lock(E().mu);
  Cue* c = FindCue(cue);
  if (!c) return;
  if (paused && c->state == kCuePlaying) c->state = kCuePaused;
  if (!paused && c->state == kCuePaused) c->state = kCuePlaying;
}

// A stale or zero handle reads as stopped, so callers need not tell a freed cue from a finished
// one.
int GetState(CueHandle cue) {
  std::lock_guard<std::mutex> lock(E().mu);
  Cue* c = FindCue(cue);
  return c ? c->state : kCueStopped;
}

// Cues that end by themselves hold their record until this call or until their bank goes, and Play
// fails once all 128 are taken.
void Destroy(CueHandle cue) {
  std::lock_guard<std::mutex> lock(E().mu);
  if (Cue* c = FindCue(cue)) FreeCue(*c);
}

int GetChannelCount(CueHandle cue) {
  std::lock_guard<std::mutex> lock(E().mu);
  Cue* c = FindCue(cue);
  return c && c->decoder ? c->decoder->channels() : 0;
}

// There is one variable, the volume, at index 0; other names give -1.
int GetVariableIndex(const char* name) { return name && std::strcmp(name, "Volume") == 0 ? 0 : -1; }

bool GetVariable(CueHandle cue, int index, float* value) {
  std::lock_guard<std::mutex> lock(E().mu);
  Cue* c = FindCue(cue);
  if (!c || index != 0 || !value) return false;
  *value = c->volume;
  return true;
}

bool SetVariable(CueHandle cue, int index, float value) {
  std::lock_guard<std::mutex> lock(E().mu);
  Cue* c = FindCue(cue);
  // A value that is not finite is refused, as it would spread through the sums. The range is open:
  // 200 plays at twice the level.
  if (!c || index != 0 || !std::isfinite(value)) return false;
  c->volume = value;
  return true;
}

void SetOutputMatrix(CueHandle cue, int sourceChannels, const float* matrix) {
  std::lock_guard<std::mutex> lock(E().mu);
  Cue* c = FindCue(cue);
  if (!c || !matrix || sourceChannels < 1 || sourceChannels > 2) return;
  // Copies two gains for a mono source and four for a stereo one, in the order Calculate3D writes
  // them. The count should match GetChannelCount, because the mixer picks its formula by the
  // decoder's channels.
  std::memcpy(c->matrix, matrix, sizeof(float) * static_cast<std::size_t>(sourceChannels) * 2);
  c->hasMatrix = true;
}

// Works from its arguments alone and takes no lock. The result is meant for SetOutputMatrix; false
// leaves the matrix unwritten.
bool Calculate3D(const Listener& listener, const Emitter& emitter, int sourceChannels, int destinationChannels,
                 float* matrix) {
  if (!matrix || sourceChannels < 1 || sourceChannels > 2 || destinationChannels != 2) return false;
  const Vec3 offset = Sub(emitter.position, listener.position);
  const float distance = Length(offset);
  // Level from the emitter's distance curve (distances scaled by its scaler).
  float level = 1.0f;
  // Without a usable curve the level stays 1 at any distance.
  if (emitter.curve && emitter.curvePoints > 0 && emitter.curveScaler > 0.0f) {
    const float d = distance / emitter.curveScaler;
    const CurvePoint* p = emitter.curve;
    const int n = emitter.curvePoints;
    // Outside the curve the nearest end point's level holds. The points must be in order of rising
    // distance.
    if (d <= p[0].distance) {
      level = p[0].level;
    } else if (d >= p[n - 1].distance) {
      level = p[n - 1].level;
    } else {
      for (int i = 1; i < n; ++i) {
        if (d <= p[i].distance) {
          const float span = p[i].distance - p[i - 1].distance;
          // Blends between neighbouring points. With scaler 10 and distance 15, d is 1.5; between
          // (1, 1.0) and (2, 0.5) t is 0.5 and the level 0.75.
          const float t = span > 0.0f ? (d - p[i - 1].distance) / span : 1.0f;
          level = p[i - 1].level + (p[i].level - p[i - 1].level) * t;
          break;
        }
      }
    }
  }
  // Pan by the direction's component along the listener's right-hand axis
  // (top x front, the y-up left-handed convention), equal power.
  float pan = 0.0f;
  const Vec3 right = Cross(listener.top, listener.front);
  const float rightLen = Length(right);
  // An emitter on top of the listener, or front and top axes in line, gives no usable direction,
  // so the pan stays centred and nothing is divided by zero.
  if (distance > 1e-4f && rightLen > 1e-6f) pan = std::clamp(Dot(offset, right) / (distance * rightLen), -1.0f, 1.0f);
  const float angle = (pan + 1.0f) * 0.25f * 3.14159265f;
  // The angle runs from 0 (left) to a quarter turn (right), and the root of 2 lifts the centre to
  // 1.0 on both sides. With the limit below, the near side stays at 1 while the far one drops: a
  // pan of 0.5 gives about 0.54 left and 1.0 right.
  const float gl = std::cos(angle) * 1.41421356f, gr = std::sin(angle) * 1.41421356f;
  for (int s = 0; s < sourceChannels; ++s) {
    matrix[s * 2] = level * std::min(1.0f, gl);
    matrix[s * 2 + 1] = level * std::min(1.0f, gr);
  }
  if (sourceChannels == 2) {
    // A stereo source keeps its sides, weighted by the pan.
    matrix[1] = 0.0f;
    matrix[2] = 0.0f;
  }
  return true;
}

// Returns an id from 1 to 4, the slot plus one, so that 0 can mean failure.
int StreamOpen(int sampleRate, int channels) {
  if (sampleRate < static_cast<int>(audio_format::kMinSampleRate) ||
      sampleRate > static_cast<int>(audio_format::kMaxSampleRate) || channels < 1 || channels > 2)
    return 0;
  Engine& e = E();
  std::lock_guard<std::mutex> lock(e.mu);
  if (!e.exists) return 0;
  for (int i = 0; i < kMaxStreams; ++i) {
    Stream& s = e.streams[i];
    if (s.used) continue;
    s = Stream{};
    s.used = true;
    s.channels = channels;
    // Room for one second of sound at the stream's own rate.
    s.ring.assign(static_cast<std::size_t>(sampleRate) * channels, 0.0f);
    s.rs.step = static_cast<double>(sampleRate) / kMixRate;
    return i + 1;
  }
  return 0;
}

namespace {
// Call with the engine mutex held, and use the pointer only while it is.
Stream* FindStream(int id) {
  if (id < 1 || id > kMaxStreams) return nullptr;
  Stream& s = E().streams[id - 1];
  return s.used ? &s : nullptr;
}
}  // namespace

void StreamClose(int stream) {
  std::lock_guard<std::mutex> lock(E().mu);
  if (Stream* s = FindStream(stream)) *s = Stream{};
}

// Takes what fits and returns that count, without overwriting queued sound; the caller keeps the
// rest for later. With room for 48000 frames and 47900 queued, a push of 512 takes 100.
int StreamPush(int stream, const float* interleaved, int frames) {
  std::lock_guard<std::mutex> lock(E().mu);
  Stream* s = FindStream(stream);
  if (!s || !interleaved || frames <= 0) return 0;
  const std::size_t cap = s->ring.size() / s->channels;
  const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(frames), cap - s->count));
  for (int i = 0; i < n; ++i) {
    // The first free place behind the queue, wrapped: with capacity 8, head 6 and 3 queued it is
    // (6 + 3) % 8 = 1.
    const std::size_t at = (s->head + s->count) % cap;
    for (int c = 0; c < s->channels; ++c) s->ring[at * s->channels + c] = interleaved[i * s->channels + c];
    ++s->count;
  }
  return n;
}

// Frames the resampler has already pulled for blending are no longer counted.
int StreamQueuedFrames(int stream) {
  std::lock_guard<std::mutex> lock(E().mu);
  Stream* s = FindStream(stream);
  return s ? static_cast<int>(s->count) : 0;
}

void StreamSetVolume(int stream, float volume) {
  std::lock_guard<std::mutex> lock(E().mu);
  // A volume that is not finite mutes the stream, unlike SetVariable, which keeps the old value.
  if (Stream* s = FindStream(stream)) s->volume = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
}

// Pausing keeps the queue, and pushes are still taken until the ring is full.
void StreamPause(int stream, bool paused) {
  std::lock_guard<std::mutex> lock(E().mu);
  if (Stream* s = FindStream(stream)) s->paused = paused;
}

}  // namespace audio
