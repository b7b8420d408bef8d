// Online play in the running game on the demo data: from the title's MULTI
// menu into the multiplayer scene, which signs in (the status icon shows
// meanwhile), shows the make-or-search window over the lobby background and
// waits in lobby mode until the player goes back; its rows open the make page
// (whose main button makes a room from the page's settings) and the search
// page (whose main button searches; finding nothing, message 7 leads back to
// it). A signed-out profile gets the not-signed-in message and returns to
// the title once it is closed. In the room the scene carries the chat in its
// room payload. Three scripted members on the same loopback network join the
// game's room, chat, get ready and start a quest with it: the online stage
// plays with the four members' characters until the host retires, and
// everyone is back in the room with its quest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "adv/adv_scene.h"
#include "asset/load_queue.h"
#include "core/scene.h"
#include "chara/party/party.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/progress.h"
#include "gamedata/play_state.h"
#include "hud/act_menu.h"
#include "net/chat_manager.h"
#include "net/lobby_pages.h"
#include "net/lobby_select_window.h"
#include "net/lobby_wrapper.h"
#include "net/net_flow.h"
#include "net/net_play.h"
#include "net/net_members.h"
#include "net/net_signin.h"
#include "net/online_wrapper.h"
#include "net/room_exchange.h"
#include "net/room_chat_log.h"
#include "net/room_command_menu.h"
#include "net/room_flow.h"
#include "net/room_top_page.h"
#include "net/room_payload.h"
#include "net/room_scene.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "platform/online/online_service.h"
#include "stage/event_ctrl.h"
#include "stage/online_stage.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "net/lounge_view.h"
#include "storymenu/chara_select_screen.h"
#include "storymenu/quest_list_screen.h"
#include "storymenu/setup_screen.h"
#include "storymenu/story_menu.h"
#include "storymenu/treasure_screen.h"
#include "sysmenu/options_screen.h"
#include "sysmenu/tutorial_pages.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "ui/notify_window.h"

namespace {

// The chat's voice lines, counted on their way to the sound layer.
std::vector<std::string> g_voices;
std::int32_t CountVoice(const char* cue, SoundHandle* handle) {
  g_voices.emplace_back(cue);
  return PlayVoiceByName(cue, handle);
}

class NetPlayGame : public ::testing::Test {
 protected:
  void Start(const std::string& config = "") {
    std::string error;
    ASSERT_TRUE(game_.UseDemoData(&error)) << error;
    if (!config.empty()) game_.WriteConfig(config);
    SetTitleCursors(kTitleEntryMulti, 0, 0);
    game_.StartAt(kSceneTitle);
    ASSERT_EQ(game_.Start(), 0);
    ASSERT_TRUE(RunToTitleMenu(game_));
  }
  void TearDown() override { EXPECT_EQ(game_.Finish(), 0); }

