#pragma once
// The phase machine inside a running stage: the stage state, the phase and
// the quest outcome. The start phase fades the stage in and begins play; the
// other phases' steps (play control, end, demo, pause, help) are not built
// yet: they have no callbacks, so a stage plays until something sets its
// state.
#include <cstdint>

enum QuestOutcome : int { kQuestRunning = 0, kQuestCleared = 1, kQuestFailed = 2, kQuestAbandoned = 3 };

// Stage states: 0 before play, 4 running, 6 results, 7 abandoned.
enum StageStates : std::int32_t {
  kStageStateBefore = 0,
  kStageStateRunning = 4,
  kStageStateResults = 6,
  kStageStateAbandoned = 7,
};

using StagePhaseCallback = void (*)();

// Cleared by the stage's start-up: state 0, phase 0, outcome 0.
void ResetStagePhases();
// Enters phase n (0-5); for n = 3 also the phase and state to return to.
void SetStagePhase(int n, int returnPhase = 0, int returnState = -1);
void SetStageState(int state);
int GetStageState();
int GetStagePhase();
bool IsStageEnding();
// The current phase's callbacks (null: none).
StagePhaseCallback GetStagePhasePass1();
StagePhaseCallback GetStagePhasePass2();

int GetQuestOutcome();
// The phases decide the outcome (the end test, the menu's abandon).
void SetQuestOutcome(int outcome);

void SetPauseAllowed(bool allowed);
bool IsPauseAllowed();

// The ending sequence of a stage in state 6, once a frame; true once the
// results are over and the stage may close.
bool StageEndingStep();
