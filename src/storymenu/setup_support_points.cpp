// Two pages of the setup screen: the support page, which picks the types of
// the two support characters, and the ability-point page, which spends a
// character's points on HP, POW, DEF and TEC one priced step at a time,
// through a yes/no window, with a reset that refunds everything spent.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/pad_layer.h"
#include "hud/action_hud.h"
#include "storymenu/equip_text_lookups.h"
#include "storymenu/menu_input.h"
#include "storymenu/setup_screen.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"

namespace {

constexpr int kRectScreen = 6;
// Pointer hits are folded into these same bits, so one branch below serves both pad and pointer.
constexpr std::uint32_t kSelect = 0x1, kStart = 0x2, kUp = 0x4, kRight = 0x8, kDown = 0x10, kLeft = 0x20, kL1 = 0x40,
                        kR1 = 0x80, kTriangle = 0x100, kCircle = 0x200, kCross = 0x400;

// The pointer's hit index is used as topRow_, so the placeholder in entry 0 keeps the two
// numberings equal. The cursor's RowPos counts one lower, hence its topRow_ - 1.
constexpr const char* kRowRects[7] = {"dummy",        "base_menu_01", "base_menu_02", "base_menu_03",
                                      "base_menu_04", "base_menu_05", "base_menu_06"};
constexpr const char* kSupportRects[2] = {"base_support_01", "base_support_02"};
constexpr const char* kSupportArrowRects[2][2] = {{"sup_arrow_l_01", "sup_arrow_r_01"},
                                                  {"sup_arrow_l_02", "sup_arrow_r_02"}};
constexpr const char* kHenshinRect[1] = {"btn_henshin"};
constexpr const char* kPanelRects[2] = {"base_btn_l", "base_btn_r"};

constexpr const char* kPointRowRects[4] = {"abi_win_hp", "abi_win_pow", "abi_win_def", "abi_win_tec"};
constexpr const char* kPointEditRects[4] = {"abi_win_hp_f", "abi_win_pow_f", "abi_win_def_f", "abi_win_tec_f"};
constexpr const char* kPointBarRects[4][2] = {{"abi_bar_hp_1", "abi_bar_hp_2"},
                                              {"abi_bar_pow_1", "abi_bar_pow_2"},
                                              {"abi_bar_def_1", "abi_bar_def_2"},
                                              {"abi_bar_tec_1", "abi_bar_tec_2"}};
constexpr const char* kPointCharaArrowRects[2] = {"abi_ch_arrow_l", "abi_ch_arrow_r"};
constexpr const char* kPointRowDescKeys[4] = {"ability_hp", "ability_atk", "ability_def", "ability_tec"};
// Indexed by the value ApplyPoints returns. Entry 0 stands for no notice and is not shown.
constexpr const char* kPointNoticeKeys[5] = {"", "HP_UPPER", "POW_UPPER", "DEF_UPPER", "NEW_COMBO_JOIN"};
constexpr int kPointRows = 4;
// Highest number of steps a row can hold. ApplyPoints clamps to it and the bar maps its width onto
// it, so the order must match kPointRowRects.
constexpr int kPointRowSteps[4] = {20, 20, 20, 10};
// Added to the bar fraction before scaling, so the last step is reached a little before the right
// end: with 20 steps at about 0.947 of the width instead of 0.952.
constexpr float kBarNudge = 0.005f;
constexpr int kTitleSetup = 0;

const char* TextOrEmpty(const char* key) {
  const char* text = TextByKey(key, 0);
  return text ? text : "";
}

void ShowUpperHelp(const char* key) { GetHelpWinUi()->SetUpperText(SystemHelpText(key, 0), kUpperHelpWidth); }

}  // namespace

// ---- support page ----