  void Press(int key) {
    in_->SetKey(key, true);
    ASSERT_TRUE(game_.RunFrames(2));
    in_->SetKey(key, false);
    ASSERT_TRUE(game_.RunFrames(2));
  }
  // MULTI, a new game in the empty first slot, then the first entry of the
  // MULTI menu (online play). Unless asked for, the online play's opening and
  // closing adventure scenes count as seen in the new game: the tests that
  // are about something else go straight to the sign-in.
  void EnterOnlinePlay(bool scenes = false) {
    ASSERT_EQ(GetTitleMainCursor(), kTitleEntryMulti);
    Press(kKeyK);
    ASSERT_TRUE(game_.RunUntil(
        "the slot list", [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; }, {}, kWait));
    Press(kKeyK);
    ASSERT_TRUE(game_.RunUntil(
        "the new-game question",
        [] {
          const NotifyWinView v = NotifyWinGetView();
          return v.kind == kNotifyYesNo && v.state == 3;
        },
        {}, kWait));
    Press(kKeyRight);
    Press(kKeyK);
    ASSERT_TRUE(game_.RunUntil(
        "the MULTI menu", [] { return GetTitleMenu()->GetState() == TitleMenu::kMulti; }, {}, kWait));
    if (!scenes) {
      SetGameVar("adv_m000", 1);
      SetGameVar("adv_m010", 1);
    }
    Press(kKeyK);
    ASSERT_TRUE(game_.RunUntil(
        "the multiplayer scene", [] { return GetCurrentScene() == kSceneMultiplayer; }, {}, kWait));
  }
  // Runs until `done`, reading through adventure scenes and tutorial pages
  // with confirm, two passes down and two up; what played is noted.
  bool RunUntilReading(const char* what, const std::function<bool()>& done, std::vector<std::string>* scenes,
                       bool* pages) {
    int pass = 0;
    const bool reached = game_.RunUntil(
        what, done,
        [&](int) {
          const bool reading = IsAdvScenePlaying() || GetTutorialPopup()->IsActive();
          if (IsAdvScenePlaying() && (scenes->empty() || scenes->back() != GetAdvRequestName()))
            scenes->push_back(GetAdvRequestName());
          *pages = *pages || GetTutorialPopup()->IsActive();
          pass = reading ? pass + 1 : 0;
          in_->SetKey(kKeyK, (pass & 2) != 0);
        },
        kWait);
    in_->SetKey(kKeyK, false);
    return reached;
  }
  bool WaitForTheWindow() {
    return game_.RunUntil(
        "the make-or-search window", [] { return LobbySelectWindow().state() == net::NetSelectWindow::kChoose; }, {},
        kWait);
  }
  bool WaitForTheRoom() {
    return game_.RunUntil(
        "the room's page",
        [] {
          return MultiplayerSceneStep() == net::kStepRoom && MultiplayerRoomFlow().state() == net::kRoomFlowTop &&
                 MultiplayerRoomPage().running() && MultiplayerRoomPage().IsIdle();
        },
        {}, kWait);
  }
  // From the title into online play, where the make page's main button
  // makes a room with the page's settings.
  void MakeARoom() {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(EnterOnlinePlay());
    ASSERT_TRUE(WaitForTheWindow());
    Press(kKeyK);
    ASSERT_TRUE(game_.RunUntil(
        "the make page", [] { return LobbyMakePage().state() == net::RoomSettingPage::kChoose; }, {}, kWait));
    Press(kKeyK);
  }
  // Back in the room asks; yes leaves for the lobby's window, and back there
  // returns to the title.
  void LeaveRoomToTitle() {
    const bool room = WaitForTheRoom();
    ASSERT_TRUE(room) << "step " << MultiplayerSceneStep() << " room " << MultiplayerRoomFlow().state() << " kind "
                      << MultiplayerRoomPage().kind() << " running " << MultiplayerRoomPage().running();
    Press(kKeyL);
    ASSERT_TRUE(game_.RunUntil(
        "the leave question", [] { return MultiplayerRoomPage().kind() == net::kRoomKindLeaveAsk; }, {}, kWait));
    // The question takes input once its window has opened.
    ASSERT_TRUE(game_.RunFrames(60));
    Press(kKeyLeft);
    Press(kKeyK);
    const bool window = WaitForTheWindow();
    ASSERT_TRUE(window) << "step " << MultiplayerSceneStep() << " lobby " << MultiplayerLobbyFlow().state() << " room "
                        << MultiplayerRoomFlow().state() << " result " << MultiplayerRoomFlow().result() << " kind "
                        << MultiplayerRoomPage().kind() << " flow phase " << net::GameNetFlow().phase()
                        << " flow state " << net::GameNetFlow().state();
    EXPECT_EQ(MultiplayerRoomFlow().result(), net::kRoomResultLeft);
    Press(kKeyL);
    ASSERT_TRUE(game_.RunUntil(
        "the title", [] { return GetCurrentScene() == kSceneTitle; }, {}, kWait));
  }
  static constexpr double kWait = 60;

  ScopedScriptedInput in_;
  GameHarness game_;
};

TEST_F(NetPlayGame, SignsInWaitsInLobbyModeAndGoesBackToTheTitle) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(EnterOnlinePlay());
  bool icon_seen = false;
  net::NetFlow& flow = net::GameNetFlow();
  ASSERT_TRUE(game_.RunUntil(
      "lobby mode ready", [&] { return flow.IsLobbyFlowReady(); },
      [&](int) { icon_seen = icon_seen || net::GameNetIcon().shown; }, kWait));
  EXPECT_TRUE(icon_seen) << "the status icon shows while signing in";
  EXPECT_FALSE(net::GameNetIcon().shown);
  EXPECT_TRUE(net::GameNetSignIn().IsNetSignedIn());
  EXPECT_EQ(flow.multiplayer_state(), 0);
  EXPECT_TRUE(net::GameLobbyWrapper().is_started());
  EXPECT_TRUE(net::GameLobbyWrapper().is_lobby_begun());
  EXPECT_FALSE(flow.event_window().IsOpen());

