// The room page's kinds: where every owner's report leads, the host's and
// the ready wait's rewrites, and the page driving a real command menu and
// player windows (without layouts, every motion counts as ended).
#include "net/room_top_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "net/chat_manager.h"
#include "net/room_command_menu.h"
#include "net/room_flow.h"
#include "net/room_player_windows.h"
#include "net/room_status.h"
#include "ui/notify_window.h"

namespace {

// Each constant is a single bit, so a case can press two keys in one frame by OR-ing them. The
// fixture's tests pass kDown in the repeat word and the other keys in the trigger word.
constexpr std::uint32_t kNone = 0, kSelect = 0x1, kTriangle = 0x100, kSquare = 0x800, kConfirm = 0x400, kDown = 0x10;
using net::RoomKindInputs;

// Table test of the transition function alone, with no page behind it. Menu results count from
// one: item 0 reports 1. The host flag matters for result 5, which leads to 4 on the host and
// leaves a member at 0.
TEST(RoomKindTest, EachOwnersReportLeadsToItsKind) {
  // `set` fills in only the inputs its row is about; the rest keep their defaults. `next` is the
  // plain number of the expected kind, so renumbering the kinds breaks these rows.
  struct Case {
    const char* what;
    int kind;
    std::function<void(RoomKindInputs&)> set;
    bool host;
    int next;
  } cases[] = {
      {"menu item 0", net::kRoomKindTop, [](RoomKindInputs& in) { in.menu_result = 1; }, false, 11},
      {"setup", net::kRoomKindTop, [](RoomKindInputs& in) { in.menu_result = 2; }, false, 8},
      {"host item on the host", net::kRoomKindTop, [](RoomKindInputs& in) { in.menu_result = 5; }, true, 4},
      {"host item elsewhere", net::kRoomKindTop, [](RoomKindInputs& in) { in.menu_result = 5; }, false, 0},
      {"shop", net::kRoomKindTop, [](RoomKindInputs& in) { in.menu_result = 7; }, false, 7},
      {"menu cancelled", net::kRoomKindTop, [](RoomKindInputs& in) { in.menu_result = 8; }, false, 6},
      {"menu result out of range", net::kRoomKindTop, [](RoomKindInputs& in) { in.menu_result = 9; }, false, 19},
      {"square and triangle: square first", net::kRoomKindTop,
       [](RoomKindInputs& in) {
         // Both keys arrive in one frame (0x900) and square's kind 1 must win over triangle's 3.
         // Without menu_at_top the keys would not count, as the row for the moving menu shows.
         in.menu_at_top = true;
         in.trigger = kSquare | kTriangle;
       },
       false, 1},
      {"triangle before select", net::kRoomKindTop,
       [](RoomKindInputs& in) {
         in.menu_at_top = true;
         in.trigger = kTriangle | kSelect;
       },
       false, 3},
      {"keys ignored while the menu moves", net::kRoomKindTop, [](RoomKindInputs& in) { in.trigger = kSquare; }, false,
       0},
      {"member chosen to view", net::kRoomKindViewMember,
       [](RoomKindInputs& in) { in.windows_finished = in.windows_chosen = true; }, false, 13},
      {"view cancelled", net::kRoomKindViewMember, [](RoomKindInputs& in) { in.windows_finished = true; }, false, 0},
      {"log still open", net::kRoomKindChatLog, [](RoomKindInputs& in) { in.chat_log_open = true; }, false, 2},
      {"chat window closed", net::kRoomKindChatWindow, [](RoomKindInputs&) {}, false, 0},
      {"host menu upper", net::kRoomKindHostMenu, [](RoomKindInputs& in) { in.host_menu_result = 2; }, true, 15},
      {"host menu lower", net::kRoomKindHostMenu, [](RoomKindInputs& in) { in.host_menu_result = 3; }, true, 5},
      {"host menu back", net::kRoomKindHostMenu, [](RoomKindInputs& in) { in.host_menu_result = 1; }, true, 0},
      {"leave: window still up", net::kRoomKindLeaveAsk, [](RoomKindInputs& in) { in.notify_answer = 1; }, false, 6},
      {"leave: yes", net::kRoomKindLeaveAsk,
       [](RoomKindInputs& in) {
         // The answer counts only together with notify_idle: the row before gives the same answer
         // 1 without it and stays at 6.
         in.notify_idle = true;
         in.notify_answer = 1;
       },
       false, 16},
      {"leave: no", net::kRoomKindLeaveAsk,
       [](RoomKindInputs& in) {
         in.notify_idle = true;
         in.notify_answer = 0;
       },
       false, 0},
      {"treasure open", net::kRoomKindTreasure, [](RoomKindInputs&) {}, false, 14},
      {"treasure closed", net::kRoomKindTreasure, [](RoomKindInputs& in) { in.sub_screen_closed = true; }, false, 0},
      {"settings page done", net::kRoomKindSettings, [](RoomKindInputs& in) { in.settings_result = 1; }, true, 0},
      {"chat while ready", net::kRoomKindReady, [](RoomKindInputs& in) { in.trigger = kTriangle; }, false, 3},
      {"log while leaving", net::kRoomKindLeaving, [](RoomKindInputs& in) { in.trigger = kSelect; }, false, 2},
  };
  for (const Case& c : cases) {
    // Fresh inputs for each row, so that nothing set by one case reaches the next.
    RoomKindInputs in;
    c.set(in);
    EXPECT_EQ(net::NextRoomKind(c.kind, in, c.host), c.next) << c.what;
  }
}

// The second argument is the host flag, the third the ready flag. The last line shows that ready
// rewrites the top only: an open chat window stays what it is.
TEST(RoomKindTest, TheQuestListIsTheHostsAndTheTopIsTheReadyWaitWhileReady) {
  EXPECT_EQ(net::NormaliseRoomKind(net::kRoomKindQuestList, false, false), net::kRoomKindQuestInfo);
  EXPECT_EQ(net::NormaliseRoomKind(net::kRoomKindQuestList, true, false), net::kRoomKindQuestList);
  EXPECT_EQ(net::NormaliseRoomKind(net::kRoomKindTop, false, true), net::kRoomKindReady);
  EXPECT_EQ(net::NormaliseRoomKind(net::kRoomKindTop, true, false), net::kRoomKindTop);
  EXPECT_EQ(net::NormaliseRoomKind(net::kRoomKindChatWindow, false, true), net::kRoomKindChatWindow);
}

// An empty room for the player windows: no slot has a character, names have length zero and the
// local player sits in slot 0.
class NoMembers final : public net::RoomMemberView {
 public:
  int CharaOf(int) const override { return -1; }
  int WideNameOf(int, char16_t*) const override { return 0; }
  int LocalSlot() const override { return 0; }
  void Kick(int) override {}
};

// Runs the real page, menu and windows frame by frame. Tests feed keys through Frame or Choose,
// then look at the page's kind, or at `kinds` for what it passed through on the way.
class RoomTopPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ChatSystemInit();
    // The room's chat parts without their layouts: the window closes as soon as it is stopped.
    ChatRoomBind(0);
    // The hooks are set through a free function and outlive any one fixture, so they are cleared
    // here and again in TearDown; a test that wants some installs its own.
    net::SetRoomSubScreenHooks(nullptr);
    page.Init();
    menu.Load(nullptr, false);
    page.LoadAssets();
    page.Open();
    // One frame without keys runs before the test body, so `kinds` already has an entry when the
    // test starts.
    Frame(kNone);
  }
  void TearDown() override {
    // The page is released before the chat system that SetUp started ahead of it.
    page.Release();
    net::SetRoomSubScreenHooks(nullptr);
    ChatSystemRelease();
  }
  // As in the game: the chat's pre-frame, the page, the overlay's message box.
  void Frame(std::uint32_t trigger, std::uint32_t repeat = 0) {
    ChatUpdate();
    // `host` is read anew on each frame, so a test changes the player's role by assigning it
    // between two frames.
    page.Frame(trigger, repeat, 1.0f, host);
    NotifyWinTick();
    kinds.push_back(page.kind());
  }
  // Presses `trigger` and runs until the page leaves the top (at most 10 frames).
  void Choose(std::uint32_t trigger) {
    // The key is down for one frame only; the menu may need more frames before it reports. The
    // bound keeps a page that never leaves the top from hanging the test, and the caller's check
    // of the kind then fails.
    Frame(trigger);
    for (int i = 0; i < 10 && page.kind() == net::kRoomKindTop; ++i) Frame(kNone);
  }

  net::RoomCommandMenu menu;
  NoMembers members;
  // The windows keep to `members`, and the page below is given the addresses of the menu, windows
  // and status. Members are built in this order and destroyed in reverse, so the page must stay
  // after what it points to.
  net::RoomPlayerWindows windows{&members};
  net::RoomStatusScreen status;
  net::RoomTopPage page{&menu, &windows, &status, nullptr, nullptr};
  bool host = false;
  std::vector<int> kinds;
};

