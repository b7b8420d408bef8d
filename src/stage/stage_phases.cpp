/*
 * Runs a stage as a phase machine whose whole state sits in g_phase. SetStagePhase picks the
 * function for each of two update passes, and that function moves g_phase.step forward over the
 * frames until it selects the next phase. Start leads to play; play branches to pause, help or a
 * demo and back, or to the end once an outcome is decided. The end phase switches the stage state,
 * which removes both callbacks, and StageEndingStep then takes the results through a step counter
 * of its own. After a reset no callback is set until a phase is entered.
 */
#include "stage/stage_phases.h"

#include <algorithm>

#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "gamedata/progress.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/screen_fade.h"
#include "sound/action_voice.h"
#include "sound/quest_music.h"
#include "sound/sound_layer.h"
#include "stage/event_ctrl.h"
#include "stage/event_queries.h"
#include "stage/field_ctrl.h"
#include "stage/online_stage.h"
#include "stage/quest_flow.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/slow_motion.h"
#include "stage/stage_hooks.h"
#include "stage/stage_scene_hooks.h"

namespace {

// `step` is shared by all phases and goes back to 0 on every change of phase or state, so a phase
// can't keep progress there across an interruption.
struct PhaseState {
  std::int32_t state = kStageStateBefore;
  std::int32_t phase = kPhaseStart;
  std::int32_t previous = kPhaseStart;
  std::uint32_t step = 0;
  StagePhaseCallback pass1 = nullptr;
  StagePhaseCallback pass2 = nullptr;
  std::int32_t returnPhase = kPhasePlay;
  // Negative means that a demo returns to returnPhase; 0 or more is a stage state and takes
  // precedence.
  std::int32_t returnState = -1;
  std::int32_t outcome = kQuestRunning;
  bool pauseAllowed = false;
  bool endSyncDone = false;
  bool resumeRequest = false;
  std::uint32_t endingStep = 0;
  bool cutIn = false;
  CCast* cutInCast = nullptr;
} g_phase;

constexpr float kDemoInvincibleFrames = 999.0f;
constexpr int kActionVoiceEnd = 18;
constexpr int kActionVoiceAbandon = 19;
constexpr int kActionVoiceClearOnline = 20;
constexpr int kActionVoiceStart = 24;

const StagePartyHooks& Party() { return GetStagePartyHooks(); }
const StageHudHooks& Hud() { return GetStageHudHooks(); }
CameraManager& Camera() { return GetGameCameraManager(); }

// ---- what the phases ask of the party and the HUD ----

void ResetPadInput() {
  if (Party().resetPadInput)
    Party().resetPadInput();
  else
    FreezeFieldPad();
}

void UnfreezePartyInput() {
  if (Party().unfreezeInput)
    Party().unfreezeInput();
  else
    UnfreezeFieldPad();
}

void PlayLocalActionVoice(int n) { CallStageHook(Party(), &StagePartyHooks::playLocalActionVoice, n); }
void WritePartyRecords() { CallStageHook(Party(), &StagePartyHooks::writeRecords); }
// A stage without a HUD counts as ready, otherwise it could never enter the pause.
bool HudIsReady() { return AskStageHook(Hud(), &StageHudHooks::isReady, true); }

// The HUD's own reset of the item window, and the stage's side of it.
void ClearItemWindowState() {
  CallStageHook(Hud(), &StageHudHooks::clearItemWindowState);
  ClearStageFlagBit(kStageFlagItemWindow);
  ClearPadBlockC();
}

bool IsPartyAllDown() { return AskStageHook(Party(), &StagePartyHooks::isAllDown, false); }

// ---- start ----

void StageStartSetUp() {
  SetStageUpdateMode(kStageUpdateFull);
  SetStageFieldReady(true);
  GetStageFieldCtrl().FadeToWhite(10.0f);
  ResetPadInput();
  ClearEventFlag(kEventFlagPlayBegun);
  CallStageHook(Hud(), &StageHudHooks::playLayout);
  BeginQuestMusic();
  ResetActionVoicePlayerStates();
  Camera().AutoSelectMode(true);
  Camera().ResetActiveCamera();
  CallStageHook(Party(), &StagePartyHooks::cameraHandOff);
  ClearQuestResults();
}

// The phase change comes last because it replaces the running callback and zeroes the step;
// StartPhaseStep must return right after this call.
void BeginPlay() {
  SetEventFlag(kEventFlagPlayBegun);
  CallStageHook(Hud(), &StageHudHooks::inPlayMode);
  PlayLocalActionVoice(kActionVoiceStart);
  UnfreezePartyInput();
  StartQuestTimer();
  SetStagePhase(kPhasePlay);
}

// `continue` runs the next step in the same frame, `return` waits for the next one. With no HUD,
// the first frame does steps 0 and 1; once the fade is idle and the members are synced, one frame
// passes through 2, 4 and 5, and the frame after it goes through 6 and 7 into play.
void StartPhaseStep() {
  for (;;) {
    switch (g_phase.step) {
      case 0:
        StageStartSetUp();
        g_phase.step = 1;
        continue;
      case 1:
        GetStageFade().FadeIn(15.0f, 1.0f);
        g_phase.step = 2;
        return;
      case 2:
        if (!GetStageFade().IsIdle()) return;
        // Reached once, after the fade-in is over, because the step moves on at once; only the
        // wait in step 4 repeats.
        BeginStartSync();
        g_phase.step = 4;
        continue;
      case 4:
        if (!IsStartSynced()) return;
        g_phase.step = 5;
        continue;
      case 5:
        CallStageHook(Hud(), &StageHudHooks::startCountdown);
        g_phase.step = 6;
        return;
      case 6:
        if (!AskStageHook(Hud(), &StageHudHooks::countdownDone, true)) return;
        g_phase.step = 7;
        continue;
      default:
        if (!AskStageHook(Hud(), &StageHudHooks::startDone, true)) return;
        BeginPlay();
        return;
    }
  }
}

// ---- play ----

void EnterPause() {
  if (!HudIsReady()) return;
  SetStageFlagBit(kStageFlagPaused);
  SetStagePhase(kPhasePause);
}

void MenuResult() {
  // Without a HUD the menu counts as answered with choice 0, which takes the default branch and
  // closes it again.
  if (!AskStageHook(Hud(), &StageHudHooks::menuChosen, true)) return;
  switch (AskStageHook(Hud(), &StageHudHooks::menuChoice, 0)) {
    case kMenuChoicePause:
      ClearStageFlagBit(kStageFlagMenuOpen);
      if (g_phase.pauseAllowed)
        EnterPause();
      else
        PlaySeBuzzer();
      break;
    case kMenuChoiceAbandon:
      // The menu stays open under the end: the stage is held still through
      // the GAME OVER banner until it closes.
      g_phase.outcome = kQuestAbandoned;
      SetStageFlagBit(kStageFlagPaused);
      SetStagePhase(kPhaseEnd);
      break;
    case kMenuChoiceHelp:
      ClearStageFlagBit(kStageFlagMenuOpen);
      SetStageFlagBit(kStageFlagPaused);
      SetStagePhase(kPhaseHelp);
      break;
    default:
      SetSoundPause(false);
      ClearStageFlagBit(kStageFlagMenuOpen);
      if (!GetOnlineFlag()) CallStageHook(Party(), &StagePartyHooks::reapplyOptions);
      CallStageHook(Hud(), &StageHudHooks::returnToPlay);
      break;
  }
  // Forgotten after every branch, so that the same choice is not acted on again when a menu next
  // opens.
  CallStageHook(Hud(), &StageHudHooks::forgetChoice);
  // Abandoning leaves the menu flag set, so the camera, the input mode and pad block A stay as the
  // menu left them during the end phase.
  if (!TestStageFlagBit(kStageFlagMenuOpen)) {
    Camera().AutoSelectMode(true);
    SetInputMenuMode(0);
    ClearPadBlockA();
  }
}

// Online only the host's own pad can start the pause, and only while it is allowed; the other
// members ignore their pause action and follow the host's paused state instead. The menu is
// handled after that, and only if no pause began.
void PauseControl(int action) {
  // The pause itself (flag 0), not the act menu's hold on play: the menu's
  // choice is read while the menu holds the stage.
  const auto paused = [] { return TestStageFlagBit(kStageFlagPaused); };
  if (!paused()) {
    if (GetOnlineFlag()) {
      if (IsNetHost()) {
        if (action == kPadActionPause) {
          if (g_phase.pauseAllowed)
            EnterPause();
          else
            PlaySeBuzzer();
        }
      } else if (IsHostPaused()) {
        EnterPause();
      }
    } else if (action == kPadActionPause) {
      EnterPause();
    }
  }
  // Tested again because EnterPause may just have set the flag; without this the same frame could
  // also open or answer the menu.
  if (paused()) return;
  if (TestStageFlagBit(kStageFlagMenuOpen)) {
    MenuResult();
  } else if (!TestStageFlagBit(kStageFlagItemWindow) && action == kPadActionMenu) {
    WritePartyRecords();
    SetStageFlagBit(kStageFlagMenuOpen);
    CallStageHook(Hud(), &StageHudHooks::openMenu);
  }
}

void ItemWindowControl(int action) {
  if (TestStageFlagBit(kStageFlagItemWindow)) {
    if (!AskStageHook(Hud(), &StageHudHooks::isItemUseMenuOpen, false)) {
      // A closed window gives the item command back; left set, it would
      // keep the menu and the window from opening again.
      ClearStageFlagBit(kStageFlagItemWindow);
      ClearPadBlockC();
    } else if (TestStageFlagBit(kStageFlagMenuOpen)) {
      ClearPadBlockC();
    }
    // A frame that finds the window flag set ends here, so closing the window and opening it again
    // take at least two frames.
    return;
  }
  if (TestStageFlagBit(kStageFlagMenuOpen) || IsStageFrozen() || action != kPadActionItems) return;
  // The flag and the pad block are set before the HUD is asked and taken back together if it
  // refuses, so a refused window leaves neither behind.
  SetStageFlagBit(kStageFlagItemWindow);
  SetPadBlockC();
  if (!AskStageHook(Hud(), &StageHudHooks::openItemWindow, true)) {
    ClearStageFlagBit(kStageFlagItemWindow);
    ClearPadBlockC();
  }
}

// Action 8 opens page 4 and action 6 opens page 6. Action 7 opens page 3 online; offline it leaves
// `page` at -1 and nothing happens.
void MenuShortcuts(int action) {
  if (!HudIsReady()) return;
  int page = -1;
  if (action == kPadActionChat && GetOnlineFlag())
    page = 3;
  else if (action == kPadActionPage6)
    page = 4;
  else if (action == kPadActionPage5)
    page = 6;
  if (page < 0) return;
  CallStageHook(Hud(), &StageHudHooks::openMenuPage, page);
  WritePartyRecords();
  SetStageFlagBit(kStageFlagMenuOpen);
}

// Later tests override earlier ones. If the goal flag is set in the frame the time runs out, the
// outcome goes from 2 to 1, so clearing wins; online, a combined answer other than 0 replaces even
// that.
void OutcomeTest() {
  // In the tutorial a running event holds back every way to finish, including a loss or the time
  // limit.
  if (TestEventFlag(kEventFlagTutorial) && StageEventRunning()) return;
  const bool failed = TestEventFlag(kEventFlagLost) || IsPartyAllDown() || IsQuestTimeUp();
  const bool cleared = TestEventFlag(kEventFlagGoal);
  bool decided = false;
  if (failed) {
    g_phase.outcome = kQuestFailed;
    decided = true;
  }
  if (cleared) {
    g_phase.outcome = kQuestCleared;
    decided = true;
  }
  // Asked even when nothing was decided locally, so the room's combined outcome can end the quest
  // for a player whose own tests are all still open.
  if (GetOnlineFlag()) {
    const int combined = CombineOutcome();
    if (combined != kQuestRunning) {
      g_phase.outcome = combined;
      decided = true;
    }
  }
  if (!decided) return;
  CallStageHook(Party(), &StagePartyHooks::disableEnemyBrains);
  DisableQuestMusicSwitching();
  StopQuestTimer();
  SetStagePhase(kPhaseEnd);
}

// With no hook to tell, the candidate counts as still standing and its demo may start.
bool CandidateIsDown(CCast* candidate) {
  const StageCharacterHooks& h = GetStageCharacterHooks();
  return h.isDefeated && h.isDefeated(candidate);
}

void DemoTrigger() {
  CCast* candidate = AskStageHook(Party(), &StagePartyHooks::demoCandidate, static_cast<CCast*>(nullptr));
  if (!candidate || CandidateIsDown(candidate)) return;
  CallStageHook(Party(), &StagePartyHooks::setInvincibleTime, candidate, kDemoInvincibleFrames);
  // One request bit is taken for each demo. Any further bits stay set and can start their own demo
  // once play has resumed and this runs again.
  const int bit = AskStageHook(Party(), &StagePartyHooks::firstDemoBit, -1, candidate);
  if (bit >= 0 && bit <= 2) {
    SetStagePhase(kPhaseDemo, kPhasePlay, -1);
    CallStageHook(Party(), &StagePartyHooks::clearDemoBit, candidate, bit);
  }
  SetActionVoiceMute(false);
}

void PlayControl() {
  // While the stage is in focus mode no pad command is read, but the outcome and demo tests below
  // still run.
  if (GetStageUpdateMode() != kStageUpdateFocus) {
    const int action = AskStageHook(Party(), &StagePartyHooks::decodePadAction, -1);
    PauseControl(action);
    ItemWindowControl(action);
    // The flags are read after both controls have run, so a menu or window opened in this very
    // frame also blocks the shortcuts.
    if (!TestStageFlagBit(kStageFlagMenuOpen) && !TestStageFlagBit(kStageFlagItemWindow)) MenuShortcuts(action);
  }
  // The pad controls may already have left play. Without this test a quest just abandoned from the
  // menu could have its outcome overwritten in the same frame.
  if (g_phase.state == kStageStateRunning && g_phase.phase == kPhasePlay) OutcomeTest();
  // Repeated because OutcomeTest may have entered the end phase, which a demo must not replace.
  if (g_phase.state == kStageStateRunning && g_phase.phase == kPhasePlay) DemoTrigger();
}

// ---- demo (update pass 1) ----

void DemoPhaseStep() {
  switch (g_phase.step) {
    case 0:
      RequestStageCapture();
      g_phase.step = 1;
      return;
    case 1:
      // The display thread clears the capture target first.
      if (IsStageCaptureRequested()) return;
      SetStageUpdateMode(kStageUpdateFocus);
      CallStageHook(Party(), &StagePartyHooks::setDemoMode, 7);
      CallStageHook(Party(), &StagePartyHooks::setDemoFlag, true);
      SetEnemyVoiceBlock(true);
      SetStageFlagBit(kStageFlagDemo);
      g_phase.step = 2;
      return;
    case 2:
      if ((GetPadTrigger() & kDemoSkipButton) != 0) CallStageHook(Party(), &StagePartyHooks::skipLocalDemo);
      // The skip button only asks the party to skip; the demo still ends through this test, once
      // the freeze is over.
      if (IsStageFrozen()) return;
      CallStageHook(Party(), &StagePartyHooks::setDemoFlag, false);
      SetEnemyVoiceBlock(false);
      ClearStageFlagBit(kStageFlagPaused);
      ClearStageFlagBit(kStageFlagDemo);
      CallStageHook(Party(), &StagePartyHooks::setDemoMode, 0);
      g_phase.step = 3;
      [[fallthrough]];
    default:
      // A demo started from play passes -1 and so resumes the play phase. The call also zeroes the
      // step, ready for the next demo.
      if (g_phase.returnState >= 0)
        SetStageState(g_phase.returnState);
      else
        SetStagePhase(g_phase.returnPhase);
      return;
  }
}

// ---- pause ----

void OpenPauseView() {
  CallStageHook(Hud(), &StageHudHooks::closePlayWidgets);
  ClearItemWindowState();
  CallStageHook(Hud(), &StageHudHooks::resetMenuState);
  SetSoundPause(true);
  CallStageHook(Hud(), &StageHudHooks::openPauseView);
  Camera().StartView();
}

// Online this is a handshake. Each member publishes its paused and resume state, the view opens
// once all present members are paused, and the host decides when to leave. A guest's press only
// sets its resume state; the host picks that up as a request and drops its own pause, which in
// turn lets the guest go.
void PausePhaseStep() {
  const bool online = GetOnlineFlag();
  for (;;) {
    switch (g_phase.step) {
      case 0:
        g_phase.resumeRequest = false;
        SetOwnPaused(true);
        SetOwnResume(false);
        g_phase.step = 1;
        continue;
      case 1:
        if (!AllPresentMembersPaused() || !HudIsReady()) return;
        OpenPauseView();
        g_phase.step = 2;
        return;
      case 2: {
        CallStageHook(Hud(), &StageHudHooks::updatePauseView);
        // The request is latched, so a single press keeps being published each frame until the
        // pause ends; step 0 clears it for the next pause.
        if ((GetPadTrigger() & kResumeButton) != 0) g_phase.resumeRequest = true;
        if (online && OtherMemberRequestsResume()) g_phase.resumeRequest = true;
        SetOwnResume(g_phase.resumeRequest);
        const bool host = IsNetHost();
        bool leave;
        if (!online)
          leave = g_phase.resumeRequest;
        else if (host)
          leave = g_phase.resumeRequest || AllPresentMembersResume();
        else
          leave = !IsHostPaused();
        if (!leave) return;
        SetOwnPaused(false);
        g_phase.step = 3;
        CallStageHook(Hud(), &StageHudHooks::closePauseView);
        // The last step waits while the host is paused, so the host also takes its own entry out
        // of the member records here.
        if (online && host) ClearMemberPaused(GetHostIndex());
        return;
      }
      default:
        // A guest has already seen the host leave, and the host has cleared itself, but a pause
        // still showing for the host keeps everyone in this step with the sound held.
        if (IsHostPaused()) return;
        SetSoundPause(false);
        SetStagePhase(kPhasePlay);
        ClearStageFlagBit(kStageFlagPaused);
        Camera().AutoSelectMode(false);
        ClearPadBlockA();
        SetOwnResume(false);
        return;
    }
  }
}

// ---- help ----

void HelpPhaseStep() {
  switch (g_phase.step) {
    case 0:
      CallStageHook(Hud(), &StageHudHooks::closePlayWidgets);
      ClearItemWindowState();
      SetSoundPause(true);
      CallStageHook(Hud(), &StageHudHooks::openHelp);
      g_phase.step = 1;
      return;
    case 1:
      CallStageHook(Hud(), &StageHudHooks::updateHelp);
      if (!AskStageHook(Hud(), &StageHudHooks::helpClosed, true)) return;
      g_phase.step = 2;
      return;
    default:
      SetSoundPause(false);
      SetStagePhase(kPhasePlay);
      CallStageHook(Hud(), &StageHudHooks::inPlayMode);
      ClearStageFlagBit(kStageFlagPaused);
      ClearPadBlockA();
      return;
  }
}

// ---- end ----

bool EndBannerDone() {
  if (g_phase.outcome == kQuestCleared) return AskStageHook(Hud(), &StageHudHooks::clearBannerDone, true);
  return AskStageHook(Hud(), &StageHudHooks::gameOverDone, true);
}

void EndPhaseStepWork() {
  switch (g_phase.step) {
    case 0:
      ClearEventFlag(kEventFlagPlayBegun);
      ComputeQuestTotal();
      // Cleared before the new sync begins, so that a result left from an earlier end can't
      // satisfy step 1.
      g_phase.endSyncDone = false;
      if (g_phase.outcome == kQuestCleared)
        CallStageHook(Hud(), &StageHudHooks::startClearBanner);
      else
        CallStageHook(Hud(), &StageHudHooks::startGameOver);
      BeginEndSync();
      g_phase.step = 1;
      return;
    case 1:
      // Both conditions are needed: the banner may finish before the other members are in step,
      // and the reverse.
      if (!g_phase.endSyncDone || !EndBannerDone()) return;
      if (GetOnlineFlag() && g_phase.outcome == kQuestCleared) PlayLocalActionVoice(kActionVoiceClearOnline);
      ResetPadInput();
      HoldAndStopQuestMusic();
      StartFadeOut(10.0f, 1.0f);
      g_phase.step = 2;
      return;
    default:
      // The state changes only behind a finished fade, because SetStageState removes this callback
      // and nothing here would run afterwards.
      if (!IsScreenFadeDone()) return;
      // Only an abandoned quest gets its item stock restored and its pending entries cleared;
      // cleared and failed quests both go on to the results.
      if (g_phase.outcome == kQuestAbandoned) {
        RestoreItemStock();
        ClearAllPending();
        SetStageState(kStageStateAbandoned);
      } else {
        SetStageState(kStageStateResults);
      }
      return;
  }
}

// The sync is polled after the step's work and then latched, so a sync completed in one frame is
// acted on in the next and can't be lost while the banner still runs.
void EndPhaseStep() {
  EndPhaseStepWork();
  if (!g_phase.endSyncDone) g_phase.endSyncDone = IsEndSynced();
}

// Both tables are indexed by phase number and must keep the order of StagePhases. Each phase has
// its function in exactly one of them; a new phase needs an entry in both and a wider range test
// in SetStagePhase.
constexpr StagePhaseCallback kPass2[6] = {StartPhaseStep, PlayControl,    EndPhaseStep,
                                          nullptr,        PausePhaseStep, HelpPhaseStep};
constexpr StagePhaseCallback kPass1[6] = {nullptr, nullptr, nullptr, DemoPhaseStep, nullptr, nullptr};

std::int32_t QuestTargetDone() { return AskStageHook(Hud(), &StageHudHooks::questTargetDone, 0); }

}  // namespace

