/*
 * Plays the named motions of the setup screen's windows, cursors, buttons and arrows, and draws
 * them. Most of the widgets share one pattern: a call such as In or Out starts a motion and
 * records a state, Update moves the state on when the motion ends, and Draw skips the hidden
 * state. Load has to come first, because without an archive and a layout model no motion is
 * played. The sub window also drives a scroll bar fetched from outside, and the manipulator draws
 * a cast of models with the lounge camera instead of a layout.
 */
#include "storymenu/setup_widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "graphics/bitmap_font.h"
#include "graphics/render_state_cache.h"
#include "net/lounge_view.h"
#include "storymenu/setup_text.h"
#include "ui/common_ui.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace {

constexpr MemoryRegionId kSetupRegion = 4;
constexpr float kRowTextWidth = 175.0f;
constexpr int kZLessEqual = 3;
constexpr int kZAlways = 7;

}  // namespace

// ---- shared ----

void SetupWidget::Init() {
  CMenuBaseUi::Init();
  SetMemRegion(kSetupRegion);
}

// The archive is remembered even when the model is missing. PlayNamed and SwapPicture check for
// the layout model themselves, so such a widget simply does nothing.
void SetupWidget::Load(const CatSlot* cat, const char* name) {
  cat_ = cat;
  if (!cat || !name || !CatFindModel(cat, name, 0)) return;
  CMenuBaseUi::Load(cat, name);
}

Vec4 SetupWidget::JointPos(const char* joint) const {
  // Starts from the widget's own position, so the result is defined before the joint is looked up.
  Vec4 at = GetPosition();
  GetPartPosition(at, joint);
  return at;
}

// One name finds both the motion and the raw material block. If the block is missing or empty, the
// motion still plays and the material motion is left as it was.
void SetupWidget::PlayNamed(const char* name, bool loop, bool material, float speed) {
  if (!cat_ || !GetLayoutModel(0)) return;
  SetMotion(CatFindMotion(cat_, name, 0), loop, 0.0f, -1.0f, speed);
  if (!material) return;
  std::int32_t size = 0;
  const void* block = CatFindRawData(cat_, name, 0, &size);
  if (block && size > 0) SetMaterialMotion(block, static_cast<std::size_t>(size), 0.0f, -1.0f, speed);
}

void SetupWidget::SwapPicture(const char* material, const char* texture, int image) {
  ModelObject* m = GetLayoutModel(0);
  if (!m || !cat_) return;
  m->SwapTexture(material, 0, CatFindTexture(cat_, texture, 0), image);
}

// ---- row cursor ----

void CSetupBaseWinCursor::Init() {
  SetupWidget::Init();
  state_ = kHidden;
}

bool CSetupBaseWinCursor::In() {
  SetLayoutVisible(0, true);
  PlayNamed("SETUP_CUR_MAIN_IN", false, true);
  state_ = kIn;
  return true;
}

// Refuses while already leaving, so repeated calls don't restart the motion. The state stays kOut
// until Update sees the end, which keeps the cursor drawn while it leaves.
bool CSetupBaseWinCursor::Out() {
  if (state_ == kOut) return false;
  PlayNamed("SETUP_CUR_MAIN_OUT", false, true);
  state_ = kOut;
  return true;
}

void CSetupBaseWinCursor::PlayLoop() {
  PlayNamed("SETUP_CUR_MAIN_LP", true, true);
  state_ = kLoop;
}

bool CSetupBaseWinCursor::Select() {
  if (state_ == kSelected) return false;
  PlayNamed("SETUP_CUR_MAIN_SEL", true, true);
  state_ = kSelected;
  return true;
}

// The blink takes two motions: OUT plays here, then Update starts IN and goes on through kIn to
// kInDone.
void CSetupBaseWinCursor::Blink() {
  SetLayoutVisible(0, true);
  PlayNamed("SETUP_CUR_MAIN_OUT", false, true);
  state_ = kBlink;
}

