#pragma once
// What the story menu's scrolling lists share: the row that slides out and
// fades with the cursor (the scene list and the cut menu), the cursor that
// scrolls a window of rows and wraps at both ends (the scene list and the
// quest list), the pair of arrows beside a list longer than its rows, and
// the small helpers their widgets fade and slide with.
#include <cstdint>

#include "input/input.h"
#include "ui/cursor_widgets.h"

class CQuestMenuBase;

// `v + step`, kept within [lo, hi].
float ApproachClamped(float v, float step, float lo, float hi);
// Every layout of the widget drawn at `alpha`.
void SetLayoutAlpha(C2DModelkeeper& w, float alpha);

// One cursor step over `count` entries of which `visible` rows show from
// `*top`: up (`step` < 0) or down, wrapping at both ends with the window
// following the cursor.
void StepScrollCursor(int step, int count, int visible, std::int32_t* cursor, std::int32_t* top);

// A row of the scene list or the cut menu: motions 0 (resting) and 1
// (selected) loop, 2 flashes back to 1, 3 and 4 leave from 0 and 1. The
// selected row slides out to the right; the row fades in while shown.
class CListRow : public TableWidget<5> {
 public:
  void Init() override;
  bool Out() override;

  void SetSelected(bool on) { selected_ = on; }
  bool IsSelected() const { return selected_; }
  bool IsSteady() const { return IsMotion(0) || IsMotion(1); }
  float GetAlpha() const { return alpha_; }
  float GetSlide() const { return slide_; }
  bool IsShown() const { return shown_; }

 protected:
  const bool* Loops() const override;
  const std::int32_t* FollowUps() const override;
  // The resting and selected motions follow the selection; the slide and the
  // fade take their step; then the layout's own animate.
  void AnimateRow();
  // Placed at its slide from the list's left edge.
  void PlaceRow();
  // The row's x at its slide: the emblems beside the row follow it.
  float RowX() const;

  bool selected_ = false;
  float slide_ = 0.0f;
  float alpha_ = 0.0f;
  bool shown_ = false;
};

// The up and down arrows of a list: shown while the list is open, clickable
// through the screen's "arrow_up" and "arrow_down" rectangles.
class ListArrows {
 public:
  void Init();
  void Release();
  void Load();
  void Show();
  void Hide();
  void Update(float dt);
  void Animate();
  // A click on an arrow of `screen` adds the matching direction to `repeat`.
  void AddClicks(int screen, ButtonMask* repeat) const;
  // Both arrows at the frame's nodes.
  void Draw(const CQuestMenuBase& frame, const char* upNode, const char* downNode, const Mat44& view,
            const Mat44& proj);

 private:
  CCursorUDUi up_;
  CCursorUDUi down_;
};
