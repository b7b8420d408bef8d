#pragma once
// The story scene (scene 4): the single-player road between quests. It plays
// the prologue once, runs the story menu as a child task, starts the chosen
// quest's stage with the adventure scenes before and after it, records the
// quest's outcome, asks whether to save, plays the ending once the story is
// finished and returns to the title. Every step runs once a frame; none blocks.
//
// The story scene sits below the subsystems it drives (the adventure player,
// the story menu, the options screen, the lounge, the loading screen), which
// plug in through the hook sets below; a hook left unset does nothing (an
// adventure event is never found, the wait handle is idle).
#include <cstdint>

#include "core/math.h"

class CTask;

enum StoryPhase : int32_t {
  kStoryPrologue = 0,
  kStoryMenuPhase = 1,
  kStoryQuest = 2,
  kStoryEnding = 3,
  kStoryLeave = 4,
};

enum StoryMenuStep : int32_t {
  kStoryMenuLoading = 0,
  kStoryMenuRunning = 1,
  kStoryMenuFadeForAdventure = 2,
  kStoryMenuAdventure = 3,
  kStoryMenuRebuilding = 4,
  kStoryMenuLeaving = 5,
};

// The adventure player (filled by the adventure layer).
struct StoryAdventureHooks {
  // Requests the scene of the named event; false when there is none.
  bool (*requestEventByName)(const char* name) = nullptr;
  // Selects an event of the kind and requests its scene; false when none.
  bool (*requestEventOfKind)(int kind) = nullptr;
  CTask* (*startAdvTask)(CTask* parent) = nullptr;
};

// The system menus' services (filled by the system menus).
struct StoryScreenHooks {
  void (*optionsInit)() = nullptr;
  void (*optionsRelease)() = nullptr;
  void (*optionsDraw)() = nullptr;
  void (*waitPoll)() = nullptr;
  bool (*waitIsIdle)() = nullptr;
  void (*waitUpdateTarget)() = nullptr;
  void (*setNowLoadingKind)(int kind, int value) = nullptr;
  void (*beginNowLoading)() = nullptr;
  void (*drawTutorialList)() = nullptr;
  // The ending movie ("ENDING", "STAFFROLL") as a child of the parent.
  CTask* (*startEndingMovie)(CTask* parent) = nullptr;
  // The quest stage as a child of the parent (null: the stage scene itself).
  CTask* (*startQuestStage)(CTask* parent) = nullptr;
};

// The story menu, its setup screen and quest panel, and the lounge behind it
// (filled by the shell, which sees the story menus and the online layer).
struct StoryMenuHooks {
  void (*reset)() = nullptr;
  void (*release)() = nullptr;
  void (*loadAssets)() = nullptr;
  void (*requestTalk)() = nullptr;
  void (*buildTalk)() = nullptr;
  void (*stateMachine)() = nullptr;
  void (*logic)() = nullptr;
  void (*update)(float dt) = nullptr;
  void (*animate)() = nullptr;
  void (*draw)() = nullptr;
  void (*resume)() = nullptr;
  void (*playBgm)() = nullptr;
  void (*presetJump)(int resultCode, int scene) = nullptr;
  int (*state)() = nullptr;
  int (*advRequest)() = nullptr;
  void (*clearAdvRequest)() = nullptr;
  void (*setupConstruct)(int pages) = nullptr;
  void (*setupDestruct)() = nullptr;
  void (*setupDraw)() = nullptr;
  void (*questInfoClose)() = nullptr;
  void (*questInfoDraw)(const Mat44& view, const Mat44& proj) = nullptr;
  void (*startLoungeView)() = nullptr;
  void (*stopLoungeView)() = nullptr;
};

// Each gives the previous set (null: none).
const StoryAdventureHooks* SetStoryAdventureHooks(const StoryAdventureHooks* hooks);
const StoryScreenHooks* SetStoryScreenHooks(const StoryScreenHooks* hooks);
const StoryMenuHooks* SetStoryMenuHooks(const StoryMenuHooks* hooks);

// The scene under the parent; it signals the parent 1 when it ends.
CTask* StartStoryScene(CTask* parent);
void MarkStoryEndPending();
// Written at the start of every story quest and once its stage has ended.
void SetQuestStartVars();
void RecordQuestResult();

// What the flow keeps, for the tests.
struct StoryFlowView {
  CTask* storyTask;
  int32_t phase;
  int32_t subStep;
  bool storyEndPending;
  bool storyEndSeen;
  bool pendingFlag[13];  // 1-12
  CTask* menuTask;
  int32_t menuStep;
  int32_t loadStep;
  int32_t lastMenuState;
  int32_t menuResult;
};
StoryFlowView GetStoryFlowView();
// Start-up and the tests: nothing pending, no task.
void ResetStoryFlow();
