// The room's command menu without its layout (every motion counts as ended):
// the cursor's wrap, the host's item, back, and which choices keep the menu
// on screen.
#include "net/room_command_menu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint32_t kNone = 0, kUp = 0x4, kDown = 0x10, kConfirm = 0x400, kBack = 0x200;
constexpr int kCueBuzzer = 12, kCueDecide = 29, kCueCursor = 32, kCueCancel = 36;
using Menu = net::RoomCommandMenu;

class RoomCommandMenuTest : public ::testing::Test {
 protected:
  void Start(bool host) {
    menu.Init();
    menu.Load(nullptr, host);
    menu.Open();
    menu.Step(kNone, kNone);
    ASSERT_TRUE(menu.IsChoosing());
  }
  void TearDown() override { menu.Release(); }
  // Direction keys come as repeats, the others as newly pressed.
  void Press(std::uint32_t key) {
    const bool direction = key == kUp || key == kDown;
    menu.Step(direction ? 0 : key, direction ? key : 0);
  }
  void RunOut() {
    for (int i = 0; i < 5 && !menu.IsFinished(); ++i) menu.Step(kNone, kNone);
  }

  Menu menu;
};

TEST_F(RoomCommandMenuTest, TheCursorWrapsBothWays) {
  Start(true);
  Press(kUp);
  EXPECT_EQ(menu.cursor(), 6);
  EXPECT_EQ(menu.last_cue(), kCueCursor);
  EXPECT_TRUE(menu.button(6).IsSelected());
  EXPECT_FALSE(menu.button(0).IsSelected());
  Press(kDown);
  EXPECT_EQ(menu.cursor(), 0);
  for (int i = 0; i < 3; ++i) Press(kDown);
  EXPECT_EQ(menu.cursor(), 3);
}

TEST_F(RoomCommandMenuTest, ResultsAndWhatStaysOnScreen) {
  const struct Case {
    const char* what;
    bool host;
    int moves;  // downs before the key
    std::uint32_t key;
    int result;
    int phase_after_key;
  } cases[] = {
      {"first item", false, 0, kConfirm, 1, Menu::kDecidedLeaving},
      {"last item", true, 6, kConfirm, 7, Menu::kDecidedLeaving},
      {"the host's item keeps the menu", true, 4, kConfirm, 5, Menu::kDecidedKept},
      {"back", true, 2, kBack, Menu::kCancelled, Menu::kFinished},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.host);
    for (int i = 0; i < c.moves; ++i) Press(kDown);
    Press(c.key);
    EXPECT_EQ(menu.phase(), c.phase_after_key);
    EXPECT_EQ(menu.last_cue(), c.key == kBack ? kCueDecide : kCueCancel);
    RunOut();
    ASSERT_TRUE(menu.IsFinished());
    EXPECT_EQ(menu.GetResult(), c.result);
    // The host's item ends with its button back in its loop; the others
    // leave (or, on back, never moved).
    if (c.result == 5) {
      EXPECT_TRUE(menu.button(4).IsActive());
    }
    menu.Release();
  }
}

TEST_F(RoomCommandMenuTest, ANonHostIsRefusedTheHostItemUntilItBecomesHost) {
  Start(false);
  for (int i = 0; i < 4; ++i) Press(kDown);
  Press(kConfirm);
  EXPECT_EQ(menu.last_cue(), kCueBuzzer);
  EXPECT_TRUE(menu.IsChoosing());
  EXPECT_EQ(menu.GetResult(), Menu::kCancelled);
  // Host standing handed over while the menu is open counts at once.
  menu.SetHost(true);
  Press(kConfirm);
  EXPECT_EQ(menu.phase(), Menu::kDecidedKept);
  RunOut();
  EXPECT_EQ(menu.GetResult(), 5);
}

TEST_F(RoomCommandMenuTest, ResumeAfterASubScreenTakesInputAgain) {
  Start(true);
  Press(kDown);
  Press(kConfirm);
  RunOut();
  ASSERT_EQ(menu.GetResult(), 2);
  menu.Reopen();
  menu.Step(kNone, kNone);
  EXPECT_TRUE(menu.IsChoosing());
  EXPECT_EQ(menu.cursor(), 1);
  EXPECT_EQ(menu.GetResult(), Menu::kCancelled);
  Press(kUp);
  Press(kConfirm);
  RunOut();
  EXPECT_EQ(menu.GetResult(), 1);
}

}  // namespace
