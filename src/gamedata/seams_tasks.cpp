#include "gamedata/seams_tasks.h"

#include "base/log.h"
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

// The pad layer copies player 0's words into the menu pad record; without it
// the menu pad is player 0's input as it stands.
ButtonMask GetPadTrigger() { return InputTriggered(); }
// No inventory rules yet: the new-game record already holds no items.
void ResetInventoryForNewGame() {}
// No platform achievements: the (empty) state is there at once.
void InitAchievements() {}
bool AreAchievementsReady() { return true; }
