/*
 * Runs the pop-up list as a small state machine over a frame, page arrows, a quantity editor and
 * eight reused row widgets. Open takes the owned counts and starts the opening motions; Logic then
 * waits for the frame and hands input to the step of the current mode. Rows hold copies of the
 * game data, so Fill has to run again after the cursor, the scroll position or the page changes.
 * Quantities being edited stay in the list until confirmed. Close only starts the leaving motions,
 * and the list remains active until the frame has finished its own.
 */
#include "storymenu/item_list.h"

#include <algorithm>
#include <cstdio>

#include "asset/cat_archive.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "storymenu/menu_input.h"
#include "storymenu/setup_text.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"

namespace {

constexpr int kRectScreen = 6;
constexpr int kRows = CItemListWin::kRows;
constexpr float kBarLength = 222.0f;
constexpr float kBarNudge = 0.009f;
constexpr float kItemNameWidth = 190.0f;
constexpr float kCodeNameWidth = 220.0f;
constexpr int kCodeIconCell = 87;
// Badge numbers count from 1, so slot number 1 takes cell 18 and slot number 10 takes cell 27.
constexpr int kBadgeCellBase = 17;
constexpr std::uint32_t kSetupTextCentreFlagged = kSetupTextCentre | kSetupTextFlag;

// Bits of the pad's pressed and repeat masks. The steps also set some of them for pointer clicks,
// so that both kinds of input run through the same branches.
constexpr std::uint32_t kUp = 0x4, kRight = 0x8, kDown = 0x10, kLeft = 0x20, kL1 = 0x40, kR1 = 0x80, kBack = 0x200,
                        kConfirm = 0x400;

// These tables are indexed by the row on screen, not by the list entry: entry 9 with the top at 4
// uses index 5.
constexpr const char* kRowRects[kRows] = {"item_win_01", "item_win_02", "item_win_03", "item_win_04",
                                          "item_win_05", "item_win_06", "item_win_07", "item_win_08"};
constexpr const char* kValueRects[kRows] = {"item_sub_01", "item_sub_02", "item_sub_03", "item_sub_04",
                                            "item_sub_05", "item_sub_06", "item_sub_07", "item_sub_08"};
constexpr const char* kLeftRects[kRows] = {"item_arrow_l_01", "item_arrow_l_02", "item_arrow_l_03", "item_arrow_l_04",
                                           "item_arrow_l_05", "item_arrow_l_06", "item_arrow_l_07", "item_arrow_l_08"};
constexpr const char* kRightRects[kRows] = {"item_arrow_r_01", "item_arrow_r_02", "item_arrow_r_03", "item_arrow_r_04",
                                            "item_arrow_r_05", "item_arrow_r_06", "item_arrow_r_07", "item_arrow_r_08"};
// The tab and the button do the same thing; a click on either turns the page.
constexpr const char* kToCodeRects[2] = {"item_tab_02", "item_btn_r"};
constexpr const char* kToItemRects[2] = {"item_tab_01", "item_btn_l"};
constexpr const char* kBarRect = "item_scr_bar";

// The editor's arrows stand apart from their rest places.
constexpr const char* kEditorArrows[2] = {"j_l", "j_r"};
const Vec4 kEditorArrowOffsets[2] = {Vec4(-16.0f, 0.0f, 0.0f, 0.0f), Vec4(8.0f, 0.0f, 0.0f, 0.0f)};

// The quest item slot of a kind. Kind 0 is what an empty slot holds, so it
// never has a slot of its own.
int SlotOfKind(int kind) { return kind > 0 ? FindItemSlot(kind) : -1; }

// True for a hit on whichever of the names, so several rects can act as one button.
bool Clicked(const char* const* names, int count) {
  return GetNamedRectTable()->HitOnClick(kRectScreen, names, count) >= 0;
}

}  // namespace

// ---- widgets ----

void ItemListWidget::Play(const char* name, int occurrence, bool loop, bool material) {
  // Without an archive or a model nothing is played, yet the callers still set their phase.
  if (!cat_ || !GetLayoutModel(0)) return;
  SetMotion(CatFindMotion(cat_, name, occurrence), loop, 0.0f, -1.0f, 1.0f);
  if (!material) return;
  // The material animation is raw data under the same name and occurrence as the motion. If the
  // block is absent or empty, only the motion plays.
  std::int32_t size = 0;
  const void* block = CatFindRawData(cat_, name, occurrence, &size);
  if (block && size > 0) SetMaterialMotion(block, static_cast<std::size_t>(size), 0.0f, -1.0f, 1.0f);
}

