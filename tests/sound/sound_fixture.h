#pragma once
// The sound engine started with the offline mixer on a block of test memory, and
// small sheets built with the writers and loaded straight into bank slots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/sound_bank_writer.h"
#include "core/timer.h"
#include "platform/audio/cue_engine.h"
#include "sound/cue_sheets.h"
#include "sound/sound_engine.h"
#include "sound/sound_layer.h"

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::vector<unsigned char> memory(8 << 20);
    SoundEngineInit(nullptr);
    SetSoundWorkMemory(memory.data(), static_cast<std::int32_t>(memory.size()));
    SetSoundOutputOffline(true);
    SelectFrameRate(0);  // 60 frames a second: the mixing groups' time step
    const Bytes acf = BuildAcf(24);
    ASSERT_TRUE(SoundEngineStart(acf.data(), static_cast<std::int32_t>(acf.size())));
    ResetCueSheetSlots();
  }
  void TearDown() override {
    ResetCueSheetSlots();
    SoundEngineShutdown();
    SetSoundOutputOffline(false);
    SelectFrameRate(1);
  }

  // A sheet of `count` cues named with `pattern`: a 1 kHz tone of `seconds`.
  static Bytes Sheet(const std::string& pattern, int count, float seconds = 0.5f, float releaseMs = 0.0f,
                     bool loop = false, int category = 0) {
    WaveDesc w;
    w.rate = 48000;
    for (int i = 0; i < static_cast<int>(seconds * w.rate); ++i)
      w.samples.push_back(0.5f * std::sin(2.0f * 3.14159265f * 1000.0f * static_cast<float>(i) / 48000.0f));
    std::vector<CueDesc> cues;
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, pattern.c_str(), i);
      cues.push_back({name, 0, category, 100.0f, releaseMs, loop});
    }
    return BuildAcb(BuildSoundBank(cues), BuildWaveBank({w}));
  }

  // Loads a sheet into a slot owned by `owner`, as the load job would.
  static void Load(int slot, const char* owner, const Bytes& acb, const char* streamPath = nullptr) {
    SetCueSheetOwner(slot, NameHash(owner));
    ASSERT_EQ(LoadCueSheet(slot, acb.data(), static_cast<std::int32_t>(acb.size()), streamPath, NameHash(owner)), 1);
  }

  // Root mean square of the next `seconds` of the mix (both channels).
  static float RenderRms(float seconds, std::vector<float>* keep = nullptr) {
    std::vector<float> out(static_cast<std::size_t>(seconds * audio::kMixRate) * 2);
    audio::Render(out.data(), static_cast<int>(out.size() / 2));
    double sum = 0;
    for (float s : out) sum += static_cast<double>(s) * s;
    if (keep) *keep = out;
    return out.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / static_cast<double>(out.size())));
  }
};
