/*
 * Connects the enemy scenes and the enemy manager to the quest stage through two hook tables.
 * Loading parses the scenes and requests the resources of each distinct character and costume they
 * name; g_kinds remembers those requests so that they can be given back at the stage's end. During
 * play CheckEnemySceneAppear arms scenes, RunEnemyScenes steps them, and the queries answer from
 * the flags and entry counts the scenes keep. Hooks that reach the manager by pointer do nothing,
 * or answer zero or false, while there is none.
 */
#include "chara/enemy/enemy_stage.h"

#include "base/log.h"
#include "chara/chara_resources.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/enemy/enemy_scene.h"
#include "chara/party/party.h"
#include "gamedata/play_state.h"
#include "sound/cue_sheets.h"
#include "stage/event_hooks.h"
#include "stage/stage_scene_hooks.h"

namespace {

constexpr int kMaxKinds = 16;

struct StageKinds {
  CharaBuildRecord builds[kMaxKinds];
  int count = 0;
} g_kinds;

CharaBuildRecord KindBuild(const EnemySceneEntry& e) {
  CharaBuildRecord b{};
  b.key = e.charaKey;
  b.costume = e.costumeKey;
  b.last = kCharaSetNonPlayer;
  return b;
}

template <class F>
bool AnyScene(F&& test) {
  CEnemySceneCtrl& ctrl = GetEnemySceneCtrl();
  for (int i = 0; i < ctrl.GetCount(); ++i)
    if (test(*ctrl.GetScene(i))) return true;
  return false;
}

bool AnyLiveEntry(const CEnemyScene& s) {
  for (int k = 0; k < s.GetEntryCount(); ++k)
    if (s.Entry(k)->alive > 0) return true;
  return false;
}

bool HasEntryOf(const CEnemyScene& s, std::int32_t key) {
  for (int k = 0; k < s.GetEntryCount(); ++k)
    if (s.Entry(k)->charaKey == key) return true;
  return false;
}

}  // namespace

void LoadStageEnemyScenes(const void* block, std::int32_t size, const char* stageName) {
  // The previous stage's sets are given back first, since the loop below refills g_kinds from slot
  // 0.
  ReleaseStageEnemyKinds();
  CEnemySceneCtrl& ctrl = GetEnemySceneCtrl();
  // The result can be dropped: a refused block leaves the controller with no scenes, and the loop
  // then requests nothing.
  ctrl.Load(block, size > 0 ? static_cast<std::size_t>(size) : 0u, GetStageSettingsVersion(), stageName);
  for (int i = 0; i < ctrl.GetCount(); ++i) {
    const CEnemyScene& s = *ctrl.GetScene(i);
    for (int k = 0; k < s.GetEntryCount(); ++k) {
      const CharaBuildRecord b = KindBuild(*s.Entry(k));
      bool known = false;
      // Key and costume together make a kind, so one character in two costumes takes two of the 16
      // slots.
      for (int j = 0; j < g_kinds.count && !known; ++j)
        known = g_kinds.builds[j].key == b.key && g_kinds.builds[j].costume == b.costume;
      if (known) continue;
      if (g_kinds.count >= kMaxKinds) {
        LOG_WARN("chara", "%s names more than %d enemy kinds; the rest are not loaded", stageName ? stageName : "stage",
                 kMaxKinds);
        // Leaves both loops at the 17th distinct kind. The scenes themselves stay loaded, and
        // SpawnFromEntry marks an entry done when its character is not there.
        return;
      }
      g_kinds.builds[g_kinds.count++] = b;
      RequestCueSheet(static_cast<NameKey>(b.key));
      RequestCharaResources(b);
    }
  }
}

void ReleaseStageEnemyKinds() {
  for (int j = 0; j < g_kinds.count; ++j) {
    const int set = FindCharaSet(&g_kinds.builds[j], false);
    if (set >= 0) ReleaseCharaSet(set);
  }
  g_kinds.count = 0;
}

int GetStageEnemyKindCount() { return g_kinds.count; }

// ---- the scene queries ----

bool EnemyScenesHaveLiveMember(std::int32_t key) {
  return AnyScene([&](const CEnemyScene& s) { return s.IsStarted() && s.HasAliveOf(key); });
}

bool EnemyGroupHasLiveMember(std::int32_t number) {
  return AnyScene([&](const CEnemyScene& s) {
    return s.IsStarted() && s.GetKind() == kEnemySceneGroup && s.GetNumber() == number && AnyLiveEntry(s);
  });
}

bool ClearedEnemySceneHolds(std::int32_t key) {
  return AnyScene([&](const CEnemyScene& s) { return s.IsCleared() && HasEntryOf(s, key); });
}

bool IsEnemyGroupCleared(std::int32_t number) {
  // One cleared scene is enough when several groups share the number.
  return AnyScene([&](const CEnemyScene& s) {
    return s.IsCleared() && s.GetKind() == kEnemySceneGroup && s.GetNumber() == number;
  });
}

bool AllEnemyScenesClearedSoFar() {
  return !AnyScene([](const CEnemyScene& s) { return s.IsStarted() && !s.IsCleared(); });
}

bool AllEnemyScenesDoneAndCleared() {
  // A scene never armed counts against this query but not against AllEnemyScenesClearedSoFar. With
  // two scenes cleared and a third never armed, that one answers true and this one false.
  return !AnyScene([](const CEnemyScene& s) { return !s.IsStarted() || !s.IsCleared(); });
}

