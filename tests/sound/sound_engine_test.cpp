// The sound engine with the offline mixer: cue lookup, plays and their limits,
// ducking, category volumes, release, looping, streamed waves and 3D placement.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "sound_fixture.h"
#include "support/temp_dir.h"

namespace {

TEST_F(SoundTest, CuesAreFoundByNameAndIndex) {
  // The sheet makes 40 cues, sys00 to sys39, in bank 1. An id combines the bank with the index in
  // the sheet, so index 39 is the last valid one and 40 must give no name.
  Load(1, "SYSTEM", Sheet("sys%02d", 40));
  EXPECT_EQ(FindCueId("sys29", 1), MakeSoundCueId(1, 29));
  EXPECT_EQ(FindSheetCueId("SYSTEM", "sys00"), MakeSoundCueId(1, 0));
  EXPECT_STREQ(GetCueName(1, 39), "sys39");
  EXPECT_EQ(GetCueName(1, 40), nullptr);
  EXPECT_EQ(FindCueId("missing", 1), -1);
  EXPECT_EQ(FindCueId("sys29", 2), -1);  // no sheet in bank 2
  EXPECT_EQ(FindSheetCueId("BGM", "sys29"), -1);
}

TEST_F(SoundTest, PlaysThatCannotHappenAnswerMinusOneAndLeaveHandlesAsDocumented) {
  Load(1, "SYSTEM", Sheet("sys%02d", 40));
  // The sevens show which fields a failed play writes. An id of -1 leaves the handle alone, an id
  // in an empty bank is stored with voice -1, and an unknown name stores -1 as the id and clears
  // the flag.
  SoundHandle h{7, 7, 7};
  EXPECT_EQ(PlayCueId(-1, &h, 0), -1);
  EXPECT_EQ(h.cueId, 7);  // untouched
  EXPECT_EQ(PlayCueId(MakeSoundCueId(5, 1), &h, 0), -1);
  EXPECT_EQ(h.cueId, MakeSoundCueId(5, 1));
  EXPECT_EQ(h.voice, -1);
  EXPECT_EQ(PlayVoiceByName("nothing", &h), -1);
  EXPECT_EQ(h.cueId, -1);
  EXPECT_EQ(h.flag, 0);
  // A cue index beyond the bank plays nothing and takes no voice.
  EXPECT_EQ(PlayCue(MakeSoundCueId(1, 200), 0, nullptr, 1.0f, 0), -1);
  for (int v = 0; v < GetVoiceCount(); ++v) EXPECT_EQ(GetVoiceState(v), kVoiceFree);
}

TEST_F(SoundTest, AFullVoiceTableRefusesWithoutStoppingAnything) {
  Load(1, "SYSTEM", Sheet("sys%02d", 40, 2.0f));
  // The plays must fill the voices in order, 0, 1, 2 and so on. The 2-second cues do not end
  // meanwhile, and i % 40 keeps the index inside the sheet whatever the size of the voice table.
  for (int i = 0; i < GetVoiceCount(); ++i) ASSERT_EQ(PlayCue(MakeSoundCueId(1, i % 40), 0, nullptr, 1.0f, 0), i);
  EXPECT_EQ(PlayCue(MakeSoundCueId(1, 0), 0, nullptr, 1.0f, 0), -1);
  for (int v = 0; v < GetVoiceCount(); ++v) EXPECT_TRUE(IsVoiceActive(v)) << v;
}

// The settings load starts the engine on the load thread while the frame
// thread's update runs every frame; a second start (a new game in the same
// process) replaces the voice tables under the update's feet.
TEST_F(SoundTest, TheFrameUpdateGoesOnWhileAnotherThreadStartsTheEngineAgain) {
  // A looping cue in voice 0 gives the old tables something to lose, so the check for free voices
  // after the second start means something.
  Load(1, "SYSTEM", Sheet("sys%02d", 4, 2.0f, 0.0f, true));
  ASSERT_EQ(PlayCue(MakeSoundCueId(1, 0), 0, nullptr, 1.0f, 0), 0);
  const Bytes acf = BuildAcf(24);
  std::atomic<bool> done{false};
  bool started = false;
  std::thread loader([&] {
    started = SoundEngineStart(acf.data(), static_cast<std::int32_t>(acf.size()));
    // Set after started, and the main thread reads started only after the join, so the plain bool
    // needs no atomic of its own.
    done = true;
  });
  int updates = 0;
  // The second condition makes sure that at least one update runs even if the loader finishes
  // before the loop begins.
  while (!done.load() || updates == 0) {
    SoundEngineUpdate();
    ++updates;
  }
  loader.join();
  ASSERT_TRUE(started);
  EXPECT_TRUE(IsSoundEngineStarted());
  // The new tables hold nothing of the old start, and they play.
  for (int v = 0; v < GetVoiceCount(); ++v) EXPECT_EQ(GetVoiceState(v), kVoiceFree) << v;
  // The sheet is loaded afresh before playing. With all voices free again, the first play must
  // land in voice 0.
  ResetCueSheetSlots();
  Load(1, "SYSTEM", Sheet("sys%02d", 4));
  EXPECT_EQ(PlayCue(MakeSoundCueId(1, 2), 0, nullptr, 1.0f, 0), 0);
  SoundEngineUpdate();
  EXPECT_TRUE(IsVoiceActive(0));
}

TEST_F(SoundTest, InstanceListsEvictTheOldestOnlyWhenTheNewCuePlays) {
  // 291 cues cover the highest index used below, 269. The limits belong to particular cue indexes,
  // so the numbers in the cases cannot be changed freely.
  Load(3, "ACTSE", Sheet("se%03d", 291, 1.0f));
  struct Case {
    std::vector<int> cues;  // played in order
    int evicted;            // index into cues whose voice is stopped, -1 none
  };
  const Case cases[] = {
      {{5, 5, 5}, 0},         // list A2 holds two
      {{269, 269}, 0},        // list A0 holds one
      {{185, 185, 185}, 0},   // list B0 holds two
      {{246, 257, 264}, 0},   // the five A1 cues share two places
      {{5, 41}, -1},          // two fit
      {{100, 100, 100}, -1},  // no limit
  };
  for (const Case& c : cases) {
    std::vector<int> voices;
    for (int cue : c.cues) voices.push_back(PlayCue(MakeSoundCueId(3, cue), 0, nullptr, 1.0f, 0));
    // A short mix and an update let a stop requested by the plays take effect before the voices
    // are looked at.
    RenderRms(0.01f);
    SoundEngineUpdate();
    for (std::size_t i = 0; i < voices.size(); ++i)
      EXPECT_EQ(IsVoiceActive(voices[i]), static_cast<int>(i) != c.evicted) << "case " << c.cues[0] << " play " << i;
    // Without this, voices left from one case would take places in the lists of the next and
    // change which play is evicted.
    StopAllVoices();
    RenderRms(0.01f);
    SoundEngineUpdate();
  }
  // A play that fails evicts nothing.
  const int first = PlayCue(MakeSoundCueId(3, 269), 0, nullptr, 1.0f, 0);
  // Bank 5 is now empty, so its cue 269 cannot play. Cue 269 in bank 3 sits in a list that holds
  // one, and it must survive the failed attempt.
  ReleaseCueSheet(5);
  EXPECT_EQ(PlayCue(MakeSoundCueId(5, 269), 0, nullptr, 1.0f, 0), -1);
  EXPECT_TRUE(IsVoiceActive(first));
}

TEST_F(SoundTest, TheDuckingCueLowersTheMusicAtOnceAndItClimbsBackOver1500Ms) {
  Load(0, "BGM", Sheet("bgm%03d", 40, 8.0f, 0.0f, true));
  const int music = PlayCue(MakeSoundCueId(0, 3), kSoundKindMusic, nullptr, 1.0f, 0);
  SoundEngineUpdate();
  EXPECT_FLOAT_EQ(GetVoiceCueVolume(music), 100.0f);
  // Cue 33 is the one that triggers the ducking: the music drops from 100 to 40 within a single
  // update, with no fade on the way down.
  const int duck = PlayCue(MakeSoundCueId(0, 33), kSoundKindSe, nullptr, 1.0f, 0);
  SoundEngineUpdate();
  EXPECT_FLOAT_EQ(GetVoiceCueVolume(music), 40.0f);
  StopVoice(duck);
  SoundEngineUpdate();  // the trigger is gone: the climb starts from the ducked level
  EXPECT_FLOAT_EQ(GetVoiceCueVolume(music), 40.0f);
  // 45 frames of 1/60 s = 750 ms: half way.
  for (int i = 0; i < 45; ++i) SoundEngineUpdate();
  // The climb covers 60 points in 1500 ms, so after 750 ms the level is 40 + 60 * 750 / 1500 = 70.
  EXPECT_NEAR(GetVoiceCueVolume(music), 70.0f, 0.5f);
  // 45 + 60 frames make 1750 ms, past the end of the climb, so the level must be exactly 100 and
  // not overshoot.
  for (int i = 0; i < 60; ++i) SoundEngineUpdate();
  EXPECT_FLOAT_EQ(GetVoiceCueVolume(music), 100.0f);
}

TEST_F(SoundTest, CategoryVolumesScaleTheMixAndBadIndexesAreRefused) {
  Load(1, "SYSTEM", Sheet("sys%02d", 4, 1.0f, 0.0f, true, 3));
  PlayCue(MakeSoundCueId(1, 0), 0, nullptr, 1.0f, 0);
  // Later levels are compared as ratios to this one, so the test does not depend on how loud the
  // wave itself is.
  const float full = RenderRms(0.2f);
  EXPECT_GT(full, 0.1f);
  SetCategoryVolume(3, 0.5f);
  EXPECT_NEAR(RenderRms(0.2f) / full, 0.5f, 0.01f);
  // Both indexes lie just outside the range 0 to 23. Had either call reached a real category, a
  // volume of 0 could silence the cue; the ratio must stay at 0.5.
  SetCategoryVolume(-1, 0.0f);
  SetCategoryVolume(24, 0.0f);  // beyond the settings' 24 categories
  EXPECT_NEAR(RenderRms(0.2f) / full, 0.5f, 0.01f);
  EXPECT_FLOAT_EQ(GetCategoryVolume(3), 0.5f);
  SetCategoryVolume(3, 0.0f);
  EXPECT_EQ(RenderRms(0.1f), 0.0f);
}

TEST_F(SoundTest, ANormalStopPlaysTheAuthoredReleaseAndAnImmediateOneCutsAtOnce) {
  // The last argument gives the cues a release of 200 ms, which the render times below are chosen
  // around.
  Load(1, "SYSTEM", Sheet("sys%02d", 4, 2.0f, 200.0f));
  const int v = PlayCue(MakeSoundCueId(1, 0), 0, nullptr, 1.0f, 0);
  RenderRms(0.05f);
  StopVoice(v);
  SoundEngineUpdate();
  EXPECT_EQ(GetVoiceState(v), kVoiceStopping);
  EXPECT_GT(RenderRms(0.1f), 0.05f);  // still fading out
  // 0.1 s and 0.15 s make 250 ms since the stop, longer than the 200 ms release. The next update
  // can then free the voice.
  RenderRms(0.15f);
  SoundEngineUpdate();
  EXPECT_EQ(GetVoiceState(v), kVoiceFree);
  EXPECT_EQ(RenderRms(0.05f), 0.0f);
  // A stop of the whole cue by id with no fade also runs the release.
  const int w = PlayCue(MakeSoundCueId(1, 1), 0, nullptr, 1.0f, 0);
  EXPECT_EQ(StopCueId(MakeSoundCueId(1, 1)), 1);
  SoundEngineUpdate();
  EXPECT_EQ(GetVoiceState(w), kVoiceStopping);
}

TEST_F(SoundTest, LoopingCuesPlayOnAndOthersEndAndFreeTheirVoice) {
  Load(1, "SYSTEM", Sheet("once%02d", 2, 0.1f));
  Load(0, "BGM", Sheet("loop%02d", 2, 0.1f, 0.0f, true));
  const int once = PlayCue(MakeSoundCueId(1, 0), 0, nullptr, 1.0f, 0);
  const int loop = PlayCue(MakeSoundCueId(0, 0), 3, nullptr, 1.0f, 0);
  // 0.3 s is three times the length of either cue, so the plain one has run out and the looping
  // one has wrapped round. The update afterwards is what frees the finished voice.
  RenderRms(0.3f);
  SoundEngineUpdate();
  EXPECT_EQ(GetVoiceState(once), kVoiceFree);
  EXPECT_TRUE(IsVoiceActive(loop));
  EXPECT_GT(RenderRms(0.2f), 0.1f);
}

TEST_F(SoundTest, AStreamedSheetPlaysFromItsWaveFileAndWithoutOneOnlyLooksUp) {
  ScopedTempDir dir;
  WaveDesc w;
  w.codec = 1;  // Vorbis
  w.rate = 22050;
  // 22050 samples at 22050 Hz make one second of a half-amplitude sine, enough for the 0.3 s
  // rendered below.
  for (int i = 0; i < 22050; ++i) w.samples.push_back(0.5f * std::sin(static_cast<float>(i) * 0.2f));
  const Bytes sb = BuildSoundBank({{"stream00", 0, 0, 100.0f, 0.0f, false}});
  const Bytes awb = BuildWaveBank({w});
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Load is given its path.
  std::ofstream(dir.path() + "/s.awb", std::ios::binary)
      .write(reinterpret_cast<const char*>(awb.data()), static_cast<std::streamsize>(awb.size()));
  const Bytes acb = BuildAcb(sb, {});
  Load(0, "BGM", acb, (dir.path() + "/s.awb").c_str());
  EXPECT_GE(PlayCueByNameInBank(0, "stream00", 3, nullptr, 1.0f, 0), 0);
  EXPECT_GT(RenderRms(0.3f), 0.1f);
  // The same sheet without a wave file still answers name lookups, but a play has no samples to
  // draw on and must give -1.
  Load(5, "NOSTREAM", acb);
  EXPECT_EQ(FindCueId("stream00", 5), MakeSoundCueId(5, 0));
  EXPECT_EQ(PlayCueByNameInBank(5, "stream00", 3, nullptr, 1.0f, 0), -1);
}

TEST_F(SoundTest, SheetsWithBanksOutsideTheirBytesAreRefused) {
  const Bytes good = Sheet("x%02d", 2);
  struct Case {
    const char* what;
    // Index of a 32-bit word at the start of the sheet; the loop multiplies it by 4 to get the
    // byte to overwrite.
    int word;
    std::uint32_t value;
  };
  // Each case breaks one word and leaves the other three valid. 0xFFFFFFF0 also catches a 32-bit
  // sum that wraps: with a size of 16 or more, offset plus size would come out small and seem to
  // fit.
  const Case cases[] = {{"sound bank offset", 0, 1u << 30},
                        {"sound bank size", 1, 1u << 30},
                        {"wave bank offset", 2, 0xFFFFFFF0u},
                        {"wave bank size", 3, 1u << 30}};
  for (const Case& c : cases) {
    Bytes bad = good;
    PokeU32(bad, static_cast<std::size_t>(c.word) * 4, c.value);
    EXPECT_EQ(LoadCueSheet(6, bad.data(), static_cast<std::int32_t>(bad.size()), nullptr, 0), -1) << c.what;
    EXPECT_FALSE(HasSoundBank(6)) << c.what;
  }
  // Eight bytes hold only two of the four header words, so even a good sheet must be refused when
  // its stated size is this short.
  EXPECT_EQ(LoadCueSheet(6, good.data(), 8, nullptr, 0), -1);
}

TEST_F(SoundTest, PositionalVoicesAreFullTo1500UnitsAndSilentAt3000WithPanning) {
  Load(3, "ACTSE", Sheet("se%03d", 300, 2.0f, 0.0f, true));
  const Vec3 eye{0, 0, 0}, ahead{0, 0, 1};
  SetListener(0, &eye, &ahead, nullptr);
  struct Case {
    Vec3 at;
    float left, right;  // gains relative to an unplaced voice
  };
  // Between 1500 and 3000 units the gain falls in a straight line: at 2250 it is 1 - 750 / 1500 =
  // 0.5. The listener looks along +z, so a source at +x is heard only on the right and one at -x
  // only on the left.
  const Case cases[] = {
      {{0, 0, 1000}, 1.0f, 1.0f}, {{0, 0, 1500}, 1.0f, 1.0f}, {{0, 0, 2250}, 0.5f, 0.5f},  {{0, 0, 3000}, 0.0f, 0.0f},
      {{0, 0, 3500}, 0.0f, 0.0f}, {{1000, 0, 0}, 0.0f, 1.0f}, {{-1000, 0, 0}, 1.0f, 0.0f},
  };
  std::vector<float> ref;
  const int plain = PlayCue(MakeSoundCueId(3, 50), 0, nullptr, 1.0f, 0);
  RenderRms(0.05f, &ref);
  // The reference voice is cut before the placed plays, or it would add to their peaks.
  StopVoiceIndexNow(plain);
  audio::Render(ref.data(), 10);
  SoundEngineUpdate();
  // Samples are interleaved left and right, so starting at ch and stepping by 2 looks at one
  // channel only.
  auto peak = [](const std::vector<float>& s, int ch) {
    float p = 0;
    for (std::size_t i = static_cast<std::size_t>(ch); i < s.size(); i += 2) p = std::max(p, std::fabs(s[i]));
    return p;
  };
  const float full = peak(ref, 0);
  // full is the divisor of the ratios below; a silent reference would make them meaningless.
  ASSERT_GT(full, 0.3f);
  for (const Case& c : cases) {
    const int v = PlayCue3D(MakeSoundCueId(3, 50), &c.at, &ahead, nullptr, 1, nullptr, 1.0f, 0);
    SoundEngineUpdate();
    std::vector<float> out;
    RenderRms(0.05f, &out);
    EXPECT_NEAR(peak(out, 0) / full, c.left, 0.03f) << c.at.x << "," << c.at.z;
    EXPECT_NEAR(peak(out, 1) / full, c.right, 0.03f) << c.at.x << "," << c.at.z;
    StopVoiceIndexNow(v);
    RenderRms(0.001f);
    SoundEngineUpdate();
  }
}

TEST_F(SoundTest, PausedCuesDoNotCountAsPlayingAndResumeForEveryCaller) {
  Load(0, "BGM", Sheet("bgm%03d", 2, 2.0f, 0.0f, true));
  Load(3, "ACTSE", Sheet("se%03d", 200, 2.0f, 0.0f, true));
  const int music = PlayCue(MakeSoundCueId(0, 0), 3, nullptr, 1.0f, 0);
  const int se = PlayCue(MakeSoundCueId(3, 100), 0, nullptr, 1.0f, 0);
  const int kept = PlayCue(MakeSoundCueId(3, 101), 0, nullptr, 1.0f, 0);
  // With false as the first argument the music plays on, and the second names one cue that is left
  // running. Passing -1, as further down, spares no cue, so the one kept here is paused then.
  PauseSounds(false, MakeSoundCueId(3, 101));
  EXPECT_TRUE(IsVoiceActive(music));
  EXPECT_FALSE(IsCuePlaying(MakeSoundCueId(3, 100)));
  EXPECT_TRUE(IsVoiceActive(kept));
  ResumeSounds();
  EXPECT_TRUE(IsVoiceActive(se));
  PauseSounds(false, -1);
  EXPECT_TRUE(IsVoiceActive(music));
  EXPECT_FALSE(IsVoiceActive(kept));
  ResumeSounds();
  // The second argument decides about the music: with false it survives the stop, with true it
  // ends as well.
  StopSounds(true, false);
  SoundEngineUpdate();
  EXPECT_TRUE(IsVoiceActive(music));
  StopSounds(true, true);
  SoundEngineUpdate();
  EXPECT_FALSE(IsVoiceActive(music));
}

TEST_F(SoundTest, MusicIsRememberedStoppedAndTheBuzzerRestartsInsteadOfPilingUp) {
  Load(0, "BGM", Sheet("bgm%03d", 2, 2.0f, 0.0f, true));
  Load(1, "SYSTEM", Sheet("sys%02d", 40, 1.0f));
  EXPECT_GE(PlayBgm("bgm001", 0), 0);
  EXPECT_TRUE(HasCurrentBgm());
  EXPECT_STREQ(GetCurrentBgmName(), "bgm001");
  EXPECT_EQ(StopCurrentBgm(30), 1);
  EXPECT_FALSE(HasCurrentBgm());
  SoundEngineUpdate();
  EXPECT_FALSE(IsBgmPlaying());
  // Compares pointers, not text: the hash lookup must hand back the very name string that the bank
  // holds for cue 0.
  EXPECT_EQ(FindBgmCueName(NameHash("bgm000")), GetCueName(0, 0));
  for (int i = 0; i < 3; ++i) {
    PlaySeBuzzer();
    SoundEngineUpdate();
  }
  int buzzers = 0;
  // Cue 12 of bank 1 is the buzzer. It lasts a second, so three presses in successive updates
  // would leave three voices sounding if each press did not replace the one before.
  for (int v = 0; v < GetVoiceCount(); ++v) buzzers += IsVoicePlayingCue(v, MakeSoundCueId(1, 12)) ? 1 : 0;
  EXPECT_EQ(buzzers, 1);
}

}  // namespace
