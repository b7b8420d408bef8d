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
#include "platform/gfx/device.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "portrait/portrait_system.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "sysmenu/title_scene.h"
#include "system/csystem.h"
#include "ui/notify_window.h"

namespace {

// The frame last presented, opaque.
std::vector<std::uint32_t> LastFrame() {
  std::vector<std::uint32_t> px;
  gfx::Device* dev = GetRenderDevice();
  gfx::Surface* back = nullptr;
  if (dev->GetRenderTarget(0, &back) != gfx::kOk) return px;
  dev->Finish();
  EXPECT_EQ(dev->ReadSurface(back, &px), gfx::kOk);
  back->Release();
  for (std::uint32_t& p : px) p |= 0xFF000000u;  // the window may keep no alpha
  return px;
}

// The faces hold still: their clock does not move.
std::uint32_t StillFaceClock() { return 0; }

class AdvPrologueGame : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFaceClockSource(StillFaceClock);
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    game_.UseWindowDevice();
    game_.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");  // 640 by 360
    SetTitleCursors(0, 0, 0);
    ClearAdvRequests();
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0) << "no OpenGL 3.3 context on the offscreen window";
    ASSERT_TRUE(RunToTitleMenu(game_));
  }
  void TearDown() override {
    EXPECT_EQ(game_.Finish(), 0);
    SetFaceClockSource(nullptr);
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
  ASSERT_TRUE(game_.RunUntil("the prologue's first page shown", pageShown));
  EXPECT_STREQ(GetAdvRequestName(), "adv_s000");
  EXPECT_STREQ(GetAdvScript().CurrentName(), "adv_s000");
  EXPECT_GE(ctl.CurrentBackground(), 0);
  EXPECT_EQ(ctl.PortraitCount(), 2);
  ASSERT_TRUE(game_.RunFrames(2));
  EXPECT_EQ(golden::Check("adv_prologue_game", LastFrame(), 640, 360), "");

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
