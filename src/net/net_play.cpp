#include "net/net_play.h"

#include <cstdint>

#include "asset/load_queue.h"
#include "base/log.h"
#include "core/region.h"
#include "core/task.h"
#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "graphics/screen_fade.h"
#include "net/lobby_background.h"
#include "net/lobby_pages.h"
#include "net/lobby_select_window.h"
#include "net/chat_manager.h"
#include "net/lobby_wrapper.h"
#include "net/net_flow.h"
#include "net/net_members.h"
#include "net/net_signin.h"
#include "net/net_status_icon.h"
#include "net/room_payload.h"
#include "platform/online/online_service.h"
#include "ui/common_ui.h"
#include "ui/ui_asset_groups.h"

namespace {

constexpr MemoryRegionId kNetRegion = 9;
// What online play takes of its region: the room lists, member tables and
// packet buffers; the peer table; the event queue; one block kept in reserve.
constexpr std::int32_t kNetBlockSizes[] = {81920, 0x80000, 0x10000, 0x40000};
constexpr std::int32_t kNetBlockAlign = 16;

bool g_windows_loaded = false;
bool g_lobby_begin_armed = false;

// Region 9 holds nothing of online play between visits.
void ClearNetRegion() {
  if (!RegionBase(kNetRegion)) return;
  RegionResetZero(kNetRegion);
}

void TakeNetBlocks() {
  if (!RegionBase(kNetRegion)) return;
  for (std::int32_t size : kNetBlockSizes)
    if (!RegionAlloc(kNetRegion, size, kNetBlockAlign)) LOG_ERROR("net", "region 9 has no room for %d bytes", size);
}

}  // namespace

namespace net {
NetIconRequest& GameNetIcon() {
  static NetIconRequest icon;
  return icon;
}

NetSignIn& GameNetSignIn() {
  static NetSignIn sign_in(GameOnlineService(), GameLobbyWrapper(), &GameNetIcon());
  return sign_in;
}

NetMemberTable& GameMemberTable() {
  static NetMemberTable table(GameLobbyWrapper());
  return table;
}

NetFlow& GameNetFlow() {
  static NetFlow flow(GameLobbyWrapper(), GameMemberTable(), GameNetSignIn(), GameNetIcon());
  return flow;
}

NetStatusIcon& GameNetStatusIcon() {
  static NetStatusIcon icon(GameNetIcon());
  return icon;
}
}  // namespace net

void NetInitAtStartup() {
  net::GameNetFlow().Reset();
  net::GameMemberTable().Reset();
  net::GameNetSignIn().Teardown();
  net::GameNetIcon().Hide();
  g_lobby_begin_armed = false;
}

void NetPlayRelease() {
  if (!g_windows_loaded) return;
  net::GameNetFlow().ReleaseWindows();
  net::GameNetStatusIcon().Release();
  g_windows_loaded = false;
}

void NetPlaySetup() {
  net::NetFlow& flow = net::GameNetFlow();
  net::LobbyWrapper& lobby = net::GameLobbyWrapper();
  if (flow.multiplayer_state() == 0) NetPlayTeardown();
  flow.set_multiplayer_state(-1);
  ClearNetRegion();
  ClearNetRegion();
  TakeNetBlocks();
  // The wrapper from clean tables, in lobby mode, nothing in its queue.
  lobby.end_lobby_mode();
  lobby.clear_room_results();
  lobby.clear_events();
  lobby.clear_left_room();
  lobby.clear_lobby_error();
  lobby.begin_lobby_mode();
  lobby.p2p_reset();
  lobby.start();
  flow.Reset();
  net::GameMemberTable().Reset();
  NetWindowsEnsureLoaded();
  flow.OpenNetWindows();
}

void NetWindowsEnsureLoaded() {
  if (g_windows_loaded) return;
  net::GameNetFlow().LoadWindows();
  net::GameNetStatusIcon().Init();
  net::GameNetStatusIcon().LoadDefault();
  g_windows_loaded = true;
}

void NetPlayAttach() {
  net::NetFlow& flow = net::GameNetFlow();
  if (flow.multiplayer_state() == 0) flow.EndLobbyFlow();
  g_lobby_begin_armed = true;
  net::GameNetSignIn().Attach();
  net::GameLobbyWrapper().p2p_reset();
  net::GameMemberTable().Reset();
}

