// The setup screen's accessory pages: the five accessory slots of the
// current form (square empties one) and the list of owned accessories a slot
// may take. Choosing an accessory goes on to the placement editor.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gamedata/equip_tables.h"
#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "gamedata/text_tables.h"
#include "storymenu/equip_text_lookups.h"
#include "storymenu/menu_input.h"
#include "storymenu/setup_screen.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"

namespace {

constexpr int kRectScreen = 6;
constexpr int kAccSlots = 5;
constexpr int kVisibleRows = 9;
constexpr const char* kSlotRects[kAccSlots] = {"base_menu_01", "base_menu_02", "base_menu_03", "base_menu_04",
                                               "base_menu_05"};
// A hit on these rectangles gives a row of the visible window, not of the whole list, so it has to
// be compared with or offset by listScrollTop_.
constexpr const char* kSubRowRects[kVisibleRows] = {"sub_win_01", "sub_win_02", "sub_win_03",
                                                    "sub_win_04", "sub_win_05", "sub_win_06",
                                                    "sub_win_07", "sub_win_08", "sub_win_09"};
constexpr std::uint32_t kUp = 0x4, kDown = 0x10, kCircle = 0x200, kCross = 0x400, kSquare = 0x800;

// Accessories are owned by number: the "GET_ACCE" variable of their place in
// the accessory table.
bool IsOwnedAccessory(NameKey key) { return key != 0 && IsAccessoryOwned(FindAccessoryIndex(key)); }

}  // namespace

// Reloads accessoryKeys_ and clears the tail to 0, so that keys of a longer earlier list do not
// linger. The return value counts owned entries only, while accessoryKeyCount_ keeps the full
// length that NthOwnedAccessory and FillAccList walk.
int SetupScreen::CountAccessories() {
  accessoryKeyCount_ = ListAccessories(accessoryKeys_, kAccessoryKeys);
  for (int i = accessoryKeyCount_; i < kAccessoryKeys; ++i) accessoryKeys_[i] = 0;
  int n = 0;
  for (int i = 0; i < accessoryKeyCount_; ++i) n += IsOwnedAccessory(accessoryKeys_[i]);
  return n;
}

// Turns a row among the owned accessories into an index in accessoryKeys_. The test
// short-circuits, so n drops only on owned entries: with entries 1 and 3 owned, n = 1 passes over
// entry 1 and returns 3. A negative n, or one past the last owned entry, gives -1.
int SetupScreen::NthOwnedAccessory(int n) const {
  if (n < 0) return -1;
  for (int i = 0; i < accessoryKeyCount_; ++i)
    if (IsOwnedAccessory(accessoryKeys_[i]) && n-- == 0) return i;
  return -1;
}

// With no current form the keys stay 0 and all five slots are set as empty. A listRow_ outside 0-4
// also gives key 0, which blanks the help line.
void SetupScreen::FillAccSlots() {
  NameKey keys[kAccSlots] = {};
  const FormHalf* form = CurrentForm();
  if (form)
    for (int i = 0; i < kAccSlots; ++i) keys[i] = static_cast<NameKey>(form->accessoryKeys[i]);
  main_.SetAccessories(keys);
  const NameKey key = listRow_ >= 0 && listRow_ < kAccSlots ? keys[listRow_] : 0;
  const char* desc = key ? GetAccessoryDescText(FindAccessoryIndex(key)) : "";
  SetHelpBuffer(desc ? desc : "");
}

void SetupScreen::FillAccList() {
  int filled = 0, counted = 0;
  for (int i = 0; i < accessoryKeyCount_ && filled < std::min(kVisibleRows, listCount_); ++i) {
    if (!IsOwnedAccessory(accessoryKeys_[i])) continue;
    // Owned entries above the window are counted but not drawn. With listScrollTop_ at 3, the
    // first three owned ones are skipped and the fourth lands in rows_[0].
    if (counted++ < listScrollTop_) continue;
    rows_[filled++].SetAccessoryRow(GetItemNameText(accessoryKeys_[i]), i);
  }
  // Rows past the end are blanked, or a shorter list would still show names from the previous
  // fill.
  for (int i = filled; i < kVisibleRows; ++i) rows_[i].SetAccessoryRow(" ", -1);
  const int i = NthOwnedAccessory(secondRow_);
  if (i < 0) return;
  const char* desc = GetAccessoryDescText(i);
  SetHelpBuffer(desc ? desc : "");
}

