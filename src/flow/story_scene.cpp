/*
 * Runs the story as one task whose work value is the phase: prologue, menu, quest, ending or
 * leave, with g_flow.subStep counting inside it. A phase starts a child task, such as an adventure
 * scene, the menu or the quest stage, and goes on once that child has signalled. The menu child
 * keeps its own steps in g_menu, shared by its main, early update and draw callbacks. Scenes,
 * screens and menu parts are reached through three hook sets, which may be absent or partly
 * filled.
 */
#include "flow/story_scene.h"

#include <cstring>

#include "asset/load_queue.h"
#include "base/log.h"
#include "core/task.h"
#include "core/thread.h"
#include "core/timer.h"
#include "gamedata/achievements.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "flow/save_requests.h"
#include "gamedata/story_unlocks.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "graphics/field_effects.h"
#include "graphics/screen_fade.h"
#include "sound/sound_layer.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "ui/common_ui.h"
#include "ui/notify_window.h"
#include "ui/ui_asset_groups.h"

namespace {

// Story flag n unlocks achievement n + 17, so flag 1 gives achievement 18.
constexpr int kFlagAchievementBase = 17;
constexpr int kAchievementPrologue = 16;
constexpr int kAchievementStoryEnd = 1;
constexpr int kAchievementHundredClears = 7;
constexpr int kHundredClears = 100;
constexpr int kLeaveMusicFade = 30;
constexpr const char* kPrologueEvent = "adv_s000";
constexpr const char* kFinalQuest = "act_s053";
// The story menu's states the flow reads.
constexpr int kMenuStateTalkWait = 3;

// After a quest the kinds are tried in the order 3, 1, 7, and each that is found plays to its end
// before the next is tried.
enum EventKind : int {
  kEventAfterQuestA = 1,
  kEventBeforeQuest = 2,
  kEventAfterQuest = 3,
  kEventStoryEnd = 7,
  kEventAfterEnding = 8
};

struct StoryFlow {
  CTask* storyTask = nullptr;
  int32_t subStep = 0;
  // Set when the final quest is cleared or a kind-7 event is found. It turns into storyEndSeen
  // once that event has played, and SettleStoryEnd clears both.
  bool storyEndPending = false;
  bool storyEndSeen = false;
};

struct StoryMenuTaskState {
  CTask* menuTask = nullptr;
  int32_t menuStep = kStoryMenuLoading;
  int32_t loadStep = 0;
  bool resumeAfterAdventure = false;
  // The menu state as RunMenu read it before stepping the menu; the early update and the draw go
  // by this copy.
  int32_t lastMenuState = 0;
  // The signal sent to the story task: 1 goes to the quest, -1 leaves the story. It must be
  // nonzero by the time the menu closes, because StepMenuPhase takes 0 for no signal.
  int32_t menuResult = 0;
};

StoryFlow g_flow;
StoryMenuTaskState g_menu;
const StoryAdventureHooks* g_adv = nullptr;
const StoryScreenHooks* g_screens = nullptr;
const StoryMenuHooks* g_menuHooks = nullptr;

// Calls a hook of a set when both exist.
template <typename Set, typename F, typename... Args>
void Call(const Set* set, F Set::*member, Args... args) {
  // A missing set or hook is skipped silently and a return value is dropped, so hooks whose answer
  // matters are tested and called by hand.
  if (set && set->*member) (set->*member)(args...);
}

const StoryMenuHooks* Menu() { return g_menuHooks; }

void SetStoryPhase(int n) {
  // The phase lives in the task itself, so storyTask must be set before the first phase is chosen.
  // The sub-step restarts at 0 with each change.
  if (g_flow.storyTask) g_flow.storyTask->SetWork(n);
  g_flow.subStep = 0;
}

bool ChildFinished(CTask* task) {
  if (task->GetChildSignal() == 0) return false;
  // Cleared at once, or the same signal would also end the wait for the next child.
  task->ClearChildSignal();
  return true;
}

void StartAdventure(CTask* parent) {
  if (g_adv && g_adv->startAdvTask) g_adv->startAdvTask(parent);
}

bool PlayStoryEvent(int kind) {
  // False means that no scene was started; a caller must then not wait for a child signal.
  if (!g_adv || !g_adv->requestEventOfKind || !g_adv->requestEventOfKind(kind)) return false;
  StartAdventure(g_flow.storyTask);
  return true;
}

void GrantPendingFlagAchievements() {
  for (int n = 1; n <= kStoryFlagAchievements; ++n)
    if (TakeStoryFlagAchievement(n)) UnlockAchievement(n + kFlagAchievementBase);
}

void SettleStoryEnd() {
  // Step 7 of every quest comes through here, so without a story end on record nothing is
  // unlocked.
  if (!g_flow.storyEndPending && !g_flow.storyEndSeen) return;
  UnlockAchievement(kAchievementStoryEnd);
  g_flow.storyEndPending = false;
  g_flow.storyEndSeen = false;
}

// The flow after a kind-7 event was found: the story's end waits for it.
void EnterStoryEndEvent() {
  GrantPendingFlagAchievements();
  // Step 6 moves on to the ending only while this is set, so it is set here even if the final
  // quest was not the one just cleared.
  MarkStoryEndPending();
  g_flow.subStep = 6;
}

// ---- the story menu task ----

int32_t StoryMenuTaskMain(CTask* task);
int32_t StoryMenuTaskEarly(CTask* task);
int32_t StoryMenuTaskDraw(CTask* task);
int32_t StoryMenuTaskExit(CTask* task);

void StartMenuFadeOut() {
  // As many frames as one second holds, used for both the picture and the music so that they fade
  // out together.
  const int frames = GetTargetFps();
  StartFadeOut(static_cast<float>(frames), 1.0f);
  StopCurrentBgm(frames);
}

int32_t StoryMenuTaskStart(CTask* task) {
  ResetPlayParty();
  Call(Menu(), &StoryMenuHooks::reset);
  Call(g_screens, &StoryScreenHooks::optionsInit);
  GetUnlockNotice()->Reset();
  Call(Menu(), &StoryMenuHooks::setupConstruct, 0);
  Call(Menu(), &StoryMenuHooks::startLoungeView);
  SetInputMenuMode(1);
  task->SetWork(0);
  // Wiped before menuTask is stored, so every start loads from step 0 with no result or resume
  // left from an earlier menu.
  g_menu = StoryMenuTaskState{};
  g_menu.menuTask = task;
  task->SetMain(StoryMenuTaskMain);
  task->SetEarlyUpdate(StoryMenuTaskEarly);
  task->SetDraw(StoryMenuTaskDraw);
  task->SetExit(StoryMenuTaskExit);
  return 0;
}

// Passes through steps 0, 1, 3 and 4; each wait returns to the caller and is tried again next
// frame.
void StepMenuLoad() {
  switch (g_menu.loadStep) {
    case 0:
      Call(g_screens, &StoryScreenHooks::setNowLoadingKind, 1, 0);
      StartFadeInDefault();
      LoadStoryMenuUiAssets();
      Call(Menu(), &StoryMenuHooks::requestTalk);
      g_menu.loadStep = 1;
      break;
    case 1:
      // The first batch must be in before the menu's own assets are requested; step 3 then waits
      // for those and for the fade.
      if (!LoaderIdle()) break;
      Call(Menu(), &StoryMenuHooks::loadAssets);
      Call(g_screens, &StoryScreenHooks::beginNowLoading);
      StartFadeOutDefault();
      g_menu.loadStep = 3;
      break;
    case 3:
      if (IsScreenFadeRunning() || !LoaderIdleAndScreenReady()) break;
      StartFadeInDefault();
      g_menu.loadStep = 4;
      break;
    case 4:
      g_menu.menuStep = kStoryMenuRunning;
      g_menu.lastMenuState = 0;
      break;
    default: break;
  }
}

void RunMenu() {
  const StoryMenuHooks* m = Menu();
  // An adventure request comes before everything else, and the menu is not stepped in that frame.
  if (m && m->advRequest && m->advRequest() != 0) {
    // Read before the request is cleared. Only request 1 has the menu resumed afterwards; other
    // values come back without it.
    if (m->advRequest() == 1) g_menu.resumeAfterAdventure = true;
    Call(m, &StoryMenuHooks::clearAdvRequest);
    StartMenuFadeOut();
    g_menu.menuStep = kStoryMenuFadeForAdventure;
    return;
  }
  if (g_menu.resumeAfterAdventure) {
    g_menu.resumeAfterAdventure = false;
    Call(m, &StoryMenuHooks::resume);
  }
  // Taken before stateMachine runs, so a state entered in this frame is acted on here in the next
  // one.
  g_menu.lastMenuState = m && m->state ? m->state() : 0;
  switch (g_menu.lastMenuState) {
    // States 6 and 11 only note the result. The menu keeps running until state 7 starts the fade
    // and the leaving step.
    case 6:
      if (NotifyWinIsIdle() && NotifyWinGetAnswer() == 1) g_menu.menuResult = -1;
      break;
    case 11: g_menu.menuResult = 1; break;
    case 7:
      StartMenuFadeOut();
      Call(m, &StoryMenuHooks::questInfoClose);
      g_menu.menuStep = kStoryMenuLeaving;
      break;
    default: break;
  }
  Call(m, &StoryMenuHooks::stateMachine);
  Call(m, &StoryMenuHooks::logic);
}

int32_t StoryMenuTaskMain(CTask* task) {
  Call(g_screens, &StoryScreenHooks::waitPoll);
  // While the system data is being saved the menu sees no input.
  if (g_screens && g_screens->waitIsIdle && !g_screens->waitIsIdle()) std::memset(GetPadState(), 0, sizeof(PadState));
  // The adventure and rebuilding steps have no case here; the early update carries them forward.
  switch (g_menu.menuStep) {
    case kStoryMenuLoading: StepMenuLoad(); break;
    case kStoryMenuRunning: RunMenu(); break;
    case kStoryMenuFadeForAdventure: Call(Menu(), &StoryMenuHooks::animate); break;
    case kStoryMenuLeaving:
      // The parent is signalled only after the fade, so the next phase does not start over a
      // visible menu.
      if (IsScreenFadeRunning()) break;
      task->SignalParent(g_menu.menuResult);
      task->Kill();
      break;
    default: break;
  }
  return 0;
}

int32_t StoryMenuTaskEarly(CTask* task) {
  // The menu's widgets are stepped and rebuilt here while the draw may read
  // them on the other thread: hold the frame-data lock the draw holds.
  CMutexLock data(GetFrameDataMutex());
  switch (g_menu.menuStep) {
    case kStoryMenuRunning:
      // In the talk wait state the widgets are not stepped.
      if (g_menu.lastMenuState != kMenuStateTalkWait) Call(Menu(), &StoryMenuHooks::update, GetFrameStep());
      break;
    case kStoryMenuFadeForAdventure:
      Call(Menu(), &StoryMenuHooks::update, GetFrameStep());
      // The menu keeps updating through the fade and the scene starts when it is over.
      if (IsScreenFadeRunning()) break;
      StartAdventure(task);
      g_menu.menuStep = kStoryMenuAdventure;
      break;
    case kStoryMenuAdventure:
      if (!ChildFinished(task)) break;
      // The talk is requested again after the scene, and can be built only when the loader is
      // idle, hence the separate rebuilding step.
      Call(Menu(), &StoryMenuHooks::requestTalk);
      g_menu.menuStep = kStoryMenuRebuilding;
      break;
    case kStoryMenuRebuilding:
      if (!LoaderIdle()) break;
      Call(Menu(), &StoryMenuHooks::buildTalk);
      Call(Menu(), &StoryMenuHooks::playBgm);
      // The scene just played may be one that opens a character.
      OpenCharactersBySeenScenes();
      g_menu.menuStep = kStoryMenuRunning;
      break;
    default: break;
  }
  return 0;
}

int32_t StoryMenuTaskDraw(CTask*) {
  // Nothing is drawn while loading, during an adventure or while the talk is being rebuilt.
  if (g_menu.menuStep != kStoryMenuRunning && g_menu.menuStep != kStoryMenuFadeForAdventure) return 0;
  Call(Menu(), &StoryMenuHooks::draw);
  switch (g_menu.lastMenuState) {
    case 13: Call(Menu(), &StoryMenuHooks::setupDraw); break;
    case 16: Call(g_screens, &StoryScreenHooks::optionsDraw); break;
    case 19: Call(g_screens, &StoryScreenHooks::drawTutorialList); break;
    default: break;
  }
  // The quest info needs the camera's matrices and is left out when there is no layout camera.
  if (const CCamera* camera = GetLayoutCamera()) {
    Mat44 view, proj;
    camera->GetViewMatrix(view);
    camera->GetProjectionMatrix(proj);
    if (Menu() && Menu()->questInfoDraw) Menu()->questInfoDraw(view, proj);
  }
  Call(g_screens, &StoryScreenHooks::waitUpdateTarget);
  return 0;
}

// Undoes what StoryMenuTaskStart and StepMenuLoad set up, including the input mode and the menu's
// assets.
int32_t StoryMenuTaskExit(CTask*) {
  Call(Menu(), &StoryMenuHooks::release);
  Call(g_screens, &StoryScreenHooks::optionsRelease);
  Call(Menu(), &StoryMenuHooks::setupDestruct);
  GetUnlockNotice()->Reset();
  Call(Menu(), &StoryMenuHooks::stopLoungeView);
  SetInputMenuMode(0);
  ReleaseStoryMenuUiAssets();
  g_menu.menuTask = nullptr;
  return 0;
}

// ---- the story task ----

void StartStoryQuestStage(CTask* task) {
  ResetEffects();
  if (g_screens && g_screens->startQuestStage)
    g_screens->startQuestStage(task);
  else
    CreateStageTask(task);
  // Step 2 of StepQuest, which waits for the stage to signal its end.
  g_flow.subStep = 2;
}

void StepPrologue(CTask* task) {
  switch (g_flow.subStep) {
    case 0: {
      // The scene is played only while the variable named after it is 0 and the request is
      // accepted. Otherwise the prologue achievement is given straight away and the menu follows.
      const bool requested = GetGameVar(kPrologueEvent) == 0 && g_adv && g_adv->requestEventByName &&
                             g_adv->requestEventByName(kPrologueEvent);
      if (!requested) {
        UnlockAchievement(kAchievementPrologue);
        g_flow.subStep = 2;
        break;
      }
      StartAdventure(task);
      g_flow.subStep = 1;
      break;
    }
    case 1:
      if (!ChildFinished(task)) break;
      UnlockAchievement(kAchievementPrologue);
      g_flow.subStep = 2;
      break;
    default: SetStoryPhase(kStoryMenuPhase); break;
  }
}

void StepMenuPhase(CTask* task) {
  if (g_flow.subStep == 0) {
    // Done on each entry to the menu, so the quest list reflects the quest just played.
    RefreshQuestEventStates();
    g_menu.resumeAfterAdventure = false;
    if (!StartTask(task, StoryMenuTaskStart, nullptr)) LOG_ERROR("gamedata", "no task node for the story menu");
    g_flow.subStep = 1;
    return;
  }
  const int32_t signal = task->GetChildSignal();
  if (signal == 0) return;
  task->ClearChildSignal();
  // Any signal but -1 leads to the quest; menu state 11, for example, sends 1.
  if (signal == -1) {
    StopCurrentBgm(kLeaveMusicFade);
    SetStoryPhase(kStoryLeave);
  } else {
    SetStoryPhase(kStoryQuest);
  }
}

// Steps 0 and 1 play the scene before the quest, 2 waits for the stage, 3 handles the save
// question, 4 to 6 wait for the scenes after it, and 7 settles achievements.
void StepQuest(CTask* task) {
  switch (g_flow.subStep) {
    case 0:
      SetQuestStartVars();
      if (PlayStoryEvent(kEventBeforeQuest))
        g_flow.subStep = 1;
      else
        StartStoryQuestStage(task);
      break;
    case 1:
      if (ChildFinished(task)) StartStoryQuestStage(task);
      break;
    case 2:
      if (!ChildFinished(task)) break;
      // Must come before the save question and the event requests, so that both follow the
      // variables of this quest.
      RecordQuestResult();
      g_flow.subStep = 3;
      break;
    case 3:
      // True at once when no save is pending, and also after a refusal, so declining does not hold
      // up the story.
      if (!StepSaveConfirm()) break;
      if (PlayStoryEvent(kEventAfterQuest))
        g_flow.subStep = 4;
      else if (PlayStoryEvent(kEventAfterQuestA))
        g_flow.subStep = 5;
      else if (PlayStoryEvent(kEventStoryEnd))
        EnterStoryEndEvent();
      else
        g_flow.subStep = 7;
      break;
    case 4:
      if (!ChildFinished(task)) break;
      // Only the kinds not yet tried are asked for, so no kind is played twice after one quest.
      if (PlayStoryEvent(kEventAfterQuestA))
        g_flow.subStep = 5;
      else if (PlayStoryEvent(kEventStoryEnd))
        EnterStoryEndEvent();
      else
        g_flow.subStep = 7;
      break;
    case 5:
      if (!ChildFinished(task)) break;
      if (PlayStoryEvent(kEventStoryEnd))
        EnterStoryEndEvent();
      else
        g_flow.subStep = 7;
      break;
    case 6:
      if (!ChildFinished(task)) break;
      if (g_flow.storyEndPending) {
        g_flow.storyEndPending = false;
        g_flow.storyEndSeen = true;
        SetStoryPhase(kStoryEnding);
      } else {
        g_flow.subStep = 7;
      }
      break;
    case 7:
      GrantPendingFlagAchievements();
      SettleStoryEnd();
      // No case has this number; the next frame falls to the default and returns to the menu.
      g_flow.subStep = 10;
      break;
    default: SetStoryPhase(kStoryMenuPhase); break;
  }
}

void StepEnding(CTask* task) {
  switch (g_flow.subStep) {
    case 0:
      ReleaseStoryMenuUiAssets();
      Call(g_screens, &StoryScreenHooks::startEndingMovie, task);
      g_flow.subStep = 1;
      break;
    case 1:
      if (!ChildFinished(task)) break;
      // storyEndSeen was set on the way into this phase, so the story end achievement is unlocked
      // once the movie is over.
      SettleStoryEnd();
      // Without a kind-8 event no scene is started, so nothing would signal:
      // the flow goes straight on.
      g_flow.subStep = PlayStoryEvent(kEventAfterEnding) ? 2 : 3;
      if (g_flow.subStep == 3) OpenCharactersBySeenScenes();
      break;
    case 2:
      if (!ChildFinished(task)) break;
      OpenCharactersBySeenScenes();
      g_flow.subStep = 3;
      break;
    case 3:
      // Reset before the prompt is started, and so before its save can begin.
      SetGameVar("Ending", 0);
      StartSaveConfirmPrompt();
      g_flow.subStep = 4;
      break;
    case 4:
      // The prompt is stepped by StepSaveMachines, not here; this phase only waits for it to
      // become idle, whatever the answer.
      if (!IsSaveConfirmPromptIdle()) break;
      StopCurrentBgm(kLeaveMusicFade);
      SetStoryPhase(kStoryLeave);
      break;
    default: break;
  }
}

int32_t StorySceneMain(CTask* task) {
  switch (task->GetWork()) {
    case kStoryPrologue: StepPrologue(task); break;
    case kStoryMenuPhase: StepMenuPhase(task); break;
    case kStoryQuest: StepQuest(task); break;
    case kStoryEnding: StepEnding(task); break;
    case kStoryLeave:
      task->SignalParent(1);
      // From here on GetStoryFlowView reports phase -1.
      g_flow.storyTask = nullptr;
      task->Kill();
      break;
    default: break;
  }
  return 0;
}

int32_t StorySceneExit(CTask*) { return 0; }

int32_t StorySceneInit(CTask* task) {
  // Has to precede SetStoryPhase, which stores the phase only when a story task is known.
  g_flow.storyTask = task;
  task->SetExit(StorySceneExit);
  task->SetMain(StorySceneMain);
  SetStoryPhase(kStoryPrologue);
  return 0;
}

}  // namespace

