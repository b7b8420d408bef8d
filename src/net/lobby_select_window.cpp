/*
 * Runs the two-row choice window as a state machine: Open plays it in, and Update then moves it
 * through appearing, choosing, the press motion and leaving. Each step waits for the current
 * motion to end, and going back skips the press. Pointer and pad input meet in ChooseInput, which
 * stores the outcome in result_, but Update reports that outcome only in kClosed, after the window
 * has played out. The chosen row lives in upper_, which selects the motion to play.
 */
#include "net/lobby_select_window.h"

#include "gamedata/pad_layer.h"
#include "graphics/ctexture.h"
#include "gamedata/text_tables.h"
#include "sound/sound_layer.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"

namespace net {

namespace {

constexpr MemoryRegionId kWindowRegion = 2;
constexpr const char* kLayoutName = "NET_SELECT_WIN";
constexpr std::uint32_t kButtonUp = 0x4, kButtonDown = 0x10;
constexpr std::uint32_t kButtonConfirm = 0x400, kButtonBack = 0x200;
constexpr float kUpperHelpWidth = 760.0f;
constexpr float kLowerHelpWidth = 940.0f;

// Motions 8-11 of the window: the chosen row's loop and its press.
enum RowMotion : int { kLoopUpper = 8, kPressUpper = 9, kLoopLower = 10, kPressLower = 11 };

}  // namespace

void NetSelectWindow::Init() {
  CEasyUIBase3D::Init();
  for (LayoutMotionEntry& e : rows_) e = LayoutMotionEntry{};
  state_ = kIdle;
  result_ = kRunning;
  upper_ = true;
  variant_ = kNoVariant;
  SetInputMenuMode(1);
}

void NetSelectWindow::Release() {
  CEasyUIBase3D::Release();
  SetExtraTable(nullptr, 0);
  state_ = kIdle;
  variant_ = kNoVariant;
  SetInputMenuMode(0);
}

void NetSelectWindow::LoadWindow(const CatSlot* cat) {
  if (!cat) return;
  SetMemRegion(kWindowRegion);
  Load(cat, kLayoutName);
}

// The order of kKeys must match RowMotion: entry 0 is played as kLoopUpper (8), entry 3 as
// kPressLower (11). The presses do not loop, because kDecided waits for their end.
void NetSelectWindow::LoadMotions(const CatSlot* cat, const char* prefix) {
  CEasyUIBase3D::LoadMotions(cat, prefix);
  static constexpr const char* kKeys[4] = {"LOOP_UP", "ON_UP", "LOOP_DW", "ON_DW"};
  static constexpr bool kLoops[4] = {true, false, true, false};
  for (int i = 0; i < 4; ++i) LoadWindowMotion(&rows_[i], cat, prefix, kKeys[i], kLoops[i]);
  SetExtraTable(rows_, 4);
}

// Other numbers are ignored. Before a layout is loaded this only records the number, and
// LoadWindow does not apply it.
void NetSelectWindow::SetVariant(int variant) {
  if (variant != kLobbyLabels && variant != kRoomLabels) return;
  variant_ = variant;
  if (GetLayoutCount() > 0)
    if (const CTexture* set = GetNetSelectWinSet(variant); set && set->GetCount() > 0) SetTexture(0, set);
}

// upper_ is not reset here, so a window opened again starts on the row chosen last; Init puts it
// back on the upper one.
void NetSelectWindow::Open() {
  CHelpWinUi* help = GetHelpWinUi();
  help->Open(GetMenuText("MULTI_CREATE", 0), "", kUpperHelpWidth, kLowerHelpWidth);
  // The screen before may have left the upper line hidden.
  help->ShowUpperLine();
  help->HideLowerLine();
  In();
  state_ = kAppear;
  result_ = kRunning;
  SetInputMenuMode(1);
}

void NetSelectWindow::PlayRowLoop() {
  phase_ = 1;
  PlayMotion(0, upper_ ? kLoopUpper : kLoopLower, 1.0f, -1);
}

// Returning early on the same row keeps a resting pointer from restarting the loop and the sound.
void NetSelectWindow::SetChoice(bool upper) {
  if (upper == upper_) return;
  upper_ = upper;
  PlayRowLoop();
  PlaySeCursor();
}

int NetSelectWindow::Update(std::uint32_t trigger, std::uint32_t repeat) {
  if (state_ == kIdle) return kRunning;
  CMenuBaseUi::Update(1.0f);
  Animate();
  switch (state_) {
    case kAppear:
      if (IsMotionDone()) {
        PlayRowLoop();
        state_ = kChoose;
      }
      break;
    case kChoose: ChooseInput(trigger, repeat); break;
    case kDecided:
      if (IsMotionDone()) {
        Out();
        state_ = kLeaving;
      }
      break;
    case kLeaving:
      if (IsMotionDone() || !HasPhase()) {
        GetHelpWinUi()->Out();
        state_ = kClosed;
      }
      break;
    // The result is returned on each further call until Open, Init or Release changes the state.
    case kClosed: return result_;
    default: break;
  }
  return kRunning;
}

void NetSelectWindow::ChooseInput(std::uint32_t trigger, std::uint32_t repeat) {
  static constexpr const char* kRects[2] = {"select_01", "select_02"};
  MenuRectTable* rects = GetNamedRectTable();
  const int hover = rects ? rects->HitOnMove(kRectScreen, kRects, 2) : -1;
  const int click = rects ? rects->HitOnClick(kRectScreen, kRects, 2) : -1;
  // Only a click on the row already chosen takes it; the pointer moving over
  // a row chooses it and takes the frame's input.
  if (click >= 0 && (click == 0) == upper_) {
    trigger |= kButtonConfirm;
  } else if (hover >= 0) {
    SetChoice(hover == 0);
    return;
  }
  if (trigger & kButtonConfirm) {
    result_ = upper_ ? kUpperChosen : kLowerChosen;
    phase_ = 3;
    PlayMotion(0, upper_ ? kPressUpper : kPressLower, 1.0f, -1);
    PlaySeCancel();
    state_ = kDecided;
    return;
  }
  if (trigger & kButtonBack) {
    result_ = kBack;
    PlaySeDecide();
    Out();
    state_ = kLeaving;
    return;
  }
  // With two rows, up and down both mean the other row, so the choice wraps at either end.
  if (repeat & (kButtonUp | kButtonDown)) SetChoice(!upper_);
}

void NetSelectWindow::DrawWindow() {
  if (state_ >= kAppear && state_ < kClosed) DrawWithUiCamera();
}

}  // namespace net
