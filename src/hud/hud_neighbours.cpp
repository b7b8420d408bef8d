/*
 * Keeps a single hook table; setting it replaces every entry at once.
 */
#include "hud/hud_neighbours.h"

namespace {
HudScreenHooks g_screens;
}  // namespace

void SetHudScreenHooks(const HudScreenHooks& hooks) { g_screens = hooks; }
const HudScreenHooks& GetHudScreenHooks() { return g_screens; }
