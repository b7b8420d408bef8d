/*
 * Drives the title as a state machine whose current step is the task's work word. TitleSceneTask
 * acts on the step, moves it on once its condition holds, then steps the menu and the options
 * screen, while the draw callbacks read the same word to choose what to show. Loading and the
 * equipment checks come before the menu opens. A finished menu either closes the scene after a
 * fade or opens the options screen, from which control goes back to waiting on the menu. The
 * timers, the result and the idle flag sit in g_title, so they can be read after the task has
 * ended.
 */
#include "sysmenu/title_scene.h"

#include <cstdint>

#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "asset/scene_loader_task.h"
#include "core/region.h"
#include "core/scene.h"
#include "core/task.h"
#include "core/timer.h"
#include "flow/addon_notice.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "flow/save_requests.h"
#include "gamedata/system_record.h"
#include "graphics/screen_fade.h"
#include "sound/sound_layer.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/options_screen.h"
#include "sysmenu/title_menu.h"
#include "sysmenu/title_version.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"

namespace {

constexpr const char* kTitleBgm = "bgm001";
constexpr int kOptionsTitlePicture = 21;

// One title scene runs at a time; what follows its task's end (the add-on
// switches and the equipment checks) reads only these.
struct TitleSceneValues {
  // Counted in frames, so limits in seconds are multiplied by Fps() before comparing. It also
  // measures the time since the fade-in began.
  float idleTimer = 0.0f;
  std::int32_t resultScene = kSceneNone;
  std::int32_t fadeCountdown = 0;
  // Set only by the idle return; TitleSceneExit reads it to decide whether every sound must stop.
  bool idleReplay = false;
  std::int32_t step = 0;  // the running scene's step, 0 when none runs
};
TitleSceneValues g_title;
// Kept outside TitleSceneValues so that the reset in TitleSceneInit does not undo the setting.
bool g_idleReturn = true;

// The options screen the title opens in place of its menu, with its UI cat
// loaded and released together with the title's own.
void OptionsQueueAsset() { LoadConfigUiAsset(); }
void OptionsReleaseAsset() { ReleaseConfigUiAsset(); }
void OptionsInit() { GetConfigScreen()->Init(); }
void OptionsLoad() { GetConfigScreen()->Load(); }
void OptionsRelease() { GetConfigScreen()->Release(); }
void OptionsOpen() {
  ConfigScreenSetFromPause(false);
  GetConfigScreen()->Open(false, true, nullptr);
}
bool OptionsClosed() { return GetConfigScreen()->IsClosed(); }
// Called on nearly every frame whatever the scene's step, so the IsOpen test is what keeps a
// closed options screen from taking input.
void OptionsStep() {
  ConfigScreen* screen = GetConfigScreen();
  if (!screen->IsOpen()) return;
  screen->Control();
  screen->Update(1.0f);
}
void OptionsDraw() {
  ConfigScreen* screen = GetConfigScreen();
  if (screen->IsOpen()) screen->Draw();
}

float Fps() { return GetTargetFpsF(); }

// Looks at held buttons, not fresh presses, so a button kept down counts as activity for as long
// as it is held.
bool AnyInput() {
  if (GetPadHold() != 0) return true;
  const NamedRectTable* rects = GetNamedRectTable();
  return rects->PointerEvent(MenuRectTable::kPointerMove, nullptr) ||
         rects->PointerEvent(MenuRectTable::kPointerHold, nullptr);
}

// Input menu mode 1 set here is put back to 0 by TitleSceneExit; the two must stay paired.
void TitleSceneInit() {
  g_title = TitleSceneValues{};
  GetTitleMenu()->Init();
  OptionsInit();
  SetInputMenuMode(1);
  StopSounds(true, true);
  BeginNowLoading();
}

// Music and picture fade over the same GetTargetFps() frames, one second. Only kTitleStepClosing
// counts fadeCountdown down; the idle path waits for the screen fade itself.
void StartClosing(CTask* task, std::int32_t scene, std::int32_t nextStep) {
  g_title.resultScene = scene;
  g_title.fadeCountdown = GetTargetFps();
  TitleSound().stop_bgm(kTitleBgm, g_title.fadeCountdown);
  StartFadeOut(static_cast<float>(g_title.fadeCountdown), 1.0f);
  task->SetWork(nextStep);
}

// Step 18: the choice becomes the next scene, or the options screen opens.
std::int32_t EvaluateChoice(CTask* task) {
  TitleMenu* menu = GetTitleMenu();
  const int choice = menu->GetChoice();
  std::int32_t scene = kSceneNone;
  switch (choice) {
    case kTitleEntryStory: scene = kSceneStory; break;
    case kTitleEntryGallery: scene = kSceneGallery; break;
    case kTitleEntryEnd: scene = kSceneGameEnd; break;
    // GetChoice reports the multiplayer entry as -1, not as kTitleEntryMulti, and the sub-menu
    // cursor then picks the scene: 1 is the ranking, anything else multiplayer.
    case -1:
      SetPlayerNameFromChoice();
      scene = menu->GetMultiChoice() == 1 ? kSceneOnlineRanking : kSceneMultiplayer;
      break;
    case kTitleEntryOptions:
      menu->Close();
      OptionsOpen();
      GetMenuTitleUi()->Open(kOptionsTitlePicture);
      GetHelpWinUi()->In();
      // Returns without StartClosing, so the music plays on and no fade starts while the options
      // are open.
      return kTitleStepOptions;
    default: break;
  }
  StartClosing(task, scene, kTitleStepClosing);
  return kTitleStepClosing;
}

// The screens are released before the assets they were loaded from.
void ReleaseScreens() {
  OptionsRelease();
  GetTitleMenu()->Release();
  ReleaseTitleUiAsset();
  OptionsReleaseAsset();
}

// The scene's last acts: what runs after the task has ended reads statics only.
void EndScene(CTask* task) {
  const std::int32_t scene = g_title.resultScene;
  ResetRegions3And4();
  task->SignalParent(scene);
  task->Kill();
  // The switch variables are written before the equipment checks, so the checks read game
  // variables that already match the player's add-on choices.
  ApplyTitleAddOnSwitches();
  ValidateCharaEquipment();
  RecheckCharaEquipment();
}

int32_t DoNothing(CTask*) { return 0; }

}  // namespace