TEST_F(RoomTopPageTest, AMembersFirstItemOpensTheQuestInfoAndAnUnfilledScreenComesStraightBack) {
  Choose(kConfirm);
  EXPECT_EQ(page.kind(), net::kRoomKindQuestInfo);
  Frame(kNone);
  EXPECT_EQ(page.kind(), net::kRoomKindTop);
  // The end state alone would not show a detour: the quest list must not have been the kind after
  // any single frame either.
  for (const int k : kinds) EXPECT_NE(k, net::kRoomKindQuestList);
}

TEST_F(RoomTopPageTest, ASubScreenRunsThroughItsHooksUntilItCloses) {
  // The hook lambdas capture nothing, so what they count has to be static. The values are set
  // again below because statics keep them if the test is repeated in one process.
  static int opened, frames;
  static bool close_now;
  opened = frames = 0;
  close_now = false;
  net::RoomSubScreenHooks hooks;
  hooks.quest_info.open = [] { ++opened; };
  hooks.quest_info.frame = [](float) {
    ++frames;
    return close_now;
  };
  net::SetRoomSubScreenHooks(&hooks);
  Choose(kConfirm);
  ASSERT_EQ(page.kind(), net::kRoomKindQuestInfo);
  // Three frames with the hook returning false keep the screen open, and the fourth returns true
  // and closes it. The expected count of 4 also means that the frame hook does not run in the
  // frame that enters the kind.
  for (int i = 0; i < 3; ++i) Frame(kNone);
  EXPECT_EQ(page.kind(), net::kRoomKindQuestInfo);
  close_now = true;
  Frame(kNone);
  EXPECT_EQ(page.kind(), net::kRoomKindTop);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(frames, 4);
  net::SetRoomSubScreenHooks(nullptr);  // the hooks live on this stack
}

