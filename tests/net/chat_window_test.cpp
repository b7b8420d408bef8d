// The chat window on the demo data's layouts, driven through the chat as the
// room and a quest drive it: paging with L1 and R1 (left from the first page
// goes to the last), picking a row, closing with circle, and triangle only in
// the room; the pointer moves the cursor over the rows and a click picks the
// row under it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "lib/menu_rect_writer.h"
#include "net/chat_manager.h"
#include "net/chat_support.h"
#include "platform/input/scripted_input.h"
#include "ui/demo_ui_data.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_data.h"

namespace {

class ChatWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    SetFrameStep(1.0f);
    chat_test::InstallChatTexts();
    UiGroupSetup();
    ASSERT_FALSE(demo_ui::Archive("netui.cat").empty());
    for (const char* key : {"NET", "NETMI", "room3d"}) {
      const std::string file = key == std::string("NET")     ? "netui.cat"
                               : key == std::string("NETMI") ? "netmatch.cat"
                                                             : "netroom_3d.cat";
      data.Add("UI", key, "ui/" + file, demo_ui::Archive(file));
    }
    data.Add("UI", "MULTI_MENU", "ui/netroom_ui.cat", demo_ui::Archive("netroom_ui.cat"));
    ASSERT_TRUE(data.Publish());
    LoadNetUiAssets();
    ASSERT_TRUE(WaitLoaderIdle());
    SetupUiCamera();
    UpdateUiCamera();
    chat.SetSoundOps(chat_test::RecordingSoundOps(&sound));
    chat.SystemInit();
    // The group's loader calls loaded the game's chat window from it.
    ASSERT_TRUE(GetChatWindow().IsLoaded());
    window.Load(GetNetUiAsset());
    ASSERT_TRUE(window.IsLoaded());
    *GetPadState() = PadState{};
  }
  void TearDown() override {
    *GetPadState() = PadState{};
    chat.SystemRelease();
    // The game's chat windows were loaded from the groups too: they let go
    // of the groups' memory first, as the scene's exit does.
    ChatSystemRelease();
    ReleaseUiCamera();
    WaitLoaderIdle();
    UiGroupTeardown();
  }
  // Opens the window in the room (mode 0) or a quest (1) and waits for input.
  void Open(int mode) {
    if (mode == 0) {
      chat.RoomBind(0);
      chat.RoomEnter();
    } else {
      chat.QuestEnter(true);
    }
    chat.OpenWindow();
    ASSERT_EQ(window.state(), ChatWindow::kOpening);
    ASSERT_TRUE(UpdateUntil([&] { return window.state() == ChatWindow::kInput; }));
  }
  template <typename Done>
  bool UpdateUntil(Done done, int limit = 200) {
    for (int i = 0; i < limit && !done(); ++i) chat.Update();
    return done();
  }
  // One frame with these buttons newly pressed, then frames until the window
  // takes input again (or has closed).
  void Press(ButtonMask pressed, ButtonMask repeat = 0) {
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    chat.Update();
    *GetPadState() = PadState{};
    UpdateUntil([&] { return window.state() == ChatWindow::kInput || window.state() == ChatWindow::kClosed; });
  }

  RecordingDevice device;
  UiDataRoot data;
  chat_test::SoundLog sound;
  ChatWindow window;
  ChatManager chat{nullptr, nullptr, &window};
};

// The quest's HUD closes the window at its load, before it was ever opened:
// the act menu's first open still opens it.
TEST_F(ChatWindowTest, ClosingAWindowNeverOpenedLeavesItReadyToOpen) {
  chat.QuestEnter(true);
  chat.CloseWindow();
  EXPECT_EQ(window.state(), ChatWindow::kClosed);
  EXPECT_FALSE(window.window().HasPhase());
  ASSERT_NO_FATAL_FAILURE(Open(1));
  EXPECT_TRUE(window.window().HasPhase());
}

