// The net-play flow of one game against scripted peers (bare wrappers on the
// loopback network) with an injected wall clock: create, search, join and
// leave; cancel in every wait; the time-outs; the error kinds; the event,
// message and notice windows.
#include "net/net_flow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/timer.h"
#include "net/lobby_room.h"
#include "net/lobby_wrapper.h"
#include "net/net_members.h"
#include "net/net_signin.h"
#include "net/online_wrapper.h"
#include "platform/online/loopback_network.h"
#include "platform/online/online_service.h"
#include "support/temp_dir.h"

namespace {

int64_t g_now = 0;

// The wall clock the net stopwatch reads, moved by the test.
class FakeClock {
 public:
  FakeClock() {
    g_now = 5000;
    SetCalendarClock([]() -> int64_t { return g_now; });
  }
  ~FakeClock() { SetCalendarClock(nullptr); }
  void Advance(int seconds) { g_now += seconds; }
};

// The game's online objects over one wrapper, stepped as the net hooks step them.
struct GameSide {
  GameSide(online::Service& service, net::LobbyWrapper& lobby)
      : table(lobby), sign_in(service, lobby, &icon), flow(lobby, table, sign_in, icon) {
    flow.OpenNetWindows();
    sign_in.Attach();
  }
  // After the wrappers' pre-update: the flow, the sign-in and the table;
  // after the frame: the packet, the message windows and the notices.
  void Step() {
    flow.Step(trigger);
    sign_in.UpdateNetProcStart();
    table.MemberTableStep();
    table.BuildGamePacketStep();
    flow.PostStep(trigger, 1.0f);
    trigger = 0;
  }

  net::NetIconRequest icon;
  net::NetMemberTable table;
  net::NetSignIn sign_in;
  net::NetFlow flow;
  std::uint32_t trigger = 0;
};

// Player 0 is the game; the others are scripted peers with a member table
// each, so that they send packets.
class FlowRoom {
 public:
  explicit FlowRoom(int users) : room(users), game(room.S(0), room.L(0)) {
    for (int i = 1; i < users; ++i) peers.push_back(std::make_unique<net::NetMemberTable>(room.L(i)));
  }