  // Lobby mode holds, the window open, until the player goes back.
  ASSERT_TRUE(WaitForTheWindow());
  const net::NetSelectWindow& window = LobbySelectWindow();
  EXPECT_EQ(window.variant(), net::NetSelectWindow::kLobbyLabels);
  // The demo data's window with its row motions (8-11), not a bare stand-in.
  EXPECT_GT(window.GetLayoutCount(), 0);
  for (int motion = 8; motion <= 11; ++motion) EXPECT_NE(window.GetMotionEntry(motion), nullptr) << motion;
  ASSERT_TRUE(game_.RunFrames(30));
  EXPECT_EQ(GetCurrentScene(), kSceneMultiplayer);
  EXPECT_EQ(LobbySelectWindow().state(), net::NetSelectWindow::kChoose);
  Press(kKeyL);
  ASSERT_TRUE(game_.RunUntil(
      "the title", [] { return GetCurrentScene() == kSceneTitle; }, {}, kWait));
  EXPECT_EQ(flow.multiplayer_state(), -1);
  EXPECT_FALSE(net::GameLobbyWrapper().is_started());
  // The player stays signed in for the session: the second entry goes
  // straight to the lobby without the sign-in step or its icon.
  EXPECT_TRUE(net::GameNetSignIn().IsNetSignedIn());
  ASSERT_TRUE(RunToTitleMenu(game_));
  ASSERT_NO_FATAL_FAILURE(EnterOnlinePlay());
  bool sign_in_step = false, sign_in_running = false;
  ASSERT_TRUE(game_.RunUntil(
      "lobby mode ready again", [&] { return flow.IsLobbyFlowReady(); },
      [&](int) {
        sign_in_step = sign_in_step || MultiplayerSceneStep() == net::kStepSignIn;
        sign_in_running = sign_in_running || !net::GameNetSignIn().IsNetProcStartIdle();
      },
      kWait));
  EXPECT_FALSE(sign_in_step) << "the second entry went through the sign-in step";
  EXPECT_FALSE(sign_in_running) << "the second entry ran the sign-in again";
  ASSERT_TRUE(WaitForTheWindow());
}

// A new game's first entry plays the online play's opening scene and its
// tutorial pages before the sign-in and saves that they were seen; leaving
// plays the closing scene, which the opening one made due, on the way to the
// title.
TEST_F(NetPlayGame, TheFirstEntryPlaysTheOpeningSceneAndPagesAndLeavingTheClosingScene) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(EnterOnlinePlay(true));
  std::vector<std::string> scenes;
  bool pages = false;
  ASSERT_TRUE(RunUntilReading(
      "the make-or-search window after the opening",
      [] { return LobbySelectWindow().state() == net::NetSelectWindow::kChoose; }, &scenes, &pages));
  EXPECT_EQ(scenes, std::vector<std::string>{"adv_m000"});
  EXPECT_TRUE(pages) << "the online tutorial pages showed";
  EXPECT_TRUE(GetGameVarBool("adv_m000"));
  EXPECT_TRUE(GetGameVarBool("tuto_multi"));
  EXPECT_FALSE(GetGameVarBool("adv_m010"));

  Press(kKeyL);
  scenes.clear();
  pages = false;
  ASSERT_TRUE(RunUntilReading(
      "the title after the closing scene", [] { return GetCurrentScene() == kSceneTitle; }, &scenes, &pages));
  EXPECT_EQ(scenes, std::vector<std::string>{"adv_m010"});
  EXPECT_FALSE(pages) << "no tutorial pages on the way out";
  EXPECT_TRUE(GetGameVarBool("adv_m010"));
  EXPECT_FALSE(net::GameLobbyWrapper().is_started()) << "online play was left before the closing scene";
}

TEST_F(NetPlayGame, TheWindowsRowsOpenTheMakeAndSearchPages) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(EnterOnlinePlay());
  ASSERT_TRUE(WaitForTheWindow());
  net::NetFlow& flow = net::GameNetFlow();
  const auto page_ready = [](const net::RoomSettingPage& page) {
    return [&page] { return page.state() == net::RoomSettingPage::kChoose; };
  };

  // The upper row: the make page; back shows the window again.
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the make page", page_ready(LobbyMakePage()), {}, kWait));
  EXPECT_EQ(LobbySelectWindow().result(), net::NetSelectWindow::kUpperChosen);
  Press(kKeyL);
  ASSERT_TRUE(WaitForTheWindow());
  EXPECT_FALSE(flow.IsNetRequestPending());

  // The lower row: the search page; its button searches, and with no room to
  // find message 7 shows until read, then the search page is back.
  Press(kKeyDown);
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the search page", page_ready(LobbySearchPage()), {}, kWait));
  EXPECT_EQ(LobbySelectWindow().result(), net::NetSelectWindow::kLowerChosen);
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil(
      "message 7", [&] { return flow.message_window().TextVisible(); }, {}, kWait));
  net::CNetMessageWindow expected;
  expected.SetGameText(net::GetNetText(net::kNetTextNoRoom));
  EXPECT_EQ(std::u16string(flow.message_window().text()), std::u16string(expected.text()));
  EXPECT_EQ(LobbySearchResults().found(), 0);
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the search page again", page_ready(LobbySearchPage()), {}, kWait));
  Press(kKeyL);
  ASSERT_TRUE(WaitForTheWindow());

  // The make page's button makes the room from the page's settings.
  Press(kKeyUp);
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil("the make page", page_ready(LobbyMakePage()), {}, kWait));
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil(
      "the room made", [&] { return flow.IsRoomEntered(); }, {}, kWait));
  EXPECT_EQ(flow.GetRoomSettings().name_words[0], 1);
  EXPECT_EQ(flow.GetRoomSettings().password_mode, 1);
  EXPECT_EQ(flow.GetRoomSettings().view, 1);
  EXPECT_EQ(GetCurrentScene(), kSceneMultiplayer);
  ASSERT_NO_FATAL_FAILURE(LeaveRoomToTitle());
}