void NetPlayTeardown() {
  net::NetFlow& flow = net::GameNetFlow();
  if (flow.multiplayer_state() == 0) flow.EndLobbyFlow();
  net::GameNetSignIn().Teardown();
  g_lobby_begin_armed = false;
  flow.CloseNetWindows();
  net::GameMemberTable().Reset();
  net::GameNetIcon().Hide();
  net::LobbyWrapper& lobby = net::GameLobbyWrapper();
  lobby.end_lobby_mode();
  lobby.stop();
  flow.set_multiplayer_state(-1);
  ClearNetRegion();
}

void BeginLobbyFlow() {
  if (!g_lobby_begin_armed) {
    LOG_WARN("net", "lobby mode begun before online play was attached");
    return;
  }
  net::GameNetFlow().BeginLobbyFlow();
}

void NetGlueFrameBegin() {}

void NetGamePreUpdate() {
  net::GameNetFlow().Step(GetPadTrigger());
  net::GameNetSignIn().UpdateNetProcStart();
  net::GameNetSignIn().UpdateRankingSignIn();
  net::GameMemberTable().MemberTableStep();
}

void NetPlayPreUpdate() {
  net::GameLobbyWrapper().pre_update();
  NetGamePreUpdate();
}

void NetPlayPostUpdate() {
  net::GameMemberTable().BuildGamePacketStep();
  net::GameNetFlow().PostStep(GetPadTrigger(), GetFrameStep60());
  net::GameNetStatusIcon().Tick();
}

namespace {
enum SceneStep : int32_t {
  kSceneStart = 0,
  kSceneSigningIn,
  kSceneLoadingPages,
  kSceneChoosing,
  kSceneMakePage,
  kSceneSearchPages,
  kSceneInLobby,
  kSceneLeaving,
  kSceneDone
};
constexpr ButtonMask kButtonBack = 0x200;

// The lobby's pages: the background behind them, the make-or-search window
// and the pages behind its two rows, loaded with the net UI assets once the
// sign-in has succeeded.
net::NetLobbyBackground g_lobby_background;
net::NetSelectWindow g_select_window;
net::SettingChoiceList g_choice_list;
net::RoomSettingPage g_make_page(net::RoomSettingPage::kMake);
net::RoomSettingPage g_search_page(net::RoomSettingPage::kSearch);
net::SearchResultPage g_search_results;
net::MakeRoomController g_make_controller(&net::GameLobbyPageFlow(), &g_make_page);
net::SearchController g_search_controller(&g_search_page, &g_search_results);
static_assert(static_cast<int>(net::MakeRoomController::kBack) == static_cast<int>(net::SearchController::kBack),
              "the scene reads both controllers' results alike");
bool g_pages_loaded = false;
bool g_assets_requested = false;
bool g_chat_set_up = false;
int g_scene_step = kSceneStart;

int32_t DrawLobbyPages(CTask*) {
  if (!g_pages_loaded) return 0;
  g_lobby_background.Draw();
  g_select_window.DrawWindow();
  if (g_scene_step == kSceneMakePage) g_make_controller.Draw();
  if (g_scene_step == kSceneSearchPages) g_search_controller.Draw();
  return 0;
}

void LoadLobbyPages() {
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
  g_pages_loaded = true;
}

void ReleaseLobbyPages() {
  // The chat lets go of its layouts before their groups are released.
  if (g_chat_set_up) {
    ChatSystemRelease();
    g_chat_set_up = false;
  }
  if (g_pages_loaded) {
    g_search_results.Release();
    g_search_page.Release();
    g_make_page.Release();
    g_choice_list.Release();
    g_select_window.Release();
    g_lobby_background.Release();
    g_pages_loaded = false;
  }
  if (g_assets_requested) {
    ReleaseNetUiAssets();
    g_assets_requested = false;
  }
}

// The room's exchange runs before the frame, on the thread that sends the
// packets after it.
int32_t MultiplayerScenePreFrame(CTask*) {
  if (g_chat_set_up) net::RoomExchangeFrame(net::GameNetFlow().IsInRoom());
  return 0;
}

int32_t ExitMultiplayerScene(CTask*) {
  ReleaseLobbyPages();
  return 0;
}

void LeaveMultiplayerScene(CTask* task) {
  StartFadeOutDefault();
  task->SetWork(kSceneLeaving);
}
}  // namespace

const net::NetSelectWindow& LobbySelectWindow() { return g_select_window; }
const net::RoomSettingPage& LobbyMakePage() { return g_make_page; }
const net::RoomSettingPage& LobbySearchPage() { return g_search_page; }
const net::SearchResultPage& LobbySearchResults() { return g_search_results; }

