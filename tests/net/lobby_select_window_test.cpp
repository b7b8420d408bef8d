// The make-or-search window without its layout (its motions count as ended):
// the rows chosen by keys and by the pointer, the result reported only once
// the window has played out, and the help bar it opens.
#include "net/lobby_select_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gamedata/text_tables.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "lib/menu_rect_writer.h"
#include "platform/input/scripted_input.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"

namespace {

constexpr std::uint32_t kNone = 0, kUp = 0x4, kDown = 0x10, kConfirm = 0x400, kBack = 0x200;
using Window = net::NetSelectWindow;

class SelectWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.Init();
    window.SetVariant(Window::kLobbyLabels);
    window.Open();
    // The first frame ends the appearing.
    ASSERT_EQ(window.Update(kNone, kNone), Window::kRunning);
    ASSERT_EQ(window.state(), Window::kChoose);
  }
  void TearDown() override { window.Release(); }

  // A direction key comes as a repeat, the others as newly pressed.
  int Press(std::uint32_t key) {
    const bool direction = key == kUp || key == kDown;
    return window.Update(direction ? 0 : key, direction ? key : 0);
  }
  // Frames until the window reports; its result (0 if it never does).
  int RunOut() {
    for (int i = 0; i < 10; ++i)
      if (const int r = window.Update(kNone, kNone); r != Window::kRunning) return r;
    return Window::kRunning;
  }

  Window window;
};

TEST_F(SelectWindowTest, KeysChooseARowAndTheResultComesOnceClosed) {
  const struct Case {
    const char* what;
    std::vector<std::uint32_t> keys;
    int result;
  } cases[] = {
      {"confirm at once takes the upper row", {kConfirm}, Window::kUpperChosen},
      {"down, confirm", {kDown, kConfirm}, Window::kLowerChosen},
      {"up from the upper row goes to the lower", {kUp, kConfirm}, Window::kLowerChosen},
      {"down twice comes back", {kDown, kDown, kConfirm}, Window::kUpperChosen},
      {"back", {kBack}, Window::kBack},
      {"back after a move", {kDown, kBack}, Window::kBack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    for (std::uint32_t key : c.keys) ASSERT_EQ(Press(key), Window::kRunning);
    // Decided or leaving, never reported in the frame of the key.
    EXPECT_TRUE(window.state() == Window::kDecided || window.state() == Window::kLeaving) << window.state();
    EXPECT_EQ(window.result(), c.result);
    EXPECT_EQ(RunOut(), c.result);
    EXPECT_EQ(window.state(), Window::kClosed);
    // Keys after the close change nothing.
    EXPECT_EQ(Press(kDown), c.result);
    EXPECT_EQ(Press(kConfirm), c.result);
  }
}

TEST_F(SelectWindowTest, OpenShowsTheUpperHelpLineOnly) {
  // As the title leaves the bar: the upper line hidden, the lower shown.
  CHelpWinUi* help = GetHelpWinUi();
  help->HideUpperLine();
  help->ShowLowerLine();
  TearDown();
  SetUp();
  EXPECT_EQ(help->GetLineScale(0), 1.0f);
  EXPECT_STREQ(help->GetText(0), GetMenuText("MULTI_CREATE", 0));
  EXPECT_EQ(help->GetLineScale(1), 0.0f);
  EXPECT_EQ(window.variant(), Window::kLobbyLabels);
  EXPECT_TRUE(window.upper_chosen());
}

TEST(SelectWindowIdle, AnUnopenedWindowTakesNoInput) {
  Window window;
  window.Init();
  EXPECT_EQ(window.Update(kConfirm, kNone), Window::kRunning);
  EXPECT_EQ(window.state(), Window::kIdle);
  window.SetVariant(5);  // not a label set
  EXPECT_EQ(window.variant(), Window::kNoVariant);
  window.Release();
}

// The rows' rectangles on screen 12, in a 1920 by 1080 pointer space.
class SelectWindowPointerTest : public SelectWindowTest {
 protected:
  void SetUp() override {
    PointerView view;
    view.clientWidth = view.backBufferWidth = view.displayModeWidth = 1920;
    view.clientHeight = view.backBufferHeight = view.displayModeHeight = 1080;
    OverridePointerView(&view);
    InputInit();
    MouseInit();
    std::map<int, std::vector<MenuRectEntry>> screens;
    auto rect = [](const char* name, float y) {
      MenuRectEntry s;
      s.name = name;
      s.rect = MenuRect{700, y, 500, 100, 0, 0, {0, 0}};
      return s;
    };
    screens[Window::kRectScreen] = {rect("select_01", 400), rect("select_02", 550)};
    bytes_ = WriteMenuRectFile(screens);
    words_.assign((bytes_.size() + 7) / 8, 0);
    std::memcpy(words_.data(), bytes_.data(), bytes_.size());
    GetNamedRectTable()->Init();
    ASSERT_TRUE(GetNamedRectTable()->Attach(words_.data(), bytes_.size(), "rects"));
    SelectWindowTest::SetUp();
  }
  void TearDown() override {
    SelectWindowTest::TearDown();
    GetNamedRectTable()->Detach();
    InputShutdown();
    OverridePointerView(nullptr);
  }
  // One frame as the game runs it: input, the window, the pointer's track.
  int Frame(int x, int y, bool button, std::uint32_t trigger = kNone, std::uint32_t repeat = kNone) {
    in->SetMouseButton(0, button);
    SetPointerPosition(x, y);
    PollFrameInput(1.0f);
    const int r = window.Update(trigger, repeat);
    GetNamedRectTable()->TrackPointer();
    return r;
  }

  static constexpr int kX = 900, kLowerY = 600, kOutsideY = 900;
  ScopedScriptedInput in;
  Bytes bytes_;
  std::vector<std::uint64_t> words_;
};

TEST_F(SelectWindowPointerTest, HoverChoosesAndAClickOnTheChosenRowTakesIt) {
  // Over the lower row: it is chosen, and the confirm of that frame is not taken.
  Frame(kX, kLowerY, false, kConfirm);
  EXPECT_FALSE(window.upper_chosen());
  EXPECT_EQ(window.state(), Window::kChoose);
  // Beside the rows the keys count again.
  Frame(kX, kOutsideY, false);
  EXPECT_EQ(window.state(), Window::kChoose);
  ASSERT_EQ(Frame(kX, kOutsideY, false, kNone, kUp), Window::kRunning);
  EXPECT_TRUE(window.upper_chosen());
  // Back over the lower row, then a click on it (now the chosen one) takes it.
  Frame(kX, kLowerY, false);
  EXPECT_FALSE(window.upper_chosen());
  EXPECT_EQ(window.state(), Window::kChoose);
  Frame(kX, kLowerY, true);
  Frame(kX, kLowerY, false);
  EXPECT_EQ(window.result(), Window::kLowerChosen);
  EXPECT_EQ(RunOut(), Window::kLowerChosen);
}

}  // namespace
