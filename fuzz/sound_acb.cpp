// Cue sheets from arbitrary bytes: the sheet header, the sound bank and the
// in-memory wave bank are read, every cue is looked up and played, and a little
// of the mix is rendered (PCM and Vorbis decoding) before the sheet is released.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/log.h"
#include "lib/sound_bank_writer.h"
#include "platform/audio/cue_engine.h"
#include "sound/sound_engine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  static std::vector<unsigned char> memory(4 << 20);
  SoundEngineInit(nullptr);
  SetSoundWorkMemory(memory.data(), static_cast<std::int32_t>(memory.size()));
  SetSoundOutputOffline(true);
  const Bytes acf = BuildAcf(24);
  SoundEngineStart(acf.data(), static_cast<std::int32_t>(acf.size()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> copy(data, data + size);
  if (LoadCueSheet(1, copy.data(), static_cast<std::int32_t>(copy.size()), nullptr, NameHash("ACTSE")) > 0) {
    for (int cue = 0; cue < 64; ++cue) {
      const char* name = GetCueName(1, cue);
      if (!name) break;
      FindCueId(name, 1);
      PlayCue(MakeSoundCueId(1, cue), 0, nullptr, 1.0f, 0);
    }
    static float out[2048 * 2];
    audio::Render(out, 2048);
    SoundEngineUpdate();
  }
  ReleaseCueSheet(1);
  SoundEngineUpdate();
  return 0;
}
