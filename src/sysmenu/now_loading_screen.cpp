/*
 * Runs the loading screen. A shared request record says which kind to show, and switching the
 * screen on starts the icon and, if the kind asks for it, the tips panel with a random tip. The
 * icon has to be loaded first; until then a call to switch on is dropped. While the screen is
 * active, update and draw read the request again on each call, so a new kind decides at once
 * whether the panel runs. The icon can be hidden on its own through an atomic flag.
 */
#include "sysmenu/now_loading_screen.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "asset/cat_archive.h"
#include "asset/scene_loader_task.h"
#include "core/random.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/model_object.h"
#include "sound/system_voice.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"

namespace {

constexpr bool kLogoLoops[1] = {true};
constexpr std::int32_t kLogoFollow[1] = {-1};
constexpr bool kTipsLoops[2] = {false, true};
constexpr std::int32_t kTipsFollow[2] = {-1, -1};

constexpr float kPulseStep = std::numbers::pi_v<float> / 180.0f;
// Starting from 0, the text is fully opaque on the 13th frame: 12 steps give 0.96, and the next
// gives 1.04, which is clamped to 1.
constexpr float kTipFadeStep = 0.08f;
constexpr float kTipLoopSpeed = 0.25f;
// The tip text sits below and left of its anchor part, squeezed a little.
constexpr float kTipOffsetX = -16.0f, kTipOffsetY = -28.0f;
constexpr float kTipScaleX = 0.76f * 0.94f, kTipScaleY = 0.76f;
constexpr std::uint32_t kTipAlign = 0x80000000u;  // left-aligned, no shadow
constexpr MemoryRegionId kScreenRegion = 2;

struct Request {
  int32_t kind = kNowLoadingIconOnly;
  int32_t chara = 0;
};
Request g_request;
std::atomic<bool> g_iconOverlay{true};

}  // namespace

// ---- the icon ----

const bool* CNowLoadingLogo::Loops() const { return kLogoLoops; }
const std::int32_t* CNowLoadingLogo::FollowUps() const { return kLogoFollow; }

void CNowLoadingLogo::Start() {
  pulsing_ = true;
  value_ = 1.0f;
  phase_ = 0.0f;
  PlayMotion(0, 0, 1.0f, -1);
}

void CNowLoadingLogo::StopPulse() {
  pulsing_ = false;
  value_ = 0.0f;
  phase_ = 0.0f;
}

// The phase advances one degree per call and wraps at pi, where the sine is back at 0, so the
// value crosses the wrap without a jump. At 90 degrees it is 1.0 * 0.5 + 0.5 = 1.0, at both ends
// 0.5.
void CNowLoadingLogo::Animate() {
  if (pulsing_) {
    phase_ += kPulseStep;
    if (phase_ >= std::numbers::pi_v<float>) phase_ = 0.0f;
    value_ = std::sin(phase_) * 0.5f + 0.5f;
    if (ModelObject* m = GetLayoutModel(0)) m->SetMaterialValue(value_);
  }
  TableWidget<1>::Animate();
}

// ---- the tips panel ----

const bool* CNowLoadingBG::Loops() const { return kTipsLoops; }
const std::int32_t* CNowLoadingBG::FollowUps() const { return kTipsFollow; }

// Keeps copies of the two parts' matrices, because Open overwrites the override of the part it
// hides and needs the copy to bring it back. A part looked up without a model gets index -1, which
// Place and HideNode ignore.
void CNowLoadingBG::Load(const CatSlot* cat, const char* name) {
  TableWidget<2>::Load(cat, name);
  ModelObject* m = GetLayoutModel(0);
  charaPart_ = m ? m->FindNode("j_cha") : -1;
  titlePart_ = m ? m->FindNode("j_title") : -1;
  fontPart_ = m ? m->FindNode("font_00") : -1;
  const Mat44* title = m && titlePart_ >= 0 ? m->GetNodeOverrideMatrix(titlePart_) : nullptr;
  const Mat44* chara = m && charaPart_ >= 0 ? m->GetNodeOverrideMatrix(charaPart_) : nullptr;
  if (title) titlePlacement_ = *title;
  if (chara) charaPlacement_ = *chara;
}

void CNowLoadingBG::Place(int node, const Mat44* saved) {
  ModelObject* m = GetLayoutModel(0);
  if (m && node >= 0 && saved) m->SetNodeOverrideMatrix(node, *saved);
}

// Collapses the part by zeroing the first three rows of its matrix; row 3 stays as saved. Working
// on a copy leaves the saved matrix intact for Place.
void CNowLoadingBG::HideNode(int node, const Mat44* saved) {
  ModelObject* m = GetLayoutModel(0);
  if (!m || node < 0 || !saved) return;
  Mat44 zero = *saved;
  for (int row = 0; row < 3; ++row) zero.r[row] = Vec4(0.0f, 0.0f, 0.0f, 0.0f);
  m->SetNodeOverrideMatrix(node, zero);
}

// Sets both parts every time, because the previous Open may have hidden the one needed now. The
// random limit is inclusive, hence the count minus one: 5 character tips give 0 to 4.
void CNowLoadingBG::Open(int mode, int chara) {
  mode_ = mode;
  chara_ = chara;
  shown_ = true;
  alpha_ = 0.0f;
  PlayMotion(0, 0, 1.0f, -1);
  if (mode == 1) {
    HideNode(titlePart_, &titlePlacement_);
    Place(charaPart_, &charaPlacement_);
    tip_ = RandInclusive(kNowLoadingCharaTips - 1);
  } else {
    Place(titlePart_, &titlePlacement_);
    HideNode(charaPart_, &charaPlacement_);
    tip_ = RandInclusive(kNowLoadingGeneralTips - 1);
  }
}

