/*
 * Provides page arrows, a background and a message window, each drawn from a layout model and
 * skipped while hidden. The arrows move through their states by polling in Update for the end of
 * the current motion. The message window owns a background and prints its text only in its loop
 * motion; Close merely starts the out motion, and Tick hides the window once that has ended, so
 * Tick must go on being called after Close.
 */
#include "ui/page_widgets.h"

#include <cstdio>

#include "asset/cat_archive.h"
#include "core/timer.h"
#include "graphics/bitmap_font.h"
#include "graphics/model_object.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

constexpr const char* kArrows = "SETUP_PAGE_YAZI";
// The right arrow's motion lacks the "YAZI" of the others: the names are the data's.
constexpr const char* kArrowIn = "SETUP_PAGE_YAZI_IN";
constexpr const char* kArrowLoop = "SETUP_PAGE_YAZI_LP";
constexpr const char* kArrowLeft = "SETUP_PAGE_YAZI_LEFT_ON";
constexpr const char* kArrowRight = "SETUP_PAGE_RIGHT_ON";
constexpr const char* kArrowOut = "SETUP_PAGE_YAZI_OUT";

bool Ending(const CMenuBaseUi& w) {
  const ModelObject* m = w.GetLayoutModel(0);
  // A missing model counts as ended, so the arrows still pass from opening to looping and from
  // closing to hidden when no layout was loaded.
  return !m || m->IsMotionEnding(0, 0.0f);
}

}  // namespace

// ---- CPageYazirusi ----

void CPageYazirusi::Init() {
  SetMemRegion(4);
  CMenuBaseUi::Init();
  state_ = kHidden;
  playing_ = 0;
}

void CPageYazirusi::Load() {
  const CatSlot* cat = GetSetupUiAsset();
  if (!cat) return;
  CreateSingleLayout(CatFindModel(cat, kArrows, 0), CatFindTexture(cat, kArrows, 0));
}

// Looks up the motion and the material data under the same name and starts both with the same
// timing, so that they run together. Whatever is not found is passed on as null.
void CPageYazirusi::StartPair(const char* name, bool loop) {
  const CatSlot* cat = GetSetupUiAsset();
  CKmo* motion = cat ? CatFindMotion(cat, name, 0) : nullptr;
  std::int32_t size = 0;
  const void* material = cat ? CatFindRawData(cat, name, 0, &size) : nullptr;
  SetMaterialMotion(size > 0 ? material : nullptr, size > 0 ? static_cast<std::size_t>(size) : 0, 0.0f, -1.0f, 1.0f);
  SetMotion(motion, loop, 0.0f, -1.0f, 1.0f);
  // The hash is recorded even when neither part was found.
  playing_ = NameHash(name);
}

void CPageYazirusi::Update(float dt) {
  if (state_ == kHidden) return;
  C2DModelkeeper::Update(dt);
  switch (state_) {
    case kOpening:
      SetLayoutVisible(0, true);
      if (Ending(*this)) {
        StartPair(kArrowLoop, true);
        state_ = kLooping;
      }
      break;
    case kFlashing:
      if (Ending(*this)) {
        StartPair(kArrowLoop, true);
        state_ = kLooping;
      }
      break;
    case kClosing:
      // Only the end of the out motion leads to kHidden, and until then In refuses to start.
      if (Ending(*this)) state_ = kHidden;
      break;
    default: break;
  }
}

void CPageYazirusi::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ != kHidden) CMenuBaseUi::Draw(view, proj);
}

bool CPageYazirusi::In() {
  if (state_ != kHidden) return false;
  state_ = kOpening;
  StartPair(kArrowIn, false);
  return true;
}

// Unlike In, this takes over from any state, even hidden or closing, and Update returns to the
// loop when the flash ends.
bool CPageYazirusi::Flash(bool left) {
  state_ = kFlashing;
  StartPair(left ? kArrowLeft : kArrowRight, false);
  return true;
}

// A further call while closing starts the out motion again and so puts off the moment of hiding.
void CPageYazirusi::Close() {
  if (state_ == kHidden) return;
  state_ = kClosing;
  SetLayoutVisible(0, true);
  StartPair(kArrowOut, false);
}

// ---- CNetMessageWindowBG ----

