#pragma once
// What the stage asks of the characters, which sit above it: the character
// module fills this table when it registers. Unfilled entries answer as a
// stage without characters would (no character, nothing to heal, every hit
// condition accepted).
#include <cstdint>

#include "core/math.h"

class CCast;

struct StageCharacterHooks {
  // The cast as a character (its kind is a character kind and it is a
  // character object), else null.
  CCast* (*filterCharacter)(CCast* cast) = nullptr;
  // The owner's hit-condition test of a target (target null when no character).
  bool (*hitConditionAccepts)(CCast* owner, const void* table, std::int32_t index, CCast* target) = nullptr;
  // The percentage of dealt damage that heals the owner (0: none).
  float (*drainPercent)(CCast* owner) = nullptr;
  void (*addGauge)(CCast* character, float amount, std::int32_t gauge) = nullptr;
  void (*onHitTarget)(CCast* owner, CCast* target) = nullptr;
  float (*elapsedCounter)(const CCast* character) = nullptr;
  bool (*isDefeated)(const CCast* character) = nullptr;
  // The auto-target filter's answer; -1 excludes the character.
  std::int32_t (*autoTargetAnswer)(const CCast* character) = nullptr;
};

void SetStageCharacterHooks(const StageCharacterHooks& hooks);
const StageCharacterHooks& GetStageCharacterHooks();

// The hooks' answers with their unfilled defaults.
CCast* StageFilterCharacter(CCast* cast);