void SetupScreen::SupportPage() {
  if (cursor_.IsBusy() || main_.IsBusy()) return;
  TurnPreviewByStick();
  // supportSide_ true means slot 0 is selected, false slot 1. The arrow rectangles and the stored
  // types are indexed by slot, not by this flag.
  const int selectedSlot = supportSide_ ? 0 : 1;
  const int otherSlot = 1 - selectedSlot;
  std::uint32_t pressed = GetPadState()->pressed;
  std::uint32_t repeat = GetPadState()->repeat;
  NamedRectTable* rects = GetNamedRectTable();
  if (rects->HitOnClick(kRectScreen, &kSupportRects[selectedSlot], 1) == 0) pressed |= kCross;
  if (!supportEditing_) {
    if (rects->HitOnClick(kRectScreen, kHenshinRect, 1) == 0) pressed |= kTriangle;
    const int panel = rects->HitOnClick(kRectScreen, kPanelRects, 2);
    if (panel >= 0) pressed |= panel == 0 ? kL1 : kR1;
    const int row = rects->HitOnMove(kRectScreen, kRowRects, topRowCount_);
    // A hover counts only when nothing was pressed, because the row change below returns early and
    // would swallow the press. Row 3 sets topRow_ to 2 and the down step makes it 3.
    if (row > 0 && pressed == 0) {
      // The down step below lands on the hovered row.
      topRow_ = row - 1;
      repeat |= kDown;
    }
    // Hovering the other slot becomes the sideways step that leads to it: right from slot 0, left
    // from slot 1.
    if (rects->HitOnMove(kRectScreen, &kSupportRects[otherSlot], 1) == 0) repeat |= supportSide_ ? kRight : kLeft;
  } else {
    const int arrow = rects->HitOnClick(kRectScreen, kSupportArrowRects[selectedSlot], 2);
    if (arrow >= 0) pressed |= arrow == 0 ? kLeft : kRight;
  }

  // Up and down leave this page for the top page, wrapping at both ends. While a slot is being
  // edited they do nothing, so an unsaved type can't be left behind.
  if (!supportEditing_ && (repeat & (kUp | kDown))) {
    if (repeat & kUp)
      topRow_ = topRow_ - 1 < 0 ? topRowCount_ - 1 : topRow_ - 1;
    else
      topRow_ = topRow_ + 1 >= topRowCount_ ? 0 : topRow_ + 1;
    page_ = kSetupPageTop;
    cursor_.PlayLoop();
    cursor_.SetPos(main_.RowPos(topRow_ - 1));
    cursor_.Animate();
    if (support_.HasSupport()) support_.LoopNone();
    PlayMenuSe(kSeCursor);
    return;
  }

  // Both words are needed: arrow clicks arrive in pressed, hovering the other slot arrives in
  // repeat.
  const std::uint32_t sideways = (pressed | repeat) & (kLeft | kRight);
  if (sideways && support_.HasSupport()) {
    if (supportEditing_) {
      const int step = (sideways & kLeft) ? -1 : 1;
      if (step < 0)
        supportArrows_.FlashLeft();
      else
        supportArrows_.FlashRight();
      const int before = supportTypeIndex_;
      const int otherType = GetSupportCharaType(otherSlot);
      int index = before;
      bool found = false;
      // Walks the ring of types in the chosen direction, skipping the other slot's type and
      // unavailable ones. Indexes are zero-based while types start at 1. Adding kSupportTypes
      // before the modulo lets a step left from index 0 wrap to the last one. With no candidate
      // the old index stays.
      for (int i = 0; i < kSupportTypes && !found; ++i) {
        index = (index + step + kSupportTypes) % kSupportTypes;
        found = index + 1 != otherType && IsSupportCharaAvailable(index + 1);
      }
      supportTypeIndex_ = found ? index : before;
      // Only the picture changes here. The type is stored when Cross confirms, and Circle puts the
      // stored type's picture back.
      support_.SetSupportPicture(selectedSlot, supportTypeIndex_);
    } else {
      supportSide_ = !supportSide_;
      support_.LoopSelected(supportSide_);
      // selectedSlot was worked out before the flip, so the slot is derived again from the new
      // supportSide_.
      supportTypeIndex_ = GetSupportCharaType(supportSide_ ? 0 : 1) - 1;
    }
    PlayMenuSe(kSeCursor);
  } else if ((pressed & kCross) && !reduced_ && support_.HasSupport()) {
    if (supportEditing_) {
      supportEditing_ = false;
      support_.LoopSelected(supportSide_);
      supportArrows_.Hide();
      PlayMenuSe(kSeConfirm);
      SetSupportCharaType(selectedSlot, supportTypeIndex_ + 1);
    } else {
      supportEditing_ = true;
      support_.LoopLocked(supportSide_);
      // Editing starts from the stored type, whatever index the last edit left behind.
      supportTypeIndex_ = GetSupportCharaType(selectedSlot) - 1;
      PlayMenuSe(kSeConfirm);
      supportArrows_.In();
    }
  } else if (pressed & kCircle) {
    PlayMenuSe(kSeBack);
    if (supportEditing_) {
      supportEditing_ = false;
      support_.LoopSelected(supportSide_);
      supportArrows_.Hide();
      support_.SetSupportPicture(selectedSlot, GetSupportCharaType(selectedSlot) - 1);
    } else if (reduced_ || PreviewReady()) {
      Close();
    }
  } else if (!reduced_ && !supportEditing_) {
    if (pressed & kSelect) {
      items_.Open();
      page_ = kSetupPageItemList;
      returnPage_ = kSetupPageSupport;
      PlayMenuSe(kSeCursor);
    } else if (pressed & kL1) {
      OpenCommandPage();
      pageArrows_.Flash(true);
      PlayMenuSe(kSeCursor);
      returnPage_ = kSetupPageSupport;
    } else if (pressed & kR1) {
      OpenAffinityPage();
      pageArrows_.Flash(false);
      PlayMenuSe(kSeCursor);
      returnPage_ = kSetupPageSupport;
    } else if (pressed & kTriangle) {
      henshin_.Press();
      SetTransformed(!transformed_);
      PlayMenuSe(kSeCursor);
      returnPage_ = kSetupPageSupport;
    }
  }

  if (reduced_) return;
  if (supportEditing_)
    SetHelpText("SUPPORT_HELP", supportTypeIndex_);
  else
    SetHelpText("SETUP_MENU_BASE", topRow_);
}