void CSetupBaseWinCursor::Update(float dt) {
  SetupWidget::Update(dt);
  if (!MotionEnded()) return;
  switch (state_) {
    case kIn: state_ = kInDone; break;
    case kBlink:
      PlayNamed("SETUP_CUR_MAIN_IN", false, true);
      state_ = kIn;
      break;
    case kOut: state_ = kHidden; break;
    // The looping states change only through a call, never through the end of a motion.
    default: break;
  }
}

void CSetupBaseWinCursor::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ != kHidden) SetupWidget::Draw(view, proj);
}

// ---- transformation button ----

void CSetupHensinButton::Init() {
  SetupWidget::Init();
  state_ = kHidden;
}

bool CSetupHensinButton::In() {
  // Accepted only from hidden: a call made while the button is still leaving is refused, and the
  // caller has to ask again after Out has ended.
  if (state_ != kHidden) return false;
  SetLayoutVisible(0, true);
  PlayNamed("SETUP_HEN_BTN_IN", false, false);
  state_ = kIn;
  return true;
}

bool CSetupHensinButton::Out() {
  if (state_ == kOut) return false;
  PlayNamed("SETUP_HEN_BTN_LP_OUT", false, false);
  state_ = kOut;
  return true;
}

void CSetupHensinButton::Press() {
  if (state_ == kPressed) return;
  PlayNamed("SETUP_HEN_BTN_LP_ON", false, false);
  state_ = kPressed;
}

// The time step passed in is not used; the motion advances by 1.0 on each call.
void CSetupHensinButton::Update(float) {
  SetupWidget::Update(1.0f);
  if (!MotionEnded()) return;
  switch (state_) {
    // Appearing and being pressed both settle into the idle loop, so a press shows once and the
    // button can then be pressed again.
    case kIn:
    case kPressed:
      PlayNamed("SETUP_HEN_BTN_LP", true, true);
      state_ = kLoop;
      break;
    case kOut: state_ = kHidden; break;
    default: break;
  }
}

void CSetupHensinButton::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ != kHidden) SetupWidget::Draw(view, proj);
}

// ---- sub window ----

void CSubWindow::Init() {
  SetupWidget::Init();
  shown_ = false;
  scrollShown_ = false;
  capacity_ = 0;
  freeGauge_ = 0.0f;
  listMode_ = 0;
}

// listMode_ is 0 for this list and 1 for the program list. SetupScroll and RowTextPos read it, so
// the list has to be chosen before either is called.
void CSubWindow::ShowMainList() {
  SetLayoutVisible(0, true);
  PlayNamed("SETUP_SUB_WIN_LP_M", true, false);
  shown_ = true;
  listMode_ = 0;
}

void CSubWindow::ShowProgramList() {
  SetLayoutVisible(0, true);
  PlayNamed("SETUP_SUB_WIN_LP_U", true, false);
  shown_ = true;
  listMode_ = 1;
}

void CSubWindow::Hide() {
  shown_ = false;
  // The bar is a shared object, so it is sent out only if this window was showing it.
  if (scrollShown_) GetSlideBUi()->Out();
}

void CSubWindow::SetupScroll(int count) {
  const int rows = listMode_ == 0 ? kMainRows : kProgramRows;
  // The bar appears only when the list is longer than the window; a list that exactly fills the
  // rows has none.
  scrollShown_ = count > rows;
  if (!scrollShown_) return;
  CSlideBUi* bar = GetSlideBUi();
  bar->SetPosition(JointPos(listMode_ == 0 ? "j_scroll_m" : "j_scroll_u"));
  bar->SetLength(listMode_ == 0 ? 252.0f : 162.0f);
  bar->PlayLoop();
  bar->SetRange(count, rows);
  bar->SetRow(0);
}

void CSubWindow::SetScrollTop(int n) { GetSlideBUi()->SetRow(n); }

Vec4 CSubWindow::RowTextPos(int i) const {
  char joint[24];
  // Row 3 is "swm_font_03" in the main list and "swu_font_03" in the program list.
  std::snprintf(joint, sizeof joint, listMode_ == 0 ? "swm_font_%02d" : "swu_font_%02d", i);
  return JointPos(joint);
}

