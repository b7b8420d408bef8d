// The setup screen's program pages: the six program slots of the weapon just
// chosen on the weapon list, the list of programs that may go into a slot,
// and the close after OK. Installing and removing change the weapon's slots
// at once; back restores the slots (or the weapon) as they were chosen.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gamedata/equip_tables.h"
#include "gamedata/inventory.h"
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
constexpr int kSlots = 6;
constexpr int kVisiblePrograms = 6;
constexpr int kProgramKinds = 53;
constexpr const char* kSlotRects[kSlots] = {"base_menu_02", "base_menu_03", "base_menu_04",
                                            "base_menu_05", "base_menu_06", "base_menu_07"};
constexpr const char* kOkRect = "upd_btn_ok";
constexpr const char* kProgramRowRects[kVisiblePrograms] = {"upd_win_01", "upd_win_02", "upd_win_03",
                                                            "upd_win_04", "upd_win_05", "upd_win_06"};
constexpr const char* kProgramBarRect = "upd_scr_bar";
constexpr std::uint32_t kUp = 0x4, kRight = 0x8, kDown = 0x10, kLeft = 0x20, kCircle = 0x200, kCross = 0x400,
                        kSquare = 0x800;
constexpr float kRowsAway = 2000.0f;

}  // namespace

// ---- rules ----

int SetupScreen::SlotProgramId(int i) const {
  const FormHalf* form = CurrentForm();
  if (!form || i < 0 || i >= 12) return 0;
  std::uint8_t slots[12];
  GetEquipProgramSlots(slots, static_cast<NameKey>(form->weaponKey));
  return slots[i];
}

// Stock less the copies in this weapon's six slots: a stock of 3 with two installed leaves 1. The
// result can be negative when more are installed than stocked, so callers test for more than 0.
int SetupScreen::AvailableCopies(int n) const {
  const int stock = GetProgramStock(n);
  if (stock <= 0) return 0;
  int installed = 0;
  for (int i = 0; i < kSlots; ++i) installed += SlotProgramId(i) == n + 1;
  return stock - installed;
}

int SetupScreen::CountListablePrograms() const {
  // Counted as listed: a program installed without a copy in stock is
  // neither listed nor taken off the count twice.
  int n = 0;
  for (int p = 0; p < kProgramKinds; ++p) n += AvailableCopies(p) > 0;
  return n;
}

// i falls only at programs with a free copy, because the && skips the decrement for the others. If
// 0, 4 and 9 are listable, i = 1 drops to 0 at program 0 and matches at 4. programCount_ must have
// been set before, or the answer is -1.
int SetupScreen::NthListableProgram(int i) const {
  if (programCount_ <= 0 || i < 0) return -1;
  for (int p = 0; p < kProgramKinds; ++p)
    if (AvailableCopies(p) > 0 && i-- == 0) return p;
  return -1;
}

// Changes the weapon key of the active form only and writes the whole record back, so the other
// form keeps its weapon.
void SetupScreen::WriteChosenWeapon() {
  const CharaSaveRecord* record = CurrentSaveRecord();
  if (!record) return;
  CharaSaveRecord copy = *record;
  (transformed_ ? copy.formB : copy.formA).weaponKey = static_cast<int32_t>(chosenWeapon_);
  WriteSaveRecord(copy);
}

// Empties the selected slot and tests whether the highlighted program may go in. On true the slot
// stays empty and the caller must fill it; on false the old slots are back.
bool SetupScreen::TryFreeSlotFor() {
  // Looked up before the removal, which can free a copy, make another program listable and so
  // shift the rows. An empty result of -1 becomes id 0 and is refused below.
  const int id = NthListableProgram(thirdRow_) + 1;
  // The whole slot record, uses included, so a refusal leaves it exactly.
  std::uint8_t before[12];
  GetEquipProgramSlots(before, chosenWeapon_);
  RemoveProgramFromSlot(chosenWeapon_, secondRow_);
  PlayMenuSe(kSeCursor);
  // SlotProgramId reads through the saved form, so the weapon is written before the remaining
  // copies are counted.
  WriteChosenWeapon();
  int held = 0;
  for (int i = 0; i < kSlots; ++i) held += SlotProgramId(i) == id;
  if (id > 0 && CanInstallProgram(chosenWeapon_, id) && held < GetProgramStock(id - 1)) return true;
  SetEquipProgramSlots(chosenWeapon_, before);
  return false;
}

