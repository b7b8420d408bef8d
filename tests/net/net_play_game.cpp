// Online play in the running game on the demo data: from the title's MULTI
// menu into the multiplayer scene, which signs in (the status icon shows
// meanwhile), shows the make-or-search window over the lobby background and
// waits in lobby mode until the player goes back; its rows open the make page
// (whose main button makes a room from the page's settings) and the search
// page (whose main button searches; finding nothing, message 7 leads back to
// it). A signed-out profile gets the not-signed-in message and returns to
// the title once it is closed. In the room the scene carries the chat in its
// room payload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scene.h"
#include "net/chat_manager.h"
#include "net/lobby_pages.h"
#include "net/lobby_select_window.h"
#include "net/lobby_wrapper.h"
#include "net/net_flow.h"
#include "net/net_play.h"
#include "net/net_members.h"
#include "net/net_signin.h"
#include "net/room_chat_log.h"
#include "net/room_flow.h"
#include "net/room_top_page.h"
#include "net/room_payload.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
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
  // MULTI menu (online play).
  void EnterOnlinePlay() {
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
    Press(kKeyK);
    ASSERT_TRUE(game_.RunUntil(
        "the multiplayer scene", [] { return GetCurrentScene() == kSceneMultiplayer; }, {}, kWait));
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
  EXPECT_FALSE(net::GameNetSignIn().IsNetSignedIn());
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
TEST_F(NetPlayGame, APickInTheRoomTravelsInThePayloadAndIsHeardOnce) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(EnterOnlinePlay());
  ASSERT_TRUE(WaitForTheWindow());
  Press(kKeyK);
  ASSERT_TRUE(game_.RunUntil(
      "the make page", [] { return LobbyMakePage().state() == net::RoomSettingPage::kChoose; }, {}, kWait));
  Press(kKeyK);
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

}  // namespace
