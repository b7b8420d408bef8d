/*
 * Runs the widgets of the story menu's main screen: background, ring, bars, backstage button,
 * backstage list and talk balloon. Each animated class hands its base a loop table and a follow-up
 * table, so one motion can run on into the next without help from the caller. StoryMenuBar::Logic
 * and CStoryMenuGakuyaWin::Step read pad and touch, move a cursor and leave the outcome in
 * result_, after which they take no more input. StoryMenuBar::Init has to come before Load,
 * because it gives every bar the index that picks its layout.
 */
#include "storymenu/story_menu_widgets.h"

#include <cstdio>

#include "gamedata/pad_layer.h"
#include "gamedata/story_unlocks.h"
#include "gamedata/text_tables.h"
#include "sound/sound_layer.h"
#include "storymenu/list_rows.h"
#include "storymenu/menu_input.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

// The order is shared: cursor_ also indexes kBarRects and the help lines, and the talk number is
// cursor_ + 1. At cursor 2 the treasure bar is hit through menu_treasure, shows help entry 2 and
// asks for talk 3.
constexpr const char* kBarLayouts[StoryMenuBar::kBars] = {"STORYMENU_BAR_ACTION",   "STORYMENU_BAR_SETUP",
                                                          "STORYMENU_BAR_TREASURE", "STORYMENU_BAR_SHOP",
                                                          "STORYMENU_BAR_CONFIG",   "STORYMENU_BAR_EXIT"};
constexpr const char* kBarRects[StoryMenuBar::kBars] = {"menu_action", "menu_setup",  "menu_treasure",
                                                        "menu_shop",   "menu_config", "menu_exit"};
constexpr const char* kBackstageButtonRect[1] = {"btn_gakuya"};
constexpr const char* kBackstageRects[CStoryMenuGakuyaWin::kRows] = {
    "list_01", "list_02", "list_03", "list_04", "list_05", "list_06", "list_07", "list_08", "list_09", "list_10"};
constexpr int kMainScreen = 1;
constexpr int kBackstageScreen = 4;

constexpr float kSlideStep = 4.125f;
constexpr float kBarX = -386.0f;
constexpr std::uint32_t kRowTextAlign = 0x8000000A;
constexpr std::uint32_t kTalkTextAlign = 0x80000008;

int NodeOf(const C2DModelkeeper& w, const char* name) { return w.FindPartByName(0, name); }

// The screen point of a node of layout 0.
bool NodeOnScreen(const C2DModelkeeper& w, int node, const Mat44& view, const Mat44& proj, float* x, float* y) {
  // x and y stay untouched when the projection fails, so test the result before using them.
  Mat44 m;
  w.GetPartWorldMatrix(m, node);
  Vec4 s;
  if (!ProjectToScreen(s, m.r[3], view, proj)) return false;
  *x = s.x;
  *y = s.y;
  return true;
}

}  // namespace

// ---- background ----

const bool* CStoryMenuBG::Loops() const {
  // Entry i belongs to motion i, here and in FollowUps. The arrays are static because the returned
  // pointer has to outlive the call.
  static constexpr bool k[3] = {false, true, false};
  return k;
}
const std::int32_t* CStoryMenuBG::FollowUps() const {
  static constexpr std::int32_t k[3] = {1, -1, -1};
  return k;
}

void CStoryMenuBG::Load(const CatSlot* cat, const char* name) {
  TableWidget<3>::Load(cat, name);
  // The nodes are looked up after the base Load, since their indices belong to the layout just
  // loaded; BarAnchor then needs no name search.
  for (int i = 0; i < kAnchors; ++i) {
    char node[16];
    std::snprintf(node, sizeof node, "j_menu_%02d", i);
    anchors_[i] = NodeOf(*this, node);
  }
}

void CStoryMenuBG::BarAnchor(Mat44& out, int i) const {
  GetPartWorldMatrix(out, i >= 0 && i < kAnchors ? anchors_[i] : -1);
}

// ---- ring ----

const bool* StoryMenuBGRing::Loops() const {
  static constexpr bool k[1] = {true};
  return k;
}
const std::int32_t* StoryMenuBGRing::FollowUps() const {
  static constexpr std::int32_t k[1] = {-1};
  return k;
}

