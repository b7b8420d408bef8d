// The room flow and the lobby flow over recording ports: ready and its
// withdrawal, the start barrier's two waits, leaving by request and by a
// dissolved lobby; the lobby's pages, errors and disconnection.
#include "net/room_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Drives three state machines frame by frame: RoomFlow over FakeRoom, LobbyFlow over FakeLobby,
// and MultiplayerSceneSteps over FakeScene together with both flows. A test sets a fake's public
// fields as the answers the flow will get, runs one update per frame, then checks the state, the
// result and the calls recorded. A flow has to be entered or started first, since that resets what
// it holds. Each update passes a step of 1.0 at 60 frames a second, so half a second is 30 updates
// and thirty seconds are 1800.
constexpr float kFps = 60.0f;

// Answers stay as set until the test changes them. Calls whose order matters go into `calls`; the
// others are counted or keep their last argument, where -1 means that none has come yet.
struct FakeRoom final : net::RoomFlowPort {
  bool loader_idle = true, host = false, in_phase = false, in_sub_state = false, in_phases = false, lost = false;
  bool idle = true, shown[4] = {true, true, true, true};
  int request = 0, local = 1, sub_state = -1, phase = -1, reopened = 0, buzzer = 0, left = 0, icon = -1, slot = -1;
  std::vector<int> joinable;
  std::vector<std::string> calls;

  bool LoaderIdle() const override { return loader_idle; }
  bool IsHost() const override { return host; }
  int LocalSlot() const override { return local; }
  void Buzzer() override { ++buzzer; }
  void SetRoomJoinable(bool j) override { joinable.push_back(j); }
  void CloseRoomToJoin() override { calls.push_back("close to join"); }
  void SetOwnPhase(int p) override { phase = p; }
  void SetOwnSubState(int s) override { sub_state = s; }
  void SetPhaseLeaving() override { phase = 7; }
  void DropOwnPayload() override { calls.push_back("drop payload"); }
  // True only for phase 8, and below only for 8 with 5 or for sub state 1, so a flow that asks
  // about any other value never gets past its wait.
  bool AllMembersInPhase(int p) const override { return p == 8 && in_phase; }
  bool AllMembersInPhases(int p, int o) const override { return p == 8 && o == 5 && in_phases; }
  bool AllMembersInSubState(int s) const override { return s == 1 && in_sub_state; }
  void LeaveRoom() override { ++left; }
  bool IsRoomLost() const override { return lost; }
  void ShowStatusIcon(int kind) override { icon = kind; }
  void SetLocalPlayerSlot(int s) override { slot = s; }
  void LoadRoom() override { calls.push_back("load"); }
  bool PageIdle() const override { return idle; }
  int PageRequest() const override { return request; }
  void BeginReady() override { calls.push_back("begin ready"); }
  void CancelReady() override { calls.push_back("cancel ready"); }
  void CloseAll() override { calls.push_back("close all"); }
  void ReopenMenu() override { ++reopened; }
  bool IsMemberReadyShown(int s) const override { return shown[s]; }
  void CloseRoom(bool quest) override { calls.push_back(quest ? "close for quest" : "close"); }
};

class RoomFlowTest : public ::testing::Test {
 protected:
  // Entered and loaded, two members present: this machine (slot 1) and slot 3.
  void Open() {
    // Enter comes first because it clears every member's status; presence marked before it would
    // be lost.
    flow.Enter();
    flow.status()[1].present = flow.status()[3].present = 1;
    flow.Update(false, 1.0f, kFps);
    ASSERT_EQ(flow.state(), net::kRoomFlowTop);
  }
  void Frame(bool start = false) { flow.Update(start, 1.0f, kFps); }
  // Both ready, through the all-ready state into the barrier.
  void ToBarrier() {
    // The first frame gives this machine's ready. The two ready flags are then written by hand,
    // slot 1 included, as no member blocks are read here.
    Frame(true);
    flow.status()[1].ready = flow.status()[3].ready = 1;
    Frame();
    ASSERT_EQ(flow.state(), net::kRoomFlowAllReady);
    Frame();
    ASSERT_EQ(flow.state(), net::kRoomFlowStartBarrier);
  }
  // Gives the 1-based number of the update that brought the start result, or -1 when `limit`
  // updates pass without it.
  int FramesToStart(int limit) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (flow.result() == net::kRoomResultStartQuest) return n;
    }
    return -1;
  }

  FakeRoom port;
  net::RoomFlow flow{&port};
};

