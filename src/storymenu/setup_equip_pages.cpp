// The setup screen's equipment list pages: weapons, heads, costumes and parts
// of the current character in the sub window's nine rows. A chosen head,
// costume or parts is equipped at once; a chosen weapon is equipped and its
// program slots open next.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gamedata/equip_tables.h"
#include "gamedata/game_vars.h"
#include "gamedata/pad_layer.h"
#include "gamedata/program_slots.h"
#include "gamedata/text_tables.h"
#include "sound/system_voice.h"
#include "storymenu/equip_text_lookups.h"
#include "storymenu/menu_input.h"
#include "storymenu/setup_screen.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"

namespace {

constexpr int kRectScreen = 6;
constexpr int kVisibleRows = 9;
// One jump equals the window height, so left and right move by a full page.
constexpr int kPageJump = 9;
// Added to the scroll bar fraction before it is truncated to a row, so the last scroll position
// can be reached slightly before the fraction gets to 1.
constexpr float kBarNudge = 0.009f;
constexpr const char* kSubRowRects[kVisibleRows] = {"sub_win_01", "sub_win_02", "sub_win_03",
                                                    "sub_win_04", "sub_win_05", "sub_win_06",
                                                    "sub_win_07", "sub_win_08", "sub_win_09"};
constexpr const char* kSubBarRect = "sub_scr_bar";

constexpr std::uint32_t kUp = 0x4, kRight = 0x8, kDown = 0x10, kLeft = 0x20, kCircle = 0x200, kCross = 0x400;

// A listed entry without a description shows an empty line.
const char* OrEmpty(const char* text) { return text ? text : ""; }

// Weapons and parts are owned while the game variable of their key is set.
bool IsOwnedKey(NameKey key) { return key != 0 && GetGameVarBoolByHash(key); }
// Costumes are offered and counted by one test, so every unlocked costume
// has its row.
bool IsUnlockedCostume(NameKey key) { return key != 0 && GetGameVarBoolByHash(key); }

// The index of the r-th entry of `keys` from `first` on that `listed` accepts;
// the walk ends at the first empty entry.
template <class Pred>
int NthListed(const NameKey* keys, int capacity, int first, int r, Pred listed) {
  // The result is an index into keys, counted from the start of the array even when the walk
  // begins later: with first = 1 and entry 1 accepted, r = 0 returns 1.
  if (r < 0) return -1;
  for (int i = first; i < capacity && keys[i] != 0; ++i)
    if (listed(keys[i]) && r-- == 0) return i;
  return -1;
}
template <class Pred>
int CountListed(const NameKey* keys, int capacity, int first, Pred listed) {
  // Walks exactly as NthListed does. With the same arguments and predicate, each row from 0 to the
  // count minus 1 therefore resolves to an entry.
  int n = 0;
  for (int i = first; i < capacity && keys[i] != 0; ++i)
    if (listed(keys[i])) ++n;
  return n;
}

// A null text becomes an empty string, and a text longer than the buffer is cut to size - 1
// characters.
void CopyHelp(char* out, int size, const char* text) {
  std::snprintf(out, static_cast<std::size_t>(size), "%s", text ? text : "");
}

}  // namespace

// ---- counts and rows ----

int SetupScreen::CountWeapons() const { return CountListed(weaponKeys_, kWeaponCandidates, 0, IsOwnedKey); }

int SetupScreen::CountHeads() const {
  // The whole list, a lone empty entry included.
  return CandidateCount(1);
}

int SetupScreen::CountCostumes() const { return CountListed(costumeKeys_, kCostumeCandidates, 0, IsUnlockedCostume); }

// Entry 0 of the parts list is left out here, in NthOwnedParts and in FillEquipRows. The three
// must agree, or the row on screen and the part equipped would differ.
int SetupScreen::CountParts() const { return CountListed(partsKeys_, kPartsCandidates, 1, IsOwnedKey); }

int SetupScreen::NthOwnedWeapon(int r) const { return NthListed(weaponKeys_, kWeaponCandidates, 0, r, IsOwnedKey); }

// Heads are not filtered by ownership, so the row already is the index and only its range needs
// checking.
int SetupScreen::NthHead(int r) const { return r >= 0 && r < CandidateCount(1) ? r : -1; }