// Whether pausing is allowed is a setting from outside rather than progress, so it is carried over
// the reset.
void ResetStagePhases() {
  const bool pauseAllowed = g_phase.pauseAllowed;
  g_phase = PhaseState{};
  g_phase.pauseAllowed = pauseAllowed;
}

void SetStagePhase(int n, int returnPhase, int returnState) {
  // An unknown number is ignored and the current phase goes on; the test also keeps the table
  // lookups below within their six entries.
  if (n < kPhaseStart || n > kPhaseHelp) return;
  g_phase.previous = g_phase.phase;
  g_phase.phase = n;
  g_phase.step = 0;
  CancelSlowMotion();
  switch (n) {
    case kPhaseStart:
      ResetPadInput();
      SetStageUpdateMode(kStageUpdateFull);
      break;
    case kPhaseEnd:
      // The outcome has to be set before the end phase is entered, because the voice is chosen
      // here: outcome 3 plays 19, outcome 1 plays 18, and outcome 2 plays none.
      if (g_phase.outcome == kQuestAbandoned)
        PlayLocalActionVoice(kActionVoiceAbandon);
      else if (g_phase.outcome != kQuestFailed)
        PlayLocalActionVoice(kActionVoiceEnd);
      break;
    case kPhaseDemo: SetStageUpdateMode(kStageUpdateFocus); break;
    default: SetStageUpdateMode(kStageUpdateFull); break;
  }
  g_phase.pass1 = kPass1[n];
  g_phase.pass2 = kPass2[n];
  // Other phases leave the return targets alone; only a demo reads them.
  if (n == kPhaseDemo) {
    g_phase.returnPhase = returnPhase;
    g_phase.returnState = returnState;
  }
}

