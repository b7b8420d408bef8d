/*
 * Drives a scripted mouse through the input polls and checks what the readers report: button
 * phases, drags, wheel, records, and pointer positions mapped into other coordinate spaces. Device
 * changes count only once `Frame()` has polled them, and each poll advances the button phases and
 * the running block counters by one step. Blocking hides the state from the readers while polling
 * goes on underneath. The mapping tests replace the window and back buffer sizes through an
 * override, so their results don't depend on a real window.
 */
#include <gtest/gtest.h>

#include <vector>

#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "input_fixture.h"
#include "system/csystem.h"

using MouseTest = InputTest;

// A button reads pressed (1) for its first four polls, held (2) from the fifth on, released (3)
// for one poll, then 0. Six polls while down cover the change from pressed to held.
TEST_F(MouseTest, ButtonsRunPressedHeldReleased) {
  struct Case {
    int button;
    int32_t (*reader)();
  };
  const Case cases[] = {{0, &MouseLeftState}, {1, &MouseRightState}, {2, &MouseMiddleState}};
  for (const Case& c : cases) {
    std::vector<int32_t> seen;
    in->SetMouseButton(c.button, true);
    for (int i = 0; i < 6; ++i) {
      Frame();
      seen.push_back(c.reader());
    }
    in->SetMouseButton(c.button, false);
    Frame();
    seen.push_back(c.reader());
    Frame();
    seen.push_back(c.reader());
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 1, 1, 1, 2, 2, 3, 0})) << "button " << c.button;
  }

  // A press right after a release is a new press.
  in->SetMouseButton(0, true);
  Frame();
  in->SetMouseButton(0, false);
  Frame();
  ASSERT_EQ(MouseLeftState(), kMouseReleased);
  in->SetMouseButton(0, true);
  Frame();
  EXPECT_EQ(MouseLeftState(), kMousePressed);
}

TEST_F(MouseTest, RecordsKeepMotionPointerAndPressPosition) {
  SetPointerPosition(100, 50);
  in->SetMouseButton(0, true);
  Frame();
  SetPointerPosition(130, 70);
  // Device motion and pointer position are separate inputs; moving one does not move the other, so
  // the test sets both.
  in->MoveMouse(30, 20);
  Frame();
  MouseRecord r;
  // Index 0 is the left button's record and 1 the right's; index 2 is refused. The press position
  // is taken in the poll where the button goes down, hence 100, 50 although the pointer has since
  // moved on to 130, 70.
  ASSERT_TRUE(GetMouseRecord(&r, 0));
  EXPECT_EQ(r.motionX, 30);
  EXPECT_EQ(r.motionY, 20);
  EXPECT_EQ(r.pointerX, 130);
  EXPECT_EQ(r.pointerY, 70);
  EXPECT_EQ(r.pressX, 100);
  EXPECT_EQ(r.pressY, 50);
  ASSERT_TRUE(GetMouseRecord(&r, 1));
  EXPECT_EQ(r.pressX, 0);  // the right button is up
  EXPECT_FALSE(GetMouseRecord(&r, 2));

  in->SetMouseButton(0, false);
  Frame();  // released: the press position stays
  ASSERT_TRUE(GetMouseRecord(&r, 0));
  EXPECT_EQ(r.pressX, 100);
  Frame();  // up: cleared
  ASSERT_TRUE(GetMouseRecord(&r, 0));
  EXPECT_EQ(r.pressX, 0);
  EXPECT_EQ(r.pressY, 0);
  EXPECT_EQ(r.motionX, 0);  // a read consumes the motion
}

