/*
 * Runs two animated widgets: a window whose stat cells are drawn as screen quads, and the cursor
 * for its rows. In starts the entry motion from the hidden state only, Update moves the state on
 * once that motion has ended, and Out leads back to hidden, where Draw does nothing. The window
 * also waits some frames after the motion's end, with a counter that its motion starters reset.
 * Cell positions are fixed in Init, while their common offset is taken from a window joint in
 * Update. Until Load finds a layout, the window neither updates nor draws.
 */
#include "storymenu/setup_point_window.h"

#include <cstdio>

#include "asset/cat_archive.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/screen_quad.h"
#include "storymenu/setup_text.h"
#include "ui/common_ui.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_text_utils.h"

namespace {

constexpr float kCellX = 272.0f;
constexpr float kCellStep = 30.0f;
constexpr float kRowY[4] = {135.0f, 235.0f, 335.0f, 435.0f};
constexpr float kCellW = 80.0f;
constexpr float kCellH = 48.0f;
// All cells follow one joint of the window, moved by this much.
constexpr float kOffsetX = 55.0f;
constexpr float kOffsetY = -125.0f;
constexpr float kNoCap = 1.0e6f;

}  // namespace

// ---- ability-point window ----

void CHuriwakeWin::Init() {
  SetupWidget::Init();
  state_ = kHidden;
  ownedPoints_ = needPoints_ = 0;
  frameCount_ = 0;
  loaded_ = false;
  for (int row = 0; row < 4; ++row)
    for (int j = 0; j < kRowCells[row]; ++j) {
      // Cells are numbered through all bars: j = 9 in row 3 is cell 69, at x 272 + 9 * 30 = 542
      // and y 435. The step of 30 is less than the width of 80, so neighbours overlap by 50.
      Cell& c = cells_[kRowFirst[row] + j];
      c.position = Vec4(kCellX + kCellStep * static_cast<float>(j), kRowY[row], 0.0f, 0.0f);
      c.offset = Vec4(0.0f, 0.0f, 0.0f, 0.0f);
      c.left = 0.0f;
      c.top = 0.0f;
      c.right = kCellW;
      c.bottom = kCellH;
    }
  for (std::int32_t& s : cellStates_) s = 0;
}

void CHuriwakeWin::Load(const CatSlot* cat, const char* name) {
  SetupWidget::Load(cat, name);
  loaded_ = GetLayoutCount() > 0;
}

bool CHuriwakeWin::Settled() {
  if (!MotionEnded()) return false;
  // Counts only while the motion stands at its end: 1, 2, 3, then true on the fourth such frame.
  // The count is not cleared here, so whatever starts the next motion has to do it.
  return ++frameCount_ > kSettleFrames;
}

void CHuriwakeWin::Update(float dt) {
  if (!loaded_) return;
  SetPartScale("j_ab_00_b", 1.0f);
  SetupWidget::Update(dt);
  if (state_ == kIn && Settled()) {
    PlayNamed("SETUP_AB_MAIN_WIN_LP", true, true);
    state_ = kShown;
  } else if (state_ == kOut && Settled()) {
    state_ = kHidden;
  }
  Vec4 joint = JointPos("j_ab_win_00");
  // One offset serves all cells: a joint at (100, 300) gives (155, 175).
  const Vec4 offset(joint.x + kOffsetX, joint.y + kOffsetY, 0.0f, 0.0f);
  for (Cell& c : cells_) c.offset = offset;
}

// With the joint at (0, 0), cell 20 moves by 272 + 55 = 327 and 235 - 125 = 110, which gives the
// rectangle 327, 110, 407, 158. An index out of range yields cell 0's rectangle.
void CHuriwakeWin::CellRect(int i, float out[4]) const {
  const Cell& c = GetCell(i);
  const float dx = c.position.x + c.offset.x;
  const float dy = c.position.y + c.offset.y;
  out[0] = c.left + dx;
  out[1] = c.top + dy;
  out[2] = c.right + dx;
  out[3] = c.bottom + dy;
}

