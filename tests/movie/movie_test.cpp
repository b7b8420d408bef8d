// Movies without a window: decoding a generated clip (frames, first picture, sound,
// end), refused files, the volume mapping, and the movie task's states with its
// skip delay.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "asset/asset_directory.h"
#include "core/config.h"
#include "core/timer.h"
#include "lib/fnm_writer.h"
#include "lib/movie_writer.h"
#include "movie/cmovie.h"
#include "platform/movie/movie_decoder.h"
#include "platform/movie/movie_path.h"
#include "support/temp_dir.h"

namespace {

// Checks movies at three depths on a clip of 12 pictures at 10 a second, which the fixture writes
// into a temporary folder before each of its tests. The decoder is pulled picture by picture, the
// playback object hands over pictures as its clock is advanced, and the movie task is stepped once
// per frame through StepMovieRun. The task finds the clip by group and name hash, so the asset
// table has to be merged before the first step. Its tests share the one movie behind GetMovie(),
// which TearDown releases.
constexpr int kW = 160, kH = 96, kFps = 10, kFrames = 12;
constexpr std::uint32_t kColour = 0x3a5fcd;

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteDemoMovie(dir_.path() + "/clip.mp4", kW, kH, kFps, kFrames, kColour, 440.0f));
  }
  std::string Clip() const { return dir_.path() + "/clip.mp4"; }
  ScopedTempDir dir_;
};

TEST_F(MovieTest, AGeneratedClipDecodesEveryFrameItsPictureAndItsSoundThenEnds) {
  auto d = movie::MovieDecoder::Open(Clip().c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->info().width, kW);
  EXPECT_EQ(d->info().height, kH);
  EXPECT_NEAR(d->info().fps, kFps, 0.01);
  EXPECT_NEAR(d->info().duration, static_cast<double>(kFrames) / kFps, 0.05);
  ASSERT_TRUE(d->info().hasAudio);
  double energy = 0;
  long samples = 0;
  // The sink counts n in stereo pairs, so it reads 2n floats. It has to be set before the loop:
  // the DecodeNextFrame calls there are what bring the sound along with the pictures.
  d->SetAudioSink([&](const float* f, int n) {
    for (int i = 0; i < n * 2; ++i) energy += static_cast<double>(f[i]) * f[i];
    samples += n;
  });
  std::vector<std::uint8_t> first, pixels, expected(static_cast<std::size_t>(kW) * kH * 4);
  double t = -1;
  int frames = 0;
  while (d->DecodeNextFrame(&pixels, &t)) {
    if (frames == 0) first = pixels;
    ++frames;
  }
  EXPECT_EQ(frames, kFrames);
  // The call that ended the loop returned false and must leave t alone: it still holds the time of
  // the twelfth picture, 11 / 10 = 1.1 s.
  EXPECT_NEAR(t, static_cast<double>(kFrames - 1) / kFps, 0.01);
  EXPECT_FALSE(d->DecodeNextFrame(&pixels, &t));
  // The first picture as drawn, within the loss of the encoding.
  DrawDemoMovieFrame(0, kW, kH, kColour, expected.data());
  ASSERT_EQ(first.size(), expected.size());
  double error = 0;
  // Bytes are promoted to int before the subtraction, so a darker decoded pixel gives a negative
  // difference for abs instead of wrapping round. The limit of 6 is a mean over all four bytes of
  // every pixel.
  for (std::size_t i = 0; i < first.size(); ++i) error += std::abs(first[i] - expected[i]);
  EXPECT_LT(error / static_cast<double>(first.size()), 6.0);
  // A low mean could hide a misplaced or miscoloured picture, so two single pixels are compared as
  // well. The fourth byte is left out here.
  for (const auto& [x, y] : {std::pair{80, 60}, std::pair{12, 12}}) {
    const std::size_t at = (static_cast<std::size_t>(y) * kW + x) * 4;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(first[at + c], expected[at + c], 40) << x << "," << y;
  }
  // 1.2 s at 48000 a second is 57600 pairs; more than half of that, 28800, is required. A sine
  // with a peak of 0.3 has a root mean square of about 0.21, so the 0.1 below separates sound from
  // silence.
  EXPECT_GT(samples, 48000 * kFrames / kFps / 2);
  EXPECT_GT(std::sqrt(energy / (2.0 * static_cast<double>(samples))), 0.1);  // the 0.3 tone
}

