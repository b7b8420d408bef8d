#include "net/net_module.h"

#include "asset/load_queue.h"
#include "core/scene.h"
#include "core/task.h"
#include "gamedata/achievements.h"
#include "net/achievement_table.h"
#include "net/net_play.h"
#include "net/net_ui_seams.h"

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
}
