#pragma once
// Registers what this subsystem contributes to the engine's tables and hooks.
// Called once from the shell's start-up list before the engine uses them;
// calling it again sets the same entries.
void RegisterFlowModule();