// ---- ability points ----

int SetupScreen::PointRowCount() const {
  // The record holds the number of steps bought per row, not the points paid for them. Without a
  // record or with a row out of range the count is 0.
  const CharaSaveRecord* record = CurrentSaveRecord();
  return record && listRow_ >= 0 && listRow_ < kPointRows ? record->abilities[listRow_] : 0;
}

bool SetupScreen::HasDistributedPoints() const {
  const CharaSaveRecord* record = CurrentSaveRecord();
  if (!record) return false;
  for (int row = 0; row < kPointRows; ++row)
    if (record->abilities[row] > 0) return true;
  return false;
}

// Select offers a reset only when something has been spent, and the help line follows the same
// test. It has to be fetched again after points or the character change.
const char* SetupScreen::PointHelpText() const {
  return SystemHelpText(HasDistributedPoints() ? "HELP_SETUP_HURIWAKE_UP" : "HELP_SETUP_HURIWAKE_UP2", 0);
}

// Tests the half-open range above `from` up to and including `to`. With a combo at 7 steps, going
// from 5 to 7 learns it, while going from 7 to 9 does not. The list has to end with a negative
// count, which stops the loop.
bool SetupScreen::LearnsCombo(int from, int to) const {
  if (from >= to) return false;
  for (int i = 0;; ++i) {
    const int t = GetTecComboCount(charaId_, i);
    if (t < 0) return false;
    if (from < t && t <= to) return true;
  }
}

bool SetupScreen::AddPointStep() {
  // Prices the step after the saved and the pending ones: with 5 saved and 2 pending it asks for
  // index 7, the eighth step. A cost of -1 means there is no step to buy. The balance is compared
  // with the whole pending sum, because nothing is deducted until ApplyPoints.
  const int cost = GetPointStepCost(listRow_, PointRowCount() + secondRow_);
  if (cost == -1 || GetCharaPoints(charaId_) < pendingCost_ + cost) return false;
  ++secondRow_;
  pendingCost_ += cost;
  pointWin_.SetNeedPoints(pendingCost_);
  PlayMenuSe(kSeCursor);
  return true;
}

bool SetupScreen::RemovePointStep() {
  // Only steps added during this edit can be taken back; saved ones go through ResetPoints.
  if (secondRow_ <= 0) {
    secondRow_ = 0;
    return false;
  }
  // The count drops first so that the price index is the one AddPointStep charged. With 5 saved
  // and 3 pending, the last step was bought at index 7, and 5 + 2 gives 7 again.
  --secondRow_;
  pendingCost_ -= GetPointStepCost(listRow_, PointRowCount() + secondRow_);
  pointWin_.SetNeedPoints(pendingCost_);
  PlayMenuSe(kSeCursor);
  return true;
}

// Commits the pending steps and returns an index into kPointNoticeKeys. The edit state is cleared
// even when there is no record to write.
int SetupScreen::ApplyPoints() {
  int notice = 0;
  if (const CharaSaveRecord* record = CurrentSaveRecord(); record && listRow_ >= 0 && listRow_ < kPointRows) {
    CharaSaveRecord copy = *record;
    const int before = copy.abilities[listRow_];
    const int after = std::min(before + secondRow_, kPointRowSteps[listRow_]);
    copy.abilities[listRow_] = static_cast<std::uint8_t>(after);
    SetCharaSaveRecord(charaId_, &copy);
    // HP, POW and DEF give notices 1 to 3. TEC gives 4 only when the new count passes a combo's
    // threshold, otherwise 0, and then no notice window opens.
    notice = listRow_ < 3 ? listRow_ + 1 : (LearnsCombo(before, after) ? 4 : 0);
    // The points leave the balance here and nowhere earlier, so pendingCost_ must still hold the
    // sum and is cleared only afterwards.
    AddCharaPoints(charaId_, -pendingCost_);
  }
  pointEditing_ = false;
  secondRow_ = 0;
  pendingCost_ = 0;
  pointWin_.PlayLoop();
  pointWin_.SetNeedPoints(0);
  ComputeStats();
  RefreshStatus(charaId_);
  PublishSetup();
  return notice;
}