// Alone in a room made from the window, the player's pick goes out in its
// room payload and comes back in its own packet: one voice line, one line in
// the room's chat log, however many frames the packet is read.
// The room's menu items open the story menu's screens (the shell hands them
// over); each stays open until the player leaves it, and the room's top
// comes back.
TEST_F(NetPlayGame, TheRoomsMenuItemsOpenTheirScreensUntilThePlayerLeavesThem) {
  ASSERT_NO_FATAL_FAILURE(MakeARoom());
  ASSERT_TRUE(WaitForTheRoom());
  struct Item {
    int item;
    int kind;
    bool (*open)();
  };
  const Item items[] = {
      {0, net::kRoomKindQuestList, [] { return !GetQuestListScreen()->IsClosed(); }},
      {3, net::kRoomKindOptions, [] { return ConfigScreenIsOpen(); }},
      {5, net::kRoomKindTreasure, [] { return !GetStoryMenu()->Treasure().IsClosed(); }},
      // The setup shows the lounge's preview of the player's character.
      {1, net::kRoomKindSetup, [] { return GetSetupScreen()->IsActive() && IsLoungeCharaReady(); }},
      {2, net::kRoomKindCharaSelect, [] { return !GetRoomCharaSelect()->IsDone(); }},
      {6, net::kRoomKindShop, [] { return !GetStoryMenu()->Shop().IsClosed(); }},
  };
  for (const Item& item : items) {
    SCOPED_TRACE(item.kind);
    for (int i = 0; i < 8 && MultiplayerRoomPage().menu().cursor() != item.item; ++i) Press(kKeyDown);
    ASSERT_EQ(MultiplayerRoomPage().menu().cursor(), item.item);
    Press(kKeyK);
    ASSERT_TRUE(game_.RunUntil(
        "the screen open", [&] { return MultiplayerRoomPage().kind() == item.kind && item.open(); }, {}, kWait));
    // A screen the room was not handed closes at once; these stay.
    ASSERT_TRUE(game_.RunFrames(60));
    EXPECT_EQ(MultiplayerRoomPage().kind(), item.kind);
    EXPECT_TRUE(item.open());
    ASSERT_TRUE(game_.RunUntil(
        "back at the room's top", [] { return MultiplayerRoomPage().kind() == net::kRoomKindTop; },
        [&](int frame) { in_->SetKey(kKeyL, frame % 8 < 2); }, kWait));
    in_->SetKey(kKeyL, false);
    ASSERT_TRUE(game_.RunFrames(20));
    ASSERT_EQ(MultiplayerRoomPage().kind(), net::kRoomKindTop) << "the cancel went on into the leave question";
  }
}

TEST_F(NetPlayGame, APickInTheRoomTravelsInThePayloadAndIsHeardOnce) {
  ASSERT_NO_FATAL_FAILURE(MakeARoom());
  net::NetFlow& flow = net::GameNetFlow();
  ASSERT_TRUE(WaitForTheRoom());
  EXPECT_TRUE(flow.IsInRoom());
  EXPECT_EQ(net::GameMemberTable().own_header().phase, net::kPhaseRoom);
  EXPECT_EQ(net::GameMemberTable().own_header().sub_state, 0);
  EXPECT_EQ(GetChatManager().hub().log, &GetRoomChatLog()) << "the room's parts are bound";

  g_voices.clear();
  ChatSoundOps counting;
  counting.play_voice = CountVoice;
  GetChatManager().SetSoundOps(counting);
  const int index = 13;  // page 1, row 3
  const int phrase = ChatPagePhrase(0, index);
  ChatQueuePhrase(index);
  ASSERT_TRUE(game_.RunUntil(
      "the log's line", [] { return GetRoomChatLog().count() > 0; }, {}, kWait));
  ASSERT_TRUE(game_.RunFrames(90));  // past the entry's life: it was read many times
  GetChatManager().SetSoundOps(ChatSoundOps{});
  char cue[32];
  ASSERT_TRUE(ChatVoiceCueName(GetChatManager().speaker(), phrase, cue, sizeof cue));
  ASSERT_EQ(g_voices.size(), 1u);
  EXPECT_EQ(g_voices[0], cue);
  ASSERT_EQ(GetRoomChatLog().count(), 1);
  const CNetRoomUI_ChatLog::Record& line = GetRoomChatLog().record(GetRoomChatLog().newest());
  const int self = net::GameMemberTable().GetLocalMemberIndex();
  EXPECT_EQ(line.member, self);
  EXPECT_EQ(line.phrase, phrase);
  char name[net::kMemberNameBytes];
  ASSERT_TRUE(net::GameMemberTable().GetMemberDisplayName(self, name));
  EXPECT_STREQ(line.name, name);
  const char* spoken = ChatSpokenLine(GetChatManager().speaker(), phrase);
  ASSERT_NE(spoken, nullptr) << "the demo data has the phrase's line";
  EXPECT_STREQ(line.text, spoken);

  ASSERT_NO_FATAL_FAILURE(LeaveRoomToTitle());
  EXPECT_EQ(GetChatManager().hub().log, nullptr) << "the scene let the chat go";
}

