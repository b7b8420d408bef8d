#include "gamedata/seams_tasks.h"

#include "core/log.h"
#include "core/task.h"
#include "gamedata/game_record.h"

namespace {
// The scene flows are not built yet: each scene is done on its first frame.
int32_t SceneDoneAtOnce(CTask* task) {
  if (task->GetWork() == 0) {
    task->SignalParent(1);
    task->SetWork(1);
  }
  return 0;
}
}  // namespace

CTask* StartBootScene(CTask* parent) {
  CTask* t = StartTask(parent, SceneDoneAtOnce, nullptr);
  if (!t) LOG_ERROR("gamedata", "no task node for the boot scene");
  return t;
}

int32_t LogoSceneMain(CTask* task) { return SceneDoneAtOnce(task); }

CTask* StartStoryScene(CTask* parent) {
  CTask* t = StartTask(parent, SceneDoneAtOnce, nullptr);
  if (!t) LOG_ERROR("gamedata", "no task node for the story scene");
  return t;
}

int32_t RankingSceneMain(CTask* task) { return SceneDoneAtOnce(task); }

bool IsOpeningMovieEnabled() { return true; }

void PlayTimeTick() { AddPlayTime(); }
// No logical buttons yet.
void LogicalInputUpdate() {}
// No add-on notices yet.
void AddOnNoticeUpdate() {}
void AddOnNoticeDraw() {}
