/*
 * Shared parts for scrolling menu lists: cursor stepping with wrap-round, a row that slides and
 * fades, and a pair of scroll arrows. A row only holds goals, selected and shown; AnimateRow moves
 * the slide and alpha a step towards them on each call, and PlaceRow then applies both to the
 * layout. The arrows take their places from nodes of the menu frame when drawn.
 */
#include "storymenu/list_rows.h"

#include "storymenu/scene_select_list.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"

namespace {

// A full slide takes 33 / 4.125 = 8 calls, a full fade about ten.
constexpr float kSlideStep = 4.125f;
constexpr float kSlideMax = 33.0f;
constexpr float kAlphaStep = 0.1f;
constexpr float kRowX = -372.0f;
constexpr const char* kArrowUpRect[1] = {"arrow_up"};
constexpr const char* kArrowDownRect[1] = {"arrow_down"};

}  // namespace

float ApproachClamped(float v, float step, float lo, float hi) {
  v += step;
  return v < lo ? lo : (v > hi ? hi : v);
}

void SetLayoutAlpha(C2DModelkeeper& w, float alpha) {
  for (int i = 0; i < w.GetLayoutCount(); ++i)
    if (ModelObject* m = w.GetLayoutModel(i)) m->SetMaterialValue(alpha);
}

// Only the sign of step counts: negative goes up one entry, anything else down one. With 20
// entries and 8 visible, up from 0 gives cursor 19 and top 12; down from 7 with top 0 gives cursor
// 8 and top 1.
void StepScrollCursor(int step, int count, int visible, std::int32_t* cursor, std::int32_t* top) {
  int d = *cursor;
  if (step < 0) {
    if (--d < 0) {
      d = count - 1;
      *top = count - visible;
    }
    if (d < *top) *top = d;
  } else {
    if (++d >= count) {
      d = 0;
      *top = 0;
    }
    if (d >= *top + visible) *top = d - visible + 1;
  }
  *cursor = d;
}

// ---- row ----

const bool* CListRow::Loops() const {
  // Motions 0 and 1 are the unselected and selected loops, and 3 and 4 the matching ways out.
  static constexpr bool k[5] = {true, true, false, false, false};
  return k;
}
const std::int32_t* CListRow::FollowUps() const {
  // Motion 2 leads into the selected loop; -1 means no follow-up.
  static constexpr std::int32_t k[5] = {-1, -1, 1, -1, -1};
  return k;
}

void CListRow::Init() {
  TableWidget<5>::Init();
  selected_ = false;
  slide_ = 0.0f;
  alpha_ = 0.0f;
  shown_ = false;
}

bool CListRow::Out() {
  // Cleared before the check, so the row fades even if no leaving motion can start.
  shown_ = false;
  const int pose = selected_ ? 1 : 0;
  return IsMotion(pose) && PlayMotion(0, pose + 3, 1.0f, -1);
}

void CListRow::AnimateRow() {
  // Swaps only between the two loops, leaving other motions to run out.
  if (IsMotion(0) && selected_) PlayMotion(0, 1, 1.0f, -1);
  if (IsMotion(1) && !selected_) PlayMotion(0, 0, 1.0f, -1);
  slide_ = ApproachClamped(slide_, selected_ ? kSlideStep : -kSlideStep, 0.0f, kSlideMax);
  alpha_ = ApproachClamped(alpha_, shown_ ? kAlphaStep : -kAlphaStep, 0.0f, 1.0f);
  TableWidget<5>::Animate();
}

float CListRow::RowX() const { return slide_ + kRowX; }

void CListRow::PlaceRow() {
  position_.x = RowX();
  SetLayoutAlpha(*this, alpha_);
  // Comes last so that the matrix takes in the new x.
  RebuildWorldMatrix();
}

// ---- arrows ----

void ListArrows::Init() {
  up_.Init();
  down_.Init();
}

void ListArrows::Release() {
  up_.Release();
  down_.Release();
}

// Both arrows use one layout and differ by motion: 0 to 2 for up, 5 to 7 for down.
void ListArrows::Load() {
  up_.Load(GetCommonUiAsset(), "CUR_LENGTH");
  down_.Load(GetCommonUiAsset(), "CUR_LENGTH");
}

void ListArrows::Show() {
  up_.PlayMotion(0, 1, 1.0f, -1);
  down_.PlayMotion(0, 6, 1.0f, -1);
}

void ListArrows::Hide() {
  // Limited to these motions so that a repeated call doesn't restart the leaving one.
  if (up_.IsMotion(0) || up_.IsMotion(1)) up_.PlayMotion(0, 2, 1.0f, -1);
  if (down_.IsMotion(5) || down_.IsMotion(6)) down_.PlayMotion(0, 7, 1.0f, -1);
}

void ListArrows::Update(float dt) {
  up_.Update(dt);
  down_.Update(dt);
}

void ListArrows::Animate() {
  up_.Animate();
  down_.Animate();
}

// Adds clicks to the caller's repeat bits, keeping those already set.
void ListArrows::AddClicks(int screen, ButtonMask* repeat) const {
  MenuRectTable* rects = GetNamedRectTable();
  if (rects->HitOnClick(screen, kArrowUpRect, 1) == 0) *repeat |= kButtonUp;
  if (rects->HitOnClick(screen, kArrowDownRect, 1) == 0) *repeat |= kButtonDown;
}

void ListArrows::Draw(const CQuestMenuBase& frame, const char* upNode, const char* downNode, const Mat44& view,
                      const Mat44& proj) {
  Mat44 at;
  frame.NodeMatrix(at, upNode);
  up_.SetFromMatrix(at);
  up_.Draw(view, proj);
  frame.NodeMatrix(at, downNode);
  down_.SetFromMatrix(at);
  down_.Draw(view, proj);
}