int32_t GetTitleResultScene() { return g_title.resultScene; }
int32_t GetTitleSceneStep() { return g_title.step; }
void SetTitleIdleReturnEnabled(bool on) { g_idleReturn = on; }
bool GetTitleIdleReplay() { return g_title.idleReplay; }
float GetTitleIdleTimer() { return g_title.idleTimer; }

// Writes 0 as well as 1: a stored switch that is ON while its package is not mounted gives 0.
void ApplyTitleAddOnSwitches() {
  for (int e = 0; e < kTitleAddOnEntries; ++e)
    SetGameVar(TitleAddOnVariable(e), IsTitleAddOnAvailable(e) && GetAddOnSwitch(e) != 0 ? 1 : 0);
}

void RecheckCharaEquipment() {
  for (int i = 0; i < kCharaCount; ++i) {
    CharaSaveRecord* record = GetCharaSaveRecord(i);
    if (!record) continue;
    if (!GetGameVarBoolByHash(static_cast<NameKey>(record->formA.weaponKey))) ResetCharaWeapon(i);
    if (!GetGameVarBoolByHash(static_cast<NameKey>(record->formB.weaponKey))) ResetCharaWeapon(i + kCharaCount);
    if (!IsGameVarOpen(static_cast<NameKey>(record->formA.costumeKey))) ResetCharaCostume(i);
    if (!IsGameVarOpen(static_cast<NameKey>(record->formB.costumeKey))) ResetCharaCostume(i + kCharaCount);
    // Copied only after the resets above, because writing back an earlier copy would restore the
    // weapon or costume just replaced.
    CharaSaveRecord copy = *GetCharaSaveRecord(i);
    // As in the load's check, accessories are judged only against a bound
    // table: without one every key would look unknown and all would go.
    if (IsEquipTableBound(3))
      for (int form = 0; form < 2; ++form) {
        FormHalf* half = form == 0 ? &copy.formA : &copy.formB;
        // Form B follows all the form A indices: with 14 characters, form B of character 2 is
        // index 16.
        const NameKey chara = GetCharaKey(i + form * kCharaCount);
        for (std::int32_t& key : half->accessoryKeys)
          if (!MayWearAccessory(chara, static_cast<NameKey>(key))) key = 0;
      }
    SetCharaSaveRecord(i, &copy);
  }
}