// Frame phases are 0 hidden, 1 opening, 2 looping and 3 leaving. The other widgets leave in phase
// 4, so the numbers can't be shared between them.
void CItemListWin::Init() {
  SetupWidget::Init();
  phase_ = 0;
  variant_ = 0;
  scrollUsed_ = false;
}

bool CItemListWin::In() {
  SetLayoutVisible(0, true);
  Play("ITEM_WIN_IN", 0, false, false);
  phase_ = 1;
  return true;
}

bool CItemListWin::Out() {
  Play("ITEM_WIN_OUT", variant_, false, false);
  phase_ = 3;
  return true;
}

// Call this only after the opening motion, because Update goes back to variant 0 when that motion
// ends. Logic keeps to this by reading no input until the frame's phase is above 1.
void CItemListWin::SetLoopVariant(int variant) {
  variant_ = variant;
  Play("ITEM_WIN_LP", variant_, true, false);
}

void CItemListWin::SetScrollBar(int count) {
  // Eight entries fit without a bar; nine need one. When it isn't needed, the shared bar is left
  // untouched.
  scrollUsed_ = count > kRows;
  if (!scrollUsed_) return;
  CSlideBUi* bar = GetSlideBUi();
  bar->SetPosition(JointPos("j_scroll"));
  bar->SetLength(kBarLength);
  // A bar that is already up keeps its motion, so a page turn doesn't restart it.
  if (!bar->IsInOrLoop()) bar->PlayLoop();
  bar->SetRange(count, kRows);
  bar->SetRow(0);
}

void CItemListWin::SetScrollRow(int top) {
  if (scrollUsed_) GetSlideBUi()->SetRow(top);
}

// Joints count from 00 while the rect names count from 01: row 0 stands at j_item_00 but is
// clicked through item_win_01.
Vec4 CItemListWin::RowAnchor(int i) const {
  char joint[16];
  std::snprintf(joint, sizeof joint, "j_item_%02d", i);
  return JointPos(joint);
}

void CItemListWin::Update(float dt) {
  if (phase_ == 0) return;
  SetupWidget::Update(dt);
  // The end of the opening motion leads to the loop, and the end of the leaving motion to phase 0,
  // which ItemList::Logic waits for before it ends the list.
  if (!MotionEnded()) return;
  if (phase_ == 1) {
    Play("ITEM_WIN_LP", 0, true, false);
    variant_ = 0;
    phase_ = 2;
  } else if (phase_ == 3) {
    phase_ = 0;
  }
}

void CItemListWin::Draw(const Mat44& view, const Mat44& proj) {
  if (phase_ == 0) return;
  DrawEx(view, proj);
  if (!scrollUsed_) return;
  CSlideBUi* bar = GetSlideBUi();
  // Set again at each draw so that the bar follows the joint while the frame moves.
  bar->SetPosition(JointPos("j_scroll"));
  bar->Draw(view, proj);
}

// Arrow phases are 0 hidden, 1 opening, 2 looping, 3 flashing and 4 leaving; the quantity editor
// uses the same numbers.
void CItemListLR::Init() {
  SetupWidget::Init();
  phase_ = 0;
}

bool CItemListLR::In() {
  SetLayoutVisible(0, true);
  Play("ITEM_LR_IN", 0, false, true);
  phase_ = 1;
  return true;
}

bool CItemListLR::Out() {
  if (phase_ == 0) return false;
  Play("ITEM_LR_OUT", 0, false, true);
  phase_ = 4;
  return true;
}

// Plays once; Update treats phase 3 like the opening and returns to the loop when the motion ends.
void CItemListLR::Flash(bool right) {
  Play(right ? "ITEM_LR_R_ON" : "ITEM_LR_L_ON", 0, false, true);
  phase_ = 3;
}

