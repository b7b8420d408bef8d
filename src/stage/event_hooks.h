#pragma once
// What the stage's events ask of the modules above the stage: the party's
// characters, the enemy manager and its appearance scenes, and the HUD. Each
// module fills its entries when it registers; an unfilled entry answers as a
// stage without that module would: no party character, no enemies and no
// enemy scenes, a HUD that shows nothing.
#include <cstdint>

#include "core/math.h"
#include "core/name_hash.h"

class CCast;

struct StageEventHooks {
  // --- party ---
  // The character of party slot 0..3, null when the slot holds none.
  CCast* (*partyMember)(int slot) = nullptr;
  // The main model slot of a party character (for following one of its nodes).
  int (*mainModelSlot)(const CCast* character) = nullptr;
  bool (*isPartyAllDown)() = nullptr;
  void (*applyStatus)(CCast* character, NameKey status) = nullptr;
  void (*fillSpecialGauges)() = nullptr;
  void (*resetPadInput)() = nullptr;
  void (*unfreezePartyInput)() = nullptr;

  // --- enemies ---
  std::int32_t (*enemyDefeatCount)() = nullptr;
  // The enemy manager's second word: non-zero while an enemy holds the talk.
  std::int32_t (*enemyTalkWord)() = nullptr;
  void (*sendAwayScene)(std::int32_t number) = nullptr;
  bool (*anyEnemyAlive)() = nullptr;

  // --- enemy appearance scenes ---
  bool (*hasScenes)() = nullptr;
  bool (*hasLiveMember)(std::int32_t key) = nullptr;
  bool (*groupHasLiveMember)(std::int32_t number) = nullptr;
  bool (*clearedSceneHolds)(std::int32_t key) = nullptr;
  bool (*isGroupCleared)(std::int32_t number) = nullptr;
  bool (*allCleared)() = nullptr;
  bool (*allScenesDone)() = nullptr;
  void (*checkAppear)(const Vec4* position) = nullptr;
  bool (*sceneConditionHolds)(const Vec4* position, std::int32_t number) = nullptr;
  void (*runScenes)() = nullptr;

  // --- HUD ---
  void (*addMarker)(int kind, const Vec4& position) = nullptr;
  void (*setGoalTarget)(int target) = nullptr;
  void (*setRemainingCount)(std::int32_t count) = nullptr;
  std::int32_t (*questTargetDone)() = nullptr;
  std::int32_t (*questHitCount)() = nullptr;
};

void SetStageEventHooks(const StageEventHooks& hooks);
const StageEventHooks& GetStageEventHooks();
