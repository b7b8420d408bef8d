#include "net/net_module.h"

#include "asset/load_queue.h"
#include "core/scene.h"
#include "core/task.h"
#include "flow/ranking_scene.h"
#include "gamedata/achievements.h"
#include "gamedata/net_member_queries.h"
#include "hud/hud_neighbours.h"
#include "net/achievement_table.h"
#include "net/chat_module.h"
#include "net/multiplayer_result.h"
#include "net/net_members.h"
#include "net/net_play.h"
#include "net/net_ui_seams.h"
#include "net/ranking_screen.h"
#include "stage/online_stage.h"

namespace {
void StartMultiplayer(CTask* manager, void*) { StartTask(manager, MultiplayerSceneMain, nullptr); }
}  // namespace

void RegisterNetModule() {
  RegisterScene(kSceneMultiplayer, StartMultiplayer);
  RegisterLoadKind(kLoadLoungeMember, LoungeMemberLoadStep, false);
  AchievementTableHooks achievements;
  achievements.create = AchievementTableCreate;
  achievements.ready = AchievementTableReady;
  achievements.is_unlocked = AchievementTableIsUnlocked;
  achievements.unlock = AchievementTableUnlock;
  SetAchievementTableHooks(achievements);
  RegisterNetUiGroupHooks();
  RegisterChatHooks();
  NetMemberQueryHooks members;
  members.is_present = [](int i) { return net::GameMemberTable().IsNetMemberPresent(i); };
  members.is_self = [](int i) { return net::GameMemberTable().IsNetMemberSelf(i); };
  members.is_local_host = [] { return net::GameMemberTable().IsLocalPlayerHost(); };
  members.host_index = [] { return net::GameMemberTable().GetHostMemberIndex(); };
  members.phase = [](int i) { return net::GameMemberTable().GetMemberPhase(i); };
  members.payload = [](int i, int length) { return net::GameMemberTable().GetMemberPayload(i, length); };
  SetNetMemberQueryHooks(members);
  // An online quest's room is the game's member table: the stage payload
  // goes out in the own packet, and a member's payload counts only when its
  // packet holds exactly a stage payload (a member still in the room sends a
  // room block, which is none).
  static_assert(net::kQuestPayloadBytes == kStagePayloadBytes);
  StageOnlineHooks stage;
  stage.registerPayload = [](const unsigned char* data, int length) {
    net::GameMemberTable().SetOwnPayload(data, length);
  };
  stage.memberPayload = [](int slot, const unsigned char** data) {
    *data = net::GameMemberTable().GetMemberPayload(slot, net::kQuestPayloadBytes);
    return *data ? net::kQuestPayloadBytes : 0;
  };
  stage.memberPayloadNew = [](int slot) { return net::GameMemberTable().IsMemberPacketNew(slot); };
  stage.memberPhase = [](int slot) { return net::GameMemberTable().GetMemberPhase(slot); };
  stage.isPresent = [](int slot) { return net::GameMemberTable().IsNetMemberPresent(slot); };
  stage.isSelf = [](int slot) { return net::GameMemberTable().IsNetMemberSelf(slot); };
  stage.isHost = [](int slot) { return net::GameMemberTable().IsNetMemberHost(slot); };
  SetStageOnlineHooks(stage);
  // The HUD's table also holds other layers' screens: only the member names
  // and the online quest's result are ours here.
  HudScreenHooks hud = GetHudScreenHooks();
  hud.memberName = [](int slot) { return net::MemberGaugeName(net::GameMemberTable(), slot); };
  hud.recordOnlineQuestResult = RecordMultiplayerResult;
  SetHudScreenHooks(hud);
  SetRankingSceneHooks(net::RankingScreenHooks());
}