int32_t TitleSceneTask(CTask* task) {
  TitleMenu* menu = GetTitleMenu();
  switch (task->GetWork()) {
    case kTitleStepStart:
    case kTitleStepLoad:
      HideLoadingIcon();
      LoadTitleUiAsset();
      OptionsQueueAsset();
      task->SetWork(kTitleStepWaitLoad);
      break;
    case kTitleStepWaitLoad:
      HideLoadingIcon();
      if (!LoaderIdle()) break;
      SysSaveWatchBegin(kSysSaveBank);
      menu->Load(CatIsLoaded(GetTitleUiAsset()) ? GetTitleUiAsset() : nullptr);
      OptionsLoad();
      // Drawing is attached only now, after the load, so neither callback can run on screens that
      // are not loaded.
      task->SetDraw(TitleSceneDraw);
      task->SetPostDraw(TitleScenePostDraw);
      task->SetWork(kTitleStepSaveWatch);
      break;
    case kTitleStepSaveWatch:
      SysSaveWatchCheck();
      task->SetWork(kTitleStepSaveWait);
      break;
    case kTitleStepSaveWait:
      if (IsSysSaveWatchIdle()) task->SetWork(kTitleStepAddOns);
      break;
    case kTitleStepAddOns:
      SysSaveWatchBegin(kSysSaveAddOns);
      StartAddOnNotice(task);
      task->SetWork(kTitleStepAddOnsDone);
      // Falls through so that a notice that is already done costs no extra frame.
      [[fallthrough]];
    case kTitleStepAddOnsDone:
      if (!IsAddOnNoticeDone()) break;
      ValidateCharaEquipment();
      SysSaveWatchCheck();
      task->SetWork(kTitleStepEquipment);
      break;
    case kTitleStepEquipment:
      if (!IsSysSaveWatchIdle()) break;
      RecheckCharaEquipment();
      task->SetWork(kTitleStepPause);
      break;
    case kTitleStepPause: task->SetWork(kTitleStepQuiet); break;
    case kTitleStepQuiet: task->SetWork(kTitleStepFadeIn); break;
    case kTitleStepFadeIn:
      g_title.idleTimer = 0.0f;
      StartFadeIn(2.0f * Fps(), 1.0f);
      menu->Open();
      TitleSound().play_bgm(kTitleBgm, 0);
      task->SetWork(kTitleStepFadingIn);
      break;
    case kTitleStepFadingIn:
      // The music starts again whenever it stopped once four seconds have passed.
      if (!TitleSound().is_bgm_playing() && g_title.idleTimer >= 4.0f * Fps()) TitleSound().play_bgm(kTitleBgm, 0);
      g_title.idleTimer += GetFrameStep();
      if (!IsScreenFadeClear()) break;
      task->SetWork(kTitleStepMenu);
      if (!TitleSound().is_bgm_playing()) TitleSound().play_bgm(kTitleBgm, 0);
      break;
    case kTitleStepMenu: task->SetWork(kTitleStepMenuWait); [[fallthrough]];
    case kTitleStepMenuWait:
      if (menu->IsFinished()) {
        task->SetWork(kTitleStepChoice);
        break;
      }
      // Idle return: only while the main menu waits for the player.
      if (menu->GetState() != TitleMenu::kMain) {
        g_title.idleTimer = 0.0f;
        break;
      }
      g_title.idleTimer += GetFrameStep();
      // Input is looked at only from four seconds on. At 60 frames per second a press at frame 200
      // goes unnoticed and the return still comes at frame 3840, while a button held at frame 240
      // starts the count again from 0.
      if (g_title.idleTimer >= 4.0f * Fps() && AnyInput()) g_title.idleTimer = 0.0f;
      if (g_idleReturn && g_title.idleTimer >= kTitleIdleSeconds * Fps()) {
        g_title.idleReplay = true;
        // kTitleStepIdleClosing waits for IsFinished, so the menu must be told to end here; it is
        // still stepped during the fade.
        menu->Finish();
        StartClosing(task, kSceneOpeningMovie, kTitleStepIdleClosing);
      }
      break;
    case kTitleStepChoice:
      task->SetWork(EvaluateChoice(task));
      // The frame that opens the options screen steps neither screen.
      if (task->GetWork() == kTitleStepOptions) {
        // Stored by hand because the early return skips the common assignment after the switch.
        g_title.step = kTitleStepOptions;
        return 0;
      }
      break;
    case kTitleStepClosing:
      // With 60 frames set by StartClosing, the first pass leaves 59 and the sixtieth reaches 0
      // and releases the screens.
      if (--g_title.fadeCountdown > 0) break;
      ReleaseScreens();
      g_title.idleReplay = false;
      EndScene(task);
      return 0;
    case kTitleStepOptions:
      if (!OptionsClosed()) break;
      GetMenuTitleUi()->StartOut();
      GetMenuTitleUi()->SetLayoutVisible(0, false);
      GetHelpWinUi()->Out();
      menu->Open();
      task->SetWork(kTitleStepMenuWait);
      break;
    case kTitleStepIdleClosing:
      if (!IsScreenFadeCovered() || !menu->IsFinished()) break;
      ReleaseScreens();
      EndScene(task);
      return 0;
    default: break;
  }
  g_title.step = task->GetWork();
  // Tests the step just entered, so the one frame skipped is the frame on which kTitleStepPause
  // hands over.
  if (task->GetWork() == kTitleStepQuiet) return 0;
  menu->Step();
  menu->Update(1.0f);
  OptionsStep();
  return 0;
}

