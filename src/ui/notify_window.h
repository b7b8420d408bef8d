#pragma once
// The one system-wide message box: a notice that stays up while the program
// works, a yes/no question, or a message with one button. Any scene (or the
// engine's close question) opens it with a kind and a text and polls until it
// is idle; the system overlay task ticks it after the scenes and draws it
// above them. Its two layout windows come from the "COMMON" archive
// ("NOTIFY_WIN_A" for notices, "NOTIFY_WIN_C" for the two kinds with buttons);
// the pointer uses the named rectangles of screen 16.
//
// Contract: after NotifyWinOpen, NotifyWinIsIdle is false at once; the caller
// polls each frame until it is true again, then reads NotifyWinGetAnswer: for
// a question 1 yes, 0 no (a dismissed question answers 0); -1 for a notice and
// a one-button message. While a question is open the answer holds the button
// under the cursor, so it is read only once the window is idle.
//
// Without its layouts the window still runs, answered by keys and pads: its
// motions count as ended.
#include "input/input.h"

struct CatSlot;

enum NotifyWinKind { kNotifyNotice = 0, kNotifyYesNo = 2, kNotifyMessage = 3 };

void NotifyWinLoad(const CatSlot* cat);  // both windows from the cat; loaded
void NotifyWinRelease();
bool NotifyWinIsLoaded();

// The text is copied: the caller's buffer may go at once. A text set while a
// window is up replaces what is drawn (the line count stays as measured).
void NotifyWinSetText(const char* text);
void NotifyWinSetDefault(bool yes);  // the button a question's cursor starts on
void NotifyWinOpen(int kind);        // ignored while a window is up
bool NotifyWinIsIdle();
int NotifyWinGetAnswer();
void NotifyWinDismiss();
void NotifyWinAskNo(const char* text);  // a question with the cursor on "no"
// The text of the last window opened (empty before the first).
const char* NotifyWinLastText();

void NotifyWinTick();  // overlay update pass 2, after the scenes
void NotifyWinDraw();  // overlay draw pass

// The newly pressed buttons of the frame (the game's pad layer fills it;
// unset: no buttons, the pointer alone answers).
void SetNotifyWinPadSource(ButtonMask (*trigger)());

// Line breaks of a text, at least 1: the byte 0x0A or a backslash followed
// by "n"; a Shift-JIS lead byte takes the next byte with it.
int CountNotifyLines(const char* text);

// What the window shows, for the tests and the logs.
struct NotifyWinView {
  int state;  // 0 idle, 1 set-up, 2 opening, 3 open, 4 closing
  int kind;
  int lines;
  float alpha;
  int defaultButton;
};
NotifyWinView NotifyWinGetView();
// Back to the start-of-program state (windows stay loaded or not).
void NotifyWinResetForTest();