TEST_F(MouseTest, HeldButtonMotionGivesDragCodes) {
  struct Case {
    int dx, dy;
    int32_t code;
    int32_t up, down, left, right;
  };
  // Columns are dx, dy, the drag code, then the amounts up, down, left and right. An axis counts
  // only beyond 5 units: 6 is a drag, 5 is not. Codes 1 to 4 are up, down, left, right, and 5 to 8
  // the diagonals, so (-6, -7) gives 5 with 7 up and 6 left.
  const Case cases[] = {
      {0, -20, 1, 20, 0, 0, 0}, {0, 20, 2, 0, 20, 0, 0}, {-20, 0, 3, 0, 0, 20, 0}, {20, 0, 4, 0, 0, 0, 20},
      {-6, -7, 5, 7, 0, 6, 0},  {6, -6, 6, 6, 0, 0, 6},  {-6, 6, 7, 0, 6, 6, 0},   {9, 8, 8, 0, 8, 0, 9},
      {5, -5, 0, 0, 0, 0, 0},   {0, 6, 2, 0, 6, 0, 0},   {0, 0, 0, 0, 0, 0, 0},
  };
  in->SetMouseButton(0, true);
  in->SetMouseButton(1, true);
  // Five polls bring both buttons past the four pressed ones into held, without which motion gives
  // no drag code.
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_EQ(MouseLeftState(), kMouseHeld);
  for (const Case& c : cases) {
    in->MoveMouse(c.dx, c.dy);
    Frame();
    EXPECT_EQ(MouseLeftDragCode(), c.code) << c.dx << "," << c.dy;
    EXPECT_EQ(MouseRightDragCodeRaw(), c.code) << c.dx << "," << c.dy;
    EXPECT_EQ(MouseLeftDragAmount(kDragUp), c.up);
    EXPECT_EQ(MouseLeftDragAmount(kDragDown), c.down);
    EXPECT_EQ(MouseLeftDragAmount(kDragLeft), c.left);
    EXPECT_EQ(MouseLeftDragAmount(kDragRight), c.right);
  }
  // Directions run from 0 to 3; a number past them yields 0.
  EXPECT_EQ(MouseLeftDragAmount(4), 0);

  // Releasing after a drag reports the end of the drag, not a click.
  in->SetMouseButton(0, false);
  in->SetMouseButton(1, false);
  Frame();
  // The last table row had no motion, so the end code depends on a drag seen earlier in the hold,
  // not on the latest poll. It lasts one poll, and the ordinary released state is suppressed with
  // it.
  EXPECT_EQ(MouseLeftDragCode(), kDragEnded);
  EXPECT_EQ(MouseLeftState(), 0);
  EXPECT_EQ(MouseRightState(), 0);
  EXPECT_EQ(InputHeld() & kButtonCircle, 0u);  // a right drag is no circle
  Frame();
  EXPECT_EQ(MouseLeftDragCode(), 0);

  // Motion while merely pressed (not yet held) is no drag.
  in->SetMouseButton(0, true);
  in->MoveMouse(0, -50);
  Frame();
  EXPECT_EQ(MouseLeftDragCode(), 0);
}

TEST_F(MouseTest, WheelStepsForwardAndBack) {
  // Only the sign of the turn matters, so three notches read like one. The zero case follows a
  // turn and shows that nothing carries over from the poll before.
  const std::pair<int, int32_t> cases[] = {{1, kWheelForward}, {-1, kWheelBack}, {0, 0}, {3, kWheelForward}};
  for (auto [notches, state] : cases) {
    in->TurnWheel(notches);
    Frame();
    EXPECT_EQ(MouseWheelState(), state) << notches;
  }
}

TEST_F(MouseTest, NonClientClicksBlockTheirButtonForThreeFrames) {
  struct Case {
    NonClientMouse message;
    int button;
    int32_t (*reader)();
  };
  const Case cases[] = {
      {NonClientMouse::LeftDown, 0, &MouseLeftState},     {NonClientMouse::LeftDoubleClick, 0, &MouseLeftDragCode},
      {NonClientMouse::RightDown, 1, &MouseRightState},   {NonClientMouse::RightDoubleClick, 1, &MouseRightState},
      {NonClientMouse::MiddleDown, 2, &MouseMiddleState}, {NonClientMouse::MiddleDoubleClick, 2, &MouseMiddleState},
  };
  for (const Case& c : cases) {
    in->SetMouseButton(c.button, true);
    // The button has to be held first, so that a zero from the reader can only come from the
    // block.
    for (int i = 0; i < 5; ++i) Frame();
    in->MoveMouse(20, 0);  // for the drag reader
    OnNonClientMouse(c.message);
    std::vector<bool> blocked;
    for (int i = 0; i < 4; ++i) {
      // Read before the poll, so the first entry shows that the block works at once. The following
      // entries come after one, two and three polls, and the third poll lifts it.
      blocked.push_back(c.reader() == 0);
      // A poll uses up the motion. Without a fresh move the drag reader would return 0 by itself
      // and the last entry could not turn false.
      in->MoveMouse(20, 0);
      Frame();
    }
    EXPECT_EQ(blocked, (std::vector<bool>{true, true, true, false})) << static_cast<int>(c.message);
    in->SetMouseButton(c.button, false);
    // Two polls take the button through its release back to 0, so the next case starts from rest.
    Frame();
    Frame();
  }

  // Button-up messages block nothing.
  in->SetMouseButton(0, true);
  Frame();
  OnNonClientMouse(NonClientMouse::LeftUp);
  EXPECT_EQ(MouseLeftState(), kMousePressed);

  // A blocked right button does not click circle.
  in->SetMouseButton(1, true);
  Frame();
  OnNonClientMouse(NonClientMouse::RightDown);
  in->SetMouseButton(1, false);
  // The release falls in the first of the three blocked polls.
  Frame();
  EXPECT_EQ(InputHeld() & kButtonCircle, 0u);
}

