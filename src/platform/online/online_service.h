#pragma once
// The online service: start-up with the main window, the callbacks run after
// every message pump, and the shutdown at program end.

// True when the service is usable; the game does not start without it.
bool OnlineServiceInit();
void OnlineServiceRunCallbacks();
void OnlineServiceShutdown();