void CNetMessageWindowBG::Init() {
  CMenuBaseUi::Init();
  shown_ = false;
  table_[0] = table_[1] = table_[2] = LayoutMotionEntry{};
}

void CNetMessageWindowBG::Release() {
  CMenuBaseUi::Release();
  shown_ = false;
}

void CNetMessageWindowBG::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  FillStandardMotionTable(table_, cat, name);
}

const LayoutMotionEntry* CNetMessageWindowBG::GetMotionEntry(int id) const {
  // The table holds three motions, so ids outside 0 to 2 give null.
  return id >= 0 && id < 3 ? &table_[id] : nullptr;
}

void CNetMessageWindowBG::Show() {
  shown_ = true;
  PlayMotion(0, kUiMotionIn, 1.0f, -1);
}

// Takes effect at once, with no out motion.
void CNetMessageWindowBG::Hide() { shown_ = false; }

void CNetMessageWindowBG::Draw(const Mat44& view, const Mat44& proj) {
  if (shown_) CMenuBaseUi::Draw(view, proj);
}

// ---- CComMessageWindow ----

void CComMessageWindow::Init() {
  CMenuBaseUi::Init();
  std::snprintf(text_, sizeof text_, "%s", "none");
  shown_ = false;
  table_[0] = table_[1] = table_[2] = LayoutMotionEntry{};
  background_.Init();
}

void CComMessageWindow::Release() {
  CMenuBaseUi::Release();
  background_.Release();
  shown_ = false;
}

const LayoutMotionEntry* CComMessageWindow::GetMotionEntry(int id) const {
  return id >= 0 && id < 3 ? &table_[id] : nullptr;
}

void CComMessageWindow::Load(const CatSlot* cat, const char* name) {
  CMenuBaseUi::Load(cat, name);
  FillStandardMotionTable(table_, cat, name);
  // The background comes from the common archive whatever cat holds the window; if that archive is
  // absent, the background's Load returns without doing anything.
  background_.Load(GetCommonUiAsset(), "CUI_BLACK");
}

void CComMessageWindow::LoadDefault() {
  if (const CatSlot* cat = GetCommonUiAsset()) Load(cat, "NOTIFY_WIN_A");
}

void CComMessageWindow::SetText(const char* text) { std::snprintf(text_, sizeof text_, "%s", text ? text : ""); }

void CComMessageWindow::Open() {
  // The window counts as shown until its out motion has ended, so opening it again while it closes
  // does nothing.
  if (shown_) return;
  shown_ = true;
  PlayMotion(0, kUiMotionIn, 1.0f, -1);
  background_.Show();
}

void CComMessageWindow::Tick() {
  if (!shown_) return;
  const float dt = GetFrameStep();
  // Both tests are needed, since the end of another motion must not hide the window. They come
  // before Animate and Update, so they judge the motion as the last tick left it.
  if (IsMotionDone() && IsMotion(kUiMotionOut)) shown_ = false;
  position_.y = 0.0f;
  Animate();
  Update(dt);
  background_.Tick(dt);
}

void CComMessageWindow::DrawWindow() {
  if (!shown_) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  Draw(view, proj);
  // The text appears only in the loop motion, not while the window moves in or out.
  if (!IsMotion(kUiMotionLoop)) return;
  Vec4 at;
  GetPartPosition(at, "font_01");
  Vec4 pixel(0, 0, 0, 0);
  if (!ProjectToScreen(pixel, Vec4(at.x, at.y, at.z, 1.0f), view, proj)) return;
  BeginFontText(0);
  DrawUiText(text_, pixel.x, pixel.y, 1.0f, 1.0f, 1.0f, 1.0f, 0.85f, 0.85f, 0x8000000Au, 0.0f, kKeepSpacing,
             kKeepSpacing);
}

bool CComMessageWindow::Close() {
  // Refusing while the out motion plays keeps a repeated call from starting it again; the result
  // tells whether this call began the closing.
  if (GetCurrentMotion() < 0 || IsMotion(kUiMotionOut) || !shown_) return false;
  PlayMotion(0, kUiMotionOut, 1.0f, -1);
  // The background vanishes immediately, while the window itself stays for its out motion.
  background_.Hide();
  return true;
}
