// The story menu's navigator in the running game on the demo data, drawn on
// OpenGL at 640 by 360, on a new game in the first slot; on the menu the
// navigator greets by the calendar, her mouth moving with the voice line;
// the bar cursor moved to the second entry brings its comment into the
// talk balloon (held against a golden image) with voice and mouth again; the
// options screen opened from the bar reloads her lip-sync tables for the
// other voice language.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/timer.h"
#include "gamedata/system_record.h"
#include "gfx/golden_support.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "portrait/facerig/facerig_anim.h"
#include "sound/sound_layer.h"
#include "storymenu/navigator_talk.h"
#include "storymenu/story_menu.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "sysmenu/options_screen.h"

namespace {

// 10 March 1970, noon: a month without calendar lines, so the menu greets
// with one of the everyday lines at once. (A January date past the first
// three days would greet with no line, and only the idle chatter twenty
// seconds later would speak.)
std::atomic<std::int64_t> g_now{(68 * 24 + 12) * 3600};
std::int64_t FakeClock() { return g_now.load(); }

// The frame with the navigator's face blacked out: she blinks and speaks on
// the face clock, which runs on the wall clock; the menu and her balloon stay.
std::vector<std::uint32_t> WithoutTheFace(std::vector<std::uint32_t> frame) {
  constexpr int kFaceLeft = 400;
  for (int y = 0; y < 360; ++y)
    for (int x = kFaceLeft; x < 640; ++x) frame[y * 640 + x] = 0xFF000000u;
  return frame;
}

NavigatorTalk& Talk() { return GetStoryMenu()->talk; }

// Passes where the navigator's voice sounded, and those where her mouth was
// open in the speaking part of the lip sync at the same time.
struct VoiceAndMouth {
  int voiced = 0;
  int together = 0;
  void Watch() {
    const FaceRigModel* model = Talk().Portrait().Holder().model;
    const bool playing = IsSoundHandlePlaying(&Talk().voice);
    bool open = false;
    if (model && model->animState && FaceRigGetLipSyncMode(model) == kLipSpeaking)
      for (float w : model->animState->lip.mouthWeight) open = open || w > 0.0f;
    voiced += playing ? 1 : 0;
    together += playing && open ? 1 : 0;
  }
};

class NavigatorGame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDemoGameInStory(game_));
    SetCalendarClock(FakeClock);
    // Only the balloon's picture is read: the rest draws nothing.
    game_.SkipDrawing(true);
  }
  void TearDown() override {
    SetCalendarClock(nullptr);
    EXPECT_EQ(game_.Finish(), 0);
  }
  // Runs until `done`, watching the navigator's voice and mouth.
  ::testing::AssertionResult Until(const char* what, const std::function<bool()>& done, VoiceAndMouth& vm) {
    return game_.RunUntil(what, done, [&](int) { vm.Watch(); });
  }
  ::testing::AssertionResult Tap(int key) { return TapStoryKey(game_, *in_, key); }

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(NavigatorGame, GreetsCommentsInHerBalloonWithVoiceAndMouthAndReloadsHerLipSyncForANewLanguage) {
  ASSERT_TRUE(RunToStoryMenuBar(game_, *in_));
  ASSERT_TRUE(Talk().LipSync().HasTables());

  // The greeting: the menu opens with it and she speaks it.
  VoiceAndMouth greeting;
  ASSERT_TRUE(Until(
      "the greeting spoken", [] { return Talk().LastLine()[0] != '\0' && !Talk().IsVoicePlaying(); }, greeting));
  EXPECT_EQ(std::string(Talk().LastLine()).substr(0, 10), "n02sys0021") << "an everyday line: " << Talk().LastLine();
  EXPECT_GT(greeting.voiced, 0) << "the greeting sounded";
  EXPECT_GT(greeting.together, 0) << "her mouth moved while it sounded";

  // The second bar entry: its comment comes once the cursor has rested, in
  // the balloon, with voice and mouth.
  ASSERT_TRUE(Tap(kKeyDown));
  VoiceAndMouth comment;
  ASSERT_TRUE(Until(
      "the comment started", [] { return std::string(Talk().LastLine()) == "n02sys002060"; }, comment));
  game_.SkipDrawing(false);
  ASSERT_TRUE(Until(
      "the balloon in", [] { return GetStoryMenu()->TalkWindow().IsLoopMotion(); }, comment));
  // "出発の前に装備を整えてね。" in the game's Shift-JIS.
  EXPECT_STREQ(GetStoryMenu()->TalkWindow().GetText(),
               "\x8Fo\x94\xAD\x82\xCC\x91O\x82\xC9\x91\x95\x94\xF5\x82\xF0\x90\xAE\x82\xA6\x82\xC4\x82\xCB\x81"
               "B");
  ASSERT_TRUE(game_.RunFrames(2));
  ASSERT_TRUE(game_.DrawWhile(true)) << "the passes up to the balloon's picture were drawn";
  EXPECT_EQ(golden::Check("navigator_balloon", WithoutTheFace(PresentedFrame()), 640, 360), "");
  game_.SkipDrawing(true);
  ASSERT_TRUE(Until(
      "the comment spoken", [] { return !Talk().IsVoicePlaying(); }, comment));
  EXPECT_GT(comment.voiced, 0);
  EXPECT_GT(comment.together, 0);

  // OPTIONS (the fifth entry): the language page changed and left reloads
  // her tables from the other language's lip-sync archive.
  const void* before = Talk().LipSync().FindData("n02sys002060");
  ASSERT_NE(before, nullptr);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(game_.RunUntil("the bar", AtStoryMenuBar));
    ASSERT_TRUE(Tap(kKeyDown));
  }
  ASSERT_TRUE(game_.RunUntil("the bar", AtStoryMenuBar));
  ASSERT_EQ(GetStoryMenu()->Bar().GetCursor(), 4);
  ASSERT_TRUE(Tap(kKeyK));
  ConfigScreen* options = GetConfigScreen();
  ASSERT_TRUE(game_.RunUntil("the options list", [options] { return options->GetState() == kConfigList; }));
  for (int i = 0; i < 9 && options->GetRowItem(options->GetCursor()) != kConfigLanguage; ++i)
    ASSERT_TRUE(Tap(kKeyDown));
  ASSERT_EQ(options->GetRowItem(options->GetCursor()), kConfigLanguage);
  ASSERT_TRUE(Tap(kKeyK));
  ASSERT_TRUE(game_.RunUntil("the language page", [options] { return options->GetState() == kConfigPage; }));
  const int language = GetVoiceLanguage();
  ASSERT_TRUE(Tap(kKeyRight));
  EXPECT_NE(GetVoiceLanguage(), language);
  ASSERT_TRUE(Tap(kKeyL));
  ASSERT_TRUE(game_.RunUntil("the voices reloaded", [options] { return options->GetState() == kConfigList; }));
  const void* after = Talk().LipSync().FindData("n02sys002060");
  EXPECT_NE(after, nullptr);
  EXPECT_NE(after, before) << "the line's envelope comes from the other archive";
}

}  // namespace