// Removes the callbacks but keeps the phase number, which is why IsStageEnding checks the state as
// well. To run a phase in the new state, call SetStagePhase after this; the reverse order would
// drop its callbacks.
void SetStageState(int state) {
  g_phase.state = state;
  g_phase.step = 0;
  g_phase.endingStep = 0;
  g_phase.pass1 = nullptr;
  g_phase.pass2 = nullptr;
}

int GetStageState() { return g_phase.state; }
int GetStagePhase() { return g_phase.phase; }
int GetPreviousStagePhase() { return g_phase.previous; }
std::uint32_t GetStagePhaseStep() { return g_phase.step; }
bool IsStageEnding() { return g_phase.state == kStageStateRunning && g_phase.phase == kPhaseEnd; }
StagePhaseCallback GetStagePhasePass1() { return g_phase.pass1; }
StagePhaseCallback GetStagePhasePass2() { return g_phase.pass2; }

int GetQuestOutcome() { return g_phase.outcome; }
void SetQuestOutcome(int outcome) { g_phase.outcome = outcome; }

void SetPauseAllowed(bool allowed) { g_phase.pauseAllowed = allowed; }
bool IsPauseAllowed() { return g_phase.pauseAllowed; }
bool IsEndSyncDone() { return g_phase.endSyncDone; }