// The pointer is kept, not a copy, so the set must outlive its use. The previous set is returned
// so that a caller can put it back; the other two setters work alike.
const StoryAdventureHooks* SetStoryAdventureHooks(const StoryAdventureHooks* hooks) {
  const StoryAdventureHooks* old = g_adv;
  g_adv = hooks;
  return old;
}

const StoryScreenHooks* SetStoryScreenHooks(const StoryScreenHooks* hooks) {
  const StoryScreenHooks* old = g_screens;
  g_screens = hooks;
  return old;
}

const StoryMenuHooks* SetStoryMenuHooks(const StoryMenuHooks* hooks) {
  const StoryMenuHooks* old = g_menuHooks;
  g_menuHooks = hooks;
  return old;
}

CTask* StartStoryScene(CTask* parent) {
  CTask* t = StartTask(parent, StorySceneInit, nullptr);
  if (!t) {
    LOG_ERROR("gamedata", "no task node for the story scene");
    return nullptr;
  }
  // A new story starts with the jump at 0, 0; a cleared quest later replaces it with its evaluated
  // scene.
  Call(Menu(), &StoryMenuHooks::presetJump, 0, 0);
  return t;
}

void MarkStoryEndPending() { g_flow.storyEndPending = true; }

void SetQuestStartVars() {
  SetGameVarByHash(NameHash("Quest_Id"), static_cast<int32_t>(GetQuestNameKey(GetQuestId())));
  int32_t bits = 0;
  auto bitOf = [](int slot) {
    int id = GetPartySlotForm(slot);
    // Forms from 14 on share the bit of the form 14 below, so forms 3 and 16 give bits 8 and 4,
    // together 12.
    if (id >= 14) id -= 14;
    // Numbers outside 0 to 30 give no bit, which keeps the shift within the range of an int32_t.
    return id >= 0 && id < 31 ? int32_t{1} << id : 0;
  };
  // Only the first two slots count, even in a larger party; an empty one leaves 0.
  const int party = GetPartyCount();
  if (party >= 2)
    bits = bitOf(0) | bitOf(1);
  else if (party == 1)
    bits = bitOf(0);
  SetGameVar("SelectChara", bits);
  SetGameVar("NSelectChara", bits);
}

