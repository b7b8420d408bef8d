/*
 * Runs the program's scenes one after another under a manager task. The root's first update
 * creates the manager, the optional loader task and the system overlay, then requests the boot
 * scene. On each update the manager turns a finished scene's signal into a request, unless one is
 * already pending, and SceneSwitch carries the request out through the table filled by
 * RegisterScene. The pending request and the parameter block are shared state: callers fill them
 * before a switch, and the switch clears them.
 */
#include "core/scene.h"

#include <cstring>

#include "base/log.h"
#include "core/config.h"
#include "core/task.h"

namespace {
int32_t g_current_scene = kSceneNone;
int32_t g_pending_request = kSceneRequestNone;
alignas(8) unsigned char g_scene_params[kTaskParamBytes] = {};
CTask* g_root = nullptr;
CTask* g_manager = nullptr;
SceneStartFunction g_scene_table[kSceneTableSize] = {};
bool (*g_opening_movie_enabled)() = nullptr;
int32_t g_scene_after_boot = kSceneLogo;
SystemTaskPasses g_system_passes = {};
CTask* (*g_start_loader_task)(CTask* parent) = nullptr;
}  // namespace

void RegisterScene(int32_t scene, SceneStartFunction start) {
  // Accepts 1 to 15 except 10, because SceneSwitch handles the game end itself before it looks at
  // a table entry.
  if (scene <= kSceneNone || scene >= kSceneTableSize || scene == kSceneGameEnd) {
    LOG_ERROR("scene", "scene %d cannot be registered", scene);
    return;
  }
  g_scene_table[scene] = start;
}

void SetOpeningMovieCheck(bool (*enabled)()) { g_opening_movie_enabled = enabled; }
void SetSceneAfterBoot(int32_t scene) { g_scene_after_boot = scene; }

void SetSystemTaskPasses(const SystemTaskPasses& passes) { g_system_passes = passes; }
void SetLoaderTaskStarter(CTask* (*start)(CTask* parent)) { g_start_loader_task = start; }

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
  // 0 is not kSceneRequestNone, so this already counts as pending. RootTaskMain replaces it with
  // the boot scene before the manager runs.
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
  // The work word makes this a one-time step: it is 0 on a new node and 1 after the first update.
  if (root->GetWork() == 0) {
    CreateSceneManagerTask(root);
    RequestScene(kSceneBoot);
    root->SetWork(1);
  }
  return 0;
}

// The loader starter and the overlay passes are read here once, so both must be registered before
// the root's first update.
void CreateSceneManagerTask(CTask* root) {
  g_root = root;
  g_manager = StartTask(root, SceneManagerMain, nullptr);
  if (!g_manager) LOG_ERROR("scene", "no task node for the scene manager");
  if (g_start_loader_task) g_start_loader_task(root);
  CreateGameSystemTask(root);
}

int32_t SceneManagerMain(CTask* manager) {
  // An explicit request takes precedence over the rule for the current scene. A request made by
  // AdvanceBootChain is carried out by the SceneSwitch call just below.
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
        RequestScene(g_scene_after_boot);
      }
      break;
    case kSceneLogo:
      if (s != 0) {
        manager->ClearChildSignal();
        const bool movie = !g_opening_movie_enabled || g_opening_movie_enabled();
        RequestScene(movie ? kSceneOpeningMovie : kSceneTitle);
      }
      break;
    case kSceneTitle:
      if (s != 0) {
        manager->ClearChildSignal();
        // The title's signal value is itself a scene number: 4 starts the story, 10 ends the game.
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
    // Needs no signal, since the game end starts no task that could send one.
    case kSceneGameEnd: RequestScene(kSceneTitle); break;
    default: break;
  }
}

void SceneSwitch(CTask* manager) {
  if (!IsSceneRequestPending()) return;
  // Exit callbacks of the old scene run here, before the request is read, so a request they make
  // replaces the earlier one. The nodes are also free again before the new scene needs them.
  manager->KillChildren();
  const int32_t request = g_pending_request;
  // The range test comes first so that an unknown number never indexes the table.
  SceneStartFunction start = request > kSceneNone && request < kSceneTableSize ? g_scene_table[request] : nullptr;
  if (request == kSceneGameEnd) {
    RequestGameEnd(1);
  } else if (start) {
    start(manager, g_scene_params);
  } else {
    // Unknown scenes restart at the logo from the next frame.
    LOG_WARN("scene", "unknown scene %d requested, starting the logo", request);
    // Returns early, so the current scene number and the parameters stay as they were although the
    // old scene's tasks are gone.
    RequestScene(kSceneLogo);
    return;
  }
  g_current_scene = request;
  // Cleared after the start function has run, so a scene requested from inside it is lost. The
  // parameters go too: a scene that needs them later must copy them while starting.
  g_pending_request = kSceneRequestNone;
  std::memset(g_scene_params, 0, sizeof g_scene_params);
}

// ------------------------------------------------------------ overlay task

namespace {
int32_t NoPass(CTask*) { return 0; }
}  // namespace

CTask* CreateGameSystemTask(CTask* root) {
  const SystemTaskPasses& p = g_system_passes;
  // The argument order is update pass 2, then pass 1, hence update before earlyUpdate.
  CTask* t = StartTask(root, p.update ? p.update : NoPass, p.earlyUpdate ? p.earlyUpdate : NoPass);
  if (!t) {
    LOG_ERROR("scene", "no task node for the system overlay");
    return nullptr;
  }
  t->SetDraw(p.sceneDraw ? p.sceneDraw : NoPass)->SetPostDraw(p.overlayDraw ? p.overlayDraw : NoPass);
  t->SetPriority(kSystemTaskPriority);
  return t;
}