void CNowLoadingBG::ClearState() {
  mode_ = 0;
  tip_ = 0;
  alpha_ = 0.0f;
  chara_ = 0;
}

void CNowLoadingBG::Animate() {
  // Testing for motion 0 keeps the loop from being restarted on later frames.
  if (IsMotion(0) && IsMotionDone()) PlayMotion(0, 1, kTipLoopSpeed, -1);
  alpha_ += kTipFadeStep;
  if (alpha_ > 1.0f) alpha_ = 1.0f;
  TableWidget<2>::Animate();
}

void CNowLoadingBG::TipKey(char* out, int size) const {
  if (mode_ == 1)
    std::snprintf(out, static_cast<std::size_t>(size), "LOADING_TIPS_CHARA%02d", chara_);
  else
    std::snprintf(out, static_cast<std::size_t>(size), "LOADING_TIPS_GENERAL");
}

void CNowLoadingBG::Draw(const Mat44& view, const Mat44& proj) {
  if (mode_ == 1)
    if (ModelObject* m = GetLayoutModel(0)) m->BindTextureSet(BuildLoadTipsSet(chara_));
  TableWidget<2>::Draw(view, proj);
  // Holds the longest key: 18 characters of prefix, up to 11 for an int and the terminator make
  // 30.
  char key[32];
  TipKey(key, sizeof key);
  Vec4 anchor(0.0f, 0.0f, 0.0f, 1.0f), screen(0.0f, 0.0f, 0.0f, 1.0f);
  if (fontPart_ >= 0) GetPartPosition(anchor, "font_00");
  ProjectToScreen(screen, anchor, view, proj);
  BeginFontText(0);
  DrawUiText(GetMenuText(key, tip_), screen.x + kTipOffsetX, screen.y + kTipOffsetY, 1.0f, 1.0f, 1.0f, alpha_,
             kTipScaleX, kTipScaleY, kTipAlign, 0.0f, kKeepSpacing, kKeepSpacing);
}

// ---- the controller ----

namespace LoadCtrl {

void NowLoading::Init() {
  active_ = false;
  iconLoaded_ = false;
  icon_.SetMemRegion(kScreenRegion);
  tips_.SetMemRegion(kScreenRegion);
  icon_.Init();
  tips_.Init();
}

void NowLoading::Release() {
  icon_.Release();
  tips_.Release();
  active_ = false;
  iconLoaded_ = false;
}

void NowLoading::LoadIcon(const CatSlot* cat) {
  icon_.Load(cat, "LOAD_ICON");
  iconLoaded_ = true;
}

void NowLoading::LoadTips(const CatSlot* cat) { tips_.Load(cat, "LOAD_TIPS"); }

// Acts only on a change, so repeated calls neither restart the motions nor replay the voice line.
// Switching on before the icon is loaded leaves active_ false, so a later call can still succeed.
void NowLoading::SetActive(bool on) {
  if (on == active_) return;
  if (!on) {
    active_ = false;
    return;
  }
  if (!iconLoaded_) return;
  icon_.Start();
  switch (g_request.kind) {
    case kNowLoadingGeneralTip: tips_.Open(0, 0); break;
    case kNowLoadingCharaTip:
    case kNowLoadingOnlineCharaTip:
      tips_.Open(1, g_request.chara);
      PlayLoadingVoice(g_request.chara);
      break;
    default: break;
  }
  active_ = true;
}

void NowLoading::Update() {
  if (!iconLoaded_ || !active_) return;
  icon_.Update(1.0f);
  icon_.Animate();
  if (g_request.kind != kNowLoadingIconOnly) {
    tips_.Update(1.0f);
    tips_.Animate();
  }
}

void NowLoading::Draw() {
  if (!iconLoaded_ || !active_) return;
  if (g_request.kind != kNowLoadingIconOnly) DrawWidgetWithUiCamera(&tips_);
  if (g_iconOverlay.load(std::memory_order_relaxed)) DrawWidgetWithUiCamera(&icon_);
}

}  // namespace LoadCtrl

LoadCtrl::NowLoading* GetNowLoadingScreen() {
  static LoadCtrl::NowLoading screen;
  return &screen;
}

void SetNowLoadingKind(int32_t kind, int32_t index) {
  EnableLoadingIcon();
  g_request.kind = kind;
  // Index 13 stays 13, while 16 becomes 2.
  g_request.chara = index < kNowLoadingCharaForms ? index : index - kNowLoadingCharaForms;
}

void BeginNowLoading() {
  LoadCtrl::NowLoading* screen = GetNowLoadingScreen();
  screen->Icon().StopPulse();
  // The old kind decides whether the panel is cleared, so it must be read before the reset below.
  if (g_request.kind != kNowLoadingIconOnly) screen->Tips().ClearState();
  g_request.kind = kNowLoadingIconOnly;
}

int32_t GetNowLoadingKind() { return g_request.kind; }
int32_t GetNowLoadingChara() { return g_request.chara; }

void SetupNowLoadingScreen() {
  LoadCtrl::NowLoading* screen = GetNowLoadingScreen();
  // The icon's archive is read without binding (it is needed before the
  // binding loads run); its pictures exist only once it is bound.
  CatSlot* icon = GetLoadingIconAsset();
  CatBind(icon);
  screen->LoadIcon(icon);
  screen->LoadTips(GetLoadTipsAsset());
}

// Relaxed order is enough, since no other data is published through this flag.
void ShowLoadingSecondPart(bool on) { g_iconOverlay.store(on, std::memory_order_relaxed); }
bool IsLoadingSecondPartShown() { return g_iconOverlay.load(std::memory_order_relaxed); }
