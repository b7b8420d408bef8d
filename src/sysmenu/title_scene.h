#pragma once
// The title scene (scene 3): loads the title and options screens, runs the
// checks that follow a start (changed system data, add-on content, equipment
// no longer available), fades in with "bgm001", lets the player choose from
// the title menu, opens the options screen without leaving the scene, and ends
// by signalling the chosen scene to its parent. After 64 seconds without input
// at the menu it ends towards the opening movie and stops every sound.
#include <cstdint>

class CTask;

// Steps of the scene (the task's work word).
enum TitleSceneStep : std::int32_t {
  kTitleStepStart = 4,
  kTitleStepLoad = 5,
  kTitleStepWaitLoad = 6,
  kTitleStepSaveWatch = 7,
  kTitleStepSaveWait = 8,
  kTitleStepAddOns = 9,
  kTitleStepAddOnsDone = 10,
  kTitleStepEquipment = 11,
  kTitleStepPause = 12,
  kTitleStepQuiet = 13,  // the menu and the options screen are not stepped
  kTitleStepFadeIn = 14,
  kTitleStepFadingIn = 15,
  kTitleStepMenu = 16,
  kTitleStepMenuWait = 17,
  kTitleStepChoice = 18,
  kTitleStepClosing = 19,
  kTitleStepOptions = 20,
  kTitleStepIdleClosing = 21,
};

// The start callback of scene 3.
int32_t TitleSceneStart(CTask* task);
// The scene's update, draw and exit callbacks (the tests drive them).
int32_t TitleSceneTask(CTask* task);
int32_t TitleSceneDraw(CTask* task);
int32_t TitleScenePostDraw(CTask* task);
int32_t TitleSceneExit(CTask* task);

// For characters 0-13, both forms: a weapon whose variable is not set and a
// costume that is not open go back to the character's first; accessories not
// in the table or not owned are taken off.
void RecheckCharaEquipment();
// Each add-on entry's variable: 1 when its package is mounted and switched ON.
void ApplyTitleAddOnSwitches();

// What the last title scene ended with (tests): the scene it signalled, the
// idle-replay flag, and its idle timer in frames.
int32_t GetTitleResultScene();
int32_t GetTitleSceneStep();  // the running scene's step, 0 when none runs
bool GetTitleIdleReplay();
float GetTitleIdleTimer();
// The idle limit in seconds before the title returns to the opening movie.
inline constexpr float kTitleIdleSeconds = 64.0f;
// On by default; the whole-game test harness, whose passes run unpaced, turns
// it off.
void SetTitleIdleReturnEnabled(bool on);
