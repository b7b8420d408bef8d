#pragma once
// The shared widgets (menu title bar, help bar, scroll bar, notices, net icon,
// save/load window) and the save indicator, before the widget framework exists.
// Each does the least its callers need.

class CommonUi {
 public:
  void Init();
  void Release();
  void Update(float frame_step);  // overlay update pass 1
  void Draw();                    // overlay draw pass 4
  // Once the common and quest UI groups are loaded (boot).
  void Load();
};
CommonUi* GetCommonUi();

// The save/net indicator widget.
class SaveIcon {
 public:
  // False when it is shown already.
  bool Show() {
    if (shown_) return false;
    shown_ = true;
    return true;
  }
  void Hide() { shown_ = false; }
  bool IsShown() const { return shown_; }

 private:
  bool shown_ = false;
};
SaveIcon* GetSaveIcon();
void SaveIconDraw(SaveIcon* icon);  // draws it when shown
