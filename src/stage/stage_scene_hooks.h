#pragma once
// What the quest stage scene asks of the modules above it: the flows (the
// scene pack, the action cats' area and save requests), the party and the
// enemies, and the HUD. Each module fills its set when it registers; an
// unfilled entry answers as a stage without that module would: no party and
// no enemies, a HUD that is done at once, nothing saved.
#include <cstdint>

#include "core/math.h"

class CameraManager;
class CCast;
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
  // The action cats the stage objects take their models from: the common
  // one ("ASSET_ACTCOM"), the pickup items' ("ACTITEM") and the shared
  // "COMMON" pack. Unfilled or not loaded: null, and nothing is found there.
  const CatSlot* (*actionCommonCat)() = nullptr;
  const CatSlot* (*actionItemCat)() = nullptr;
  const CatSlot* (*commonCat)() = nullptr;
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
  // Ready step 3: the stage's enemy appearance block read and each enemy
  // kind it names requested (the stage's name for the log).
  void (*loadEnemyScenes)(const void* block, std::int32_t size, const char* stageName) = nullptr;
  // Enemies: the manager's frame work, the motion step of one of its 44 body
  // slots (run on the stage's worker thread) and its end and release.
  void (*updateEnemies)(float step) = nullptr;
  void (*lateUpdateEnemies)() = nullptr;
  void (*enemySlotMotion)(int slot, float step) = nullptr;
  void (*endEnemies)() = nullptr;
  void (*releaseEnemies)() = nullptr;
  void (*disableEnemyBrains)() = nullptr;

  // Play control. The in-action pad action (6-11; -1 none).
  int (*decodePadAction)() = nullptr;
  // The field pad frozen and the input state cleared; the freeze lifted.
  // Unfilled: the pad layer's own freeze and unfreeze.
  void (*resetPadInput)() = nullptr;
  void (*unfreezeInput)() = nullptr;
  void (*cameraHandOff)() = nullptr;
  void (*playLocalActionVoice)(int n) = nullptr;
  // Offline the party's own test; online every active member reports down.
  bool (*isAllDown)() = nullptr;
  // The characters' records written back into the game data; the in-action
  // option switches read again; the party's end of the quest.
  void (*writeRecords)() = nullptr;
  void (*reapplyOptions)() = nullptr;
  void (*endQuest)() = nullptr;
  // The highest max combo among the party's characters.
  int (*bestCombo)() = nullptr;
  void (*setDemoMode)(int mode) = nullptr;
  void (*setDemoFlag)(bool on) = nullptr;
  void (*skipLocalDemo)() = nullptr;
  // The character whose demo request is due this frame (party member 0
  // first, else the enemy body the enemies reported), its first request bit
  // (0-2; -1 none), clearing it, and its invulnerability in frames.
  CCast* (*demoCandidate)() = nullptr;
  int (*firstDemoBit)(CCast* character) = nullptr;
  void (*clearDemoBit)(CCast* character, int bit) = nullptr;
  void (*setInvincibleTime)(CCast* character, float frames) = nullptr;
  // Everything but `object` held still; released.
  void (*startHitStop)(const void* object, float factor, float frames) = nullptr;
  void (*endHitStop)() = nullptr;
  // Online: the party member's 56-byte state out, a member's state applied
  // to its slot, and whether a party slot is in use (unfilled: the first
  // GetPartySize slots).
  void (*copyState)(unsigned char* out) = nullptr;
  void (*applyState)(const unsigned char* state, int slot) = nullptr;
  bool (*slotIsActive)(int slot) = nullptr;
  // Pickup items: the local player's character (unfilled or null: items
  // wait where they are), the point collected items fly to (false: none),
  // the character's common effect and action voice on a pickup, and the time
  // scale of stage objects (unfilled: 1).
  CCast* (*localPlayer)() = nullptr;
  bool (*pickupPoint)(Vec4* out) = nullptr;
  void (*playCommonEffect)(CCast* character, int kind) = nullptr;
  void (*playActionVoice)(CCast* character, int row, int priority) = nullptr;
  float (*objectTimeScale)(const void* object) = nullptr;
};

