/*
 * Shows tutorial pages as full-screen pictures that fade by a tenth per update, with pulsing
 * arrows and help text. TutorialPages holds the shared state and drawing and can show a single
 * page; TutorialPopup plays a fixed list once per game variable, and TutorialViewer lets the
 * player turn through a list as a ring. Both fill list_, where -1 marks an empty place, and swap
 * page_ only when alpha_ has reached 0, so the change is not seen.
 */
#include "sysmenu/tutorial_pages.h"

#include <cmath>

#include "gamedata/game_vars.h"
#include "gamedata/pad_layer.h"
#include "gamedata/text_tables.h"
#include "graphics/draw2d.h"
#include "graphics/screen_quad.h"
#include "input/mouse.h"
#include "sound/sound_layer.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_text.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kAlphaStep = 0.1f;
constexpr int kSystemSeBank = 1;
constexpr int kSeConfirm = 36;
constexpr int kSeCancel = 29;
constexpr int kSeCursor = 32;
constexpr int kViewerRectScreen = 6;
constexpr const char* kViewerRects[2] = {"tuto_arrow_l", "tuto_arrow_r"};
constexpr QuadRect kArrowRects[2] = {{7, 10, 47, 50}, {362, 10, 402, 50}};
constexpr int kListSize = 6;

struct PageSet {
  const char* variable;  // pop-up only
  // Loops must stop at count: the second pop-up set names five pages, and its sixth element is
  // zero-filled, which would read as page 0.
  int count;
  int pages[kListSize];
};
constexpr PageSet kPopupSets[2] = {{"tuto_story", 6, {0, 1, 2, 3, 5, 6}}, {"tuto_multi", 5, {7, 8, 9, 10, 4}}};
constexpr PageSet kViewerSets[2] = {{nullptr, 6, {0, 1, 2, 3, 5, 6}}, {nullptr, 6, {11, 12, 13, 14, 15, 16}}};

struct TextPlace {
  float x, y, scale;
};
// Indexed by the same number as the text occurrence. Places 2 and 3 coincide, but no caller draws
// both at once.
constexpr TextPlace kTextPlaces[4] = {{944, 295, 1.0f}, {16, 295, 1.0f}, {910, 529, 0.8f}, {910, 529, 0.8f}};
constexpr std::uint32_t kTextAlign = 10;  // centred, middle

void DrawQuad(const DeviceTexture* texture, const QuadRect& rect, float alpha) {
  ResetScreenQuad();
  ScreenQuad& q = GetScreenQuad();
  ScreenQuad::SetDefaultUV(q);
  ScreenQuad::SetAlpha(q, alpha);
  DrawScreenQuad(rect, {texture, 0, 0, 1, 1});
}

}  // namespace

// Each update adds pi/80, so a pulse lasts about 80 updates. The sine is near 0 at both ends of
// the range, so the wrap causes no visible jump.
void TutorialArrows::Advance() {
  pulse += kPi / 40.0f * 0.5f;
  if (pulse >= kPi) pulse = 0.0f;
}

float TutorialArrows::Alpha() const { return std::sin(pulse) * 0.6f; }

// Leaves list_, page_ and the textures alone. It also sets closing_ to 1, so a caller that wants a
// fade-in must clear closing_ afterwards.
void TutorialPages::Init() {
  shown_ = 0;
  popupActive_ = 0;
  viewerOpen_ = 0;
  closing_ = 1;
  alpha_ = 0.0f;
  viewerStep_ = 0;
  listPosition_ = 0;
  listSize_ = 0;
  arrows_.enabled = 0;
  arrows_.pulse = 0.0f;
}

void TutorialPages::Load() {
  for (int i = 0; i < kTutorialPageCount; ++i) pages_[i] = GetTutorialTexture(i);
  arrows_.texture = GetTutorialAcceTexture();
}

void TutorialPages::Release() {
  arrows_.texture = nullptr;
  arrows_.enabled = 0;
}

void TutorialPages::ClearList() {
  for (std::int32_t& entry : list_) entry = -1;
}

