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
#include "net/net_members.h"
#include "net/net_play.h"
#include "net/net_ui_seams.h"
#include "net/ranking_screen.h"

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
  // The HUD's table also holds other layers' screens: only the member names
  // are ours here.
  HudScreenHooks hud = GetHudScreenHooks();
  hud.memberName = [](int slot) { return net::MemberGaugeName(net::GameMemberTable(), slot); };
  SetHudScreenHooks(hud);
  SetRankingSceneHooks(net::RankingScreenHooks());
}
