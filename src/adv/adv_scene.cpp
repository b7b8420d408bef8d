#include "adv/adv_scene.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "adv/adv_player.h"
#include "adv/adv_script.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "core/task.h"
#include "core/thread.h"
#include "core/timer.h"
#include "flow/asset_groups.h"
#include "gamedata/achievements.h"
#include "gamedata/game_vars.h"
#include "gamedata/pad_layer.h"
#include "gamedata/runtime_area.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "graphics/draw2d.h"
#include "graphics/screen_fade.h"
#include "graphics/shader_selection.h"
#include "input/input.h"
#include "input/mouse.h"
#include "portrait/portrait_system.h"
#include "sound/cue_sheets.h"
#include "sound/sound_layer.h"

namespace {

constexpr int kSystemBank = 1;
constexpr int kAcceptCue = 36;
constexpr int kBackCue = 29;
constexpr int kAdvSeSlot = 3;
constexpr int kAdvVoiceSlot = 4;
constexpr int kScriptStoreBytes = 164528;
constexpr const char* kScriptArea = "adv_script_mem";
constexpr int kAllScenesAchievement = 3;

const AdvLoadingScreenHooks* g_loading = nullptr;
const AdvAppModeHooks* g_appMode = nullptr;
std::atomic<int> g_scenesAlive{0};

// A plain rectangle in the 960 by 544 screen.
void DrawPlainRect(float x, float y, float w, float h, float r, float g, float b, float a) {
  SetShaderVariant(0);
  Set2DDrawState(kBlend2DColor);
  const Rect2DRecord rect{x / 960.0f, y / 544.0f, 1.0f, w / 960.0f, h / 544.0f, r, g, b, a};
  DrawRect2D(&rect, 0.0f);
  SetShaderVariant(3);
}

}  // namespace

void SetAdvLoadingScreenHooks(const AdvLoadingScreenHooks* hooks) { g_loading = hooks; }
void SetAdvAppModeHooks(const AdvAppModeHooks* hooks) { g_appMode = hooks; }

AdvController& GetAdvController() {
  static AdvController controller;
  return controller;
}

// ---------------------------------------------------------------- scene task side

void AdvController::Init() {
  startAsRead_ = false;
  startAbort_ = false;
  state_ = 0;
  textInProgress_ = false;
  elapsed_ = 0.0f;
  std::memset(bgColour_, 0, sizeof bgColour_);
  ReleasePictures();
  for (AdvSlotEntry& e : slots_) e = AdvSlotEntry{};
  ResetAdvVoiceHandles();
  pendingVoice_[0] = '\0';
  pendingVoiceSet_ = false;
  voiceSlot_ = -1;
  speakerIds_[0] = speakerIds_[1] = -1;
  lipSync_.Reset();
  StopSpeaking();
  shownMessage_ = -1;
  auto_ = GetAdvModeByte(AdvWindowSet::kAutoByte) != 0;
  skip_ = GetAdvModeByte(AdvWindowSet::kSkipByte) != 0;
  skipRead_ = GetAdvModeByte(AdvWindowSet::kSkipReadByte) != 0;
  nameDisplay_ = true;
  windows_.Init();
  windows_.SetAutoMode(auto_);
  windows_.SetSkipMode(skip_);
  windows_.SetSkipReadMode(skipRead_);
  windows_.Talk().SetPlateWanted(nameDisplay_);
  fx_.Init();
  endFade_.Reset();
  fadeAtEnd_ = true;
  endFadeStarted_ = false;
  hidden_ = false;
  beforeLastMessage_ = false;
  GetAdvScript().Init();
  voiceStarting_ = false;
  soundsBusy_ = false;
  kind_ = -1;
  // The scene draws the cross-fade under its windows itself.
  EnableCrossFadeDraw(false);
}