int SetupScreen::NthOpenCostume(int r) const {
  return NthListed(costumeKeys_, kCostumeCandidates, 0, r, IsUnlockedCostume);
}

int SetupScreen::NthOwnedParts(int r) const { return NthListed(partsKeys_, kPartsCandidates, 1, r, IsOwnedKey); }

// ---- equipping ----

void SetupScreen::EquipKey(int page, NameKey key) {
  const CharaSaveRecord* record = CurrentSaveRecord();
  if (!record) return;
  // Only the half picked by transformed_ is edited; copying the whole record first keeps the other
  // half and the remaining fields as they were.
  CharaSaveRecord copy = *record;
  FormHalf& form = transformed_ ? copy.formB : copy.formA;
  // The record stores keys as signed words. Code that reads them back casts to NameKey again, so
  // the bit pattern survives the round trip.
  const auto word = static_cast<int32_t>(key);
  switch (page) {
    case kSetupPageWeapons: form.weaponKey = word; break;
    case kSetupPageHeads: form.table2Key = word; break;
    case kSetupPageCostumes: form.costumeKey = word; break;
    case kSetupPageParts: form.processorKey = word; break;
    // An unknown page leaves before the write, so neither the record nor the preview is touched.
    default: return;
  }
  WriteSaveRecord(copy);
  RebuildPreview();
  RefreshStatus(charaId_);
}

// The row counts owned weapons only and is translated to a key index first. A row without an entry
// gives -1 and equips nothing; the three methods below follow the same pattern.
void SetupScreen::EquipWeapon(int row) {
  const int i = NthOwnedWeapon(row);
  if (i >= 0) EquipKey(kSetupPageWeapons, weaponKeys_[i]);
}

void SetupScreen::EquipHead(int row) {
  const int i = NthHead(row);
  if (i >= 0) EquipKey(kSetupPageHeads, headKeys_[i]);
}

void SetupScreen::EquipCostume(int row) {
  const int i = NthOpenCostume(row);
  if (i >= 0) EquipKey(kSetupPageCostumes, costumeKeys_[i]);
}

void SetupScreen::EquipParts(int row) {
  const int i = NthOwnedParts(row);
  if (i >= 0) EquipKey(kSetupPageParts, partsKeys_[i]);
}

// ---- fillers ----

void SetupScreen::FillEquipRows(int page) {
  // Fills the nine rows and then the help line for one page. It reads listCount_, listScrollTop_
  // and listRow_ without adjusting them, so they must already suit that page's list.
  const NameKey* keys = nullptr;
  int capacity = 0, first = 0;
  bool (*listed)(NameKey) = nullptr;
  switch (page) {
    case kSetupPageWeapons: keys = weaponKeys_, capacity = kWeaponCandidates, listed = IsOwnedKey; break;
    case kSetupPageHeads: keys = headKeys_, capacity = kHeadCandidates, listed = [](NameKey) { return true; }; break;
    case kSetupPageCostumes: keys = costumeKeys_, capacity = kCostumeCandidates, listed = IsUnlockedCostume; break;
    case kSetupPageParts: keys = partsKeys_, capacity = kPartsCandidates, first = 1, listed = IsOwnedKey; break;
    default: return;
  }
  int filled = 0, counted = 0;
  const int rowsWanted = std::min(kVisibleRows, listCount_);
  // Heads keep a lone empty entry as their one row.
  const int length = page == kSetupPageHeads ? CandidateCount(1) : capacity;
  for (int i = first; i < length && filled < rowsWanted; ++i) {
    // An empty key ends the list, just as in NthListed and CountListed. Heads are exempt because
    // their lone empty entry has to be drawn.
    if (page != kSetupPageHeads && keys[i] == 0) break;
    if (!listed(keys[i])) continue;
    // Accepted entries above the window are counted and skipped: with listScrollTop_ at 4, the
    // fifth accepted entry goes to rows_[0].
    if (counted++ < listScrollTop_) continue;
    const char* name = GetItemNameText(keys[i]);
    CSubWindowMoji& row = rows_[filled++];
    switch (page) {
      case kSetupPageWeapons: row.SetWeaponRow(name, ItemIconCell(FindWeaponIndex(keys[i]))); break;
      case kSetupPageHeads: row.SetHeadRow(name, 0); break;
      case kSetupPageCostumes: row.SetCostumeRow(name, 0); break;
      default: row.SetPartsRow(name, 0); break;
    }
  }
  // The weapon setter blanks unused rows on every page, since an empty row carries no
  // page-specific content.
  for (int i = filled; i < kVisibleRows; ++i) rows_[i].SetWeaponRow(" ", -1);

  // Null means that no entry exists at the row, while an entry without a description becomes an
  // empty string through OrEmpty. The difference decides below whether the help line is kept or
  // cleared.
  const char* desc = nullptr;
  const int c = charaId_;
  switch (page) {
    case kSetupPageWeapons:
      if (const int i = NthOwnedWeapon(listRow_); i >= 0) desc = OrEmpty(GetWeaponDescText(FindWeaponIndex(keys[i])));
      break;
    case kSetupPageHeads:
      if (const int b = NthHead(listRow_); b >= 0) desc = OrEmpty(GetHeadDescText(HeadDescIndex(c, b)));
      break;
    case kSetupPageCostumes:
      if (const int i = NthOpenCostume(listRow_); i >= 0)
        desc = OrEmpty(GetCostumeDescText(FindCostumeKeyIndex(keys[i])));
      break;
    default:
      // An empty parts list returns here and leaves the help line as it is.
      if (listCount_ <= 0) return;
      if (const int b = NthOwnedParts(listRow_); b >= 0) desc = OrEmpty(GetPartsDescText(PartsDescIndex(c, b)));
      break;
  }
  // No entry at the row: the line keeps what it showed.
  if (!desc) return;
  CopyHelp(helpText_, kHelpMax, desc);
  GetHelpWinUi()->SetLowerText(helpText_, kLowerHelpWidth);
}

