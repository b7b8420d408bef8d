#pragma once
// Scripted input for whole-game tests: queues the same system events a user
// would cause, for the main window (or the open dialog, which has the focus).
#include <cstdint>

enum class InjectedWindowEvent { Close, FocusLost, FocusGained, Minimize, Restore, SessionEnd };
bool PlatformInjectWindowEvent(InjectedWindowEvent event);
bool PlatformInjectMouseMove(int x, int y);

enum class InjectedKey { Enter, Escape, Backspace, Delete, Left, Right, Home, End };
// Text and keys go to the open dialog when there is one, else to the main window.
bool PlatformInjectText(const char* text);
bool PlatformInjectKey(InjectedKey key);
