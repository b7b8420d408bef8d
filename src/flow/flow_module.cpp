/*
 * Connects this subsystem to the engine: scene starters, load request step functions, stage hooks
 * and the lookup of timed effects. Nothing is loaded or started here; the engine calls the
 * registered functions later. Both hook tables are read, changed and written back.
 */
#include "flow/flow_module.h"

#include "asset/game_status_format.h"
#include "asset/load_queue.h"
#include "chara/combat_words.h"
#include "core/scene.h"
#include "core/task.h"
#include "flow/addon_mount.h"
#include "flow/asset_groups.h"
#include "flow/ranking_scene.h"
#include "flow/save_requests.h"
#include "flow/story_scene.h"
#include "stage/stage_scene_hooks.h"

namespace {
void StartStory(CTask* manager, void*) { StartStoryScene(manager); }
void StartRanking(CTask* manager, void*) { StartTask(manager, StartRankingScene, nullptr); }

// The quest stage's packs and save requests.
void FillStageFlowHooks() {
  // Starts from the hooks already set, so entries that are not filled here keep what another
  // module put there.
  StageFlowHooks hooks = GetStageFlowHooks();
  hooks.setUpActionArea = ActionAssetsInit;
  hooks.releaseActionCats = ActionAssetsRelease;
  hooks.queueScenePack = LoadStageScene;
  hooks.releaseScenePack = ReleaseStageScene;
  hooks.sceneCat = [] { return static_cast<const CatSlot*>(GetSceneCat()); };
  // The stage objects' models; the game loads no "COMMON" pack.
  hooks.actionCommonCat = [] { return static_cast<const CatSlot*>(GetActComCat()); };
  hooks.actionItemCat = [] { return static_cast<const CatSlot*>(GetActItemCat()); };
  hooks.requestGameSave = RequestGameSave;
  hooks.requestSystemSave = [](std::int32_t kind) { RequestSystemSave(kind); };
  SetStageFlowHooks(hooks);
}
}  // namespace

void RegisterFlowModule() {
  RegisterScene(kSceneStory, StartStory);
  RegisterScene(kSceneOnlineRanking, StartRanking);
  RegisterLoadKind(kLoadActionCats, ActionCatsLoadStep, true);
  RegisterLoadKind(kLoadEffectShaderPack, EffectShaderPackStep, true);
  RegisterLoadKind(kLoadAddOnNameTable, AddOnFnmStep, false);
  RegisterLoadKind(kLoadAddOnInfo, AddOnIfoStep, false);
  // Stopping the load thread may leave a temporary cat behind, with nobody left to release it.
  SetLoadThreadStopRelease(ReleaseLoadTemp);
  FillStageFlowHooks();
  // The characters' timed effects are the records of the second table of
  // the boot data's "GAMESTATUS".
  static_assert(sizeof(GameStatusRecordB) == sizeof(TimedEffectDef));
  CharaCombatHooks combat = GetCharaCombatHooks();
  combat.findTimedEffectDef = [](std::uint32_t key) {
    // The cast relies on both record types having the same layout; the assertion above checks only
    // their size, so a reordered field in either would go unnoticed. An unknown key gives null.
    return reinterpret_cast<const TimedEffectDef*>(FindGameStatusRecord(key));
  };
  SetCharaCombatHooks(combat);
}