TEST_F(ChatWindowTest, PagesWrapBothWaysInTheRoomAndInAQuest) {
  const struct { int mode, pages; } cases[] = {{0, 9}, {1, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Open(c.mode);
    EXPECT_EQ(window.page_count(), c.pages);
    Press(kButtonL1);
    EXPECT_EQ(window.page(), c.pages - 1) << "left from page 0 goes to the last";
    // The rows follow the page: the last room page is phrases 80-89, the
    // last quest page 110-119.
    EXPECT_STREQ(chat.page_text(0), c.mode == 0 ? "m0_80" : "m0_110");
    Press(kButtonR1);
    EXPECT_EQ(window.page(), 0);
    Press(kButtonR1);
    EXPECT_EQ(window.page(), 1);
    EXPECT_STREQ(window.row_text(3), "m0_13");
    chat.CloseWindow();
    ASSERT_TRUE(UpdateUntil([&] { return !chat.window_active(); }));
    EXPECT_TRUE(chat.IsWindowClosed());
  }
}

TEST_F(ChatWindowTest, CrossPicksTheRowAndCirclesCloses) {
  Open(1);
  Press(kButtonL1);  // page 9: phrases 110-119
  Press(0, kButtonDown);
  Press(0, kButtonDown);
  EXPECT_EQ(window.row(), 2);
  Press(0, kButtonUp);
  Press(0, kButtonUp);
  Press(0, kButtonUp);
  EXPECT_EQ(window.row(), 9) << "up from the first row goes to the last";
  Press(kButtonCross);
  ASSERT_EQ(chat.queued(), 1);
  EXPECT_EQ(chat.queued_entry(0).phrase, 119);
  Press(kButtonTriangle);
  EXPECT_EQ(window.state(), ChatWindow::kInput) << "triangle does not close the window in a quest";
  Press(kButtonCircle);
  EXPECT_TRUE(chat.IsWindowClosed());
  EXPECT_FALSE(chat.window_active());
  EXPECT_EQ(sound.Count("se 1 30"), 0);

  Open(0);
  Press(kButtonTriangle);
  EXPECT_TRUE(chat.IsWindowClosed()) << "in the room triangle closes it";
}

TEST_F(ChatWindowTest, AnOpenWindowKeepsTheInputLockFreeAndGivesItBack) {
  SetInputLock(true);
  Open(0);
  EXPECT_FALSE(IsInputLocked());
  Press(kButtonCircle);
  EXPECT_TRUE(IsInputLocked()) << "the lock saved at opening is restored at closing";
  SetInputLock(false);
}

// The pointer over the rows of screen 13: a 1920 x 1080 window, so a client
// pixel is a pointer-space unit.
class ChatWindowPointerTest : public ChatWindowTest {
 protected:
  void SetUp() override {
    ChatWindowTest::SetUp();
    PointerView view;
    view.clientWidth = view.backBufferWidth = view.displayModeWidth = 1920;
    view.clientHeight = view.backBufferHeight = view.displayModeHeight = 1080;
    OverridePointerView(&view);
    InputInit();
    MouseInit();
    std::map<int, std::vector<MenuRectEntry>> screens;
    for (int r = 0; r < 10; ++r) {
      MenuRectEntry s;
      char name[16];
      std::snprintf(name, sizeof name, "chat_%02d", r + 1);
      s.name = name;
      s.rect = MenuRect{100.0f, static_cast<float>(100 + r * 60), 400, 50, 0, 0, {0, 0}};
      screens[13].push_back(s);
    }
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
    ChatWindowTest::TearDown();
  }
  void Frame(int x, int y, bool button = false) {
    in->SetMouseButton(0, button);
    SetPointerPosition(x, y);
    PollFrameInput(1.0f);
    chat.Update();
    GetNamedRectTable()->TrackPointer();
  }
  static int RowY(int r) { return 125 + r * 60; }

  ScopedScriptedInput in;
  Bytes bytes_;
  std::vector<std::uint64_t> words_;
};

TEST_F(ChatWindowPointerTest, HoverMovesTheCursorAndAClickPicksItsRow) {
  Open(0);
  Frame(1500, 900);
  Frame(300, RowY(4));
  EXPECT_EQ(window.row(), 4);
  Frame(300, RowY(6));
  EXPECT_EQ(window.row(), 6);
  EXPECT_EQ(chat.queued(), 0) << "moving picks nothing";
  Frame(300, RowY(6), true);
  Frame(300, RowY(6), false);
  ASSERT_EQ(chat.queued(), 1);
  EXPECT_EQ(chat.queued_entry(0).phrase, 6);
}

}  // namespace
