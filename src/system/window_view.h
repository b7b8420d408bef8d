#pragma once
// What presentation and pointer mapping read of the main window: whether the
// game picture is fitted into the client area with bars, and the client size.
// The shell's window code sets them whenever it lays the window out.
#include <cstdint>

void SetWindowView(std::uint8_t fit, int client_width, int client_height);
// Set in full screen and borderless modes on a desktop that is not 16:9.
std::uint8_t GetScreenFitFlag();
// The client size the window was last given.
int GetClientWidth();
int GetClientHeight();