void StoryMenuBGRing::Init() {
  TableWidget<1>::Init();
  camera_.SetDefaults(CCamera::kViewLookAt, CCamera::kOrthographic);
  // The ring has its own camera, 960 by 544 units centred on the origin, so Draw ignores the
  // matrices it is given.
  camera_.SetScreenWindow(-480, 480, 272, -272);
  camera_.SetEye(Vec4(0, 0, 300, 1));
  camera_.Update();
  shown_ = false;
  alpha_ = 0.0f;
}

void StoryMenuBGRing::Release() {
  TableWidget<1>::Release();
  camera_.Release();
}

bool StoryMenuBGRing::In() {
  shown_ = true;
  return PlayMotion(0, 0, 1.0f, -1);
}

bool StoryMenuBGRing::Out() {
  // Plays no closing motion: clearing shown_ lets Animate fade the ring while its loop carries on.
  shown_ = false;
  return true;
}

void StoryMenuBGRing::Animate() {
  camera_.Update();
  TableWidget<1>::Animate();
  // From 0 the fade in takes 12 calls: 11 steps of 0.085 reach 0.935 and the last is clamped to 1.
  // A reversal midway starts from the current alpha.
  if (shown_ && alpha_ < 1.0f) alpha_ = ApproachClamped(alpha_, 0.085f, 0.0f, 1.0f);
  if (!shown_ && alpha_ > 0.0f) alpha_ = ApproachClamped(alpha_, -0.1f, 0.0f, 1.0f);
}

void StoryMenuBGRing::Draw(const Mat44&, const Mat44&) {
  Mat44 view, proj;
  camera_.GetViewMatrix(view);
  camera_.GetProjectionMatrix(proj);
  SetLayoutAlpha(*this, alpha_);
  TableWidget<1>::Draw(view, proj);
}

// ---- bars ----

const bool* CStoryMenuMainUi::Loops() const {
  static constexpr bool k[7] = {false, false, true, true, false, false, false};
  return k;
}
const std::int32_t* CStoryMenuMainUi::FollowUps() const {
  static constexpr std::int32_t k[7] = {2, 3, -1, -1, 3, -1, -1};
  return k;
}

void CStoryMenuMainUi::Init() {
  TableWidget<7>::Init();
  selected_ = false;
  slide_ = 0.0f;
  alpha_ = 0.0f;
  fadingOut_ = false;
}

// index_ must be set first: a value out of range falls back to entry 0, the action bar's layout. A
// null cat or name leaves the bar as it was.
void CStoryMenuMainUi::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  // The bar's own pictures, with the motions every bar shares.
  CMenuBaseUi::Load(cat, kBarLayouts[index_ >= 0 && index_ < StoryMenuBar::kBars ? index_ : 0]);
  FillMotionTableByOccurrence(table_, kEntries, cat, name, Loops(), FollowUps());
}

// Ignores the time passed in and advances one fixed step per call. kBarConfirm is left alone so
// that it can play on.
void CStoryMenuMainUi::Update(float) {
  C2DModelkeeper::Update(1.0f);
  // The pose follows the selection at once; In and Out show through the fade.
  if (!IsMotion(kBarConfirm)) PlayMotion(0, selected_ ? kBarLoopSelected : kBarLoopUnselected, 1.0f, -1);
}

void CStoryMenuMainUi::Animate() {
  slide_ = ApproachClamped(slide_, selected_ ? kSlideStep : -kSlideStep, 0.0f, kSlideMax);
  alpha_ = ApproachClamped(alpha_, fadingOut_ ? -0.125f : 0.125f, 0.0f, 1.0f);
  TableWidget<7>::Animate();
}

void CStoryMenuMainUi::Draw(const Mat44& view, const Mat44& proj) {
  // Only x is written, kBarX plus a slide of 0 to kSlideMax; y keeps its earlier value. Without
  // the rebuild after it the bar would draw at its previous slide.
  position_.x = slide_ + kBarX;
  RebuildWorldMatrix();
  SetLayoutAlpha(*this, alpha_);
  TableWidget<7>::Draw(view, proj);
}