void SetupScreen::FillWeaponList() {
  ShowEquipment();
  NameKey keys[64];
  // The count is limited to the capacity of weaponKeys_, and the unused tail is set to 0 because
  // the list walks stop at the first empty key.
  const int n = std::min(ListWeaponsOf(charaKey_, keys, 64), kWeaponCandidates);
  for (int i = 0; i < kWeaponCandidates; ++i) weaponKeys_[i] = i < n ? keys[i] : 0;
  candidateCounts_[0] = n;
  FillEquipRows(kSetupPageWeapons);
}

void SetupScreen::FillHeadList() { FillEquipRows(kSetupPageHeads); }
void SetupScreen::FillCostumeList() { FillEquipRows(kSetupPageCostumes); }
void SetupScreen::FillPartsList() { FillEquipRows(kSetupPageParts); }

// ---- pages ----

void SetupScreen::ClearLowerHelp() {
  helpText_[0] = '\0';
  GetHelpWinUi()->SetLowerText(helpText_, kLowerHelpWidth);
}

// Moves a list row and the first visible row together. The mouse over a row comes first, then the
// held scroll bar, then the pad. Both values are positions in the whole list, and the result tells
// whether either changed.
bool SetupScreen::MoveInList(int* row, int* top, int count, int visible, const char* const* rowRects,
                             const char* barRect) {
  NamedRectTable* rects = GetNamedRectTable();
  // Only rectangles with an entry behind them are tested, so hovering over a blank row cannot
  // select past the end.
  const int hovered = rects->HitOnMove(kRectScreen, rowRects, std::min(count, visible));
  MenuRectHit bar{};
  // The bar works only when the list is longer than the window; otherwise count - visible would
  // leave nothing to scroll.
  const bool held = count > visible && rects->HitOnHold(kRectScreen, &barRect, 1, &bar) == 0;
  const std::uint32_t repeat = GetPadState()->repeat;
  const int beforeRow = *row, beforeTop = *top;
  bool keyMove = false;
  if (hovered >= 0) {
    *row = hovered + *top;
  } else if (held) {
    // With 20 entries, 9 visible and the bar held at 0.5, 11 * 0.509 truncates to a top of 5. The
    // row shifts by the same amount, so the cursor stays on the same line of the window.
    const int newTop = std::clamp(static_cast<int>((count - visible) * (bar.fractionY[0] + kBarNudge)), 0,
                                  count - visible);
    if (newTop != *top) {
      *row += newTop - *top;
      *top = newTop;
    }
  } else if (count > 1) {
    // Single steps wrap round the ends, whereas page jumps stop there. The flag is set first and
    // taken back if no direction is held.
    keyMove = true;
    if (repeat & kUp)
      *row = *row <= 0 ? count - 1 : *row - 1;
    else if (repeat & kDown)
      *row = *row >= count - 1 ? 0 : *row + 1;
    else if (repeat & kLeft)
      *row = std::max(0, *row - kPageJump);
    else if (repeat & kRight)
      *row = std::min(count - 1, *row + kPageJump);
    else
      keyMove = false;
  }
  // Only pad moves can leave the window, so only they pull the top along. With 12 entries and 9
  // visible, a right jump from row 5 stops at 11 and the top becomes 11 - 8 = 3.
  if (keyMove) {
    *top = std::min(*top, *row);
    *top = std::max(*top, *row - (visible - 1));
  }
  // Positions are compared instead of input, so pressing right on the last row makes no cursor
  // sound.
  const bool moved = *row != beforeRow || *top != beforeTop;
  if (moved) PlayMenuSe(kSeCursor);
  return moved;
}

