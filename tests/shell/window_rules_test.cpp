// The main window's rules without a window: placement per screen type,
// the delayed focus loss, the display-mode change machine and the error box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmain.h"
#include "core/task.h"
#include "system/csystem.h"
#include "core/config.h"
#include "cwindow.h"
#include "platform/window/window.h"

TEST(WindowPlacement, StyleFitFlagAndCentring) {
  const FrameInsets none{};
  // The frame adds 3 + 3 to the width and 26 + 3 to the height, so a 1280 x 720 client becomes
  // 1286 x 749 outside.
  const FrameInsets frame{3, 26, 3, 3};
  struct Case {
    const char* name;
    int desk_w, desk_h, client_w, client_h, type;
    FrameInsets insets;
    WindowStyle style;
    // fit is expected only for types 1 and 2 on a desktop that is not exactly 16:9. The test is
    // exact: 1366 x 768 gives 768 * 16 = 12288 against 1366 * 9 = 12294, so it counts as
    // different.
    bool fit, topmost;
    int x, y, outer_w, outer_h;
  };
  // Centring uses the outer size: (1920 - 1286) / 2 = 317 and (1080 - 749) / 2 = 165, rounded
  // down. A 1606 x 929 window on a 1366 x 768 desktop would start at a negative position, so 0,0
  // is expected instead. Popup windows ignore the insets, and their outer size equals the client
  // size.
  const Case cases[] = {
      {"window centred", 1920, 1080, 1280, 720, 0, none, WindowStyle::Captioned, false, false, 320, 180, 1280, 720},
      {"window frame counts", 1920, 1080, 1280, 720, 0, frame, WindowStyle::Captioned, false, false, 317, 165, 1286,
       749},
      {"window never fits", 1920, 1200, 1280, 720, 0, none, WindowStyle::Captioned, false, false, 320, 240, 1280, 720},
      {"larger than desktop at 0,0", 1366, 768, 1600, 900, 0, frame, WindowStyle::Captioned, false, false, 0, 0, 1606,
       929},
      {"borderless 16:10 fits", 1920, 1200, 1920, 1200, 2, frame, WindowStyle::Popup, true, true, 0, 0, 1920, 1200},
      {"borderless 16:9 no fit", 1920, 1080, 1920, 1080, 2, frame, WindowStyle::Popup, false, true, 0, 0, 1920, 1080},
      {"full screen 4:3 fits", 1024, 768, 1024, 768, 1, none, WindowStyle::Popup, true, true, 0, 0, 1024, 768},
      {"full screen 1366x768 is not 16:9", 1366, 768, 1366, 768, 1, none, WindowStyle::Popup, true, true, 0, 0, 1366,
       768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowPlacement p = ComputeWindowPlacement(c.desk_w, c.desk_h, c.client_w, c.client_h, c.type, c.insets);
    EXPECT_EQ(p.style, c.style);
    EXPECT_EQ(p.fit, c.fit);
    EXPECT_EQ(p.topmost, c.topmost);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.outer_width, c.outer_w);
    EXPECT_EQ(p.outer_height, c.outer_h);
  }
}

namespace {

// every takes a value each time a focus state is applied, even one that repeats the current state;
// changes takes one only when the state really switches.
struct FocusLog {
  std::vector<int> every;
  std::vector<int> changes;
};
// The callbacks are plain functions, so they reach the running test's log through this pointer. It
// is valid only between SetUp and TearDown.
FocusLog* g_log = nullptr;
void OnEvery(std::uint8_t inactive, void* user) {
  g_log->every.push_back(inactive);
  EXPECT_EQ(static_cast<unsigned char*>(user)[0], 0xAB);
}
void OnChange(std::uint8_t inactive, void*) { g_log->changes.push_back(inactive); }

// Window, configuration and full-screen state are global to the process, so they are reset both
// before and after each test to keep the order of tests from mattering.
class WindowRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowState();
    ResetConfigStateForTest();
    g_log = &log_;
    // This array is gone once SetUp returns, while OnEvery reads its first byte during the tests;
    // the check relies on the bytes being kept, not the pointer.
    unsigned char user[16] = {0xAB};
    SetFocusCallbacks(OnEvery, OnChange, user);
    SetPresentFullScreen(0);
  }
  void TearDown() override {
    ResetWindowState();
    ResetConfigStateForTest();
    PlatformSetMessageBoxHook(nullptr, nullptr);
    SetPresentFullScreen(0);
    g_log = nullptr;
  }
  FocusLog log_;
};

}  // namespace

