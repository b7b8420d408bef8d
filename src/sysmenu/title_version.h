#pragma once
// The version line of the title screen, top right, in the bitmap font.

inline constexpr int kTitleVersionMajor = 1, kTitleVersionMinor = 9;

// Draws "Ver. 1.09" right-aligned at (958, 12), full size, without shadow.
void DrawTitleVersion();