TEST_F(NetPlayGame, ASignedOutProfileIsToldAndReturnsToTheTitle) {
  ASSERT_NO_FATAL_FAILURE(Start("[online]\nbackend=offline\n"));
  ASSERT_NO_FATAL_FAILURE(EnterOnlinePlay());
  net::NetFlow& flow = net::GameNetFlow();
  ASSERT_TRUE(game_.RunUntil(
      "the not-signed-in message", [&] { return flow.event_window().TextVisible(); }, {}, kWait));
  net::CNetMessageWindow expected;
  expected.SetGameText(net::GetNetText(net::kNetTextNotSignedIn));
  EXPECT_EQ(std::u16string(flow.event_window().text()), std::u16string(expected.text()));
  EXPECT_NE(expected.text()[0], 0) << "the demo data has the message";
  EXPECT_EQ(net::GameNetSignIn().sign_in_result(), net::kSignInSignedOut);

  // The scene waits for the message to be read.
  ASSERT_TRUE(game_.RunFrames(30));
  EXPECT_EQ(GetCurrentScene(), kSceneMultiplayer);
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil(
      "the title", [] { return GetCurrentScene() == kSceneTitle; }, {}, kWait));
  EXPECT_FALSE(net::GameNetSignIn().DidNetProcStartSucceed());
  EXPECT_EQ(flow.multiplayer_state(), -1);
}

// A scripted member on the game's loopback network: its own profile, lobby
// wrapper and member table. Before each of the game's passes it takes its
// packets and sends its header and its room block as a game would.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(int n) {
    folder_ = std::filesystem::temp_directory_path() /
              ("room_peer_" + std::to_string(getpid()) + "_" + std::to_string(n));
    service_.Start(folder_.string());
    holder_ = std::make_unique<net::OnlineWrapper>(service_);
    lobby_ = std::make_unique<net::LobbyWrapper>(service_, *holder_);
    table_ = std::make_unique<net::NetMemberTable>(*lobby_);
    lobby_->start();
    lobby_->begin_lobby_mode();
  }
  ~ScriptedPeer() {
    lobby_->end_lobby_mode();
    table_.reset();
    lobby_.reset();
    service_.Stop();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  void Step() {
    service_.RunCallbacks();
    lobby_->pre_update();
    if (!in_room_) return;
    table_->MemberTableStep();
    // A ready member waits in sub-state 0 (its block is read only there)
    // until the host shows the start barrier, as the room's flow does.
    const int host = table_->GetHostMemberIndex();
    if (ready_ && table_->GetMemberSubState(host) == 1) table_->SetOwnSubState(1);
    // Once the host has left for the quest the member plays it too, and it
    // is back in the room, not ready, once the host is.
    if (ready_ && table_->GetMemberPhase(host) != net::kPhaseRoom) {
      ready_ = false;
      in_quest_ = true;
      stage_ = StageMemberRecord{};
      stage_.sync = kSyncReadyToStart;
      table_->SetOwnPhase(kMemberPhaseInStage);
    }
    if (in_quest_ && table_->GetMemberPhase(host) == net::kPhaseRoom) {
      in_quest_ = false;
      table_->SetOwnPhase(net::kPhaseRoom);
      table_->SetOwnSubState(0);
    }
    if (in_quest_) {
      SendStagePayload(host);
      return;
    }
    net::RoomPayload block;
    ChatEntry chat[kChatEntriesPerPacket];
    const int n = chat_.phrase >= 0 ? 1 : 0;
    if (n) chat[0] = chat_;
    net::WriteRoomPayload(&block, GetQuestId(), ready_, 3, setup_, chat, n);
    table_->SetOwnPayload(&block, sizeof block);
    table_->BuildGamePacketStep();
  }
  // In the quest the member sends the stage's payload with its record:
  // ready to start at once, and at the end as soon as the host's record
  // shows the quest decided (the host's outcome is the room's).
  void SendStagePayload(int host) {
    StagePayloadContents host_stage;
    const unsigned char* from_host = table_->GetMemberPayload(host, kStagePayloadBytes);
    if (from_host && ReadStagePayload(from_host, kStagePayloadBytes, &host_stage)) {
      host_record_ = host_stage.record;
      if (host_stage.record.outcome != 0 && stage_.sync != kSyncReachedEnd) {
        stage_.outcome = host_stage.record.outcome;
        stage_.sync = kSyncReachedEnd;
      }
    }
    StagePayloadContents own;
    own.record = stage_;
    unsigned char payload[kStagePayloadBytes] = {};
    WriteStagePayload(own, payload);
    table_->SetOwnPayload(payload, kStagePayloadBytes);
    table_->BuildGamePacketStep();
  }
  void Search() {
    lobby_->reset_search_filter();
    lobby_->lobby_search();
  }
  bool Idle() const { return lobby_->is_lobby_op_idle(); }
  bool Found() const { return lobby_->get_shown_room_count() > 0; }
  void Join() {
    lobby_->select_room(0);
    lobby_->lobby_join();
  }
  bool Joined() const { return lobby_->is_lobby_active(); }
  void EnterRoom(const CharaSetupRecord& setup) {
    setup_ = setup;
    table_->StartGamePackets();
    table_->SetOwnPhase(net::kPhaseRoom);
    table_->SetOwnSubState(0);
    lobby_->p2p_start();
    in_room_ = true;
  }
  void Say(int serial, int phrase) {
    chat_.serial = static_cast<std::uint8_t>(serial);
    chat_.speaker = static_cast<std::int8_t>(setup_.charaId);
    chat_.phrase = static_cast<std::int16_t>(phrase);
    chat_.life = 60;
  }
  void Ready() { ready_ = true; }
  bool in_quest() const { return in_quest_; }
  const StageMemberRecord& stage_record() const { return stage_; }
  // The host's stage record as the member read it last.
  const StageMemberRecord& host_record() const { return host_record_; }
  void Leave() {
    in_room_ = false;
    lobby_->lobby_leave();
  }
  online::UserId id() const { return service_.GetUserId(); }

 private:
  std::filesystem::path folder_;
  online::Service service_;
  std::unique_ptr<net::OnlineWrapper> holder_;
  std::unique_ptr<net::LobbyWrapper> lobby_;
  std::unique_ptr<net::NetMemberTable> table_;
  CharaSetupRecord setup_{};
  ChatEntry chat_{0, 0, -1, 0};
  bool ready_ = false;
  bool in_room_ = false;
  bool in_quest_ = false;
  StageMemberRecord stage_;
  StageMemberRecord host_record_;
};