void CheckEnemySceneAppear(const Vec4* position) {
  CEnemySceneCtrl& ctrl = GetEnemySceneCtrl();
  EnemyStageContext& context = GetStageEnemyContext();
  for (int i = 0; i < ctrl.GetCount(); ++i) {
    CEnemyScene& s = *ctrl.GetScene(i);
    if (s.IsActive() || !s.CanStart(position, context)) continue;
    s.Arm();
    // At most one scene is armed per call, lowest index first; another that is ready waits for a
    // later call.
    return;
  }
}

bool EnemySceneConditionHolds(const Vec4* position, std::int32_t number) {
  CEnemySceneCtrl& ctrl = GetEnemySceneCtrl();
  for (int i = 0; i < ctrl.GetCount(); ++i) {
    const CEnemyScene& s = *ctrl.GetScene(i);
    // The first scene with the number decides, whatever its kind; later scenes with the same
    // number are not asked.
    if (s.GetNumber() == number) return s.TestFirstCondition(position, GetStageEnemyContext());
  }
  return false;
}

void RunEnemyScenes() {
  CEnemySceneCtrl& ctrl = GetEnemySceneCtrl();
  EnemyStageContext& context = GetStageEnemyContext();
  // All spawning comes before the clear checks, so enemies that appear in this step already count
  // as alive. The checks go by started rather than active, because a scene stops being active once
  // its spawning is over, while its enemies may still be fighting.
  for (int i = 0; i < ctrl.GetCount(); ++i)
    if (ctrl.GetScene(i)->IsActive()) ctrl.GetScene(i)->Update(context, i);
  for (int i = 0; i < ctrl.GetCount(); ++i) {
    CEnemyScene& s = *ctrl.GetScene(i);
    if (s.IsStarted() && !s.IsCleared()) s.CheckCleared();
  }
}

// ---- the stage's hooks ----

namespace {

EnemyManager& Manager() { return GetEnemyManagerInstance(); }

void HookReset() {
  PartyReset();
  GetEnemySceneCtrl().Reset();
  Manager().Reset();
}

void HookCreate(CameraManager* camera) {
  PartySetCameraManager(camera);
  PartyCreate();
  Manager().Setup(camera);
  // Set between Setup and Start, so that the manager has its stage context by the time it starts.
  Manager().SetStageContext(&GetStageEnemyContext());
  Manager().Start();
}

void HookUpdate(float step) {
  if (GetEnemyManager()) GetEnemyManager()->Update(step);
}

void HookDrawPass() {
  if (GetEnemyManager()) GetEnemyManager()->DrawPass();
}

void HookSlotMotion(int slot, float step) {
  if (GetEnemyManager()) GetEnemyManager()->UpdateOne(slot, step);
}

void HookEnd() {
  // The enemies are stopped while their scenes still exist, because a spawn record carries a raw
  // pointer to its scene. The resource sets go back last.
  if (GetEnemyManager()) GetEnemyManager()->StopAll();
  GetEnemySceneCtrl().Release();
  ReleaseStageEnemyKinds();
}

void HookRelease() {
  if (GetEnemyManager()) GetEnemyManager()->Release();
}

// Once the quest is decided the enemies chase no one.
void HookDisableBrains() {
  if (GetEnemyManager()) GetEnemyManager()->ClearBrainTargets();
}

std::int32_t HookDefeatCount() { return GetEnemyManager() ? GetEnemyManager()->GetDefeatCount() : 0; }

void HookSendAway(std::int32_t number) {
  if (GetEnemyManager()) GetEnemyManager()->CloseScene(number);
}

bool HookAnyAlive() { return GetEnemyManager() && GetEnemyManager()->CountAlive() > 0; }

bool HookHasScenes() { return GetEnemySceneCtrl().GetCount() > 0; }

}  // namespace

// Both tables must exist, as neither pointer is tested; members not named here keep their values.
void FillEnemyStageHooks(StagePartyHooks* party, StageEventHooks* events) {
  party->reset = HookReset;
  party->create = HookCreate;
  party->loadEnemyScenes = LoadStageEnemyScenes;
  party->updateEnemies = HookUpdate;
  party->lateUpdateEnemies = HookDrawPass;
  party->enemySlotMotion = HookSlotMotion;
  party->endEnemies = HookEnd;
  party->releaseEnemies = HookRelease;
  party->disableEnemyBrains = HookDisableBrains;
  events->enemyDefeatCount = HookDefeatCount;
  events->sendAwayScene = HookSendAway;
  events->anyEnemyAlive = HookAnyAlive;
  events->hasScenes = HookHasScenes;
  events->hasLiveMember = EnemyScenesHaveLiveMember;
  events->groupHasLiveMember = EnemyGroupHasLiveMember;
  events->clearedSceneHolds = ClearedEnemySceneHolds;
  events->isGroupCleared = IsEnemyGroupCleared;
  events->allCleared = AllEnemyScenesClearedSoFar;
  events->allScenesDone = AllEnemyScenesDoneAndCleared;
  events->checkAppear = CheckEnemySceneAppear;
  events->sceneConditionHolds = EnemySceneConditionHolds;
  events->runScenes = RunEnemyScenes;
}
