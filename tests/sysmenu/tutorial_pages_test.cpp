// Tutorial pages without their pictures: the pop-up's sequences once per save,
// dismissing only a fully shown page, the viewer's ring and its fades, and
// the gallery's single page.
#include "sysmenu/tutorial_pages.h"

#include <gtest/gtest.h>

#include <vector>

#include "gamedata/gamedata_fixture.h"
#include "gamedata/pad_layer.h"

namespace {

class TutorialPagesTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    InstallVars("bit 1 tuto_story 0\nbit 1 tuto_multi 0\n");
    ResetPadLayer();
  }
  void TearDown() override {
    ResetPadLayer();
    GameDataTest::TearDown();
  }
  static void Press(ButtonMask pressed, ButtonMask repeat = 0) {
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
  }
  // Runs the pop-up, confirming each page once it is fully shown; the pages
  // in the order they were shown.
  static std::vector<int> RunPopup(TutorialPopup& popup) {
    std::vector<int> shown;
    for (int frame = 0; frame < 400 && !popup.IsIdle(); ++frame) {
      if (shown.empty() || shown.back() != popup.Page()) shown.push_back(popup.Page());
      Press(popup.Alpha() == 1.0f ? ButtonMask{kButtonCross} : ButtonMask{0});
      popup.Update();
    }
    Press(0);
    return shown;
  }
};

TEST_F(TutorialPagesTest, PopupShowsEachSequenceOncePerSave) {
  struct Case {
    int kind;
    const char* variable;
    std::vector<int> pages;
  };
  const Case cases[] = {{0, "tuto_story", {0, 1, 2, 3, 5, 6}}, {1, "tuto_multi", {7, 8, 9, 10, 4}}};
  for (const Case& c : cases) {
    TutorialPopup popup;
    ASSERT_TRUE(popup.Start(c.kind)) << c.kind;
    EXPECT_EQ(GetGameVar(c.variable), 1) << c.kind;
    EXPECT_EQ(RunPopup(popup), c.pages) << c.kind;
    EXPECT_TRUE(popup.IsIdle());
    EXPECT_FALSE(popup.ArrowsEnabled());
    // Never again once its variable is set.
    EXPECT_FALSE(popup.Start(c.kind)) << c.kind;
    EXPECT_TRUE(popup.IsIdle());
  }
  TutorialPopup other;
  EXPECT_FALSE(other.Start(2));
  EXPECT_FALSE(other.Start(-1));
}

TEST_F(TutorialPagesTest, OnlyAFullyShownPageIsDismissed) {
  TutorialPopup popup;
  ASSERT_TRUE(popup.Start(0));
  // Confirm on every frame of the fade-in: nothing happens until the alpha is 1.
  int frames = 0;
  while (popup.Alpha() < 1.0f && frames < 30) {
    Press(kButtonCross);
    popup.Update();
    ++frames;
    if (popup.Alpha() < 1.0f) {
      EXPECT_FALSE(popup.IsClosing()) << "frame " << frames;
    }
  }
  EXPECT_GE(frames, 10) << "a fade takes ten frames";
  // The frame that reached 1 took the confirm.
  EXPECT_TRUE(popup.IsClosing());
  EXPECT_EQ(popup.QueuedPage(0), 0);
  for (int i = 0; i < 11; ++i) {
    Press(0);
    popup.Update();
  }
  EXPECT_EQ(popup.QueuedPage(0), 1);
  EXPECT_EQ(popup.Page(), 1);
  EXPECT_FALSE(popup.IsClosing());
  EXPECT_EQ(popup.QueuedPage(5), -1);
}

TEST_F(TutorialPagesTest, ViewerWrapsBothWaysAndIgnoresASecondOpen) {
  TutorialViewer viewer;
  viewer.Init();
  ASSERT_TRUE(viewer.Open(1));
  EXPECT_FALSE(viewer.Open(0));
  EXPECT_EQ(viewer.Page(), 11);
  auto settle = [&] {
    for (int i = 0; i < 30 && !(viewer.Alpha() == 1.0f && viewer.StepWord() == 0); ++i) {
      Press(0);
      viewer.Update();
    }
    Press(0);
    viewer.Update();  // the frame that reads the input
  };
  struct Step {
    ButtonMask pressed, repeat;
    int position, page;
  };
  const Step steps[] = {
      {kButtonL1, 0, 5, 16},     // back from the first: the last
      {0, kButtonRight, 0, 11},  // forward from the last: the first
      {kButtonR1, 0, 1, 12},     // forward
      {0, kButtonLeft, 0, 11},   // back
  };
  settle();
  for (const Step& s : steps) {
    Press(s.pressed, s.repeat);
    viewer.Update();
    settle();
    EXPECT_EQ(viewer.ListPosition(), s.position);
    EXPECT_EQ(viewer.Page(), s.page);
  }
  Press(kButtonCircle);
  viewer.Update();
  for (int i = 0; i < 12; ++i) {
    Press(0);
    viewer.Update();
  }
  EXPECT_TRUE(viewer.IsClosed());
  EXPECT_FALSE(viewer.ArrowsEnabled());
}

TEST_F(TutorialPagesTest, GalleryPageFadesInAndCloses) {
  TutorialPages pages;
  pages.Init();
  EXPECT_TRUE(pages.IsClosed());
  EXPECT_FALSE(pages.Close());
  ASSERT_TRUE(pages.Open(7));
  EXPECT_FALSE(pages.Open(3)) << "already shown";
  for (int i = 0; i < 12; ++i) pages.StepFade();
  EXPECT_EQ(pages.Alpha(), 1.0f);
  EXPECT_EQ(pages.Page(), 7);
  ASSERT_TRUE(pages.Close());
  EXPECT_FALSE(pages.ArrowsEnabled());
  int steps = 0;
  while (!pages.IsClosed() && steps < 20) {
    pages.StepFade();
    ++steps;
  }
  EXPECT_GE(steps, 10);
  EXPECT_LE(steps, 11);
  EXPECT_EQ(pages.Alpha(), 0.0f);
}

}  // namespace
