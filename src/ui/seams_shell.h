#pragma once
// Widget-framework services the shell calls before the framework exists.
// Each does the least its callers need; the framework replaces the bodies.

// Yes/no notify windows. Without a window system nothing can be asked: a
// window opened with the cursor on "no" is answered "no" at once.
bool NotifyWinIsIdle();
int NotifyWinGetAnswer();  // -1 while pending / none asked, else 0 no, 1 yes
void NotifyWinAskNo(const char* text);

struct NamedRectTable;
NamedRectTable* GetNamedRectTable();
void NamedRectTableInit(NamedRectTable* table);

class CommonUi {
 public:
  void Init();
  void Release();
};
CommonUi* GetCommonUi();

void EasyUiInit();
void EasyUiRelease();
