#pragma once
// The windows of the story menu's main screen: the background with the six
// bar anchors, the ring drawn with a camera of its own, the six menu bars and
// the bar controller, the backstage button, the backstage talk list with its
// cursor, and the navigator's talk balloon.
#include <cstdint>

#include "graphics/ccamera.h"
#include "ui/cursor_widgets.h"

class CStoryMenuBG : public TableWidget<3> {
 public:
  static constexpr int kAnchors = 6;
  void Load(const CatSlot* cat, const char* name) override;
  bool In() override { return StartIn(); }
  bool Out() override { return StartOut(); }
  // The world matrix of the node "j_menu_%02d" i (the widget's own without it).
  void BarAnchor(Mat44& out, int i) const;

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  std::int32_t anchors_[kAnchors] = {-1, -1, -1, -1, -1, -1};
};

class StoryMenuBGRing : public TableWidget<1> {
 public:
  void Init() override;
  void Release() override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  bool IsShown() const { return shown_; }
  float GetAlpha() const { return alpha_; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  CCamera camera_;
  bool shown_ = false;
  float alpha_ = 0.0f;
};

// Motions shared by the six bars (entries of "STORYMENU_BAR").
enum StoryBarMotion : int {
  kBarInUnselected = 0,
  kBarInSelected = 1,
  kBarLoopUnselected = 2,
  kBarLoopSelected = 3,
  kBarConfirm = 4,
  kBarOutUnselected = 5,
  kBarOutSelected = 6,
};

class CStoryMenuMainUi : public TableWidget<7> {
 public:
  static constexpr float kSlideMax = 33.0f;
  void SetIndex(int i) { index_ = i; }
  void Init() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Update(float dt) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  bool Confirm();
  bool IsPosed() const { return IsMotion(kBarLoopUnselected) || IsMotion(kBarLoopSelected); }
  void SetSelected(bool on) { selected_ = on; }
  bool IsSelected() const { return selected_; }
  float GetSlide() const { return slide_; }
  float GetAlpha() const { return alpha_; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  std::int32_t index_ = 0;
  bool selected_ = false;
  float slide_ = 0.0f;
  float alpha_ = 0.0f;
  bool fadingOut_ = false;
};

// The six bars in menu order and the main menu's input.
class StoryMenuBar {
 public:
  static constexpr int kBars = 6;
  enum Result : int { kNone = -1, kConfirmed = 0, kCancel = 1, kBackstage = 2, kStart = 3, kSelect = 4 };
  // A request to the navigator (a line of the bar under the cursor).
  using TalkRequest = void (*)(int kind, int value);

  void Init();
  void Release();
  void Load(const CatSlot* cat);
  // Input (when settled and without a result), then selection and animation.
  void Logic();
  void Update(float dt);
  void Draw(const Mat44& view, const Mat44& proj);
  void In();
  void Out();
  bool AllPosed() const;
  void SetTalk(TalkRequest talk) { talk_ = talk; }

  CStoryMenuMainUi& Bar(int i) { return bars_[i < 0 || i >= kBars ? 0 : i]; }
  int GetCursor() const { return cursor_; }
  void SetCursor(int c) { cursor_ = c; }
  int GetResult() const { return result_; }
  void ResetResult() { result_ = kNone; }
  int GetSettle() const { return settle_; }

 private:
  CStoryMenuMainUi bars_[kBars];
  TalkRequest talk_ = nullptr;
  std::int32_t cursor_ = 0;
  std::int32_t result_ = kNone;
  std::int32_t settle_ = 0;
};

class CStoryMenuGakuyaButton : public TableWidget<4> {
 public:
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override { return StartIn(); }
  bool Out() override;
  void SetVisible(bool on) { visible_ = on; }
  bool IsVisible() const { return visible_; }
  void Flash() { PlayMotion(0, 2, 1.0f, -1); }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  bool visible_ = false;
};

class CStoryMenuGakuyaCur : public TableWidget<4> {
 public:
  void Update(float dt) override;
  bool In() override { return StartIn(); }
  bool Out() override;
  void Confirm();

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
};

// The list of unseen backstage talks.
class CStoryMenuGakuyaWin : public TableWidget<4> {
 public:
  static constexpr int kRows = 10;
  enum Result : int { kNone = -1, kConfirmed = 0, kCancelled = 1 };

  void Init() override;
  void Release() override;
  void Load(const CatSlot* cat, const char* name) override;
  void Update(float dt) override;
  // With input only when `input` is set (not while the screen fades out).
  void Step(bool input);
  void Animate() override { Step(true); }
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;

  void OpenList();
  int GetResult() const { return result_; }
  void ResetResult() { result_ = kNone; }
  void Close() { PlayMotion(0, 3, 1.0f, -1); }
  bool IsOpen() const { return IsMotion(1) || IsMotion(2); }
  bool IsClosing() const { return IsMotion(3) && !IsMotionDone(); }
  bool IsActive() const { return active_; }
  // "adv_g%03d" of the talk under the cursor (empty when there is none).
  void SelectedScript(char out[32]) const;
  void CursorConfirm() { cursor_.Confirm(); }
  int GetCursor() const { return cursorRow_; }
  int GetTop() const { return top_; }
  int GetCount() const { return count_; }
  int GetVisibleRows() const { return visibleRows_; }
  CStoryMenuGakuyaCur& Cursor() { return cursor_; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  void Input();

  std::int32_t result_ = kNone;
  bool active_ = false;
  std::int32_t count_ = 1;
  std::int32_t cursorRow_ = 0;
  std::int32_t top_ = 0;
  std::int32_t visibleRows_ = kRows;
  std::int32_t rowNodes_[kRows] = {};
  std::int32_t scrollNode_ = -1;
  CStoryMenuGakuyaCur cursor_;
  float cursorOffsetX_ = 15.0f;
};

// The navigator's talk balloon.
class CStoryMenuTalkWin : public TableWidget<3> {
 public:
  void Init() override;
  void AdjustParts(float t) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override { return StartIn(); }
  bool Out() override { return StartOut(); }
  void SetText(const char* text, int position);
  void SetWidthVariant(int v) { widthVariant_ = v; }
  const char* GetText() const { return text_; }
  int GetPositionIndex() const { return position_; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;

 private:
  std::int32_t position_ = 0;
  const char* text_ = "qlo";
  std::int32_t widthVariant_ = 0;
};
