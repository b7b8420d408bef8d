/*
 * Builds a member's status values from the party setup and shows them on a two-page sheet. Opening
 * the screen computes the values once and hands them to the sheet, which swaps pictures into its
 * layout at that moment but draws names and numbers as text after the layout on each Draw. The
 * sheet's state moves on when its motions end, and the screen watches that state to know when it
 * may take buttons and when it has closed. While the screen is open both Logic and Update have to
 * run: Update carries the sheet forward, Logic the screen.
 */
#include "net/room_status.h"

#include <cstdio>
#include <cstring>

#include "asset/cat_archive.h"
#include "gamedata/chara_params.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/play_state.h"
#include "gamedata/program_slots.h"
#include "gamedata/text_tables.h"
#include "graphics/cwindowsfont.h"
#include "graphics/model_object.h"
#include "net/net_members.h"
#include "net/net_play.h"
#include "sound/sound_layer.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace net {

namespace {

constexpr MemoryRegionId kSheetRegion = 3;
constexpr const char* kLayout = "ROOM_STATUS";
constexpr const char* kMotionNames[] = {"ROOM_STATUS_IN", "ROOM_STATUS_LP", "ROOM_STATUS_OUT", "ROOM_STATUS_CHANGE"};
constexpr std::uint32_t kButtonBack = 0x200, kButtonConfirm = 0x400;
// Pictures of the setup's swap sheets: type icons from 38, digits from 28.
constexpr int kTypeIconBase = 38, kDigitBase = 28;
constexpr float kProgramScale = 0.53f;
constexpr int kProgramFitBytes = 18;
constexpr float kItemTextWidth = 182.0f;
constexpr int kLastProgram = 99, kLastShownLevel = 99;
constexpr std::uint32_t kValueAlign = 9, kItemAlign = 0x80000008u;
constexpr std::uint32_t kNameAlign = 5;

// Replaces a missing text by an empty one, so ProgramText never returns null.
const char* NoneText(const char* key) {
  const char* t = TextByKey(key, 0);
  return t ? t : "";
}

}  // namespace

// ---- values ----

RoomStatusValues ComputeRoomStatus(int slot) {
  RoomStatusValues v;
  CharaSetupRecord setup{};
  GetPartySetup(&setup, slot);
  CharaCalcSetup calc{};
  calc.key = static_cast<std::int32_t>(GetCharaKey(setup.charaId));
  calc.form = setup.form;
  calc.level = setup.level;
  calc.experience = setup.experience;
  std::memcpy(&calc.pointWord, setup.abilities, sizeof calc.pointWord);
  std::memcpy(calc.programSlots, setup.programSlots, sizeof calc.programSlots);
  CharaStats stats{};
  CalcCharaStats(&stats, calc);
  v.chara = setup.charaId;
  v.level = stats.level;
  // Both numbers take the computed HP, so the sheet reads as full health, for example 900/900.
  v.hp = v.hp_max = static_cast<int>(stats.hp);
  v.power = static_cast<int>(stats.attack);
  v.defence = static_cast<int>(stats.defence);
  const FormHalf& f = setup.form;
  v.type_icon = GetEquipOverrideId(static_cast<NameKey>(f.weaponKey));
  v.weapon = static_cast<NameKey>(f.weaponKey);
  v.equipment[0] = static_cast<NameKey>(f.table2Key);
  v.equipment[1] = static_cast<NameKey>(f.costumeKey);
  v.equipment[2] = static_cast<NameKey>(f.processorKey);
  for (int k = 0; k < 5; ++k) v.accessories[k] = static_cast<NameKey>(f.accessoryKeys[k]);
  // A slot holds the program number plus one: 1 becomes program 0, and 0 becomes -1, which
  // ProgramText turns into the none text.
  for (int k = 0; k < 6; ++k) v.programs[k] = static_cast<int>(setup.programSlots[k]) - 1;
  return v;
}

// Clamps to 0-99 before splitting. Level 47 gives pictures 32 and 35, level 150 gives 37 and 37,
// and level 5 keeps a leading zero with 28 and 33.
void LevelDigitPictures(int level, int* tens, int* ones) {
  if (level < 0) level = 0;
  if (level > kLastShownLevel) level = kLastShownLevel;
  *tens = level / 10 + kDigitBase;
  *ones = level % 10 + kDigitBase;
}

// Squeezes in proportion to the length, so a 24-byte name gets 0.53 * 18 / 24, about 0.40. The
// length is in bytes, so a name with multi-byte characters reaches the limit with fewer of them. A
// null text counts as empty.
float ProgramTextScaleX(const char* text) {
  const int length = text ? static_cast<int>(std::strlen(text)) : 0;
  if (length <= kProgramFitBytes) return kProgramScale;
  return kProgramScale * static_cast<float>(kProgramFitBytes) / static_cast<float>(length);
}