bool CStoryMenuMainUi::In() {
  fadingOut_ = false;
  return PlayMotion(0, selected_ ? kBarInSelected : kBarInUnselected, 1.0f, -1);
}

bool CStoryMenuMainUi::Out() {
  // Accepts only the In or loop motion that matches the selection. In any other motion, such as
  // kBarConfirm, it returns false and leaves fadingOut_ alone, so a bar just confirmed does not
  // start to fade.
  if (selected_ && (IsMotion(kBarInSelected) || IsMotion(kBarLoopSelected))) {
    fadingOut_ = true;
    return PlayMotion(0, kBarOutSelected, 1.0f, -1);
  }
  if (!selected_ && (IsMotion(kBarInUnselected) || IsMotion(kBarLoopUnselected))) {
    fadingOut_ = true;
    return PlayMotion(0, kBarOutUnselected, 1.0f, -1);
  }
  return false;
}

bool CStoryMenuMainUi::Confirm() {
  if (!selected_ || !(IsMotion(kBarInSelected) || IsMotion(kBarLoopSelected))) return false;
  PlayMotion(0, kBarConfirm, 1.0f, -1);
  return true;
}

// ---- bar controller ----

void StoryMenuBar::Init() {
  for (int i = 0; i < kBars; ++i) {
    bars_[i].SetIndex(i);
    bars_[i].Init();
  }
  // Init drops the talk callback, so it has to be set again afterwards.
  talk_ = nullptr;
  cursor_ = 0;
  result_ = kNone;
  settle_ = 0;
}

void StoryMenuBar::Release() {
  for (CStoryMenuMainUi& b : bars_) b.Release();
}

void StoryMenuBar::Load(const CatSlot* cat) {
  for (CStoryMenuMainUi& b : bars_) b.Load(cat, "STORYMENU_BAR");
}

void StoryMenuBar::Logic() {
  // Input needs settle_ at 2 and no result yet, so the first two calls after Init read nothing. A
  // move resets settle_ to 0 and the end of that call raises it to 1, so one call is skipped; this
  // leaves time for Update to give the new bar the selected loop that Confirm requires.
  if (settle_ == 2 && result_ == kNone) {
    MenuRectTable* rects = GetNamedRectTable();
    ButtonMask t = GetPadTrigger();
    const ButtonMask r = GetPadRepeat();
    // A click confirms only the bar already under the cursor; the button's rect stands in for
    // Triangle.
    if (rects->HitOnClick(kMainScreen, kBarRects, kBars) == cursor_) t |= kButtonCross;
    if (rects->HitOnClick(kMainScreen, kBackstageButtonRect, 1) == 0) t |= kButtonTriangle;
    // One outcome per call, with Cross first and Select last. The cursor moves only when none of
    // these was pressed.
    if (t & kButtonCross) {
      bars_[cursor_].Confirm();
      result_ = kConfirmed;
    } else if (t & kButtonCircle) {
      result_ = kCancel;
    } else if (t & kButtonTriangle) {
      result_ = kBackstage;
    } else if (t & kButtonStart) {
      result_ = kStart;
    } else if (t & kButtonSelect) {
      result_ = kSelect;
    } else {
      // A bar found here outranks the buttons. Up from 0 wraps to the last bar; with Up and Down
      // together the two steps cancel out.
      int c = rects->HitOnMove(kMainScreen, kBarRects, kBars);
      if (c < 0) {
        c = cursor_;
        if (r & kButtonUp) c = c == 0 ? kBars - 1 : c - 1;
        if (r & kButtonDown) c = c == kBars - 1 ? 0 : c + 1;
      }
      if (c != cursor_) {
        cursor_ = c;
        GetHelpWinUi()->SetLowerText(SystemHelpText("STORYMENU_HELP", cursor_), kLowerHelpWidth);
        settle_ = 0;
        if (talk_) talk_(cursor_ + 1, -1);
        PlayMenuSe(kSeCursor);
      }
    }
  }
  if (settle_ < 2) ++settle_;
  // Runs on every call, so slides and fades go on after a result is set.
  for (int i = 0; i < kBars; ++i) {
    bars_[i].SetSelected(i == cursor_);
    bars_[i].Animate();
  }
}

