#pragma once
// The boot scene (scene 1): loads the name tables, the boot resources (shader
// bank, fonts, boot cats, UI groups, sound data) and the system save file
// through the load queue, one step per frame, then signals the scene manager.
#include <cstdint>

class CTask;

// Starts the boot chain under the parent (update pass 2, parameters 0); it
// signals the parent with 1 and ends once everything is loaded.
CTask* StartBootScene(CTask* parent);

// The chain and its three children, each one step per frame. Exposed for tests.
int32_t BootChain(CTask* task);
int32_t BootNameTableTask(CTask* task);
int32_t BootResourceTask(CTask* task);
int32_t BootSystemSaveLoadTask(CTask* task);  // early-update callback
// Whether the chain has run its last step (it signals on the next frame).
bool IsBootChainFinished();

// Whether the boot ends the game, naming the file, when what the title needs
// (shader pack, menu and title pictures) is missing or cannot be opened. On
// unless set otherwise; whole-game tests that run the engine without any game
// data turn it off.
void SetBootDataCheck(bool on);
