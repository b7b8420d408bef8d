/*
 * Runs a quest from loading to teardown with two nested tasks. The outer task steps the first load
 * and then starts the run task, which reads the scene pack, builds the stage, and updates and
 * draws it until the stage state turns to results or abandoned. A finished run signals the outer
 * task, which signals its own parent. Both tasks work on one static scene object. Within a frame,
 * pass 1 moves the stage, pass 2 animates it and takes the copies that the draw callbacks read on
 * the display thread.
 */
#include "stage/quest_stage.h"

#include <atomic>
#include <cmath>

#include "asset/load_queue.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "core/task.h"
#include "core/thread.h"
#include "core/timer.h"
#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "gamedata/stage_settings.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/field_effects.h"
#include "graphics/screen_blur.h"
#include "graphics/screen_fade.h"
#include "graphics/scene_shader_constants.h"
#include "graphics/screen_wipe.h"
#include "graphics/shader_selection.h"
#include "sound/action_voice.h"
#include "sound/positional_sound.h"
#include "sound/quest_music.h"
#include "sound/sound_engine.h"
#include "sound/sound_layer.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/field_collision.h"
#include "stage/field_ctrl.h"
#include "stage/field_environment.h"
#include "stage/field_object_ctrl.h"
#include "stage/item_ctrl.h"
#include "stage/online_stage.h"
#include "stage/quest_field_pack.h"
#include "stage/quest_flow.h"
#include "stage/quest_state.h"
#include "stage/shot.h"
#include "stage/slow_motion.h"
#include "stage/stage_scene_hooks.h"

