// The road a player takes to the prologue, headless on OpenGL at 640 by 360:
// the title's Story entry, an empty slot, yes to a new game, and the prologue
// plays over the harbour with the two portraits, the message window and the
// speaker's plate, held against a golden image; reading on leads the story
// scene to its menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "adv/adv_scene.h"
#include "adv/adv_script.h"
#include "core/scene.h"
#include "flow/story_scene.h"
#include "gfx/golden_support.h"
#include "graphics/screen_fade.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/portrait_system.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "sysmenu/title_scene.h"
#include "system/csystem.h"
#include "ui/notify_window.h"

namespace {

// The faces hold still: their clock does not move and their random choices
// are always the same.
std::uint32_t StillFaceClock() { return 0; }
int SameRandom() { return 16384; }

// What moves by the wall clock whatever the face clock says is left out of the
// comparison: the four eyes, which look about, and two spots of the message
// window (the page cursor and a glint over the text).
std::vector<std::uint32_t> WithoutMovingParts(std::vector<std::uint32_t> px) {
  struct Box {
    int x0, y0, x1, y1;
  };
  const Box boxes[] = {{25, 172, 70, 198},   {99, 172, 148, 198}, {495, 172, 541, 198},
                       {569, 172, 618, 198}, {58, 263, 116, 282}, {528, 263, 586, 282}};
  for (const Box& b : boxes)
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x)
        if (static_cast<std::size_t>(y * 640 + x) < px.size()) px[y * 640 + x] = 0xFF000000u;
  return px;
}

class AdvPrologueGame : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFaceClockSource(StillFaceClock);
    FaceRigSetRandomSource(SameRandom);
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    game_.UseWindowDevice();
    game_.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");  // 640 by 360
    // Only the passes that lead to the prologue's picture draw.
    game_.SkipDrawing(true);
    SetTitleCursors(0, 0, 0);
    ClearAdvRequests();
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0) << "no OpenGL 3.3 context on the offscreen window";
    ASSERT_TRUE(RunToTitleMenu(game_));
  }
  void TearDown() override {
    EXPECT_EQ(game_.Finish(), 0);
    SetFaceClockSource(nullptr);
    FaceRigSetRandomSource(nullptr);
  }
  void TapKey(int code) {
    in_->SetKey(code, true);
    ASSERT_TRUE(game_.RunFrames(2));
    in_->SetKey(code, false);
    ASSERT_TRUE(game_.RunFrames(2));
  }

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(AdvPrologueGame, ANewGamePlaysThePrologueOverItsPicturesThenReachesTheStoryMenu) {
  ASSERT_EQ(GetTitleMainCursor(), kTitleEntryStory);
  TapKey(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the slot list", [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; }));
  TapKey(kKeyK);  // the first slot is empty: a new game there?
  ASSERT_TRUE(game_.RunUntil("the new-game question", [] {
    const NotifyWinView v = NotifyWinGetView();
    return v.kind == kNotifyYesNo && v.state == 3;
  }));
  TapKey(kKeyRight);
  TapKey(kKeyK);

  // The prologue's first message, fully shown: the harbour, both portraits,
  // the message window and the plate.
  AdvController& ctl = GetAdvController();
  auto pageShown = [&ctl] {
    if (!IsAdvScenePlaying() || ctl.State() != 1 || !ctl.TextInProgress()) return false;
    CAdvTalkUi& talk = ctl.Windows().Talk();
    return talk.IsMotion(1) && talk.GetTotalCount() > 0 && talk.GetRevealedCount() >= talk.GetTotalCount() &&
           ctl.Portrait(1).DrawBox().x == AdvPortraitPlacement(1).x && IsScreenFadeClear();
  };
  // The passes draw once the scene plays, so that those leading to the
  // picture are drawn.
  ASSERT_TRUE(game_.RunUntil("the prologue's first page shown", pageShown,
                             [&](int) { game_.SkipDrawing(!IsAdvScenePlaying()); }));
  EXPECT_STREQ(GetAdvRequestName(), "adv_s000");
  EXPECT_STREQ(GetAdvScript().CurrentName(), "adv_s000");
  EXPECT_GE(ctl.CurrentBackground(), 0);
  EXPECT_EQ(ctl.PortraitCount(), 2);
  ASSERT_TRUE(game_.RunFrames(2));
  ASSERT_TRUE(game_.DrawWhile(false)) << "the passes before the picture were drawn";
  EXPECT_EQ(golden::Check("adv_prologue_game", WithoutMovingParts(PresentedFrame()), 640, 360), "");

  // Reading on: the scene ends and the story scene reaches its menu.
  int pass = 0;
  ASSERT_TRUE(game_.RunUntil(
      "the story menu", [] { return !IsAdvScenePlaying() && GetStoryFlowView().menuTask != nullptr; },
      [&](int) {
        pass = IsAdvScenePlaying() ? pass + 1 : 0;
        in_->SetKey(kKeyK, (pass & 2) != 0);
      }));
  in_->SetKey(kKeyK, false);
  EXPECT_EQ(GetCurrentScene(), kSceneStory);
}

}  // namespace
