#pragma once
// A notice that shows one text and waits for the player's OK: the system
// menus' message window with a single OK button below it. The shop and the
// setup screen hold one each and run it as a small sub-screen: LoadAssets
// once, Init and Release with the owner, Open with a text, Logic every frame
// until IsClosed, Animate every frame, Draw in the draw pass.
#include <cstdint>

#include "ui/layout_widget.h"
#include "ui/page_widgets.h"

// The OK button: occurrence 2 of the common "NOTIFY_WIN_C" with its OK
// picture. Motions: 0 appear (then 1), 1 waiting for OK, 2 (unused loop),
// 3 pressed, 4 disappear (the button hides itself when it ends), 5 unused.
class COkMsgBtn : public CMenuBaseUi {
 public:
  static constexpr int kMotions = 6;
  enum Motion : int { kAppear = 0, kWaiting = 1, kPressed = 3, kDisappear = 4 };

  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  const LayoutMotionEntry* GetMotionEntry(int id) const override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  // While shown: hidden once the disappear motion has ended, else animated
  // and stepped by `dt`.
  void Step(float dt);
  void Show() { shown_ = true; }
  bool IsShown() const { return shown_; }

 private:
  LayoutMotionEntry table_[kMotions] = {};
  bool shown_ = false;
};

class OkMessageBox {
 public:
  void Init();
  void Release();
  void LoadAssets();
  void SetText(const char* text) { window_.SetText(text); }
  void Open();
  void Logic();
  void Animate();
  void Close();
  // The box has gone: the button's disappear motion has ended. A box never
  // opened counts as closed, so an owner polling it does not wait forever.
  bool IsClosed() const;
  void Draw(const Mat44& view, const Mat44& proj);

  COkMsgBtn& Button() { return button_; }
  CComMessageWindow& Window() { return window_; }

 private:
  COkMsgBtn button_;
  CComMessageWindow window_;
  bool opened_ = false;
};
