/*
 * Runs the affinity panel as a small state machine over one base layout, thirteen partner windows
 * and thirteen hearts. Open starts the motions and fills the partner list, SetCharacter swaps in
 * the pictures, and SetSlideX places the windows and hearts from the base's joints. Update
 * advances the motions, while Animate steps the state and reads input. The panel reports its end
 * through the finished state and the exit direction, and stays active until Close is called.
 */
#include "storymenu/affinity_page.h"

#include <cstdio>
#include <cstring>

#include "gamedata/game_record.h"
#include "gamedata/pad_layer.h"
#include "gamedata/text_tables.h"
#include "storymenu/menu_input.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"
#include "ui/page_widgets.h"
#include "ui/ui_asset_groups.h"

namespace {

constexpr int kRectScreen = 6;
constexpr int kMemRegion = 4;
constexpr const char* kPanelRects[2] = {"base_btn_l", "base_btn_r"};
constexpr const char* kWindowRects[AffinityPage::kPartners] = {
    "bond_win_01", "bond_win_02", "bond_win_03", "bond_win_04", "bond_win_05", "bond_win_06", "bond_win_07",
    "bond_win_08", "bond_win_09", "bond_win_10", "bond_win_11", "bond_win_12", "bond_win_13"};
constexpr std::uint32_t kUp = 0x4, kRight = 0x8, kDown = 0x10, kLeft = 0x20, kL1 = 0x40, kR1 = 0x80, kCircle = 0x200,
                        kSquare = 0x800;
// Pictures of the partner texture: faces 0-13, names 14-27, hearts 28 + rank.
constexpr int kNamePictures = 14;
constexpr int kHeartPictures = 28;

}  // namespace

// ---- windows ----

void CBondWindow::Init() {
  SetupWidget::Init();
  SetMemRegion(kMemRegion);
  state_ = kHidden;
}

bool CBondWindow::In() {
  // A window that is already visible refuses, so its running motion isn't restarted.
  if (state_ != kHidden) return false;
  SetLayoutVisible(0, true);
  PlayNamed(InMotion(), false, true);
  state_ = kIn;
  return true;
}

bool CBondWindow::Out() {
  if (state_ == kHidden) return false;
  PlayNamed(OutMotion(), false, true);
  state_ = kOut;
  return true;
}

void CBondWindow::StartLoop() {
  SetLayoutVisible(0, true);
  PlayNamed(LoopMotion(), true, true, LoopSpeed());
  state_ = kLoop;
}

// The motion is advanced before its end is tested, so a finished in motion passes into the loop,
// and a finished out motion hides the window, within the same call.
void CBondWindow::Update(float dt) {
  SetupWidget::Update(dt);
  if (state_ == kIn && MotionEnded()) {
    StartLoop();
  } else if (state_ == kOut && MotionEnded()) {
    state_ = kHidden;
    SetLayoutVisible(0, false);
  }
}

void CBondWindow::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ != kHidden) SetupWidget::Draw(view, proj);
}

// The flag is stored in every state, but only a looping window restarts. One still playing in
// picks up the new flag when StartLoop asks for LoopMotion.
void CBondCharaWin::SetSelected(bool on) {
  const bool changed = selected_ != on;
  selected_ = on;
  if (changed && state_ == kLoop) StartLoop();
}

// ---- page ----

void AffinityPage::Init() {
  base_.Init();
  for (CBondCharaWin& w : windows_) w.Init();
  for (CBondHeart& h : hearts_) h.Init();
  active_ = false;
  // Finished rather than closed, so IsFinished already answers true before the first Open.
  state_ = kFinished;
  arrows_ = nullptr;
  exitDirection_ = 0;
  for (std::int32_t& p : partners_) p = 0;
}

void AffinityPage::Release() {
  base_.Release();
  for (CBondCharaWin& w : windows_) w.Release();
  for (CBondHeart& h : hearts_) h.Release();
  active_ = false;
}

void AffinityPage::LoadAssets() {
  const CatSlot* cat = GetSetupUiAsset();
  if (!cat) return;
  base_.Load(cat, "SETUP_BOND_BG");
  for (CBondCharaWin& w : windows_) w.Load(cat, "SETUP_CHA_WIN");
  for (CBondHeart& h : hearts_) h.Load(cat, "SETUP_BOND_HEART");
}

