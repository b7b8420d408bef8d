// Streamed wave banks from arbitrary bytes: the file's wave table is read when the
// bank is created, then every cue of a fixed sound bank is played from it and a
// little of the mix rendered, reading the waves from the file as it goes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "lib/sound_bank_writer.h"
#include "platform/audio/cue_engine.h"
#include "sound/sound_engine.h"

namespace {
std::string g_path;
Bytes g_acb;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  static std::vector<unsigned char> memory(4 << 20);
  SoundEngineInit(nullptr);
  SetSoundWorkMemory(memory.data(), static_cast<std::int32_t>(memory.size()));
  SetSoundOutputOffline(true);
  const Bytes acf = BuildAcf(24);
  SoundEngineStart(acf.data(), static_cast<std::int32_t>(acf.size()));
  std::vector<CueDesc> cues;
  for (int i = 0; i < 4; ++i) cues.push_back({"w" + std::to_string(i), i, 0, 100.0f, 0.0f, i == 0});
  g_acb = BuildAcb(BuildSoundBank(cues), {});
  g_path = "/tmp/fuzz_sound_awb_" + std::to_string(getpid());
  std::atexit([] { std::remove(g_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (LoadCueSheet(2, g_acb.data(), static_cast<std::int32_t>(g_acb.size()), g_path.c_str(), NameHash("BGM")) > 0) {
    for (int cue = 0; cue < 4; ++cue) PlayCue(MakeSoundCueId(2, cue), 3, nullptr, 1.0f, 0);
    static float out[2048 * 2];
    audio::Render(out, 2048);
    SoundEngineUpdate();
  }
  ReleaseCueSheet(2);
  SoundEngineUpdate();
  return 0;
}