void CSubWindow::SetFreeGauge(float v) {
  freeGauge_ = std::clamp(v, 0.0f, 1.0f);
  SetPartScaleXY("j_gauge_01", freeGauge_, 1.0f);
}

void CSubWindow::SetUseGauge(float v) {
  useGauge_ = std::clamp(v, 0.0f, 1.0f);
  // This bar's scale is the sum of both gauges: 0.4 free and 0.3 used give 0.7. SetFreeGauge
  // therefore has to be called first, because it does not rescale this part when it changes later.
  SetPartScaleXY("j_gauge_00", useGauge_ + freeGauge_, 1.0f);
}

void CSubWindow::Draw(const Mat44& view, const Mat44& proj) {
  if (!shown_) return;
  SetupWidget::Draw(view, proj);
  // Large enough for any int: at most 11 characters, "MB" and the terminator make 14.
  char text[16];
  std::snprintf(text, sizeof text, "%dMB", capacity_);
  BeginFontText(0);
  DrawJointText(*this, "capacity", text, view, proj, 1.0f, 1.0f, 0.0f, kSetupTextLeftFlagged);
  if (scrollShown_) GetSlideBUi()->Draw(view, proj);
}

// ---- sub window rows ----

void CSubWindowMoji::Init() {
  SetupWidget::Init();
  Clear();
}

void CSubWindowMoji::Clear() {
  delay_ = 0;
  shown_ = false;
  blank_ = true;
  text_[0] = '\0';
}

void CSubWindowMoji::Update(float dt) {
  if (shown_) SetupWidget::Update(dt);
}

void CSubWindowMoji::ShowNormal() {
  SetLayoutVisible(0, true);
  PlayNamed("SETUP_SUB_MOJI_00_LP", true, true);
  shown_ = true;
}

void CSubWindowMoji::ShowSelected() {
  SetLayoutVisible(0, true);
  PlayNamed("SETUP_SUB_MOJI_01_LP", true, true);
  shown_ = true;
}

void CSubWindowMoji::SetRow(const char* text, int icon, const char* texture, int image) {
  std::snprintf(text_, sizeof text_, "%s", text ? text : "");
  // An icon of -1 marks an empty row. Draw then skips the whole row, text included, and the old
  // picture stays on the material.
  if (icon == -1) {
    blank_ = true;
    return;
  }
  blank_ = false;
  SwapPicture("KTV9_icon", texture, image);
}

// Here the icon number is itself the image number. In the four setters below it only decides
// whether the row is empty, and the picture is fixed.
void CSubWindowMoji::SetWeaponRow(const char* text, int icon) { SetRow(text, icon, "SETUP_MAIN_SWAP_TEX", icon); }
void CSubWindowMoji::SetHeadRow(const char* text, int icon) { SetRow(text, icon, "SETUP_MAIN_SWAP_TEX", 92); }
void CSubWindowMoji::SetCostumeRow(const char* text, int icon) { SetRow(text, icon, "SETUP_MAIN_SWAP_TEX", 90); }
void CSubWindowMoji::SetPartsRow(const char* text, int icon) { SetRow(text, icon, "SETUP_MAIN_SWAP_TEX", 88); }
void CSubWindowMoji::SetProgramRow(const char* text, int icon) { SetRow(text, icon, "SETUP_MAIN_SWAP_TEX", 87); }
// Images are one above the icon number, so icon 0 shows image 1.
void CSubWindowMoji::SetAccessoryRow(const char* text, int icon) { SetRow(text, icon, "SETUP_ACCE_TEX", icon + 1); }

void CSubWindowMoji::Draw(const Mat44& view, const Mat44& proj) {
  if (!shown_ || blank_) return;
  // Counted in draws, not in time: a delay of 3 skips three Draw calls and the row appears on the
  // fourth. Hidden and blank rows return earlier and don't count down.
  if (delay_ > 0) {
    --delay_;
    return;
  }
  SetupWidget::Draw(view, proj);
  BeginFontText(0);
  DrawJointText(*this, "font_00", text_, view, proj, 1.0f, 1.0f, kRowTextWidth, kSetupTextLeftFlagged);
}