const char* ProgramText(int n) {
  if (n < 0 || n > kLastProgram) return NoneText("EQUIP_NONE");
  const char* t = FindTableText(kTextItemName, GetUpgradeProgramKey(n, false), 0);
  return t ? t : NoneText("EQUIP_NONE");
}

// ---- the sheet ----

void CRoomStatus::Init() {
  CMenuBaseUi::Init();
  SetMemRegion(kSheetRegion);
  state_ = kHidden;
  page_ = 0;
  occurrence_ = 0;
  values_ = RoomStatusValues{};
  name_ = nullptr;
}

// The motion table is cleared before the check for a null archive, so no entry from an earlier
// load survives. The layout starts invisible, and Update shows it once a motion has been started.
void CRoomStatus::LoadSheet(const CatSlot* cat) {
  for (LayoutMotionEntry& e : motions_) e = LayoutMotionEntry{};
  if (!cat) return;
  Load(cat, kLayout);
  SetLayoutVisible(0, false);
  // Entry order: in, loop 0/1, out 0/1, change 0/1.
  const int kName[kMotionCount] = {0, 1, 1, 2, 2, 3, 3};
  const int kOccurrence[kMotionCount] = {0, 0, 1, 0, 1, 0, 1};
  // Both tables are indexed by Motion: kOut1 is 4, which gives name 2, "ROOM_STATUS_OUT", and
  // occurrence 1.
  for (int m = 0; m < kMotionCount; ++m) {
    LayoutMotionEntry& e = motions_[m];
    e.motion = CatFindMotionByHash(cat, NameHash(kMotionNames[kName[m]]), kOccurrence[m]);
    std::int32_t size = 0;
    if (const void* mat = CatFindRawData(cat, kMotionNames[kName[m]], kOccurrence[m], &size); mat && size > 0) {
      // Just the pointer and size are stored, so the data behind them must stay alive as long as
      // the entry is in use.
      e.material = mat;
      e.materialSize = static_cast<std::size_t>(size);
    }
    e.loop = m == kLoop0 || m == kLoop1;
  }
}

// A motion the archive did not have gives null here, the same as an id out of range.
const LayoutMotionEntry* CRoomStatus::GetMotionEntry(int id) const {
  if (id < 0 || id >= kMotionCount || !motions_[id].motion) return nullptr;
  return &motions_[id];
}

// The motion id already selects the entry; the occurrence is kept beside it for the occurrence()
// getter.
void CRoomStatus::Play(int motion, int occurrence) {
  occurrence_ = occurrence;
  PlayMotion(0, motion, 1.0f, -1);
}

void CRoomStatus::PlayIn() {
  state_ = kChanging;
  page_ = 1;
  Play(kIn, 0);
}

// Flips the page first, then picks the motion by the page being entered: leaving page 1 plays
// kChange0, leaving page 0 plays kChange1. PlayIn starts on page 1, whose loop and out are
// occurrence 0, so the numbering of the changes runs opposite to that of the loops and outs.
void CRoomStatus::PlayChange() {
  state_ = kChanging;
  page_ ^= 1;
  Play(page_ == 1 ? kChange1 : kChange0, page_ == 1 ? 1 : 0);
}

void CRoomStatus::PlayOut() {
  if (state_ == kHidden) return;
  state_ = kLeaving;
  Play(page_ == 1 ? kOut0 : kOut1, page_ == 1 ? 0 : 1);
}

// The values are stored before the assets are checked, so Draw has its numbers even when the
// pictures cannot be swapped. The icon, name and both digits come from one swap sheet; type 2, for
// example, is picture 40.
void CRoomStatus::SetHeader(int chara, int level, int hp, int hp_max, int power, int defence, int type_icon) {
  values_.chara = chara;
  values_.level = level;
  values_.hp = hp;
  values_.hp_max = hp_max;
  values_.power = power;
  values_.defence = defence;
  values_.type_icon = type_icon;
  const CatSlot* setup = GetSetupUiAsset();
  ModelObject* m = GetLayoutModel(0);
  if (!setup || !m) return;
  const CTexture* two = CatFindTexture(setup, "SETUP_MAIN_SWAP_TEX_TWO", 0);
  if (!two) return;
  int tens = 0, ones = 0;
  LevelDigitPictures(level, &tens, &ones);
  m->SwapTexture("KTV9_type_icon", 0, two, type_icon + kTypeIconBase);
  m->SwapTexture("KTV9_name", 0, two, chara);
  m->SwapTexture("KTV9_num_00", 0, two, tens);
  m->SwapTexture("KTV9_num_01", 0, two, ones);
}