// Refused until an earlier page has faded out completely, since StepFade clears shown_ only then.
// A page number out of range shows page 0.
bool TutorialPages::Open(int page) {
  if (shown_) return false;
  page_ = page < 0 || page >= kTutorialPageCount ? 0 : page;
  shown_ = 1;
  closing_ = 0;
  arrows_.enabled = 1;
  return true;
}

bool TutorialPages::Close() {
  if (!shown_) return false;
  closing_ = 1;
  arrows_.enabled = 0;
  return true;
}

void TutorialPages::StepFade() {
  if (!shown_) return;
  if (closing_) {
    alpha_ -= kAlphaStep;
    if (alpha_ < 0.0f) {
      alpha_ = 0.0f;
      shown_ = 0;
    }
  } else {
    alpha_ += kAlphaStep;
    if (alpha_ > 1.0f) alpha_ = 1.0f;
  }
  arrows_.Advance();
}

void TutorialPages::DrawPage(const int* textOccurrences, int textCount) const {
  Set2DDrawState(kBlend2DTextured);
  const int page = page_ < 0 || page_ >= kTutorialPageCount ? 0 : page_;
  DrawQuad(pages_[page], {0, 0, kVirtualScreenWidth, kVirtualScreenHeight}, alpha_);
  // The arrows follow their own pulse and not alpha_, so they do not fade with the page.
  if (arrows_.enabled)
    for (const QuadRect& rect : kArrowRects) DrawQuad(arrows_.texture, rect, arrows_.Alpha());
  for (int i = 0; i < textCount; ++i) {
    const int n = textOccurrences[i];
    const TextPlace& at = kTextPlaces[n];
    DrawUiText(GetMenuText("TUTORIAL_UI", n), at.x, at.y, 1, 1, 1, alpha_, at.scale, at.scale, kTextAlign, 0.0f, -64.0f,
               -64.0f);
  }
}

void TutorialPages::Draw() const {
  static constexpr int kTexts[] = {2};
  if (shown_) DrawPage(kTexts, 1);
}

// ---- pop-up ----

bool TutorialPopup::Start(int kind) {
  // Cleared before any test, so a refused start also ends a pop-up that was running.
  ClearList();
  alpha_ = 0.0f;
  popupActive_ = 0;
  if (kind != 0 && kind != 1) return false;
  const PageSet& set = kPopupSets[kind];
  if (GetGameVar(set.variable) != 0) return false;
  Init();
  Load();
  for (int i = 0; i < set.count; ++i) list_[i] = set.pages[i];
  page_ = list_[0];
  // Marked as seen at the start, not after the last page, so a pop-up cut short does not come back
  // while the variable stays set.
  SetGameVar(set.variable, 1);
  closing_ = 0;
  popupActive_ = 1;
  arrows_.enabled = 1;
  return true;
}

// Also ends the pop-up: once the list is empty and the last fade is over it clears popupActive_,
// which Draw depends on. The exact test against 0 works because Update assigns 0.0f at the end of
// a fade.
bool TutorialPopup::IsIdle() {
  if (popupActive_) {
    for (std::int32_t entry : list_)
      if (entry != -1) return false;
    if (alpha_ != 0.0f) return false;
    popupActive_ = 0;
  }
  arrows_.enabled = 0;
  return true;
}

void TutorialPopup::Update() {
  if (IsIdle()) return;
  if (closing_) {
    alpha_ -= kAlphaStep;
    if (alpha_ < 0.0f) {
      alpha_ = 0.0f;
      // Drops the page just dismissed: 0, 1, 2, 3, 5, 6 becomes 1, 2, 3, 5, 6, -1. When nothing is
      // left closing_ stays 1, and the next IsIdle call finishes the pop-up.
      for (int i = 0; i + 1 < kTutorialPageCount; ++i) list_[i] = list_[i + 1];
      list_[kTutorialPageCount - 1] = -1;
      if (list_[0] != -1) {
        page_ = list_[0];
        closing_ = 0;
      }
    }
  } else {
    alpha_ += kAlphaStep;
    if (alpha_ > 1.0f) alpha_ = 1.0f;
  }
  // Only a fully shown page is dismissed.
  if (alpha_ == 1.0f && ((GetPadTrigger() & kButtonCross) || MouseRightState() == kMouseReleased)) {
    closing_ = 1;
    PlaySystemSe(kSystemSeBank, kSeConfirm);
  }
  arrows_.Advance();
}

