#pragma once
// Used inside the platform layer only: the key code that an SDL scancode
// produces, or -1 for a key the game does not know.
int KeyCodeForScancode(int scancode);
