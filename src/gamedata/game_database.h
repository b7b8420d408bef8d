#pragma once
// The game database's hold on the boot resources: the "BOOTSTRAP" cat pool and
// the memory areas its tables, effect shaders and game texts are loaded into.

// Gives the boot pool its table store and makes the areas "BOOTSTRAP",
// "BOOTSTRAP_FXRT_VSHADER", "BOOTSTRAP_FXRT_PSHADER" and "GAME_TEXT". Safe to
// run again: the start-up list does, and what exists is kept.
void GameDataReset();
// The save records and the never-saved run-time area back to the all-zero
// state a fresh process starts with, so that a start-up begins the same way
// when a game already ran in this process (test harnesses, replays).
void ClearGameRecordsForStartup();
// Releases every cat of the boot pool, resets the three boot areas and
// destroys "GAME_TEXT".
void GameTablesRelease();
