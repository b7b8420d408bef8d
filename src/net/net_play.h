#pragma once
// Online play as the rest of the game calls it, before it exists: the multiplayer
// scene, the net-play overlay, the per-frame glue around the frame, and lounge
// member set-up (load kind 7). Each does the least its callers need.
#include <cstdint>

void NetPlaySetup();
void NetGlueFrameBegin();
// The net pre-update of every main-loop pass, before the frame: the lobby
// wrapper's step (nothing until it is started), then the net-play flow's.
void NetPlayPreUpdate();
// The net-play flow's step of the frame.
void NetGamePreUpdate();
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