void CItemListLR::Update(float dt) {
  if (phase_ == 0) return;
  SetupWidget::Update(dt);
  if (!MotionEnded()) return;
  if (phase_ == 1 || phase_ == 3) {
    Play("ITEM_LR_LP", 0, true, true);
    phase_ = 2;
  } else if (phase_ == 4) {
    phase_ = 0;
  }
}

void CItemListLR::Draw(const Mat44& view, const Mat44& proj) {
  if (phase_ != 0) SetupWidget::Draw(view, proj);
}

void CItemListVal::Init() {
  SetupWidget::Init();
  phase_ = 0;
  SetPartOffsets(2, kEditorArrows, kEditorArrowOffsets);
}

bool CItemListVal::In() {
  SetLayoutVisible(0, true);
  Play("ITEM_VAL_IN", 0, false, true);
  phase_ = 1;
  return true;
}

// ItemList::Close calls this whether or not a quantity is being edited, so an editor that is
// already hidden must stay at phase 0.
bool CItemListVal::Out() {
  if (phase_ == 0) return false;
  Play("ITEM_VAL_OUT", 0, false, true);
  phase_ = 4;
  return true;
}

// Takes over from whatever phase is running, so a quick press may cut the opening motion short.
void CItemListVal::Flash(bool right) {
  Play(right ? "ITEM_VAL_R_ON" : "ITEM_VAL_L_ON", 0, false, true);
  phase_ = 3;
}

void CItemListVal::Update(float dt) {
  if (phase_ == 0) return;
  SetupWidget::Update(dt);
  if (!MotionEnded()) return;
  if (phase_ == 1 || phase_ == 3) {
    Play("ITEM_VAL_LP", 0, true, true);
    phase_ = 2;
  } else if (phase_ == 4) {
    phase_ = 0;
  }
}

void CItemListVal::Draw(const Mat44& view, const Mat44& proj) {
  if (phase_ != 0) SetupWidget::Draw(view, proj);
}

void CItemListMoji::Init() {
  SetupWidget::Init();
  phase_ = 0;
  cursor_ = false;
  codePage_ = false;
  entry_ = -1;
  value1_ = value2_ = 0;
  badge_ = 0;
  iconCell_ = -1;
}

bool CItemListMoji::In() {
  SetLayoutVisible(0, true);
  Play("ITEM_CUR_IN", 0, false, true);
  phase_ = 1;
  return true;
}

bool CItemListMoji::Out() {
  if (phase_ == 0) return false;
  Play("ITEM_CUR_OUT", 0, false, true);
  phase_ = 4;
  return true;
}

// Occurrence 0 is the plain loop and 1 the one with the cursor. Outside phase 2 nothing plays, but
// cursor_ is kept and Update picks the right loop when the row has opened.
void CItemListMoji::PlayLoop() {
  if (phase_ == 2) Play("ITEM_CUR_LP", cursor_ ? 1 : 0, true, true);
}

void CItemListMoji::SetCursor(bool on) {
  cursor_ = on;
  PlayLoop();
}

// The page flag must be set before this call, since it decides both the texture and the meaning of
// entry. Codes start at 0 and share one cell of the setup texture; item kinds start at 1, so kind
// 1 takes cell 0.
void CItemListMoji::SetIcon(int entry) {
  ModelObject* m = GetLayoutModel(0);
  if (codePage_ && entry >= 0) {
    iconCell_ = kCodeIconCell;
    if (m) m->SwapTexture("KTV9_icon", 0, CatFindTexture(GetSetupUiAsset(), "SETUP_MAIN_SWAP_TEX", 0), iconCell_);
  } else if (!codePage_ && entry > 0) {
    iconCell_ = entry - 1;
    if (m && cat_) m->SwapTexture("KTV9_icon", 0, CatFindTexture(cat_, "ITEM_SWAP_TEX", 0), iconCell_);
  } else {
    // Kind 0 has no picture of its own: no icon rather than the cell before
    // the first.
    iconCell_ = -1;
  }
  SetPartScale("KTV9_icon", iconCell_ >= 0 ? 1.0f : 0.0f);
}

