#include "storymenu/setup_screen.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ItemAccess, SetupPanelTestsAndEditRows) {
  SetupScreen screen;
  SetupWindow window;
  EXPECT_FALSE(screen.IsPanelState25());
  EXPECT_FALSE(SetupScreen::IsWindowState6(window));
  screen.panelState = 25;
  window.state = 6;
  EXPECT_TRUE(screen.IsPanelState25());
  EXPECT_TRUE(SetupScreen::IsWindowState6(window));
  window.state = 25;
  EXPECT_FALSE(SetupScreen::IsWindowState6(window));

  // Edit rows 1..9 land in values A, angles and values B.
  for (int row = 1; row <= 9; ++row) {
    if (row <= 3)
      screen.SetEditValueA(row - 1, row * 10);
    else if (row <= 6)
      screen.SetEditAngle(row - 4, row * 10);
    else
      screen.SetEditValueB(row - 7, row * 10);
  }
  const SetupScreen expected{25, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}};
  EXPECT_EQ(std::memcmp(screen.editValueA, expected.editValueA, sizeof screen.editValueA), 0);
  EXPECT_EQ(std::memcmp(screen.editAngle, expected.editAngle, sizeof screen.editAngle), 0);
  EXPECT_EQ(std::memcmp(screen.editValueB, expected.editValueB, sizeof screen.editValueB), 0);

  // An index past the three values is refused instead of writing beyond them.
  screen.SetEditAngle(3, 359);
  screen.SetEditValueB(-1, 7);
  EXPECT_EQ(std::memcmp(&screen, &expected, sizeof screen), 0);
}

// The previewed character steps within its form and wraps; the other form
// is 14 apart.
TEST(SetupScreenChara, StepsWithinTheFormAndTogglesTheOther) {
  struct Case {
    int32_t from;
    void (SetupScreen::*step)();
    int32_t to;
  };
  const Case cases[] = {
      {0, &SetupScreen::NextChara, 1},        {13, &SetupScreen::NextChara, 0},  {0, &SetupScreen::PrevChara, 13},
      {27, &SetupScreen::NextChara, 14},      {14, &SetupScreen::PrevChara, 27}, {3, &SetupScreen::ToggleTransform, 17},
      {17, &SetupScreen::ToggleTransform, 3},
  };
  for (const Case& c : cases) {
    SetupScreen screen;
    screen.currentChara = c.from;
    (screen.*c.step)();
    EXPECT_EQ(screen.GetCurrentChara(), c.to) << c.from;
  }
}