void SetupScreen::ResetPoints() {
  if (const CharaSaveRecord* record = CurrentSaveRecord()) {
    CharaSaveRecord copy = *record;
    int refund = 0;
    for (int row = 0; row < kPointRows; ++row) {
      // Adds up the price of every bought step: a row with 3 steps refunds the prices at indexes
      // 0, 1 and 2. The max keeps a -1 price from reducing the refund. The row is zeroed only
      // after its steps are counted.
      for (int step = 0; step < copy.abilities[row]; ++step) refund += std::max(0, GetPointStepCost(row, step));
      copy.abilities[row] = 0;
    }
    SetCharaSaveRecord(charaId_, &copy);
    AddCharaPoints(charaId_, refund);
  }
  pointEditing_ = false;
  secondRow_ = 0;
  pendingCost_ = 0;
  pointWin_.PlayLoop();
  pointWin_.SetNeedPoints(0);
  ComputeStats();
  RefreshStatus(charaId_);
  PublishSetup();
}

// Abandoning an edit needs no refund, since pending steps have not been charged.
void SetupScreen::LeavePointEditing() {
  pointEditing_ = false;
  secondRow_ = 0;
  pendingCost_ = 0;
  pointWin_.PlayLoop();
}

// `dialog` tells PointDialogStep what a yes means: 1 spends the pending steps, 3 resets all rows.
// Both share one question window, so pointDialog_ is the only thing that tells them apart.
void SetupScreen::OpenPointConfirm(const char* key, int dialog) {
  confirm_.SetText(TextOrEmpty(key));
  confirm_.OpenQuestion();
  ShowUpperHelp("HELP_SCENESELECT_TOP");
  pointDialog_ = dialog;
  PlayMenuSe(kSeConfirm);
}

void SetupScreen::ShowPointRowHelp() {
  // The mask keeps the index within the four keys. A missing description shows as an empty line.
  const char* desc = GetEquipDescText(kPointRowDescKeys[listRow_ & 3], 0);
  std::snprintf(helpText_, sizeof helpText_, "%s", desc ? desc : "");
  GetHelpWinUi()->SetLowerText(helpText_, kLowerHelpWidth);
}

// The open dialog's frame; true while a dialog takes the page's input.
bool SetupScreen::PointDialogStep() {
  switch (pointDialog_) {
    case 1:
    case 3:
      confirm_.Input();
      // The answer is read only once the window is no longer shown.
      if (confirm_.IsShown()) return true;
      if (confirm_.GetAnswer() == 1) {
        if (pointDialog_ == 3) {
          ResetPoints();
        } else if (const int notice = ApplyPoints(); notice != 0) {
          ShowUpperHelp("HELP_SCENESELECT_TOP");
          notice_.SetText(TextOrEmpty(kPointNoticeKeys[notice]));
          notice_.Open();
          // Switches from the question to the notice and returns, so the help line is restored
          // only after the notice has closed.
          pointDialog_ = 2;
          return true;
        }
      } else if (pointDialog_ == 1) {
        // A no to spending drops the pending steps and leaves editing. A no to a reset changes
        // nothing.
        LeavePointEditing();
      }
      GetHelpWinUi()->SetUpperText(PointHelpText(), kUpperHelpWidth);
      pointDialog_ = 0;
      // Still true on the closing frame, so the press that answered the window isn't also read as
      // page input.
      return true;
    case 2:
      notice_.Logic();
      if (!notice_.IsClosed()) return true;
      GetHelpWinUi()->SetUpperText(PointHelpText(), kUpperHelpWidth);
      pointDialog_ = 0;
      return true;
    default: return false;
  }
}

