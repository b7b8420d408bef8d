#pragma once
// Calls the engine's scene switch and overlay task make into online play before it exists.
#include <cstdint>

class CTask;

// Update pass 2 of the multiplayer scene; signals its parent when done.
int32_t MultiplayerSceneMain(CTask* task);
// Draws the net-play overlays (overlay draw pass 4).
void NetPlayOverlayDraw();
