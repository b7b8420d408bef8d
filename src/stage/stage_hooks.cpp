/*
 * Keeps one copy of the hook table; a null cast or an unfilled filter entry both give null.
 */
#include "stage/stage_hooks.h"

namespace {
StageCharacterHooks g_chara;
}  // namespace

void SetStageCharacterHooks(const StageCharacterHooks& hooks) { g_chara = hooks; }
const StageCharacterHooks& GetStageCharacterHooks() { return g_chara; }

CCast* StageFilterCharacter(CCast* cast) {
  return cast && g_chara.filterCharacter ? g_chara.filterCharacter(cast) : nullptr;
}