void AdvController::Teardown() {
  FadeOutSounds(kSoundFadeFrames);
  startAbort_ = false;
  ResetAdvVoiceHandles();
  state_ = 0;
  ReleasePictures();
  AdvScript& s = GetAdvScript();
  s.Shutdown();
  package_.Release();
  tables_.Release();
  endFade_.Disable();
  fx_.Release();
  SetAuto(false);
  SetSkip(false);
  SetSkipRead(false);
  windows_.Teardown();
  lipSync_.FreeTables();
  if (storeReady_) GetMemoryAreaManager().DestroyArea(kScriptArea);
  storeReady_ = false;
  EnableCrossFadeDraw(true);
}

void AdvController::ResolveScene(int kind) {
  kind_ = kind;
  // The package table has ten kinds; any other loads nothing and the scene
  // ends at once for want of a script.
  if (kind < 0 || kind > 9) {
    LOG_ERROR("adv", "scene kind %d has no script package", kind);
  } else {
    AdvSceneKind(kind);
  }
  windows_.RequestLoad();
}

void AdvController::LoadScripts() {
  AdvScript& s = GetAdvScript();
  tables_.Load(GetScriptCsvCat());
  s.SetTables(tables_.Tables(), AdvScript::kTableCount);
  GetMemoryAreaManager().CreateAreaHeap(kScriptArea, 1, kScriptStoreBytes, 16);
  storeReady_ = true;
  if (s.CreateStore(GetMemoryAreaManager().GetArea(kScriptArea)) <= 0)
    LOG_ERROR("adv", "no room for the compiled scripts");
  package_.Collect(kind_ >= 0 && kind_ <= 9 ? GetAdvScriptCat() : nullptr);
  s.BindPackage(package_.Package());
  // The mouth data of the scene's voices, found by the voice path.
  lipSync_.LoadFromCat(GetLipSyncCat(), 1, 0);
  windows_.Bind();
  elapsed_ = 0.0f;
}

void AdvController::StartByName(const char* name, bool fadeAtEnd, bool startAsRead) {
  fadeAtEnd_ = fadeAtEnd;
  startAsRead_ = startAsRead;
  GetAdvScript().Open(name, true);
}

void AdvController::StartAtIndex(int index, bool fadeAtEnd) {
  fadeAtEnd_ = fadeAtEnd;
  const int count = ScriptCount();
  if (count <= 0) {
    LOG_ERROR("adv", "the script package of kind %d is empty", kind_);
    return;
  }
  AdvScript& s = GetAdvScript();
  char name[AdvScript::kNameSize];
  s.ScriptName(((index % count) + count) % count, name, sizeof name);
  s.Open(name, false);
}

void AdvController::ReleaseScenePictures() {
  ReleasePictures();
  state_ = 0;
  textInProgress_ = false;
  elapsed_ = 0.0f;
}

// ---------------------------------------------------------------- player side

void AdvController::FadeOutSounds(int frames) {
  FadeOutEffectSlots(frames);
  FadeOutMusicSlots(frames);
  FadeOutVoiceSlots(frames);
  SoundHandle* handle = GetAdvVoiceHandle();
  if (frames <= 0)
    StopSoundHandle(handle);
  else
    StopSoundHandleVoice(handle, frames);
  ResetSoundHandle(handle);
}

void AdvController::StopMessageVoice() { StopSoundHandle(GetAdvVoiceHandle()); }

void AdvController::SetAuto(bool on) {
  auto_ = on;
  windows_.SetAutoMode(on);
}
void AdvController::SetSkip(bool on) {
  skip_ = on;
  windows_.SetSkipMode(on);
}
void AdvController::SetSkipRead(bool on) {
  skipRead_ = on;
  windows_.SetSkipReadMode(on);
}

void AdvController::ToggleAuto(std::uint32_t trigger, bool indicator) {
  if (!(trigger & kButtonR1)) return;
  SetWindowsHidden(false);
  SetAuto(!auto_);
  if (!auto_) {
    if (indicator) windows_.CloseModeIndicator();
    return;
  }
  if (skip_ || skipRead_) windows_.CloseModeIndicator();
  SetSkip(false);
  SetSkipRead(false);
  if (indicator) windows_.ShowAutoIndicator();
}