// Each call does one step. Without a HUD the first four calls return false and the fifth returns
// true, and it stays true until a state change or a reset zeroes the counter.
bool StageEndingStep() {
  switch (g_phase.endingStep) {
    case 0:
      SetStageUpdateMode(kStageUpdateNone);
      ResetPadInput();
      g_phase.endingStep = 1;
      return false;
    case 1:
      SetPartyBestCombo(AskStageHook(Party(), &StagePartyHooks::bestCombo, 0));
      CallStageHook(Party(), &StagePartyHooks::endQuest);
      WritePartyRecords();
      CallStageHook(Hud(), &StageHudHooks::startResults);
      g_phase.endingStep = 2;
      return false;
    case 2:
      if (AskStageHook(Hud(), &StageHudHooks::resultsDone, true)) g_phase.endingStep = 3;
      return false;
    case 3: g_phase.endingStep = 5; return false;
    default: return true;
  }
}

// ---- the goal ----

std::int32_t GetDefeatCount(std::uint32_t nameKey) { return StageEventDefeatCount(nameKey); }

// For type 1 the kinds are summed: 2 of 3 defeated for one target and 1 of 2 for another give done
// 3 and needed 5. All three pointers are written unconditionally.
void EvaluateQuestGoal(int* type, std::int64_t* done, std::int64_t* needed) {
  *type = GetQuestGoalType();
  *done = 0;
  *needed = 0;
  if (*type == 1) {
    const int kinds = GetQuestTargetKinds();
    for (int i = 0; i < kinds; ++i) {
      *done += GetDefeatCount(GetQuestTargetName(i));
      *needed += GetQuestTargetNum(i);
    }
  } else if (*type == 2) {
    *done = QuestTargetDone() + OtherMembersGoalProgress();
    *needed = GetQuestTargetNum(0);
  }
}