TEST_F(MouseTest, MouseOffHidesEverythingUntilTheBlockRunsOut) {
  in->SetMouseButton(0, true);
  in->TurnWheel(1);
  Frame();
  // The count is in polls. The button stays down underneath and has been down for three polls when
  // the block ends, still inside the four that read as pressed.
  SetMouseBlock(2);
  EXPECT_TRUE(IsMouseOff());
  MouseRecord r;
  EXPECT_EQ(MouseLeftState(), 0);
  EXPECT_EQ(MouseWheelState(), 0);
  EXPECT_FALSE(GetMouseRecord(&r, 0));
  EXPECT_FALSE(GetMouseRecordGated(&r, 0));
  Frame();
  EXPECT_TRUE(IsMouseOff());
  Frame();
  EXPECT_FALSE(IsMouseOff());
  EXPECT_EQ(MouseLeftState(), kMousePressed);

  // A negative count means no block, not a very long one.
  SetMouseBlock(-4);
  EXPECT_FALSE(IsMouseOff());

  // Suspension switches the mouse off for as long as it lasts; resuming
  // leaves a running block in force.
  SetInputSuspended(true);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_TRUE(IsMouseOff());
  // Set before the suspension is lifted, so there is no moment at which the mouse is on. The count
  // then needs exactly 60 polls: still off after 59, on after the next.
  SetMouseBlock(60);  // the focus came back
  SetInputSuspended(false);
  EXPECT_TRUE(IsMouseOff());
  for (int i = 0; i < 59; ++i) Frame();
  EXPECT_TRUE(IsMouseOff());
  Frame();
  EXPECT_FALSE(IsMouseOff());
}

TEST_F(MouseTest, LostMouseIsAcquiredAgainWithinABound) {
  in->SetMouseButton(0, true);
  for (int i = 0; i < 5; ++i) Frame();
  ASSERT_EQ(MouseLeftState(), kMouseHeld);

  // One lost read: acquired again at once, this frame's state cleared.
  in->mouseReadsLost = 1;
  int acquires = in->mouseAcquires;
  // The recovery takes place inside this poll, but the button state starts over: the next poll
  // reads pressed, not held, although the button never went up.
  Frame();
  EXPECT_EQ(in->mouseAcquires, acquires + 1);
  EXPECT_EQ(MouseLeftState(), 0);
  Frame();
  EXPECT_EQ(MouseLeftState(), kMousePressed);

  // A device that keeps answering "lost" is not retried for ever.
  in->mouseReadsLost = 1;
  in->mouseAcquiresLost = -1;
  acquires = in->mouseAcquires;
  Frame();
  // One poll makes at most eight attempts and then gives up with the state cleared, which keeps a
  // dead device from stalling the frame.
  EXPECT_EQ(in->mouseAcquires - acquires, 8);
  EXPECT_EQ(MouseLeftState(), 0);

  // Not in the foreground: activation cannot acquire and clears the state.
  in->mouseAcquiresLost = 0;
  Frame();
  Frame();
  // A precondition: the button must read as down again, or the zero after the activation below
  // would prove nothing.
  ASSERT_NE(MouseLeftState(), 0);
  in->foreground = false;
  // The state is cleared by the call itself, before another poll runs.
  MouseActivate(1);
  EXPECT_EQ(MouseLeftState(), 0);
  Frame();
  EXPECT_EQ(MouseLeftState(), 0);
  in->foreground = true;
  MouseActivate(2);
  Frame();
  EXPECT_EQ(MouseLeftState(), kMousePressed);
}