struct StageHudHooks {
  void (*reset)(CameraManager* camera) = nullptr;
  void (*queueLayouts)() = nullptr;
  void (*prepareField)() = nullptr;
  void (*resetPanels)() = nullptr;
  void (*clearMarkers)() = nullptr;
  // First update pass (the banners' step), second update pass, draw pass.
  void (*update)() = nullptr;
  void (*lateUpdate)() = nullptr;
  void (*draw)() = nullptr;
  void (*debugOverlay)() = nullptr;
  void (*release)() = nullptr;
  // The quest's counters back to zero (the run task's start, before loading).
  void (*resetCounters)() = nullptr;
  // True while the HUD is in any mode but play. Unset: never busy.
  bool (*isBusy)() = nullptr;
  // The start sequence: the HUD's quest set-up mode, the 3-2-1 banner, the
  // START banner once 3-2-1 has ended (true when it began), whether play may
  // start, whether START has left the screen, and play mode once it does.
  // Unset: nothing shown, every wait is over at once.
  void (*playLayout)() = nullptr;
  void (*startCountdown)() = nullptr;
  bool (*countdownDone)() = nullptr;
  bool (*startDone)() = nullptr;
  bool (*isReady)() = nullptr;
  void (*inPlayMode)() = nullptr;
  // The quest's end: CLEAR (with the online count-down after it) and GAME
  // OVER with their waits, then the result screens.
  void (*startClearBanner)() = nullptr;
  bool (*clearBannerDone)() = nullptr;
  void (*startGameOver)() = nullptr;
  bool (*gameOverDone)() = nullptr;
  void (*startResults)() = nullptr;
  bool (*resultsDone)() = nullptr;
  // The pause menu: opened on the menu action or on a shortcut page (the
  // stage's actions 3 chat, 4 quest information, 6 command list); whether
  // its choice is ready, the choice (0 none, 1 resume, 2 view camera,
  // 8 retire, 10 tutorial), forgetting it, and play again.
  void (*openMenu)() = nullptr;
  void (*openMenuPage)(int action) = nullptr;
  bool (*menuChosen)() = nullptr;
  std::int32_t (*menuChoice)() = nullptr;
  void (*forgetChoice)() = nullptr;
  void (*returnToPlay)() = nullptr;
  // Before the view camera: the menu and its sub-screens closed at once.
  void (*closePlayWidgets)() = nullptr;
  // Before the view camera and the tutorial viewer: the item window closed
  // (resetMenuState) and its request, pad block and overlay ended
  // (clearItemWindowState).
  void (*resetMenuState)() = nullptr;
  void (*clearItemWindowState)() = nullptr;
  // The view phase and the tutorial viewer (open answers whether it opened).
  void (*openPauseView)() = nullptr;
  void (*closePauseView)() = nullptr;
  void (*updatePauseView)() = nullptr;
  bool (*openHelp)() = nullptr;
  void (*updateHelp)() = nullptr;
  bool (*helpClosed)() = nullptr;
  // The item window on the item command: false when the HUD refuses it.
  bool (*openItemWindow)() = nullptr;
  bool (*isItemUseMenuOpen)() = nullptr;
  // The objective's remaining count on the map, and the voice caption drawn
  // after the HUD in every frame (also in event phases).
  void (*setGoalCounter)(bool shown, std::int32_t remaining) = nullptr;
  void (*drawVoiceCaption)() = nullptr;
  // The quest's own progress count (goal type 2); unfilled 0. The support
  // cut-in's HUD part reset.
  int (*questTargetDone)() = nullptr;
  void (*resetSupportCutIn)() = nullptr;
  // The quest notice a barrier's end shows (unfilled: nothing shown).
  void (*showQuestNotice)() = nullptr;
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

// A hook's answer, or `otherwise` when it is not filled.
template <class Hooks, class R, class... P, class... A>
R AskStageHook(const Hooks& hooks, R (*Hooks::*entry)(P...), R otherwise, A... args) {
  return hooks.*entry ? (hooks.*entry)(args...) : otherwise;
}