void AdvController::ToggleSkip(std::uint32_t trigger, bool indicator) {
  if (!(trigger & kButtonSquare) && MouseMiddleState() != kMouseReleased) return;
  SetWindowsHidden(false);
  SetSkip(!skip_);
  if (!skip_) {
    if (indicator) windows_.CloseModeIndicator();
    return;
  }
  if (auto_ || skipRead_) windows_.CloseModeIndicator();
  SetAuto(false);
  SetSkipRead(false);
  if (indicator) windows_.ShowSkipIndicator();
}

void AdvController::ToggleSkipRead(std::uint32_t trigger, bool indicator) {
  if (!(trigger & kButtonL1)) return;
  SetWindowsHidden(false);
  SetSkipRead(!skipRead_);
  if (!skipRead_) {
    if (indicator) windows_.CloseModeIndicator();
    return;
  }
  if (auto_ || skip_) windows_.CloseModeIndicator();
  SetAuto(false);
  SetSkip(false);
  if (indicator) windows_.ShowSkipReadIndicator();
}

void AdvController::SetWindowsHidden(bool hidden) {
  hidden_ = hidden;
  if (hidden)
    windows_.HideMessage();
  else
    windows_.ShowMessageAgain();
}

void AdvController::AddBacklogEntry() {
  // The store copies at most its field size and stops at the text's end.
  AddBackLogEntry(windows_.GetShownText(), nameDisplay_ ? windows_.GetSpeakerName() : "",
                  windows_.Talk().GetVoiceName(), 0);
}

void AdvController::ServeRequests() {
  AdvScript& s = GetAdvScript();
  AdvRequests& q = s.Requests();
  if (q.closeMessage) {
    windows_.CloseMessage();
    windows_.CloseModeIndicator();
  }
  if (q.closeLocation) windows_.CloseLocationName();
  if (q.closeBoth) {
    windows_.CloseMessage();
    windows_.CloseLocationName();
    windows_.CloseModeIndicator();
  }
  q.closeMessage = q.closeLocation = q.closeBoth = 0;
  if (q.nameWindow >= 0) {
    nameDisplay_ = q.nameWindow != 0;
    windows_.Talk().SetPlateWanted(nameDisplay_);
    q.nameWindow = -1;
  }
  if (q.liveWindowRequested) {
    if (q.liveWindowCode == kAdvShowLiveWindow)
      windows_.ShowBackstageTitle(q.liveWindowText);
    else
      windows_.CloseBackstage();
    q.ClearLiveWindowRequest();
  }
  ServePortraitCommands();
  ServeMobCommands();
  if (q.windowSetRequested) {
    ShowWindows();
    state_ = 11;
    holdFrames_ = 0;
    q.ClearWindowSetRequest();
  }
  ServeBackground();
  if (q.locationRequested) {
    ShowWindows();
    windows_.ShowLocationName(q.locationText, q.locationStyle);
    q.ClearLocationRequest();
  }
}

void AdvController::FlushQueues(bool textWasInProgress) {
  AdvRequests& q = GetAdvScript().Requests();
  ApplyQueues(-1);
  if (textWasInProgress) {
    StopSpeaking();
    StopMessageVoice();
  }
  elapsed_ = 0.0f;
  q.poseVariants.Clear();
  q.partSets.Clear();
  q.variants.Clear();
  q.attachments.Clear();
  GetAdvScript().SetWaitCounter(-1);
}

void AdvController::ShowReadyMessage() {
  AdvScript& s = GetAdvScript();
  const AdvMessageRequest& m = s.Requests().message;
  beforeLastMessage_ = true;
  AdvMessage shown;
  shown.text = m.text;
  shown.colour[0] = m.colour[0];
  shown.colour[1] = m.colour[1];
  shown.colour[2] = m.colour[2];
  shown.speaker = m.speakerName;
  shown.plate = m.speaker;
  shown.voice = m.voice;
  shown.readRow = s.ReadMark();
  shown.messageId = m.id;
  windows_.ShowMessage(shown);
  shownMessage_ = m.id;
  StopSpeaking();
  StopMessageVoice();
  // The message's own voice replaces a voice slot's line.
  voiceSlot_ = -1;
  speakerIds_[0] = m.speaker;
  speakerIds_[1] = m.lipGroup;
  const bool read = IsLineRead(s.ReadMark(), m.id);
  if (skip_ || (skipRead_ && read)) {
    pendingVoice_[0] = '\0';
    pendingVoiceSet_ = false;
  } else {
    std::strncpy(pendingVoice_, m.voice, sizeof pendingVoice_ - 1);
    pendingVoice_[sizeof pendingVoice_ - 1] = '\0';
    pendingVoiceSet_ = true;
    windows_.Talk().SetVoiceHandle(NextAdvVoiceHandle());
  }
  s.ClearMessageIssued();
  textInProgress_ = true;
}

