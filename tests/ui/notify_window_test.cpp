#include "ui/notify_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "lib/menu_rect_writer.h"
#include "platform/input/scripted_input.h"
#include "ui/named_rect_table.h"

namespace {

ButtonMask g_pressed = 0;
ButtonMask Pressed() { return g_pressed; }

constexpr ButtonMask kNone = 0;
constexpr ButtonMask kCross = kButtonCross;
constexpr ButtonMask kCircle = kButtonCircle;
constexpr ButtonMask kLeft = kButtonLeft;
constexpr ButtonMask kRight = kButtonRight;

// Without layouts the window's motions count as ended, so every state
// passes in one tick and the contract is what is left to see.
class NotifyWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NotifyWinResetForTest();
    previous_ = SetNotifyWinPadSource(Pressed);
    g_pressed = 0;
  }
  void TearDown() override {
    NotifyWinResetForTest();
    SetNotifyWinPadSource(previous_);
  }
  NotifyWinPadSource previous_ = nullptr;
  // Ticks until the window is open (state 3 at the start of the next tick).
  void TickToOpen() {
    for (int i = 0; i < 10 && NotifyWinGetView().state != 3; ++i) NotifyWinTick();
    ASSERT_EQ(NotifyWinGetView().state, 3);
  }
  // One tick with these buttons newly pressed.
  void Press(ButtonMask buttons) {
    g_pressed = buttons;
    NotifyWinTick();
    g_pressed = 0;
  }
  // Ticks without input until idle; false when it never gets there.
  bool TickToIdle(int limit = 20) {
    for (int i = 0; i < limit && !NotifyWinIsIdle(); ++i) NotifyWinTick();
    return NotifyWinIsIdle();
  }
};

enum Opening { kAskNo, kDefaultYes, kDefaultNo, kNoDefaultCall };

void OpenQuestion(Opening how) {
  switch (how) {
    case kAskNo: NotifyWinAskNo("Quit?"); return;
    case kDefaultYes: NotifyWinSetDefault(true); break;
    case kDefaultNo: NotifyWinSetDefault(false); break;
    case kNoDefaultCall: break;
  }
  NotifyWinSetText("Quit?");
  NotifyWinOpen(kNotifyYesNo);
}

TEST_F(NotifyWinTest, QuestionAnswersByKindOfOpeningAndInput) {
  const struct Case {
    const char* what;
    Opening how;
    std::vector<ButtonMask> presses;  // one per tick once open
    bool dismiss;
    int answer;
  } cases[] = {
      {"ask-no then cross", kAskNo, {kCross}, false, 0},
      {"default yes then cross", kDefaultYes, {kCross}, false, 1},
      {"no default call then cross", kNoDefaultCall, {kCross}, false, 1},
      {"default no then cross", kDefaultNo, {kCross}, false, 0},
      {"circle answers no whatever the cursor", kDefaultYes, {kCircle}, false, 0},
      {"dismissed answers no", kDefaultYes, {}, true, 0},
      {"right flips to yes", kAskNo, {kRight, kCross}, false, 1},
      {"left flips to no", kDefaultYes, {kLeft, kCross}, false, 0},
      {"left and cross together only move", kDefaultYes, {kLeft | kCross, kNone, kLeft, kCross}, false, 1},
      {"other buttons do nothing", kDefaultYes, {kButtonTriangle, kButtonUp, kCross}, false, 1},
  };
  for (const Case& c : cases) {
    NotifyWinResetForTest();
    OpenQuestion(c.how);
    EXPECT_FALSE(NotifyWinIsIdle()) << c.what;
    EXPECT_EQ(NotifyWinGetAnswer(), -1) << c.what << ": no answer before the window is open";
    TickToOpen();
    if (c.dismiss) NotifyWinDismiss();
    for (ButtonMask b : c.presses) {
      ASSERT_FALSE(NotifyWinIsIdle()) << c.what << ": closed before the last press";
      Press(b);
    }
    ASSERT_TRUE(TickToIdle()) << c.what;
    EXPECT_EQ(NotifyWinGetAnswer(), c.answer) << c.what;
    EXPECT_EQ(NotifyWinGetView().defaultButton, 1) << c.what << ": yes is the default again";
  }
}

TEST_F(NotifyWinTest, TheCursorIsReadableWhileOpenAndOnlyTheLastFrameDecides) {
  NotifyWinAskNo("Save?");
  TickToOpen();
  Press(kNone);  // the first open tick puts the default under the cursor
  EXPECT_EQ(NotifyWinGetAnswer(), 0);
  Press(kRight);
  EXPECT_EQ(NotifyWinGetAnswer(), 1);
  EXPECT_EQ(NotifyWinGetView().state, 3) << "moving the cursor decides nothing";
  // Left and cross in one frame: the cursor moves, nothing is decided.
  Press(kLeft | kCross);
  EXPECT_EQ(NotifyWinGetAnswer(), 0);
  for (int i = 0; i < 5; ++i) Press(kNone);
  EXPECT_EQ(NotifyWinGetView().state, 3);
  EXPECT_FALSE(NotifyWinIsIdle());
}