// The base goes straight to its loop while hidden windows and hearts play in. SetChara has to come
// before BuildHelpText, which needs the new partner list.
void AffinityPage::Open(int chara) {
  base_.StartLoop();
  for (int i = 0; i < kPartners; ++i) {
    windows_[i].In();
    hearts_[i].In();
    windows_[i].SetSelected(false);
  }
  windows_[0].SetSelected(true);
  active_ = true;
  state_ = kOpening;
  selected_ = 0;
  SetChara(chara);
  BuildHelpText(partners_[0]);
}

// Numbers from 14 up fold onto 0-13, and the partner list is every character but this one in
// rising order. For chara 16, chara_ is 2 and partners_ holds 0, 1, 3, 4 and so on up to 13.
void AffinityPage::SetChara(int chara) {
  chara_ = chara >= 14 ? chara - 14 : chara;
  for (int i = 0; i < kPartners; ++i) partners_[i] = i < chara_ ? i : i + 1;
}

void AffinityPage::SetCharacter(int chara) {
  SetChara(chara);
  // The stand pictures are the shared character sheet's second texture.
  if (CatTextureObject* stand = GetComTexCharaSheet1())
    if (ModelObject* m = base_.GetLayoutModel(0)) m->SwapTexture("KTV9_cha_st", 0, stand, chara_);
  base_.SwapImage("KTV9_cha_name", "SETUP_MAIN_SWAP_TEX_TWO", chara_);
  for (int i = 0; i < kPartners; ++i) {
    const int p = partners_[i];
    windows_[i].SetPartner(p);
    windows_[i].SwapImage("KTV9_bond_cha", "SETUP_MAIN_SWAP_TEX_THREE", p);
    // Partner 3 takes face picture 3 and name picture 17; a bond rank of 2 would take heart
    // picture 30.
    windows_[i].SwapImage("KTV9_bond_cha_name", "SETUP_MAIN_SWAP_TEX_THREE", p + kNamePictures);
    hearts_[i].SwapImage("KTV9_heart_num", "SETUP_MAIN_SWAP_TEX_THREE", kHeartPictures + GetBondRank(chara_, p));
  }
}

// The order matters: the base moves first, each window then reads its joint from the moved base,
// and each heart reads its joint from the window just placed.
void AffinityPage::SetSlideX(float x) {
  Vec4 at = base_.GetPosition();
  at.x = x;
  base_.SetPosition(at);
  for (int i = 0; i < kPartners; ++i) {
    char part[16];
    // Joint names count from 00, while the pointer rectangles count from 01, so window 0 pairs
    // j_cha_00 with bond_win_01.
    std::snprintf(part, sizeof part, "j_cha_%02d", i);
    Vec4 window = base_.JointPos(part);
    windows_[i].SetPosition(window);
    hearts_[i].SetPosition(windows_[i].JointPos("j_heart"));
  }
}

void AffinityPage::BuildHelpText(int partner) {
  // Joined within the buffer and cut only between whole characters.
  const char* parts[4] = {GetCharaNameText(chara_), TextByKey("HELP_TEXT_BOND_D0", 0), TextByKey("CHARA_NAME", partner),
                          TextByKey("HELP_TEXT_BOND_D1", 0)};
  std::size_t n = 0;
  bool full = false;
  for (const char* text : parts) {
    for (std::size_t i = 0; text && text[i] && !full;) {
      const auto lead = static_cast<unsigned char>(text[i]);
      // These are the Shift-JIS lead-byte ranges, so such a byte is copied together with the next
      // one. A lead byte right before the terminator counts as one byte, which keeps the loop from
      // stepping past the end.
      const std::size_t width = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && text[i + 1] ? 2
                                                                                                                  : 1;
      // One byte stays free for the terminator. With 62 bytes written, a two-byte character would
      // reach 64, over the limit of 63, so the text ends at 62. The flag also stops the later
      // parts, or a shorter character could follow the gap.
      if (n + width > kHelpSize - 1) {
        full = true;
        break;
      }
      std::memcpy(helpText_ + n, text + i, width);
      n += width;
      i += width;
    }
  }
  helpText_[n] = '\0';
}

void AffinityPage::Update(float dt) {
  if (!active_) return;
  base_.Update(dt);
  for (int i = 0; i < kPartners; ++i) {
    windows_[i].Update(dt);
    hearts_[i].Update(dt);
  }
}

