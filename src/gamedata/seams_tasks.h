#pragma once
// Calls the engine's scene switch and overlay task make into the game data and
// flow subsystem before its scene flows exist.
#include <cstdint>

class CTask;

// The boot scene under the parent (update pass 2, parameters 0); it signals the
// parent when done.
CTask* StartBootScene(CTask* parent);
// Update pass 2 of the logo scene; signals its parent when done.
int32_t LogoSceneMain(CTask* task);
// The story scene under the parent; the story menu's state and phase start at 0.
CTask* StartStoryScene(CTask* parent);
// Update pass 2 of the online ranking scene; signals its parent when done.
int32_t RankingSceneMain(CTask* task);
// Whether the opening movie follows the logo (true in this game).
bool IsOpeningMovieEnabled();

// Overlay task services.
void PlayTimeTick();        // update pass 1
void LogicalInputUpdate();  // update pass 2
void AddOnNoticeUpdate();   // update pass 2
void AddOnNoticeDraw();     // draw pass 4