// ---- support window ----

void CSupportWindow::Init() {
  SetupWidget::Init();
  shown_ = false;
  loaded_ = false;
  state_ = kHidden;
  side_ = 0;
}

void CSupportWindow::Load(const CatSlot* cat, const char* name) {
  SetupWidget::Load(cat, name);
  // The base Load can give up silently, so the flag comes from what was really loaded. Update and
  // Draw depend on it.
  loaded_ = IsLoaded();
}

void CSupportWindow::StartIn(int side) {
  if (shown_) return;
  shown_ = true;
  side_ = side;
  if (side == 0) {
    PlayNamed("SETUP_SUPPORT_00_LP_NONE", false, true);
  } else {
    // The motion and the material block have different names here, and PlayNamed uses one name for
    // both. The material is therefore looked up separately.
    PlayNamed("SETUP_SUPPORT_01_IN", false, false);
    if (cat_) {
      std::int32_t size = 0;
      const void* block = CatFindRawData(cat_, "SETUP_SUPPORT_00_LP_SL", 0, &size);
      if (block && size > 0) SetMaterialMotion(block, static_cast<std::size_t>(size), 0.0f, -1.0f, 1.0f);
    }
  }
  state_ = kIn;
}

// shown_ stays true so that the leaving motion is still updated and drawn; Update clears it at the
// end.
bool CSupportWindow::Out() {
  if (!shown_) return false;
  PlayNamed(side_ == 0 ? "SETUP_SUPPORT_00_OUT" : "SETUP_SUPPORT_01_OUT", false, true);
  side_ = 1;
  state_ = kOut;
  return true;
}

void CSupportWindow::LoopSelected(bool b) {
  // The top page asks for the loop every frame: one already playing for the
  // same slot runs on instead of restarting at its first frame.
  if (state_ == kSelected && selectedFirst_ == b) return;
  selectedFirst_ = b;
  shown_ = true;
  // Makes a later Out play the SETUP_SUPPORT_01 motion, even if the window came in with side 0.
  side_ = 1;
  PlayNamed(b ? "SETUP_SUPPORT_00_LP_SL" : "SETUP_SUPPORT_01_LP_SL", true, true);
  state_ = kSelected;
}

void CSupportWindow::LoopLocked(bool b) {
  PlayNamed(b ? "SETUP_SUPPORT_00_LP_LOCK" : "SETUP_SUPPORT_01_LP_LOCK", true, true);
}

void CSupportWindow::LoopNone() {
  PlayNamed("SETUP_SUPPORT_01_LP_NONE", true, true);
  // Leaving kSelected matters: otherwise the next LoopSelected for the same slot would take its
  // loop as still playing and return.
  state_ = kLoop;
}

void CSupportWindow::SetSupportPicture(int slot, int typeIndex) {
  char material[24];
  std::snprintf(material, sizeof material, "KTV9_supp_%02d", slot);
  // Picture numbers follow the type numbers, which start at 1: index 0 shows image 1. The slot
  // picks the material, so slot 1 is "KTV9_supp_01".
  SwapPicture(material, "SUPPORT_SWAP_TEX", typeIndex + 1);
}

void CSupportWindow::Update(float dt) {
  if (!loaded_ || !shown_) return;
  SetupWidget::Update(dt);
  if (state_ == kIn) {
    // The window stays out of sight until its In has ended.
    if (!MotionEnded()) {
      SetLayoutVisible(0, false);
      return;
    }
    SetLayoutVisible(0, true);
    PlayNamed(side_ == 0 ? "SETUP_SUPPORT_00_LP_NONE" : "SETUP_SUPPORT_01_LP_NONE", true, true);
    state_ = kLoop;
  } else if (state_ == kOut && MotionEnded()) {
    shown_ = false;
    state_ = kHidden;
  }
}

void CSupportWindow::Draw(const Mat44& view, const Mat44& proj) {
  if (loaded_ && shown_) SetupWidget::Draw(view, proj);
}

// ---- support arrows ----

void CSupportYajirusi::Init() {
  SetupWidget::Init();
  state_ = kHidden;
}

