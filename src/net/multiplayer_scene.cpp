// The multiplayer scene (scene 5): sign-in, the lobby's pages, the room with
// its page and per-frame exchange, the quest and the way back. The state
// machines live in room_flow; this unit gives them the game's network,
// pages, loader and task.
#include <cstdint>

#include "adv/adv_events.h"
#include "adv/adv_player.h"
#include "asset/load_queue.h"
#include "chara/chara_resources.h"
#include "base/log.h"
#include "core/task.h"
#include "core/timer.h"
#include "gamedata/achievements.h"
#include "gamedata/game_record.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "flow/save_requests.h"
#include "graphics/field_effects.h"
#include "graphics/screen_fade.h"
#include "net/chat_manager.h"
#include "net/lobby_background.h"
#include "net/lobby_pages.h"
#include "net/lobby_select_window.h"
#include "net/lounge_chara.h"
#include "net/multiplayer_result.h"
#include "net/net_flow.h"
#include "net/net_members.h"
#include "net/net_play.h"
#include "net/lounge_view.h"
#include "net/net_signin.h"
#include "net/room_command_menu.h"
#include "net/room_exchange.h"
#include "net/room_flow.h"
#include "net/room_payload.h"
#include "net/room_player_windows.h"
#include "net/room_scene.h"
#include "net/room_status.h"
#include "net/room_top_page.h"
#include "sound/sound_layer.h"
#include "stage/quest_stage.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/tutorial_pages.h"
#include "ui/common_ui.h"
#include "ui/ui_asset_groups.h"

