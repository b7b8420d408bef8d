#pragma once
// The shell's part of start-up that wires the subsystems into the engine: each
// subsystem registers its scenes, load kinds and hooks, and the shell sets the
// composed per-frame passes of the system overlay task. Runs first in start-up
// (tests run it once per program); running it again sets the same entries.
void RegisterGameModules();