TEST_F(WindowRules, FocusLossTakesTwoPassesAndRegainCancelsIt) {
  SetFocusState(1);
  // The first step only counts and answers false; the second applies the loss and answers true.
  // After that there is nothing left to count, so the third answers false again.
  EXPECT_FALSE(FocusRecoveryStep());
  EXPECT_EQ(IsAppInactive(), 0);
  SetFocusState(1);  // already counting: nothing
  EXPECT_TRUE(FocusRecoveryStep());
  EXPECT_EQ(IsAppInactive(), 1);
  EXPECT_FALSE(FocusRecoveryStep());
  // While inactive a further loss applies at once (every-time callback only).
  SetFocusState(1);
  EXPECT_EQ(log_.every, (std::vector<int>{1, 1}));
  EXPECT_EQ(log_.changes, (std::vector<int>{1}));
  // Regain is immediate.
  SetFocusState(0);
  EXPECT_EQ(IsAppInactive(), 0);
  EXPECT_EQ(log_.changes, (std::vector<int>{1, 0}));

  // Lost and regained within one pass: the loss never applies.
  SetFocusState(1);
  SetFocusState(0);
  EXPECT_FALSE(FocusRecoveryStep());
  EXPECT_FALSE(FocusRecoveryStep());
  EXPECT_EQ(IsAppInactive(), 0);
  EXPECT_EQ(log_.changes, (std::vector<int>{1, 0})) << "no change reported for a loss that never applied";
}

TEST_F(WindowRules, WindowMessagesDriveFocusAndQuit) {
  WindowProc({WindowMessageKind::Size, kSizeMinimized, 0});
  FocusRecoveryStep();
  FocusRecoveryStep();
  EXPECT_EQ(IsAppInactive(), 1);
  WindowProc({WindowMessageKind::Activate, kActivateClick, 0});
  EXPECT_EQ(IsAppInactive(), 0);
  WindowProc({WindowMessageKind::Activate, kActivateInactive, 0});
  // This second loss arrives while the first is still counting and does not restart the count, so
  // two steps are still enough.
  WindowProc({WindowMessageKind::KillFocus, 0, 0});
  FocusRecoveryStep();
  FocusRecoveryStep();
  EXPECT_EQ(IsAppInactive(), 1);
  EXPECT_FALSE(IsQuitRequested());
  WindowProc({WindowMessageKind::Close, 0, 0});
  EXPECT_TRUE(IsQuitRequested());
}

TEST_F(WindowRules, DisplayModeChangeRunsItsFourStates) {
  DisplayModeRequest r{};
  r.width = 1024;
  r.height = 576;
  r.screen_type = 0;
  // Drawing starts enabled, so the zeros recorded below come from the change itself.
  SetFrameDrawEnabled(1);
  DisplayModeRequest other = r;
  other.width = 640;
  other.screen_type = 1;
  ASSERT_TRUE(RequestDisplayModeChange(other));
  EXPECT_FALSE(IsDisplayModeChanging()) << "queued, not started";
  EXPECT_EQ(GetLastRequestedScreenType(), 1);
  // Only queued: a later request replaces it (size and screen type alike).
  ASSERT_TRUE(RequestDisplayModeChange(r));
  EXPECT_EQ(GetLastRequestedScreenType(), 0);
  std::vector<int> states, draw, inactive;
  for (int i = 0; i < 5; ++i) {
    // Each step moves one state on: 1, 2, 3 and back to 0 on the fourth, which also turns drawing
    // on again. The fifth shows that nothing runs on by itself.
    DisplayModeChangeStep();
    states.push_back(GetDisplayModeChangeState());
    draw.push_back(IsFrameDrawEnabled());
    inactive.push_back(IsAppInactive());
    if (i == 0) {
      EXPECT_FALSE(RequestDisplayModeChange(other)) << "running";
    }
  }
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 0, 0}));
  EXPECT_EQ(draw, (std::vector<int>{0, 0, 0, 1, 1}));
  // The machine drops the focus itself (a loss counting) and restores it.
  EXPECT_TRUE(log_.changes.empty());
  EXPECT_EQ(GetScreenWidth(), 1024);
  EXPECT_EQ(GetScreenHeight(), 576);
  EXPECT_FALSE(IsPresentFullScreen()) << "the replaced full-screen request was applied";
  // With the state back at 0 the same request that was refused during the change is accepted.
  EXPECT_TRUE(RequestDisplayModeChange(other));
}