TEST_F(RoomFlowTest, EnteringWaitsForTheLoaderAndResetsEveryMember) {
  // Leaves old values in a slot so that the reset shows. Rank goes back to 1, not to 0.
  flow.status()[2] = {5, 1, 1};
  port.loader_idle = false;
  flow.Enter();
  for (const int slot : {0, 1, 2, 3}) {
    EXPECT_EQ(flow.status(slot).rank, 1);
    EXPECT_EQ(flow.status(slot).present, 0);
    EXPECT_EQ(flow.status(slot).ready, 0);
  }
  // With the loader busy the flow stays in its loading state; the first update after it falls idle
  // reaches the top state.
  Frame();
  EXPECT_EQ(flow.state(), net::kRoomFlowLoading);
  port.loader_idle = true;
  Frame();
  EXPECT_EQ(flow.state(), net::kRoomFlowTop);
  EXPECT_EQ(port.calls, std::vector<std::string>{"load"});
}

TEST_F(RoomFlowTest, ReadyAndCancelCloseAndReopenTheLobbyOnlyOnTheHost) {
  for (const bool host : {true, false}) {
    SCOPED_TRACE(host ? "host" : "member");
    // Assigned in place, so the flow's pointer to the port stays valid. The flow object is reused
    // as well, and Open's Enter resets it.
    port = FakeRoom{};
    port.host = host;
    Open();
    Frame(true);
    EXPECT_EQ(flow.state(), net::kRoomFlowReady);
    EXPECT_TRUE(flow.own_ready());
    Frame(true);
    EXPECT_EQ(flow.state(), net::kRoomFlowTop);
    EXPECT_FALSE(flow.own_ready());
    EXPECT_EQ(port.sub_state, 0);
    // The host closes the lobby to joining on ready (0) and opens it again on cancel (1). A member
    // makes no such call.
    EXPECT_EQ(port.joinable, host ? (std::vector<int>{0, 1}) : std::vector<int>());
    EXPECT_EQ(port.calls, (std::vector<std::string>{"load", "begin ready", "cancel ready"}));
  }
}

TEST_F(RoomFlowTest, ReadyIsRefusedWhileLoadingOrWhileASubScreenIsOpen) {
  Open();
  port.loader_idle = false;
  Frame(true);
  // A busy loader refuses with the buzzer. For the open sub-screen below, only the unchanged state
  // and ready flag are checked.
  EXPECT_EQ(port.buzzer, 1);
  EXPECT_EQ(flow.state(), net::kRoomFlowTop);
  port.loader_idle = true;
  port.idle = false;
  Frame(true);
  EXPECT_EQ(flow.state(), net::kRoomFlowTop);
  EXPECT_FALSE(flow.own_ready());
}

TEST_F(RoomFlowTest, AllReadyWaitsForEveryPresentMembersMarkToShow) {
  Open();
  Frame(true);
  flow.status()[1].ready = 1;
  Frame();
  EXPECT_EQ(flow.state(), net::kRoomFlowReady) << "slot 3 is not ready";
  flow.status()[3].ready = 1;
  // The ready flag alone is not enough: the mark must also show on screen before the pages are
  // closed.
  port.shown[3] = false;
  Frame();
  EXPECT_EQ(flow.state(), net::kRoomFlowReady) << "slot 3's mark has not shown";
  port.shown[0] = false;  // an absent slot does not count
  port.shown[3] = true;
  Frame();
  EXPECT_EQ(flow.state(), net::kRoomFlowAllReady);
  EXPECT_EQ(port.calls.back(), "close all");
}

TEST_F(RoomFlowTest, TheQuestStartsHalfASecondAfterEveryMemberWaits) {
  Open();
  ToBarrier();
  port.in_phase = port.in_sub_state = true;
  // Half a second is 0.5 * 60 = 30 updates, and the result comes on the one after. Both the phase
  // and the sub state must hold for this short wait.
  EXPECT_EQ(FramesToStart(100), 31);
  EXPECT_EQ(flow.state(), net::kRoomFlowClosing);
  EXPECT_EQ(port.phase, net::kPhaseStartAgreed);
  EXPECT_EQ(port.slot, 1);
  EXPECT_EQ(port.calls,
            (std::vector<std::string>{"load", "begin ready", "close all", "close to join", "drop payload"}));
  // Closing takes one more update, and the room is closed for the quest rather than plainly, as it
  // is on leaving.
  Frame();
  EXPECT_EQ(flow.state(), net::kRoomFlowFinished);
  EXPECT_EQ(port.calls.back(), "close for quest");
}