void UpdateQuestGoalCounter() {
  int type;
  std::int64_t done, needed;
  EvaluateQuestGoal(&type, &done, &needed);
  if (type == 1 || type == 2) {
    // Defeats beyond the goal would make the difference negative: 5 needed and 7 done gives -2,
    // shown as 0. The upper bound keeps the cast to int in range.
    const std::int64_t left = std::clamp<std::int64_t>(needed - done, 0, 0x7fffffff);
    CallStageHook(Hud(), &StageHudHooks::setGoalCounter, true, static_cast<int>(left));
  } else {
    CallStageHook(Hud(), &StageHudHooks::setGoalCounter, false, 0);
  }
}

namespace {
// *isTarget is only ever set to 1, so the caller must clear it beforehand and read it along with
// the answer. `otherTypes` is the whole answer for goals that don't count defeats.
bool LastTargetTest(std::uint32_t nameKey, int* isTarget, bool otherTypes) {
  if (GetQuestGoalType() != 1) return otherTypes;
  const int kinds = GetQuestTargetKinds();
  if (kinds == 1) {
    if (nameKey != GetQuestTargetName(0)) return true;
    if (isTarget) *isTarget = 1;
    // Takes the blow in question as not yet counted: with 5 needed, a count of 4 already makes it
    // the last.
    return GetDefeatCount(nameKey) >= GetQuestTargetNum(0) - 1;
  }
  bool othersDone = true;
  for (int i = 0; i < kinds; ++i) {
    if (GetQuestTargetName(i) == nameKey) {
      if (isTarget) *isTarget = 1;
      // The struck character's own kind is left out of the comparison; the answer depends on
      // whether the other kinds have reached their numbers.
      continue;
    }
    if (GetDefeatCount(GetQuestTargetName(i)) < GetQuestTargetNum(i)) othersDone = false;
  }
  return othersDone;
}
}  // namespace