namespace {

constexpr ButtonMask kStartButton = 0x2;
constexpr int kRoomGameMode = 4;
constexpr int kEnterAchievement = 17;
constexpr std::int32_t kRoomBgmFade = 30, kRoomBgmStop = 60;

// The lobby's pages: the background behind them, the make-or-search window
// and the pages behind its two rows.
net::NetLobbyBackground g_lobby_background;
net::NetSelectWindow g_select_window;
net::SettingChoiceList g_choice_list;
net::RoomSettingPage g_make_page(net::RoomSettingPage::kMake);
net::RoomSettingPage g_search_page(net::RoomSettingPage::kSearch);
net::SearchResultPage g_search_results;
net::MakeRoomController g_make_controller(&net::GameLobbyPageFlow(), &g_make_page);
net::SearchController g_search_controller(&g_search_page, &g_search_results);

// The room's page and its parts.
net::RoomCommandMenu g_room_menu;
net::RoomPlayerWindows g_room_windows;
net::RoomStatusScreen g_room_status;
net::NetSelectWindow g_host_menu;
net::RoomSettingPage g_room_settings(net::RoomSettingPage::kRoomSettings);
net::RoomTopPage g_room_page(&g_room_menu, &g_room_windows, &g_room_status, &g_host_menu, &g_room_settings);
// The 3D scene behind the page: the turning stage and the members' stands.
net::RoomScene g_room_scene(&net::GameLoungeMembers(), &net::GameRoomSceneCharas());

bool g_pages_loaded = false;
bool g_assets_requested = false;
bool g_chat_set_up = false;
bool g_leaving = false;
CTask* g_task = nullptr;
net::RoomPayload g_own_payload;

void LoadScenePages() {
  g_lobby_background.Init();
  g_lobby_background.Load(GetNetUiAsset());
  g_lobby_background.Start();
  g_select_window.Init();
  g_select_window.LoadWindow(GetNetUiAsset());
  g_select_window.SetVariant(net::NetSelectWindow::kLobbyLabels);
  net::LobbyPageFlow* flow = &net::GameLobbyPageFlow();
  const CatSlot* pages = GetNetMatchUiAsset();
  g_choice_list.Init();
  g_choice_list.Load(pages);
  g_make_page.Init(flow, &g_choice_list);
  g_make_page.Load(pages);
  g_search_page.Init(flow, &g_choice_list);
  g_search_page.Load(pages);
  g_search_results.Init(flow);
  g_search_results.Load(pages);
  g_room_settings.Init(flow, &g_choice_list);
  g_room_settings.Load(pages);
  // The room's page: the windows, the status sheet and the host's window.
  const CatSlot* room = GetNetRoomUiAsset();
  g_room_windows.Setup();
  g_room_windows.Load(room);
  g_room_status.Setup();
  g_room_status.LoadAssets(room);
  g_host_menu.Init();
  g_host_menu.LoadWindow(GetNetUiAsset());
  g_host_menu.SetVariant(net::NetSelectWindow::kRoomLabels);
  ChatRoomBind(0);
  g_room_scene.CreateLayouts(GetNetRoom3dAsset());
  g_pages_loaded = true;
}

// The pages' layouts; the net groups and the chat stay.
void ReleasePageLayouts() {
  if (g_pages_loaded) {
    g_room_scene.Release();
    g_room_page.Release();
    g_room_status.Release();
    g_room_windows.Release();
    g_room_settings.Release();
    g_search_results.Release();
    g_search_page.Release();
    g_make_page.Release();
    g_choice_list.Release();
    g_select_window.Release();
    g_lobby_background.Release();
    g_pages_loaded = false;
  }
}

void ReleaseScenePages() {
  ReleasePageLayouts();
  // The chat lets go of its layouts before their groups are released.
  if (g_chat_set_up) {
    ChatSystemRelease();
    g_chat_set_up = false;
  }
  if (g_assets_requested) {
    ReleaseOnlineMenuUiAssets();
    g_assets_requested = false;
  }
}

class GameLobbyPort final : public net::LobbyFlowPort {
 public:
  void BeginLobbyFlow() override { ::BeginLobbyFlow(); }
  void EndLobbyFlow() override { net::GameNetFlow().EndLobbyFlow(); }
  bool HasNetFlowError() const override { return net::GameNetFlow().HasNetFlowError(); }
  void ClearNetFlowError() override { net::GameNetFlow().ClearNetFlowError(); }
  bool IsNetDisconnected() const override { return net::GameNetFlow().IsNetDisconnected(); }
  bool IsLobbyFlowReady() const override { return net::GameNetFlow().IsLobbyFlowReady(); }
  bool IsLobbyModeReady() const override { return net::GameNetFlow().IsLobbyModeReady(); }
  bool IsNetRequestPending() const override { return net::GameNetFlow().IsNetRequestPending(); }
  bool IsInRoom() const override { return net::GameNetFlow().IsInRoom(); }
  bool IsNoticeIdle() const override { return net::GameNetFlow().IsNetNoticeIdle(); }
  void HideStatusIcon() override { net::GameNetIcon().Hide(); }
  void StartLobbyMode(bool make) override {
    net::GameNetFlow().SetLobbyMakeMode(make ? 1 : 0);
    net::GameNetFlow().StartLobbyMode();
  }
  void CancelRoomSearch() override { net::GameNetFlow().CancelRoomSearch(); }
  void CopyRoomSettings() override { g_room_settings.CopyFromLobby(); }
  void OpenSelectWindow() override { g_select_window.Open(); }
  int SelectWindowResult() override { return g_select_window.Update(GetPadTrigger(), GetPadRepeat()); }
  void OpenMakePage() override { g_make_controller.Open(); }
  int MakePageResult() override { return g_make_controller.Update(GetPadTrigger(), GetPadRepeat()); }
  void OpenSearchPage() override { g_search_controller.Open(); }
  int SearchPageResult() override { return g_search_controller.Update(GetPadTrigger(), GetPadRepeat()); }
};

class GameRoomPort final : public net::RoomFlowPort {
 public:
  bool LoaderIdle() const override { return ::LoaderIdle(); }
  bool IsHost() const override { return net::GameMemberTable().IsLocalPlayerHost(); }
  int LocalSlot() const override { return net::GameMemberTable().GetLocalMemberIndex(); }
  void Buzzer() override { PlaySeBuzzer(); }
  void SetRoomJoinable(bool joinable) override { net::GameNetFlow().SetRoomJoinable(joinable); }
  // Once the start is agreed nobody else may come in.
  void CloseRoomToJoin() override { net::GameNetFlow().SetRoomJoinable(false); }
  void SetOwnPhase(int phase) override { net::GameMemberTable().SetOwnPhase(phase); }
  void SetOwnSubState(int sub_state) override { net::GameMemberTable().SetOwnSubState(sub_state); }
  void SetPhaseLeaving() override { net::GameMemberTable().SetPhaseLeaving(); }
  void DropOwnPayload() override { net::GameMemberTable().ClearOwnPayload(); }
  bool AllMembersInPhase(int phase) const override { return net::GameMemberTable().AllMembersInPhase(phase); }
  bool AllMembersInPhases(int phase, int other) const override {
    return net::GameMemberTable().AllMembersInPhases(phase, other);
  }
  bool AllMembersInSubState(int sub_state) const override {
    return net::GameMemberTable().AllMembersInSubState(sub_state);
  }
  void LeaveRoom() override { net::GameNetFlow().LeaveRoom(); }
  bool IsRoomLost() const override { return net::GameNetFlow().IsRoomLost(); }
  void ShowStatusIcon(int kind) override { net::GameNetIcon().Show(kind); }
  void SetLocalPlayerSlot(int slot) override { SetLocalPartySlot(slot); }
  void LoadRoom() override {
    g_room_scene.LoadStep();
    g_room_menu.Load(GetNetRoomUiAsset(), IsHost());
    g_room_page.LoadAssets();
    g_room_page.Open();
  }
  bool PageIdle() const override { return g_room_page.IsIdle(); }
  int PageRequest() const override { return g_room_page.GetRequest(); }
  void BeginReady() override { g_room_page.BeginReady(); }
  void CancelReady() override { g_room_page.CancelReady(); }
  void CloseAll() override { g_room_page.CloseAll(); }
  void ReopenMenu() override { g_room_page.ReopenMenu(); }
  bool IsMemberReadyShown(int slot) const override { return g_room_page.IsMemberReadyShown(slot); }
  void CloseRoom(bool quest) override {
    StopCurrentBgm(kRoomBgmStop);
    // The members' characters go, then their resources; a quest builds the
    // party from the same setups.
    g_room_scene.Leave();
    if (quest) {
      ResetCharaResources();
    } else {
      ReleasePlayerResources();
    }
    if (!quest) g_room_page.Release();
  }
};

GameLobbyPort g_lobby_port;
GameRoomPort g_room_port;
net::LobbyFlow g_lobby_flow(&g_lobby_port);
net::RoomFlow g_room_flow(&g_room_port);

void WriteOwnPayload() {
  CharaSetupRecord setup{};
  GetLocalCharaSetup(&setup);
  ChatEntry chat[kChatEntriesPerPacket];
  const int n = ChatTakeOutgoing(chat, kChatEntriesPerPacket);
  net::WriteRoomPayload(&g_own_payload, GetQuestId(), g_room_flow.own_ready(), GetMultiRank(), setup, chat, n);
  net::GameMemberTable().SetOwnPayload(&g_own_payload, sizeof g_own_payload);
}

// The room's exchange, once a pre-frame: the members' blocks in, the
// dissolved lobby watched, the own block out.
void RoomExchange() {
  if (g_room_flow.state() < net::kRoomFlowClosing) {
    net::MemberRoomStatus* status = g_room_flow.status();
    net::ReadRoomMembers(net::GameRoomPeers(), status);
    for (int i = 0; i < net::kRoomSlots; ++i) {
      if (!status[i].present) continue;
      g_room_page.SetMemberReady(i, status[i].ready != 0);
      g_room_page.SetMemberRank(i, status[i].rank);
    }
  }
  g_room_flow.WatchLobby(net::GameNetFlow().IsLobbyGone());
  if (g_room_flow.state() < net::kRoomFlowClosing) {
    g_room_scene.PreFrame();
    WriteOwnPayload();
  }
  ChatUpdate();
}

class GameScenePort final : public net::MultiplayerScenePort {
 public:
  bool LoaderIdle() const override { return ::LoaderIdle(); }
  bool SignInRunning() const override { return !net::GameNetSignIn().IsNetProcStartIdle(); }
  bool SignInSucceeded() const override { return net::GameNetSignIn().DidNetProcStartSucceed(); }
  void StartSignIn() override { net::GameNetSignIn().StartNetProcStart(); }
  void EnterRoom(bool default_quest) override {
    ResetPartySetups();
    g_room_scene.Enter();
    g_room_page.Init();
    SetGameMode(kRoomGameMode);
    if (default_quest) {
      const int quest = FindQuestActM000();
      if (quest >= 0) SetQuestId(quest);
    }
    SetQuestIndex(GetQuestId());
    net::NetMemberTable& members = net::GameMemberTable();
    const int local = members.GetLocalMemberIndex();
    for (int i = 0; i < net::kRoomSlots; ++i)
      if (i != local) ClearPartySetup(i);
    SetLocalPartySlot(local);
    CharaSetupRecord setup{};
    if (GetCharaSetup(GetSelectedCharaId(), &setup)) SetLocalCharaSetup(setup);
    ChatSetSpeaker(GetSelectedCharaId());
    // The quest events the room's lists show follow the day and hour of play.
    SetGameClockFromCalendar();
    RefreshQuestEvents();
    GetLocalCharaSetup(&setup);
    if (local >= 0) SetPartySetup(local, setup);
    members.SetOwnPhase(net::kPhaseRoom);
    members.SetOwnSubState(0);
    WriteOwnPayload();
    ChatRoomEnter();
    PlayBgm("bgm012", kRoomBgmFade);
  }
  // The online stage plays as the scene's child with the party the room's
  // exchange left in the party setups; its payload replaces the room block
  // in the own packet. Without a task node the quest counts as ended and the
  // room comes back.
  void StartQuest() override {
    // The stage resets the scene regions that hold most of the pages'
    // layouts when it starts and again when it ends: they go now and are
    // built again once the quest is over.
    g_room_page.Release();
    ReleasePageLayouts();
    net::NetMemberTable& members = net::GameMemberTable();
    members.ClearOwnPayload();
    members.SetOwnPhase(net::kPhaseInQuest);
    ResetEffects();
    CreateOnlineStageTask(g_task);
  }
  bool QuestRunning() const override { return g_task && g_task->GetFirstChild(); }
  void EndScene() override {
    StartFadeOutDefault();
    g_leaving = true;
  }
  void FadeIn() override { StartFadeInDefault(); }
  void HideStatusIcon() override { net::GameNetIcon().Hide(); }
  void ShowNetMessage(int message) override { net::GameNetFlow().ShowNetMessage(message); }
  bool NetMessageClosed() const override { return net::GameNetFlow().IsNetMessageClosed(); }
  void HelpBarOut() override { GetHelpWinUi()->PlayMotion(0, -1, 1.0f, -1); }
  bool NoticeIdle() const override { return net::GameNetFlow().IsNetNoticeIdle(); }
  bool SaveConfirmDone() override { return StepSaveConfirm(); }
  void ReopenRoom() override {
    if (net::GameMemberTable().IsLocalPlayerHost()) net::GameNetFlow().SetRoomJoinable(true);
  }
};

GameScenePort g_scene_port;
net::MultiplayerSceneSteps g_steps(&g_scene_port, &g_lobby_flow, &g_room_flow);

int32_t MultiplayerScenePreFrame(CTask*) {
  if (g_pages_loaded) g_lobby_background.Animate(GetFrameStep());
  g_steps.PreFrame();
  if (g_steps.step() == net::kStepRoom && g_pages_loaded) RoomExchange();
  return 0;
}

int32_t MultiplayerSceneDraw(CTask*) {
  if (!g_pages_loaded) return 0;
  switch (g_steps.step()) {
    case net::kStepSignIn:
    case net::kStepDissolved:
    case net::kStepClosing: g_lobby_background.Draw(); break;
    case net::kStepLobby:
      g_lobby_background.Draw();
      g_select_window.DrawWindow();
      if (g_lobby_flow.state() == net::kLobbyMakePage) g_make_controller.Draw();
      if (g_lobby_flow.state() == net::kLobbySearchPage) g_search_controller.Draw();
      break;
    case net::kStepRoom:
      if (g_room_flow.state() < net::kRoomFlowClosing) {
        // The setup and the character select show the lobby's background instead of the room.
        const int kind = g_room_page.kind();
        if (kind == net::kRoomKindSetup || kind == net::kRoomKindCharaSelect)
          g_lobby_background.Draw();
        else
          g_room_scene.Draw();
        g_room_page.DrawAll();
      }
      break;
    default: break;
  }
  return 0;
}

int32_t MultiplayerSceneExit(CTask*) {
  g_room_scene.Leave();
  StopLoungeView();
  ReleaseScenePages();
  g_task = nullptr;
  return 0;
}

enum SceneWork : int32_t { kWorkStart = 0, kWorkRunning = 1, kWorkDone = 2, kWorkPrelude = 3 };

// The adventure scene before the scene proper ("adv_m000" or "adv_m010" on
// entry) or after it ("adv_m010" on leaving): the scene, the online tutorial
// pages on entry, then a save of what they marked as seen.
enum PreludeStep : int {
  kPreludeLoad = 0,
  kPreludeScene = 1,
  kPreludeTutorial = 2,
  kPreludeTutorialPages = 3,
  kPreludeSave = 4,
  kPreludeSaving = 5,
  kPreludeDone = 6,
};
constexpr int kPreludeLoadingKind = 1;
constexpr int kTutorialMultiplayer = 1;
constexpr int kSaveWholeSystemRecord = 0;
constexpr int32_t kSceneEnded = 1;

int g_prelude_step = kPreludeLoad;
bool g_exit_prelude = false;

int32_t PreludeDraw(CTask*) {
  GetTutorialPopup()->Draw();
  return 0;
}

void BeginPrelude(CTask* task, const char* event) {
  SetNowLoadingKind(kPreludeLoadingKind, 0);
  RequestAdvEventByName(event);
  LoadAdvSoundBanks();
  LoadTutorialTex();
  g_prelude_step = kPreludeLoad;
  task->SetWork(kWorkPrelude);
}

void SetupScene(CTask* task);

void PreludeStep(CTask* task) {
  switch (g_prelude_step) {
    case kPreludeLoad:
      if (!LoaderIdle()) return;
      if (!StartAdvTask(task)) {
        LOG_ERROR("net", "no task node for the online play's adventure scene");
        g_prelude_step = g_exit_prelude ? kPreludeSave : kPreludeTutorial;
        return;
      }
      g_prelude_step = kPreludeScene;
      return;
    case kPreludeScene:
      if (task->GetChildSignal() == 0) return;
      task->ClearChildSignal();
      ResetEffects();
      g_prelude_step = g_exit_prelude ? kPreludeSave : kPreludeTutorial;
      return;
    case kPreludeTutorial:
      task->SetPostDraw(PreludeDraw);
      g_prelude_step = GetTutorialPopup()->Start(kTutorialMultiplayer) ? kPreludeTutorialPages : kPreludeSave;
      return;
    case kPreludeTutorialPages:
      GetTutorialPopup()->Update();
      if (GetTutorialPopup()->IsIdle()) g_prelude_step = kPreludeSave;
      return;
    case kPreludeSave:
      RequestGameSave();
      RequestSystemSave(kSaveWholeSystemRecord);
      g_prelude_step = kPreludeSaving;
      return;
    case kPreludeSaving:
      if (PollSaveRequests()) g_prelude_step = kPreludeDone;
      return;
    default:
      task->SetPostDraw(nullptr);
      // The pages are over: their pictures go before the scene proper's
      // groups come, or with the scene.
      ReleaseTutorialTex();
      if (g_exit_prelude) {
        task->SignalParent(kSceneEnded);
        task->SetWork(kWorkDone);
        return;
      }
      SetupScene(task);
      return;
  }
}

// The scene proper: online play set up, the pages' groups asked for, the
// callbacks installed, and the sign-in or, on a later visit, the lobby.
void SetupScene(CTask* task) {
  g_task = task;
  g_leaving = false;
  NetPlaySetup();
  NetPlayAttach();
  g_room_scene.Init();
  StartLoungeView();
  g_room_page.SetScene(&g_room_scene);
  ChatSystemInit();
  g_chat_set_up = true;
  // The net groups and those of the story menu's screens the room opens.
  LoadOnlineMenuUiAssets();
  g_assets_requested = true;
  task->SetPreFrame(MultiplayerScenePreFrame);
  task->SetPostDraw(MultiplayerSceneDraw);
  task->SetExit(MultiplayerSceneExit);
  g_steps.Begin(net::GameNetSignIn().IsNetSignedIn());
  // The title or the prelude left the screen covered: the icon and the
  // messages show over an empty scene.
  StartFadeInDefault();
  task->SetWork(kWorkRunning);
}

}  // namespace