TEST_F(MovieTest, PlaybackDecodesIntoTheBuffersOfFramesAlreadyShown) {
  auto p = movie::MoviePlayback::Start(Clip().c_str(), 0.0f);
  ASSERT_NE(p, nullptr);
  std::vector<std::uint8_t> frame;
  std::set<const std::uint8_t*> buffers;
  int taken = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Pictures arrive from another thread, so an empty TakeFrame is retried after a short sleep
  // without moving the clock. The time limit turns a stalled decoder into a failed count instead
  // of a hang.
  while (taken < kFrames && std::chrono::steady_clock::now() < deadline) {
    if (!p->TakeFrame(&frame)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    ++taken;
    buffers.insert(frame.data());
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(kW) * kH * 4);
    // Moves the clock by one picture, 0.1 s, so that the next one falls due.
    p->Advance(1.0 / kFps);
  }
  EXPECT_EQ(taken, kFrames);
  // The frames queued ahead, the one being decoded and the caller's: every
  // later frame reuses one of these buffers instead of a new allocation.
  EXPECT_LE(buffers.size(), 8u);
}

TEST_F(MovieTest, FilesThatAreNotMoviesAreRefused) {
  // The temporary stream closes at the end of this statement, so the text is on disk before Open
  // reads it.
  std::ofstream(dir_.path() + "/text.mp4") << "not a movie at all";
  EXPECT_EQ(movie::MovieDecoder::Open((dir_.path() + "/text.mp4").c_str()), nullptr);
  EXPECT_EQ(movie::MovieDecoder::Open((dir_.path() + "/missing.mp4").c_str()), nullptr);
  EXPECT_EQ(movie::MoviePlayback::Start((dir_.path() + "/missing.mp4").c_str(), 1.0f), nullptr);
}

TEST(MoviePath, ShiftJisPathsConvertAndLongOnesAreRefusedNotCut) {
  char out[movie::kMoviePathCapacity];
  // The second byte of some of these two-byte characters is 0x5b, which alone would be an ASCII
  // bracket, so the conversion has to work on pairs. Four characters of two bytes become four of
  // three.
  ASSERT_TRUE(movie::ConvertMoviePath("data/\x83\x80\x81\x5b\x83\x72\x81\x5b.mp4", out, sizeof out));
  EXPECT_STREQ(out, "data/\xe3\x83\xa0\xe3\x83\xbc\xe3\x83\x93\xe3\x83\xbc.mp4");
  const std::string longest(127, 'a'), tooLong(128, 'a');
  EXPECT_TRUE(movie::ConvertMoviePath(longest.c_str(), out, sizeof out));
  EXPECT_FALSE(movie::ConvertMoviePath(tooLong.c_str(), out, sizeof out));
  // A refusal must also empty the buffer, which still held the 127 letters of the call before.
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(movie::ConvertMoviePath("bad \x81", out, sizeof out));
}

TEST(MovieVolume, TheSettingMapsToHundredthsOfADecibel) {
  // The scale is not one straight line: halfway between -10000 and -300 would be -5150, but 50
  // gives -2150. Settings below zero count as zero.
  const std::pair<int, int> cases[] = {{0, -10000}, {50, -2150}, {100, -300}, {-5, -10000}};
  for (const auto& [setting, units] : cases) EXPECT_EQ(MovieVolumeUnits(setting), units) << setting;
  // The lowest value must give exact silence, where the decibel formula would leave 0.00001. For
  // -300, which is -3 dB, the formula holds: 10^(-3/20) = 0.7079.
  EXPECT_EQ(MovieVolumeGain(-10000), 0.0f);
  EXPECT_NEAR(MovieVolumeGain(-300), 0.7079f, 0.001f);
}

