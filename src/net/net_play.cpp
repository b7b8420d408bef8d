#include "net/net_play.h"

#include <cstdint>

#include "asset/load_queue.h"
#include "core/task.h"
#include "net/lobby_wrapper.h"
#include "net/net_members.h"
#include "net/net_signin.h"
#include "platform/online/online_service.h"

// Online play starts from clean tables each time: no member, no packets, no
// sign-in in progress, and the wrapper's sign-in forbidden until attached.
void NetPlaySetup() {
  net::GameMemberTable().Reset();
  net::GameNetSignIn().Teardown();
}
void NetGlueFrameBegin() {}
void NetGamePreUpdate() {
  net::GameNetSignIn().UpdateNetProcStart();
  net::GameNetSignIn().UpdateRankingSignIn();
  net::GameMemberTable().MemberTableStep();
}

void NetPlayPreUpdate() {
  net::GameLobbyWrapper().pre_update();
  NetGamePreUpdate();
}
void NetPlayPostUpdate() { net::GameMemberTable().BuildGamePacketStep(); }

namespace net {
NetSignIn& GameNetSignIn() {
  static NetSignIn sign_in(GameOnlineService(), GameLobbyWrapper());
  return sign_in;
}

NetMemberTable& GameMemberTable() {
  static NetMemberTable table(GameLobbyWrapper());
  return table;
}
}  // namespace net

// Without online play the multiplayer scene is done at once (back to the title).
int32_t MultiplayerSceneMain(CTask* task) {
  if (task->GetWork() == 0) {
    task->SignalParent(1);
    task->SetWork(1);
  }
  return 0;
}

void NetPlayOverlayDraw() {}

void LoungeMemberSetup(int) {}

bool QueueLoungeMemberSetup(int index) {
  return QueueLoadRequest(kLoadLoungeMember, reinterpret_cast<void*>(static_cast<std::intptr_t>(index)), nullptr,
                          nullptr, nullptr);
}

void LoungeMemberLoadStep(LoadRequest* r) {
  LoungeMemberSetup(static_cast<int>(reinterpret_cast<std::intptr_t>(r->p[0])));
  EndLoadRequest(r);
}
