#pragma once
// Game data services the shell calls before they exist: the hit-stop record,
// the logical input buttons and the add-on notice state.

void ResetHitStop();
void LogicalInputInit();
// Called when the program loses the focus.
void LogicalInputClear();
void AddOnStateReset();
void AddOnStateRelease();