TEST_F(RoomFlowTest, WhileWaitingTheOwnSubStateShowsReady) {
  Open();
  ToBarrier();
  // The first update in the barrier publishes sub state 1, the value AllMembersInSubState is asked
  // about.
  Frame();
  EXPECT_EQ(port.sub_state, 1);
  // One member falls back: the menu comes back and the own block is read again.
  flow.status()[3].ready = 0;
  // The withdrawal has to put the sub state back to 0, since a member's block is read only at that
  // value. The flow returns to ready, not to the top state.
  Frame();
  EXPECT_EQ(port.reopened, 1);
  EXPECT_EQ(port.sub_state, 0);
  EXPECT_EQ(flow.state(), net::kRoomFlowReady);
}

TEST_F(RoomFlowTest, AMemberAlreadyInTheQuestLetsTheOthersStartAfterThirtySeconds) {
  struct Case {
    // `in_phase` stays false, so the short wait never ends. When every member is in phase 8 or 5
    // the long one does: 30 * 60 = 1800 updates, with the start on the 1801st. Otherwise 2500
    // updates bring no start.
    bool in_phases;
    int frames;
  } cases[] = {{true, 1801}, {false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in_phases);
    port = FakeRoom{};
    Open();
    ToBarrier();
    port.in_phases = c.in_phases;
    EXPECT_EQ(FramesToStart(2500), c.frames);
  }
}

TEST_F(RoomFlowTest, LeavingCountsDownHalfASecondThenWaitsForTheRoomToGo) {
  Open();
  port.request = net::kRoomRequestLeave;
  // The update that sees the request announces the leave through phase and icon, but does not
  // leave the room yet.
  Frame();
  EXPECT_EQ(flow.state(), net::kRoomFlowLeaveCountdown);
  EXPECT_EQ(port.phase, 7);
  EXPECT_EQ(port.icon, 0);
  // Together with the next frame this makes 30 updates, the half second; the room must not be left
  // on the 29th.
  for (int i = 0; i < 29; ++i) Frame();
  EXPECT_EQ(port.left, 0);
  Frame();
  EXPECT_EQ(port.left, 1);
  EXPECT_EQ(flow.state(), net::kRoomFlowLeaving);
  // LeaveRoom only asks: the flow stays in this state until the port reports the room lost.
  Frame();
  EXPECT_EQ(flow.state(), net::kRoomFlowLeaving);
  port.lost = true;
  Frame();
  Frame();
  EXPECT_EQ(flow.state(), net::kRoomFlowFinished);
  EXPECT_EQ(flow.result(), net::kRoomResultLeft);
  EXPECT_EQ(port.calls.back(), "close");
}

TEST_F(RoomFlowTest, ADissolvedLobbyLeavesOnlyFromTheTopReadyOrAllReadyStates) {
  Open();
  flow.WatchLobby(false);
  EXPECT_EQ(flow.state(), net::kRoomFlowTop);
  // WatchLobby acts at once, without an update and without the half-second countdown that a
  // requested leave has.
  flow.WatchLobby(true);
  EXPECT_EQ(flow.state(), net::kRoomFlowLeaving);
  EXPECT_EQ(port.left, 1);
  // The flag stays: it decides the message shown after the room closes.
  flow.WatchLobby(false);
  EXPECT_TRUE(flow.lobby_gone());

  port = FakeRoom{};
  Open();
  ToBarrier();
  // Past the barrier's entry a dissolved lobby no longer makes the flow leave, so LeaveRoom is not
  // called.
  flow.WatchLobby(true);
  EXPECT_EQ(flow.state(), net::kRoomFlowStartBarrier);
  EXPECT_EQ(port.left, 0);
  flow.Enter();
  EXPECT_FALSE(flow.lobby_gone());
}

struct FakeLobby final : net::LobbyFlowPort {
  bool error = false, disconnected = false, flow_ready = false, mode_ready = false, pending = false, in_room = false;
  bool notice_idle = true;
  int select = 0, make = 0, search = 0, windows = 0;
  std::vector<std::string> calls;