int AdvController::Update() {
  AdvScript& s = GetAdvScript();
  AdvRequests& q = s.Requests();
  const float step = GetFrameStep();
  std::uint32_t trigger = GetPadTrigger();
  if (MouseLeftState() == kMouseReleased) trigger |= kButtonCross;
  if (MouseWheelState() != 0) trigger |= kButtonTriangle;
  if (startAbort_ && (trigger & kButtonStart)) return kAdvPlayerStartPressed;

  // The voice chosen last frame starts now; the slots the script filled are served.
  const bool soundsBusy = ServeVoice();
  ServeSoundSlots();

  switch (state_) {
    case 2:
      countdown_ = 5;
      state_ = 3;
      return kAdvPlayerGoOn;
    case 3: state_ = 4; return kAdvPlayerGoOn;
    case 4:
      if (countdown_ > 0) {
        --countdown_;
        return kAdvPlayerGoOn;
      }
      q.pause = -1;
      state_ = 5;
      return kAdvPlayerGoOn;
    case 5: state_ = 1; return kAdvPlayerGoOn;
    default: break;
  }

  int result = kAdvPlayerGoOn;
  bool runInterpreter = false;
  if (state_ == 11) {
    ToggleSkip(trigger, false);
    ToggleSkipRead(trigger, false);
    if (!s.IsAtEnd()) {
      AdvInterpreter(s);
      s.ClearMessageIssued();
    }
    if (++holdFrames_ > kHoldLimit) state_ = 12;
  } else if (state_ == 12) {
    if (!IsVoiceBusy()) state_ = 13;
  } else if (state_ == 13) {
    state_ = 0;
  } else if (state_ == 14) {
    CAdvBackLogUi& log = windows_.BackLog();
    if (log.IsClosed()) {
      ResumeVoiceIndex(GetAdvVoiceHandle()->voice);
      for (int i = 0; i < speakingCount_; ++i) portraits_[speaking_[i]].ResumeLipSync();
      windows_.Talk().SetRevealPaused(false);
      state_ = 0;
    } else {
      // The back-log's own frame: its motions, the reader's input and, once
      // it is asked to close, its closing. Without it the log never closes.
      log.Animate();
    }
  } else {
    if (s.IsNextScriptPending()) {
      s.ClearNextScript();
      beforeLastMessage_ = false;
      return kAdvPlayerNextScene;
    }
    if (startAsRead_) {
      startAsRead_ = false;
      beforeLastMessage_ = true;
    }
    if (!IsScreenFadeRunning() && !voiceStarting_ && (trigger & kButtonTriangle)) {
      if (GetBackLogCount() > 0) {
        PauseVoiceIndex(GetAdvVoiceHandle()->voice);
        for (int i = 0; i < speakingCount_; ++i) portraits_[speaking_[i]].PauseLipSync();
        windows_.Talk().SetRevealPaused(true);
        windows_.BackLog().In();
        state_ = 14;
        PlaySystemSe(kSystemBank, kAcceptCue);
        for (int i = 0; i < portraitCount_; ++i) portraits_[i].Update(&fx_);
        return kAdvPlayerGoOn;
      }
      PlaySystemSe(kSystemBank, kBackCue);
    }
    ToggleAuto(trigger, true);
    ToggleSkip(trigger, true);
    ToggleSkipRead(trigger, true);
    const bool circle = (trigger & kButtonCircle) != 0;
    if (circle && !s.IsScriptFadeRunning() && !s.IsScriptFadeOpaque() && endFade_.IsIdle() && !IsScreenFadeRunning()) {
      if (AnyModeOn()) {
        windows_.CloseModeIndicator();
        SetAuto(false);
        SetSkip(false);
        SetSkipRead(false);
      } else if (hidden_) {
        SetWindowsHidden(false);
      } else if (windows_.IsMessageShown()) {
        SetWindowsHidden(true);
      }
    } else if (hidden_ && (trigger & kButtonCross)) {
      SetWindowsHidden(false);
      trigger &= ~kButtonCross;  // the press that shows the windows does not also advance
    }
    if (q.pause >= 0) state_ = 2;

    elapsed_ += step;
    const std::uint32_t input = IsScreenFadeRunning() ? 0u : trigger;
    int answer = windows_.HandleInput(input);
    if (!windows_.IsMessageShown() && !s.MessageIssued()) answer = -1;
    const bool wasInProgress = textInProgress_;
    if (answer == 0 && textInProgress_) {
      if (s.MarkFlag() && s.ReadMark() >= 0 && shownMessage_ >= 0 && shownMessage_ < kReadMarkLines)
        MarkLineRead(s.ReadMark(), shownMessage_);
      AddBacklogEntry();
      if (shownMessage_ >= s.LastPrescanMessageId()) beforeLastMessage_ = false;
      windows_.Talk().SetLineRead(true);
    }
    bool advanced = false;
    if (answer >= 0) {
      advanced = true;
      textInProgress_ = false;
    }
    runInterpreter = !textInProgress_;
    ServeRequests();
    ApplyQueues(static_cast<int>(elapsed_));
    if (s.WaitCounter() == 0 && endFade_.IsIdle() && !s.IsScriptFadeRunning() && !s.MessageIssued() &&
        !AnyPictureChangePending())
      s.SetWaitCounter(-1);
    const bool skipping = skip_ || (skipRead_ && (windows_.Talk().IsLineRead() || !beforeLastMessage_));
    if (advanced || (skipping && !s.IsScriptFadeRunning())) FlushQueues(wasInProgress);
    if (q.shakeRequested) {
      fx_.StartShake(q.shakeDirection, 4.0f, static_cast<float>(q.shakeFrames), 2, 0.0f);
      q.ClearShakeRequest();
    }
    if (q.zoomRequested) {
      if (q.zoomKind == 7) fx_.ZoomTo(q.zoomFactor, static_cast<float>(q.zoomFrames));
      if (q.zoomKind == 8) fx_.ZoomReset(static_cast<float>(q.zoomFrames));
      q.ClearZoomRequest();
    }
    if (q.portraitRefresh >= 0) RefreshPortraits();
    q.portraitRefresh = -1;
    if (q.endRequested) {
      q.ClearEndRequest();
      FadeOutSounds(kSoundFadeFrames);
      return kAdvPlayerEnding;
    }
    if (s.IsAtEnd()) {
      runInterpreter = false;
      if (fadeAtEnd_ && !endFadeStarted_) {
        endFade_.FadeOut(kEndFadeFrames, 1.0f);
        FadeOutSounds(kSoundFadeFrames);
        windows_.CloseMessage();
        endFadeStarted_ = true;
      }
    } else if (state_ == 2 || !endFade_.IsIdle() || state_ >= 11 || hidden_ || IsScreenFadeRunning() ||
               s.IsScriptFadeRunning()) {
      runInterpreter = false;
    } else if (s.MessageIssued()) {
      runInterpreter = false;
      if (state_ == 0) {
        state_ = 1;
        ShowWindows();
        if (!windows_.ModeIndicator().IsInOrLoop()) {
          if (auto_) windows_.ShowAutoIndicator();
          if (skip_) windows_.ShowSkipIndicator();
          if (skipRead_) windows_.ShowSkipReadIndicator();
        }
      } else {
        ShowReadyMessage();
      }
    }
  }

  // States 11 to 14 go straight to the tail: a script that reaches its end
  // during a hold still has its next-script request served afterwards.
  if (state_ < 11 && s.IsAtEnd()) {
    if ((!fadeAtEnd_ || endFade_.IsIdle()) && !soundsBusy) result = kAdvPlayerScriptEnded;
  } else if (state_ < 11 && runInterpreter) {
    AdvInterpreter(s);
  }

  fx_.Update();
  windows_.Animate(&fx_);
  s.TickScriptFade(step);
  endFade_.Update(1.0f);
  for (int i = 0; i < portraitCount_; ++i) portraits_[i].Update(&fx_);
  s.TickWait(step);
  return result;
}

