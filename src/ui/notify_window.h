#pragma once
// The notify (yes/no and message) window, before the widget framework exists:
// it tells the player about a save that could not be written and asks the
// close question. Each does the least its callers need.
enum NotifyWinKind { kNotifyNotice = 0, kNotifyYesNo = 2, kNotifyMessage = 3 };
void NotifyWinSetText(const char* text);
void NotifyWinOpen(int kind);
bool NotifyWinIsIdle();
// The text of the last window opened (for logs and tests until the window exists).
const char* NotifyWinLastText();

// Yes/no notify windows. Without a window system nothing can be asked: a
// window opened with the cursor on "no" is answered "no" at once.
int NotifyWinGetAnswer();  // -1 while pending / none asked, else 0 no, 1 yes
void NotifyWinAskNo(const char* text);
void NotifyWinSetDefault(bool yes);  // the button a question's cursor starts on
void NotifyWinDismiss();             // closes what is up (a question answers no)

void NotifyWinTick();  // overlay update pass 2
void NotifyWinDraw();  // overlay draw pass 4
