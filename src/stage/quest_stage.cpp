#include "stage/quest_stage.h"

#include "base/log.h"
#include "core/task.h"

namespace {

int g_outcome = kQuestRunning;
int g_started = 0;

int32_t StageOverAtOnce(CTask* task) {
  if (task->GetWork() == 0) {
    task->SignalParent(1);
    task->SetWork(1);
    task->Kill();
  }
  return 0;
}

}  // namespace

CTask* CreateStageTask(CTask* parent) {
  CTask* t = StartTask(parent, StageOverAtOnce, nullptr);
  if (!t) {
    LOG_ERROR("stage", "no task node for the quest stage");
    return nullptr;
  }
  ++g_started;
  return t;
}

int GetQuestOutcome() { return g_outcome; }
void SetQuestOutcome(int outcome) { g_outcome = outcome; }
int GetStagesStarted() { return g_started; }