// Handles at most one button a call, in the order cross, square, circle, because each branch
// returns. The cursor moves only when none of them acted.
void SetupScreen::AccSlotsPage() {
  if (cursor_.IsBusy() || main_.IsBusy()) return;
  TurnPreviewByStick();
  NamedRectTable* rects = GetNamedRectTable();
  std::uint32_t pressed = GetPadState()->pressed;
  const std::uint32_t repeat = GetPadState()->repeat;
  // A click counts as cross only on the slot already selected; on another slot, the hover test
  // further down does the selecting.
  if (rects->HitOnClick(kRectScreen, kSlotRects, kAccSlots) == listRow_) pressed |= kCross;
  const int hovered = rects->HitOnMove(kRectScreen, kSlotRects, kAccSlots);
  const FormHalf* form = CurrentForm();
  const NameKey held = form && listRow_ >= 0 && listRow_ < kAccSlots
                           ? static_cast<NameKey>(form->accessoryKeys[listRow_])
                           : 0;

  if ((pressed & kCross) && !reduced_) {
    cursor_.Select();
    sub_.ShowMainList();
    // Counting comes before SetupScroll and also refreshes the key list that the list page reads.
    listCount_ = CountAccessories();
    sub_.SetupScroll(listCount_);
    OpenSubList();
    listScrollTop_ = 0;
    secondRow_ = 0;
    page_ = kSetupPageAccList;
    PlayMenuSe(kSeConfirm);
    SetHelpBuffer("");
    return;
  }
  if ((pressed & kSquare) && !reduced_) {
    if (held == 0) return;
    // The edit is made on a copy and written back whole, so the other form's half is carried over
    // unchanged.
    CharaSaveRecord copy = *CurrentSaveRecord();
    FormHalf& edited = transformed_ ? copy.formB : copy.formA;
    edited.accessoryKeys[listRow_] = 0;
    // The placement is reset along with the key; otherwise the emptied slot would keep the removed
    // accessory's placement in the record.
    std::memcpy(edited.colours[listRow_], &kNeutralAccessoryPlacement, sizeof kNeutralAccessoryPlacement);
    WriteSaveRecord(copy);
    RebuildPreview();
    PublishSetup();
    RefreshEquipment();
    PlayMenuSe(kSeConfirm);
    return;
  }
  if (pressed & kCircle) {
    main_.PlayAccOut();
    cursor_.Blink();
    // Row 4 of the main panel is the accessories row, the one this page was entered from.
    cursor_.SetPos(main_.RowPos(4));
    page_ = kSetupPageTop;
    PlayMenuSe(kSeBack);
    SetHelpBuffer("");
    return;
  }
  if (hovered >= 0 && hovered != listRow_) {
    listRow_ = hovered;
    PlayMenuSe(kSeCursor);
  } else if (repeat & (kUp | kDown)) {
    // Adding kAccSlots - 1 keeps the remainder from going negative: up from slot 0 gives 4 % 5 =
    // 4, and down from slot 4 gives 5 % 5 = 0.
    listRow_ = (repeat & kUp) ? (listRow_ + kAccSlots - 1) % kAccSlots : (listRow_ + 1) % kAccSlots;
    PlayMenuSe(kSeCursor);
  }
  cursor_.SetPos(main_.AccSlotPos(listRow_));
  // The title icon shows the accessory the slot holds.
  const NameKey shown = form ? static_cast<NameKey>(form->accessoryKeys[listRow_]) : 0;
  main_.MarkAccSlot(listRow_, shown);
}

void SetupScreen::AccListPage() {
  if (cursor_.IsBusy() || main_.IsBusy()) return;
  TurnPreviewByStick();
  std::uint32_t pressed = GetPadState()->pressed;
  const int click = GetNamedRectTable()->HitOnClick(kRectScreen, kSubRowRects, std::min(listCount_, kVisibleRows));
  // The click is a window row and secondRow_ a list row: with secondRow_ 12 and listScrollTop_ 5,
  // only a click on rectangle 7 confirms.
  if (click >= 0 && click == secondRow_ - listScrollTop_) pressed |= kCross;
  if (pressed & kCross) {
    if (listCount_ > 0) StartAccessoryEditor();
    return;
  }
  if (pressed & kCircle) {
    HideSubWindow();
    cursor_.Select();
    page_ = kSetupPageAccSlots;
    PlayMenuSe(kSeBack);
    return;
  }
  // This list moves secondRow_ because listRow_ still holds the slot being filled, which is also
  // the slot selected again after circle.
  MoveInList(&secondRow_, &listScrollTop_, listCount_, kVisibleRows, kSubRowRects, "sub_scr_bar");
  SelectSubRow(kVisibleRows, secondRow_, listScrollTop_);
}