void CRoomStatus::SetEquipment(NameKey weapon, NameKey e1, NameKey e2, NameKey e3, const NameKey accessories[5]) {
  values_.weapon = weapon;
  values_.equipment[0] = e1;
  values_.equipment[1] = e2;
  values_.equipment[2] = e3;
  for (int k = 0; k < 5; ++k) values_.accessories[k] = accessories[k];
  const CatSlot* setup = GetSetupUiAsset();
  ModelObject* m = GetLayoutModel(0);
  if (!setup || !m) return;
  // A weapon or accessory the tables do not know shows picture 0.
  if (const CTexture* icons = CatFindTexture(setup, "SETUP_MAIN_SWAP_TEX", 0)) {
    const int index = FindWeaponRecordIndex(weapon);
    m->SwapTexture("KTV9_set_icon_00", 0, icons, index < 0 ? 0 : ItemIconCell(index));
  }
  if (const CTexture* acce = CatFindTexture(setup, "SETUP_ACCE_TEX", 0)) {
    for (int k = 0; k < 5; ++k) {
      char material[32];
      std::snprintf(material, sizeof material, "KTV9_acc_icon_%02d", k);
      // Picture 0 stands for no accessory, so table index 4 uses picture 5. An empty key skips the
      // search.
      const int index = accessories[k] ? FindAccessoryIndex(accessories[k]) : -1;
      m->SwapTexture(material, 0, acce, index < 0 ? 0 : index + 1);
    }
  }
}

void CRoomStatus::SetPrograms(const int programs[6]) {
  for (int k = 0; k < 6; ++k) values_.programs[k] = programs[k];
}

// An entering or page-changing sheet is made visible here, after its motion has been stepped, and
// moves to the loop of its page when that motion ends. A leaving sheet is hidden only after its
// out motion is done, which is what the screen waits for before closing.
void CRoomStatus::Update(float step) {
  if (state_ == kHidden) return;
  CMenuBaseUi::Update(step);
  Animate();
  if (state_ == kChanging) {
    SetLayoutVisible(0, true);
    if (IsMotionDone()) {
      state_ = kLooping;
      Play(page_ == 1 ? kLoop0 : kLoop1, page_ == 1 ? 0 : 1);
    }
  } else if (state_ == kLeaving && IsMotionDone()) {
    state_ = kHidden;
    SetLayoutVisible(0, false);
  }
}

// Draws text at the place of a layout node by projecting the node's position to a screen pixel. A
// scale of 0 means taking the length of the matching axis of the node's matrix, so the text
// follows the layout's scaling. With fit set, the width is also multiplied by the factor for
// kItemTextWidth. A null text, a missing node or a failed projection draws nothing.
void CRoomStatus::DrawNodeText(const char* node, const char* text, float scale_x, float scale_y, std::uint32_t flags,
                               bool fit, const Mat44& view, const Mat44& proj) {
  if (!text) return;
  Vec4 at;
  const int part = FindPartByName(0, node);
  if (part < 0 || !GetPartPosition(at, node)) return;
  Vec4 pixel(0, 0, 0, 0);
  if (!ProjectToScreen(pixel, Vec4(at.x, at.y, at.z, 1.0f), view, proj)) return;
  Mat44 m;
  GetPartWorldMatrix(m, part);
  float sx = scale_x > 0.0f ? scale_x : Vec3Length(m.r[0]);
  const float sy = scale_y > 0.0f ? scale_y : Vec3Length(m.r[1]);
  if (fit) sx *= FitTextScale(text, sx, kItemTextWidth);
  DrawUiText(text, pixel.x, pixel.y, 1, 1, 1, 1, sx, sy, flags, 0.0f, -64.0f, -64.0f);
}