class MovieRunTest : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    InitDataRoots();
    std::filesystem::create_directories("data/movie");
    std::filesystem::copy_file(Clip(), "data/movie/logo.mp4");
    AssetDirectoryInit();
    // The second sub key is what the tests hash into run.key, and the LOGO group of the table
    // answers to kMovieGroupLogo.
    FnmEntryDesc e;
    e.subKey[0] = "MOVIE";
    e.subKey[1] = "TESTLOGO";
    e.fileName = "logo";
    e.relativePath = "movie/logo.mp4";
    const Bytes table = BuildFnm({{"LOGO", {e}}});
    ASSERT_TRUE(MergeFnmTable(table.data(), table.size(), nullptr, "movie.fnm"));
    SetMovieWindowActive(1);
    SelectFrameRate(0);  // the movie clock moves 1/60 s a frame
  }
  void TearDown() override {
    SelectFrameRate(1);
    GetMovie().Release();
    AssetDirectoryRelease();
  }
  // Frames until the run ends, pressing `input` from frame `pressFrom` on; -1 beyond `limit`.
  static int RunFor(MovieRun& run, std::uint32_t input, int pressFrom, int limit) {
    // Frames count from 0 in each call, pressFrom included. A run that returns -1 keeps its state,
    // so a later call carries on with it.
    for (int frame = 0; frame < limit; ++frame)
      if (StepMovieRun(run, frame >= pressFrom ? input : 0, 1.0f)) return frame;
    return -1;
  }
};

TEST_F(MovieRunTest, TheMoviePlaysToItsEndOrIsSkippedOnceItsDelayHasPassed) {
  struct Case {
    const char* what;
    bool skippable;
    float delay;
    std::uint32_t input;
    int pressFrom;
    int endsNear;  // frame
  };
  // 1.2 s at 60 frames a second: 72 frames, plus the frames of the start.
  const Case cases[] = {
      {"played to the end", true, 0, 0, 0, 75},          {"START at once", true, 0, 0x2, 0, 3},
      {"cross after the delay", true, 30, 0x400, 0, 33}, {"other buttons do nothing", true, 0, 0x1, 0, 75},
      {"not skippable", false, 0, 0x2, 0, 75},
  };
  for (const Case& c : cases) {
    MovieRun run;
    run.group = kMovieGroupLogo;
    run.key = NameHash("TESTLOGO");
    run.skippable = c.skippable;
    run.skipDelay = c.delay;
    const int end = RunFor(run, c.input, c.pressFrom, 400);
    // The tolerance still catches a run that never ends: -1 is 4 away from the smallest expected
    // frame, 3. With the delay of 30 the button is down from frame 0 but takes effect only near
    // frame 33.
    EXPECT_NEAR(end, c.endsNear, 3) << c.what;
    EXPECT_TRUE(GetMovie().IsFinished()) << c.what;
  }
}

TEST_F(MovieRunTest, AMissingEntryEndsTheTaskAndAnInactiveWindowWaitsOrPauses) {
  MovieRun missing;
  missing.group = kMovieGroupLogo;
  missing.key = NameHash("NOSUCHLOGO");
  EXPECT_GE(RunFor(missing, 0, 0, 5), 0);

  MovieRun run;
  run.group = kMovieGroupLogo;
  run.key = NameHash("TESTLOGO");
  SetMovieWindowActive(0);
  EXPECT_EQ(RunFor(run, 0, 0, 20), -1);
  EXPECT_EQ(run.state, 3);  // waits for the window before starting
  SetMovieWindowActive(1);
  EXPECT_EQ(RunFor(run, 0, 0, 20), -1);
  EXPECT_EQ(run.state, 5);
  SetMovieWindowActive(0);  // paused: the clock stands, the task keeps waiting
  // 200 frames are far more than the rest of the 72-frame clip, so a clock that kept running would
  // have ended the run here.
  EXPECT_EQ(RunFor(run, 0, 0, 200), -1);
  SetMovieWindowActive(1);
  EXPECT_GE(RunFor(run, 0, 0, 100), 0);
}

}  // namespace