// The leading :: below is needed because this member hides the global function of the same name.
void SetupScreen::InstallProgram(int slot, int id) {
  const FormHalf* form = CurrentForm();
  if (!form || id <= 0) return;
  // A fresh copy starts with all its uses.
  if (GetProgramLevel(id - 1) == 0) SetProgramLevel(id - 1, GetProgramDefaultLevel(id - 1));
  ::InstallProgram(static_cast<NameKey>(form->weaponKey), slot, id);
}

// Both icons get the same cell. Empty candidates are skipped, and if none matches the form's
// weapon the icons stay as they are.
void SetupScreen::MarkWeaponIcon() {
  const FormHalf* form = CurrentForm();
  if (!form) return;
  for (int i = 0; i < kWeaponCandidates; ++i)
    if (weaponKeys_[i] != 0 && weaponKeys_[i] == static_cast<NameKey>(form->weaponKey)) {
      const int cell = ItemIconCell(FindWeaponIndex(weaponKeys_[i]));
      main_.SetSetIcon(cell);
      main_.SetProgramTitleIcon(cell);
      return;
    }
}

void SetupScreen::FormatProgramHelp(int n) {
  const int stock = GetProgramStock(n);
  const int perCopy = GetProgramDefaultLevel(n);
  int remaining = GetProgramLevel(n);
  // A level below 1 counts as a full copy. Only one copy is taken as partly used: with 3 in stock,
  // 10 uses each and 4 remaining, left is 2 * 10 + 4 = 24, shown as 24/30.
  if (remaining < 1) remaining = perCopy;
  const int left = (stock - 1) * perCopy + remaining;
  const char* desc = GetProgramDescText(n);
  const char* useLabel = TextByKey("UPDPRO_USE_NUM", 0);
  const char* haveLabel = TextByKey("UPDPRO_HAVE_NUM", 0);
  char text[512];
  std::snprintf(text, sizeof text, "%s[%s%02d/%02d][%s%02d]", desc ? desc : "", useLabel ? useLabel : "", left,
                stock * perCopy, haveLabel ? haveLabel : "", stock);
  SetHelpBuffer(text);
}

// ---- fillers ----

void SetupScreen::FillProgramSlots() {
  ShowEquipment();
  // Set after ShowEquipment so that the weapon being edited is the one shown.
  equipment_.weapon = chosenWeapon_;
  SetupEquipRecord shown = equipment_;
  main_.SetEquipment(shown);
  MarkWeaponIcon();
  for (int i = 0; i < kSlots; ++i) {
    const int id = SlotProgramId(i);
    main_.SetProgramSlot(i, id > 0 ? id - 1 : -1);
  }
  // While OK has the focus the help text stays empty, as the page left it when the focus moved
  // there.
  if (okFocus_) return;
  const int id = SlotProgramId(secondRow_);
  if (id > 0)
    FormatProgramHelp(id - 1);
  else
    SetHelpBuffer("");
}

void SetupScreen::FillProgramList() {
  int filled = 0;
  for (int j = 0; j < kVisiblePrograms && programScrollTop_ + j < programCount_; ++j) {
    const int n = NthListableProgram(programScrollTop_ + j);
    if (n < 0) break;
    rows_[filled++].SetProgramRow(FindTableText(kTextItemName, GetUpgradeProgramKey(n, false), 0),
                                  programScrollTop_ + j);
  }
  for (int j = filled; j < kVisiblePrograms; ++j) rows_[j].SetProgramRow(" ", -1);

  const FormHalf* form = CurrentForm();
  const NameKey weapon = form ? static_cast<NameKey>(form->weaponKey) : 0;
  const int cap = GetEquipCapacity(weapon);
  int free = GetFreeCapacity(weapon);
  // The program in the selected slot would be replaced, so its cost counts as free. With capacity
  // 10, 2 free and a slot program costing 3, free becomes 5 and the used share 0.5.
  if (const int id = SlotProgramId(secondRow_); id > 0) free += GetProgramCost(id);
  const int cursorProgram = NthListableProgram(thirdRow_);
  const int cost = cursorProgram >= 0 ? GetProgramCost(cursorProgram + 1) : 0;
  sub_.SetCapacity(cap - free);
  // A weapon without capacity shows empty gauges.
  const float used = cap > 0 ? static_cast<float>(cap - free) / static_cast<float>(cap) : 0.0f;
  sub_.SetFreeGauge(used > 0.0f ? used : 0.0f);
  // The cost is capped at what is free, so the two shares do not add up to more than the full
  // gauge: a cost of 6 with 5 of 10 free shows 0.5.
  sub_.SetUseGauge(cap > 0 ? static_cast<float>(std::min(cost, free)) / static_cast<float>(cap) : 0.0f);
  if (cursorProgram >= 0)
    FormatProgramHelp(cursorProgram);
  else
    SetHelpBuffer("");
}

