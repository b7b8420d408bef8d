/*
 * Connects the system menus to the rest of the program through function tables and hooks. One
 * registration call installs the scene starters, the loading and save screen operations, the
 * shared widgets' services and the hooks of the story, stage, adv and HUD code. Callers then reach
 * the single screen objects through small wrappers, which fetch the object when they are called
 * rather than when the table is built. Several tables are handed over by address and live as long
 * as the program. The stage and HUD hooks are instead copied out, changed and set back, so fields
 * not named here keep their values.
 */
#include "sysmenu/sysmenu_module.h"

#include "adv/adv_scene.h"
#include "asset/scene_loader_task.h"
#include "core/scene.h"
#include "core/task.h"
#include "gamedata/game_record.h"
#include "flow/story_scene.h"
#include "gamedata/system_record.h"
#include "hud/hud_neighbours.h"
#include "movie/cmovie.h"
#include "movie/movie_player.h"
#include "sysmenu/options_screen.h"
#include "sysmenu/tutorial_pages.h"
#include "sysmenu/boot_logo.h"
#include "sysmenu/boot_scene.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/gallery_scene.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/system_wait_handle.h"
#include "stage/stage_scene_hooks.h"
#include "sysmenu/title_scene.h"
#include "ui/common_ui.h"
#include "ui/ui_asset_groups.h"