void AdvController::TickPortraits() {
  // Runs alongside the draw pass, which reads the same windows: hold the
  // frame-data lock the draws hold.
  CMutexLock data(GetFrameDataMutex());
  const float dt = GetFrameStep();
  windows_.Update(dt);
  for (int i = 0; i < portraitCount_; ++i) portraits_[i].UpdateLayout(dt);
  FaceAnimClockTick();
  if (state_ == 14) windows_.BackLog().Update(dt);
}

void AdvController::Draw() {
  if (state_ == 3) return;
  // Without a background picture the scene stands on its colour.
  if (currentBg_ < 0)
    DrawPlainRect(0, 0, 960, 544, bgColour_[0], bgColour_[1], bgColour_[2], 1.0f);
  else
    windows_.DrawBackground();
  DrawPortraits();
  fx_.DrawZoom();
  DrawCrossFade();
  windows_.DrawWindows();
  if (hidden_) {
    static std::uint16_t counter = 0;
    ++counter;
    float t;
    if (counter >= 150) {
      counter = 0;
      t = 1.0f;
    } else {
      t = counter / 150.0f;
    }
    const float alpha = 0.5f * std::sin(3.14159265f * t);
    DrawPlainRect(704.0f, 480.0f, 256.0f, 32.0f, 0, 0, 0, alpha);
    DrawUiTextNoDepth(SystemTextByKey("ADV_MODE", 0), 704.0f, 480.0f, 1, 1, 1, alpha, 1.0f, 1.0f, 0);
  }
  GetAdvScript().DrawScriptFade();
  endFade_.Draw();
  if (state_ == 14) windows_.BackLog().DrawWithLayoutCamera();
}