TEST_F(NotifyWinTest, NoticesAndMessagesAnswerNothing) {
  // A notice ignores the buttons and closes on the program's dismiss.
  NotifyWinSetText("Saving...");
  NotifyWinOpen(kNotifyNotice);
  TickToOpen();
  for (ButtonMask b : {kCross, kCircle, kLeft}) {
    Press(b);
    EXPECT_EQ(NotifyWinGetView().state, 3);
    EXPECT_EQ(NotifyWinGetAnswer(), -1);
  }
  NotifyWinDismiss();
  ASSERT_TRUE(TickToIdle());
  EXPECT_EQ(NotifyWinGetAnswer(), -1);

  // A one-button message closes on cross, circle or a dismiss and gives -1 once idle.
  for (ButtonMask b : {kCross, kCircle, kNone}) {
    NotifyWinSetText("The file could not be read.");
    NotifyWinOpen(kNotifyMessage);
    TickToOpen();
    Press(kLeft);
    EXPECT_EQ(NotifyWinGetView().state, 3) << b;
    if (b == kNone)
      NotifyWinDismiss();
    else
      Press(b);
    ASSERT_TRUE(TickToIdle()) << b;
    EXPECT_EQ(NotifyWinGetAnswer(), -1) << b;
  }
}

TEST_F(NotifyWinTest, OneWindowAtATimeAndEarlyDismissWaitsForTheOpenWindow) {
  NotifyWinSetText("first");
  NotifyWinOpen(kNotifyYesNo);
  NotifyWinSetText("second");
  NotifyWinOpen(kNotifyNotice);  // ignored: the question keeps its kind
  EXPECT_EQ(NotifyWinGetView().kind, kNotifyYesNo);
  EXPECT_STREQ(NotifyWinLastText(), "first");
  NotifyWinDismiss();  // before state 3: it waits there
  ASSERT_TRUE(TickToIdle());
  EXPECT_EQ(NotifyWinGetAnswer(), 0);

  // A dismiss while idle is no request for the next window.
  NotifyWinDismiss();
  NotifyWinOpen(kNotifyYesNo);
  TickToOpen();
  for (int i = 0; i < 3; ++i) Press(kNone);
  EXPECT_EQ(NotifyWinGetView().state, 3);

  // An unknown kind opens nothing.
  NotifyWinResetForTest();
  NotifyWinOpen(1);
  EXPECT_TRUE(NotifyWinIsIdle());
}

TEST_F(NotifyWinTest, TheTextIsCopiedAndMayBeReplacedWhileUp) {
  char caller[32];
  std::strcpy(caller, "one\ntwo\nthree");
  NotifyWinSetText(caller);
  NotifyWinOpen(kNotifyMessage);
  std::strcpy(caller, "gone");
  NotifyWinTick();
  EXPECT_EQ(NotifyWinGetView().lines, 2) << "measured from the copy at set-up";
  NotifyWinSetText("replaced");
  NotifyWinTick();
  EXPECT_EQ(NotifyWinGetView().lines, 2) << "the count stays as measured";
  EXPECT_STREQ(NotifyWinLastText(), "one\ntwo\nthree");
}

