// The OK notice on the demo data's common layouts: its whole cycle from Open
// to IsClosed, the OK refused while the button still appears, a second Open
// that restarts nothing, the OK by a click on its rectangle, a box never
// opened counting as closed, and a notice of the window's full length.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "storymenu/ok_message_box.h"
#include "story_menu_fixture.h"

namespace story_menu_test {
namespace {

class OkMessageBoxTest : public StoryMenuTest {
 protected:
  void SetUp() override {
    StoryMenuTest::SetUp();
    if (HasFatalFailure()) return;
    box_.Init();
    box_.LoadAssets();
    ASSERT_NE(box_.Button().GetLayoutModel(0), nullptr) << "no OK button in the common layouts";
  }
  void TearDown() override {
    box_.Release();
    StoryMenuTest::TearDown();
  }
  // One frame as an owner runs the box.
  void Step(ButtonMask pressed = 0) {
    PollFrameInput(1.0f);
    GetPadState()->pressed = pressed;
    box_.Logic();
    box_.Animate();
    GetPadState()->pressed = 0;
    GetNamedRectTable()->TrackPointer();
  }
  bool StepUntil(const std::function<bool()>& done, int limit = 300) {
    for (int i = 0; i < limit && !done(); ++i) Step();
    return done();
  }
  bool Waiting() { return box_.Button().IsMotion(COkMsgBtn::kWaiting); }

  OkMessageBox box_;
};

TEST_F(OkMessageBoxTest, OpensWaitsForOkAndClosesOnceTheButtonHasGone) {
  EXPECT_TRUE(box_.IsClosed()) << "a box never opened does not hold its owner";
  box_.SetText("Not enough credits.");
  box_.Open();
  EXPECT_FALSE(box_.IsClosed());
  EXPECT_TRUE(box_.Button().IsMotion(COkMsgBtn::kAppear));
  EXPECT_TRUE(box_.Window().IsShown());

  // OK while the button still appears is not taken.
  Step(kButtonCross);
  EXPECT_TRUE(box_.Button().IsMotion(COkMsgBtn::kAppear));
  ASSERT_TRUE(StepUntil([&] { return Waiting(); }));
  EXPECT_STREQ(box_.Window().GetText(), "Not enough credits.");

  // A second Open while open restarts neither the window nor the button.
  box_.Open();
  EXPECT_TRUE(Waiting());
  Step();
  Step(kButtonCircle);
  EXPECT_TRUE(Waiting()) << "only OK closes the notice";

  Step(kButtonCross);
  EXPECT_TRUE(box_.Button().IsMotion(COkMsgBtn::kPressed));
  ASSERT_TRUE(StepUntil([&] { return box_.Button().IsMotion(COkMsgBtn::kDisappear); }));
  EXPECT_FALSE(box_.IsClosed()) << "not before the disappear motion has ended";
  ASSERT_TRUE(StepUntil([&] { return box_.IsClosed(); }));
  ASSERT_TRUE(StepUntil([&] { return !box_.Window().IsShown() && !box_.Button().IsShown(); }));

  // Opened again, the cycle repeats.
  box_.Open();
  EXPECT_FALSE(box_.IsClosed());
  ASSERT_TRUE(StepUntil([&] { return Waiting(); }));
  Step(kButtonCross);
  ASSERT_TRUE(StepUntil([&] { return box_.IsClosed(); }));
}

TEST_F(OkMessageBoxTest, AClickOnTheOkRectangleTakesTheOk) {
  box_.Open();
  ASSERT_TRUE(StepUntil([&] { return Waiting(); }));
  // The button's rectangle lies where the yes/no window keeps its middle
  // button, 48 units below the middle of the screen.
  PointAt(0.0f, -48.0f);
  Step();
  in_->SetMouseButton(0, true);
  Step();
  in_->SetMouseButton(0, false);
  Step();
  EXPECT_TRUE(box_.Button().IsMotion(COkMsgBtn::kPressed) || box_.Button().IsMotion(COkMsgBtn::kDisappear));
  ASSERT_TRUE(StepUntil([&] { return box_.IsClosed(); }));
}

TEST_F(OkMessageBoxTest, ANoticeOfTheWindowsFullLengthIsKeptWhole) {
  const std::string full(254, 'a');
  box_.SetText(full.c_str());
  EXPECT_EQ(std::string(box_.Window().GetText()), full);
  box_.SetText((full + "bc").c_str());
  EXPECT_EQ(std::string(box_.Window().GetText()), full) << "a longer one is cut at the window's length";
}

}  // namespace
}  // namespace story_menu_test
