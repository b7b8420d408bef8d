#pragma once
// The add-on notice scene's services before it exists: its state around
// start-up and shutdown and its per-frame update and draw in the overlay task.

void AddOnStateReset();
void AddOnStateRelease();
void AddOnNoticeUpdate();  // overlay update pass 2
void AddOnNoticeDraw();    // overlay draw pass 4