// ---- pages ----

void SetupScreen::ProgramSlotsPage() {
  if (cursor_.IsBusy() || main_.IsBusy()) return;
  TurnPreviewByStick();
  // Placed before the input is read, so a slot change made below moves the cursor on the next run
  // of the page.
  cursor_.SetPos(main_.ProgramSlotPos(secondRow_));

  NamedRectTable* rects = GetNamedRectTable();
  std::uint32_t pressed = GetPadState()->pressed;
  std::uint32_t repeat = GetPadState()->repeat;
  const int clicked = rects->HitOnClick(kRectScreen, kSlotRects, kSlots);
  // A click counts as confirm only on the slot already selected; on another slot the hover code
  // below can select it first. A click on OK sets focus and confirm together, so one click is
  // enough.
  if (clicked >= 0 && clicked == secondRow_ && !okFocus_) pressed |= kCross;
  if (rects->HitOnClick(kRectScreen, &kOkRect, 1) == 0) {
    pressed |= kCross;
    okFocus_ = true;
  }
  const int hoveredSlot = rects->HitOnMove(kRectScreen, kSlotRects, kSlots);
  const bool hoveredOk = rects->HitOnMove(kRectScreen, &kOkRect, 1) == 0;

  // Tested before the plain confirm, which would otherwise open the program list. The step counter
  // is cleared for ProgramDonePage, which starts from 0.
  if ((pressed & kCross) && okFocus_) {
    if (!IsSystemVoiceFinished()) StopSystemVoice();
    PlaySetupTypeVoice(charaId_);
    WriteChosenWeapon();
    PublishSetup();
    decide_.Press();
    stepCounter_ = 0;
    okFocus_ = false;
    cursor_.SetPos(main_.RowPos(0));
    page_ = kSetupPageProgramDone;
    SetHelpBuffer("");
    PlayMenuSe(kSeConfirm);
    return;
  }
  if (pressed & kCross) {
    // Counted first, because the scroll bar and the row lookup both depend on it. The list opens
    // for filled and empty slots alike.
    programCount_ = CountListablePrograms();
    sub_.ShowProgramList();
    sub_.SetupScroll(programCount_);
    for (int i = 0; i < kVisiblePrograms; ++i) {
      rows_[i].SetDelay();
      rows_[i].SetPosition(sub_.RowTextPos(i));
      rows_[i].ShowNormal();
    }
    rows_[0].ShowSelected();
    programScrollTop_ = 0;
    thirdRow_ = 0;
    page_ = kSetupPageProgramList;
    PlayMenuSe(kSeConfirm);
    return;
  }
  if (pressed & kSquare) {
    if (SlotProgramId(secondRow_) != 0) {
      RemoveProgramFromSlot(chosenWeapon_, secondRow_);
      WriteChosenWeapon();
      RefreshStatus(charaId_);
      PlayMenuSe(kSeConfirm);
    }
    return;
  }
  if (pressed & kCircle) {
    // If the weapon is the one worn before the list, its saved slots are put back one by one, with
    // 0 meaning empty. Otherwise the earlier weapon returns, and equipment, preview and published
    // setup are renewed to match.
    if (chosenWeapon_ == weaponBeforeList_) {
      ClearEquipPrograms(chosenWeapon_);
      for (int i = 0; i < kSlots; ++i)
        if (savedProgramSlots_[i] != 0) ::InstallProgram(chosenWeapon_, i, savedProgramSlots_[i]);
      WriteChosenWeapon();
    } else {
      chosenWeapon_ = weaponBeforeList_;
      WriteChosenWeapon();
      RefreshEquipment();
      RebuildPreview();
      PublishSetup();
    }
    RefreshStatus(charaId_);
    HideSubWindow();
    sub_.ShowMainList();
    // The rows are shared with the program list, so they are moved aside in x only and keep their
    // height.
    for (CSubWindowMoji& row : rows_) {
      row.SetDelay();
      Vec4 at = row.GetPosition();
      at.x = kRowsAway;
      row.SetPosition(at);
    }
    SelectSubRow(kSubRows, listRow_, listScrollTop_);
    main_.PlayUpdOut();
    cursor_.Hide();
    cursor_.SetPos(main_.RowPos(topRow_));
    // The scroll bar was last set up for the program count if the list was opened, so it gets the
    // weapon list's count again.
    sub_.SetupScroll(listCount_);
    page_ = kSetupPageWeapons;
    decide_.Out();
    PlayMenuSe(kSeBack);
    return;
  }

  if (hoveredSlot >= 0) {
    if (okFocus_) {
      // Hovering is turned into a left press, so the branch below gives up the OK focus and plays
      // the sound once.
      repeat |= kLeft;
      secondRow_ = hoveredSlot;
    } else if (hoveredSlot != secondRow_) {
      secondRow_ = hoveredSlot;
      PlayMenuSe(kSeCursor);
    }
  } else if (hoveredOk && !okFocus_) {
    repeat |= kRight;
  }
  if ((repeat & kLeft) && okFocus_) {
    okFocus_ = false;
    decide_.ShowNormal();
    SelectSubRow(kSubRows, listRow_, listScrollTop_);
    cursor_.PlayLoop();
    PlayMenuSe(kSeCursor);
  } else if ((repeat & kRight) && !okFocus_) {
    okFocus_ = true;
    decide_.ShowActive();
    for (CSubWindowMoji& row : rows_) row.ShowNormal();
    cursor_.Hide();
    PlayMenuSe(kSeCursor);
    SetHelpBuffer("");
  } else if (!okFocus_ && (repeat & (kUp | kDown))) {
    // Wraps at both ends: up from slot 0 gives (0 + 5) % 6 = 5, down from slot 5 gives 0. Up wins
    // if both are held.
    secondRow_ = (repeat & kUp) ? (secondRow_ + kSlots - 1) % kSlots : (secondRow_ + 1) % kSlots;
    PlayMenuSe(kSeCursor);
  }
}