TEST_F(RoomTopPageTest, TheHostItemOpensOnceHostStatusArrivesWithoutReopening) {
  // One repeat press per item moves the cursor down from the first item to the host item; the
  // cursor check below confirms where it ended.
  for (int i = 0; i < net::RoomCommandMenu::kHostItem; ++i) Frame(kNone, kDown);
  Frame(kConfirm);
  for (int i = 0; i < 5; ++i) Frame(kNone);
  EXPECT_EQ(page.kind(), net::kRoomKindTop) << "refused for a member";
  EXPECT_EQ(menu.cursor(), net::RoomCommandMenu::kHostItem);
  // The cursor is not moved again: the same item, refused a moment ago, must open once a frame has
  // carried the new role to the menu.
  host = true;
  Frame(kNone);
  EXPECT_TRUE(menu.host());
  Choose(kConfirm);
  EXPECT_EQ(page.kind(), net::kRoomKindHostMenu);
}

TEST_F(RoomTopPageTest, WhileReadyTheChatComesBackToTheReadyWait) {
  page.BeginReady();
  EXPECT_EQ(page.kind(), net::kRoomKindReady);
  EXPECT_FALSE(page.IsIdle());
  Frame(kTriangle);
  EXPECT_EQ(page.kind(), net::kRoomKindChatWindow);
  ChatStopWindow();
  // Taken while the chat is open and compared after the return, to show that going back to the
  // ready wait does not start the menu's opening again.
  const int phase = menu.phase();
  for (int i = 0; i < 60 && page.kind() == net::kRoomKindChatWindow; ++i) Frame(kNone);
  EXPECT_EQ(page.kind(), net::kRoomKindReady);
  EXPECT_EQ(menu.phase(), phase) << "the menu stays closed";
  page.CancelReady();
  EXPECT_TRUE(page.IsIdle());
  EXPECT_FALSE(page.ready());
}

TEST_F(RoomTopPageTest, TheLeaveQuestionDismissedKeepsTheRoom) {
  Choose(0x200);
  ASSERT_EQ(page.kind(), net::kRoomKindLeaveAsk);
  Frame(kNone);
  EXPECT_EQ(page.kind(), net::kRoomKindLeaveAsk) << "the question is up";
  // The question is closed without an answer being chosen, which must not count as a yes: the page
  // returns to the top and its request stays 0.
  NotifyWinDismiss();
  for (int i = 0; i < 60 && page.kind() == net::kRoomKindLeaveAsk; ++i) Frame(kNone);
  EXPECT_EQ(page.kind(), net::kRoomKindTop);
  EXPECT_EQ(page.GetRequest(), 0);
}

}  // namespace
