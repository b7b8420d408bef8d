#pragma once
// The adventure scene: a scene task loads the requested kind's script
// package, the script tables and the window set, starts the requested script
// and creates the player task, which runs the script frame by frame, shows
// its messages in the window set and takes the reader's input (advance, the
// three reading modes, hiding the windows, the back-log). When the script is
// over the scene task signals its parent 4 (9 after the ending command), or
// chains into the script a random branch chose.
#include <cstdint>

#include "adv/adv_background.h"
#include "adv/adv_script_data.h"
#include "adv/adv_window_set.h"
#include "graphics/screen_fade.h"

class CTask;

// What the scene task may ask of the loading screen, which lives above this
// layer. Unset entries: the scene is ready at once.
struct AdvLoadingScreenHooks {
  void (*setKind)(int kind, int index) = nullptr;
  void (*begin)() = nullptr;
};
void SetAdvLoadingScreenHooks(const AdvLoadingScreenHooks* hooks);

// Player results of one frame.
enum AdvPlayerResult : int {
  kAdvPlayerGoOn = 0,
  kAdvPlayerScriptEnded = 2,
  kAdvPlayerNextScene = 3,
  kAdvPlayerStartPressed = 4,
  kAdvPlayerEnding = 5,
};

class AdvController {
 public:
  static constexpr int kHoldLimit = 180;
  static constexpr float kEndFadeFrames = 60.0f;
  static constexpr int kSoundFadeFrames = 60;

  // ---- scene task side ----
  void Init();
  void Teardown();
  // Queues the package of a kind 0-9 and the window set's cats; a kind
  // outside 0-9 queues no package (the scene then has no script).
  void ResolveScene(int kind);
  void LoadScripts();
  void StartByName(const char* name, bool fadeAtEnd, bool startAsRead);
  // An empty package starts nothing: the script is at its end at once.
  void StartAtIndex(int index, bool fadeAtEnd);
  void ReleaseScenePictures();
  void ArmStartAbort() { startAbort_ = true; }

  // ---- player side ----
  int Update();
  void Draw();
  void TickPortraits();
  void FadeOutSounds(int frames);
  void ToggleAuto(std::uint32_t trigger, bool indicator);
  void ToggleSkip(std::uint32_t trigger, bool indicator);
  void ToggleSkipRead(std::uint32_t trigger, bool indicator);
  void SetAuto(bool on);
  void SetSkip(bool on);
  void SetSkipRead(bool on);
  void SetWindowsHidden(bool hidden);
  void ShowWindows() { windows_.SetWindowsVisible(true); }
  void AddBacklogEntry();

  // ---- state read by the tasks and tests ----
  int State() const { return state_; }
  bool Auto() const { return auto_; }
  bool Skip() const { return skip_; }
  bool SkipRead() const { return skipRead_; }
  bool WindowsHidden() const { return hidden_; }
  bool TextInProgress() const { return textInProgress_; }
  int ShownMessage() const { return shownMessage_; }
  int ScriptCount() const { return package_.Package()->count; }
  AdvWindowSet& Windows() { return windows_; }
  const CFadeInst& EndFade() const { return endFade_; }

 private:
  void ServeRequests();
  void ShowReadyMessage();
  void FlushQueues(bool textWasInProgress);
  bool AnyModeOn() const { return auto_ || skip_ || skipRead_; }
  void StopMessageVoice();

  AdvWindowSet windows_;
  AdvScreenFx fx_;
  CFadeInst endFade_;
  AdvScriptTables tables_;
  AdvScriptPackageData package_;
  int kind_ = -1;
  int state_ = 0;
  int countdown_ = 0;
  int holdFrames_ = 0;
  float elapsed_ = 0.0f;
  int shownMessage_ = -1;
  float bgColour_[3] = {0, 0, 0};
  char pendingVoice_[32] = {};
  bool textInProgress_ = false;
  bool beforeLastMessage_ = false;
  bool startAsRead_ = false;
  bool auto_ = false, skip_ = false, skipRead_ = false;
  bool hidden_ = false;
  bool nameDisplay_ = true;
  bool startAbort_ = false;
  bool fadeAtEnd_ = true;
  bool endFadeStarted_ = false;
  bool storeReady_ = false;
};

AdvController& GetAdvController();

// The scene task under `parent` for the requested scene; null for a null
// parent or when no task node is free. The second form also lets START end
// the scene.
CTask* StartAdvSceneTask(CTask* parent, bool startAbort);
// A scene task is alive (from its start to its end).
bool IsAdvScenePlaying();