// ---------------------------------------------------------------- the tasks

namespace {

struct AdvSceneTaskState {
  int result = 0;
  int chain = 0;
  int counter = 0;
  bool fadeAtEnd = false;
  bool startAsRead = false;
  bool loading = false;
  bool reset = false;
  bool portraitQueued = false;
  // The lip-sync cat is shared with the story menu's navigator: the scene
  // gives back only a cat it loaded itself.
  bool lipSyncLoaded = false;
  std::int32_t savedAppMode = 0;
};

enum SceneStep : int {
  kStepWaitQueue = 1,
  kStepResolve = 2,
  kStepLoadScripts = 3,
  kStepStartScript = 4,
  kStepRequestPortrait = 5,
  kStepBuildPortrait = 6,
  kStepRequestBackground = 7,
  kStepWaitBackground = 8,
  kStepRequestMob = 9,
  kStepWaitMob = 10,
  kStepLoadingScreen = 11,
  kStepCreatePlayer = 12,
  kStepPlaying = 13,
  kStepChain = 14,
  kStepFinish = 15,
  kStepStartFade = 16,
  kStepEnding = 17,
};

int32_t PlayerTaskNothing(CTask*) { return 0; }

int32_t PlayerTaskDraw(CTask* task) {
  if (task->GetWork() == 1) GetAdvController().Draw();
  return 0;
}

int32_t PlayerTaskEarly(CTask* task) {
  if (task->GetWork() == 1) GetAdvController().TickPortraits();
  return 0;
}

int32_t PlayerTask(CTask* task) {
  if (task->GetWork() == 0) {
    task->SetExit(PlayerTaskNothing);
    task->SetPostDraw(PlayerTaskDraw);
    task->SetEarlyUpdate(PlayerTaskEarly);
    task->SetWork(1);
    return 0;
  }
  const int result = GetAdvController().Update();
  if (result > 0) {
    task->SignalParent(result);
    task->Kill();
    return 1;
  }
  return 0;
}

void SetLoadingKind(int kind) {
  if (g_loading && g_loading->setKind) g_loading->setKind(kind, 0);
}

// The first picture kind after `done` (portraits, backgrounds, mobs) that
// the script needs, or the loading screen.
void NextPictureStep(CTask* task, int done) {
  const AdvController& ctl = GetAdvController();
  if (done < kStepRequestPortrait && ctl.PortraitCount() > 0)
    task->SetWork(kStepRequestPortrait);
  else if (done < kStepRequestBackground && ctl.BackgroundCount() > 0)
    task->SetWork(kStepRequestBackground);
  else if (done < kStepRequestMob && ctl.MobCount() > 0)
    task->SetWork(kStepRequestMob);
  else
    task->SetWork(kStepLoadingScreen);
}

int32_t SceneTaskExit(CTask* task) {
  --g_scenesAlive;
  GetAdvController().Teardown();
  ReleaseCueSheetSlot(kAdvSeSlot);
  ReleaseCueSheetSlot(kAdvVoiceSlot);
  if (g_appMode && g_appMode->set) g_appMode->set(task->State<AdvSceneTaskState>().savedAppMode);
  ReleaseAdvScripts();
  ReleaseScriptCsv();
  if (task->State<AdvSceneTaskState>().lipSyncLoaded) ReleaseLipSyncGroup();
  return 0;
}

int32_t SceneTaskSteps(CTask* task) {
  AdvSceneTaskState& st = task->State<AdvSceneTaskState>();
  AdvController& ctl = GetAdvController();
  switch (task->GetWork()) {
    case kStepWaitQueue:
      if (!LoaderIdle()) return 0;
      [[fallthrough]];
    case kStepResolve:
      ctl.ResolveScene(GetAdvRequestKind());
      task->SetWork(kStepLoadScripts);
      return 0;
    case kStepLoadScripts:
      if (!LoaderIdle()) return 0;
      EndLoadPhase();
      ctl.LoadScripts();
      st.fadeAtEnd = task->GetParamWord(0) != 0;
      st.startAsRead = task->GetParamWord(1) != 0;
      [[fallthrough]];
    case kStepStartScript: {
      const char* name = GetAdvRequestName();
      if (!name[0])
        ctl.StartAtIndex(0, st.fadeAtEnd);
      else
        ctl.StartByName(name, st.fadeAtEnd, st.startAsRead);
      ctl.ReleaseScenePictures();
      ctl.AllocPortraits();
      ctl.AllocBackgrounds();
      ctl.AllocMobs();
      st.counter = 0;
      NextPictureStep(task, kStepStartScript);
      return 0;
    }
    // The pictures, one at a time: a missing one only makes its request fail.
    case kStepRequestPortrait:
      st.portraitQueued = ctl.RequestPortrait(st.counter);
      task->SetWork(kStepBuildPortrait);
      return 0;
    case kStepBuildPortrait:
      if (!LoaderIdle()) return 0;
      if (st.portraitQueued) ctl.BuildPortrait(st.counter);
      if (++st.counter < ctl.PortraitCount()) {
        task->SetWork(kStepRequestPortrait);
        return 0;
      }
      st.counter = 0;
      NextPictureStep(task, kStepRequestPortrait);
      return 0;
    case kStepRequestBackground:
      ctl.RequestBackground(st.counter);
      task->SetWork(kStepWaitBackground);
      return 0;
    case kStepWaitBackground:
      if (!LoaderIdle()) return 0;
      if (++st.counter < ctl.BackgroundCount()) {
        task->SetWork(kStepRequestBackground);
        return 0;
      }
      st.counter = 0;
      NextPictureStep(task, kStepRequestBackground);
      return 0;
    case kStepRequestMob:
      ctl.RequestMob(st.counter);
      task->SetWork(kStepWaitMob);
      return 0;
    case kStepWaitMob:
      if (!LoaderIdle()) return 0;
      if (++st.counter < ctl.MobCount()) {
        task->SetWork(kStepRequestMob);
        return 0;
      }
      st.counter = 0;
      task->SetWork(kStepLoadingScreen);
      return 0;
    case kStepLoadingScreen:
      if (st.loading && g_loading && g_loading->begin) g_loading->begin();
      task->SetWork(kStepCreatePlayer);
      return 0;
    case kStepCreatePlayer:
      if (st.loading && !LoaderIdleAndScreenReady()) return 0;
      st.loading = false;
      // The caller may have faded the screen out before starting the scene;
      // the scene is played in the clear.
      if (IsScreenFadeCovered()) StartFadeInDefault();
      if (!StartTask(task, PlayerTask, nullptr)) {
        // Without a player nothing would ever end the scene.
        LOG_ERROR("adv", "no task node for the player of %s", GetAdvRequestName());
        st.result = 4;
        task->SetWork(kStepFinish);
        return 0;
      }
      task->SetWork(kStepPlaying);
      return 0;
    case kStepPlaying: {
      const int d = task->GetChildSignal();
      if (d == 0) return 0;
      task->ClearChildSignal();
      const char* current = GetAdvScript().CurrentName();
      CheckAllScenesSeen(current);
      CheckSecondPartScene(current);
      CheckBackstageScene(current);
      switch (d) {
        case kAdvPlayerScriptEnded:
          st.result = 4;
          task->SetWork(kStepFinish);
          break;
        case kAdvPlayerNextScene:
          if (std::strlen(current) >= static_cast<size_t>(kAdvSceneNameSize)) {
            // A cut name would chain into some other script, or none.
            LOG_ERROR("adv", "next script name %s is too long for a scene request", current);
            st.result = 4;
            task->SetWork(kStepFinish);
            break;
          }
          SetAdvRequestName(current);
          st.startAsRead = false;
          st.chain = 0;
          task->SetWork(kStepChain);
          break;
        case kAdvPlayerStartPressed:
          StartFadeOut(60.0f, 1.0f);
          ctl.FadeOutSounds(AdvController::kSoundFadeFrames);
          task->SetWork(kStepStartFade);
          break;
        case kAdvPlayerEnding: task->SetWork(kStepEnding); break;
        default: break;
      }
      return 0;
    }
    case kStepChain:
      if (++st.chain < 2) return 0;
      SetLoadingKind(0);
      st.loading = true;
      task->SetWork(kStepStartScript);
      return 0;
    case kStepStartFade:
      if (IsScreenFadeRunning()) return 0;
      st.result = 4;
      [[fallthrough]];
    case kStepFinish:
      if (GetEventCompletionPercent() >= 100.0f) UnlockAchievement(kAllScenesAchievement);
      task->SignalParent(st.result);
      task->Kill();
      return 1;
    case kStepEnding:
      st.result = 9;
      task->SetWork(kStepFinish);
      return 0;
    default: return 0;
  }
}

int32_t SceneTaskBegin(CTask* task) {
  AdvSceneTaskState& st = task->State<AdvSceneTaskState>();
  st.loading = false;
  ++g_scenesAlive;
  AdvController& ctl = GetAdvController();
  ctl.Init();
  if (st.reset) ctl.ArmStartAbort();
  if (g_appMode && g_appMode->get) st.savedAppMode = g_appMode->get();
  if (g_appMode && g_appMode->set) g_appMode->set(0);
  task->SetExit(SceneTaskExit);
  task->SetMain(SceneTaskSteps);
  BeginLoadPhase();
  SetLoadingKind(1);
  st.loading = true;
  LoadAdvSoundBanks();
  st.lipSyncLoaded = LoadLipSyncGroup();
  LoadScriptCsv();
  task->SetWork(kStepWaitQueue);
  return 0;
}

int32_t SceneTaskBeginReset(CTask* task) {
  task->State<AdvSceneTaskState>().reset = true;
  return SceneTaskBegin(task);
}

}  // namespace

CTask* StartAdvSceneTask(CTask* parent, bool startAbort) {
  if (!parent) return nullptr;
  return StartTask(parent, startAbort ? SceneTaskBeginReset : SceneTaskBegin, nullptr);
}

bool IsAdvScenePlaying() { return g_scenesAlive.load() > 0; }
