#pragma once
// Temporary bridge to the per-frame input poll until input is on main
// (docs/seams.md): the pointer copy, mouse poll, mouse-block countdown and
// pad/keyboard poll that follow Present.
void PollFrameInput();