void CRoomStatus::Draw(const Mat44& view, const Mat44& proj) {
  if (state_ == kHidden) return;
  CMenuBaseUi::Draw(view, proj);
  char line[32];
  std::snprintf(line, sizeof line, "%d/%d", values_.hp, values_.hp_max);
  DrawNodeText("hp", line, 0, 0, kValueAlign, false, view, proj);
  std::snprintf(line, sizeof line, "%d", values_.power);
  DrawNodeText("pow", line, 0, 0, kValueAlign, false, view, proj);
  std::snprintf(line, sizeof line, "%d", values_.defence);
  DrawNodeText("def", line, 0, 0, kValueAlign, false, view, proj);
  DrawNodeText("j_set_00_font", ItemTextByKey(values_.weapon, 0), 0, 0, kItemAlign, true, view, proj);
  DrawNodeText("j_set_01_font", ItemTextByKey(values_.equipment[0], 0), 0, 0, kItemAlign, true, view, proj);
  DrawNodeText("j_set_02_font", ItemTextByKey(values_.equipment[1], 0), 0, 0, kItemAlign, true, view, proj);
  DrawNodeText("j_set_03_font",
               values_.equipment[2] ? ItemTextByKey(values_.equipment[2], 0) : NoneText("SETUP_EQUIP_NONE"), 0, 0,
               kItemAlign, true, view, proj);
  for (int k = 0; k < 5; ++k) {
    char node[32];
    std::snprintf(node, sizeof node, "j_acc_%02d_font", k);
    const NameKey a = values_.accessories[k];
    DrawNodeText(node, a ? GetItemNameText(a) : NoneText("SETUP_EQUIP_NONE"), 0, 0, kItemAlign, true, view, proj);
  }
  // Program names pass fit as false because ProgramTextScaleX has already narrowed the long ones.
  for (int k = 0; k < 6; ++k) {
    char node[32];
    std::snprintf(node, sizeof node, "j_upd_%02d_font", k);
    const char* text = ProgramText(values_.programs[k]);
    DrawNodeText(node, text, ProgramTextScaleX(text), kProgramScale, kItemAlign, false, view, proj);
  }
  Vec4 at;
  if (name_ && GetPartPosition(at, "id")) {
    Vec4 pixel(0, 0, 0, 0);
    if (ProjectToScreen(pixel, Vec4(at.x, at.y, at.z, 1.0f), view, proj)) {
      SelectWindowsFont(0);
      DrawWindowsFontTextWide(name_, kNameAlign, pixel.x, pixel.y, 1, 1, 1, 1);
    }
  }
}

// ---- the room's sub-screen ----

void RoomStatusScreen::Setup() {
  sheet_.Init();
  Reset();
}

// Clears the screen's own state but not the sheet's, so Setup and Release pair it with a call on
// the sheet.
void RoomStatusScreen::Reset() {
  open_ = false;
  state_ = kIdle;
  page_ = 0;
  logic_ran_ = update_ran_ = false;
  std::memset(name_, 0, sizeof name_);
}

void RoomStatusScreen::LoadAssets(const CatSlot* cat) { sheet_.LoadSheet(cat); }

void RoomStatusScreen::Release() {
  sheet_.Release();
  Reset();
}

// Takes a snapshot: later changes to the party setup show up only after opening again. The sheet
// keeps a pointer to name_, not a copy, so the buffer belongs to this screen and must outlive the
// drawing; it is zeroed first so that no part of a longer earlier name remains. Clearing the two
// run flags holds back Draw until Logic and Update have each run once for the new member.
void RoomStatusScreen::Open(int slot) {
  const RoomStatusValues v = ComputeRoomStatus(slot);
  sheet_.PlayIn();
  sheet_.SetHeader(v.chara, v.level, v.hp, v.hp_max, v.power, v.defence, v.type_icon);
  sheet_.SetPrograms(v.programs);
  sheet_.SetEquipment(v.weapon, v.equipment[0], v.equipment[1], v.equipment[2], v.accessories);
  std::memset(name_, 0, sizeof name_);
  GameMemberTable().GetMemberDisplayNameWide(slot, name_);
  sheet_.SetName(name_);
  open_ = true;
  state_ = kWaitOpen;
  page_ = 0;
  logic_ran_ = update_ran_ = false;
}

void RoomStatusScreen::Logic(std::uint32_t trigger) {
  if (!open_) return;
  logic_ran_ = true;
  sheet_.Animate();
  switch (state_) {
    case kWaitOpen:
      // Anything past kChanging means the in motion has ended, so buttons pressed before that are
      // ignored.
      if (sheet_.state() > CRoomStatus::kChanging) state_ = kRunning;
      break;
    case kWaitClose:
      if (sheet_.state() == CRoomStatus::kHidden) {
        open_ = false;
        state_ = kIdle;
      }
      break;
    case kRunning:
      // Confirm is tested first, so pressing both buttons at once turns the page and does not
      // close. The screen's page starts at 0 while the sheet's starts at 1; both flip together and
      // so stay opposite.
      if (trigger & kButtonConfirm) {
        sheet_.PlayChange();
        page_ ^= 1;
        PlaySeCancel();
      } else if (trigger & kButtonBack) {
        sheet_.PlayOut();
        state_ = kWaitClose;
        PlaySeDecide();
      }
      break;
    default: break;
  }
}

void RoomStatusScreen::Update(float step) {
  if (!open_) return;
  update_ran_ = true;
  sheet_.Update(step);
}

void RoomStatusScreen::Draw() {
  if (!open_ || !logic_ran_ || !update_ran_) return;
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  sheet_.Draw(view, proj);
}

}  // namespace net