TEST_F(MouseTest, PointerMapsIntoTheVirtualScreenPastTheBars) {
  struct Case {
    const char* what;
    int clientW, clientH;
    bool exclusive;
    int modeW, modeH;
    float x, y, u, v;
  };
  // The picture is fitted as 16:9 and the bars are taken off before dividing. In 1280 x 960 it is
  // 720 high with bars of 120, so y = 480 gives (480 - 120) / 720 = 0.5, and y = 960 is clamped to
  // 1. In 2560 x 1080 it is 1920 wide with bars of 320, so x = 1760 gives 0.75. Ratios close to
  // 16:9, such as 960 x 544 and 1.8, are stretched without bars.
  const Case cases[] = {
      {"4:3 window, top bar edge", 1280, 960, false, 0, 0, 640, 120, 0.5f, 0.0f},
      {"4:3 window, bottom", 1280, 960, false, 0, 0, 640, 960, 0.5f, 1.0f},
      {"4:3 window, inside", 1280, 960, false, 0, 0, 320, 480, 0.25f, 0.5f},
      {"wide, side bar", 2560, 1080, false, 0, 0, 320, 540, 0.0f, 0.5f},
      {"wide, inside", 2560, 1080, false, 0, 0, 1280 + 480, 0, 0.75f, 0.0f},
      {"16:9 exact", 960, 544, false, 0, 0, 240, 136, 0.25f, 0.25f},
      {"1.8 stretched", 1800, 1000, false, 0, 0, 900, 250, 0.5f, 0.25f},
      {"exclusive full screen divides by the mode", 960, 544, true, 1920, 1088, 960, 272, 0.5f, 0.25f},
  };
  for (const Case& c : cases) {
    PointerView view;
    view.clientWidth = c.clientW;
    view.clientHeight = c.clientH;
    view.exclusiveFullScreen = c.exclusive;
    view.displayModeWidth = c.modeW;
    view.displayModeHeight = c.modeH;
    OverridePointerView(&view);
    // Starting outside the 0 to 1 range shows that both outputs are written.
    float u = -1.0f, v = -1.0f;
    MapMouseToVirtualScreen(&u, &v, c.x, c.y);
    EXPECT_NEAR(u, c.u, 1e-5) << c.what;
    EXPECT_NEAR(v, c.v, 1e-5) << c.what;
  }
  MapMouseToVirtualScreen(nullptr, nullptr, 1.0f, 1.0f);  // either out may be null
}

TEST_F(MouseTest, PointerMapsIntoTargetSpaces) {
  SetPointerPosition(480, 136);
  Frame();
  float p[3] = {};
  EXPECT_FALSE(MapPointerToTarget(p, 0, PointerTarget{960, 544, 1.0f, 0}));
  // The result is the pointer's share of the back buffer times target size times scale. 480 x 272
  // at scale 2 spans 960 x 544, so on a back buffer of that size the position comes out unchanged.
  ASSERT_TRUE(MapPointerToTarget(p, 1, PointerTarget{480, 272, 2.0f, 0}));
  EXPECT_FLOAT_EQ(p[0], 480.0f);
  EXPECT_FLOAT_EQ(p[1], 136.0f);
  EXPECT_FLOAT_EQ(p[2], 1.0f);

  // With the fit flag the bars are taken off first.
  PointerView view;
  view.fit = true;
  view.clientWidth = 1280;
  view.clientHeight = 960;
  OverridePointerView(&view);
  SetPointerPosition(640, 480);
  Frame();
  // Vertically (480 - 120) / 720 = 0.5, times 544 is 272; horizontally 640 / 1280 = 0.5, times 960
  // is 480.
  ASSERT_TRUE(MapPointerToTarget(p, 1, PointerTarget{960, 544, 1.0f, 0}));
  EXPECT_FLOAT_EQ(p[0], 480.0f);
  EXPECT_FLOAT_EQ(p[1], 272.0f);

  // Without an override the device's back buffer (and the window's fit
  // flag, clear without a window) decide.
  OverridePointerView(nullptr);
  // The back buffer size outlives this test, so it is saved here and restored below.
  const int backW = GetScreenWidth(), backH = GetScreenHeight();
  SetBackBufferSize(1920, 1080);
  SetPointerPosition(960, 540);
  Frame();
  ASSERT_TRUE(MapPointerToTarget(p, 1, PointerTarget{960, 544, 1.0f, 0}));
  EXPECT_FLOAT_EQ(p[0], 480.0f);
  EXPECT_FLOAT_EQ(p[1], 272.0f);
  SetBackBufferSize(backW, backH);

  // Must come last: after the shutdown the mapping has no mouse to read and reports failure.
  MouseShutdown();
  EXPECT_FALSE(MapPointerToTarget(p, 1, PointerTarget{960, 544, 1.0f, 0}));
}