void SetupScreen::PointPage() {
  if (cursor_.IsBusy() || main_.IsBusy() || !PreviewReady()) return;
  if (PointDialogStep()) return;

  NamedRectTable* rects = GetNamedRectTable();
  std::uint32_t pressed = GetPadState()->pressed;
  std::uint32_t repeat = GetPadState()->repeat;
  int hovered = -1;
  int heldBar = -1;
  MenuRectHit barHits[2] = {};
  if (!pointEditing_) {
    hovered = rects->HitOnMove(kRectScreen, kPointRowRects, kPointRows);
    // A click confirms only on the row already selected. On another row the hover below just moves
    // the selection there.
    if (rects->HitOnClick(kRectScreen, kPointRowRects, kPointRows) == listRow_) pressed |= kCross;
    const int arrow = rects->HitOnClick(kRectScreen, kPointCharaArrowRects, 2);
    if (arrow >= 0) repeat |= arrow == 0 ? kLeft : kRight;
  } else {
    if (rects->HitOnClick(kRectScreen, kPointEditRects, kPointRows) == listRow_) pressed |= kCross;
    heldBar = rects->HitOnHold(kRectScreen, kPointBarRects[listRow_ & 3], 2, barHits);
  }

  if (heldBar >= 0) {
    const int cap = kPointRowSteps[listRow_ & 3];
    // Splits the bar into cap + 1 equal bands, one for each count from 0 to cap. With cap 20 the
    // middle gives 21 * 0.505 = 10.6, so 10; the right end gives 21.1 and is clamped to 20. The
    // target counts pending steps, not the row's total.
    const int target = std::clamp(static_cast<int>((cap + 1) * (barHits[heldBar].fractionX[0] + kBarNudge)), 0, cap);
    while (secondRow_ > target && RemovePointStep()) {
    }
    // Ends early when AddPointStep refuses, so the count stops at the last affordable step even if
    // the bar is held further right.
    while (secondRow_ < target && AddPointStep()) {
    }
  } else if (!pointEditing_) {
    // Hovering a different row comes before the pad. A pointer resting on the selected row is
    // ignored, so up, down, left and right still work.
    if (hovered >= 0 && hovered != listRow_) {
      listRow_ = hovered;
      PlayMenuSe(kSeCursor);
      ShowPointRowHelp();
    } else if (repeat & (kUp | kDown)) {
      listRow_ = (repeat & kUp) ? (listRow_ + kPointRows - 1) % kPointRows : (listRow_ + 1) % kPointRows;
      PlayMenuSe(kSeCursor);
      ShowPointRowHelp();
    } else if (repeat & (kLeft | kRight)) {
      if (repeat & kLeft)
        PrevChara();
      else
        NextChara();
      pointWin_.SetNamePicture(charaId_);
      GetHelpWinUi()->SetUpperText(PointHelpText(), kUpperHelpWidth);
    }
  } else if (repeat & kLeft) {
    RemovePointStep();
  } else if (repeat & kRight) {
    AddPointStep();
  }

  if (pointEditing_ && (pressed & (kStart | kCross))) {
    // Start and Cross ask for confirmation once a step is pending. With none pending, Cross leaves
    // editing and Start does nothing.
    if (secondRow_ > 0) {
      OpenPointConfirm("HURIWAKE_DECIDE", 1);
    } else if (pressed & kCross) {
      LeavePointEditing();
      PlayMenuSe(kSeBack);
    }
  } else if (!pointEditing_ && (pressed & kCross)) {
    pointEditing_ = true;
    pendingCost_ = 0;
    secondRow_ = 0;
    pointWin_.SetNeedPoints(0);
    pointWin_.PlayLoop();
    pointWin_.PlaySelect(listRow_);
    PlayMenuSe(kSeConfirm);
  } else if (pressed & kCircle) {
    // Circle abandons an edit without asking. Outside editing it hands the screen back to the top
    // page and returns, so the cells are not rebuilt for the leaving window.
    if (pointEditing_) {
      LeavePointEditing();
      PlayMenuSe(kSeBack);
    } else {
      GetMenuTitleUi()->SetPicture(kTitleSetup);
      CHelpWinUi* help = GetHelpWinUi();
      help->Open(SystemHelpText("HELP_TEXT_SETUP_DZV", 0), "", kUpperHelpWidth, kLowerHelpWidth);
      help->ShowUpperLine();
      help->ShowLowerLine();
      helpText_[0] = '\0';
      main_.In();
      cursor_.In();
      pointWin_.Out();
      pointCur_.Out();
      phase_ = kSetupRunning;
      page_ = kSetupPageTop;
      pendingCost_ = 0;
      pointWin_.SetNeedPoints(0);
      PlayMenuSe(kSeBack);
      return;
    }
  } else if (!pointEditing_ && (pressed & kSelect) && HasDistributedPoints()) {
    OpenPointConfirm("AVI_RESET", 3);
  }

  // Runs after the input, so the cursor and the cells show this frame's row and step count.
  pointCur_.SetPosition(pointWin_.RowAnchor(listRow_));
  BuildPointCells();
}
