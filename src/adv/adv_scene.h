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
#include "adv/adv_portrait.h"
#include "adv/adv_requests.h"
#include "adv/adv_script_data.h"
#include "adv/adv_window_set.h"
#include "graphics/screen_fade.h"
#include "portrait/lip_sync_player.h"

class CTask;

// What the scene task may ask of the loading screen, which lives above this
// layer. Unset entries: the scene is ready at once.
struct AdvLoadingScreenHooks {
  void (*setKind)(int kind, int index) = nullptr;
  void (*begin)() = nullptr;
};
void SetAdvLoadingScreenHooks(const AdvLoadingScreenHooks* hooks);

// The shell's application mode, which a scene sets to 0 while it plays and
// gives back at its end. Unset entries: nothing is saved or set.
struct AdvAppModeHooks {
  std::int32_t (*get)() = nullptr;
  void (*set)(std::int32_t value) = nullptr;
};
void SetAdvAppModeHooks(const AdvAppModeHooks* hooks);

// Player results of one frame.
enum AdvPlayerResult : int {
  kAdvPlayerGoOn = 0,
  kAdvPlayerScriptEnded = 2,
  kAdvPlayerNextScene = 3,
  kAdvPlayerStartPressed = 4,
  kAdvPlayerEnding = 5,
};

// What one character slot shows now.
struct AdvSlotEntry {
  std::int32_t poseKey;
  std::int32_t partSet;
  std::int32_t placement;
  std::uint8_t active;  // the slot's portrait is on screen
};

class AdvController {
 public:
  static constexpr int kMaxPortraits = 10;
  static constexpr int kCharacterSlots = 26;
  static constexpr int kSpeakingMax = 8;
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

  // ---- the script's pictures, loaded before it plays ----
  int AllocPortraits();
  int AllocBackgrounds();
  int AllocMobs();
  bool RequestPortrait(int i);
  void BuildPortrait(int i);
  bool RequestBackground(int i);
  bool RequestMob(int i);
  int PortraitCount() const { return portraitCount_; }
  int BackgroundCount() const { return backgroundCount_; }
  int MobCount() const { return mobCount_; }
  // False for the scripts whose portraits stand still.
  bool IsAnimatedScene() const;
  static bool IsAnimatedScript(const char* name);
  int FindPortrait(int slot, int poseKey) const;
  int FindSlotPortrait(int slot) const;
  void SelectSlotPortrait(int slot, int poseKey);
  void RefreshPortraits();
  int FindMob(int number) const;
  int FindBackground(int number) const;

  // ---- sounds ----
  // Frees the slots whose sound ended, starts a pending voice; true while a
  // jingle or a fading-out slot sound is still heard.
  bool ServeVoice();
  void ServeSoundSlots();
  bool IsVoiceBusy() const;
  bool VoiceStarting() const { return voiceStarting_; }
  void FadeOutEffectSlots(int frames);
  void FadeOutMusicSlots(int frames);
  void FadeOutVoiceSlots(int frames);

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
  AdvPortrait& Portrait(int i) { return portraits_[i]; }
  const AdvSlotEntry& Slot(int slot) const { return slots_[slot]; }
  int CurrentBackground() const { return currentBg_; }
  int SpeakingCount() const { return speakingCount_; }
  bool SoundsBusy() const { return soundsBusy_; }
  const char* PendingVoice() const { return pendingVoice_; }
  const AdvScreenFx& ScreenFx() const { return fx_; }
  const CFadeInst& EndFade() const { return endFade_; }

 private:
  void ServeRequests();
  void ShowReadyMessage();
  void FlushQueues(bool textWasInProgress);
  bool AnyModeOn() const { return auto_ || skip_ || skipRead_; }
  void StopMessageVoice();
  void ServePortraitCommands();
  void ServeMobCommands();
  void ServeBackground();
  // Applies the entries of the four queues due at `t` (every entry when t < 0).
  void ApplyQueues(int t);
  void ApplyPartSetQueue(int t);
  void ApplyVariantQueue(int t);
  void ApplyPoseVariantQueue(int t);
  void ApplyAttachQueue(int t);
  bool AnyPictureChangePending() const;
  void StopSpeaking();
  void ReleasePictures();
  void DrawPortraits();
  bool CurrentMessageRead();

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
  bool voiceStarting_ = false;
  bool pendingVoiceSet_ = false;  // a voice is pending, perhaps with an empty name
  int voiceSlot_ = -1;            // the voice slot whose line the message voice holds
  bool soundsBusy_ = false;
  AdvPortrait portraits_[kMaxPortraits];
  AdvPicture backgrounds_[kAdvBackgroundScanEntries];
  AdvPicture mobs_[kAdvMobScanEntries];
  int portraitCount_ = 0;
  int backgroundCount_ = 0;
  int mobCount_ = 0;
  int currentBg_ = -1;
  AdvSlotEntry slots_[kCharacterSlots] = {};
  int speaking_[kSpeakingMax] = {};
  int speakingCount_ = 0;
  int speakerIds_[2] = {-1, -1};
  LipSyncPlayer lipSync_;
};

AdvController& GetAdvController();

// The scene task under `parent` for the requested scene; null for a null
// parent or when no task node is free. The second form also lets START end
// the scene.
CTask* StartAdvSceneTask(CTask* parent, bool startAbort);
// A scene task is alive (from its start to its end).
bool IsAdvScenePlaying();
