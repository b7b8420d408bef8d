#pragma once
// What the quest stage scene asks of the modules above it: the flows (the
// scene pack, the action cats' area and save requests), the party and the
// enemies, and the HUD. Each module fills its set when it registers; an
// unfilled entry answers as a stage without that module would: no party and
// no enemies, a HUD that is done at once, nothing saved.
#include <cstdint>

class CameraManager;
struct CatSlot;
struct StageSetupBlocks;

struct StageFlowHooks {
  // The "BOOTSTRAP_ACT" area made ready for load kind 14; its cats released
  // and its heaps reset.
  void (*setUpActionArea)() = nullptr;
  void (*releaseActionCats)() = nullptr;
  // The current quest's ("STAGE", name) pack into the scene pool's "SCENE"
  // cat (area "SCENE_MEM"); released with its area.
  bool (*queueScenePack)() = nullptr;
  void (*releaseScenePack)() = nullptr;
  const CatSlot* (*sceneCat)() = nullptr;
  void (*requestGameSave)() = nullptr;
  void (*requestSystemSave)(std::int32_t kind) = nullptr;
  void (*setAppModeFlag)(std::int32_t value) = nullptr;
  // The loading screen: its kind (2 with a character form, 3 online) and the
  // start of its parts once the stage's loads are queued.
  void (*setNowLoadingKind)(int kind, int value) = nullptr;
  void (*beginNowLoading)() = nullptr;
};

struct StagePartyHooks {
  // Party and enemy manager back to their empty state (stage reset).
  void (*reset)() = nullptr;
  // Load step 0: the party's effect packages and its roster (what the party
  // members load is queued here).
  void (*registerEffectPackages)() = nullptr;
  void (*buildRoster)() = nullptr;
  // Ready step 4: the loaded character data attached to the members.
  void (*attachData)() = nullptr;
  // Stage build: the party characters made; then placed from the start
  // positions and started once the stage objects are wired.
  void (*create)(CameraManager* camera) = nullptr;
  void (*placeAndStart)() = nullptr;
  // Update pass 1: the party's time step, each of the 4 slots, the update
  // shared by the party; update pass 2: the late update.
  void (*storeStep)(float step) = nullptr;
  void (*slotPass1)(int slot) = nullptr;
  void (*sharedUpdate)() = nullptr;
  void (*lateUpdate)() = nullptr;
  void (*release)() = nullptr;
  // Hit-stop, kept by the characters.
  void (*resetHitStop)() = nullptr;
  void (*updateHitStop)() = nullptr;
  // Enemies: the manager's frame work, the motion step of one of its 44 body
  // slots (run on the stage's worker thread) and its end and release.
  void (*updateEnemies)(float step) = nullptr;
  void (*lateUpdateEnemies)() = nullptr;
  void (*enemySlotMotion)(int slot, float step) = nullptr;
  void (*endEnemies)() = nullptr;
  void (*releaseEnemies)() = nullptr;
};

struct StageHudHooks {
  void (*reset)(CameraManager* camera) = nullptr;
  void (*queueLayouts)() = nullptr;
  void (*prepareField)() = nullptr;
  void (*resetPanels)() = nullptr;
  void (*clearMarkers)() = nullptr;
  void (*update)() = nullptr;
  void (*lateUpdate)() = nullptr;
  void (*draw)() = nullptr;
  void (*debugOverlay)() = nullptr;
  void (*release)() = nullptr;
};

void SetStageFlowHooks(const StageFlowHooks& hooks);
const StageFlowHooks& GetStageFlowHooks();
void SetStagePartyHooks(const StagePartyHooks& hooks);
const StagePartyHooks& GetStagePartyHooks();
void SetStageHudHooks(const StageHudHooks& hooks);
const StageHudHooks& GetStageHudHooks();

// Calls a hook when it is filled.
template <class Hooks, class F, class... A>
void CallStageHook(const Hooks& hooks, F Hooks::*entry, A... args) {
  if (hooks.*entry) (hooks.*entry)(args...);
}
