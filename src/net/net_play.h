#pragma once
// Online play as the rest of the game calls it, before it exists: the multiplayer
// scene, the net-play overlay, the per-frame glue around the frame, and lounge
// member set-up (load kind 7). Each does the least its callers need.
#include <cstdint>

void NetPlaySetup();
void NetGlueFrameBegin();
void NetPlayPreUpdate();
void NetPlayPostUpdate();

class CTask;

// Update pass 2 of the multiplayer scene; signals its parent when done.
int32_t MultiplayerSceneMain(CTask* task);
// Draws the net-play overlays (overlay draw pass 4).
void NetPlayOverlayDraw();

void LoungeMemberSetup(int index);
struct LoadRequest;
bool QueueLoungeMemberSetup(int index);
void LoungeMemberLoadStep(LoadRequest* request);