TEST_F(MouseTest, ReleaseReportsComeOnlyInThePollAfterTheRelease) {
  TouchReport reports[4] = {};
  SetPointerPosition(480, 272);
  in->SetMouseButton(0, true);
  Frame();
  EXPECT_EQ(MapPointerToScreen(0, reports, 3, 0), 0);
  in->SetMouseButton(0, false);
  Frame();
  // The return value is the number of reports filled, each with the same content. The fourth
  // element lies past the requested three and must stay zero.
  EXPECT_EQ(MapPointerToScreen(0, reports, 3, 0), 3);
  for (int i = 0; i < 3; ++i) {
    // Words 3 and 4 hold the position in a space twice the size of the 960 x 544 screen, so 480
    // becomes 960 and 272 becomes 544.
    EXPECT_FLOAT_EQ(reports[i].w[3].f, 960.0f);
    EXPECT_FLOAT_EQ(reports[i].w[4].f, 544.0f);
    EXPECT_EQ(reports[i].w[6].i, 2);
  }
  EXPECT_EQ(reports[3].w[6].i, 0);
  // The last argument picks the record: 0 is left and 2 is right, unlike the device's own
  // numbering, where right is 1.
  EXPECT_EQ(MapPointerToScreen(0, reports, 3, 2), 0);  // the right button was not released
  EXPECT_EQ(MapPointerToScreen(4, reports, 3, 0), 0);
  // The raw variant accepts a null buffer and still returns the count.
  EXPECT_EQ(PointerToTouchReportsRaw(0, nullptr, 2, 0), 2);
  Frame();
  EXPECT_EQ(MapPointerToScreen(0, reports, 3, 0), 0);
  EXPECT_EQ(PointerToTouchReportsRaw(0, nullptr, 2, 0), 0);

  // Off: nothing.
  in->SetMouseButton(0, true);
  Frame();
  in->SetMouseButton(0, false);
  Frame();
  SetMouseBlock(5);
  EXPECT_EQ(MapPointerToScreen(3, reports, 1, 0), 0);
}

TEST_F(MouseTest, MotionReportsScaleIntoTheTarget) {
  PointerView view;
  view.backBufferWidth = 1920;
  view.backBufferHeight = 1080;
  OverridePointerView(&view);
  TouchReport reports[2] = {};
  SetPointerPosition(192, 108);
  in->SetMouseButton(1, true);
  Frame();
  // Moving between the polls keeps press position (192, 108) and current position (384, 216)
  // apart, so a mix-up of the two would show below.
  SetPointerPosition(384, 216);
  in->MoveMouse(96, -54);
  Frame();
  // Right record (button 2), target 960 x 540 at scale 1: half the back buffer.
  ASSERT_EQ(MapPointerToScreenEx(1, reports, 2, PointerTarget{960, 540, 1.0f, 2}), 2);
  for (const TouchReport& t : reports) {
    // In motion reports words 3 and 4 carry the motion, 6 and 7 the pointer, 9 and 10 the press
    // position, each halved here. Word 6 is a float in this kind of report, whereas a release
    // report keeps an integer there.
    EXPECT_FLOAT_EQ(t.w[3].f, 48.0f);
    EXPECT_FLOAT_EQ(t.w[4].f, -27.0f);
    EXPECT_FLOAT_EQ(t.w[6].f, 192.0f);
    EXPECT_FLOAT_EQ(t.w[7].f, 108.0f);
    EXPECT_FLOAT_EQ(t.w[9].f, 96.0f);
    EXPECT_FLOAT_EQ(t.w[10].f, 54.0f);
  }
  ASSERT_EQ(PointerToTouchReportsRaw(2, reports, 1, 2), 1);
  // Raw values are plain shares of the back buffer, with no target involved: 384 / 1920 = 0.2 and
  // 108 / 1080 = 0.1.
  EXPECT_FLOAT_EQ(reports[0].w[6].f, 0.2f);
  EXPECT_FLOAT_EQ(reports[0].w[10].f, 0.1f);
  // The left button has nothing to report.
  EXPECT_EQ(MapPointerToScreenEx(1, reports, 2, PointerTarget{960, 540, 1.0f, 0}), 0);
}
