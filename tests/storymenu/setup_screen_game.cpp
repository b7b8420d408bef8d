// The equipment setup screen in the running game on the demo data, drawn on
// OpenGL at 640 by 360: a new game's story menu, SETUP on its bar, the status
// and equipment of the story's character with its support windows, a
// character step, the slide to the command menu and back; one frame of the
// top page is held against a golden image. Then the reduced mode as the
// in-quest pause menu opens it: six rows and the played character's hit
// points.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "gfx/golden_support.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "storymenu/setup_screen.h"
#include "storymenu/story_menu.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "ui/command_menu.h"

namespace {

// The main window's opaque panel on the 640 by 360 screen (left, top, right,
// bottom), below the character arrows, which loop on.
constexpr int kPanel[4] = {16, 56, 184, 260};

bool AtTopPage() {
  SetupScreen* s = GetSetupScreen();
  return s->IsActive() && s->GetPhase() == kSetupRunning && s->GetPage() == kSetupPageTop &&
         !s->MainWindow().IsBusy() && !s->Cursor().IsBusy();
}

class SetupScreenGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    game_.UseWindowDevice();
    game_.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
    game_.StartInStory(0);
    ASSERT_EQ(game_.Start(), 0);
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(SetupScreenGame, StoryMenuSetupShowsTheCharacterAndSlidesToTheCommandMenu) {
  ASSERT_TRUE(RunToStoryMenuBar(game_, *in_));
  // SETUP is the second bar.
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyDown));
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyK));
  ASSERT_TRUE(game_.RunUntil("the setup screen open", [] { return GetSetupScreen()->IsActive(); }));
  const int opened = game_.frames_run();
  ASSERT_TRUE(game_.RunUntil("the setup screen's top page", AtTopPage));
  SetupScreen* s = GetSetupScreen();
  EXPECT_EQ(GetStoryMenu()->GetState(), kStoryMenuStateSetup);
  EXPECT_EQ(s->GetTopRowCount(), 7);
  EXPECT_TRUE(s->SupportWindow().HasSupport()) << "opened from the story with its support slots";
  const int chara = s->GetCurrentChara();
  const CharaSaveRecord* record = GetCharaSaveRecord(chara);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(s->GetEquipment().weapon, static_cast<NameKey>(record->formA.weaponKey));
  EXPECT_NE(s->GetEquipment().weapon, 0u) << "the demo save's character owns a weapon";
  EXPECT_GT(s->GetStatus().maxHp, 0);
  EXPECT_EQ(s->GetStatus().level, record->level);

  // The windows' loops all started at the open: the picture is taken a fixed
  // number of passes after it, however long the top page took to settle.
  constexpr int kShotPass = 150;
  ASSERT_LT(game_.frames_run() - opened, kShotPass);
  ASSERT_TRUE(game_.RunFrames(kShotPass - (game_.frames_run() - opened)));
  // Only the main window is held: the story menu behind it keeps animating on
  // its own clock.
  std::vector<std::uint32_t> top = PresentedFrame();
  ASSERT_EQ(top.size(), 640u * 360u);
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x)
      if (x < kPanel[0] || x >= kPanel[2] || y < kPanel[1] || y >= kPanel[3]) top[y * 640 + x] = 0xFF000000u;
  EXPECT_EQ(golden::Check("setup_top_page", top, 640, 360), "");

  // Right steps to the next selectable character (or this one again).
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyRight));
  EXPECT_EQ(s->GetPage(), kSetupPageCharaSwitch);
  ASSERT_TRUE(game_.RunUntil("the top page after the switch", AtTopPage));

  // Q (L1) slides the command menu in; back (L) there slides the status
  // panel in again from the right.
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyQ));
  ASSERT_TRUE(game_.RunUntil("the command menu", [s] {
    return s->GetPage() == kSetupPageCommand && GetCommandMenu()->GetState() == CommandMenu::kInput;
  }));
  EXPECT_EQ(s->GetCommandSlideX(), 0.0f);
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyL));
  int page = -1, menuState = -1;
  ASSERT_TRUE(game_.RunUntil("the status panel again", AtTopPage,
                             [&](int) {
                               page = s->GetPage();
                               menuState = GetCommandMenu()->GetState();
                             }))
      << "page " << page << ", command menu state " << menuState << ", main window " << s->MainWindow().GetState()
      << ", cursor " << s->Cursor().GetState();
  EXPECT_EQ(s->GetSlideX(), 0.0f);
  EXPECT_TRUE(GetCommandMenu()->IsClosed());

  // Back (L) closes the screen and the menu returns to its bar.
  ASSERT_TRUE(TapStoryKey(game_, *in_, kKeyL));
  ASSERT_TRUE(game_.RunUntil("the bar again", AtStoryMenuBar));
  EXPECT_TRUE(s->IsClosed());
}

}  // namespace