namespace {
// The params are dropped here and in the gallery starter; the logo and title starters pass theirs
// on to the new task.
void StartBoot(CTask* manager, void*) { StartBootScene(manager); }
void StartLogo(CTask* manager, void* params) { CreateChildTask(manager, LogoSceneMain, nullptr, params); }
void StartTitle(CTask* manager, void* params) { CreateChildTask(manager, TitleSceneStart, nullptr, params); }
void StartGallery(CTask* manager, void*) { StartTask(manager, StartGalleryScene, nullptr); }

LoadCtrl::NowLoading* Screen() { return GetNowLoadingScreen(); }
void ScreenInit() { Screen()->Init(); }
void ScreenRelease() { Screen()->Release(); }
void ScreenUpdate() { Screen()->Update(); }
void ScreenDraw() { Screen()->Draw(); }
void ScreenShow(bool on) { Screen()->SetActive(on); }
// The loading screen never holds the indicator and is always ready.
bool ScreenBusy() { return false; }
bool ScreenReady() { return true; }
// The initialisers are positional, so their order must follow the fields of LoadingScreenOps.
// Init, release, update and draw share one signature, and swapping two of them would still
// compile.
const LoadingScreenOps kNowLoading{ScreenInit, ScreenRelease, ScreenUpdate, ScreenDraw,
                                   ScreenShow, ScreenBusy,    ScreenReady};

// The shared widgets' view of the game record: its unlock queue and the
// gallery flags of the system record.
bool UnlockEntry(int i, std::int32_t* kind, std::uint32_t* key) {
  // The range is checked before the lookup: with two notices queued, i = 2 or i = -1 gives null
  // without asking for an entry. On false, kind and key are left as the caller had them.
  const UnlockNotice* e = i >= 0 && i < GetUnlockNoticeCount() ? GetUnlockNoticeEntry(i) : nullptr;
  if (!e) return false;
  *kind = e->kind;
  *key = e->key;
  return true;
}
// The system wait handle is idle once its save is over, which its poll finds.
bool IsSystemWaitIdle() {
  SystemWaitHandle* handle = GetSystemWaitHandle();
  // Poll has to come before the idle test. The handle does not watch the save by itself: its busy
  // flag is cleared by Poll, so a caller that only asked IsIdle would wait on after the save had
  // ended.
  handle->Poll();
  return handle->IsIdle();
}

// The save screen's load asks for the common UI asset at the moment it runs, so the asset need not
// exist yet when this table is registered.
const CommonUiServices kCommonUiServices{.unlockCount = GetUnlockNoticeCount,
                                         .unlockEntry = UnlockEntry,
                                         .clearUnlocks = ClearUnlockNotices,
                                         .isGalleryEntryOpen = IsGalleryEntryOpen,
                                         .startSystemWait = [](int entry) { GetSystemWaitHandle()->Start(entry); },
                                         .isSystemWaitIdle = IsSystemWaitIdle,
                                         .saveLoadScreenInit = [] { GetSaveLoadScreen()->Init(); },
                                         .saveLoadScreenLoad = [] { GetSaveLoadScreen()->Load(GetCommonUiAsset()); },
                                         .saveLoadScreenStep = [] { GetSaveLoadScreen()->Update(); },
                                         .saveLoadScreenDraw = [] { GetSaveLoadScreen()->Draw(); },
                                         .saveLoadScreenRelease = [] { GetSaveLoadScreen()->Release(); }};

// What the story scene asks of the system menus.
const StoryScreenHooks kStoryScreens{
    .optionsInit = [] { GetConfigScreen()->Init(); },
    .optionsRelease = [] { GetConfigScreen()->Release(); },
    .optionsDraw = [] { GetConfigScreen()->Draw(); },
    .waitPoll = [] { GetSystemWaitHandle()->Poll(); },
    .waitIsIdle = [] { return GetSystemWaitHandle()->IsIdle(); },
    .waitUpdateTarget = [] { GetSystemWaitHandle()->UpdateTarget(); },
    .setNowLoadingKind = [](int kind, int value) { SetNowLoadingKind(kind, value); },
    .beginNowLoading = BeginNowLoading,
    .drawTutorialList = DrawTutorialList,
    .startEndingMovie = StartEndingMovieProc,
};
// The screens a quest's act menu and banners borrow: the options screen as
// the pause menu opens it, the tutorial viewer and the first-time pop-up.
void FillHudScreens() {
  // Work on a copy of the installed hooks, so that hooks set by other modules survive the write
  // back at the end.
  HudScreenHooks h = GetHudScreenHooks();
  h.configInit = [] { GetConfigScreen()->Init(); };
  h.configLoad = [] { GetConfigScreen()->Load(); };
  h.configRelease = [] { GetConfigScreen()->Release(); };
  h.configOpenFromPause = [](bool online) {
    ConfigScreenSetFromPause(true);
    GetConfigScreen()->Open(online, true, nullptr);
  };
  h.configIsClosed = [] { return GetConfigScreen()->IsClosed(); };
  // Closed at once; a closed screen is left as it is.
  h.configReset = [] {
    if (GetConfigScreen()->IsOpen()) GetConfigScreen()->ForceClose();
  };
  // One hook drives both halves of a frame: the screen first advances by dt, then Control runs on
  // the advanced state.
  h.configStep = [](float dt) {
    GetConfigScreen()->Update(dt);
    GetConfigScreen()->Control();
  };
  h.configDraw = [] { GetConfigScreen()->Draw(); };
  h.tutorialViewerOpen = [](int list) { return GetTutorialViewer()->Open(list); };
  h.tutorialViewerUpdate = [] { GetTutorialViewer()->Update(); };
  h.tutorialViewerIsClosed = [] { return GetTutorialViewer()->IsClosed(); };
  h.tutorialViewerDraw = [] { GetTutorialViewer()->Draw(); };
  h.tutorialPopupStart = [](int kind) { GetTutorialPopup()->Start(kind); };
  h.tutorialPopupUpdate = [] { GetTutorialPopup()->Update(); };
  h.tutorialPopupIsIdle = [] { return GetTutorialPopup()->IsIdle(); };
  h.tutorialPopupDraw = [] { GetTutorialPopup()->Draw(); };
  SetHudScreenHooks(h);
}

const AdvLoadingScreenHooks kAdvLoading{
    .setKind = [](int kind, int value) { SetNowLoadingKind(kind, value); },
    .begin = BeginNowLoading,
};
}  // namespace

// The tables passed by pointer are namespace constants, so the pointers stay valid after this
// returns.
void RegisterSysmenuModule() {
  RegisterScene(kSceneBoot, StartBoot);
  RegisterScene(kSceneLogo, StartLogo);
  RegisterScene(kSceneTitle, StartTitle);
  RegisterScene(kSceneGallery, StartGallery);
  SetLoadingScreenOps(&kNowLoading);
  SetSaveLoadScreenOps(&kSaveLoadScreenOps);
  SetCommonUiServices(&kCommonUiServices);
  SetStoryScreenHooks(&kStoryScreens);
  // The quest stage shows the loading screen while it loads.
  StageFlowHooks stage = GetStageFlowHooks();
  // Just these two fields change; the rest of the stage hooks go back as they were read.
  stage.setNowLoadingKind = [](int kind, int value) { SetNowLoadingKind(kind, value); };
  stage.beginNowLoading = BeginNowLoading;
  SetStageFlowHooks(stage);
  SetAdvLoadingScreenHooks(&kAdvLoading);
  FillHudScreens();
}