bool CSupportYajirusi::In() {
  if (state_ != kHidden) return false;
  SetLayoutVisible(0, true);
  SetRestartFlag(0, true);
  PlayNamed("SETUP_SUPP_YAZI_LP", true, true);
  state_ = kLoop;
  return true;
}

// A second flash is refused until the current one has ended.
void CSupportYajirusi::Flash(const char* name) {
  if (state_ == kFlash) return;
  PlayNamed(name, false, true);
  state_ = kFlash;
}

void CSupportYajirusi::Update(float dt) {
  if (state_ == kHidden) return;
  SetupWidget::Update(dt);
  // kStill keeps the arrows drawn after a flash and lets the next one start.
  if (state_ == kFlash && MotionEnded()) state_ = kStill;
}

void CSupportYajirusi::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ != kHidden) SetupWidget::Draw(view, proj);
}

// ---- placement field cursor ----

void CAccSetYokoCur::Init() {
  SetupWidget::Init();
  state_ = 0;
}

void CAccSetYokoCur::Show(const char* name) {
  SetLayoutVisible(0, true);
  PlayNamed(name, true, true);
  state_ = 1;
}

void CAccSetYokoCur::Update(float dt) {
  if (state_ == 1) SetupWidget::Update(dt);
}

void CAccSetYokoCur::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ == 1) SetupWidget::Draw(view, proj);
}

// ---- placement value arrows ----

void CAccSetTateCur::Init() {
  SetupWidget::Init();
  state_ = 0;
}

// Callable every frame, since a loop already playing is left alone.
void CAccSetTateCur::ShowLoop() {
  if (state_ == 1) return;
  SetLayoutVisible(0, true);
  PlayNamed("SETUP_ACC_YAZI_LP", true, true);
  state_ = 1;
}

void CAccSetTateCur::Update(float dt) {
  if (state_ == 0) return;
  SetupWidget::Update(dt);
  // States 3 and 5 last for one motion and then fall back to the loop. ShowLoop lets them through
  // because it returns early only in state 1.
  if ((state_ == 3 || state_ == 5) && MotionEnded()) ShowLoop();
}

void CAccSetTateCur::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ != 0) SetupWidget::Draw(view, proj);
}

// ---- placement decide button ----

void CSetupAccKetteiButton::Init() {
  SetupWidget::Init();
  state_ = kHidden;
}

bool CSetupAccKetteiButton::In() {
  if (state_ != kHidden) return false;
  SetLayoutVisible(0, true);
  SetRestartFlag(0, true);
  PlayNamed("SETUP_ENTER_IN", false, true);
  state_ = kIn;
  return true;
}

bool CSetupAccKetteiButton::Out() {
  if (state_ == kOut) return false;
  PlayNamed("SETUP_ENTER_OUT", false, true);
  state_ = kOut;
  return true;
}

void CSetupAccKetteiButton::ShowActive() {
  PlayNamed("SETUP_ENTER_LP", true, true);
  state_ = kLoop;
}

// Shares kLoop with ShowActive, so state_ alone does not tell which of the two loops is playing.
void CSetupAccKetteiButton::ShowNormal() {
  PlayNamed("SETUP_ENTER_LP_N", true, true);
  state_ = kLoop;
}

void CSetupAccKetteiButton::Press() {
  if (state_ == kPressed) return;
  PlayNamed("SETUP_ENTER_ON", false, true);
  state_ = kPressed;
}

void CSetupAccKetteiButton::Update(float dt) {
  SetupWidget::Update(dt);
  if (!MotionEnded()) return;
  switch (state_) {
    case kIn: ShowNormal(); break;
    // The button stays drawn in kPressedDone, and nothing in Update leaves that state; another
    // call has to.
    case kPressed: state_ = kPressedDone; break;
    case kOut: state_ = kHidden; break;
    default: break;
  }
}

void CSetupAccKetteiButton::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ != kHidden) SetupWidget::Draw(view, proj);
}

// ---- accessory manipulator ----

void CManipulator::Init() {
  SetupWidget::Init();
  cast_.Init();
  mode_ = kHidden;
  loaded_ = false;
}