  void Frame() {
    room.Frame();
    game.Step();
    for (auto& t : peers) t->MemberTableStep();
    for (auto& t : peers) t->BuildGamePacketStep();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  bool RunUntil(const std::function<bool()>& done, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  // Lobby mode begun and ready.
  void Begin() {
    game.flow.BeginLobbyFlow();
    ASSERT_TRUE(RunUntil([&] { return game.flow.IsLobbyFlowReady(); }, 10));
  }
  // Waits until the flow's request has ended; its error kind.
  int Finish() {
    EXPECT_TRUE(RunUntil([&] { return game.flow.state() == 0; }));
    return game.flow.error();
  }

  // Peer i publishes a room with values in range (or the given ones).
  void PeerCreate(int i, const char* password = nullptr, const std::function<void(net::lobby_settings&)>& edit = {}) {
    net::lobby_settings s;
    s.mask = 0x7ff;
    const int ints[11] = {net::kCompatibilityNumber, 0, 9, 0, 0, 0, 1, password ? 2 : 1, 2, 3, 4};
    std::memcpy(s.ints, ints, sizeof ints);
    if (edit) edit(s);
    room.L(i).set_lobby_settings(s);
    room.L(i).set_room_password(password != nullptr, password);
    room.L(i).lobby_create();
    ASSERT_TRUE(RunUntil([&] { return room.L(i).is_lobby_op_idle(); }));
    ASSERT_TRUE(room.L(i).is_lobby_active());
    EnterPackets(i);
  }
  // Peer i finds the one room there is and joins it.
  void PeerJoin(int i) {
    net::LobbyWrapper& l = room.L(i);
    l.reset_search_filter();
    l.set_search_filter(0, net::kFilterEqual, net::kCompatibilityNumber);
    l.lobby_search();
    ASSERT_TRUE(RunUntil([&] { return l.is_lobby_op_idle(); }));
    ASSERT_EQ(l.select_room(0), 0);
    l.lobby_join();
    ASSERT_TRUE(RunUntil([&] { return l.is_lobby_op_idle(); }));
    ASSERT_TRUE(l.is_lobby_active());
    EnterPackets(i);
  }
  void EnterPackets(int i) {
    peers[static_cast<std::size_t>(i - 1)]->StartGamePackets();
    room.L(i).p2p_start();
  }
  // The game searches and finds `rooms` rooms.
  void Search(int rooms) {
    game.flow.StartRoomSearch();
    ASSERT_EQ(Finish(), net::kFlowSucceeded);
    ASSERT_TRUE(game.flow.IsRoomSearchDone());
    ASSERT_EQ(game.flow.GetRoomListCount(), rooms);
  }
  bool GameSees(int slot) { return game.table.IsNetMemberPresent(slot); }

  FakeClock clock;
  lobby_test::Room room;
  GameSide game;
  std::vector<std::unique_ptr<net::NetMemberTable>> peers;
};

std::u16string Text(const net::CNetMessageWindow& w) { return std::u16string(w.text()); }

TEST(NetFlow, CreateThenAPeerJoinsAndTheGameLeaves) {
  FlowRoom r(2);
  r.Begin();
  EXPECT_FALSE(r.game.icon.shown);
  r.game.flow.CreateRoom();
  EXPECT_EQ(r.game.flow.phase(), net::kFlowPhaseRequested);
  r.Frame();
  EXPECT_TRUE(r.game.icon.shown) << "the icon shows while the room is made";
  EXPECT_EQ(r.game.icon.kind, 2);
  ASSERT_EQ(r.Finish(), net::kFlowSucceeded);
  EXPECT_FALSE(r.game.icon.shown);
  EXPECT_FALSE(r.game.flow.HasNetFlowError());
  EXPECT_TRUE(r.game.flow.IsRoomEntered());
  EXPECT_TRUE(r.game.flow.IsInRoom());

  // The published room carries the default settings as lobby data.
  const net::room_record published = r.room.L(0).read_room_record(r.room.L(0).lobby_id());
  const int expected[11] = {net::kCompatibilityNumber, 0, 9, 0, 0, 0, 1, 1, 1, 1, 1};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(published.ints[i], expected[i]) << "key " << i + 1;
  EXPECT_FALSE(published.has_password);

  r.PeerJoin(1);
  ASSERT_TRUE(r.RunUntil([&] { return r.GameSees(1); }));
  EXPECT_TRUE(r.game.table.IsNetMemberHost(0));
  // Both tables agree on who is where.
  ASSERT_TRUE(r.RunUntil([&] { return r.peers[0]->IsNetMemberPresent(0); }));
  EXPECT_TRUE(r.peers[0]->IsNetMemberSelf(1));
  EXPECT_TRUE(r.peers[0]->IsNetMemberHost(0));

  r.game.flow.LeaveRoom();
  EXPECT_EQ(r.game.table.own_header().phase, net::kPhaseLeaving);
  EXPECT_FALSE(r.game.table.IsRunning());
  ASSERT_TRUE(r.RunUntil([&] { return r.game.flow.IsLobbyFlowReady(); }));
  EXPECT_FALSE(r.game.flow.IsRoomEntered());
  EXPECT_FALSE(r.game.icon.shown);
  EXPECT_FALSE(r.room.L(0).is_lobby_active());
}

TEST(NetFlow, SearchBuildsTheRoomListAndJoins) {
  FlowRoom r(3);
  r.Begin();
  r.PeerCreate(1);
  r.Search(1);
  const net::RoomListEntry* e = r.game.flow.GetRoomListEntry(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(r.game.flow.GetRoomListEntry(1), nullptr);
  EXPECT_STREQ(e->owner_name, "user1");
  EXPECT_EQ(e->position, 0);
  // The service counts the members only of lobbies one is in.
  EXPECT_EQ(e->has_password, 0);
  EXPECT_EQ(e->settings.rank_min, 0);
  EXPECT_EQ(e->settings.rank_max, 9);
  EXPECT_EQ(e->settings.view, 1);
  EXPECT_EQ(e->settings.password_mode, 1);
  EXPECT_EQ(e->settings.name_words[0], 0) << "name words stay out of the list's settings";

  r.game.flow.JoinRoom(0);
  EXPECT_EQ(r.game.flow.GetRoomSettings().name_words[0], 1);
  ASSERT_EQ(r.Finish(), net::kFlowSucceeded);
  EXPECT_TRUE(r.game.flow.IsInRoom());
  ASSERT_TRUE(r.RunUntil([&] { return r.GameSees(0) && r.GameSees(1); }));
  EXPECT_TRUE(r.game.table.IsNetMemberHost(0));
  EXPECT_TRUE(r.game.table.IsNetMemberSelf(1));
  EXPECT_FALSE(r.game.table.IsLocalPlayerHost());

  // A third player joins: the game's notice window shows it and closes by itself.
  r.PeerJoin(2);
  ASSERT_TRUE(r.RunUntil([&] { return r.game.flow.notice_window().IsOpen(); }));
  EXPECT_EQ(Text(r.game.flow.notice_window()).rfind(u"user2", 0), 0u);
  EXPECT_TRUE(r.GameSees(2));
}

TEST(NetFlow, SearchAcceptsOnlyMatchingRoomsWithValuesInRange) {
  // The settings' password mode 0 searches every room; each case is one
  // peer room that the search must show or not.
  const struct {
    const char* what;
    int key;  // index of the int changed, -1 none
    int value;
    bool shown;
  } cases[] = {
      {"plain room", -1, 0, true},
      {"other game version", 0, 102, false},
      {"rank minimum above the search's", 1, 1, false},
      {"rank maximum below the search's", 2, 8, false},
      {"rank minimum above the maximum", 1, 10, false},
      {"target out of range", 3, 13, false},
      {"purpose out of range", 4, 12, false},
      {"quest out of range", 5, 9, false},
      {"view out of range", 6, 3, false},
      {"password mode out of range", 7, 3, false},
      {"name word 0", 8, 0, false},
      {"name word 47", 10, 47, false},
      {"name word 46", 10, 46, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlowRoom r(2);
    r.Begin();
    net::RoomSettings s = r.game.flow.GetRoomSettings();
    s.password_mode = 0;
    s.view = 0;
    r.game.flow.SetRoomSettings(s);
    r.PeerCreate(1, nullptr, [&](net::lobby_settings& ls) {
      if (c.key >= 0) ls.ints[c.key] = c.value;
    });
    r.Search(c.shown ? 1 : 0);
  }
}

TEST(NetFlow, WrongPasswordFailsAtOnce) {
  FlowRoom r(2);
  r.Begin();
  r.PeerCreate(1, "secret");
  net::RoomSettings s = r.game.flow.GetRoomSettings();
  s.password_mode = 2;
  r.game.flow.SetRoomSettings(s);
  r.Search(1);
  EXPECT_EQ(r.game.flow.GetRoomListEntry(0)->has_password, 1);
  EXPECT_EQ(r.game.flow.GetRoomListEntry(0)->settings.password_mode, 2);
  r.game.flow.SetJoinPassword("guess");
  r.game.flow.JoinRoom(0);
  r.Frame();  // the request
  r.Frame();  // its first wait
  EXPECT_EQ(r.game.flow.state(), 0);
  EXPECT_EQ(r.game.flow.error(), net::kFlowErrorWrapper);
  EXPECT_TRUE(r.game.flow.HasNetFlowError());
  EXPECT_TRUE(r.game.flow.IsNetDisconnected());
  EXPECT_EQ(r.room.S(1).GetNumLobbyMembers(r.room.L(1).lobby_id()), 1) << "the service never saw the join";
  r.game.flow.ClearNetFlowError();

  // The right one gets in: the last operation's error does not linger.
  r.game.flow.SetJoinPassword("secret");
  r.Search(1);
  r.game.flow.JoinRoom(0);
  EXPECT_EQ(r.Finish(), net::kFlowSucceeded);
}

TEST(NetFlow, CancelInEveryWait) {
  // Cancel pressed in the frame after the request, while the wrapper works.
  const struct {
    const char* what;
    int wait_state;
  } cases[] = {{"create", 9}, {"search", 11}, {"join", 13}, {"entering", 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlowRoom r(2);
    r.Begin();
    const bool own_room = c.wait_state == 9 || c.wait_state == 15;
    if (!own_room) {
      r.PeerCreate(1);
      if (c.wait_state == 13) r.Search(1);
    }
    if (own_room)
      r.game.flow.CreateRoom();
    else if (c.wait_state == 11)
      r.game.flow.StartRoomSearch();
    else
      r.game.flow.JoinRoom(0);
    ASSERT_TRUE(r.RunUntil([&] { return r.game.flow.state() == c.wait_state; }));
    // The wrapper is still at work in the frame the button is pressed (on the
    // loopback network it would otherwise finish within that frame).
    r.room.Freeze(0);
    r.game.trigger = net::kButtonCancel;
    r.Frame();
    r.room.Freeze(0, false);
    EXPECT_EQ(r.game.flow.state(), 0);
    EXPECT_EQ(r.game.flow.error(), net::kFlowErrorCancelled);
    EXPECT_TRUE(r.game.flow.HasNetFlowError());
    EXPECT_FALSE(r.game.icon.shown);
    EXPECT_FALSE(r.game.flow.IsRoomEntered());
    // A room reached after the cancel is left again.
    r.Frames(30);
    EXPECT_FALSE(r.room.L(0).is_lobby_active());
  }
}

// A signed-out player's game: lobby mode begins, but no lobby operation runs.
class SignedOutGame {
 public:
  SignedOutGame() {
    const std::string folder = dir_.path() + "/user";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/config.ini") << "[online]\nuser_id=00a1000000003000\npersona_name=solo\nbackend=offline\n";
    EXPECT_FALSE(service.Start(folder, &network_));
    holder = std::make_unique<net::OnlineWrapper>(service);
    lobby = std::make_unique<net::LobbyWrapper>(service, *holder);
    lobby->start();
    game = std::make_unique<GameSide>(service, *lobby);
  }
  ~SignedOutGame() {
    game.reset();
    lobby.reset();
  }
  void Frame() {
    lobby->pre_update();
    game->Step();
  }

 private:
  ScopedTempDir dir_;
  online::LoopbackNetwork network_{1};

 public:
  online::Service service;
  std::unique_ptr<net::OnlineWrapper> holder;
  std::unique_ptr<net::LobbyWrapper> lobby;
  std::unique_ptr<GameSide> game;
};

TEST(NetFlow, LobbyModeBegunSignedOutReachesReadyWithAnErrorEvent) {
  FakeClock clock;
  SignedOutGame g;
  g.game->flow.BeginLobbyFlow();
  ASSERT_EQ(g.lobby->events().size(), 1u);
  EXPECT_EQ(g.lobby->events()[0].kind, net::kEventKindError);
  EXPECT_EQ(g.lobby->events()[0].code, net::kEventCodeNotSignedOn);
  for (int i = 0; i < 5; ++i) g.Frame();
  EXPECT_TRUE(g.game->flow.IsLobbyFlowReady());
  EXPECT_TRUE(g.game->flow.event_window().IsOpen()) << "the error waits for a button";
  EXPECT_EQ(Text(g.game->flow.event_window()), u"Error:00000000\n");
  // Beginning lobby mode started the net stopwatch for 50 seconds.
  clock.Advance(50);
  EXPECT_FALSE(g.game->sign_in.IsNetTimedOut());
  clock.Advance(1);
  EXPECT_TRUE(g.game->sign_in.IsNetTimedOut());
}

TEST(NetFlow, RequestsTimeOutAfter120Seconds) {
  for (const bool search : {false, true}) {
    SCOPED_TRACE(search ? "search" : "create");
    FakeClock clock;
    SignedOutGame g;
    net::NetFlow& flow = g.game->flow;
    flow.BeginLobbyFlow();
    for (int i = 0; i < 5; ++i) g.Frame();
    ASSERT_TRUE(flow.IsLobbyFlowReady());
    if (search)
      flow.StartRoomSearch();
    else
      flow.CreateRoom();
    g.Frame();
    const int waiting = flow.state();
    EXPECT_EQ(waiting, search ? 11 : 9);
    clock.Advance(119);
    for (int i = 0; i < 3; ++i) g.Frame();
    EXPECT_EQ(flow.state(), waiting) << "still waiting after 119 seconds";
    EXPECT_TRUE(g.game->icon.shown);
    clock.Advance(2);
    g.Frame();
    EXPECT_EQ(flow.state(), 0);
    EXPECT_EQ(flow.error(), net::kFlowErrorTimedOut);
    EXPECT_TRUE(flow.HasNetFlowError());
    EXPECT_FALSE(g.game->icon.shown);
  }
}

TEST(NetFlow, CreateEndingOutsideTheLobbyIsErrorFour) {
  FlowRoom r(1);
  r.Begin();
  r.game.flow.CreateRoom();
  r.Frame();
  ASSERT_EQ(r.game.flow.state(), 9);
  // The wrapper gives the lobby up before it was reached, without an error.
  r.room.L(0).cancel_lobby();
  EXPECT_EQ(r.Finish(), net::kFlowErrorNotInLobby);
  EXPECT_TRUE(r.game.flow.HasNetFlowError());
  EXPECT_FALSE(r.game.icon.shown);
}

TEST(NetFlow, AnErrorWaitsForAButtonWhileAJoinNoticeClosesByItself) {
  FlowRoom r(2);
  r.Begin();
  r.game.flow.CreateRoom();
  ASSERT_EQ(r.Finish(), net::kFlowSucceeded);
  r.room.L(0).post_event(net::kEventKindMessage, net::kEventCodeDataRewriteBusy, 5);
  r.PeerJoin(1);
  ASSERT_TRUE(r.RunUntil([&] { return r.game.flow.notice_window().IsOpen(); }));
  EXPECT_TRUE(r.game.flow.event_window().IsOpen());
  EXPECT_FALSE(r.game.flow.IsNetNoticeIdle());
  // The notice stays for 120 frames of 1/60 second and then closes.
  int frames = 0;
  while (r.game.flow.notice_window().IsOpen() && frames < 400) {
    r.Frame();
    ++frames;
  }
  EXPECT_GE(frames, 120);
  EXPECT_LT(frames, 140);
  EXPECT_TRUE(r.game.flow.event_window().IsOpen()) << "the error still waits";
  r.game.trigger = net::kButtonConfirm;
  r.Frame();
  ASSERT_TRUE(r.RunUntil([&] { return !r.game.flow.event_window().IsOpen(); }, 60));
  EXPECT_TRUE(r.game.flow.IsNetNoticeIdle());
  EXPECT_TRUE(r.room.L(0).events().empty());
}

TEST(NetFlow, SignInRunsToItsEndThroughTheEventWindow) {
  for (const bool signed_in : {true, false}) {
    SCOPED_TRACE(signed_in);
    ScopedTempDir dir;
    const std::string folder = dir.path() + "/user";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/config.ini") << "[online]\nuser_id=00a1000000004000\npersona_name=solo\n"
                                          << (signed_in ? "" : "backend=offline\n");
    online::LoopbackNetwork network(1);
    online::Service service;
    EXPECT_EQ(service.Start(folder, &network), signed_in);
    net::OnlineWrapper holder(service);
    net::LobbyWrapper lobby(service, holder);
    lobby.start();
    GameSide game(service, lobby);
    game.sign_in.StartNetProcStart();
    for (int i = 0; i < 30; ++i) game.Step();
    if (signed_in) {
      EXPECT_TRUE(game.sign_in.IsNetProcStartIdle());
      EXPECT_TRUE(game.sign_in.DidNetProcStartSucceed());
      EXPECT_FALSE(game.flow.event_window().IsOpen());
      continue;
    }
    // Signed out: message 17 waits in the event window, and so does the machine.
    EXPECT_EQ(game.sign_in.sign_in_result(), net::kSignInSignedOut);
    EXPECT_TRUE(game.flow.event_window().IsOpen());
    EXPECT_TRUE(lobby.events().empty()) << "the window holds the message";
    EXPECT_FALSE(game.sign_in.IsNetProcStartIdle());
    game.trigger = net::kButtonCancel;
    for (int i = 0; i < 30 && !game.sign_in.IsNetProcStartIdle(); ++i) game.Step();
    EXPECT_TRUE(game.sign_in.IsNetProcStartIdle());
    EXPECT_FALSE(game.sign_in.DidNetProcStartSucceed());
  }
}

TEST(NetFlow, MessageWindowClosesByButtonUnlessFixed) {
  FlowRoom r(1);
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    if (fixed)
      r.game.flow.ShowNetMessageFixed(net::kNetTextNotSignedIn);
    else
      r.game.flow.ShowNetMessageText("hello");
    EXPECT_TRUE(r.game.flow.IsNetMessageOpen());
    r.game.trigger = net::kButtonConfirm;
    for (int i = 0; i < 5; ++i) r.Frame();
    EXPECT_EQ(r.game.flow.IsNetMessageClosed(), !fixed);
    r.game.flow.CloseNetMessage();
    r.Frame();
    EXPECT_TRUE(r.game.flow.IsNetMessageClosed());
  }
}

}  // namespace