int PresentMembers() {
  int n = 0;
  for (int i = 0; i < net::kRoomSlots; ++i) n += net::GameMemberTable().IsNetMemberPresent(i) ? 1 : 0;
  return n;
}

// Alone in the room the host starts the room's quest, defeats its three
// enemies and reads through the result pages: the clear is counted as a
// multiplayer clear with its category, rank and ranking points.
TEST_F(NetPlayGame, AClearedRoomQuestIsRecordedAsAMultiplayerClear) {
  ASSERT_NO_FATAL_FAILURE(MakeARoom());
  ASSERT_TRUE(WaitForTheRoom());
  const int quest = GetQuestId();
  EXPECT_EQ(GetGameRecord()->multiClearCount, 0);
  EXPECT_EQ(GetMultiPoints(), 0);
  Press(kKeyTab);
  ASSERT_TRUE(game_.RunUntil(
      "the room's quest in play",
      [] {
        return IsStageBuilt() && GetOnlineFlag() && GetStageState() == kStageStateRunning &&
               GetStagePhase() == kPhasePlay;
      },
      {}, kWait));
  for (int i = 0; i < 3; ++i) GetEventCtrl().AddDefeat(static_cast<std::int32_t>(NameHash("en01_00")));
  int pass = 0;
  // Confirm, two passes down and two up, on every page until the save question.
  ASSERT_TRUE(game_.RunUntil(
      "the save question after the result pages",
      [] {
        const NotifyWinView v = NotifyWinGetView();
        return v.kind == kNotifyYesNo && v.state == 3 && !IsStageBuilt();
      },
      [&](int) {
        pass = IsStageBuilt() ? pass + 1 : 0;
        in_->SetKey(kKeyK, (pass & 2) != 0);
      },
      kWait))
      << "stage phase " << GetStagePhase() << " outcome " << GetQuestOutcome();
  in_->SetKey(kKeyK, false);
  EXPECT_EQ(GetQuestOutcome(), kQuestCleared);
  EXPECT_EQ(GetGameRecord()->multiClearCount, 1);
  EXPECT_EQ(GetGameVar("MultiClearCnt1"), 1) << "the quest's category";
  EXPECT_EQ(GetMultiPoints(), 120) << "the demo quest's points";
  EXPECT_GE(GetBestRank(GetQuestIndex()), 1);
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil(
      "the room again",
      [] { return MultiplayerRoomFlow().state() == net::kRoomFlowTop && MultiplayerRoomPage().IsIdle(); }, {}, kWait));
  EXPECT_EQ(GetQuestId(), quest);
  ASSERT_NO_FATAL_FAILURE(LeaveRoomToTitle());
}

