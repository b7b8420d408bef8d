#pragma once
// The game database and text tables the boot cats carry, installed in place
// on "LoadThread" once the cats are loaded and bound.
struct CatSlot;

// From the "BOOTSTRAP" cat: the "EVENT", "QUEST", "QUEST_EV" and "FLAG" tables, then every game
// variable of banks 0, 1 and 2 back at its default.
void ReadBootGameTables(CatSlot* boot);
// The sixteen game text tables from the game text cat's sections of their names.
void RegisterGameTextCat(CatSlot* slot);
// Forgets every table installed or bound from the boot cats (before they are released).
void ReleaseBootGameTables();