void TutorialPopup::Draw() const {
  static constexpr int kTexts[] = {3};
  if (!popupActive_) return;
  DrawPage(kTexts, 1);
}

// ---- viewer ----

bool TutorialViewer::Open(int kind) {
  if (viewerOpen_) return false;
  PlaySystemSe(kSystemSeBank, kSeConfirm);
  ClearList();
  Init();
  Load();
  if (kind == 0 || kind == 1) {
    const PageSet& set = kViewerSets[kind];
    for (int i = 0; i < set.count; ++i) list_[i] = set.pages[i];
  }
  // The ring has six places whatever the kind; with an unknown kind every place is -1 and shows
  // page 0.
  listSize_ = kListSize;
  arrows_.enabled = 1;
  closing_ = 0;
  viewerOpen_ = 1;
  listPosition_ = 0;
  page_ = list_[0] < 0 ? 0 : list_[0];
  viewerStep_ = kStepNone;
  return true;
}

void TutorialViewer::Update() {
  if (!viewerOpen_) return;
  auto fadeOut = [this] {
    alpha_ -= kAlphaStep;
    if (alpha_ >= 0.0f) return false;
    alpha_ = 0.0f;
    return true;
  };
  auto turnTo = [this](int position) {
    listPosition_ = position;
    page_ = list_[position] < 0 ? 0 : list_[position];
    viewerStep_ = kStepNone;
  };
  if (closing_) {
    if (fadeOut()) viewerOpen_ = 0;
  } else if (viewerStep_ == kStepBack) {
    // Runs in a ring: back from position 0 goes to 5, and forward from 5 goes to 0.
    if (fadeOut()) turnTo(listPosition_ == 0 ? listSize_ - 1 : listPosition_ - 1);
  } else if (viewerStep_ == kStepForward) {
    if (fadeOut()) turnTo(listPosition_ >= listSize_ - 1 ? 0 : listPosition_ + 1);
  } else {
    alpha_ += kAlphaStep;
    // A fully shown page passes 1 again on each update and is clamped back, so input is read every
    // update while it rests and ignored during fades.
    if (alpha_ > 1.0f) {
      alpha_ = 1.0f;
      const PadState* pad = GetPadState();
      ButtonMask pressed = pad->pressed;
      const int hit = GetNamedRectTable()->HitOnClick(kViewerRectScreen, kViewerRects, 2);
      // A click on an arrow becomes the matching shoulder button, so mouse and pad share the
      // branches below.
      if (hit == 0) pressed |= kButtonL1;
      if (hit == 1) pressed |= kButtonR1;
      if (pressed & kButtonCircle) {
        closing_ = 1;
        PlaySystemSe(kSystemSeBank, kSeCancel);
        // Repeat counts only for left and right, so holding a direction keeps turning pages while
        // L1 and R1 turn one page per press. Circle is tested first and wins over a turn in the
        // same update.
        arrows_.enabled = 0;
      } else if ((pressed & kButtonL1) || (pad->repeat & kButtonLeft)) {
        viewerStep_ = kStepBack;
        PlaySystemSe(kSystemSeBank, kSeCursor);
      } else if ((pressed & kButtonR1) || (pad->repeat & kButtonRight)) {
        viewerStep_ = kStepForward;
        PlaySystemSe(kSystemSeBank, kSeCursor);
      }
    }
  }
  arrows_.Advance();
}

void TutorialViewer::Draw() const {
  static constexpr int kTexts[] = {0, 1, 2};
  if (viewerOpen_) DrawPage(kTexts, 3);
}

TutorialViewer* GetTutorialViewer() {
  static TutorialViewer viewer;
  return &viewer;
}

TutorialPopup* GetTutorialPopup() {
  static TutorialPopup popup;
  return &popup;
}

void DrawTutorialList() { GetTutorialViewer()->Draw(); }

void ReleaseTutorialList() { GetTutorialViewer()->Release(); }