TEST_F(NetPlayGame, ThreePeersJoinChatGetReadyAndTheQuestComesBackToTheRoom) {
  ASSERT_NO_FATAL_FAILURE(MakeARoom());
  ASSERT_TRUE(WaitForTheRoom());
  const int quest = GetQuestId();

  // Three members in the characters the demo save has equipped, others than
  // the game's first.
  std::vector<int> valid;
  for (int id = 0; id < 28; ++id) {
    CharaSetupRecord setup{};
    if (GetCharaSetup(id, &setup) && net::IsValidCharaSetup(setup)) valid.push_back(id);
  }
  ASSERT_FALSE(valid.empty());
  std::vector<int> charas;
  for (std::size_t k = 0; charas.size() < 3; ++k) {
    const int id = valid[k % valid.size()];
    if (id != GetSelectedCharaId() || valid.size() == 1) charas.push_back(id);
  }
  std::vector<std::unique_ptr<ScriptedPeer>> peers;
  for (int i = 0; i < 3; ++i) peers.push_back(std::make_unique<ScriptedPeer>(i));
  auto step = [&](int) {
    for (auto& p : peers) p->Step();
  };
  for (int i = 0; i < 3; ++i) {
    ScriptedPeer& p = *peers[static_cast<std::size_t>(i)];
    p.Search();
    ASSERT_TRUE(game_.RunUntil(
        "a peer's search", [&] { return p.Idle() && p.Found(); }, step, kWait));
    p.Join();
    ASSERT_TRUE(game_.RunUntil(
        "a peer's join", [&] { return p.Idle() && p.Joined(); }, step, kWait));
    CharaSetupRecord setup{};
    ASSERT_TRUE(GetCharaSetup(charas[static_cast<std::size_t>(i)], &setup));
    p.EnterRoom(setup);
  }
  ASSERT_TRUE(game_.RunUntil(
      "four members in the room", [] { return PresentMembers() == 4; }, step, kWait));
  // Every member's character built and standing before anyone gets ready.
  const bool stands = game_.RunUntil(
      "four characters on their stands",
      [] {
        for (int i = 0; i < net::kRoomSlots; ++i)
          if (!MultiplayerRoomScene().stage().stand(i).placed) return false;
        return MultiplayerRoomScene().stage().present_count() == 4 && LoaderIdle();
      },
      step, kWait);
  std::string setups;
  for (int i = 0; i < net::kRoomSlots; ++i) {
    CharaSetupRecord s{};
    GetPartySetup(&s, i);
    CharaBuildRecord b{};
    MakePartyCharaBuild(&b, i);
    setups += " " + std::to_string(s.charaId) + "/" + std::to_string(b.key) + "/" +
              std::to_string(net::GameMemberTable().GetMemberPhase(i));
  }
  ASSERT_TRUE(stands) << "stands " << MultiplayerRoomScene().stage().present_count() << " setups" << setups;

  // A peer's phrase reaches the game's chat log once.
  peers[1]->Say(1, 5);
  ASSERT_TRUE(game_.RunUntil(
      "the peer's line", [] { return GetRoomChatLog().count() > 0; }, step, kWait));
  ASSERT_TRUE(game_.RunFrames(90, step));
  ASSERT_EQ(GetRoomChatLog().count(), 1);
  EXPECT_EQ(GetRoomChatLog().record(GetRoomChatLog().newest()).phrase, 5);

  // Everybody ready, then the game's START: the quest starts with the four
  // members' setups in the party and comes back to the room.
  for (auto& p : peers) p->Ready();
  ASSERT_TRUE(game_.RunFrames(10, step));
  // START is Tab in the key map.
  in_->SetKey(kKeyTab, true);
  ASSERT_TRUE(game_.RunFrames(2, step));
  in_->SetKey(kKeyTab, false);
  std::vector<int> party;
  ASSERT_TRUE(game_.RunUntil(
      "the quest's start", [&] { return !party.empty(); },
      [&](int frame) {
        step(frame);
        if (!party.empty() || MultiplayerRoomFlow().result() != net::kRoomResultStartQuest) return;
        for (int i = 0; i < net::kRoomSlots; ++i) {
          CharaSetupRecord s{};
          GetPartySetup(&s, i);
          party.push_back(s.charaId);
        }
      },
      kWait))
      << "room flow " << MultiplayerRoomFlow().state() << ", kind " << MultiplayerRoomPage().kind();
  std::vector<int> expected = charas;
  expected.push_back(GetSelectedCharaId());
  std::sort(expected.begin(), expected.end());
  std::sort(party.begin(), party.end());
  EXPECT_EQ(party, expected);

  // The online stage plays with the four members: every slot holds its
  // member's character, this machine plays its own slot, and the start
  // waited for the members' records, which travel in the packets both ways.
  const int local = net::GameMemberTable().GetLocalMemberIndex();
  ASSERT_TRUE(game_.RunUntil(
      "the online quest in play",
      [] {
        return IsStageBuilt() && GetOnlineFlag() && GetStageState() == kStageStateRunning &&
               GetStagePhase() == kPhasePlay;
      },
      step, kWait))
      << "scene step " << MultiplayerSceneStep() << ", stage state " << GetStageState() << ", phase "
      << GetStagePhase();
  EXPECT_EQ(net::GameMemberTable().own_header().phase, kMemberPhaseInStage);
  EXPECT_EQ(PartyLocalSlotIndex(), local);
  ASSERT_EQ(PartyEntryCount(), net::kRoomSlots);
  for (int m = 0; m < PartyEntryCount(); ++m) {
    const PartyEntry* entry = PartyGetEntry(m);
    ASSERT_NE(entry, nullptr);
    SCOPED_TRACE(entry->memberIndex);
    EXPECT_TRUE(PartySlotIsActive(entry->memberIndex));
    CharaBuildRecord build{};
    MakePartyCharaBuild(&build, entry->memberIndex);
    EXPECT_NE(build.key, 0u);
    EXPECT_EQ(PartyRosterRecord(entry->formA)->build.key, build.key);
  }
  for (int i = 0; i < net::kRoomSlots; ++i) {
    EXPECT_TRUE(IsMemberInStage(i)) << i;
    if (i != local) {
      EXPECT_EQ(GetReceivedMemberRecord(i).sync, kSyncReadyToStart) << i;
    }
  }
  for (auto& p : peers) {
    EXPECT_TRUE(p->in_quest());
    EXPECT_EQ(p->host_record().sync, kSyncReadyToStart) << "the game's stage payload reached the member";
  }
  const std::int64_t elapsed = GetQuestElapsed();
  ASSERT_TRUE(game_.RunUntil(
      "the quest's clock running", [&] { return GetQuestElapsed() > elapsed; }, step, kWait));
  EXPECT_EQ(GetStagePhase(), kPhasePlay);

  // The host retires through the act menu (START opens it in the quest):
  // the room's outcome ends the members' quests too, the end waits for
  // their records, and everyone is back in the room.
  const auto tap = [&](int key) {
    in_->SetKey(key, true);
    const bool down = game_.RunFrames(2, step);
    in_->SetKey(key, false);
    return down && game_.RunFrames(2, step);
  };
  ASSERT_TRUE(tap(kKeyTab));
  ASSERT_TRUE(game_.RunUntil(
      "the act menu's list", [] { return GetActMenu().GetState() == kActMenuList; }, step, kWait));
  for (int i = 0; i < GetActMenu().GetCount() && GetActMenu().GetEntryId(GetActMenu().GetCursor()) != kActEntryRetire;
       ++i)
    ASSERT_TRUE(tap(kKeyDown));
  ASSERT_EQ(GetActMenu().GetEntryId(GetActMenu().GetCursor()), kActEntryRetire);
  ASSERT_TRUE(tap(kKeyK));
  ASSERT_TRUE(game_.RunUntil(
      "the members at the quest's end",
      [&] {
        for (auto& p : peers)
          if (p->stage_record().sync != kSyncReachedEnd) return false;
        return true;
      },
      step, kWait));
  EXPECT_EQ(GetQuestOutcome(), kQuestAbandoned);
  for (auto& p : peers) EXPECT_EQ(p->stage_record().outcome, kQuestAbandoned);
  // The quest changed the game's record: the save question waits for an answer.
  ASSERT_TRUE(game_.RunUntil(
      "the save question",
      [] {
        const NotifyWinView v = NotifyWinGetView();
        return v.kind == kNotifyYesNo && v.state == 3;
      },
      step, kWait))
      << "scene step " << MultiplayerSceneStep();
  ASSERT_TRUE(tap(kKeyK));
  ASSERT_TRUE(game_.RunUntil(
      "the room again",
      [] { return MultiplayerRoomFlow().state() == net::kRoomFlowTop && MultiplayerRoomPage().IsIdle(); }, step,
      kWait));
  EXPECT_EQ(GetQuestId(), quest);
  EXPECT_FALSE(IsStageBuilt());
  EXPECT_EQ(net::GameMemberTable().own_header().phase, net::kPhaseRoom);
  ASSERT_TRUE(game_.RunUntil(
      "the members back in the room",
      [&] {
        for (auto& p : peers)
          if (p->in_quest()) return false;
        return PresentMembers() == 4;
      },
      step, kWait));
  // The stands fill again: the characters are rebuilt for the new visit.
  ASSERT_TRUE(game_.RunUntil(
      "the four stands again", [] { return MultiplayerRoomScene().stage().present_count() == 4; }, step, kWait));

  for (auto& p : peers) p->Leave();
  ASSERT_TRUE(game_.RunUntil(
      "the peers gone", [] { return PresentMembers() == 1; }, step, kWait));
  peers.clear();
  ASSERT_NO_FATAL_FAILURE(LeaveRoomToTitle());
}

}  // namespace