void SetupScreen::ProgramListPage() {
  if (cursor_.IsBusy() || main_.IsBusy()) return;
  TurnPreviewByStick();
  std::uint32_t pressed = GetPadState()->pressed;
  const int click = GetNamedRectTable()->HitOnClick(kRectScreen, kProgramRowRects,
                                                    std::min(programCount_, kVisiblePrograms));
  // The click index counts visible rows, the selection counts the whole list: row 7 with the
  // scroll top at 4 is visible row 3.
  if (click >= 0 && click == thirdRow_ - programScrollTop_) pressed |= kCross;
  if (pressed & kCross) {
    if (programCount_ <= 0) return;
    // Fetched before TryFreeSlotFor changes the slots, since afterwards the same row could name
    // another program.
    const int id = NthListableProgram(thirdRow_) + 1;
    // A refusal keeps the list open with the old program still in its slot.
    if (!TryFreeSlotFor()) {
      PlayMenuSe(kSeRefuse);
      return;
    }
    InstallProgram(secondRow_, id);
    WriteChosenWeapon();
    RefreshStatus(charaId_);
    HideSubWindow();
    page_ = kSetupPageProgramSlots;
    PlayMenuSe(kSeConfirm);
    return;
  }
  if (pressed & kCircle) {
    HideSubWindow();
    page_ = kSetupPageProgramSlots;
    PlayMenuSe(kSeBack);
    return;
  }
  // Reached only without confirm or back, so the selection cannot move in the frame that uses it.
  MoveInList(&thirdRow_, &programScrollTop_, programCount_, kVisiblePrograms, kProgramRowRects, kProgramBarRect);
  SelectSubRow(kVisiblePrograms, thirdRow_, programScrollTop_);
}

// Closes in two steps on separate frames. Step 0 repeats until the OK button reaches the awaited
// state, then sends the slot panel out and brings the cursor in; the next run clears the counter
// and goes to the top page.
void SetupScreen::ProgramDonePage() {
  if (stepCounter_ == 0) {
    if (decide_.GetState() != 6) return;
    main_.PlayUpdOut();
    cursor_.In();
    decide_.Hide();
    stepCounter_ = 1;
    return;
  }
  stepCounter_ = 0;
  page_ = kSetupPageTop;
}
