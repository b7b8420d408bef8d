#pragma once
// Widget-framework services the shell calls before the framework exists
// (the shared widgets and the hit-rectangle table are in seams_tasks.h, the
// notify window's idle test in seams_gamedata.h).
// Each does the least its callers need; the framework replaces the bodies.

// Yes/no notify windows. Without a window system nothing can be asked: a
// window opened with the cursor on "no" is answered "no" at once.
int NotifyWinGetAnswer();  // -1 while pending / none asked, else 0 no, 1 yes
void NotifyWinAskNo(const char* text);

void EasyUiInit();
void EasyUiRelease();
