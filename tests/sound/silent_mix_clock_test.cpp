// The sound engine on the device output with a silent-mix clock set, as the
// whole-game tests run it: no device is opened, and a cue plays for as long as
// that clock says, however much wall-clock time goes by.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "sound_fixture.h"

namespace {

std::atomic<std::uint64_t> g_milliseconds{0};
std::uint64_t TestClock() { return g_milliseconds.load(); }

class SilentMixClockTest : public SoundTest {
 protected:
  void SetUp() override {
    static std::vector<unsigned char> memory(8 << 20);
    g_milliseconds = 1000;
    audio::SetSilentMixClock(TestClock);
    SoundEngineInit(nullptr);
    SetSoundWorkMemory(memory.data(), static_cast<std::int32_t>(memory.size()));
    SelectFrameRate(0);
    const Bytes acf = BuildAcf(24);
    ASSERT_TRUE(SoundEngineStart(acf.data(), static_cast<std::int32_t>(acf.size())));
    ResetCueSheetSlots();
  }
  void TearDown() override {
    ResetCueSheetSlots();
    SoundEngineShutdown();
    audio::SetSilentMixClock(nullptr);
    SelectFrameRate(1);
  }
  // One frame of 1/60 s on the clock, counted as the harness counts its passes.
  static void Frame(int& passes) {
    ++passes;
    g_milliseconds = 1000 + static_cast<std::uint64_t>(passes) * 1000u / 60u;
    SoundEngineUpdate();
  }
};

TEST_F(SilentMixClockTest, ACueLastsItsLengthOnTheClockAndNotOnTheWallClock) {
  Load(0, "SYSTEM", Sheet("tone%02d", 1, 0.5f));
  const int voice = PlayCue(MakeSoundCueId(0, 0), 0, nullptr, 1.0f, 0);
  ASSERT_GE(voice, 0);

  // The clock stands still: time on the wall (longer than the cue) plays none of it.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  for (int i = 0; i < 3; ++i) SoundEngineUpdate();
  EXPECT_TRUE(IsVoiceActive(voice)) << "the wall clock or a device moved the mix";

  // Half a second is 30 frames of the clock: the cue plays through the 29th
  // and is gone within the three after it, the thirds of a millisecond adding up.
  int passes = 0;
  while (passes < 29) Frame(passes);
  EXPECT_TRUE(IsVoiceActive(voice)) << "ended early, after " << passes << " frames";
  for (int i = 0; i < 3; ++i) Frame(passes);
  EXPECT_EQ(GetVoiceState(voice), kVoiceFree) << "still playing after " << passes << " frames";
}

}  // namespace