int32_t MultiplayerSceneMain(CTask* task) {
  net::NetFlow& flow = net::GameNetFlow();
  net::NetSignIn& sign_in = net::GameNetSignIn();
  g_scene_step = task->GetWork();
  switch (task->GetWork()) {
    case kSceneStart:
      NetPlaySetup();
      NetPlayAttach();
      ChatSystemInit();
      net::RoomExchangeReset();
      g_chat_set_up = true;
      task->SetPreFrame(MultiplayerScenePreFrame);
      sign_in.StartNetProcStart();
      // The title left the screen covered: the icon and the messages show over an empty scene.
      StartFadeInDefault();
      task->SetExit(ExitMultiplayerScene);
      task->SetWork(kSceneSigningIn);
      break;
    case kSceneSigningIn:
      if (!sign_in.IsNetProcStartIdle()) break;
      if (sign_in.DidNetProcStartSucceed()) {
        BeginLobbyFlow();
        LoadNetUiAssets();
        g_assets_requested = true;
        task->SetWork(kSceneLoadingPages);
      } else {
        // A signed-out player has seen the message by now: back to the title.
        LeaveMultiplayerScene(task);
      }
      break;
    case kSceneLoadingPages:
      if (!LoaderIdle()) break;
      LoadLobbyPages();
      // The chat's layouts came with the net groups.
      ChatRoomBind(0);
      task->SetPostDraw(DrawLobbyPages);
      task->SetWork(kSceneChoosing);
      break;
    case kSceneChoosing: {
      g_lobby_background.Animate(GetFrameStep());
      // The window opens once lobby mode is ready to take a request.
      // Until then back leaves as in lobby mode, so a lobby that never gets
      // ready does not hold the player.
      if (g_select_window.state() == net::NetSelectWindow::kIdle) {
        if (flow.IsLobbyFlowReady())
          g_select_window.Open();
        else if ((flow.state() == 0 || flow.state() == 17) && (GetPadTrigger() & kButtonBack))
          LeaveMultiplayerScene(task);
        break;
      }
      const int result = g_select_window.Update(GetPadTrigger(), GetPadRepeat());
      if (result == net::NetSelectWindow::kBack) {
        LeaveMultiplayerScene(task);
      } else if (result == net::NetSelectWindow::kUpperChosen) {
        g_make_controller.Open();
        task->SetWork(kSceneMakePage);
      } else if (result == net::NetSelectWindow::kLowerChosen) {
        g_search_controller.Open();
        task->SetWork(kSceneSearchPages);
      }
      break;
    }
    case kSceneMakePage:
    case kSceneSearchPages: {
      g_lobby_background.Animate(GetFrameStep());
      const bool making = task->GetWork() == kSceneMakePage;
      const int result = making ? g_make_controller.Update(GetPadTrigger(), GetPadRepeat())
                                : g_search_controller.Update(GetPadTrigger(), GetPadRepeat());
      // Back from a page shows the window again; a room made or joined
      // waits in lobby mode until the room's own screens exist.
      if (result == net::MakeRoomController::kBack) {
        g_select_window.Open();
        task->SetWork(kSceneChoosing);
      } else if (result != net::MakeRoomController::kRunning) {
        // The room's screens would take the help bar over; until they exist
        // it goes with the page.
        GetHelpWinUi()->PlayMotion(0, -1, 1.0f, -1);
        task->SetWork(kSceneInLobby);
      }
      break;
    }
    case kSceneInLobby:
      g_lobby_background.Animate(GetFrameStep());
      // Back leaves only while no request runs (the flow takes the button as its cancel then).
      if ((flow.state() == 0 || flow.state() == 17) && (GetPadTrigger() & kButtonBack)) LeaveMultiplayerScene(task);
      break;
    case kSceneLeaving:
      if (!IsScreenFadeDone()) break;
      ReleaseLobbyPages();
      NetPlayTeardown();
      task->SignalParent(1);
      task->SetWork(kSceneDone);
      break;
    default: break;
  }
  g_scene_step = task->GetWork();
  return 0;
}

void NetPlayOverlayDraw() {
  if (!g_windows_loaded) return;
  net::GameNetFlow().DrawWindows();
  net::GameNetStatusIcon().DrawIcon();
}

void LoungeMemberSetup(int) {}

bool QueueLoungeMemberSetup(int index) {
  return QueueLoadRequest(kLoadLoungeMember, reinterpret_cast<void*>(static_cast<std::intptr_t>(index)), nullptr,
                          nullptr, nullptr);
}

void LoungeMemberLoadStep(LoadRequest* r) {
  LoungeMemberSetup(static_cast<int>(reinterpret_cast<std::intptr_t>(r->p[0])));
  EndLoadRequest(r);
}
