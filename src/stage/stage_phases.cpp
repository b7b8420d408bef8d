#include "stage/stage_phases.h"

#include "graphics/camera/camera_manager.h"
#include "graphics/screen_fade.h"
#include "sound/action_voice.h"
#include "sound/quest_music.h"
#include "stage/event_ctrl.h"
#include "stage/field_ctrl.h"
#include "stage/quest_flow.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/slow_motion.h"

namespace {
struct PhaseState {
  std::int32_t state = kStageStateBefore;
  std::int32_t phase = 0;
  std::int32_t previous = 0;
  std::uint32_t step = 0;
  StagePhaseCallback pass1 = nullptr;
  StagePhaseCallback pass2 = nullptr;
  std::int32_t returnPhase = 0;
  std::int32_t returnState = -1;
  std::int32_t outcome = kQuestRunning;
  bool pauseAllowed = false;
  std::uint32_t endingStep = 0;
} g_phase;

void StageStartSetUp() {
  SetStageUpdateMode(kStageUpdateFull);
  SetStageFieldReady(true);
  GetStageFieldCtrl().FadeToWhite(10.0f);
  ClearEventFlag(kEventFlagPlayBegun);
  BeginQuestMusic();
  ResetActionVoicePlayerStates();
  GetGameCameraManager().AutoSelectMode(true);
  GetGameCameraManager().ResetActiveCamera();
  ClearQuestResults();
}

void BeginPlay() {
  SetEventFlag(kEventFlagPlayBegun);
  StartQuestTimer();
  SetStagePhase(1);
}

// The start phase, once a frame in update pass 2. Offline there is nobody to
// wait for, and the HUD's count-down and START banner are not built: they
// are over at once.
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
        g_phase.step = 4;
        continue;
      case 4: g_phase.step = 5; continue;
      case 5: g_phase.step = 6; return;
      default: BeginPlay(); return;
    }
  }
}
}  // namespace

void ResetStagePhases() {
  const bool pauseAllowed = g_phase.pauseAllowed;
  g_phase = PhaseState{};
  g_phase.pauseAllowed = pauseAllowed;
}

void SetStagePhase(int n, int returnPhase, int returnState) {
  g_phase.previous = g_phase.phase;
  g_phase.phase = n;
  g_phase.step = 0;
  CancelSlowMotion();
  if (n == 3)
    SetStageUpdateMode(kStageUpdateFocus);
  else if (n != 2)
    SetStageUpdateMode(kStageUpdateFull);
  // Only the start phase has steps of its own yet.
  g_phase.pass1 = nullptr;
  g_phase.pass2 = n == 0 ? StartPhaseStep : nullptr;
  if (n == 3) {
    g_phase.returnPhase = returnPhase;
    g_phase.returnState = returnState;
  }
}

void SetStageState(int state) {
  g_phase.state = state;
  g_phase.step = 0;
  g_phase.endingStep = 0;
  g_phase.pass1 = nullptr;
  g_phase.pass2 = nullptr;
}

int GetStageState() { return g_phase.state; }
int GetStagePhase() { return g_phase.phase; }
bool IsStageEnding() { return g_phase.state == kStageStateRunning && g_phase.phase == 2; }
StagePhaseCallback GetStagePhasePass1() { return g_phase.pass1; }
StagePhaseCallback GetStagePhasePass2() { return g_phase.pass2; }

int GetQuestOutcome() { return g_phase.outcome; }
void SetQuestOutcome(int outcome) { g_phase.outcome = outcome; }

void SetPauseAllowed(bool allowed) { g_phase.pauseAllowed = allowed; }
bool IsPauseAllowed() { return g_phase.pauseAllowed; }

bool StageEndingStep() {
  switch (g_phase.endingStep) {
    case 0:
      SetStageUpdateMode(kStageUpdateNone);
      g_phase.endingStep = 1;
      return false;
    case 1:
      // The result screens belong to the HUD, which is not built: they are
      // over at once.
      g_phase.endingStep = 5;
      return false;
    default: return true;
  }
}