// Callers pass the slot index plus 1, so a kind without a slot (-1) arrives as 0 and hides the
// badge.
void CItemListMoji::SetSlotBadge(int n, int kind) {
  if (n >= 1 && kind >= 0) {
    badge_ = n;
    SetPartScale("j_item_no", 1.0f);
    SwapPicture("KTV9_item_no", "ITEM_SWAP_TEX", n + kBadgeCellBase);
  } else {
    badge_ = 0;
    SetPartScale("j_item_no", 0.0f);
  }
}

Vec4 CItemListMoji::EditorPos() const { return JointPos("j_num"); }

void CItemListMoji::Update(float dt) {
  if (phase_ == 0) return;
  SetupWidget::Update(dt);
  if (!MotionEnded()) return;
  if (phase_ == 1) {
    // The phase has to change first, as PlayLoop does nothing outside phase 2.
    phase_ = 2;
    PlayLoop();
  } else if (phase_ == 4) {
    phase_ = 0;
  }
}

void CItemListMoji::Draw(const Mat44& view, const Mat44& proj) {
  if (phase_ == 0) return;
  SetupWidget::Draw(view, proj);
  // Text waits until the row has opened, and a row without an entry shows its layout alone. A
  // leaving row keeps its text.
  if (phase_ == 1 || entry_ < 0) return;
  const char* name = codePage_ ? FindTableText(kTextItemName, GetUpgradeCodeKey(entry_), 0)
                               : GetTextTableCell(kTextItemName, entry_);
  char count[16];
  // A code shows its stock alone; an item shows carried and owned, so 3 out of 12 reads 03/12.
  if (codePage_)
    std::snprintf(count, sizeof count, "%d", value1_);
  else
    std::snprintf(count, sizeof count, "%02d/%02d", value1_, value2_);
  BeginFontText(0);
  DrawJointText(*this, "name_00", name ? name : "", view, proj, 1.0f, 1.0f, codePage_ ? kCodeNameWidth : kItemNameWidth,
                kSetupTextLeftFlagged);
  DrawJointText(*this, "num_00", count, view, proj, 1.0f, 1.0f, 0.0f, kSetupTextCentreFlagged);
}

// ---- the list ----

void ItemList::Init() {
  active_ = false;
  codePage_ = 0;
  state_ = kClosed;
  frame_.Init();
  arrows_.Init();
  editor_.Init();
  for (CItemListMoji& row : rows_) row.Init();
}

void ItemList::Release() {
  active_ = false;
  state_ = kClosed;
  frame_.Release();
  arrows_.Release();
  editor_.Release();
  for (CItemListMoji& row : rows_) row.Release();
}

void ItemList::LoadAssets() {
  const CatSlot* cat = GetSetupPartsUiAsset();
  if (!cat) return;
  frame_.Load(cat, "ITEM_WIN");
  arrows_.Load(cat, "ITEM_LR");
  for (CItemListMoji& row : rows_) row.Load(cat, "ITEM_CUR");
  editor_.Load(cat, "ITEM_VAL");
}

bool ItemList::Open() {
  if (active_) return false;
  codePage_ = 0;
  // Comes before Fill, which reads slot numbers and carried counts for the badges and values.
  RebuildItemSlots();
  itemCount_ = CountOwnedItemKinds();
  codeCount_ = CountOwnedCodes();
  itemCursor_ = codeCursor_ = itemTop_ = codeTop_ = 0;
  mode_ = kItemListBrowse;
  active_ = true;
  state_ = kStarted;
  frame_.In();
  frame_.SetScrollBar(itemCount_);
  arrows_.In();
  for (CItemListMoji& row : rows_) {
    // A row may still be leaving from the last close, and SwitchRows opens only rows at phase 0.
    row.Off();
    row.SetCodePage(false);
  }
  Fill(0, 0);
  SwitchRows(itemCount_);
  help_[0] = '\0';
  return true;
}

void ItemList::Close() {
  frame_.Out();
  arrows_.Out();
  for (CItemListMoji& row : rows_) row.Out();
  editor_.Out();
  // Logic spends one frame in this state, then waits in kClosing for the frame's phase to reach 0.
  // Until then IsActive stays true.
  state_ = kCloseRequested;
}

// Surplus rows vanish at once without a leaving motion, and rows already up aren't restarted.
// Going from 12 items to 3 codes drops rows 3 to 7; coming back opens those five again.
void ItemList::SwitchRows(int count) {
  for (int i = 0; i < kRows; ++i) {
    if (i >= count)
      rows_[i].Off();
    else if (rows_[i].GetPhase() == 0)
      rows_[i].In();
  }
}