bool IsLastQuestTarget(std::uint32_t nameKey, int* isTarget) { return LastTargetTest(nameKey, isTarget, false); }
bool IsLastQuestTargetOrAny(std::uint32_t nameKey, int* isTarget) { return LastTargetTest(nameKey, isTarget, true); }

// ---- cut-ins ----

namespace {
// Undoing this is split in two: EndSwapCutIn releases the hit-stop and the music,
// FinishSupportCutIn the voice mute and the darkened colour. One without the other leaves half of
// it in place.
void StartCutIn(CCast* cast) {
  SetActionVoiceMute(true);
  GetStageFieldCtrl().FadeColor(ColorRGBA{0.35f, 0.35f, 0.35f, 1.0f}, 15.0f);
  HoldQuestMusic();
  // Everything but the cast holds still until the cut-in ends.
  CallStageHook(Party(), &StagePartyHooks::startHitStop, static_cast<const void*>(cast), 0.0f, -1.0f);
  g_phase.cutInCast = cast;
}
}  // namespace

void BeginSwapCutIn(CCast* cast) {
  g_phase.cutIn = true;
  StartCutIn(cast);
}

void EndSwapCutIn() {
  CallStageHook(Party(), &StagePartyHooks::endHitStop);
  ReleaseQuestMusicHold();
}

void FinishSwapCutIn() {
  g_phase.cutIn = false;
  FinishSupportCutIn();
}

bool IsSwapCutInActive() { return g_phase.cutIn; }
// Drops only the flag; the mute, the colour, the music hold and the hit-stop stay as they are.
void ClearSwapCutInFlag() { g_phase.cutIn = false; }

void BeginSupportCutIn(CCast* cast) {
  StartCutIn(cast);
  CallStageHook(Hud(), &StageHudHooks::resetSupportCutIn);
}

void FinishSupportCutIn() {
  SetActionVoiceMute(false);
  GetStageFieldCtrl().FadeToWhite(10.0f);
}

void SetCameraFollowCast(CCast* cast) { Camera().SetFollowTarget(cast, 0); }