void CManipulator::Release() {
  SetupWidget::Release();
  cast_.Release();
  mode_ = kHidden;
  loaded_ = false;
}

// Builds the gizmos twice from the same setups, as layouts and as models of cast_, which is what
// Draw uses. loaded_ is set only at the very end, so after any failure Show, Hide, Update, Animate
// and Draw do nothing.
void CManipulator::Load(const CatSlot* cat, const char* name) {
  cat_ = cat;
  if (!cat || !name) return;
  const int count = CatCountModels(cat, name);
  // The archive may hold more models than kGizmos, but only the first kGizmos are set up.
  if (count < kGizmos || !AllocLayouts(count)) return;
  const auto gizmo = [&](int i) {
    ModelSetup setup;
    InitModelSetup(&setup);
    setup.slot = i;
    setup.model = CatFindModel(cat, name, i);
    setup.textures = CatFindTexture(cat, "MANIPU_TEX", i);
    return setup;
  };
  for (int i = 0; i < kGizmos; ++i) {
    ModelSetup setup = gizmo(i);
    CreateLayoutWithWork(setup);
    SetLayoutVisible(i, false);
  }
  if (!cast_.CreateModelSlots(kGizmos, nullptr, 0, nullptr)) return;
  for (int i = 0; i < kGizmos; ++i) {
    if (!cast_.CreateModel(gizmo(i))) {
      LOG_ERROR("setup", "manipulator gizmo %d of \"%s\" could not be created", i, name);
      // Gives back the models already created, so a partly built cast is not kept.
      cast_.ReleaseModels();
      return;
    }
    cast_.SetModelVisible(i, false);
  }
  loaded_ = true;
}

// Makes one gizmo visible and loops its motion for the axis. The format must take exactly one int.
// The stored mode is axis + modeBase, so axis 1 with base 4 gives 5; no sum may equal kHidden, or
// nothing would be drawn.
void CManipulator::Show(int gizmo, const char* motionFormat, int axis, int modeBase) {
  if (!loaded_) return;
  for (int i = 0; i < kGizmos; ++i) cast_.SetModelVisible(i, i == gizmo);
  char motion[24];
  std::snprintf(motion, sizeof motion, motionFormat, axis);
  if (ModelObject* m = cast_.GetModel(gizmo, -1)) m->PlayMotion(CatFindMotion(cat_, motion, 0), true);
  mode_ = axis + modeBase;
}

void CManipulator::SetTransform(const Mat44& m) {
  cast_.SetWorldMatrix(m);
  cast_.SetPosition(Vec4(0.0f, 0.0f, 3.0f, 0.0f));
}

void CManipulator::Hide() {
  if (!loaded_) return;
  for (int i = 0; i < kGizmos; ++i) SetLayoutVisible(i, false);
  // The cast's models keep their visible flags. The hidden mode is what stops Update, Animate and
  // Draw, and Show sets the flags afresh.
  mode_ = kHidden;
}

void CManipulator::Update(float dt) {
  if (!loaded_ || mode_ == kHidden) return;
  cast_.Update(dt);
  cast_.EvaluateMotions(0);
}

void CManipulator::Animate() {
  if (!loaded_ || mode_ == kHidden) return;
  cast_.Animate();
  cast_.ApplyPoses();
}

// The caller's matrices are ignored in favour of the lounge camera's.
void CManipulator::Draw(const Mat44&, const Mat44&) {
  if (!loaded_ || mode_ == kHidden) return;
  Mat44 view, proj;
  GetLoungeCameraMatrices(view, proj);
  // Drawn over the preview whatever its depth; the depth state the next
  // draws expect is put back afterwards.
  const int zFunc = GetZFuncIndex();
  const bool zWrite = IsZWriteEnabled();
  SetZFunc(kZAlways);
  SetZWrite(0);
  cast_.Draw(view, proj);
  // A negative index can't be restored, so less-or-equal is set in its place.
  SetZFunc(zFunc >= 0 ? zFunc : kZLessEqual);
  SetZWrite(zWrite ? 1 : 0);
  ResetViewport();
}
