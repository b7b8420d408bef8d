#pragma once
// The program's top level: the root task and, under it, the scene manager (one
// scene subtree at a time), the loader task and the system overlay task. A scene
// ends by signalling its parent; the manager turns the signal into the next scene
// by a fixed rule, kills the old scene and starts the new one in the same call.
#include <cstdint>

class CTask;

enum SceneId : int32_t {
  kSceneNone = 0,
  kSceneBoot = 1,
  kSceneLogo = 2,
  kSceneTitle = 3,
  kSceneStory = 4,
  kSceneMultiplayer = 5,
  kSceneOnlineRanking = 6,
  kSceneGallery = 7,
  kSceneOpeningMovie = 8,
  kSceneEndingMovie = 9,
  kSceneGameEnd = 10,
};

constexpr int32_t kSceneRequestNone = -1;
constexpr int32_t kSceneTableSize = 16;

// Starts a scene's task under the manager. `params` is the 64-byte block of
// GetSceneParams(); scenes that take no parameters ignore it.
using SceneStartFunction = void (*)(CTask* manager, void* params);
// The subsystem that owns a scene registers how it starts, from its own
// module's registration function; the numbers are the ones data and callers
// use. Registering a number again replaces the entry. The game-end scene
// (10) is the engine's own: it asks the shell to end.
void RegisterScene(int32_t scene, SceneStartFunction start);
// Whether the logo is followed by the opening movie; without a registered
// answer it is.
void SetOpeningMovieCheck(bool (*enabled)());
// The scene the boot hands over to once everything is loaded: the logo.
// Whole-game tests name another registered scene (the title) so that they
// start there without playing the logos and the opening movie; kSceneLogo
// returns to the game's own chain.
void SetSceneAfterBoot(int32_t scene);

// The system overlay task's four passes (early update, update, scene draw,
// overlay draw). They call into many subsystems in a fixed order, so the
// shell composes them; a pass left null does nothing.
struct SystemTaskPasses {
  int32_t (*earlyUpdate)(CTask*);
  int32_t (*update)(CTask*);
  int32_t (*sceneDraw)(CTask*);
  int32_t (*overlayDraw)(CTask*);
};
void SetSystemTaskPasses(const SystemTaskPasses& passes);
// Starts the loader task beside the scene manager; the asset layer registers it.
void SetLoaderTaskStarter(CTask* (*start)(CTask* parent));
constexpr int32_t kSystemTaskPriority = 0x7fffffff;  // after every other task

// Current scene 0, pending request 0, parameters cleared, root created with
// RootTaskMain as its update pass 1.
void CreateRootSceneTask();
// Ends every task of the tree (exit callbacks run).
void KillRootTask();

// Stores the pending request (-1 clears it); returns the value.
int32_t RequestScene(int32_t scene);
bool IsSceneRequestPending();
int32_t GetPendingScene();
int32_t GetCurrentScene();
// The 64-byte block handed to the logo and title scenes; cleared after each switch.
void* GetSceneParams();

int32_t RootTaskMain(CTask* root);
void CreateSceneManagerTask(CTask* root);
CTask* GetSceneManagerTask();
int32_t SceneManagerMain(CTask* manager);
// Turns the current scene's signal into a request for the next scene.
void AdvanceBootChain(CTask* manager);
// Kills the old scene and starts the requested one under the manager.
void SceneSwitch(CTask* manager);
// The shared per-frame services, run after every scene in every pass.
CTask* CreateGameSystemTask(CTask* root);
