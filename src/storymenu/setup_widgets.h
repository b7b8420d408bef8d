#pragma once
// The small windows of the equipment setup screen beside its main window: the
// row cursor, the transformation button, the sub window with its nine text
// rows, the support window and its arrows, and the accessory placement field
// cursor, value arrows and decide button. Each is one layout of the setup
// group; the screen places them every frame and its pages switch their
// states. Motions are found by name in the setup group and, where a window's
// look changes colour, also played as the material animation of that name.
#include <cstdint>

#include "stage/cast.h"
#include "ui/layout_widget.h"

struct CatSlot;

// What every setup window shares: memory region 4, one layout from the model
// and texture of its name, motions by name on layout 0.
class SetupWidget : public CMenuBaseUi {
 public:
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  bool IsLoaded() const { return GetLayoutCount() > 0; }
  // Position of a joint of layout 0; the widget's own position without it.
  Vec4 JointPos(const char* joint) const;

 protected:
  // The layout motion of that name from frame 0 to its last frame and, with
  // `material`, the material animation of the same name.
  void PlayNamed(const char* name, bool loop, bool material, float speed = 1.0f);
  // Layout 0's motion has ended (never for a looped one); a widget without a
  // layout has nothing to wait for.
  bool MotionEnded() const { return IsLayoutMotionEnd(); }
  // Image `image` of the setup group's texture set `texture` on `material`.
  void SwapPicture(const char* material, const char* texture, int image);

  const CatSlot* cat_ = nullptr;
};

// The cursor over the main window's rows ("SETUP_CUR_MAIN").
class CSetupBaseWinCursor : public SetupWidget {
 public:
  enum State : int { kIn = 1, kInDone = 2, kLoop = 3, kSelected = 5, kBlink = 7, kOut = 8, kHidden = 9 };
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void PlayLoop();
  bool Select();
  void Blink();
  void Hide() { state_ = kHidden; }
  bool IsBusy() const { return state_ == kIn || state_ == kOut; }
  bool IsHidden() const { return state_ > kOut; }
  bool IsStarted() const { return state_ != 0; }
  void SetPos(const Vec4& v) { SetPosition(v); }
  int GetState() const { return state_; }

 private:
  std::int32_t state_ = kHidden;
};

// The transformation button ("SETUP_HEN_BTN"). It advances one frame a call
// whatever the frame step, so its In takes the same calls at any rate.
class CSetupHensinButton : public SetupWidget {
 public:
  enum State : int { kIn = 1, kLoop = 3, kPressed = 5, kOut = 7, kHidden = 8 };
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void Press();
  void Hide() { state_ = kHidden; }
  int GetState() const { return state_; }

 private:
  std::int32_t state_ = kHidden;
};

// The sub window ("SETUP_SUB_WIN") holding an equipment list (nine rows) or a
// program list (six rows), with the shared scroll bar when the list is longer.
class CSubWindow : public SetupWidget {
 public:
  static constexpr int kMainRows = 9;
  static constexpr int kProgramRows = 6;
  void Init() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  void ShowMainList();
  void ShowProgramList();
  void Hide();
  void SetupScroll(int count);
  void SetScrollTop(int n);
  Vec4 RowTextPos(int i) const;
  Vec4 DecidePos() const { return JointPos("j_kettei"); }
  void SetCapacity(int n) { capacity_ = n; }
  void SetFreeGauge(float v);
  void SetUseGauge(float v);
  bool IsShown() const { return shown_; }
  bool IsScrollShown() const { return scrollShown_; }
  int GetListMode() const { return listMode_; }
  int GetCapacity() const { return capacity_; }
  float GetFreeGauge() const { return freeGauge_; }
  float GetUseGauge() const { return useGauge_; }

 private:
  bool shown_ = false;
  bool scrollShown_ = false;
  std::int32_t capacity_ = 0;
  float freeGauge_ = 0.0f;
  float useGauge_ = 0.0f;
  std::int32_t listMode_ = 0;
};

// One text row of the sub window ("SETUP_SUB_MOJI"): an icon and a text.
class CSubWindowMoji : public SetupWidget {
 public:
  static constexpr int kTextMax = 32;
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  void Clear();
  void ShowNormal();
  void ShowSelected();
  void SetWeaponRow(const char* text, int icon);
  void SetHeadRow(const char* text, int icon);
  void SetCostumeRow(const char* text, int icon);
  void SetPartsRow(const char* text, int icon);
  void SetProgramRow(const char* text, int icon);
  void SetAccessoryRow(const char* text, int icon);
  void SetDelay() { delay_ = 1; }
  bool IsShown() const { return shown_; }
  bool IsBlank() const { return blank_; }
  const char* GetText() const { return text_; }
  int GetDelay() const { return delay_; }