  void BeginLobbyFlow() override { calls.push_back("begin"); }
  void EndLobbyFlow() override { calls.push_back("end"); }
  bool HasNetFlowError() const override { return error; }
  // Clears the scripted error, which lets a test see that the flow has taken it.
  void ClearNetFlowError() override { error = false; }
  bool IsNetDisconnected() const override { return disconnected; }
  bool IsLobbyFlowReady() const override { return flow_ready; }
  bool IsLobbyModeReady() const override { return mode_ready; }
  bool IsNetRequestPending() const override { return pending; }
  bool IsInRoom() const override { return in_room; }
  bool IsNoticeIdle() const override { return notice_idle; }
  void HideStatusIcon() override { calls.push_back("hide icon"); }
  void StartLobbyMode(bool m) override { calls.push_back(m ? "make mode" : "search mode"); }
  void CancelRoomSearch() override { calls.push_back("cancel search"); }
  void CopyRoomSettings() override { calls.push_back("copy settings"); }
  void OpenSelectWindow() override { ++windows; }
  // Gives the same answer on every call until the test changes the field: 1 is cancel, 2 makes a
  // room and 3 searches for one.
  int SelectWindowResult() override { return select; }
  void OpenMakePage() override { calls.push_back("make page"); }
  int MakePageResult() override { return make; }
  void OpenSearchPage() override { calls.push_back("search page"); }
  int SearchPageResult() override { return search; }
};

class LobbyFlowTest : public ::testing::Test {
 protected:
  // Three updates after the start, with the lobby flow ready, the select window has been opened
  // exactly once.
  void ToWindow() {
    flow.Start();
    port.flow_ready = true;
    for (int i = 0; i < 3; ++i) flow.Update();
    ASSERT_EQ(flow.state(), net::kLobbySelect);
    ASSERT_EQ(port.windows, 1);
  }
  FakeLobby port;
  net::LobbyFlow flow{&port};
};

TEST_F(LobbyFlowTest, MakingAndSearchingBothEndInsideTheRoom) {
  for (const bool make : {true, false}) {
    SCOPED_TRACE(make ? "make" : "search");
    port = FakeLobby{};
    ToWindow();
    port.select = make ? 2 : 3;
    flow.Update();
    // The choice must be remembered by the flow, as the window now answers 0 while lobby mode is
    // still awaited.
    port.select = 0;
    flow.Update();
    EXPECT_EQ(flow.state(), make ? net::kLobbyWaitMake : net::kLobbyWaitSearch) << "lobby mode not ready yet";
    port.mode_ready = true;
    flow.Update();
    EXPECT_EQ(flow.state(), make ? net::kLobbyMakePage : net::kLobbySearchPage);
    (make ? port.make : port.search) = 2;
    flow.Update();
    EXPECT_EQ(flow.state(), net::kLobbyWaitInside);
    port.in_room = true;
    // One update sees that the room is joined and the next one finishes the flow.
    flow.Update();
    flow.Update();
    EXPECT_TRUE(flow.finished());
    EXPECT_EQ(flow.result(), net::kLobbyResultEnterRoom);
    EXPECT_EQ(port.calls, (std::vector<std::string>{"begin", "hide icon", make ? "make mode" : "search mode",
                                                    make ? "make page" : "search page", "copy settings"}));
  }
}

TEST_F(LobbyFlowTest, BackFromAPageReopensTheWindowAndCancelsASearch) {
  ToWindow();
  port.select = 3;
  port.mode_ready = true;
  flow.Update();
  flow.Update();
  // 1 from a page means back. The window is opened a second time, and the search is cancelled as
  // the last call.
  port.search = 1;
  flow.Update();
  EXPECT_EQ(flow.state(), net::kLobbySelect);
  EXPECT_EQ(port.windows, 2);
  EXPECT_EQ(port.calls.back(), "cancel search");
}

TEST_F(LobbyFlowTest, CancelInTheWindowWaitsForAPendingRequest) {
  ToWindow();
  port.select = 1;
  port.pending = true;
  // The cancel is held back while a request is pending. The fake keeps answering 1, so it takes
  // effect once the request is done.
  flow.Update();
  EXPECT_EQ(flow.state(), net::kLobbySelect);
  port.pending = false;
  flow.Update();
  flow.Update();
  EXPECT_EQ(flow.result(), net::kLobbyResultLeave);
  EXPECT_EQ(port.calls.back(), "end");
}

