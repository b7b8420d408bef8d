/*
 * Keeps one program-wide copy of each hook set; a setter replaces the whole set, so entries left
 * null in the new one also remove earlier ones.
 */
#include "stage/stage_scene_hooks.h"

namespace {
StageFlowHooks g_flow;
StagePartyHooks g_party;
StageHudHooks g_hud;
}  // namespace

void SetStageFlowHooks(const StageFlowHooks& hooks) { g_flow = hooks; }
const StageFlowHooks& GetStageFlowHooks() { return g_flow; }
void SetStagePartyHooks(const StagePartyHooks& hooks) { g_party = hooks; }
const StagePartyHooks& GetStagePartyHooks() { return g_party; }
void SetStageHudHooks(const StageHudHooks& hooks) { g_hud = hooks; }
const StageHudHooks& GetStageHudHooks() { return g_hud; }
