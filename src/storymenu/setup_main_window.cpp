/*
 * Runs the setup screen's main panel as a state machine over named clips and draws its texts from
 * stored values. The Play methods, In and Out start a clip and set a moving state; Update waits
 * for the clip, counts a settle delay and steps on until a resting state or kClosed is reached.
 * Setters store keys and numbers, and several also swap pictures or scale parts at once, while
 * item names are looked up from the stored keys at each draw. The state also decides which groups
 * of texts appear, so a clip and its state have to be changed together.
 */
#include "storymenu/setup_main_window.h"

#include <cstdio>

#include "asset/cat_archive.h"
#include "gamedata/equip_tables.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "storymenu/setup_text.h"
#include "ui/ui_text_utils.h"

namespace {

constexpr const char* kSwapTexTwo = "SETUP_MAIN_SWAP_TEX_TWO";
// Digits 0-9 take pictures 28 to 37 and the type icons begin right after at 38, so a digit value
// above 9 would show a type icon.
constexpr int kDigitImage = 28;
constexpr int kTypeImage = 38;
constexpr float kWeaponNameCap = 0.7f;
constexpr float kProgramNameWidth = 172.0f;
constexpr float kNoCap = 1.0e6f;
constexpr const char* kAbilityRowParts[4] = {"j_set_05_ap", "j_set_05", "j_set_05_icon", "j_set_05_b"};

const char* ItemName(NameKey key) { return ItemTextByKey(key, 0); }

}  // namespace

void CSetupMainWindow::Init() {
  SetupWidget::Init();
  state_ = kClosed;
  settleCounter_ = 0;
  level_ = nextExperience_ = hp_ = maxHp_ = attack_ = defence_ = 0;
  weaponKey_ = headKey_ = costumeKey_ = partsKey_ = 0;
  placementTitle_ = nullptr;
  placementJoint_ = 0;
  placementSlot_ = 0;
  for (std::int32_t& v : placementValues_) v = 0;
  // Empty program slots are -1, not 0, because DrawProgramTexts treats only -1 as empty.
  for (std::int32_t& s : programSlots_) s = -1;
  showAbilityRow_ = false;
  hpBarScale_ = 0.0f;
}

void CSetupMainWindow::Play(const char* name, bool loop) { PlayNamed(name, loop, true); }

// Opens the panel only from kClosed and returns false otherwise, so a repeated call cannot restart
// the opening clip. The placement values start again from zero at each opening.
bool CSetupMainWindow::In() {
  if (state_ != kClosed) return false;
  SetLayoutVisible(0, true);
  Play("SETUP_MAIN_IN", false);
  SetState(kRowsIn);
  placementJoint_ = 0;
  placementSlot_ = 0;
  for (std::int32_t& v : placementValues_) v = 0;
  return true;
}

bool CSetupMainWindow::Out() {
  Play("SETUP_MAIN_SET_BASE_OUT", false);
  SetState(kOut);
  return true;
}

// The setup pages return before reading the pad while this is true, so a button cannot start
// another clip during the states listed here.
bool CSetupMainWindow::IsBusy() const {
  switch (state_) {
    case kRowsIn:
    case kAccIn:
    case kAccSettle:
    case kAccOut:
    case kUpdIn:
    case kUpdSettle:
    case kUpdOut:
    case kAccsIn:
    case kAccsOut:
    case kOut: return true;
    default: return false;
  }
}

bool CSetupMainWindow::PlayAccIn() {
  Play("SETUP_MAIN_ACC_IN", false);
  SetState(kAccIn);
  return true;
}

// Accepted only while the accessory slots are at rest. From another state it returns false and
// leaves both clip and state alone.
bool CSetupMainWindow::PlayAccOut() {
  if (state_ != kAcc) return false;
  Play("SETUP_MAIN_ACC_OUT", false);
  SetState(kAccOut);
  return true;
}