void StoryMenuBar::Update(float dt) {
  for (CStoryMenuMainUi& b : bars_) b.Update(dt);
}

void StoryMenuBar::Draw(const Mat44& view, const Mat44& proj) {
  for (CStoryMenuMainUi& b : bars_) b.Draw(view, proj);
}

void StoryMenuBar::In() {
  for (CStoryMenuMainUi& b : bars_) b.In();
}

void StoryMenuBar::Out() {
  for (CStoryMenuMainUi& b : bars_) b.Out();
}

bool StoryMenuBar::AllPosed() const {
  for (const CStoryMenuMainUi& b : bars_)
    if (!b.IsPosed()) return false;
  return true;
}

// ---- backstage button ----

const bool* CStoryMenuGakuyaButton::Loops() const {
  static constexpr bool k[4] = {false, true, false, false};
  return k;
}
const std::int32_t* CStoryMenuGakuyaButton::FollowUps() const {
  static constexpr std::int32_t k[4] = {1, -1, 1, -1};
  return k;
}

void CStoryMenuGakuyaButton::Init() {
  TableWidget<4>::Init();
  visible_ = false;
}

void CStoryMenuGakuyaButton::Update(float) { C2DModelkeeper::Update(1.0f); }

void CStoryMenuGakuyaButton::Draw(const Mat44& view, const Mat44& proj) {
  if (visible_) TableWidget<4>::Draw(view, proj);
}

bool CStoryMenuGakuyaButton::Out() { return IsInOrLoop() && PlayMotion(0, 3, 1.0f, -1); }

// ---- backstage cursor ----

const bool* CStoryMenuGakuyaCur::Loops() const {
  static constexpr bool k[4] = {false, true, false, false};
  return k;
}
const std::int32_t* CStoryMenuGakuyaCur::FollowUps() const {
  static constexpr std::int32_t k[4] = {1, -1, 1, -1};
  return k;
}

void CStoryMenuGakuyaCur::Update(float) { C2DModelkeeper::Update(1.0f); }
bool CStoryMenuGakuyaCur::Out() { return IsInOrLoop() && PlayMotion(0, 3, 1.0f, -1); }
// Accepted only in loop 1; motion 2 then leads back there through FollowUps.
void CStoryMenuGakuyaCur::Confirm() {
  if (IsMotion(1)) PlayMotion(0, 2, 1.0f, -1);
}

// ---- backstage list ----

const bool* CStoryMenuGakuyaWin::Loops() const {
  static constexpr bool k[4] = {false, true, true, false};
  return k;
}
const std::int32_t* CStoryMenuGakuyaWin::FollowUps() const {
  static constexpr std::int32_t k[4] = {1, -1, -1, -1};
  return k;
}

void CStoryMenuGakuyaWin::Init() {
  TableWidget<4>::Init();
  result_ = kNone;
  active_ = false;
  count_ = 1;
  cursorRow_ = 0;
  top_ = 0;
  visibleRows_ = kRows;
  cursorOffsetX_ = 15.0f;
  cursor_.Init();
}

void CStoryMenuGakuyaWin::Release() {
  cursor_.Release();
  TableWidget<4>::Release();
}

void CStoryMenuGakuyaWin::Load(const CatSlot* cat, const char* name) {
  TableWidget<4>::Load(cat, name);
  for (int i = 0; i < kRows; ++i) {
    char node[16];
    std::snprintf(node, sizeof node, "menu_%02d", i);
    rowNodes_[i] = NodeOf(*this, node);
  }
  scrollNode_ = NodeOf(*this, "j_scroll");
  cursor_.Load(cat, "STORYMENU_CURSOR");
}

void CStoryMenuGakuyaWin::OpenList() {
  cursorRow_ = 0;
  top_ = 0;
  active_ = true;
  // The count is taken once per opening. With 14 talks and 10 rows visibleRows_ is 10 and the rest
  // are reached by scrolling; with 3 it is 3, with none it is 0.
  count_ = CountUnseenBackstage();
  // The row count follows the list each time it opens: a shorter list than
  // the last one must not leave rows that name no talk.
  visibleRows_ = count_ < kRows ? count_ : kRows;
  PlayMotion(0, 0, 1.0f, -1);
}

