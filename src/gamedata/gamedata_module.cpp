#include "gamedata/gamedata_module.h"

#include "core/scene.h"
#include "core/task.h"
#include "gamedata/boot_logo.h"
#include "gamedata/boot_scene.h"
#include "gamedata/seams_tasks.h"

namespace {
void StartBoot(CTask* manager, void*) { StartBootScene(manager); }
void StartLogo(CTask* manager, void* params) { CreateChildTask(manager, LogoSceneMain, nullptr, params); }
void StartStory(CTask* manager, void*) { StartStoryScene(manager); }
void StartRanking(CTask* manager, void*) { StartTask(manager, RankingSceneMain, nullptr); }
}  // namespace

void RegisterGamedataModule() {
  RegisterScene(kSceneBoot, StartBoot);
  RegisterScene(kSceneLogo, StartLogo);
  RegisterScene(kSceneStory, StartStory);
  RegisterScene(kSceneOnlineRanking, StartRanking);
  SetOpeningMovieCheck(IsOpeningMovieEnabled);
}
