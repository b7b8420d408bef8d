#include "flow/flow_module.h"

#include "asset/load_queue.h"
#include "core/scene.h"
#include "core/task.h"
#include "flow/addon_mount.h"
#include "flow/asset_groups.h"
#include "flow/ranking_scene.h"
#include "flow/story_scene.h"

namespace {
void StartStory(CTask* manager, void*) { StartStoryScene(manager); }
void StartRanking(CTask* manager, void*) { StartTask(manager, StartRankingScene, nullptr); }
}  // namespace

void RegisterFlowModule() {
  RegisterScene(kSceneStory, StartStory);
  RegisterScene(kSceneOnlineRanking, StartRanking);
  RegisterLoadKind(kLoadActionCats, ActionCatsLoadStep, true);
  RegisterLoadKind(kLoadEffectShaderPack, EffectShaderPackStep, true);
  RegisterLoadKind(kLoadAddOnNameTable, AddOnFnmStep, false);
  RegisterLoadKind(kLoadAddOnInfo, AddOnIfoStep, false);
  SetLoadThreadStopRelease(ReleaseLoadTemp);
}
