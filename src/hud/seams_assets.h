#pragma once
// Load request kind 16: sets up the in-action HUD objects on the load thread.
void ActionHudSetup();