// The program slots can be opened only from the resting rows; a call at another time is refused
// with false.
bool CSetupMainWindow::PlayUpdIn() {
  if (state_ != kRows) return false;
  Play("SETUP_MAIN_UPD_IN", false);
  SetState(kUpdIn);
  return true;
}

bool CSetupMainWindow::PlayUpdOut() {
  Play("SETUP_MAIN_UPD_OUT", false);
  SetState(kUpdOut);
  return true;
}

bool CSetupMainWindow::PlayAccsIn() {
  Play("SETUP_MAIN_ACCS_IN", false);
  SetState(kAccsIn);
  return true;
}

bool CSetupMainWindow::PlayAccsOut() {
  Play("SETUP_MAIN_ACCS_OUT", false);
  SetState(kAccsOut);
  return true;
}

// Advances the clip first and the state after it, so a clip that ends during this update is
// noticed in the same call.
void CSetupMainWindow::Update(float dt) {
  SetupWidget::Update(dt);
  // Resting states change only through the Play methods, In or Out, so there is nothing to wait
  // for.
  if (state_ == kClosed || state_ == kRows || state_ == kAcc || state_ == kUpd || state_ == kAccs) return;
  if (!MotionEnded()) return;
  // After the clip has ended, the state is held for kSettleUpdates more updates, and the change is
  // made on the update after those.
  if (settleCounter_ < kSettleUpdates) {
    ++settleCounter_;
    return;
  }
  switch (state_) {
    // The rows come to rest here both after opening and after returning from a sub-panel.
    case kRowsIn:
      Play("SETUP_MAIN_LP_SET", false);
      SetState(kRows);
      break;
    // The settle state starts no clip of its own. It adds one more step between the end of the
    // opening clip and the start of the loop.
    case kAccIn: SetState(kAccSettle); break;
    case kAccSettle:
      Play("SETUP_MAIN_ACC_LP", true);
      SetState(kAcc);
      break;
    // All three ways back from a sub-panel meet here: they replay the rows' entry and pass through
    // kRowsIn, so the panel is busy again until kRows.
    case kAccOut:
    case kUpdOut:
    case kAccsSettle:
      Play("SETUP_MAIN_SET_IN", false);
      SetState(kRowsIn);
      break;
    case kUpdIn: SetState(kUpdSettle); break;
    case kUpdSettle:
      Play("SETUP_MAIN_UPD_LP", true);
      SetState(kUpd);
      break;
    // The placement panel goes straight from its opening clip to its loop, without a settle state
    // between them.
    case kAccsIn:
      Play("SETUP_MAIN_ACCS_LP", true);
      SetState(kAccs);
      break;
    // Closing the placement panel takes an extra settle state before the rows come back in.
    case kAccsOut: SetState(kAccsSettle); break;
    case kOut: SetState(kClosed); break;
    default: break;
  }
}

// The parts are hidden by scaling them to 0. The flag is kept as well because the row's texts are
// drawn separately, and DrawStatusTexts has to know to leave them out.
void CSetupMainWindow::ShowAbilityRow(bool on) {
  showAbilityRow_ = on;
  for (const char* part : kAbilityRowParts) SetPartScale(part, on ? 1.0f : 0.0f);
}

// ---- contents ----

void CSetupMainWindow::SetStatus(const SetupStatusRecord& s) {
  SetNamePicture(s.chara);
  SetLevel(s.level);
  nextExperience_ = s.nextExperience;
  hp_ = s.hp;
  maxHp_ = s.maxHp;
  attack_ = s.attack;
  defence_ = s.defence;
  SetTypeIcon(s.weaponType);
  abilityPoints_ = s.abilityPoints;
  // Comes last because the bar is computed from the hp_ and maxHp_ stored above.
  UpdateHpBar();
}

void CSetupMainWindow::SetEquipment(const SetupEquipRecord& e) {
  weaponKey_ = e.weapon;
  headKey_ = e.head;
  costumeKey_ = e.costume;
  partsKey_ = e.parts;
}

void CSetupMainWindow::SetNamePicture(int chara) {
  namePicture_ = chara;
  SwapPicture("KTV9_name", kSwapTexTwo, chara);
}