bool CStoryMenuGakuyaWin::In() {
  if (IsMotion(0) || IsMotion(1) || IsMotion(2)) return false;
  cursor_.In();
  GetSlideBUi()->In();
  return PlayMotion(0, 0, 1.0f, -1);
}

bool CStoryMenuGakuyaWin::Out() {
  if (!(IsMotion(0) || IsMotion(1) || IsMotion(2))) return false;
  cursor_.Out();
  GetSlideBUi()->Out();
  return PlayMotion(0, 3, 1.0f, -1);
}

void CStoryMenuGakuyaWin::Update(float) {
  C2DModelkeeper::Update(1.0f);
  cursor_.Update(1.0f);
}

void CStoryMenuGakuyaWin::Input() {
  MenuRectTable* rects = GetNamedRectTable();
  ButtonMask t = GetPadTrigger();
  const ButtonMask r = GetPadRepeat();
  // Rects count window rows, cursorRow_ counts list entries: with top_ 3 and cursorRow_ 5 the
  // click must land on row 2.
  if (rects->HitOnClick(kBackstageScreen, kBackstageRects, visibleRows_) == cursorRow_ - top_) t |= kButtonCross;
  if (t & kButtonCross) {
    PlayMenuSe(kSeConfirm);
    cursor_.Confirm();
    result_ = kConfirmed;
    return;
  }
  if (t & kButtonCircle) {
    PlayMenuSe(kSeBack);
    result_ = kCancelled;
    return;
  }
  // An empty list can still be confirmed or cancelled above; only moving stops here.
  if (count_ <= 0) return;
  int d = cursorRow_;
  const int h = rects->HitOnMove(kBackstageScreen, kBackstageRects, visibleRows_);
  // Buttons count only when no row is pointed at, and Up wins over Down. They may scroll through
  // top_, while pointing keeps the window still: with top_ 3, row 4 selects entry 7.
  if (h == -1) {
    if (r & (kButtonUp | kButtonDown)) StepScrollCursor((r & kButtonUp) ? -1 : 1, count_, visibleRows_, &d, &top_);
  } else if (d - top_ != h) {
    d = top_ + h;
  }
  if (d != cursorRow_) {
    cursorRow_ = d;
    PlayMenuSe(kSeCursor);
  }
}

void CStoryMenuGakuyaWin::Step(bool input) {
  // Animation below goes on even when the caller withholds input.
  if (input && IsOpen() && active_ && result_ == kNone) Input();
  if (IsMotion(3) && !IsMotionDone() && active_) active_ = false;
  TableWidget<4>::Animate();
  cursor_.Animate();
}

void CStoryMenuGakuyaWin::Draw(const Mat44& view, const Mat44& proj) {
  if (ModelObject* m = GetLayoutModel(0)) {
    const int up = m->FindNode("j_up");
    if (up >= 0 && up < m->GetNodeCount()) {
      Mat44 moved = *m->GetNodeWorldMatrix(up);
      // Adds to the world matrix as it stands, so that matrix must be rebuilt between draws; two
      // draws on the same one would shift the node by 27.
      moved.r[3].y += 13.5f;
      m->SetNodeWorldMatrix(up, moved);
    }
  }
  if (active_) TableWidget<4>::Draw(view, proj);
  if (!IsOpen()) return;
  const int row = cursorRow_ - top_;
  Mat44 at;
  GetPartWorldMatrix(at, row >= 0 && row < kRows ? rowNodes_[row] : -1);
  // The cursor is offset only when the list fits without a scroll bar.
  if (count_ <= kRows) at.r[3].x += cursorOffsetX_;
  cursor_.SetFromMatrix(at);
  cursor_.Draw(view, proj);
  for (int i = 0; i < visibleRows_; ++i) {
    // Looked up again on each draw while count_ dates from OpenList; a negative number leaves the
    // row blank. Talk 7 reads the key adv_gakuya_07.
    const int talk = GetUnseenBackstage(top_ + i);
    if (talk < 0) continue;
    char key[24];
    std::snprintf(key, sizeof key, "adv_gakuya_%02d", talk);
    float x = 0, y = 0;
    if (NodeOnScreen(*this, rowNodes_[i], view, proj, &x, &y))
      DrawUiText(SystemTextByKey(key, 0), x, y, 1, 1, 1, 1, 0.72f, 0.72f, kRowTextAlign, 0.0f, -64.0f, -64.0f);
  }
  // Exactly kRows entries still fit, so the bar appears from kRows + 1 on.
  if (count_ > kRows) {
    CSlideBUi* scroll = GetSlideBUi();
    Mat44 s;
    GetPartWorldMatrix(s, scrollNode_);
    scroll->SetFromMatrix(s);
    scroll->SetLength(252.0f);
    scroll->SetRange(count_, visibleRows_);
    scroll->SetRow(top_);
    scroll->Draw(view, proj);
  }
}

