#pragma once
// The quest stage as the story scene starts it. Until the stage scene is built
// a started stage is over in its first frame; its outcome is what was last set
// (0: running), which the tests choose. The clear rank comes from the quest
// total (stage/quest_state.h).
class CTask;

enum QuestOutcome : int { kQuestRunning = 0, kQuestCleared = 1, kQuestFailed = 2, kQuestAbandoned = 3 };

// The quest stage task as a child of the parent; it signals the parent when
// the quest and its result screens are over.
CTask* CreateStageTask(CTask* parent);
int GetQuestOutcome();
void SetQuestOutcome(int outcome);
int GetStagesStarted();
