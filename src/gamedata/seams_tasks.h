#pragma once
// Calls the engine's scene switch, the overlay task and the boot and logo
// scenes make into parts of the game data and flow subsystem that are not
// built yet.
#include <cstdint>

#include "input/input.h"

class CTask;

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

// The menu pad record's buttons newly pressed this frame.
ButtonMask GetPadTrigger();
// Items, codes, programs and money of a new game.
void ResetInventoryForNewGame();
// Asks the platform for the stored achievement state; ready once it arrived.
void InitAchievements();
bool AreAchievementsReady();
