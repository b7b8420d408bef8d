#pragma once
// Registers what the drawing layer contributes to the engine's tables and
// hooks (its load kinds, the frame passes' drawing steps, the device layer's
// present and reset steps). Called once from the shell's start-up list before
// the engine uses them; calling it again sets the same entries.
void RegisterGraphicsModule();