TEST_F(LobbyFlowTest, AnErrorReopensTheWindowAfterTheNoticeAndADisconnectionLeaves) {
  ToWindow();
  port.select = 2;
  flow.Update();
  port.error = true;
  port.notice_idle = false;
  // An error interrupts the wait for lobby mode. It is cleared at once, but the flow stays in the
  // error state until the notice is idle.
  flow.Update();
  EXPECT_EQ(flow.state(), net::kLobbyError);
  EXPECT_FALSE(port.error) << "the error is taken";
  flow.Update();
  EXPECT_EQ(flow.state(), net::kLobbyError);
  port.notice_idle = true;
  flow.Update();
  EXPECT_EQ(flow.state(), net::kLobbySelect);
  EXPECT_EQ(port.windows, 2);

  // Before lobby mode is ready an error means the end, after the notice.
  port = FakeLobby{};
  // Starts the flow in a later state than the first one, before any window has been opened that an
  // error could go back to.
  flow.Start(net::kLobbyWaitReady);
  port.error = true;
  port.notice_idle = false;
  flow.Update();
  port.notice_idle = true;
  flow.Update();
  EXPECT_EQ(flow.state(), net::kLobbyDisconnected);
  flow.Update();
  EXPECT_EQ(flow.result(), net::kLobbyResultLeave);
}

struct FakeScene final : net::MultiplayerScenePort {
  // The sign-in and the quest count as running from the start, so those steps wait until a test
  // ends them.
  bool loader_idle = true, sign_in_running = true, sign_in_ok = true, quest_running = true, message_closed = false;
  bool notice_idle = true, save_done = false;
  std::vector<std::string> calls;

  bool LoaderIdle() const override { return loader_idle; }
  bool SignInRunning() const override { return sign_in_running; }
  bool SignInSucceeded() const override { return sign_in_ok; }
  void StartSignIn() override { calls.push_back("sign in"); }
  void EnterRoom(bool first) override { calls.push_back(first ? "room with default quest" : "room"); }
  void StartQuest() override { calls.push_back("quest"); }
  bool QuestRunning() const override { return quest_running; }
  void EndScene() override { calls.push_back("end"); }
  void FadeIn() override { calls.push_back("fade in"); }
  void HideStatusIcon() override { calls.push_back("hide icon"); }
  void ShowNetMessage(int m) override { calls.push_back("message " + std::to_string(m)); }
  bool NetMessageClosed() const override { return message_closed; }
  void HelpBarOut() override { calls.push_back("help out"); }
  bool NoticeIdle() const override { return notice_idle; }
  bool SaveConfirmDone() override { return save_done; }
  void ReopenRoom() override { calls.push_back("reopen room"); }
};

class SceneStepsTest : public ::testing::Test {
 protected:
  // Main updates the lobby flow itself. The room flow is updated here, after Main and only while
  // the room step is current.
  void Frame() {
    steps.PreFrame();
    steps.Main();
    if (steps.step() == net::kStepRoom) room.Update(false, 1.0f, kFps);
  }
  // Signed in, through a lobby that finds its room at once, into the loaded room.
  void IntoRoom() {
    steps.Begin(true);
    // Every answer is given in advance, so the lobby flow runs through without stopping. The loop
    // is limited to 20 frames so that a stuck step fails the test instead of hanging it.
    lobby_port.flow_ready = lobby_port.in_room = lobby_port.mode_ready = true;
    lobby_port.select = 2;
    lobby_port.make = 2;
    for (int i = 0; i < 20 && steps.step() != net::kStepRoom; ++i) Frame();
    ASSERT_EQ(steps.step(), net::kStepRoom);
    // Set only once the room step is reached, because entering the room clears the status.
    room.status()[1].present = 1;
    Frame();
    ASSERT_EQ(room.state(), net::kRoomFlowTop);
  }

  FakeScene port;
  FakeRoom room_port;
  FakeLobby lobby_port;
  net::RoomFlow room{&room_port};
  net::LobbyFlow lobby{&lobby_port};
  // Declared last, as it is given the addresses of the port and both flows above.
  net::MultiplayerSceneSteps steps{&port, &lobby, &room};
};