// Level 7 shows pictures 28 and 35, level 42 shows 32 and 30, and level 120 is shown as 99. Only
// the pictures are limited; level_ keeps the value as given.
void CSetupMainWindow::SetLevel(int level) {
  level_ = level;
  // Two digits: a level outside 0-99 would pick pictures past the digits.
  const int shown = level < 0 ? 0 : (level > 99 ? 99 : level);
  SwapPicture("KTV9_num_00", kSwapTexTwo, kDigitImage + shown / 10);
  SwapPicture("KTV9_num_01", kSwapTexTwo, kDigitImage + shown % 10);
}

// The type is an offset from the first type picture, so type 2 selects picture 40.
void CSetupMainWindow::SetTypeIcon(int type) {
  weaponType_ = type;
  SwapPicture("KTV9_type_icon", kSwapTexTwo, type + kTypeImage);
}

void CSetupMainWindow::SetHp(int hp, int maxHp) {
  hp_ = hp;
  maxHp_ = maxHp;
  UpdateHpBar();
}

void CSetupMainWindow::UpdateHpBar() {
  // A maximum of 0 (a character without its parameter rows) shows an empty
  // bar instead of dividing by zero.
  hpBarScale_ = maxHp_ > 0 ? static_cast<float>(hp_) / static_cast<float>(maxHp_) : 0.0f;
  // Only the width is scaled: 150 of 200 points gives 0.75, while the height stays at 1.
  SetPartScaleXY("j_hp_bar", hpBarScale_, 1.0f);
}

void CSetupMainWindow::SetAccessories(const NameKey keys[5]) {
  for (int i = 0; i < 5; ++i) {
    accessoryKeys_[i] = keys[i];
    char material[24];
    std::snprintf(material, sizeof material, "KTV9_acc_icon_%02d", i);
    // Picture 0 stands for an empty slot, so table indices are shifted by one: the accessory at
    // index 0 uses picture 1.
    SwapPicture(material, "SETUP_ACCE_TEX", keys[i] ? FindAccessoryIndex(keys[i]) + 1 : 0);
  }
}

void CSetupMainWindow::SetProgramSlot(int i, int id) {
  // There are six slots, and an index outside 0-5 is dropped instead of writing past the array.
  if (i < 0 || i >= 6) return;
  programSlots_[i] = id;
  if (i == 4) SwapPicture("KTV9_upd_icon_04", "SETUP_MAIN_SWAP_TEX", 87);
}

void CSetupMainWindow::SetPlacementValue(int group, int i, int value) {
  if (group < 0 || group > 2 || i < 0 || i > 2) return;
  // Three groups of three values lie in one flat array: group 2, value 1 is element 7.
  // DrawPlacementTexts reads them back with the same formula.
  placementValues_[group * 3 + i] = value;
}

// The selected row has its "_b" part scaled to 0 and the others get theirs back. An n outside 0-5
// therefore leaves all six parts showing.
void CSetupMainWindow::MarkRow(int n) {
  for (int i = 0; i < 6; ++i) {
    char part[16];
    std::snprintf(part, sizeof part, "j_set_%02d_b", i);
    SetPartScale(part, i == n ? 0.0f : 1.0f);
  }
}

// Marks the slot in the same way as MarkRow and also sets the title icon. The key is passed in and
// not stored, so the call has to be repeated when the slot's content changes.
void CSetupMainWindow::MarkAccSlot(int slot, NameKey key) {
  for (int i = 0; i < 5; ++i) {
    char part[16];
    std::snprintf(part, sizeof part, "j_acc_%02d_b", i);
    SetPartScale(part, i == slot ? 0.0f : 1.0f);
  }
  SwapPicture("KTV9_acc_icon_title", "SETUP_ACCE_TEX", FindAccessoryIndex(key) + 1);
}

// ---- anchors ----

Vec4 CSetupMainWindow::RowPos(int i) const {
  char joint[16];
  std::snprintf(joint, sizeof joint, "j_set_%02d", i);
  return JointPos(joint);
}

