// The real game on the demo data with SDL's disk audio driver: the logos, the
// logo movie and the opening movie play, and at the title the mix written to the
// disk file holds music, not silence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "core/scene.h"
#include "platform/input/scripted_input.h"
#include "sound/sound_layer.h"
#include "support/game_harness.h"
#include "support/title_notice.h"

namespace {

// Root mean square of the float stereo samples written after byte `from`.
double RmsAfter(const std::string& path, std::uintmax_t from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t n = bytes.size() / sizeof(float);
  if (n == 0) return 0.0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    float s;
    std::memcpy(&s, bytes.data() + i * sizeof(float), sizeof s);
    sum += static_cast<double>(s) * s;
  }
  return std::sqrt(sum / static_cast<double>(n));
}

struct ErrorCount {
  ErrorCount() { LogSetHook(&Hook, this); }
  ~ErrorCount() { LogSetHook(nullptr, nullptr); }
  static void Hook(LogLevel level, const char* tag, const char* message, void* user) {
    if (level != LogLevel::Error || std::string(tag) == "draw2d") return;
    auto* self = static_cast<ErrorCount*>(user);
    ++self->errors;
    self->last = message;
  }
  int errors = 0;
  std::string last;
};

TEST(TitleMusicGame, TheTitlePlaysItsMusicThroughTheMixer) {
  ScopedScriptedInput in;
  GameHarness game;
  ErrorCount log;
  const std::string audio = game.work_dir() + "/mix.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
  // The disk driver writes at the pace of real time (its default delay): with
  // no delay it fills the disk as fast as it can while the boot runs.
  unsetenv("SDL_DISKAUDIODELAY");
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  ASSERT_EQ(game.Start(), 0);

  std::vector<int> scenes;
  ASSERT_TRUE(game.RunUntil("the title", [&] {
    const int scene = GetCurrentScene();
    if (scenes.empty() || scenes.back() != scene) scenes.push_back(scene);
    return scene == kSceneTitle;
  }));
  // The music starts once the title's add-on notice is over.
  ASSERT_TRUE(RunPastAddOnNotice(game));
  ASSERT_TRUE(game.RunUntil("the title's music", [] { return IsBgmPlaying(); }));
  EXPECT_EQ(scenes, (std::vector<int>{0, kSceneBoot, kSceneLogo, kSceneOpeningMovie, kSceneTitle}));
  EXPECT_STREQ(GetCurrentBgmName(), "bgm001");
  ASSERT_TRUE(std::filesystem::exists(audio));
  const std::uintmax_t titleStart = std::filesystem::file_size(audio);
  // A quarter of a second of the mix after the music started, however slowly
  // the audio thread runs on a busy machine.
  const std::uintmax_t quarter = 48000 / 4 * 2 * sizeof(float);
  ASSERT_TRUE(game.RunUntil(
      "a quarter of a second of mixed title music",
      [&] { return std::filesystem::file_size(audio) > titleStart + quarter; }, {}, 60.0));
  EXPECT_GT(RmsAfter(audio, titleStart), 0.02);
  EXPECT_EQ(log.errors, 0) << log.last;
  EXPECT_EQ(game.Finish(), 0);
  unsetenv("SDL_DISKAUDIOFILE");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
