// Global sound settings from arbitrary bytes: the engine starts or refuses them,
// and a started engine plays and shuts down cleanly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/log.h"
#include "sound/sound_engine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<unsigned char> memory(1 << 20);
  SoundEngineInit(nullptr);
  SetSoundWorkMemory(memory.data(), static_cast<std::int32_t>(memory.size()));
  SetSoundOutputOffline(true);
  std::vector<std::uint8_t> copy(data, data + size);
  SoundEngineStart(copy.data(), static_cast<std::int32_t>(copy.size()));
  for (int c = -1; c < 70; ++c) SetCategoryVolume(c, 0.5f);
  SoundEngineUpdate();
  SoundEngineShutdown();
  return 0;
}