Vec4 CSetupMainWindow::AccSlotPos(int i) const {
  char joint[16];
  std::snprintf(joint, sizeof joint, "j_acc_%02d", i);
  return JointPos(joint);
}

Vec4 CSetupMainWindow::ProgramSlotPos(int i) const {
  char joint[16];
  std::snprintf(joint, sizeof joint, "j_upd_%02d", i);
  return JointPos(joint);
}

// Field 0 is the joint line and fields 1-9 run through the three groups. Field 5 gives 4 / 3 + 1 =
// 2 and 4 % 3 = 1, hence "j_accs_02_select_01"; field 9 gives "j_accs_03_select_02".
Vec4 CSetupMainWindow::AccFieldPos(int n) const {
  if (n <= 0) return JointPos("j_accs_00");
  char joint[32];
  std::snprintf(joint, sizeof joint, "j_accs_%02d_select_%02d", (n - 1) / 3 + 1, (n - 1) % 3);
  return JointPos(joint);
}

// ---- drawing ----

void CSetupMainWindow::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ == kClosed) return;
  // The panel is drawn before the texts so that they lie on top of it.
  SetupWidget::Draw(view, proj);
  DrawStatusTexts(view, proj);
  DrawAccessoryTexts(view, proj);
  DrawProgramTexts(view, proj);
}

void CSetupMainWindow::DrawStatusTexts(const Mat44& view, const Mat44& proj) {
  BeginFontText(0);
  // One buffer serves all the texts below, so each has to be drawn before the next is formatted
  // into it.
  char text[64];
  std::snprintf(text, sizeof text, "%d", nextExperience_);
  DrawJointText(*this, "next", text, view, proj, kNoCap, kNoCap, 0.0f, kSetupTextRight | kSetupTextFlag);
  std::snprintf(text, sizeof text, "%d/%d", hp_, maxHp_);
  DrawJointText(*this, "hp", text, view, proj, kNoCap, kNoCap, 0.0f, kSetupTextRight);
  std::snprintf(text, sizeof text, "%d", attack_);
  DrawJointText(*this, "pow", text, view, proj, kNoCap, kNoCap, 0.0f, kSetupTextRight);
  std::snprintf(text, sizeof text, "%d", defence_);
  DrawJointText(*this, "def", text, view, proj, kNoCap, kNoCap, 0.0f, kSetupTextRight);

  const char* none = TextByKey("SETUP_EQUIP_NONE", 0);
  // The five fixed rows in panel order. Only the weapon name has a scale cap, and only the parts
  // row switches to the "none" text when its key is 0.
  const struct {
    const char* joint;
    const char* text;
    float cap;
  } rows[] = {
      {"j_set_00_font", ItemName(weaponKey_), kWeaponNameCap},
      {"j_set_01_font", ItemName(headKey_), kNoCap},
      {"j_set_02_font", ItemName(costumeKey_), kNoCap},
      {"j_set_03_font", partsKey_ ? ItemName(partsKey_) : none, kNoCap},
      {"j_set_04_font", TextByKey("SETUP_ACC", 0), kNoCap},
  };
  for (const auto& row : rows) {
    // Copying turns a missing name into an empty string and cuts a long one to 63 characters.
    std::snprintf(text, sizeof text, "%s", row.text ? row.text : "");
    DrawJointText(*this, row.joint, text, view, proj, row.cap, row.cap, kNameWidth, kSetupTextLeftFlagged);
  }
  // Everything below belongs to the ability row, so a text meant to show at all times has to be
  // drawn above this line.
  if (!showAbilityRow_) return;
  DrawJointText(*this, "j_set_05_font", TextByKey("SETUP_ABI", 0), view, proj, kNoCap, kNoCap, 0.0f,
                kSetupTextLeftFlagged);
  std::snprintf(text, sizeof text, "%d", abilityPoints_);
  DrawJointText(*this, "ap", text, view, proj, kNoCap, kNoCap, 0.0f, kSetupTextCentre);
}