// Looks up cursorRow_, the list entry, not the window row. Talk 7 gives adv_g007 and a negative
// number an empty string. The caller must supply 32 characters, as the array size is not enforced.
void CStoryMenuGakuyaWin::SelectedScript(char out[32]) const {
  const int talk = GetUnseenBackstage(cursorRow_);
  if (talk < 0) {
    out[0] = '\0';
    return;
  }
  std::snprintf(out, 32, "adv_g%03d", talk);
}

// ---- talk balloon ----

const bool* CStoryMenuTalkWin::Loops() const {
  static constexpr bool k[3] = {false, true, false};
  return k;
}
const std::int32_t* CStoryMenuTalkWin::FollowUps() const {
  static constexpr std::int32_t k[3] = {1, -1, -1};
  return k;
}

namespace {
constexpr float kBalloonPositions[3][2] = {{-25.0f, -60.0f}, {87.0f, -145.0f}, {-360.0f, -198.0f}};
}  // namespace

void CStoryMenuTalkWin::Init() {
  TableWidget<3>::Init();
  // Here position_ is an index into kBalloonPositions, not a point as in CStoryMenuMainUi.
  position_ = 0;
  text_ = "qlo";
  widthVariant_ = 0;
}

void CStoryMenuTalkWin::SetText(const char* text, int position) {
  text_ = text;
  // Anything outside 0 to 2 becomes 0, keeping Draw's table lookup in bounds.
  position_ = position >= 0 && position < 3 ? position : 0;
}

void CStoryMenuTalkWin::AdjustParts(float) {
  // The balloon's right edge follows the width of the line it holds.
  ModelObject* m = GetLayoutModel(0);
  const int node = m ? m->FindNode("j_right") : -1;
  // Without a model node is -1, so the test ends before m is used. Only the x offset is replaced
  // below; the rest of the animated matrix stays.
  if (node < 0 || node >= m->GetNodeCount() || (widthVariant_ != 0 && widthVariant_ != 1)) return;
  Mat44 local = *m->GetNodeAnimMatrix(node);
  local.r[3].x = widthVariant_ == 0 ? 167.36f : 185.04f;
  m->SetNodeAnimMatrix(node, local);
}

void CStoryMenuTalkWin::Draw(const Mat44& view, const Mat44& proj) {
  const float px = kBalloonPositions[position_][0];
  const float py = kBalloonPositions[position_][1];
  SetPositionXYZ(px, py, 0.0f);
  RebuildWorldMatrix();
  TableWidget<3>::Draw(view, proj);
  // Text shows only in loop motion 1, not while the balloon opens or closes.
  if (!IsMotion(1)) return;
  // The part's world position already carries the balloon's placement set
  // above; only the text's inset from the node is added.
  Vec4 anchor;
  GetPartPosition(anchor, "font_00");
  anchor.x += 10.0f;
  Vec4 s;
  if (ProjectToScreen(s, anchor, view, proj))
    DrawUiText(text_, s.x, s.y, 1, 1, 1, 1, 0.67f, 0.67f, kTalkTextAlign, 0.0f, -64.0f, -64.0f);
}