 private:
  void SetRow(const char* text, int icon, const char* texture, int image);

  std::int32_t delay_ = 0;
  bool shown_ = false;
  bool blank_ = true;
  char text_[kTextMax + 1] = {};
};

// The support window ("SETUP_SUPPORT") under the main window: the two
// support characters' pictures, or a window without support slots.
class CSupportWindow : public SetupWidget {
 public:
  enum State : int { kIn = 1, kLoop = 3, kSelected = 5, kOut = 7, kHidden = 8 };
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool Out() override;
  void InNoSupport() { StartIn(0); }
  void InWithSupport() { StartIn(1); }
  void LoopSelected(bool b);
  void LoopLocked(bool b);
  void LoopNone();
  void SetSupportPicture(int slot, int typeIndex);
  Vec4 ArrowAnchor(bool b) const { return JointPos(b ? "j_supp_01" : "j_supp_02"); }
  bool IsHidden() const { return !shown_; }
  bool HasSupport() const { return side_ != 0; }
  int GetState() const { return state_; }

 private:
  void StartIn(int side);

  bool shown_ = false;
  std::int32_t state_ = kHidden;
  std::int32_t side_ = 0;
  bool loaded_ = false;
  bool selectedFirst_ = false;
};

// The arrows beside the selected support slot ("SETUP_SUPP_YAZI").
class CSupportYajirusi : public SetupWidget {
 public:
  enum State : int { kLoop = 1, kStill = 4, kFlash = 5, kHidden = 8 };
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  void FlashLeft() { Flash("SETUP_SUPP_YAZI_LEFT_ON"); }
  void FlashRight() { Flash("SETUP_SUPP_YAZI_RIGHT_ON"); }
  void Hide() { state_ = kHidden; }
  int GetState() const { return state_; }

 private:
  void Flash(const char* name);
  std::int32_t state_ = kHidden;
};

// The placement panel's field cursor ("SETUP_ACC_SET_CUR").
class CAccSetYokoCur : public SetupWidget {
 public:
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  void ShowMove() { Show("SETUP_ACC_SET_CUR_LP"); }
  void ShowMoveWide() { Show("SETUP_ACC_SET_CUR_LP_1"); }
  void ShowLock() { Show("SETUP_ACC_SET_CUR_LOCK"); }
  void ShowLockWide() { Show("SETUP_ACC_SET_CUR_LOCK_1"); }
  void Hide() { state_ = 0; }
  bool IsShown() const { return state_ == 1; }

 private:
  void Show(const char* name);
  std::int32_t state_ = 0;
};

// The placement panel's value arrows ("SETUP_ACC_YAZI").
class CAccSetTateCur : public SetupWidget {
 public:
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  void ShowLoop();
  void Hide() { state_ = 0; }
  int GetState() const { return state_; }

 private:
  std::int32_t state_ = 0;
};

// The placement panel's decide button ("SETUP_ENTER").
class CSetupAccKetteiButton : public SetupWidget {
 public:
  enum State : int { kIn = 1, kLoop = 3, kPressed = 5, kPressedDone = 6, kOut = 7, kHidden = 8 };
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void ShowActive();
  void ShowNormal();
  void Press();
  void Hide() { state_ = kHidden; }
  int GetState() const { return state_; }

 private:
  std::int32_t state_ = kHidden;
};

// The accessory placement gizmos ("MANIPU_MDL" of the setup-parts group):
// translate, rotate and scale, one at a time, drawn in 3D over the preview
// character with the preview camera and no depth test.
class CManipulator : public SetupWidget {
 public:
  enum Mode : int { kHidden = 0, kTranslate = 1, kRotate = 4, kScale = 7 };
  static constexpr int kGizmos = 3;
  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Update(float dt) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  void ShowTranslate(int axis) { Show(0, "MANIPU_TRA_%d", axis, kTranslate); }
  void ShowRotate(int axis) { Show(1, "MANIPU_ROT_%d", axis, kRotate); }
  void ShowScale(int axis) { Show(2, "MANIPU_SCR_%d", axis, kScale); }
  void SetTransform(const Mat44& m);
  void Hide();
  int GetMode() const { return mode_; }
  bool IsLoaded() const { return loaded_; }
  const CCast& Cast() const { return cast_; }

 private:
  void Show(int gizmo, const char* motionFormat, int axis, int modeBase);

  std::int32_t mode_ = kHidden;
  bool loaded_ = false;
  CCast cast_;
};
