#pragma once
// Another program on the X display, for tests of what such a program can do to
// the game's window. Kept apart from the tests: the X headers' macros clash
// with the test framework's names.
#include <string>

// Destroys every top-level window on the display; the count, or -1 when the
// display cannot be opened.
int DestroyAllTopLevelWindows(const std::string& display_name);
