/*
 * Runs a column of buttons as a small phase machine fed with pad input. Load fills the buttons and
 * count_, Open starts their entry motion, and Step goes from opening to choosing, where Choose
 * moves the cursor or settles the outcome. A taken item waits for its button's motion before the
 * menu ends, while back ends it at once. Those waits need Update to run alongside Step, since it
 * steps and animates the buttons. GetResult then turns state_ and cursor_ into the answer.
 */
#include "net/room_command_menu.h"

#include "graphics/ctexture.h"
#include "sound/sound_layer.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"

namespace net {

namespace {

constexpr MemoryRegionId kMenuRegion = 3;
constexpr std::uint32_t kButtonUp = 0x4, kButtonDown = 0x10;
constexpr std::uint32_t kButtonConfirm = 0x400, kButtonBack = 0x200;
constexpr float kUpperHelpWidth = 760.0f;
constexpr float kLowerHelpWidth = 940.0f;
constexpr int kTitleSet = 1;
// System cues of the menu's sounds.
constexpr int kCueBuzzer = 12, kCueDecide = 29, kCueCursor = 32, kCueCancel = 36;

constexpr const char* kRectNames[RoomCommandMenu::kButtonCount] = {"menu_01", "menu_02", "menu_03", "menu_04",
                                                                   "menu_05", "menu_06", "menu_07"};

}  // namespace

void RoomCommandMenu::Init() {
  for (int i = 0; i < kButtonCount; ++i) {
    buttons_[i].Init();
    // The column steps down 43 units a button: the first sits at y 126, the seventh at 126 + 43 x
    // 6 = 384.
    buttons_[i].SetScreenPosition(Vec4(0.0f, 126.0f + 43.0f * static_cast<float>(i), 0.0f, 1.0f));
  }
  loaded_ = host_ = variant_ = false;
  count_ = 0;
  state_ = kIdle;
  cursor_ = 0;
  phase_ = kFinished;
  last_cue_ = -1;
}

void RoomCommandMenu::Release() {
  for (CEasyUIBase3D& b : buttons_) b.Release();
  loaded_ = host_ = variant_ = false;
  count_ = 0;
  state_ = kIdle;
  cursor_ = 0;
  phase_ = kFinished;
}

void RoomCommandMenu::Load(const CatSlot* cat, bool host, bool variant) {
  for (int i = 0; i < kButtonCount; ++i) {
    CEasyUIBase3D& b = buttons_[i];
    b.SetMemRegion(kMenuRegion);
    // Without a cat no layout or labels are loaded, yet the menu still ends up loaded with seven
    // counted buttons.
    if (cat) {
      b.Load(cat, "MENU");
      if (const CTexture* labels = GetNetMenuSet(i); labels && labels->GetCount() > 0) b.SetTexture(0, labels);
    }
    kinds_[i] = static_cast<std::uint8_t>(i);
  }
  count_ = kButtonCount;
  host_ = host;
  variant_ = variant;
  loaded_ = true;
  state_ = kIdle;
  cursor_ = 0;
}

void RoomCommandMenu::Open() {
  phase_ = kOpening;
  state_ = kIdle;
  last_cue_ = -1;
  for (int i = 0; i < count_; ++i) {
    buttons_[i].In();
    // Open does not reset the cursor, so opening again highlights the button it was left on; Load,
    // Init and Release put it back to 0.
    buttons_[i].Select(i == cursor_);
  }
  GetMenuTitleUi()->Open(kTitleSet);
  CHelpWinUi* help = GetHelpWinUi();
  help->Open("", "", kUpperHelpWidth, kLowerHelpWidth);
  help->HideLowerLine();
}

void RoomCommandMenu::Reopen() {
  phase_ = kOpening;
  state_ = kIdle;
  for (int i = 0; i < count_; ++i) buttons_[i].In();
}

void RoomCommandMenu::Update(float step) {
  for (int i = 0; i < count_; ++i) {
    buttons_[i].Update(step);
    buttons_[i].Animate();
  }
}

void RoomCommandMenu::ShowCursor() {
  phase_ = kChoosing;
  if (count_ > 0) buttons_[cursor_].Select(true);
}

void RoomCommandMenu::HideCursor() {
  if (count_ > 0) buttons_[cursor_].Select(false);
}

void RoomCommandMenu::CloseAll() {
  for (int i = 0; i < count_; ++i) buttons_[i].Out();
}

void RoomCommandMenu::Draw() {
  for (int i = 0; i < count_; ++i) buttons_[i].DrawWithUiCamera();
}

int RoomCommandMenu::GetResult() const {
  // kinds_ holds each button's own index, so cursor 4 answers 5. A state other than kDecided
  // answers 8, even while the menu is still open, so read this after IsFinished.
  if (state_ == kDecided && count_ > 0) return kinds_[cursor_] + 1;
  return kCancelled;
}

void RoomCommandMenu::Cue(int cue) {
  switch (cue) {
    case kCueBuzzer: PlaySeBuzzer(); break;
    case kCueDecide: PlaySeDecide(); break;
    case kCueCursor: PlaySeCursor(); break;
    default: PlaySeCancel(); break;
  }
  last_cue_ = cue;
}

void RoomCommandMenu::MoveCursor(int to) {
  // A pointer resting on the cursor's button comes through here every frame; leaving early keeps
  // the cue from sounding each time.
  if (to == cursor_) return;
  Cue(kCueCursor);
  buttons_[to].Select(true);
  buttons_[cursor_].Select(false);
  cursor_ = to;
}

void RoomCommandMenu::Choose(std::uint32_t trigger, std::uint32_t repeat) {
  MenuRectTable* rects = GetNamedRectTable();
  // Only a click on the cursor's button takes it.
  if (rects && rects->HitOnClick(kRectScreen, kRectNames, count_) == cursor_) trigger |= kButtonConfirm;
  if (trigger & kButtonConfirm) {
    // A refusal returns with the phase still kChoosing, so the menu stays usable. Either flag
    // lifts the refusal.
    if (kinds_[cursor_] == kHostItem && !host_ && !variant_) {
      Cue(kCueBuzzer);
      return;
    }
    // The host's item keeps the menu on screen behind the window it opens.
    phase_ = kinds_[cursor_] == kHostItem ? kDecidedKept : kDecidedLeaving;
    buttons_[cursor_].On();
    state_ = kDecided;
    Cue(kCueCancel);
    return;
  }
  if (trigger & kButtonBack) {
    state_ = kStateCancelled;
    phase_ = kFinished;
    Cue(kCueDecide);
    return;
  }
  if (rects) {
    const int hover = rects->HitOnMove(kRectScreen, kRectNames, count_);
    if (hover >= 0) {
      MoveCursor(hover);
      return;
    }
  }
  // Adding count_ before the modulo keeps the index from going negative: up from 0 gives (0 + 7 -
  // 1) % 7 = 6, and down from 6 gives 0.
  if (repeat & kButtonUp)
    MoveCursor((cursor_ + count_ - 1) % count_);
  else if (repeat & kButtonDown)
    MoveCursor((cursor_ + 1) % count_);
}

void RoomCommandMenu::Step(std::uint32_t trigger, std::uint32_t repeat) {
  // An empty menu stops here, which also keeps Choose from taking a modulo by zero.
  if (count_ <= 0) return;
  switch (phase_) {
    case kOpening: phase_ = kChoosing; break;
    case kChoosing: Choose(trigger, repeat); break;
    case kDecidedLeaving:
      // Two waits follow each other: the chosen button's motion here, then the exit motion that
      // CloseAll starts on the whole column.
      if (buttons_[cursor_].IsMotionDone()) {
        phase_ = kClosing;
        CloseAll();
      }
      break;
    case kClosing: {
      bool ended = true;
      for (int i = 0; i < count_; ++i) ended = ended && buttons_[i].IsMotionDone();
      if (ended) phase_ = kFinished;
      break;
    }
    case kDecidedKept:
      if (buttons_[cursor_].IsMotionDone()) {
        phase_ = kFinished;
        buttons_[cursor_].Loop();
      }
      break;
    default: break;
  }
}

}  // namespace net
