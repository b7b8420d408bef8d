#pragma once
// The in-action HUD as the rest of the game calls it, before it exists: its set-up
// on the load thread (load kind 16) and the support characters. Each does the
// least its callers need.

void ActionHudSetup();
struct LoadRequest;
bool QueueActionHudSetup();
void ActionHudLoadStep(LoadRequest* request);

void ResetSupportCharas();
void CheckSupportCharas();