// Works on the page named by codePage_, so that must be switched first. Rows past the end get
// entry -1, which clears their icon, badge and values.
void ItemList::Fill(int cursor, int top) {
  const bool codes = codePage_ != 0;
  const int count = GetCount();
  frame_.SetScrollRow(top);
  for (int i = 0; i < kRows; ++i) {
    CItemListMoji& row = rows_[i];
    const int n = top + i;
    const int entry = n < count ? (codes ? GetNthOwnedCode(n) : GetNthOwnedItemKind(n)) : -1;
    row.SetEntry(entry);
    // Cleared on all rows here and set on one after the loop, so two rows can't show the cursor at
    // once.
    row.SetCursor(false);
    row.SetIcon(entry);
    if (codes || entry < 0)
      row.SetSlotBadge(0, -1);
    else
      row.SetSlotBadge(SlotOfKind(entry) + 1, entry);
    if (entry < 0)
      row.SetValues(0, 0);
    else if (codes)
      row.SetValues(GetCodeStock(entry), 0);
    else
      row.SetValues(GetSlotCountOfKind(entry), GetItemCount(entry));
  }
  const int cursorRow = cursor - top;
  if (cursorRow >= 0 && cursorRow < kRows) rows_[cursorRow].SetCursor(true);
}

void ItemList::PlaceRows() {
  for (int i = 0; i < kRows; ++i) rows_[i].SetPosition(frame_.RowAnchor(i));
  // The clamp keeps the row index valid. The editor hangs on a joint of that row, so the rows are
  // placed before it.
  const int cursorRow = std::clamp(GetCursor() - GetTop(), 0, kRows - 1);
  editor_.SetPosition(rows_[cursorRow].EditorPos());
}

void ItemList::Logic() {
  if (!active_) return;
  PlaceRows();
  frame_.Animate();
  arrows_.Animate();
  editor_.Animate();
  for (CItemListMoji& row : rows_) row.Animate();
  switch (state_) {
    case kStarted: state_ = kOpening; break;
    case kOpening:
      // Input stays off until the opening motion has given way to the loop.
      if (frame_.GetPhase() > 1) state_ = kRunning;
      break;
    case kRunning:
      switch (mode_) {
        case kItemListBrowse: BrowseStep(); break;
        case kItemListEdit: EditStep(); break;
        case kItemListCodes: CodeStep(); break;
        default:
          // A page turn takes three frames and reads no input.
          if (turn_ >= 2)
            mode_ = mode_ == kItemListToCodes ? kItemListCodes : kItemListBrowse;
          else
            ++turn_;
          break;
      }
      // Checked again after the step, which may have turned the page or begun to close the list.
      if (active_ && codePage_ && state_ == kRunning) {
        const int code = codeCount_ > 0 ? GetNthOwnedCode(codeCursor_) : -1;
        SetHelp(code >= 0 ? GetEquipTextByName("UPD_CODE_HELP", code) : "");
      }
      break;
    case kCloseRequested: state_ = kClosing; break;
    case kClosing:
      if (frame_.GetPhase() == 0) {
        active_ = false;
        state_ = kClosed;
      }
      break;
    default: break;
  }
}

void ItemList::Update(float dt) {
  if (!active_) return;
  frame_.Update(dt);
  arrows_.Update(dt);
  editor_.Update(dt);
  for (CItemListMoji& row : rows_) row.Update(dt);
}

void ItemList::Draw(const Mat44& view, const Mat44& proj) {
  if (!active_) return;
  arrows_.Draw(view, proj);
  frame_.Draw(view, proj);
  for (CItemListMoji& row : rows_) row.Draw(view, proj);
  editor_.Draw(view, proj);
}

// Keeps its own copy, cut to 255 characters; null becomes an empty line.
void ItemList::SetHelp(const char* text) {
  std::snprintf(help_, sizeof help_, "%s", text ? text : "");
  GetHelpWinUi()->SetLowerText(help_, kLowerHelpWidth);
}

int ItemList::CursorKind() const { return itemCount_ > 0 ? GetNthOwnedItemKind(itemCursor_) : -1; }

