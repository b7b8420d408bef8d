#include "sysmenu/sysmenu_module.h"

#include "asset/scene_loader_task.h"
#include "core/scene.h"
#include "core/task.h"
#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"
#include "movie/cmovie.h"
#include "sysmenu/boot_logo.h"
#include "sysmenu/boot_scene.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/gallery_scene.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/title_scene.h"

namespace {
void StartBoot(CTask* manager, void*) { StartBootScene(manager); }
void StartLogo(CTask* manager, void* params) { CreateChildTask(manager, LogoSceneMain, nullptr, params); }
void StartTitle(CTask* manager, void* params) { CreateChildTask(manager, TitleSceneStart, nullptr, params); }
void StartGallery(CTask* manager, void*) { StartTask(manager, GallerySceneMain, nullptr); }

LoadCtrl::NowLoading* Screen() { return GetNowLoadingScreen(); }
void ScreenInit() { Screen()->Init(); }
void ScreenRelease() { Screen()->Release(); }
void ScreenUpdate() { Screen()->Update(); }
void ScreenDraw() { Screen()->Draw(); }
void ScreenShow(bool on) { Screen()->SetActive(on); }
// The loading screen never holds the indicator and is always ready.
bool ScreenBusy() { return false; }
bool ScreenReady() { return true; }
std::uint32_t MoviePadTrigger() { return GetPadTrigger(); }
const LoadingScreenOps kNowLoading{ScreenInit, ScreenRelease, ScreenUpdate, ScreenDraw,
                                   ScreenShow, ScreenBusy,    ScreenReady};
}  // namespace

void RegisterSysmenuModule() {
  SetMovieHooks(GetMovieVolumeSetting, MoviePadTrigger);
  RegisterScene(kSceneBoot, StartBoot);
  RegisterScene(kSceneLogo, StartLogo);
  RegisterScene(kSceneTitle, StartTitle);
  RegisterScene(kSceneGallery, StartGallery);
  SetLoadingScreenOps(&kNowLoading);
  SetSaveLoadScreenOps(&kSaveLoadScreenOps);
}
