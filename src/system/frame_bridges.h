#pragma once
// Temporary bridges to subsystems that are not on main yet (docs/seams.md):
// the window code's fit flag and client size, the per-frame input poll and
// the microsecond clock. Replaced by the real calls when those land.
#include <cstdint>

bool GetWindowFitFlag();
int GetWindowClientWidth();
int GetWindowClientHeight();
void SetWindowFitForBridge(bool fit, int client_width, int client_height);

// Pointer copy, mouse poll, mouse-block countdown and pad/keyboard poll after Present.
void PollFrameInput();

std::uint64_t BridgeMicroTime();