void CSetupMainWindow::DrawAccessoryTexts(const Mat44& view, const Mat44& proj) {
  // States are compared as numbers, so the order of the state values matters: moving or inserting
  // one can change when these texts appear.
  if (state_ < kAccIn || state_ > 9) return;
  BeginFontText(0);
  for (int i = 0; i < 5; ++i) {
    char joint[24];
    std::snprintf(joint, sizeof joint, "j_acc_%02d_font", i);
    // A slot with key 0 shows the "none" text in place of an item name.
    const char* text = accessoryKeys_[i] ? GetItemNameText(accessoryKeys_[i]) : TextByKey("SETUP_EQUIP_NONE", 0);
    DrawJointText(*this, joint, text, view, proj, kNoCap, kNoCap, kNameWidth, kSetupTextLeftFlagged);
  }
}

void CSetupMainWindow::DrawProgramTexts(const Mat44& view, const Mat44& proj) {
  if (state_ < kUpdIn || state_ > 15) return;
  BeginFontText(0);
  DrawJointText(*this, "j_upd_main_font", ItemName(weaponKey_), view, proj, kNoCap, kNoCap, kNameWidth,
                kSetupTextLeftFlagged);
  for (int i = 0; i < 6; ++i) {
    char joint[24];
    std::snprintf(joint, sizeof joint, "j_upd_%02d_font", i);
    char text[32];
    // Only -1 marks an empty slot; id 0 is looked up like the others.
    if (programSlots_[i] == -1) {
      const char* none = TextByKey("EQUIP_NONE", 0);
      std::snprintf(text, sizeof text, "%s", none ? none : "");
    } else {
      const char* name = FindTableText(3, GetUpgradeProgramKey(programSlots_[i], false), 0);
      std::snprintf(text, sizeof text, "%s", name ? name : "");
    }
    DrawJointText(*this, joint, text, view, proj, kNoCap, kNoCap, kProgramNameWidth, kSetupTextLeftFlagged);
  }
}

void CSetupMainWindow::DrawPlacementTexts(const Mat44& view, const Mat44& proj) {
  // These texts appear from the opening clip through the settle step after closing, which relies
  // on the placement states being numbered in sequence.
  if (state_ < kAccsIn || state_ > kAccsSettle) return;
  BeginFontText(0);
  DrawJointText(*this, "j_accs_title_font", placementTitle_, view, proj, kNoCap, kNoCap, kNameWidth,
                kSetupTextLeftFlagged);
  DrawJointText(*this, "j_accs_00_font", SystemTextByKey("ACCE_JOINT", placementJoint_), view, proj, kNoCap, kNoCap,
                0.0f, kSetupTextCentre | kSetupTextFlag);
  static constexpr const char* kAxes[3] = {"width", "height", "depths"};
  static constexpr const char* kLabels[3] = {"X", "Y", "Z"};
  // Joint names count groups from 1 and the array counts from 0: group 1, axis 2 draws
  // placementValues_[5] at "j_accs_02_depths_num".
  for (int group = 0; group < 3; ++group)
    for (int axis = 0; axis < 3; ++axis) {
      char joint[32];
      std::snprintf(joint, sizeof joint, "j_accs_%02d_%s_moji", group + 1, kAxes[axis]);
      DrawJointText(*this, joint, kLabels[axis], view, proj, kNoCap, kNoCap, 0.0f, kSetupTextCentre | kSetupTextFlag);
      // The name buffer is reused here, so the axis label has to be drawn before the number's
      // joint name is built.
      std::snprintf(joint, sizeof joint, "j_accs_%02d_%s_num", group + 1, kAxes[axis]);
      char text[32];
      std::snprintf(text, sizeof text, "%d", placementValues_[group * 3 + axis]);
      DrawJointText(*this, joint, text, view, proj, kNoCap, kNoCap, 0.0f, kSetupTextCentre | kSetupTextFlag);
    }
}
