#pragma once
// The phase machine inside a running stage: what each frame means (the start
// count-down, play, the end, a scripted demo, the shared pause, the help
// viewer), the player's in-action pad actions during play, the quest outcome
// and the ending sequence. The HUD, the party and the room are reached
// through the stage's hook sets; unfilled, the HUD's banners and screens are
// over at once, no pad action arrives and nobody else is in the room.
#include <cstdint>

class CCast;

enum QuestOutcome : int { kQuestRunning = 0, kQuestCleared = 1, kQuestFailed = 2, kQuestAbandoned = 3 };

// Stage states: 0 before play, 4 running, 6 results, 7 abandoned.
enum StageStates : std::int32_t {
  kStageStateBefore = 0,
  kStageStateRunning = 4,
  kStageStateResults = 6,
  kStageStateAbandoned = 7,
};

enum StagePhases : int {
  kPhaseStart = 0,
  kPhasePlay = 1,
  kPhaseEnd = 2,
  kPhaseDemo = 3,
  kPhasePause = 4,
  kPhaseHelp = 5,
};

// In-action pad actions (DecodePadAction) and the in-action menu's choices.
enum PadActions : int {
  kPadActionPage5 = 6,
  kPadActionChat = 7,
  kPadActionPage6 = 8,
  kPadActionPause = 9,
  kPadActionMenu = 10,
  kPadActionItems = 11,
};
enum MenuChoices : int { kMenuChoicePause = 2, kMenuChoiceAbandon = 8, kMenuChoiceHelp = 10 };

// Newly pressed buttons that leave the pause and skip a demo.
constexpr std::uint32_t kResumeButton = 0x200;
constexpr std::uint32_t kDemoSkipButton = 0x400;

using StagePhaseCallback = void (*)();

// Cleared by the stage's start-up: state 0, phase 0, outcome 0, no cut-in.
void ResetStagePhases();
// Enters phase n (0-5); for n = 3 also the phase and state to return to
// (a return state of 0 or more wins).
void SetStagePhase(int n, int returnPhase = 0, int returnState = -1);
void SetStageState(int state);
int GetStageState();
int GetStagePhase();
int GetPreviousStagePhase();
std::uint32_t GetStagePhaseStep();
bool IsStageEnding();
// The current phase's callbacks (null: none).
StagePhaseCallback GetStagePhasePass1();
StagePhaseCallback GetStagePhasePass2();

int GetQuestOutcome();
// The phases decide the outcome (the end test, the menu's abandon).
void SetQuestOutcome(int outcome);

void SetPauseAllowed(bool allowed);
bool IsPauseAllowed();
bool IsEndSyncDone();

// The ending sequence of a stage in state 6, once a frame; true once the
// results are over and the stage may close.
bool StageEndingStep();

// The quest goal's counter on the HUD (in the stage's full update).
void UpdateQuestGoalCounter();
// The goal as a type, a done count and a needed count (types 1 and 2; the
// others answer 0 and 0).
void EvaluateQuestGoal(int* type, std::int64_t* done, std::int64_t* needed);
// The event manager's defeat count of a target name.
std::int32_t GetDefeatCount(std::uint32_t nameKey);
// For the finishing blow of a defeat quest (goal type 1): whether a
// character named `nameKey` is the last target still needed; *isTarget is
// set to 1 when it is one of the targets. Other goal types: false for the
// first, true for the second.
bool IsLastQuestTarget(std::uint32_t nameKey, int* isTarget);
bool IsLastQuestTargetOrAny(std::uint32_t nameKey, int* isTarget);

// Cut-ins of the party's character swap and support actions.
void BeginSwapCutIn(CCast* cast);
void EndSwapCutIn();
void FinishSwapCutIn();
bool IsSwapCutInActive();
void ClearSwapCutInFlag();
void BeginSupportCutIn(CCast* cast);
void FinishSupportCutIn();
void SetCameraFollowCast(CCast* cast);