void CHuriwakeWin::Draw(const Mat44& view, const Mat44& proj) {
  if (!loaded_ || state_ == kHidden) return;
  SetupWidget::Draw(view, proj);
  BeginFontText(0);
  char text[32];
  std::snprintf(text, sizeof text, "%d", ownedPoints_);
  DrawJointText(*this, "ap_point", text, view, proj, kNoCap, kNoCap, 0.0f, kSetupTextRight);
  DrawJointText(*this, "ab_font", TextByKey("SETUP_NEED_ABI", 0), view, proj, kNoCap, kNoCap, 0.0f, kSetupTextLeft);
  std::snprintf(text, sizeof text, "%d", needPoints_);
  DrawJointText(*this, "ab_point", text, view, proj, kNoCap, kNoCap, 0.0f, kSetupTextRight);

  const CTexture* set = cat_ ? CatFindTexture(cat_, "SETUP_AB_MAIN_WIN", 0) : nullptr;
  // Without the texture set the texts above are still drawn and only the cells are left out.
  if (!set) return;
  const DeviceTexture* pictures[2] = {set->GetTexture(kDistributedPicture), set->GetTexture(kPendingPicture)};
  for (int i = 0; i < kCells; ++i) {
    const int s = cellStates_[i];
    // State 1 takes the first picture and state 2 the second through s - 1; other values must not
    // reach that index.
    if (s != 1 && s != 2) continue;
    float r[4];
    CellRect(i, r);
    ResetScreenQuad();
    ScreenQuad::SetDefaultUV(GetScreenQuad());
    DrawScreenQuad(QuadRect{r[0], r[1], r[2], r[3]}, QuadTexSource{pictures[s - 1], 0.0f, 0.0f, 1.0f, 1.0f});
  }
}

bool CHuriwakeWin::In() {
  if (state_ != kHidden) return false;
  SetLayoutVisible(0, true);
  PlayNamed("SETUP_AB_MAIN_WIN_IN", false, true);
  state_ = kIn;
  frameCount_ = 0;
  return true;
}

bool CHuriwakeWin::Out() {
  // Unlike In, this accepts any state, so a call during the entry motion cuts it short.
  PlayNamed("SETUP_AB_MAIN_WIN_OUT", false, true);
  state_ = kOut;
  frameCount_ = 0;
  return true;
}

void CHuriwakeWin::PlayLoop() {
  PlayNamed("SETUP_AB_MAIN_WIN_LP", true, true);
  // Update has no step out of this state, so it lasts until Out, and In refuses meanwhile.
  state_ = kLoopStarted;
  frameCount_ = 0;
}

void CHuriwakeWin::PlaySelect(int row) {
  // The row picks the entry's motion by index; state_ stays as it is.
  if (!cat_ || !GetLayoutModel(0)) return;
  SetMotion(CatFindMotion(cat_, "SETUP_AB_MAIN_WIN_SL", row), true, 0.0f, -1.0f, 1.0f);
  std::int32_t size = 0;
  const void* block = CatFindRawData(cat_, "SETUP_AB_MAIN_WIN_SL", row, &size);
  if (block && size > 0) SetMaterialMotion(block, static_cast<std::size_t>(size), 0.0f, -1.0f, 1.0f);
  frameCount_ = 0;
}

Vec4 CHuriwakeWin::RowAnchor(int row) const {
  char joint[16];
  std::snprintf(joint, sizeof joint, "j_ab_%02d_cur", row);
  return JointPos(joint);
}

void CHuriwakeWin::SetNamePicture(int n) {
  ModelObject* m = GetLayoutModel(0);
  const CatSlot* setup = GetSetupUiAsset();
  if (!m || !setup) return;
  m->SwapTexture("KTV9_cha_name", 0, CatFindTexture(setup, "SETUP_MAIN_SWAP_TEX_TWO", 0), n);
}

void CHuriwakeWin::SetCellStates(const std::int32_t states[kCells]) {
  for (int i = 0; i < kCells; ++i) cellStates_[i] = states[i];
}

// ---- its row cursor ----

void CHuriwakeCursor::Init() {
  SetupWidget::Init();
  state_ = kHidden;
}

void CHuriwakeCursor::Update(float dt) {
  SetupWidget::Update(dt);
  if (!MotionEnded()) return;
  if (state_ == kIn) {
    PlayLoop();
    // Replaces the kLoop that PlayLoop has just set, so a later PlayLoop call passes its guard and
    // starts the loop once more.
    state_ = kLoopDone;
  } else if (state_ == kOut) {
    state_ = kHidden;
  }
}

void CHuriwakeCursor::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ != kHidden) SetupWidget::Draw(view, proj);
}

bool CHuriwakeCursor::In() {
  if (state_ != kHidden) return false;
  SetLayoutVisible(0, true);
  PlayNamed("SETUP_AB_CUR_IN", false, true);
  SetRestartFlag(0, true);
  state_ = kIn;
  return true;
}

void CHuriwakeCursor::PlayLoop() {
  if (state_ == kLoop) return;
  PlayNamed("SETUP_AB_CUR_LP", true, true);
  state_ = kLoop;
}

bool CHuriwakeCursor::Out() {
  PlayNamed("SETUP_AB_CUR_LP_ON", false, true);
  state_ = kOut;
  return true;
}