void RecordQuestResult() {
  const int outcome = GetQuestOutcome();
  const int index = GetQuestIndex();
  SetGameVar("Quest_Id", static_cast<int32_t>(GetQuestNameKey(index)));
  const QuestRecord* quest = SelectQuestRecord(index);
  const NameKey questKey = GetQuestNameKey(index);
  // Cleared first, so an outcome that is neither cleared nor failed leaves both flags at 0 rather
  // than at the last quest's values.
  SetGameVar("Quest_Clear", 0);
  SetGameVar("Quest_Failed", 0);
  SetGameVar("SuccessScene", 0);
  if (outcome == kQuestCleared) {
    SetGameVar("Quest_Clear", 1);
    RecordBestRank(index, ComputeClearRank());
    int scene = 0;
    const int result = EvaluateScene(index, &scene);
    Call(Menu(), &StoryMenuHooks::presetJump, result, scene);
    UnlockBackstageByPair(index);
    SetStoryClearCount(GetStoryClearCount() + 1);
    // The count already includes this clear, so the hundredth one unlocks it; later clears repeat
    // the call.
    if (GetStoryClearCount() >= kHundredClears) UnlockAchievement(kAchievementHundredClears);
    if (quest && questKey == NameHash(kFinalQuest)) MarkStoryEndPending();
  } else if (outcome == kQuestFailed) {
    SetGameVar("Quest_Failed", 1);
  }
}

StoryFlowView GetStoryFlowView() {
  StoryFlowView v{};
  v.storyTask = g_flow.storyTask;
  v.phase = g_flow.storyTask ? g_flow.storyTask->GetWork() : -1;
  v.subStep = g_flow.subStep;
  v.storyEndPending = g_flow.storyEndPending;
  v.storyEndSeen = g_flow.storyEndSeen;
  // Runs from 0 up to and including the last flag, so pendingFlag needs one entry more than there
  // are flags.
  for (int n = 0; n <= kStoryFlagAchievements; ++n) v.pendingFlag[n] = IsStoryFlagAchievementPending(n);
  v.menuTask = g_menu.menuTask;
  v.menuStep = g_menu.menuStep;
  v.loadStep = g_menu.loadStep;
  v.lastMenuState = g_menu.lastMenuState;
  v.menuResult = g_menu.menuResult;
  return v;
}

// Forgets the state but ends no task and keeps the installed hooks, so it is meant for when no
// story task is running.
void ResetStoryFlow() {
  g_flow = StoryFlow{};
  ClearStoryFlagAchievements();
  g_menu = StoryMenuTaskState{};
}
