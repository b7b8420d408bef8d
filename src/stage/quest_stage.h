#pragma once
// The quest stage as the story scene starts it. Until the stage is built a
// started stage is over in its first frame; its outcome and clear rank are
// what was last set (0: running, no rank), which the tests choose.
class CTask;

enum QuestOutcome : int { kQuestRunning = 0, kQuestCleared = 1, kQuestFailed = 2, kQuestAbandoned = 3 };

// The quest stage task as a child of the parent; it signals the parent when
// the quest and its result screens are over.
CTask* CreateStageTask(CTask* parent);
int GetQuestOutcome();
// The clear rank of the finished quest (0 when not cleared).
int ComputeClearRank();
void SetQuestOutcome(int outcome);
void SetQuestClearRank(int rank);
int GetStagesStarted();
