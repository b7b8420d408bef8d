#pragma once
// Load request kind 16: sets up the in-action HUD objects on the load thread.
void ActionHudSetup();
struct LoadRequest;
bool QueueActionHudSetup();
void ActionHudLoadStep(LoadRequest* request);