TEST_F(SceneStepsTest, TheSignInRunsOnlyWhenNotSignedInAndAFailureEndsTheScene) {
  steps.Begin(false);
  EXPECT_EQ(port.calls, std::vector<std::string>{"sign in"});
  port.loader_idle = false;
  Frame();
  EXPECT_EQ(steps.step(), net::kStepLoadWait);
  port.loader_idle = true;
  Frame();
  EXPECT_EQ(steps.step(), net::kStepSignIn);
  port.sign_in_running = false;
  Frame();
  EXPECT_EQ(steps.step(), net::kStepLobby);
  EXPECT_EQ(lobby.state(), net::kLobbyBegin) << "the lobby flow started from 0 and ran once";

  port = FakeScene{};
  // Begin starts the same object over, so the first half's progress does not count here.
  steps.Begin(false);
  port.sign_in_running = false;
  port.sign_in_ok = false;
  Frame();
  Frame();
  EXPECT_EQ(port.calls.back(), "end");

  port = FakeScene{};
  steps.Begin(true);
  Frame();
  EXPECT_EQ(steps.step(), net::kStepLobby);
  EXPECT_TRUE(port.calls.empty()) << "no second sign-in";
}

TEST_F(SceneStepsTest, TheFirstEntryBringsTheDefaultQuestAndTheReturnFromAQuestKeepsTheChoice) {
  IntoRoom();
  EXPECT_EQ(port.calls, std::vector<std::string>{"room with default quest"});
  Frame();
  // Called directly because Frame passes no start press.
  room.Update(true, 1.0f, kFps);  // ready
  room.status()[1].ready = 1;
  room_port.in_phase = room_port.in_sub_state = true;
  // The barrier needs 31 updates after all are ready, so 60 frames are enough and still bound the
  // loop.
  for (int i = 0; i < 60 && steps.step() == net::kStepRoom; ++i) Frame();
  ASSERT_EQ(steps.step(), net::kStepQuest);
  Frame();
  EXPECT_EQ(steps.step(), net::kStepQuest) << "the quest runs";
  port.quest_running = false;
  Frame();
  EXPECT_EQ(steps.step(), net::kStepClosing);
  EXPECT_EQ(steps.leave_reason(), net::kLeaveToRoom);
  Frame();
  EXPECT_EQ(steps.step(), net::kStepClosing) << "waits for the save confirmation";
  port.save_done = true;
  // Only the confirmed save lets the closing step end. The second entry is a plain "room", so the
  // quest chosen before is not replaced by the default one.
  Frame();
  Frame();
  EXPECT_EQ(port.calls,
            (std::vector<std::string>{"room with default quest", "quest", "fade in", "reopen room", "room"}));
  EXPECT_FALSE(steps.default_quest());
  EXPECT_EQ(room.state(), net::kRoomFlowTop) << "loaded again";
}

TEST_F(SceneStepsTest, ADissolvedLobbyShowsMessageEightThenTheLobbyAgain) {
  IntoRoom();
  room.WatchLobby(true);
  // With the room already reported lost, the leaving state that WatchLobby sets can end within the
  // few frames allowed below.
  room_port.lost = true;
  for (int i = 0; i < 5 && steps.step() == net::kStepRoom; ++i) Frame();
  ASSERT_EQ(steps.step(), net::kStepDissolved);
  EXPECT_EQ(room.result(), net::kRoomResultLeft);
  EXPECT_EQ(port.calls.back(), "message 8");
  Frame();
  EXPECT_EQ(steps.closing(), 0) << "the message is still up";
  port.message_closed = true;
  Frame();
  Frame();
  EXPECT_EQ(steps.closing(), 4);
  Frame();
  EXPECT_EQ(steps.step(), net::kStepClosing);
  port.save_done = true;
  // Holds the restarted lobby flow at its first wait; with the earlier answers it would run on
  // towards a room again.
  lobby_port.flow_ready = false;
  Frame();
  Frame();
  EXPECT_EQ(steps.step(), net::kStepLobby);
  EXPECT_EQ(lobby.state(), net::kLobbyWaitReady);
}

TEST_F(SceneStepsTest, LeavingTheRoomGoesStraightBackToTheLobby) {
  IntoRoom();
  room_port.request = net::kRoomRequestLeave;
  room_port.lost = true;
  // The leave takes a 30-update countdown and a few closing steps, which fit into 40 frames.
  for (int i = 0; i < 40 && steps.step() == net::kStepRoom; ++i) {
    // The others answer the leave with their leave packet, which drops the
    // lobby here too: still the player's own leave, not a closed room.
    if (room.state() == net::kRoomFlowLeaving) room.WatchLobby(true);
    Frame();
  }
  // Reached although `save_done` is still false: this way back does not wait for the save
  // confirmation.
  EXPECT_EQ(steps.step(), net::kStepLobby);
  EXPECT_EQ(room.result(), net::kRoomResultLeft);
  EXPECT_EQ(std::count(port.calls.begin(), port.calls.end(), "message 8"), 0);
}

}  // namespace
