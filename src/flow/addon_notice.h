#pragma once
// The add-on notice the title starts: "DLC_CHECK" stays up while the add-on
// packages mount, then each mounted add-on that was never announced shows its
// text once (the system record keeps the announced list). It runs once per run
// of the program; later starts report done at once.
//
// The save machines (the save prompt and the system-save watch) are stepped
// from here too: they run in the overlay's update pass beside the notice.
#include <cstdint>

class CTask;

// Starts the notice task under the parent, unless the notice has run already
// (then it is done at once).
void StartAddOnNotice(CTask* parent);
bool IsAddOnNoticeDone();
// The notice task's update callback (exposed for the tests).
int32_t AddOnNoticeMain(CTask* task);

// Start-up and shutdown: the save requests and machines, the notice not run.
void AddOnStateReset();
void AddOnStateRelease();
void AddOnNoticeUpdate();  // overlay update pass 2: one step of the save machines
void AddOnNoticeDraw();    // overlay draw pass 4