TEST_F(NotifyWinTest, TheTextFadesInAndANoticeFadesOut) {
  NotifyWinSetText("wait");
  NotifyWinOpen(kNotifyNotice);
  std::vector<float> alpha;
  for (int i = 0; i < 12; ++i) {
    NotifyWinTick();
    alpha.push_back(NotifyWinGetView().alpha);
  }
  EXPECT_NEAR(alpha[0], 0.1f, 1e-5f);
  EXPECT_NEAR(alpha[4], 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(alpha[11], 1.0f) << "clamped";
  NotifyWinDismiss();
  NotifyWinTick();  // closing starts: the step turns negative
  EXPECT_NEAR(NotifyWinGetView().alpha, 0.9f, 1e-5f);
}

TEST(NotifyWinLines, LineBreaksCountAndShiftJisTrailBytesDoNot) {
  const struct {
    const char* text;
    int lines;
  } cases[] = {
      {"", 1},
      {"one line", 1},
      {"two\nlines", 1},  // one break: the layout's own size
      {"a\nb\nc", 2},
      {"a\\nb\\nc\\n", 3},  // backslash and n
      {"a\\b", 1},
      // 0x955C is one character whose trail byte is a backslash: no break.
      {"\x95\x5Cn", 1},
      {"\x95\x5Cn\n\n", 2},
      {"\xE0\x0A\n", 1},  // a trail byte 0x0A is no break either
      {"end\\", 1},
      {"\x81", 1},  // a lead byte at the end takes nothing
  };
  for (const auto& c : cases) EXPECT_EQ(CountNotifyLines(c.text), c.lines) << c.text;
  EXPECT_EQ(CountNotifyLines(nullptr), 1);
}

// The pointer through the named rectangles of screen 16: a 1920 x 1080
// window, so a client pixel is a pointer-space unit.
class NotifyWinPointerTest : public NotifyWinTest {
 protected:
  void SetUp() override {
    NotifyWinTest::SetUp();
    PointerView view;
    view.clientWidth = view.backBufferWidth = view.displayModeWidth = 1920;
    view.clientHeight = view.backBufferHeight = view.displayModeHeight = 1080;
    OverridePointerView(&view);
    InputInit();
    MouseInit();
    std::map<int, std::vector<MenuRectEntry>> screens;
    auto rect = [](const char* name, float x) {
      MenuRectEntry s;
      s.name = name;
      s.rect = MenuRect{x, 600, 200, 100, 0, 0, {0, 0}};
      return s;
    };
    screens[16] = {rect("sel2_no", 1100), rect("sel2_yes", 600), rect("sel_ok", 850)};
    bytes_ = WriteMenuRectFile(screens);
    words_.assign((bytes_.size() + 7) / 8, 0);
    std::memcpy(words_.data(), bytes_.data(), bytes_.size());
    GetNamedRectTable()->Init();
    ASSERT_TRUE(GetNamedRectTable()->Attach(words_.data(), bytes_.size(), "rects"));
  }
  void TearDown() override {
    GetNamedRectTable()->Detach();
    InputShutdown();
    OverridePointerView(nullptr);
    NotifyWinTest::TearDown();
  }
  // One frame as the game runs it: input, the window's tick, the track.
  void Frame(int x, int y, bool button = false) {
    in->SetMouseButton(0, button);
    SetPointerPosition(x, y);
    PollFrameInput(1.0f);
    NotifyWinTick();
    GetNamedRectTable()->TrackPointer();
  }
  void Click(int x, int y) {
    Frame(x, y, true);
    Frame(x, y, false);
  }

  static constexpr int kNoX = 1200, kYesX = 700, kOkX = 950, kY = 650;
  ScopedScriptedInput in;
  Bytes bytes_;
  std::vector<std::uint64_t> words_;
};

TEST_F(NotifyWinPointerTest, AClickDecidesOnlyTheButtonUnderTheCursor) {
  // The pointer rests on "no" before the question opens with the cursor on yes.
  for (int i = 0; i < 3; ++i) Frame(kNoX, kY);
  NotifyWinSetText("Quit?");
  NotifyWinOpen(kNotifyYesNo);
  for (int i = 0; i < 4; ++i) Frame(kNoX, kY);
  ASSERT_EQ(NotifyWinGetView().state, 3);
  EXPECT_EQ(NotifyWinGetAnswer(), 1);
  // A click on the other button without a move there changes nothing.
  Click(kNoX, kY);
  EXPECT_EQ(NotifyWinGetView().state, 3);
  EXPECT_EQ(NotifyWinGetAnswer(), 1);
  // Moving onto it selects it; a click on the selected button decides.
  Frame(kNoX + 10, kY);
  EXPECT_EQ(NotifyWinGetAnswer(), 0);
  EXPECT_EQ(NotifyWinGetView().state, 3);
  Frame(kNoX + 10, kY);
  Click(kNoX + 10, kY);
  for (int i = 0; i < 10 && !NotifyWinIsIdle(); ++i) Frame(kNoX + 10, kY);
  ASSERT_TRUE(NotifyWinIsIdle());
  EXPECT_EQ(NotifyWinGetAnswer(), 0);

  // Moving onto yes and clicking there answers yes.
  NotifyWinAskNo("Again?");
  for (int i = 0; i < 4; ++i) Frame(100, 100);
  EXPECT_EQ(NotifyWinGetAnswer(), 0);
  Frame(kYesX, kY);
  EXPECT_EQ(NotifyWinGetAnswer(), 1);
  Frame(kYesX, kY);
  Click(kYesX, kY);
  for (int i = 0; i < 10 && !NotifyWinIsIdle(); ++i) Frame(kYesX, kY);
  ASSERT_TRUE(NotifyWinIsIdle());
  EXPECT_EQ(NotifyWinGetAnswer(), 1);
}

TEST_F(NotifyWinPointerTest, AClickOnTheSingleButtonClosesTheMessage) {
  NotifyWinSetText("SYSTEM_LOAD_FAILED");
  NotifyWinOpen(kNotifyMessage);
  for (int i = 0; i < 4; ++i) Frame(kOkX, kY);
  ASSERT_EQ(NotifyWinGetView().state, 3);
  Click(kYesX, kY);  // beside the button: nothing
  EXPECT_EQ(NotifyWinGetView().state, 3);
  Click(kOkX, kY);
  for (int i = 0; i < 10 && !NotifyWinIsIdle(); ++i) Frame(kOkX, kY);
  EXPECT_TRUE(NotifyWinIsIdle());
  EXPECT_EQ(NotifyWinGetAnswer(), -1);
}

}  // namespace