void SetupScreen::WeaponListPage() { EquipListPage(kSetupPageWeapons); }

// Shared page for all four lists. Cross equips and leaves, circle leaves without writing anything,
// and otherwise the selection moves.
void SetupScreen::EquipListPage(int page) {
  if (cursor_.IsBusy() || main_.IsBusy()) return;
  TurnPreviewByStick();
  std::uint32_t pressed = GetPadState()->pressed;
  const int click = GetNamedRectTable()->HitOnClick(kRectScreen, kSubRowRects, std::min(listCount_, kVisibleRows));
  // A click confirms only on the row already selected; the window row is compared with listRow_
  // less the scroll offset.
  if (click >= 0 && click == listRow_ - listScrollTop_) pressed |= kCross;

  if (pressed & kCross) {
    if (listCount_ <= 0) return;
    if (page == kSetupPageWeapons) {
      const int i = NthOwnedWeapon(listRow_);
      if (i < 0) return;
      const FormHalf* form = CurrentForm();
      // The old weapon has to be noted before EquipWeapon, which overwrites the form's weaponKey.
      weaponBeforeList_ = form ? static_cast<NameKey>(form->weaponKey) : 0;
      chosenWeapon_ = weaponKeys_[i];
      // Choosing the weapon already equipped skips the record write and the preview rebuild but
      // still opens its program slots.
      if (chosenWeapon_ != weaponBeforeList_) EquipWeapon(listRow_);
      GetEquipProgramSlots(savedProgramSlots_, chosenWeapon_);
      decide_.In();
      HideSubWindow();
      // The main window accepts this only while resting in kRows; the busy check at the top has
      // already held back input during its moving states.
      main_.PlayUpdIn();
      cursor_.In();
      cursor_.SetPos(main_.ProgramSlotPos(0));
      secondRow_ = 0;
      okFocus_ = false;
      page_ = kSetupPageProgramSlots;
    } else {
      // A line still playing is stopped first so that two voices do not overlap.
      if (!IsSystemVoiceFinished()) StopSystemVoice();
      PlaySetupVoice(charaId_);
      if (page == kSetupPageHeads)
        EquipHead(listRow_);
      else if (page == kSetupPageCostumes)
        EquipCostume(listRow_);
      else
        EquipParts(listRow_);
      PublishSetup();
      RefreshEquipment();
      HideSubWindow();
      page_ = kSetupPageTop;
    }
    PlayMenuSe(kSeConfirm);
    ClearLowerHelp();
    return;
  }
  if (pressed & kCircle) {
    HideSubWindow();
    page_ = kSetupPageTop;
    PlayMenuSe(kSeBack);
    ClearLowerHelp();
    if (page == kSetupPageWeapons) {
      cursor_.In();
      phase_ = kSetupRunning;
    }
    return;
  }
  MoveInList(&listRow_, &listScrollTop_, listCount_, kVisibleRows, kSubRowRects, kSubBarRect);
  SelectSubRow(kVisibleRows, listRow_, listScrollTop_);
}
