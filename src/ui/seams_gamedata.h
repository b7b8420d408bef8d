#pragma once
// The notify (yes/no and message) window, used to tell the player about a
// save that could not be written.
enum NotifyWinKind { kNotifyNotice = 0, kNotifyYesNo = 2, kNotifyMessage = 3 };
void NotifyWinSetText(const char* text);
void NotifyWinOpen(int kind);
bool NotifyWinIsIdle();
// The text of the last window opened (for logs and tests until the window exists).
const char* NotifyWinLastText();