// The smaller of stock and carry limit: 12 owned with a limit of 5 allows 5, while 3 owned allows
// 3.
int ItemList::EditLimit() const {
  const int kind = CursorKind();
  return std::min(GetItemCount(kind), GetItemCarryLimit(kind));
}

// A held scroll bar comes first, then the pointer on another row, then the pad. The cursor and top
// of the shown page are changed in place, and the rows are refilled only if one of them changed.
bool ItemList::Move(int* cursor, int* top, int count) {
  NamedRectTable* rects = GetNamedRectTable();
  const std::uint32_t repeat = GetPadState()->repeat;
  const int hover = rects->HitOnMove(kRectScreen, kRowRects, std::min(count, kRows));
  MenuRectHit bar{};
  const bool held = count > kRows && rects->HitOnHold(kRectScreen, &kBarRect, 1, &bar) == 0;
  const int before = *cursor, beforeTop = *top;
  bool keyMove = false;
  if (held) {
    // Cursor and top shift by the same amount, so the cursor keeps its row on screen: cursor 5 and
    // top 2 become 9 and 6 when the bar asks for 6.
    const int newTop = std::clamp(static_cast<int>((count - kRows) * (bar.fractionY[0] + kBarNudge)), 0, count - kRows);
    *cursor += newTop - *top;
    *top = newTop;
  } else if (hover >= 0 && hover != *cursor - *top) {
    *cursor = *top + hover;
  } else if (count > 1) {
    // Up and down wrap round the ends, while left and right jump eight entries and stop at the
    // ends.
    keyMove = true;
    if (repeat & kUp) {
      *cursor = *cursor <= 0 ? count - 1 : *cursor - 1;
    } else if (repeat & kDown) {
      if (*cursor >= count - 1) {
        *cursor = 0;
        *top = 0;
      } else {
        ++*cursor;
      }
    } else if (repeat & kLeft) {
      *cursor = std::max(0, *cursor - kRows);
    } else if (repeat & kRight) {
      *cursor = std::min(count - 1, *cursor + kRows);
    } else {
      keyMove = false;
    }
    // Scrolls just far enough to show the cursor. Going up from entry 0 of 20 puts the cursor at
    // 19 and the top at 12.
    if (keyMove) *top = std::clamp(*top, *cursor - (kRows - 1), *cursor);
  }
  const bool moved = *cursor != before || *top != beforeTop;
  if (!moved) return false;
  PlayMenuSe(kSeCursor);
  Fill(*cursor, *top);
  return true;
}

void ItemList::TurnTo(bool codes) {
  codePage_ = codes ? 1 : 0;
  // This puts the bar back at row 0; Fill below then moves it to the top remembered for the page.
  frame_.SetScrollBar(codes ? codeCount_ : itemCount_);
  frame_.SetLoopVariant(codes ? 1 : 0);
  mode_ = codes ? kItemListToCodes : kItemListToItems;
  turn_ = 0;
  // Set before Fill, because SetIcon chooses its texture by the row's page flag.
  for (CItemListMoji& row : rows_) row.SetCodePage(codes);
  if (codes)
    Fill(codeCursor_, codeTop_);
  else
    Fill(itemCursor_, itemTop_);
  arrows_.Flash(codes);
  PlayMenuSe(kSeCursor);
  SwitchRows(codes ? codeCount_ : itemCount_);
}

void ItemList::BrowseStep() {
  std::uint32_t trigger = GetPadState()->pressed;
  const int shown = std::min(itemCount_, kRows);
  const int click = GetNamedRectTable()->HitOnClick(kRectScreen, kRowRects, shown);
  // A click confirms only on the row that already has the cursor.
  if (click >= 0 && click == itemCursor_ - itemTop_) trigger |= kConfirm;
  if (trigger & kConfirm) {
    const int kind = CursorKind();
    // With every slot taken, a kind that isn't carried yet has nowhere to go. Kinds already in a
    // slot can still be changed.
    if (CountItemSlots() >= kItemSlotCount && GetSlotCountOfKind(kind) == 0) {
      PlaySeBuzzer();
    } else if (itemCount_ > 0) {
      editValue_ = GetSlotCountOfKind(kind);
      mode_ = kItemListEdit;
      editor_.In();
      PlayMenuSe(kSeConfirm);
    }
  } else if (trigger & kBack) {
    Close();
    PlayMenuSe(kSeBack);
  } else {
    if (Clicked(kToCodeRects, 2)) trigger |= kR1;
    if (trigger & kR1)
      TurnTo(true);
    else
      Move(&itemCursor_, &itemTop_, itemCount_);
  }
  // Skipped after a turn to the codes, whose help Logic writes itself.
  if (!codePage_ && active_) SetHelp(TextByKey("ITEMLIST_TEMOCHI", 0));
}

