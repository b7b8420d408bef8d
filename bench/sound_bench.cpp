// Mixing 32 voices at 48 kHz (half 16-bit PCM at 22.05 kHz, half Ogg Vorbis at
// 44.1 kHz stereo, all looping and half of them placed in 3D), reported as a
// ratio to real time; and decoding a 960 x 544 movie, in frames per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/log.h"
#include "lib/movie_writer.h"
#include "lib/sound_bank_writer.h"
#include "platform/audio/cue_engine.h"
#include "platform/movie/movie_decoder.h"
#include "sound/sound_engine.h"

namespace {

// Setup and shutdown run outside the timed loop, which only renders. The library may call this
// function several times with growing iteration counts, so each call starts the engine and shuts
// it down again.
void BM_Mix32Voices(benchmark::State& state) {
  LogSetLevel(LogLevel::Error);
  // Static, so the 8 MiB block is allocated once and outlives every engine run that is given its
  // pointer.
  static std::vector<unsigned char> memory(8 << 20);
  SoundEngineInit(nullptr);
  SetSoundWorkMemory(memory.data(), static_cast<std::int32_t>(memory.size()));
  SetSoundOutputOffline(true);
  const Bytes acf = BuildAcf(24);
  SoundEngineStart(acf.data(), static_cast<std::int32_t>(acf.size()));
  WaveDesc pcm, vorbis;
  pcm.rate = 22050;
  for (int i = 0; i < 22050; ++i) pcm.samples.push_back(0.2f * std::sin(static_cast<float>(i) * 0.1f));
  vorbis.codec = 1;
  vorbis.rate = 44100;
  vorbis.channels = 2;
  // Both channels are interleaved, so one second takes 44100 * 2 values.
  for (int i = 0; i < 44100 * 2; ++i) vorbis.samples.push_back(0.2f * std::sin(static_cast<float>(i) * 0.03f));
  std::vector<CueDesc> cues;
  // Even cues play the PCM wave, odd ones the Vorbis wave.
  for (int i = 0; i < 32; ++i) cues.push_back({"v" + std::to_string(i), i % 2, 0, 100.0f, 0.0f, true});
  const Bytes acb = BuildAcb(BuildSoundBank(cues), BuildWaveBank({pcm, vorbis}));
  LoadCueSheet(1, acb.data(), static_cast<std::int32_t>(acb.size()), nullptr, 0);
  const Vec3 front{0, 0, 1};
  for (int i = 0; i < 32; ++i) {
    const Vec3 at{static_cast<float>(i * 100 - 1600), 0, 500};
    // Testing i % 4 rather than i % 2 splits both codecs evenly: of cues 0 to 3, 0 (PCM) and 1
    // (Vorbis) are placed, 2 and 3 are not.
    if (i % 4 < 2)
      PlayCue3D(MakeSoundCueId(1, i), &at, &front, nullptr, 1, nullptr, 1.0f, 0);
    else
      PlayCue(MakeSoundCueId(1, i), 0, nullptr, 1.0f, 0);
  }
  SoundEngineUpdate();
  // 1024 frames at 48 kHz last about 21.3 ms, so an iteration of 0.213 ms reports roughly 100.
  constexpr int kFrames = 1024;
  std::vector<float> out(kFrames * 2);
  for (auto _ : state) {
    audio::Render(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
  // Seconds of sound mixed per second of work.
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames / audio::kMixRate,
                                                    benchmark::Counter::kIsRate);
  SoundEngineShutdown();
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMicrosecond);

void BM_DecodeMovie(benchmark::State& state) {
  LogSetLevel(LogLevel::Error);
  // The process id keeps concurrent runs from sharing a file.
  const std::string path = "/tmp/bench_movie_" + std::to_string(getpid()) + ".mp4";
  WriteDemoMovie(path, 960, 544, 30, 60, 0x3a5fcd, 440.0f);
  std::vector<std::uint8_t> pixels;
  std::int64_t frames = 0;
  for (auto _ : state) {
    // Opening is timed too, once per iteration. If it fails, the inner loop is skipped and no
    // frames are counted.
    auto d = movie::MovieDecoder::Open(path.c_str());
    double t;
    while (d && d->DecodeNextFrame(&pixels, &t)) ++frames;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  // Removed only after the loop, since each iteration reopens the path.
  std::remove(path.c_str());
}
BENCHMARK(BM_DecodeMovie)->Unit(benchmark::kMillisecond);

}  // namespace
