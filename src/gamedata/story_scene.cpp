/*
 * Stands in for the story flow with a task that signals its parent once; the work value 1 blocks a
 * second signal.
 */
#include "gamedata/story_scene.h"

#include "base/log.h"
#include "core/task.h"

namespace {
int32_t StoryDoneAtOnce(CTask* task) {
  if (task->GetWork() == 0) {
    task->SignalParent(1);
    task->SetWork(1);
  }
  return 0;
}
}  // namespace

CTask* StartStoryScene(CTask* parent) {
  CTask* t = StartTask(parent, StoryDoneAtOnce, nullptr);
  if (!t) LOG_ERROR("gamedata", "no task node for the story scene");
  return t;
}

void MarkStoryFlagAchievement(int) {}