TEST_F(WindowRules, FullScreenAndBorderlessRequestsUseTheirOwnSizes) {
  // 800 x 450 matches neither expected size on purpose: full screen must take the probed mode and
  // borderless the display size.
  DisplayModeRequest r{};
  r.width = 800;
  r.height = 450;
  for (int type : {1, 2}) {
    ResetWindowState();
    r.screen_type = type;
    ASSERT_TRUE(RequestDisplayModeChange(r));
    EXPECT_EQ(GetLastRequestedScreenType(), type);
    // Four steps carry one change from queued to finished.
    for (int i = 0; i < 4; ++i) DisplayModeChangeStep();
    EXPECT_EQ(GetScreenWidth(), type == 1 ? GetProbedWidth() : GetDisplayWidth());
    EXPECT_EQ(GetScreenHeight(), type == 1 ? GetProbedHeight() : GetDisplayHeight());
    EXPECT_EQ(IsPresentFullScreen(), type == 1);
  }
}

TEST_F(WindowRules, LostDeviceRebuildsAtTheLastRequestedType) {
  // No request names a size in this test, so finding 1360 x 765 at the end shows that the rebuild
  // takes it from the back buffer.
  SetBackBufferSize(1360, 765);
  SetLastRequestedScreenType(0);
  EXPECT_EQ(CheckDisplayState(0), 0);
  EXPECT_FALSE(IsDisplayModeChanging());
  DisplayModeChangeStep();
  EXPECT_EQ(GetDisplayModeChangeState(), 0) << "a good present queues nothing";
  // A failed present queues a rebuild and answers 0; once that change is running, the same failure
  // answers -1 and queues nothing more.
  EXPECT_EQ(CheckDisplayState(-1), 0);
  DisplayModeChangeStep();
  EXPECT_EQ(GetDisplayModeChangeState(), 1);
  EXPECT_EQ(CheckDisplayState(-1), -1) << "nothing new while a change runs";
  // One step has already run, so three more finish the change.
  for (int i = 0; i < 3; ++i) DisplayModeChangeStep();
  EXPECT_EQ(GetScreenWidth(), 1360);
  EXPECT_EQ(GetScreenHeight(), 765);
  EXPECT_FALSE(IsPresentFullScreen());
}

namespace {
std::vector<std::string>* g_boxes = nullptr;
// Caption and text are joined with a bar so that one comparison checks both. g_boxes must point to
// the test's own vector while the hook can fire.
void CaptureBox(const char* text, const char* caption, void*) { g_boxes->push_back(std::string(caption) + "|" + text); }
}  // namespace

TEST_F(WindowRules, ErrorBoxWaitsForAWindowBeforeShowing) {
  std::vector<std::string> boxes;
  g_boxes = &boxes;
  PlatformSetMessageBoxHook(CaptureBox, nullptr);
  CSystemErrorMessageBox& box = GetSystemErrorMessageBox();
  SetPresentFullScreen(1);
  EXPECT_TRUE(box.Raise(0));
  EXPECT_TRUE(box.Raise(5));  // only bit 0 is kept
  EXPECT_EQ(box.GetErrorBits(), 1u);
  std::vector<int> states;
  for (int pass = 0; pass < 3; ++pass) {
    box.Step();
    states.push_back(box.GetState());
  }
  EXPECT_EQ(states, (std::vector<int>{2, 2, 2})) << "full screen: waits";
  EXPECT_TRUE(box.NeedsWindow());
  // The main loop asks for the 640 x 360 window.
  EXPECT_EQ(CheckDisplayState(0), 0);
  for (int i = 0; i < 4; ++i) DisplayModeChangeStep();
  EXPECT_EQ(GetScreenWidth(), 640);
  EXPECT_EQ(GetScreenHeight(), 360);
  EXPECT_FALSE(box.NeedsWindow());
  EXPECT_TRUE(boxes.empty());
  // With a window present the wait ends: this step moves to state 3, and the next returns to 0
  // with the error bits cleared.
  box.Step();
  EXPECT_EQ(box.GetState(), 3);
  box.Step();
  EXPECT_EQ(box.GetState(), 0);
  EXPECT_EQ(box.GetErrorBits(), 0u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "GameError|[D3DERR_OUTOFVIDEOMEMORY] happens and game play is difficult.\n");
  g_boxes = nullptr;
}

TEST_F(WindowRules, ErrorBoxInAWindowShowsTwoPassesAfterTheError) {
  std::vector<std::string> boxes;
  g_boxes = &boxes;
  PlatformSetMessageBoxHook(CaptureBox, nullptr);
  CSystemErrorMessageBox& box = GetSystemErrorMessageBox();
  box.Raise(0);
  // Raise only records the error. The steps do the rest, and the box appears in the third one, so
  // a caller must keep stepping after the error.
  box.Step();
  EXPECT_FALSE(box.NeedsWindow());
  box.Step();
  EXPECT_TRUE(boxes.empty());
  box.Step();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(box.GetState(), 0);
  g_boxes = nullptr;
}
