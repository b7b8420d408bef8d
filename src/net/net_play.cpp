/*
 * Holds the single instances of the online objects and runs their life cycle and per-frame calls.
 * Setup clears and divides region 9, restarts the wrapper and opens the windows; Attach allows the
 * sign-in and arms BeginLobbyFlow; Teardown undoes both. Each pass the pre-update steps wrapper,
 * flow, sign-in and member table, and the post-update builds the packet before the flow's second
 * step and the icon. The window layouts outlive a visit and are given back by NetPlayRelease.
 */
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
#include "net/lounge_chara.h"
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

// The addresses are not kept: the blocks reserve space, 933888 bytes in all, until ClearNetRegion
// resets the region. A block that does not fit is logged and the rest are still tried.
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
  // The shared icon request is passed in so that the sign-in's Show and Hide reach the icon that
  // GameNetStatusIcon draws; with null it would write to a request of its own.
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
  // Teardown keeps signed_in_, so a new session has to drop it separately.
  net::GameNetSignIn().ForgetSignIn();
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
  // State 0 is the one in which there is a lobby flow to end. The teardown also disarms
  // BeginLobbyFlow, so an earlier NetPlayAttach no longer counts after it.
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
  // With the state at -1, a repeated teardown skips EndLobbyFlow.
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
  // The table steps last, so whatever the flow reads from it above is still the previous pass's
  // view.
  net::GameMemberTable().MemberTableStep();
}

void NetPlayPreUpdate() {
  net::GameLobbyWrapper().pre_update();
  NetGamePreUpdate();
}

void NetPlayPostUpdate() {
  // Runs after the frame, so the phase and payload set during it go into this packet; what
  // PostStep sets waits for the next one.
  net::GameMemberTable().BuildGamePacketStep();
  net::GameNetFlow().PostStep(GetPadTrigger(), GetFrameStep60());
  net::GameNetStatusIcon().Tick();
}

void NetPlayOverlayDraw() {
  if (!g_windows_loaded) return;
  net::GameNetFlow().DrawWindows();
  net::GameNetStatusIcon().DrawIcon();
}

// The slot's resources were queued before this job: once it runs they are in.
void LoungeMemberSetup(int index) { net::MarkLoungeMemberLoaded(index); }

bool QueueLoungeMemberSetup(int index) {
  // The index itself travels in the request's pointer slot: index 2 goes as the pointer value 2.
  // No memory is owned, and LoungeMemberLoadStep must only cast it back, never dereference it.
  return QueueLoadRequest(kLoadLoungeMember, reinterpret_cast<void*>(static_cast<std::intptr_t>(index)), nullptr,
                          nullptr, nullptr);
}

void LoungeMemberLoadStep(LoadRequest* r) {
  LoungeMemberSetup(static_cast<int>(reinterpret_cast<std::intptr_t>(r->p[0])));
  EndLoadRequest(r);
}
