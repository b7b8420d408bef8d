#include "core/scene.h"

#include <cstring>

#include "core/config.h"
#include "base/log.h"
#include "core/scene_loader_task.h"
#include "core/task.h"
#include "core/timer.h"
#include "gamedata/boot_logo.h"
#include "gamedata/boot_scene.h"
#include "gamedata/seams_tasks.h"
#include "graphics/screen_quad.h"
#include "graphics/seams_screen_fade.h"
#include "movie/seams_tasks.h"
#include "net/seams_tasks.h"
#include "sound/seams_tasks.h"
#include "sysmenu/seams_tasks.h"
#include "ui/seams_tasks.h"

namespace {
int32_t g_current_scene = kSceneNone;
int32_t g_pending_request = kSceneRequestNone;
alignas(8) unsigned char g_scene_params[kTaskParamBytes] = {};
CTask* g_root = nullptr;
CTask* g_manager = nullptr;
}  // namespace

int32_t RequestScene(int32_t scene) {
  g_pending_request = scene;
  return scene;
}

bool IsSceneRequestPending() { return g_pending_request != kSceneRequestNone; }
int32_t GetPendingScene() { return g_pending_request; }
int32_t GetCurrentScene() { return g_current_scene; }
void* GetSceneParams() { return g_scene_params; }
CTask* GetSceneManagerTask() { return g_manager; }

void CreateRootSceneTask() {
  g_current_scene = kSceneNone;
  g_pending_request = 0;
  std::memset(g_scene_params, 0, sizeof g_scene_params);
  g_manager = nullptr;
  g_root = CreateRootTask(RootTaskMain);
  if (!g_root) LOG_ERROR("scene", "no task node for the root");
}

void KillRootTask() {
  if (g_root) g_root->Kill();
  g_root = nullptr;
  g_manager = nullptr;
}

int32_t RootTaskMain(CTask* root) {
  if (root->GetWork() == 0) {
    CreateSceneManagerTask(root);
    RequestScene(kSceneBoot);
    root->SetWork(1);
  }
  return 0;
}

void CreateSceneManagerTask(CTask* root) {
  g_root = root;
  g_manager = StartTask(root, SceneManagerMain, nullptr);
  if (!g_manager) LOG_ERROR("scene", "no task node for the scene manager");
  StartLoaderTask(root);
  CreateGameSystemTask(root);
}

int32_t SceneManagerMain(CTask* manager) {
  if (!IsSceneRequestPending()) AdvanceBootChain(manager);
  SceneSwitch(manager);
  return 0;
}

void AdvanceBootChain(CTask* manager) {
  int32_t s = manager->GetChildSignal();
  switch (g_current_scene) {
    case kSceneBoot:
      // A boot scene that ended by killing itself counts as done.
      if (s == 0 && !manager->GetFirstChild()) s = 1;
      if (s != 0) {
        manager->ClearChildSignal();
        RequestScene(kSceneLogo);
      }
      break;
    case kSceneLogo:
      if (s != 0) {
        manager->ClearChildSignal();
        RequestScene(IsOpeningMovieEnabled() ? kSceneOpeningMovie : kSceneTitle);
      }
      break;
    case kSceneTitle:
      if (s != 0) {
        manager->ClearChildSignal();
        RequestScene(s);  // the scene the player chose
      }
      break;
    case kSceneStory:
    case kSceneGallery:
    case kSceneOpeningMovie:
    case kSceneEndingMovie:  // back to the title like every other scene
    case kSceneMultiplayer:
    case kSceneOnlineRanking:
      if (s != 0) {
        manager->ClearChildSignal();
        RequestScene(kSceneTitle);
      }
      break;
    case kSceneGameEnd:
      RequestScene(kSceneTitle);
      break;
    default:
      break;
  }
}

void SceneSwitch(CTask* manager) {
  if (!IsSceneRequestPending()) return;
  manager->KillChildren();
  const int32_t request = g_pending_request;
  switch (request) {
    case kSceneBoot: StartBootScene(manager); break;
    case kSceneLogo: CreateChildTask(manager, LogoSceneMain, nullptr, g_scene_params); break;
    case kSceneTitle: CreateChildTask(manager, TitleSceneStart, nullptr, g_scene_params); break;
    case kSceneStory: StartStoryScene(manager); break;
    case kSceneMultiplayer: StartTask(manager, MultiplayerSceneMain, nullptr); break;
    case kSceneOnlineRanking: StartTask(manager, RankingSceneMain, nullptr); break;
    case kSceneGallery: StartTask(manager, GallerySceneMain, nullptr); break;
    case kSceneOpeningMovie: StartOpeningMovieProc(manager); break;
    case kSceneEndingMovie: StartEndingMovieProc(manager); break;
    case kSceneGameEnd: RequestGameEnd(1); break;
    default:
      // Unknown scenes restart at the logo from the next frame.
      LOG_WARN("scene", "unknown scene %d requested, starting the logo", request);
      RequestScene(kSceneLogo);
      return;
  }
  g_current_scene = request;
  g_pending_request = kSceneRequestNone;
  std::memset(g_scene_params, 0, sizeof g_scene_params);
}

// ------------------------------------------------------------ overlay task

namespace {

int32_t SystemEarlyUpdate(CTask*) {
  GetCommonUi()->Update(GetFrameStep());
  PlayTimeTick();
  NamedRectSamplePointer(GetNamedRectTable());
  return 0;
}

int32_t SystemMainUpdate(CTask*) {
  LogicalInputUpdate();
  UpdateScreenFade(GetFrameStep());
  EasyUiUpdate();
  AddOnNoticeUpdate();
  NotifyWinTick();
  SoundEngineUpdate();
  NamedRectStep(GetNamedRectTable());
  return 0;
}

int32_t SystemSceneDraw(CTask*) {
  if (!IsScreenFadeSuppressed()) DrawCrossFade();
  return 0;
}

int32_t SystemOverlayDraw(CTask*) {
  Set2DQuadRenderState();
  GetCommonUi()->Draw();
  DrawScreenFade();
  DrawLoadingIcon();
  NotifyWinDraw();
  AddOnNoticeDraw();
  SaveIconDraw(GetSaveIcon());
  NetPlayOverlayDraw();
  return 0;
}

}  // namespace

CTask* CreateGameSystemTask(CTask* root) {
  CTask* t = StartTask(root, SystemMainUpdate, SystemEarlyUpdate);
  if (!t) {
    LOG_ERROR("scene", "no task node for the system overlay");
    return nullptr;
  }
  t->SetDraw(SystemSceneDraw)->SetPostDraw(SystemOverlayDraw);
  t->SetPriority(kSystemTaskPriority);
  return t;
}