namespace {

constexpr int kCastCapacity = 128;
constexpr int kAttackCapacity = 128;
constexpr int kEnemySlots = 44;
constexpr int kPartySlots = 4;
// This is a mask, not a bit index: a request ORs in 2, so 0 becomes 2, and clearing ANDs with ~2
// and leaves the other bits alone.
constexpr std::uint32_t kCaptureRequestBit = 2;

// Outer task work: 1 loading, 3 running. Run task work: 1 getting ready,
// 2 running, 4 ending, 5 closing, 6 signalling.
enum : std::int32_t { kOuterLoading = 1, kOuterRunning = 3 };
enum : std::int32_t { kRunReady = 1, kRunRunning = 2, kRunEnding = 4, kRunClosing = 5, kRunSignal = 6 };

// The time step handed to the enemy motion worker. StageRunPass1 writes it before the worker
// starts and joins the worker later in the same pass, so it does not change while it is being
// read.
struct EnemyWork {
  float step = 0;
};

struct StageScene {
  bool built = false;
  bool loadingScreen = false;
  // Two step machines use this in turn: StageLoadStep takes it from 0 to 2, then StageReadyStep
  // takes it from 0 to 8.
  std::uint32_t loadStep = 0;
  std::int32_t lateUpdates = 0;
  // Atomic because the draw reads it on the display thread while the update side sets and clears
  // it.
  std::atomic<bool> fieldReady{false};
  std::atomic<std::uint32_t> requests{0};
  // -1 means no motion job is outstanding; 0 or more is a job that has to be joined before the
  // slot is reused.
  ThreadSlot worker = -1;
  EnemyWork enemyWork;
  StageSetupBlocks setup{};
  CFadeInst fade;
  // The eye the positional sounds measure from; written in update pass 2.
  Vec3 listenerEye{0, 0, 0};
  // The camera the draw culls and sorts with: a copy of the active camera
  // taken in update pass 2, under the frame-data lock. The camera manager
  // moves the live camera in update pass 1, alongside the draw.
  CCamera drawCamera;
};

// The draw's copy of the active camera, refreshed under the frame-data lock.
const CCamera* SnapDrawCamera();

// The single instance lives as long as the program, so the addresses given out for the listener
// eye, the draw camera and the enemy work stay valid. It also keeps its values from one stage to
// the next, which is why start-up and teardown reset its fields one by one.
StageScene& Scene() {
  static StageScene scene;
  return scene;
}

const StageFlowHooks& Flow() { return GetStageFlowHooks(); }
const StagePartyHooks& Party() { return GetStagePartyHooks(); }
const StageHudHooks& Hud() { return GetStageHudHooks(); }
CameraManager& Camera() { return GetGameCameraManager(); }
CFieldCtrl& Field() { return GetStageFieldCtrl(); }
CFieldObjectCtrl& Objects() { return GetStageFieldObjectCtrl(); }

// ---- reset and start-up ----

void StageReset() {
  StageScene& s = Scene();
  PrepareFieldPack();
  ResetQuestTimer();
  ResetDownStopwatch();
  ClearQuestResults();
  RebuildItemSlots();
  SnapshotItemStock();
  ClearAllPending();
  RecordPartySize();
  CallStageHook(Flow(), &StageFlowHooks::setUpActionArea);
  s.fade.Reset();
  ClearStageFlags();
  s.worker = -1;
  CallStageHook(Party(), &StagePartyHooks::reset);
  BeginStageEffects();
  s.requests.store(0);
  StageStartField(&Field(), &Objects());
  SetCameraManager(&Camera());
  AttachSoundCamera(&s.listenerEye);
  CallStageHook(Hud(), &StageHudHooks::reset, &Camera());
}

void StagePrepare() {
  StageScene& s = Scene();
  s.built = false;
  ResetSceneRegions();
  // QueueFieldPack loads into this area by name, so it is made before any load is queued;
  // StageExit destroys it.
  FindOrCreateAreaWrap("FIELD_MEM");
  StageReset();
  s.loadStep = 0;
  s.lateUpdates = 0;
  SetInputMenuMode(0);
  CallStageHook(Flow(), &StageFlowHooks::setAppModeFlag, 1);
  CallStageHook(Flow(), &StageFlowHooks::requestGameSave);
  CallStageHook(Flow(), &StageFlowHooks::requestSystemSave, 0);
}

void StageInitManagers() {
  Camera().Init();
  Scene().setup = StageSetupBlocks{};
  GetEventCtrl().Reset();
  GetEventCtrl().SetCamera(&Camera());
  SetQuestOutcome(kQuestRunning);
  ResetOnlineStage();
}

void StageStartUp() {
  ResetStagePhases();
  StageInitManagers();
  GetBlur().Stop();
  StopScreenWipe();
  if (!InitCastLists(kCastCapacity, kAttackCapacity)) LOG_ERROR("stage", "the cast lists could not be made");
  if (!GetItemCtrl().Init(CItemCtrl::kStageCapacity)) LOG_ERROR("stage", "the stage's pickup items could not be made");
  SetCastListsCamera(SnapDrawCamera());
  ShotPoolResetGlobals();
  // Set last, because StageEnd tears down only what has been marked as built here.
  Scene().built = true;
}

// ---- teardown ----

void StageEnd() {
  StageScene& s = Scene();
  // Both the run task's exit and the outer task's exit come through here. The first call clears
  // the flag at its end, so the second one returns without releasing anything twice.
  if (!s.built) return;
  ResetActionVoicePlayers();
  EndStageEffects();
  CallStageHook(Party(), &StagePartyHooks::endEnemies);
  // The field stops being drawn and answering queries before it goes.
  s.fieldReady.store(false);
  // The camera and the stage-wide field pointers let go before StageEndField, so no query reaches
  // a field that is being taken down.
  Camera().SetStage(nullptr);
  SetFieldCtrl(nullptr);
  SetFieldObjectCtrl(nullptr);
  StageEndField(&Field(), &Objects());
  ReleaseFieldPack();
  ReleaseCastLists();
  GetEventCtrl().Release();
  // The setup blocks and the events were read from the scene pack, so both are dropped before the
  // pack is released.
  s.setup = StageSetupBlocks{};
  CallStageHook(Flow(), &StageFlowHooks::releaseScenePack);
  GetEventCtrl().Reset();
  StageResetField(&Field(), &Objects());
  GetItemCtrl().ClearFieldItems();
  KillAllEffects();
  RegionReset(5);
  CancelSlowMotion();
  SetTimeScale2(1.0f);
  ShotPoolFree();
  s.built = false;
}

// Gives back what StageReset and the outer load set up. Unlike StageEnd it does not test the built
// flag, so it also cleans up when the stage is left before a run was started.
void StageRelease() {
  CallStageHook(Flow(), &StageFlowHooks::releaseActionCats);
  ResetPositionalSounds();
  // The eye stops being placed: distances are no longer measured from it.
  AttachSoundCamera(nullptr);
  Camera().Release();
  CallStageHook(Hud(), &StageHudHooks::release);
  CallStageHook(Party(), &StagePartyHooks::releaseEnemies);
  CallStageHook(Party(), &StagePartyHooks::release);
  ReleaseFieldPackAll();
  GetItemCtrl().Release();
  EndStageScreenEffects();
  StageExitField();
  ResetSlowMotionRestoringScale();
  SetActionVoiceMute(false);
  ReleaseActionCueSheets();
}

// ---- loading ----

// 2 when done.
bool StageLoadStep() {
  // The caller ignores the result; StageWorkMachine sees the end of the load by loadStep reaching
  // 2. Step 0 queues the loads in one call and step 1 waits for the loader, so the sound bank and
  // the items' PostLoad come only after their data.
  StageScene& s = Scene();
  switch (s.loadStep) {
    case 0:
      s.loadingScreen = true;
      BeginLoadPhase();
      StartFadeIn(15.0f, 1.0f);
      CallStageHook(Flow(), &StageFlowHooks::setNowLoadingKind, 2, GetPartySlotForm(0));
      QueueLoadRequestKind(kLoadActionCats);
      CallStageHook(Hud(), &StageHudHooks::queueLayouts);
      LoadActionSeCueSheet();
      CallStageHook(Party(), &StagePartyHooks::registerEffectPackages);
      RequestStageEffectSets();
      CallStageHook(Party(), &StagePartyHooks::buildRoster);
      s.loadStep = 1;
      return false;
    case 1:
      if (!LoaderIdle()) return false;
      SetActionSeBank();
      GetItemCtrl().PostLoad();
      s.loadStep = 2;
      return true;
    default: return true;
  }
}

// Fills the setup blocks used later: block 1 builds the field objects, block 2 the enemy scenes
// and block 3 the events. Without a scene pack the setup stays as StageInitManagers cleared it.
void StageReadSetup() {
  StageScene& s = Scene();
  const CatSlot* scene = Flow().sceneCat ? Flow().sceneCat() : nullptr;
  if (!scene) {
    LOG_ERROR("stage", "the stage's scene pack is not loaded");
    return;
  }
  ReadStageSettings(scene, &s.setup);
}

// True once the stage is ready to build. A step that does not end the frame
// goes straight on with the next.
bool StageReadyStep() {
  // A step that queues loads returns false, and the step after it waits for an idle loader. For
  // example, the first call runs steps 0 and 1, queues the scene pack and returns with loadStep 2;
  // a later call finds the loader idle, reads the setup in step 2, queues the enemy scenes in step
  // 3 and returns with loadStep 4.
  StageScene& s = Scene();
  for (;;) {
    switch (s.loadStep) {
      case 0:
        // StageLoadStep normally has the loading screen up already, so its kind is not set a
        // second time.
        if (!s.loadingScreen) CallStageHook(Flow(), &StageFlowHooks::setNowLoadingKind, 2, 0);
        BeginLoadPhase();
        s.loadStep = 1;
        continue;
      case 1:
        if (!Flow().queueScenePack || !Flow().queueScenePack())
          LOG_ERROR("stage", "the stage's scene pack was not queued");
        s.loadStep = 2;
        return false;
      case 2:
        if (!LoaderIdle()) return false;
        StageReadSetup();
        s.loadStep = 3;
        continue;
      case 3: {
        const QuestRecord* quest = GetQuestRecord(GetQuestIndex());
        CallStageHook(Party(), &StagePartyHooks::loadEnemyScenes, s.setup.blocks[2], s.setup.sizes[2],
                      quest ? static_cast<const char*>(quest->name) : "stage");
        s.loadStep = 4;
        return false;
      }
      case 4:
        if (!LoaderIdle()) return false;
        CallStageHook(Party(), &StagePartyHooks::attachData);
        s.loadStep = 5;
        continue;
      case 5:
        LoadEnemyEffectSets();
        // The result is not checked here: a pack that was not queued reaches StageBuild as a null
        // cat.
        QueueFieldPack();
        s.loadStep = 6;
        return false;
      case 6:
        if (!LoaderIdle()) return false;
        s.loadStep = 7;
        continue;
      case 7:
        EndLoadPhase();
        s.fade.FadeOut(0.0f, 1.0f);
        s.loadingScreen = false;
        CallStageHook(Flow(), &StageFlowHooks::beginNowLoading);
        s.loadStep = 8;
        continue;
      default: return LoaderIdleAndScreenReady();
    }
  }
}

// Called after the field is built and the party hook has created its casts, because the events,
// items, shots and cameras are all handed the field here. A null quest record is allowed; the
// readers then get a null name.
void StageWireObjects() {
  StageScene& s = Scene();
  CFieldCtrl& field = Field();
  const QuestRecord* quest = GetQuestRecord(GetQuestIndex());
  GetEventCtrl().Read(StageEventContext{s.setup.blocks[3], s.setup.sizes[3], &field, quest ? quest->name : nullptr});
  GetEventCtrl().PostRead();
  Objects().Build(s.setup.blocks[1], s.setup.sizes[1], &Camera(), quest ? quest->name : nullptr);
  GetItemCtrl().SetField(&field);
  CallStageHook(Party(), &StagePartyHooks::placeAndStart);
  if (!ShotPoolAlloc()) LOG_ERROR("stage", "no memory for the stage's shot records; the stage fires no shots");
  ShotPoolSetField(&field);
  ShotPoolSetCamera(&Camera());
  // The cameras keep their eyes out of the field's walls, floors and
  // ceilings through the field manager's sweeps.
  Camera().SetStage(&field);
  Camera().AutoSelectMode(false);
}

void StageBuild() {
  // The field pack's models become the field's parts and its collision data
  // the stage's; the field answers the stage's ground and wall queries from
  // here on. It is drawn once the start phase says it is ready.
  CFieldCtrl& field = Field();
  if (!field.Build(GetFieldPackCat())) LOG_ERROR("stage", "the stage's field could not be built");
  // The field gets the address of the draw's copy rather than the live camera, so it works from
  // the same view that StageDraw3D draws with.
  SetFieldDrawCamera(&field, &Objects(), &Scene().drawCamera);
  SetFieldCtrl(&field);
  SetFieldObjectCtrl(&Objects());
  CallStageHook(Hud(), &StageHudHooks::prepareField);
  CallStageHook(Party(), &StagePartyHooks::create, &Camera());
  StageWireObjects();
  RegisterStageEffects();
}

// ---- frame work ----

int32_t EnemyMotionWorker(void* argument) {
  // The hook is called without a test, so StageRunPass1 starts this only when enemySlotMotion is
  // filled. It covers slots 0 to 43, all with the same step.
  const auto* work = static_cast<const EnemyWork*>(argument);
  for (int slot = 0; slot < kEnemySlots; ++slot) Party().enemySlotMotion(slot, work->step);
  return 0;
}

void StageUpdate() {
  // A frozen stage skips only this function; StageFullUpdate still goes on to the goal counter,
  // the camera and the HUD.
  if (IsStageFrozen()) return;
  const float s = GetStageFrameTime();
  Field().Update(s);
  Objects().Update(s);
  // Online, StageRunPass1 makes this call instead, so it is not made twice in one frame.
  if (!GetOnlineFlag()) CallStageHook(Party(), &StagePartyHooks::sharedUpdate);
  CallStageHook(Party(), &StagePartyHooks::updateEnemies, s);
  GetItemCtrl().Update(s);
  GetEventCtrl().Update(s);
  ShotPoolUpdate(s);
  UpdateScreenWipeOnly(s);
  if (CCastCtrl* live = GetCastList(0)) {
    // These passes come after the updates above, so they work on the state the casts, items,
    // events and shots reached this frame.
    live->ContactPass();
    live->PostPass();
    live->AttackPass();
  }
  UpdateSlowMotion();
  CallStageHook(Party(), &StagePartyHooks::updateHitStop);
}

void StageFullUpdate() {
  StageUpdate();
  UpdateQuestGoalCounter();
  Camera().Update();
  CallStageHook(Hud(), &StageHudHooks::update);
}

// The focus character and the field take a fixed step of 1.0, while the shots and the wipe take
// the stage frame time. Enemies, items, events and the cast list passes are left out, and a
// missing focus character is simply skipped.
void StageFocusUpdate() {
  const float s = GetStageFrameTime();
  Field().Update(1.0f);
  if (CCast* focus = GetFocusCharacter()) {
    focus->Update(1.0f);
    RegisterLiveCast(focus);
  }
  ShotPoolUpdate(s);
  Camera().Update();
  UpdateScreenWipeOnly(s);
  CallStageHook(Hud(), &StageHudHooks::update);
}

// Unlike StageUpdate this has no frozen test, so the field, the shared update and the wipe go on
// during a pause.
void StageReducedUpdate() {
  const float s = GetStageFrameTime();
  Field().Update(1.0f);
  if (!GetOnlineFlag()) CallStageHook(Party(), &StagePartyHooks::sharedUpdate);
  CallStageHook(Hud(), &StageHudHooks::update);
  UpdateScreenWipeOnly(s);
  Camera().Update();
}

// A state reached during a pass moves the run task on.
void FollowStageState(CTask* run, int before) {
  const int now = GetStageState();
  if (now == before) return;
  // Results pass through the ending work, where StageEndingStep is polled; an abandoned quest
  // skips that and closes directly. Comparing with the state at the start of the pass keeps the
  // work from being set again on later frames.
  if (now == kStageStateResults) run->SetWork(kRunEnding);
  if (now == kStageStateAbandoned) run->SetWork(kRunClosing);
}

void PlaceListener(const CCamera* camera) {
  if (!camera) return;
  Vec4 eye, target;
  camera->GetEye(eye);
  camera->GetTarget(target);
  Vec3 front{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  // An eye at (0, 0, 0) and a target at (3, 0, 4) give a length of 5 and a front of (0.6, 0, 0.8).
  const float length = std::sqrt(front.x * front.x + front.y * front.y + front.z * front.z);
  if (length > 0.0f) {
    front.x /= length;
    front.y /= length;
    front.z /= length;
  } else {
    // Eye and target coincide, so there is no direction to normalise; +Z stands in and the
    // division by zero is avoided.
    front = Vec3{0, 0, 1};
  }
  StageScene& s = Scene();
  s.listenerEye = Vec3{eye.x, eye.y, eye.z};
  SetListener(0, &s.listenerEye, &front, nullptr);
}

const CCamera* SnapDrawCamera() {
  const CCamera* active = Camera().GetActiveCamera();
  // Without an active camera the copy keeps its last contents and the caller gets null.
  if (!active) return nullptr;
  CCamera& copy = Scene().drawCamera;
  copy = *active;
  return &copy;
}

void StageLateUpdate() {
  const CCamera* live = Camera().GetActiveCamera();
  const CCamera* camera = SnapDrawCamera();
  const bool frozen = IsStageFrozen();
  // The camera still moves while the stage is frozen, so the lists are refreshed against the new
  // copy. Nothing is animated, no new draw copy of the casts is made and the listener stays where
  // it was.
  if (frozen) {
    RefreshFrozenLists(camera);
    ShotPoolFrozenStep();
  } else {
    SetCastListsCamera(camera);
    AnimateLiveList();
    Field().Animate();
    Objects().Animate();
    // Comes after the animation calls, so that the copy the draw reads holds this frame's poses.
    MakeDrawCopy();
    PlaceListener(live);
  }
  UpdateFieldEffects(frozen ? 1 : 0, GetStageFrameTime(), camera);
  CallStageHook(Party(), &StagePartyHooks::lateUpdate);
  CallStageHook(Party(), &StagePartyHooks::lateUpdateEnemies);
  GetEventCtrl().Animate();
}

// ---- draw (display thread; the draw reads list 1 only) ----

int32_t StageDrawPrepare(CTask*) {
  StageEnvApply();
  return 0;
}

void StageDraw3D() {
  if (GetStageUpdateMode() == kStageUpdateNone) return;
  const bool holdEffects = GetStageState() == kStageStateRunning && GetStagePhase() == 3;
  // Read once for the whole draw. The matrices below are filled only when it is true, so a second
  // read that turned true halfway would draw the translucent field with unset matrices.
  const bool fieldReady = Scene().fieldReady.load();
  SetShaderVariant(0);
  // The field draws with the draw's copy of the camera, in the environment's
  // field colour; everything else in its cast colour.
  Mat44 view, projection;
  if (fieldReady) {
    const CCamera& camera = Scene().drawCamera;
    camera.GetViewMatrix(view);
    camera.GetProjectionMatrix(projection);
    Vec4 eye, target, direction;
    camera.GetEye(eye);
    camera.GetTarget(target);
    Vec4Sub(direction, target, eye);
    SetSceneEyeConstants(eye, direction);
    SetSceneColorToField();
    Field().DrawOpaque(view, projection);
    SetShaderVariant(0);
  }
  // The casts go between the opaque and the translucent field, so translucent parts blend over
  // them.
  SetSceneColorToCasts();
  DrawCastList();
  DrawCastListPass2();
  if (fieldReady) {
    SetSceneColorToField();
    Field().DrawTranslucent(view, projection);
    SetShaderVariant(0);
    SetSceneColorToCasts();
  }
  // Held back only in phase 3 of the running state; the field and the first two cast passes are
  // still drawn then.
  if (!holdEffects) {
    DrawFieldEffects3D();
    DrawCastListPass3();
    DrawFieldEffects2D();
  }
  CountdownCastList();
}

int32_t StageDraw(CTask*) {
  StageDraw3D();
  GetBlur().Draw();
  GetScreenWipe().Draw();
  return 0;
}

int32_t StageDrawOverlay(CTask*) {
  StageScene& s = Scene();
  if (GetStageUpdateMode() != kStageUpdateFocus) {
    CallStageHook(Hud(), &StageHudHooks::draw);
    // The chat stays off the screen while paused and once the quest is decided.
    const int outcome = GetQuestOutcome();
    if (!IsStageFrozen() && (outcome < kQuestCleared || outcome > kQuestAbandoned)) DrawOnlineMessages();
  }
  CallStageHook(Hud(), &StageHudHooks::debugOverlay);
  // The demo phase waits for the capture target to be cleared here.
  ClearStageCaptureRequest();
  s.fade.Draw();
  return 0;
}

// ---- the run task ----

int32_t StageRunPass1(CTask* run) {
  // Pass 1 does nothing until StageRunPass2 has built the stage, and stops again once the run is
  // ending or closing.
  if (run->GetWork() != kRunRunning) return 0;
  StageScene& s = Scene();
  const int before = GetStageState();
  CallStageHook(Party(), &StagePartyHooks::storeStep, GetStageScaledStep2());
  if (!TestStageFlagBit(kStageFlagDemo)) {
    if (!IsStageFrozen() && Party().enemySlotMotion) {
      s.enemyWork.step = GetStageFrameTime();
      // A pool job: starting an OS thread every frame costs several times
      // the job. A full or stopped pool falls back to a thread of its own,
      // and with neither the motion runs here, before the slot passes it
      // would otherwise run beside.
      s.worker = ThreadCreateDefault(kThreadKindPoolJob, EnemyMotionWorker, &s.enemyWork, "StageEnemyMotion");
      if (s.worker < 0)
        s.worker = ThreadCreateDefault(kThreadKindOs, EnemyMotionWorker, &s.enemyWork, "StageEnemyMotion");
      if (s.worker < 0) EnemyMotionWorker(&s.enemyWork);
    }
    for (int slot = 0; slot < kPartySlots; ++slot) CallStageHook(Party(), &StagePartyHooks::slotPass1, slot);
    // Runs beside the motion worker and, unlike the offline call in StageUpdate, is not stopped by
    // a frozen stage.
    if (GetOnlineFlag() && GetStageUpdateMode() != kStageUpdateFocus)
      CallStageHook(Party(), &StagePartyHooks::sharedUpdate);
    if (s.worker >= 0) {
      // A return of 0 means the job is not finished, so the wait repeats. Joining before the phase
      // callback and the mode updates keeps updateEnemies from running beside the motion job.
      while (ThreadJoin(s.worker, nullptr, 1000) == 0) {
      }
      s.worker = -1;
    }
  }
  // The phase runs before the update mode is read, so a mode it sets already applies to this
  // frame.
  if (StagePhaseCallback phase = GetStagePhasePass1()) phase();
  switch (GetStageUpdateMode()) {
    case kStageUpdateFull: StageFullUpdate(); break;
    case kStageUpdateFocus: StageFocusUpdate(); break;
    case kStageUpdateReduced: StageReducedUpdate(); break;
    default: break;
  }
  UpdatePositionalSounds();
  UpdateActionVoicePlayers();
  FollowStageState(run, before);
  return 0;
}

void StageRunLate(CTask* run) {
  // Pass 2 compares against its own starting state, so a change made by the late update or the
  // phase callback here is followed as well.
  const int before = GetStageState();
  ++Scene().lateUpdates;
  StageLateUpdate();
  CallStageHook(Hud(), &StageHudHooks::lateUpdate);
  UpdateQuestMusic();
  if (StagePhaseCallback phase = GetStagePhasePass2()) phase();
  FollowStageState(run, before);
}

int32_t StageRunPass2(CTask* run) {
  StageScene& s = Scene();
  switch (run->GetWork()) {
    case kRunReady:
      if (!StageReadyStep()) break;
      // The whole build happens in this one call. The draw callbacks are attached only after it,
      // so no half-built stage is drawn, and the work is set to running last, which lets pass 1
      // begin.
      StageBuild();
      StageEnvLoad(GetFieldPackCat());
      run->SetPreDraw(StageDrawPrepare)->SetDraw(StageDraw)->SetPostDraw(StageDrawOverlay);
      CallStageHook(Hud(), &StageHudHooks::resetPanels);
      SetStageState(kStageStateRunning);
      SetStagePhase(0);
      HoldQuestMusic();
      SetQuestTimeLimitFromRecord();
      run->SetWork(kRunRunning);
      break;
    case kRunRunning: StageRunLate(run); break;
    case kRunEnding:
      if (StageEndingStep()) run->SetWork(kRunClosing);
      // The HUD is kept going by hand here, since pass 1 no longer runs during the ending.
      CallStageHook(Hud(), &StageHudHooks::update);
      CallStageHook(Hud(), &StageHudHooks::lateUpdate);
      break;
    case kRunClosing:
      if (s.worker >= 0 && !TestStageFlagBit(kStageFlagDemo)) {
        while (ThreadJoin(s.worker, nullptr, 1000) == 0) {
        }
        s.worker = -1;
      }
      // The draw callbacks come off one call before the kill, ahead of the task's exit, where
      // StageEnd frees what they read.
      run->SetPreDraw(nullptr)->SetDraw(nullptr)->SetPostDraw(nullptr);
      run->SetWork(kRunSignal);
      break;
    case kRunSignal:
      // This is the signal StageWorkMachine waits for before it ends the outer task.
      run->SignalParent(1);
      run->Kill();
      break;
    default: break;
  }
  return 0;
}

int32_t StageRunExit(CTask*) {
  StageEnd();
  CallStageHook(Party(), &StagePartyHooks::resetHitStop);
  return 0;
}

void StartStageRun(CTask* outer) {
  StageScene& s = Scene();
  ResetSoundHandles();
  if (CVo3Ctrl* host = GetFieldEffectController()) host->Unload();
  StageStartUp();
  ResetPositionalSounds();
  CallStageHook(Party(), &StagePartyHooks::resetHitStop);
  ResetSlowMotion();
  s.lateUpdates = 0;
  CallStageHook(Hud(), &StageHudHooks::clearMarkers);
  CTask* run = StartTask(outer, StageRunPass2, StageRunPass1);
  if (!run) {
    LOG_ERROR("stage", "no task node for the stage's run task");
    return;
  }
  run->SetExit(StageRunExit);
  // The outer load left this at 2. Without the reset StageReadyStep would begin at its step 2 and
  // never queue the scene pack.
  s.loadStep = 0;
  run->SetWork(kRunReady);
}

// ---- the outer task ----

void StageWorkMachine(CTask* outer) {
  switch (outer->GetWork()) {
    case kOuterLoading:
      if (Scene().loadStep < 2) return;
      StartStageRun(outer);
      outer->SetWork(kOuterRunning);
      return;
    case kOuterRunning:
      if (outer->GetChildSignal() == 0) return;
      outer->SignalParent(1);
      outer->Kill();
      return;
    default: return;
  }
}

int32_t StagePre(CTask* outer) {
  StageWorkMachine(outer);
  TickQuestTimer(IsStageFrozen());
  // Offline the chat ticks even while the stage is frozen; the online pre callback skips it then.
  TickOnlineMessages();
  DrainOnlineMessagesOffline();
  return 0;
}

int32_t OnlineStagePre(CTask* outer) {
  StageWorkMachine(outer);
  // Received payloads are applied before the timer and the chat, so both work with what the other
  // members last sent.
  ApplyMemberPayloads();
  RefreshHostIndex();
  TickQuestTimer(IsStageFrozen());
  if (!IsStageFrozen()) TickOnlineMessages();
  return 0;
}

int32_t StageScenePass2(CTask* outer) {
  // The fade advances on every frame of the outer task, not just while it loads.
  Scene().fade.Update(1.0f);
  if (outer->GetWork() == kOuterLoading) StageLoadStep();
  return 0;
}

int32_t StageExit(CTask*) {
  StageScene& s = Scene();
  s.fade.Disable();
  StopSounds(true, true);
  // Does nothing when the run task's exit has already ended the stage; it matters when the outer
  // task goes first.
  StageEnd();
  StageRelease();
  GetMemoryAreaManager().DestroyArea("FIELD_MEM");
  // StagePrepare makes FIELD_MEM but not SCENE_MEM, so the latter is looked up before it is
  // destroyed.
  if (GetMemoryAreaManager().GetArea("SCENE_MEM")) GetMemoryAreaManager().DestroyArea("SCENE_MEM");
  ResetSceneRegions();
  return 0;
}

void StageInitCommon(CTask* outer, bool online) {
  StagePrepare();
  DetachOnlineMessages();
  outer->SetExit(StageExit)->SetPreFrame(online ? OnlineStagePre : StagePre)->SetMain(StageScenePass2);
  if (online) outer->SetPostFrame(OnlineStagePost);
  // Has to follow StagePrepare, whose StageReset resets the fade.
  Scene().fade.FadeOut(0.0f, 1.0f);
  Scene().loadStep = 0;
  outer->SetWork(kOuterLoading);
}

int32_t StageInit(CTask* outer) {
  // Set before the common start-up, so that everything called from there already sees the right
  // mode.
  SetOnlineFlag(false);
  SetPauseAllowed(true);
  StageInitCommon(outer, false);
  return 0;
}

int32_t OnlineStageInit(CTask* outer) {
  SetOnlineFlag(true);
  GetEventCtrl().ClearSyncRecords();
  StageInitCommon(outer, true);
  return 0;
}

CTask* StartStage(CTask* parent, TaskCallback init) {
  // The init callback serves as the task's first work; StageInitCommon then installs the callbacks
  // that run the later frames.
  CTask* t = StartTask(parent, init, nullptr);
  if (!t) LOG_ERROR("stage", "no task node for the quest stage");
  return t;
}

}  // namespace

CTask* CreateStageTask(CTask* parent) { return StartStage(parent, StageInit); }
CTask* CreateOnlineStageTask(CTask* parent) { return StartStage(parent, OnlineStageInit); }

CFadeInst& GetStageFade() { return Scene().fade; }
bool IsStageBuilt() { return Scene().built; }
std::uint32_t GetStageLoadStep() { return Scene().loadStep; }
std::int32_t GetStageLateUpdateCount() { return Scene().lateUpdates; }
bool IsStageFieldReady() { return Scene().fieldReady.load(); }
void SetStageFieldReady(bool ready) { Scene().fieldReady.store(ready); }
void RequestStageCapture() { Scene().requests.fetch_or(kCaptureRequestBit); }
// StageDrawOverlay calls this on every overlay draw, so a request lasts no longer than the next
// one. A caller can wait for the bit to drop to know that draw has happened.
void ClearStageCaptureRequest() { Scene().requests.fetch_and(~kCaptureRequestBit); }
bool IsStageCaptureRequested() { return (Scene().requests.load() & kCaptureRequestBit) != 0; }