// Drops the quantity shown during an edit by reading the stored counts again.
void ItemList::RestoreRowValues() {
  for (CItemListMoji& row : rows_) {
    const int kind = row.GetEntry();
    if (kind >= 0) row.SetValues(GetSlotCountOfKind(kind), GetItemCount(kind));
  }
}

// Works on editValue_, a draft that reaches the game data only on confirm. Confirm and back return
// early, so a change of quantity in the same frame is ignored.
void ItemList::EditStep() {
  std::uint32_t trigger = GetPadState()->pressed;
  std::uint32_t repeat = GetPadState()->repeat;
  const int cursorRow = std::clamp(itemCursor_ - itemTop_, 0, kRows - 1);
  if (Clicked(&kValueRects[cursorRow], 1)) trigger |= kConfirm;
  if (Clicked(&kLeftRects[cursorRow], 1)) repeat |= kLeft;
  if (Clicked(&kRightRects[cursorRow], 1)) repeat |= kRight;
  CItemListMoji& row = rows_[cursorRow];
  const int kind = CursorKind();

  if (trigger & kConfirm) {
    if (itemCount_ > 0 && kind > 0) {
      // A kind already in a slot only gets a new count. Otherwise it takes a slot holding kind 0,
      // which means an empty one.
      const int slot = SlotOfKind(kind);
      if (editValue_ > 0) {
        if (slot >= 0) {
          SetItemPlacedCount(kind, editValue_);
          RebuildItemSlots();
        } else if (const int empty = FindItemSlot(0); empty >= 0) {
          SetItemSlot(empty, kind);
          SetItemPlacedCount(kind, editValue_);
          // Slots count from 0 and badges from 1, so a kind put into slot 2 shows badge 3.
          row.SetSlotBadge(empty + 1, kind);
          RebuildItemSlots();
        }
      } else {
        // A quantity of 0 takes the kind out of its slot; Fill then reads the badges and counts of
        // all rows again.
        if (slot >= 0) ClearItemSlot(slot);
        RebuildItemSlots();
        Fill(itemCursor_, itemTop_);
        row.SetSlotBadge(0, kind);
      }
    }
    mode_ = kItemListBrowse;
    editor_.Out();
    PlayMenuSe(kSeConfirm);
    return;
  }
  if (trigger & kBack) {
    mode_ = kItemListBrowse;
    editor_.Out();
    RestoreRowValues();
    PlayMenuSe(kSeBack);
    return;
  }
  if (repeat & (kLeft | kRight)) {
    const int limit = EditLimit();
    if (repeat & kLeft) {
      // Wraps through 0 at both ends: with a limit of 5, left from 0 gives 5 and right from 5
      // gives 0.
      editValue_ = editValue_ - 1 < 0 ? limit : editValue_ - 1;
      editor_.Flash(false);
    } else {
      editValue_ = editValue_ + 1 > limit ? 0 : editValue_ + 1;
      editor_.Flash(true);
    }
    // Changes the number on the row alone, which is why back can undo it.
    row.SetValue1(editValue_);
    PlayMenuSe(kSeCursor);
  }
  SetHelp(kind >= 0 ? GetEquipTextByName("USE_R", kind) : "");
}

// Codes can only be looked through, so confirm isn't read here.
void ItemList::CodeStep() {
  std::uint32_t trigger = GetPadState()->pressed;
  if (trigger & kBack) {
    Close();
    PlayMenuSe(kSeBack);
    return;
  }
  if (Clicked(kToItemRects, 2)) trigger |= kL1;
  if (trigger & kL1) {
    TurnTo(false);
    return;
  }
  Move(&codeCursor_, &codeTop_, codeCount_);
}