void AffinityPage::Animate() {
  if (!active_) return;
  base_.Animate();
  for (int i = 0; i < kPartners; ++i) {
    windows_[i].Animate();
    hearts_[i].Animate();
  }
  switch (state_) {
    // Open leaves the base in kLoop, which is above kIn, so the panel spends one call here and one
    // in kWaitBase, and reads input on the third.
    case kOpening: state_ = kWaitBase; break;
    case kWaitBase:
      if (base_.GetState() > CBondWindow::kIn) state_ = kInput;
      break;
    case kInput: Input(); break;
    case kSkillText:
      if (NotifyWinIsIdle()) state_ = kInput;
      break;
    default: break;
  }
  // Tested after the switch, so a call in which Input finishes the panel no longer writes the help
  // line.
  if (state_ == kInput || state_ == kSkillText) GetHelpWinUi()->SetLowerText(helpText_, kLowerHelpWidth);
}

void AffinityPage::Select(int i) {
  selected_ = i;
  // Clearing all the flags first keeps exactly one window selected; only windows whose flag
  // changes restart their loop.
  for (CBondCharaWin& w : windows_) w.SetSelected(false);
  windows_[selected_].SetSelected(true);
  BuildHelpText(partners_[selected_]);
}

// The buttons are tested in a fixed order, and the first match ends the call: back, R1, L1, the
// skill text, then cursor movement.
void AffinityPage::Input() {
  if (previewReady_ && !previewReady_()) return;
  const PadState* pad = GetPadState();
  std::uint32_t trigger = pad->pressed;
  const std::uint32_t repeat = pad->repeat;
  NamedRectTable* rects = GetNamedRectTable();
  const int panel = rects->HitOnClick(kRectScreen, kPanelRects, 2);
  // A click on a side button is merged into the pad bits, so pointer and pad share the code below.
  if (panel >= 0) trigger |= panel == 0 ? kL1 : kR1;

  if (trigger & kCircle) {
    state_ = kFinished;
    PlayMenuSe(kSeBack);
    // Back and L1 both give direction 0; only R1 gives 1.
    exitDirection_ = 0;
    return;
  }
  if (trigger & kR1) {
    state_ = kFinished;
    if (arrows_) {
      arrows_->Flash(false);
      PlayMenuSe(kSeCursor);
    }
    exitDirection_ = 1;
    return;
  }
  if (trigger & kL1) {
    state_ = kFinished;
    if (arrows_) {
      arrows_->Flash(true);
      PlayMenuSe(kSeCursor);
    }
    exitDirection_ = 0;
    return;
  }
  if (trigger & kSquare) {
    NotifyWinSetText(TextByKey("BOND_SKILL", partners_[selected_]));
    NotifyWinOpen(kNotifyMessage);
    state_ = kSkillText;
    PlayMenuSe(kSeConfirm);
    return;
  }
  const int hovered = rects->HitOnMove(kRectScreen, kWindowRects, kPartners);
  int next = selected_;
  // The pointer wins over the pad, but resting on the selected window doesn't count, so the pad
  // still works there.
  if (hovered >= 0 && hovered != selected_) {
    next = hovered;
  } else if (repeat & kUp) {
    // Each column holds four windows, so the index modulo 4 is the row: up goes from 5 to 4 and
    // from 4 round to 7. Window 12 is alone in the last column; its 15 is cut back to 12.
    next = selected_ % 4 == 0 ? selected_ + 3 : selected_ - 1;
    if (next > 12) next = 12;
  } else if (repeat & kDown) {
    if (selected_ < 12) next = selected_ % 4 == 3 ? selected_ - 3 : selected_ + 1;
  } else if (repeat & kLeft) {
    next = selected_ - 4;
    // From 0 the result is -4, which wraps to 12, the only window of the last column. From 1 it is
    // -3, which becomes 9, since the other rows have just three columns.
    if (next < 0) next = next == -4 ? 12 : next + 12;
  } else if (repeat & kRight) {
    next = selected_ + 4;
    // The mirror of left: 8 goes to 12 and 12 goes to 16, then 0, while 9 goes to 13, then 1.
    if (next > 12) next = next == 16 ? 0 : next - 12;
  } else {
    return;
  }
  PlayMenuSe(kSeCursor);
  Select(next);
}

void AffinityPage::Draw(const Mat44& view, const Mat44& proj) {
  if (!active_) return;
  base_.Draw(view, proj);
  for (int i = 0; i < kPartners; ++i) {
    windows_[i].Draw(view, proj);
    hearts_[i].Draw(view, proj);
  }
}

void AffinityPage::Close() {
  active_ = false;
  state_ = kClosed;
  // The arrows are dropped on every close, so SetPageArrows is needed again for the next opening
  // if they are to flash.
  arrows_ = nullptr;
}