int32_t TitleSceneDraw(CTask* task) {
  const std::int32_t step = task->GetWork();
  if (step <= kTitleStepWaitLoad || step == kTitleStepQuiet) return 0;
  if (step >= kTitleStepOptions && step != kTitleStepIdleClosing) {
    OptionsDraw();
    return 0;
  }
  GetTitleMenu()->Draw();
  return 0;
}

int32_t TitleScenePostDraw(CTask* task) {
  const std::int32_t step = task->GetWork();
  // The version line goes as soon as a choice is taken or the idle return begins, before the fade
  // ends.
  if (step >= kTitleStepFadingIn && step <= kTitleStepMenuWait) DrawTitleVersion();
  return 0;
}

int32_t TitleSceneExit(CTask*) {
  GetTitleMenu()->Release();
  OptionsRelease();
  SetInputMenuMode(0);
  ResetRegions3And4();
  if (g_title.idleReplay) StopSounds(true, true);
  ClearScreenFade();
  g_title.step = 0;
  return 0;
}

int32_t TitleSceneStart(CTask* task) {
  TitleSceneInit();
  task->SetEarlyUpdate(DoNothing)->SetMain(TitleSceneTask)->SetExit(TitleSceneExit);
  task->SetWork(kTitleStepStart);
  return 0;
}