const net::NetSelectWindow& LobbySelectWindow() { return g_select_window; }
const net::RoomSettingPage& LobbyMakePage() { return g_make_page; }
const net::RoomSettingPage& LobbySearchPage() { return g_search_page; }
const net::SearchResultPage& LobbySearchResults() { return g_search_results; }
const net::RoomTopPage& MultiplayerRoomPage() { return g_room_page; }
const net::RoomScene& MultiplayerRoomScene() { return g_room_scene; }
const net::RoomFlow& MultiplayerRoomFlow() { return g_room_flow; }
const net::LobbyFlow& MultiplayerLobbyFlow() { return g_lobby_flow; }
int MultiplayerSceneStep() { return g_steps.step(); }

int32_t MultiplayerSceneMain(CTask* task) {
  if (task->GetWork() == kWorkDone) return 0;
  if (task->GetWork() == kWorkStart) {
    UnlockAchievement(kEnterAchievement);
    g_exit_prelude = false;
    if (IsAdvM000Available())
      BeginPrelude(task, "adv_m000");
    else if (IsAdvM010Available())
      BeginPrelude(task, "adv_m010");
    else
      SetupScene(task);
    return 0;
  }
  if (task->GetWork() == kWorkPrelude) {
    PreludeStep(task);
    return 0;
  }
  if (g_leaving) {
    if (!IsScreenFadeDone()) return 0;
    g_leaving = false;
    StopLoungeView();
    ReleaseScenePages();
    NetPlayTeardown();
    g_task = nullptr;
    // The scene's own callbacks go with its pages; the closing scene plays
    // under the adventure player's.
    if (IsAdvM010Available()) {
      task->SetPreFrame(nullptr);
      task->SetPostDraw(nullptr);
      task->SetExit(nullptr);
      g_exit_prelude = true;
      BeginPrelude(task, "adv_m010");
      return 0;
    }
    task->SignalParent(kSceneEnded);
    task->SetWork(kWorkDone);
    return 0;
  }
  if (!g_pages_loaded && g_assets_requested && g_steps.step() != net::kStepQuest && LoaderIdle()) LoadScenePages();
  // The lobby's pages come with the net groups: the lobby waits for them.
  if (g_steps.step() != net::kStepLobby || g_pages_loaded) g_steps.Main();
  if (g_steps.step() == net::kStepRoom && g_pages_loaded) {
    g_room_flow.Update((GetPadTrigger() & kStartButton) != 0, GetFrameStep(), GetTargetFpsF());
    if (g_room_flow.state() < net::kRoomFlowClosing) g_room_scene.Update(GetPadState()->leftStick[0], GetFrameStep());
    g_room_page.Frame(GetPadTrigger(), GetPadRepeat(), GetScaledFrameStep(),
                      net::GameMemberTable().IsLocalPlayerHost());
  }
  return 0;
}
