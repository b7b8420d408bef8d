/*
 * Drives the character setup menu as two nested state machines: phase_ covers opening, running and
 * closing, while page_ says which list, panel or editor takes input. Open picks a character, fills
 * the windows and starts the preview; from then on Update reads input and moves page_, Animate
 * places and advances the windows, and Draw renders what the current page needs. The id, key,
 * stats, equipment and candidate lists describe one character and have to be refreshed in step
 * when it changes, which is ReloadCharacter's job. The reduced mode used in a quest has no
 * preview, no side panels and only the accessory row to enter. The preview model is reached only
 * through a replaceable table of functions.
 */
#include "storymenu/setup_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "chara/character.h"
#include "graphics/ccamera.h"
#include "gamedata/chara_params.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_vars.h"
#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/program_slots.h"
#include "hud/action_hud.h"
#include "net/lounge_view.h"
#include "net/net_ui_seams.h"
#include "storymenu/command_list.h"
#include "storymenu/equip_text_lookups.h"
#include "storymenu/menu_input.h"
#include "ui/command_menu.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"

namespace {

SetupScreen g_screen;

constexpr int kRectScreen = 6;
// The index of a name equals the topRow_ value it stands for: "base_menu_01" is row 1, and "dummy"
// fills index 0 so that the support row keeps that number. The hit tests pass topRowCount_ as the
// length, so the reduced menu with 6 rows leaves "base_menu_06" out.
constexpr const char* kRowRects[7] = {"dummy",        "base_menu_01", "base_menu_02", "base_menu_03",
                                      "base_menu_04", "base_menu_05", "base_menu_06"};
constexpr const char* kSupportRects[2] = {"base_support_01", "base_support_02"};
constexpr const char* kHenshinRect[1] = {"btn_henshin"};
constexpr const char* kPanelRects[2] = {"base_btn_l", "base_btn_r"};
constexpr const char* kArrowRects[2] = {"base_arrow_l", "base_arrow_r"};

// Bits tested against the pressed and repeat words of the pad state. TopPageInput adds the same
// bits for mouse clicks, so the page code handles both devices in one place.
constexpr std::uint32_t kSelect = 0x1, kRight = 0x8, kUp = 0x4, kDown = 0x10, kLeft = 0x20, kL1 = 0x40, kR1 = 0x80,
                        kTriangle = 0x100, kCircle = 0x200, kCross = 0x400, kSquare = 0x800;

// CharaSwitchPage takes one tick of 1/60 off this half second per run, which makes a switch wait
// about 30 updates. The tick is fixed and does not follow the frameStep that Animate receives.
constexpr float kSwitchSeconds = 0.5f;
constexpr float kSwitchTick = 0.016666668f;
constexpr float kStickThreshold = 0.2f;
constexpr float kStickTurn = 0.1f;
constexpr int kTitleSetup = 0;
constexpr int kTitleAffinity = 12;
constexpr int kTitlePoints = 13;
constexpr int kTitleCommand = 14;

// ---- the preview character and the played character by default ----

bool LocalPlayedChara(SetupPlayedChara* out) {
  const CCharacter* chara = GetLocalPlayerCharacter();
  if (!chara) return false;
  out->key = chara->GetCharaHash();
  out->hp = chara->GetHitPoints();
  out->maxHp = chara->GetMaxHitPoints();
  return true;
}

// Returns null both when there is no pool and when the pool lacks the name, so GetCat is only
// asked for a name that HasCat has confirmed.
const CatSlot* LoungeModelCat(const char* name) {
  CCatAsset* pool = PreviewModelCat();
  return pool && pool->HasCat(name) ? pool->GetCat(name) : nullptr;
}

// The default preview table. The menu tests playedChara, modelCat and jointMatrix for null before
// calling them; the other entries are called without a test, so a replacement table has to fill
// those in.
const SetupPreviewOps kLoungePreview{
    .release = LoungeCharaRelease,
    .applySetup = LoungeCharaApplySetup,
    .startLoad = LoungeCharaStartLoad,
    .isActive = IsLoungeCharaActive,
    .isReady = IsLoungeCharaReady,
    .step = LoungeCharaStep,
    .showParts = LoungeCharaShowParts,
    .draw = DrawLoungeChara,
    .turn = LoungeCharaTurn,
    .setCamera = SetLoungePreviewCamera,
    .playPose = LoungeCharaPlayPose,
    .playedChara = LocalPlayedChara,
    .modelCat = LoungeModelCat,
    .jointMatrix = PreviewJointMatrix,
};
const SetupPreviewOps* g_preview = &kLoungePreview;

// Takes the first bytes of the abilities as one 32-bit word, the form in which the stat
// calculation and the preview receive the distributed points. memcpy is used because a pointer
// cast could break the alignment and aliasing rules.
int32_t PointWord(const CharaSaveRecord& r) {
  int32_t word = 0;
  std::memcpy(&word, r.abilities, sizeof word);
  return word;
}

// The folded id (0-13) of a character id, -1 outside 0-27.
int NormalForm(int chara) { return chara < 0 || chara > 27 ? -1 : chara % 14; }

}  // namespace

// Keeps the pointer and does not copy the table, so the table must outlive its use here. The
// previous table is returned so that a caller can put it back, and null selects the default one
// again.
const SetupPreviewOps* SetSetupPreviewOps(const SetupPreviewOps* ops) {
  const SetupPreviewOps* previous = g_preview;
  g_preview = ops ? ops : &kLoungePreview;
  return previous;
}

SetupScreen* GetSetupScreen() { return &g_screen; }

// ---- lifecycle ----

void SetupScreen::Init(bool reduced) {
  active_ = false;
  allSelectable_ = false;
  transformed_ = false;
  helpText_[0] = '\0';
  switchDirection_ = 0;
  switchTimer_ = 0.0f;
  switchField_ = 0;
  main_.Init();
  cursor_.Init();
  sub_.Init();
  for (CSubWindowMoji& row : rows_) row.Init();
  support_.Init();
  supportArrows_.Init();
  phase_ = kSetupClosed;
  page_ = kSetupPageTop;
  supportSide_ = true;
  topRow_ = listRow_ = secondRow_ = thirdRow_ = 0;
  previewHideFrames_ = 0;
  repeatCounter_ = 0;
  supportTypeIndex_ = 0;
  reduced_ = reduced;
  if (reduced) return;
  pointWin_.Init();
  pointCur_.Init();
  decide_.Init();
  fieldCursor_.Init();
  valueArrows_.Init();
  manipulator_.Init();
  henshin_.Init();
  pageArrows_.Init();
  items_.Init();
  affinity_.Init();
  // The lambda reads g_preview when it is called, not when it is stored, so the affinity panel
  // follows a later SetSetupPreviewOps without being told.
  affinity_.SetPreviewReadyCheck([] { return g_preview->isReady(); });
  GetCommandMenu()->Init();
  for (CCursorLRUi& arrow : charaArrows_) arrow.Init();
  confirm_.Init();
  notice_.Init();
}

void SetupScreen::Release() {
  // The room releases its screens when a quest starts or the room closes: an
  // accessory edit not confirmed with OK does not stay.
  if (active_) RestoreEditedRecord();
  // active_ and the ready flag drop before the windows are released, since Update, Animate and
  // Draw return early on either of them.
  active_ = false;
  assetsReady_.store(false, std::memory_order_release);
  main_.Release();
  cursor_.Release();
  sub_.Release();
  for (CSubWindowMoji& row : rows_) row.Release();
  support_.Release();
  supportArrows_.Release();
  pointWin_.Release();
  pointCur_.Release();
  decide_.Release();
  fieldCursor_.Release();
  valueArrows_.Release();
  manipulator_.Release();
  henshin_.Release();
  pageArrows_.Release();
  for (CCursorLRUi& arrow : charaArrows_) arrow.Release();
  confirm_.Release();
  notice_.Release();
  items_.Release();
  affinity_.Release();
  GetCommandMenu()->Release();
}

void SetupScreen::LoadAssets() {
  const CatSlot* cat = GetSetupUiAsset();
  main_.Load(cat, "SETUP_MAIN");
  cursor_.Load(cat, "SETUP_CUR_MAIN");
  sub_.Load(cat, "SETUP_SUB_WIN");
  for (CSubWindowMoji& row : rows_) row.Load(cat, "SETUP_SUB_MOJI");
  support_.Load(cat, "SETUP_SUPPORT");
  supportArrows_.Load(cat, "SETUP_SUPP_YAZI");
  if (!reduced_) {
    decide_.Load(cat, "SETUP_ENTER");
    fieldCursor_.Load(cat, "SETUP_ACC_SET_CUR");
    valueArrows_.Load(cat, "SETUP_ACC_YAZI");
    pageArrows_.Load();
    henshin_.Load(cat, "SETUP_HEN_BTN");
  }
  // The parts asset may be null. The manipulator, the point window, the confirm window and the
  // notice are then left unloaded, while the rest of the menu still loads and the ready flag is
  // still set.
  if (const CatSlot* parts = GetSetupPartsUiAsset(); parts && !reduced_) {
    manipulator_.Load(parts, "MANIPU_MDL");
    pointWin_.Load(parts, "SETUP_AB_MAIN_WIN");
    pointCur_.Load(parts, "SETUP_AB_CUR");
    confirm_.Load(GetCommonUiAsset());
    notice_.LoadAssets();
  }
  if (!reduced_) {
    items_.LoadAssets();
    affinity_.LoadAssets();
    GetCommandMenu()->Load();
    const CatSlot* common = GetCommonUiAsset();
    for (CCursorLRUi& arrow : charaArrows_) arrow.Load(common, "CUR_WIDTH");
  }
  // Stored last and with release order: a thread that reads the flag with acquire order and sees
  // true also sees the finished loads above.
  assetsReady_.store(true, std::memory_order_release);
}

// ---- open, close ----

void SetupScreen::SetUpperHelp(const char* key) {
  CHelpWinUi* help = GetHelpWinUi();
  help->Open(SystemHelpText(key, 0), "", kUpperHelpWidth, kLowerHelpWidth);
  help->ShowUpperLine();
  help->ShowLowerLine();
}

// Returns false and changes nothing when the menu is already open. Otherwise it sets up the
// character first, then the windows, then the preview, and ends with one Update and one Animate so
// that the first Draw finds the windows filled and placed.
bool SetupScreen::Open(bool inQuest, bool fromStory, int chara, bool allSelectable) {
  if (active_) return false;
  allSelectable_ = allSelectable;
  if (!inQuest) SetUpperHelp("HELP_TEXT_SETUP_DZV");
  helpText_[0] = '\0';

  // In a quest the given character is shown as it is. Outside, it may be replaced by one the
  // player has unlocked. The range test after it protects later code that relies on ids 0-27.
  charaId_ = inQuest ? chara : FirstSelectableChara(chara);
  if (charaId_ < 0 || charaId_ > 27) {
    LOG_ERROR("setup", "character %d refused; the first character is shown", charaId_);
    charaId_ = 0;
  }
  charaKey_ = GetCharaKey(charaId_);
  transformed_ = IsTransformedCharaKey(charaKey_);
  // The stats have to be computed before RefreshStatus below, which copies them out of stats_.
  ComputeStats();

  accFieldIndex_ = 0;
  repeatCounter_ = 0;
  RefreshStatus(charaId_);
  RefreshEquipment();
  charaArrows_[0].StartSubIn();
  charaArrows_[1].StartIn();

  reduced_ = inQuest;
  main_.ShowAbilityRow(!inQuest);
  topRowCount_ = inQuest ? 6 : 7;
  main_.In();
  cursor_.In();
  support_.SetPosition(main_.SupportPos());
  if (fromStory)
    support_.InWithSupport();
  else
    support_.InNoSupport();

  FillCandidates();
  active_ = true;
  closedDone_ = false;
  phase_ = kSetupOpening;
  page_ = kSetupPageTop;
  topRow_ = 1;
  // topRow_ counts from 1 for the window's own rows because 0 is the support row, so row 1 is the
  // window's row 0.
  cursor_.SetPos(main_.RowPos(topRow_ - 1));

  if (!reduced_) {
    StartPreview();
    henshin_.In();
    pageArrows_.In();
    GetCommandMenu()->SetChara(charaId_);
  }
  previewPose_ = 0;
  // The starting places of the panel ring: the status panel in the middle, the affinity panel one
  // width to the right and the command panel one width to the left.
  slideX_ = 0.0f;
  affinitySlideX_ = kPanelWidth;
  commandSlideX_ = -kPanelWidth;

  // The support slots' types belong to the quest HUD; the window shows them.
  if (fromStory) {
    // A save that never stored its types reads 0: it starts from the defaults.
    for (int slot = 0; slot < kSupportSlots; ++slot) {
      // A single slot outside 1 to kSupportTypes resets the support characters as a whole, not
      // just that slot. The types are read again for the pictures, which count from 0, so type 3
      // shows picture 2.
      const int type = GetSupportCharaType(slot);
      if (type < 1 || type > kSupportTypes) ResetSupportCharas();
    }
    CheckSupportCharas();
    for (int slot = 0; slot < kSupportSlots; ++slot) support_.SetSupportPicture(slot, GetSupportCharaType(slot) - 1);
  }

  Update();
  Animate(1.0f);
  if (!inQuest) SetHelpText("SETUP_MENU_BASE", topRow_);
  CheckCollectionAchievements();
  return true;
}

void SetupScreen::StartPreview() {
  // The other form's half first, then the current one, as the preview keeps
  // both forms of the character.
  const CharaSaveRecord* record = CurrentSaveRecord();
  g_preview->release();
  if (record) {
    const int word = PointWord(*record);
    g_preview->applySetup(charaId_, record->formB, record->level, record->experience, word, transformed_);
    g_preview->applySetup(charaId_, *CurrentForm(), record->level, record->experience, word, transformed_);
  }
  g_preview->startLoad(transformed_, 1);
  ApplyPreviewCamera();
}

// Reloads the model after an equipment change on the same character. It leaves the camera alone,
// while StartPreview and ReloadCharacter also set it because the character may have a different
// size.
void SetupScreen::RebuildPreview() {
  const CharaSaveRecord* record = CurrentSaveRecord();
  g_preview->release();
  if (record)
    g_preview->applySetup(charaId_, *CurrentForm(), record->level, record->experience, PointWord(*record),
                          transformed_);
  g_preview->startLoad(transformed_, 1);
}

bool SetupScreen::PreviewReady() const { return g_preview->isReady(); }

// Shows a form on the model without saving it: only the level, experience and points come from the
// save record. Nothing is released or loaded, so the model in place is the one that changes.
// Without a record the preview stays as it was.
void SetupScreen::ApplyPreviewForm(const FormHalf& form) {
  const CharaSaveRecord* record = CurrentSaveRecord();
  if (record)
    g_preview->applySetup(charaId_, form, record->level, record->experience, PointWord(*record), transformed_);
}

// Returns null for a slot outside the range and for a preview table without modelCat, so a caller
// has to expect null. Slot 2 asks for "EQACCE02".
const CatSlot* SetupScreen::PreviewAccessoryCat(int slot) const {
  static constexpr const char* kCats[kAccessoryCount] = {"EQACCE00", "EQACCE01", "EQACCE02", "EQACCE03", "EQACCE04"};
  if (slot < 0 || slot >= kAccessoryCount || !g_preview->modelCat) return nullptr;
  return g_preview->modelCat(kCats[slot]);
}

bool SetupScreen::PreviewJoint(int joint, Mat44* out) const {
  return g_preview->jointMatrix && g_preview->jointMatrix(joint, out);
}

void SetupScreen::PreviewTurn(float delta) { g_preview->turn(delta); }

// Only starts the closing. active_ stays true so that the windows can play their way out, and
// Update clears it once the main window, the cursor and the support window have gone. An
// unconfirmed accessory edit is undone first, while the record can still be reached through
// charaId_.
void SetupScreen::Close() {
  RestoreEditedRecord();
  main_.Out();
  cursor_.Out();
  support_.Out();
  phase_ = kSetupClosing;
  if (reduced_) return;
  g_preview->release();
  henshin_.Hide();
  pageArrows_.Close();
  charaArrows_[0].StartSubOut();
  charaArrows_[1].StartOut();
}

// The immediate counterpart of Close: it forces the windows shut and clears active_ in the same
// call, without waiting for an animation. It does not release the preview.
void SetupScreen::ResetWindows() {
  RestoreEditedRecord();
  main_.Out();
  main_.ForceClosed();
  cursor_.Out();
  cursor_.Hide();
  support_.Out();
  phase_ = kSetupClosed;
  active_ = false;
  closedDone_ = true;
}

// ---- characters ----

CharaSaveRecord* SetupScreen::CurrentSaveRecord() const { return GetCharaSaveRecord(charaId_); }

// The pointer leads into the save record itself and is null when the character has none. Callers
// that want to change a form work on a copy of the record and pass it to WriteSaveRecord.
const FormHalf* SetupScreen::CurrentForm() const {
  const CharaSaveRecord* r = CurrentSaveRecord();
  if (!r) return nullptr;
  return transformed_ ? &r->formB : &r->formA;
}

// Clears stats_ first, so a character without a record shows empty stats and not those of the
// character before. The program slots come from the separate setup record, as the save record is
// not where this code finds them; they stay zero if that lookup fails.
void SetupScreen::ComputeStats() {
  stats_ = CharaStats{};
  const CharaSaveRecord* record = CurrentSaveRecord();
  const FormHalf* form = CurrentForm();
  if (!record || !form) return;
  CharaCalcSetup calc{};
  calc.key = static_cast<int32_t>(charaKey_);
  calc.form = *form;
  calc.level = record->level;
  calc.experience = record->experience;
  calc.pointWord = PointWord(*record);
  CharaSetupRecord setup{};
  if (GetCharaSetup(charaId_, &setup)) std::memcpy(calc.programSlots, setup.programSlots, sizeof calc.programSlots);
  CalcCharaStats(&stats_, calc);
}

// Recomputes the stats but does not touch the windows, the preview or the published setup. Callers
// follow it with PublishSetup and the refresh methods as needed.
void SetupScreen::WriteSaveRecord(const CharaSaveRecord& copy) {
  SetCharaSaveRecord(charaId_, &copy);
  ComputeStats();
}

// Builds a setup from the stored record and hands it to the game, so an edit must be in the save
// record before this runs. Without a record it publishes nothing, which keeps an empty setup from
// replacing a good one.
void SetupScreen::PublishSetup() {
  CharaSetupRecord setup{};
  CharaSetupRecord programs{};
  const CharaSaveRecord* record = CurrentSaveRecord();
  const FormHalf* form = CurrentForm();
  if (!record || !form) return;
  setup.charaId = static_cast<int16_t>(charaId_);
  setup.form = *form;
  setup.level = record->level;
  setup.experience = record->experience;
  std::memcpy(setup.abilities, record->abilities, sizeof setup.abilities);
  // The setup is built from zero, so the existing program slots are carried over; otherwise
  // publishing a change of weapon would clear them.
  if (GetCharaSetup(charaId_, &programs))
    std::memcpy(setup.programSlots, programs.programSlots, sizeof setup.programSlots);
  // With all characters selectable, the player may look at and edit one that is not in the party.
  // Only the local party character's setup is passed on then, and the selected character id is
  // left unchanged.
  if (allSelectable_) {
    if (GetLocalPartyChara() != charaId_) return;
    SetPartySetup(0, setup);
    SetLocalCharaSetup(setup);
    return;
  }
  SetLocalCharaSetup(setup);
  SetSelectedCharaId(charaId_);
}

// The range test comes before allSelectable_, so an id outside 0-27 is refused in that mode too.
// Character 5 is looked up as "OPEN_CHR_05", and a value other than zero means it is open.
bool SetupScreen::IsCharaSelectable(int chara) const {
  if (chara < 0 || chara > 27) return false;
  if (allSelectable_) return true;
  char name[16];
  std::snprintf(name, sizeof name, "OPEN_CHR_%02d", chara);
  return GetGameVar(name) != 0;
}

// A transformed id is kept if it is open; otherwise the search starts at its normal form and wraps
// around. With 20 closed it tries 6, then 7 and so on. If nothing is open it returns the last id
// tried, so the result is not a promise that the character is selectable.
int SetupScreen::FirstSelectableChara(int chara) const {
  if (chara >= 14 && IsCharaSelectable(chara)) return chara;
  int id = NormalForm(chara);
  if (id < 0) id = 0;
  int tried = id;
  for (int i = 0; i < kCharaForms; ++i) {
    tried = (id + i) % kCharaForms;
    if (IsCharaSelectable(tried)) return tried;
  }
  return tried;
}

// Works on normal forms only, so a transformed character drops to its normal one first: from 17 a
// step of 1 starts at 3 and tries 4. Adding kCharaForms before the remainder keeps a step back
// from 0 from going negative. charaId_ is changed in place even when the result is false.
bool SetupScreen::StepChara(int delta) {
  transformed_ = false;
  if (charaId_ > 13) charaId_ -= 14;
  for (int i = 0; i < kCharaForms; ++i) {
    charaId_ = (charaId_ + delta + kCharaForms) % kCharaForms;
    if (IsCharaSelectable(charaId_)) return true;
  }
  return false;
}

void SetupScreen::PrevChara() {
  if (!StepCharaBack()) return;
  ReloadCharacter();
  PlaySeCursor();
}

void SetupScreen::NextChara() {
  if (!StepCharaForward()) return;
  ReloadCharacter();
  PlaySeCursor();
}

// The id moves by 14 on each call whatever the argument is: 3 becomes 17, and 17 becomes 3. The
// argument therefore has to be the opposite of the current state, as in TopPage's call, or
// transformed_ and charaId_ would disagree.
void SetupScreen::SetTransformed(bool on) {
  transformed_ = on;
  charaId_ = charaId_ < 14 ? charaId_ + 14 : charaId_ - 14;
  ReloadCharacter();
}

// Brings everything that depends on charaId_ up to date. The order matters: the key feeds the
// stats and the candidate lists, and the stats feed the status. The preview is not ready again
// until its load ends, and Update holds back the page logic until then.
void SetupScreen::ReloadCharacter() {
  charaKey_ = GetCharaKey(charaId_);
  ComputeStats();
  RefreshStatus(charaId_);
  RefreshEquipment();
  g_preview->release();
  if (const CharaSaveRecord* record = CurrentSaveRecord())
    g_preview->applySetup(charaId_, *CurrentForm(), record->level, record->experience, PointWord(*record),
                          transformed_);
  g_preview->startLoad(transformed_, 1);
  PublishSetup();
  FillCandidates();
  ApplyPreviewCamera();
}

// Copies the computed stats into the record the main window shows. Fractions are cut off by the
// casts, so an attack of 120.9 shows as 120.
void SetupScreen::RefreshStatus(int chara) {
  SetupStatusRecord s{};
  s.chara = chara;
  s.level = stats_.level;
  s.nextExperience = stats_.expLeft;
  s.hp = s.maxHp = static_cast<int32_t>(stats_.hp);
  s.attack = static_cast<int32_t>(stats_.attack);
  s.defence = static_cast<int32_t>(stats_.defence);
  const FormHalf* form = CurrentForm();
  s.weaponType = form ? GetEquipOverrideId(static_cast<NameKey>(form->weaponKey)) : 0;
  s.abilityPoints = GetCharaPoints(chara);
  SetupPlayedChara played{};
  // Only a played character that is this character gives live values; one
  // whose key names no character leaves the save record's.
  if (reduced_ && g_preview->playedChara && g_preview->playedChara(&played) && FindCharaId(played.key) == chara) {
    // A negative live value is shown as 0. The maximum is replaced along with it, so that both
    // numbers come from the same source.
    s.hp = std::max(0, static_cast<int32_t>(played.hp));
    s.maxHp = static_cast<int32_t>(played.maxHp);
  }
  status_ = s;
  main_.SetStatus(s);
}

// Keeps the equipment in equipment_ and passes it to the main window. The record is cleared first,
// so a character without a form shows empty slots.
void SetupScreen::RefreshEquipment() {
  const FormHalf* form = CurrentForm();
  equipment_ = SetupEquipRecord{};
  if (form) {
    equipment_.weapon = static_cast<NameKey>(form->weaponKey);
    equipment_.head = static_cast<NameKey>(form->table2Key);
    equipment_.costume = static_cast<NameKey>(form->costumeKey);
    equipment_.parts = static_cast<NameKey>(form->processorKey);
    for (int i = 0; i < 5; ++i) equipment_.accessories[i] = static_cast<NameKey>(form->accessoryKeys[i]);
  }
  main_.SetEquipment(equipment_);
}

// Runs on each Update of the top page through FillSubWindow. It leaves the accessories at zero and
// does not change equipment_, which still holds the full set from RefreshEquipment.
void SetupScreen::ShowEquipment() {
  SetupEquipRecord shown{};
  if (const FormHalf* form = CurrentForm()) {
    shown.weapon = static_cast<NameKey>(form->weaponKey);
    shown.head = static_cast<NameKey>(form->table2Key);
    shown.costume = static_cast<NameKey>(form->costumeKey);
    shown.parts = static_cast<NameKey>(form->processorKey);
  }
  main_.SetEquipment(shown);
}

// The order of the four lists (weapons, heads, costumes, parts) is the kind number that
// CandidateCount and Candidate take, so both tables must keep it.
void SetupScreen::FillCandidates() {
  NameKey keys[64];
  const struct {
    int (*list)(NameKey, NameKey*, int);
    NameKey* out;
    int max;
  } lists[4] = {{ListWeaponsOf, weaponKeys_, kWeaponCandidates},
                {ListTable2Of, headKeys_, kHeadCandidates},
                {ListCostumesOf, costumeKeys_, kCostumeCandidates},
                {ListProcessorsOf, partsKeys_, kPartsCandidates}};
  for (int k = 0; k < 4; ++k) {
    const int n = std::min(lists[k].list(charaKey_, keys, 64), lists[k].max);
    // Entries past the count are set to 0, so keys of the previous character do not remain. If a
    // list finds 3 keys and has room for 8, the last 5 entries become 0.
    for (int i = 0; i < lists[k].max; ++i) lists[k].out[i] = i < n ? keys[i] : 0;
    candidateCounts_[k] = n;
  }
}

int SetupScreen::CandidateCount(int kind) const { return kind >= 0 && kind < 4 ? candidateCounts_[kind] : 0; }

NameKey SetupScreen::Candidate(int kind, int i) const {
  if (i < 0 || i >= CandidateCount(kind)) return 0;
  const NameKey* lists[4] = {weaponKeys_, headKeys_, costumeKeys_, partsKeys_};
  return lists[kind][i];
}

// ---- preview ----

void SetupScreen::ApplyPreviewCamera() {
  // With the value 2, the next preview draw lowers it to 1 and leaves the character out, and the
  // one after lowers it to 0 and shows it. The model is thus not seen in the first draw after a
  // camera change.
  previewHideFrames_ = 2;
  // Covers the transformed ids except 22, 23 and 27, which share the camera of the normal forms.
  const bool tall = (charaId_ >= 14 && charaId_ <= 21) || charaId_ == 24 || charaId_ == 25 || charaId_ == 26;
  g_preview->setCamera(tall ? 98.0f : 75.0f, tall ? 20.0f : 0.0f);
}

// Switches between the room pose and the neutral pose. The names are built from the normal form's
// number: transformed character 17 plays "pl_g03_room_00" and returns with "pl_g03_ntrl00", while
// 22 plays "pl_g08_room_00" but returns with "pl_n08_ntrl00". The second motion puts "hr" before
// the number in the room pose and at the end in the neutral one.
void SetupScreen::TogglePreviewPose() {
  if (!g_preview->isActive() && !g_preview->isReady()) return;
  // Draw counts this down, one per frame in which it would otherwise draw the model. Until it
  // reaches 0, a further press is ignored.
  if (poseCountdown_ != 0) return;
  char code[16];
  char back[16];
  if (!transformed_) {
    std::snprintf(code, sizeof code, "n%02d", charaId_);
    std::snprintf(back, sizeof back, "n%02d", charaId_);
  } else {
    std::snprintf(code, sizeof code, "g%02d", charaId_ - 14);
    // These forms return to the neutral pose with their normal form's motions.
    const bool normalBack = charaId_ == 22 || charaId_ == 23 || charaId_ == 27;
    std::snprintf(back, sizeof back, normalBack ? "n%02d" : "g%02d", charaId_ - 14);
  }
  char mainMotion[40];
  char secondMotion[40];
  if (previewPose_ == 0) {
    previewPose_ = 1;
    std::snprintf(mainMotion, sizeof mainMotion, "pl_%s_room_00", code);
    std::snprintf(secondMotion, sizeof secondMotion, "pl_%s_room_hr_00", code);
    g_preview->playPose(mainMotion, secondMotion);
    g_preview->showParts(false);
  } else {
    previewPose_ = 0;
    std::snprintf(mainMotion, sizeof mainMotion, "pl_%s_ntrl00", back);
    std::snprintf(secondMotion, sizeof secondMotion, "pl_%s_ntrl00_hr", back);
    g_preview->playPose(mainMotion, secondMotion);
    g_preview->showParts(true);
  }
  // Leaves the model out of the next draws, so the change from one pose to the other is not seen.
  poseCountdown_ = kPoseHideDraws;
}

void SetupScreen::TurnPreviewByStick() {
  if (reduced_) return;
  const float x = GetPadState()->rightStick[0];
  // Small deflections are ignored so that a resting stick does not turn the model. At 0.5 the turn
  // is 0.05 per call; at 0.1 there is none.
  if (std::fabs(x) >= kStickThreshold) g_preview->turn(kStickTurn * x);
}

// ---- help ----

void SetupScreen::SetHelpText(const char* key, int occurrence) {
  // An unknown key leaves the current help text in place.
  const char* text = TextByKey(key, occurrence);
  if (text) SetHelpBuffer(text);
}

void SetupScreen::SetHelpBuffer(const char* text) {
  // At most 127 bytes: a two-byte character that would not fit whole is left
  // out rather than cut in half.
  std::size_t n = 0;
  while (text[n]) {
    const auto lead = static_cast<unsigned char>(text[n]);
    // These are the Shift-JIS lead byte ranges. A lead byte just before the terminator counts as
    // one byte, which keeps the loop from stepping over the end of the string.
    const std::size_t width = ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && text[n + 1] ? 2 : 1;
    if (n + width > kHelpMax - 1) break;
    n += width;
  }
  // memmove allows text to point into helpText_ itself, where memcpy would not.
  std::memmove(helpText_, text, n);
  helpText_[n] = '\0';
  GetHelpWinUi()->SetLowerText(helpText_, kLowerHelpWidth);
}

// ---- sub window ----

void SetupScreen::OpenSubList() {
  cursor_.Select();
  for (int i = 1; i < kSubRows; ++i) rows_[i].ShowNormal();
  rows_[0].ShowSelected();
}

void SetupScreen::SelectSubRow(int count, int current, int top) {
  sub_.SetScrollTop(top);
  for (int i = 0; i < count && i < kSubRows; ++i) rows_[i].ShowNormal();
  // Turns a list index into a row on screen: entry 7 with the scroll at 5 is row 2. An entry
  // scrolled out of view marks no row.
  const int selected = current - top;
  if (selected >= 0 && selected < kSubRows) rows_[selected].ShowSelected();
}

void SetupScreen::HideSubWindow() {
  sub_.Hide();
  for (CSubWindowMoji& row : rows_) row.Clear();
}

// Runs from Update before the page logic, so the window shows the state the previous run left
// behind. Pages without a list of their own leave the window as it is.
void SetupScreen::FillSubWindow() {
  switch (page_) {
    case kSetupPageTop: ShowEquipment(); break;
    case kSetupPageWeapons: FillWeaponList(); break;
    case kSetupPageHeads: FillHeadList(); break;
    case kSetupPageCostumes: FillCostumeList(); break;
    case kSetupPageParts: FillPartsList(); break;
    case kSetupPageAccSlots: FillAccSlots(); break;
    case kSetupPageAccList: FillAccList(); break;
    case kSetupPageProgramSlots: FillProgramSlots(); break;
    case kSetupPageProgramList: FillProgramList(); break;
    default: break;
  }
}

// ---- panel ring ----

void SetupScreen::BuildPointCells() {
  std::int32_t cells[CHuriwakeWin::kCells] = {};
  const CharaSaveRecord* record = CurrentSaveRecord();
  for (int row = 0; row < 4; ++row) {
    const int first = CHuriwakeWin::kRowFirst[row];
    const int length = CHuriwakeWin::kRowCells[row];
    const int invested = record ? record->abilities[row] : 0;
    for (int j = 0; j < length; ++j) cells[first + j] = j < invested ? 1 : 0;
    if (row != listRow_ || secondRow_ <= 0) continue;
    // The pending steps follow the invested ones and stay inside the row.
    int pending = secondRow_;
    for (int j = 0; j < length && pending > 0; ++j)
      if (cells[first + j] != 1) {
        cells[first + j] = 2;
        --pending;
      }
  }
  pointWin_.SetCellStates(cells);
}

// Sets the panel's place again each time, since a crossing from affinity to commands leaves it one
// width to the left, while from the status panel it has to enter from the right.
void SetupScreen::OpenAffinityPage() {
  affinity_.Open(charaId_);
  affinity_.SetCharacter(charaId_);
  affinity_.SetPageArrows(&pageArrows_);
  SetUpperHelp("HELP_TEXT_BOND_U0");
  GetMenuTitleUi()->SetPicture(kTitleAffinity);
  affinitySlideX_ = kPanelWidth;
  page_ = kSetupPageAffinityIn;
}

void SetupScreen::OpenCommandPage() {
  CommandMenu* menu = GetCommandMenu();
  menu->Open(charaId_, false);
  if (CommandListUi* list = GetCommandList()) list->SetPageArrows(&pageArrows_);
  SetUpperHelp("COMMAND_TEXT_U0");
  GetMenuTitleUi()->SetPicture(kTitleCommand);
  page_ = kSetupPageCommandIn;
  // The reset is needed because a crossing from commands to affinity leaves this panel on the
  // right, and here it enters from the left.
  commandSlideX_ = -kPanelWidth;
}

// Moves the three panels as a ring: commands left of status, affinity right of it, and affinity
// and commands also next to each other. Both panels of a slide move by the same step, so they stay
// one width apart. At the end of a slide the positions are set to exact values, so overshoot from
// a step that does not divide the width evenly cannot build up.
void SetupScreen::SlidePage() {
  CommandMenu* menu = GetCommandMenu();
  switch (page_) {
    case kSetupPageAffinityIn:
      affinitySlideX_ -= kPanelStep;
      slideX_ -= kPanelStep;
      if (affinitySlideX_ <= 0.0f) {
        page_ = kSetupPageAffinity;
        affinitySlideX_ = 0.0f;
        slideX_ = -kPanelWidth;
      }
      break;
    case kSetupPageAffinity:
      if (!affinity_.IsFinished()) break;
      // Direction 1 goes on to the commands, which enter from the right as the affinity panel
      // leaves to the left. The status panel takes no part in that slide, so it is parked. Any
      // other direction brings the status panel back.
      if (affinity_.GetExitDirection() == 1) {
        slideX_ = kParked;
        commandSlideX_ = kPanelWidth;
        menu->Open(charaId_, false);
        if (CommandListUi* list = GetCommandList()) list->SetPageArrows(&pageArrows_);
        page_ = kSetupPageAffinityToCommand;
      } else {
        slideX_ = -kPanelWidth;
        page_ = kSetupPageAffinityToStatus;
      }
      break;
    case kSetupPageAffinityToStatus:
      affinitySlideX_ += kPanelStep;
      slideX_ += kPanelStep;
      if (affinitySlideX_ >= kPanelWidth) {
        affinity_.Close();
        // The slide ends on the waiting page, not on the top page, so input starts only when the
        // preview is ready. returnPage_, set when the panel was opened, says where to go from
        // there.
        page_ = kSetupPageWaitPreview;
        affinitySlideX_ = kPanelWidth;
        slideX_ = 0.0f;
        SetUpperHelp("HELP_TEXT_SETUP_DZV");
        GetMenuTitleUi()->SetPicture(kTitleSetup);
      }
      break;
    case kSetupPageAffinityToCommand:
      affinitySlideX_ -= kPanelStep;
      commandSlideX_ -= kPanelStep;
      if (affinitySlideX_ <= -kPanelWidth) {
        affinity_.Close();
        page_ = kSetupPageCommand;
        affinitySlideX_ = -kPanelWidth;
        commandSlideX_ = 0.0f;
        GetHelpWinUi()->SetUpperText(SystemHelpText("COMMAND_TEXT_U0", 0), kUpperHelpWidth);
        GetMenuTitleUi()->SetPicture(kTitleCommand);
      }
      break;
    case kSetupPageCommandIn:
      commandSlideX_ += kPanelStep;
      slideX_ += kPanelStep;
      if (commandSlideX_ >= 0.0f) {
        page_ = kSetupPageCommand;
        commandSlideX_ = 0.0f;
        slideX_ = kPanelWidth;
      }
      break;
    case kSetupPageCommand:
      if (!menu->IsClosed()) break;
      // A set flag leads back to the status panel; without it the ring goes on to affinity, which
      // enters from the left.
      if (menu->GetExitFlag()) {
        slideX_ = kPanelWidth;
        page_ = kSetupPageCommandToStatus;
      } else {
        slideX_ = kParked;
        affinity_.Open(charaId_);
        affinity_.SetCharacter(charaId_);
        affinity_.SetPageArrows(&pageArrows_);
        affinitySlideX_ = -kPanelWidth;
        page_ = kSetupPageCommandToAffinity;
      }
      break;
    case kSetupPageCommandToStatus:
      commandSlideX_ -= kPanelStep;
      slideX_ -= kPanelStep;
      if (commandSlideX_ <= -kPanelWidth) {
        menu->Close();
        page_ = kSetupPageWaitPreview;
        commandSlideX_ = -kPanelWidth;
        slideX_ = 0.0f;
        SetUpperHelp("HELP_TEXT_SETUP_DZV");
        GetMenuTitleUi()->SetPicture(kTitleSetup);
      }
      break;
    case kSetupPageCommandToAffinity:
      commandSlideX_ += kPanelStep;
      affinitySlideX_ += kPanelStep;
      if (commandSlideX_ >= kPanelWidth) {
        menu->Close();
        page_ = kSetupPageAffinity;
        commandSlideX_ = kPanelWidth;
        affinitySlideX_ = 0.0f;
        GetHelpWinUi()->SetUpperText(SystemHelpText("HELP_TEXT_BOND_U0", 0), kUpperHelpWidth);
        GetMenuTitleUi()->SetPicture(kTitleAffinity);
      }
      break;
    default: break;
  }
}

// ---- frame ----

void SetupScreen::Update() {
  if (!active_ || !AreAssetsReady()) return;
  // In a quest the played character can change while the menu is open, so it is looked up on each
  // update. A new one replaces the shown character, and the status is refreshed even without a
  // change so that the hit points stay live.
  if (reduced_) {
    SetupPlayedChara played{};
    if (g_preview->playedChara && g_preview->playedChara(&played)) {
      const int id = FindCharaId(played.key);
      // A played character outside the 28 forms keeps the save record's values.
      if (id >= 0 && id <= 27 && id != charaId_) {
        charaId_ = id;
        charaKey_ = played.key;
        transformed_ = IsTransformedCharaKey(charaKey_);
        RefreshStatus(charaId_);
        RefreshEquipment();
      }
      RefreshStatus(charaId_);
    }
  }
  // Remembers the page as it was before this update's logic, which may change page_ below.
  previousPage_ = page_;
  FillSubWindow();
  // The affinity and command pages use the help window for their own text. helpText_ still holds
  // this menu's line, and it is written back once the ring pages and the wait are over.
  if (!reduced_ && page_ != kSetupPageWaitPreview &&
      (page_ < kSetupPageAffinityIn || page_ > kSetupPageCommandToAffinity))
    GetHelpWinUi()->SetLowerText(helpText_, kLowerHelpWidth);
  switch (phase_) {
    case kSetupOpening:
      // Input is ignored until the main window is fully in. Once it is, the phase changes and the
      // page logic runs in this same update.
      if (!main_.IsInDone()) return;
      phase_ = kSetupRunning;
      break;
    case kSetupClosing:
      if (main_.IsClosedState() && cursor_.IsHidden() && support_.IsHidden()) {
        phase_ = kSetupClosed;
        active_ = false;
        closedDone_ = true;
      }
      return;
    default: break;
  }
  // While the model loads, the page logic is held back, so a character cannot be changed again or
  // edited half loaded. Closing is handled above this test and does not wait for the preview.
  if (!reduced_ && !g_preview->isReady()) return;
  RunPage();
}

void SetupScreen::RunPage() {
  switch (page_) {
    case kSetupPageTop: TopPage(); break;
    case kSetupPageCharaSwitch: CharaSwitchPage(); break;
    case kSetupPageWaitPreview: WaitPreviewPage(); break;
    case kSetupPageItemList: ItemListPage(); break;
    case kSetupPageAffinityIn:
    case kSetupPageAffinity:
    case kSetupPageAffinityToStatus:
    case kSetupPageAffinityToCommand:
    case kSetupPageCommandIn:
    case kSetupPageCommand:
    case kSetupPageCommandToStatus:
    case kSetupPageCommandToAffinity: SlidePage(); break;
    case kSetupPageWeapons: WeaponListPage(); break;
    case kSetupPageHeads: HeadListPage(); break;
    case kSetupPageCostumes: CostumeListPage(); break;
    case kSetupPageParts: PartsListPage(); break;
    case kSetupPageSupport: SupportPage(); break;
    case kSetupPageAccSlots: AccSlotsPage(); break;
    case kSetupPageAccList: AccListPage(); break;
    case kSetupPageProgramSlots: ProgramSlotsPage(); break;
    case kSetupPageProgramList: ProgramListPage(); break;
    case kSetupPageProgramDone: ProgramDonePage(); break;
    case kSetupPagePoints:
      confirm_.Update(1.0f);
      notice_.Animate();
      PointPage();
      break;
    case kSetupPageAccFields: AccFieldPage(); break;
    case kSetupPageAccValue: AccValuePage(); break;
    case kSetupPageAccFreeMove: AccFreeMovePage(); break;
    case kSetupPageAccDefault: AccApplyDefaultPage(); break;
    case kSetupPageAccEquip: AccEquipPage(); break;
    case kSetupPageAccDone: AccDonePage(); break;
    case kSetupPageAccCancel: AccCancelPage(); break;
    default: break;
  }
}

// Places the windows through LayoutWindows before advancing them. The affinity and command panels
// advance by a fixed 1.0, not by frameStep, and the command menu takes input only while the
// preview is ready.
void SetupScreen::Animate(float frameStep) {
  if (!active_ || !AreAssetsReady()) return;
  if (!reduced_ && (g_preview->isActive() || g_preview->isReady())) g_preview->step(frameStep);
  LayoutWindows();
  if (!reduced_) {
    affinity_.Update(1.0f);
    affinity_.Animate();
    if (g_preview->isReady()) {
      GetCommandMenu()->Update(1.0f);
      GetCommandMenu()->Control();
    }
    fieldCursor_.Animate();
    for (CCursorLRUi& arrow : charaArrows_) arrow.Animate();
  }
  main_.Update(frameStep);
  cursor_.Update(frameStep);
  sub_.Update(frameStep);
  for (CSubWindowMoji& row : rows_) row.Update(frameStep);
  if (!reduced_) {
    pointWin_.Update(frameStep);
    pointCur_.Update(frameStep);
    decide_.Update(frameStep);
    manipulator_.Update(frameStep);
  }
  support_.Update(frameStep);
  supportArrows_.Update(frameStep);
  GetSlideBUi()->Update(frameStep);
  if (reduced_) return;
  pageArrows_.Update(frameStep);
  henshin_.Update(frameStep);
  fieldCursor_.Update(frameStep);
  for (CCursorLRUi& arrow : charaArrows_) arrow.Update(frameStep);
}

// The order follows who depends on whom: the main window is placed first because the support
// window hangs on it, and the support arrows in turn hang on the support window. The sub window
// likewise goes before the rows that ask it for their text positions.
void SetupScreen::LayoutWindows() {
  main_.SetPositionXYZ(slideX_, 0.0f, 0.0f);
  support_.SetPosition(main_.SupportPos());
  const Vec4 anchor = support_.ArrowAnchor(supportSide_);
  supportArrows_.SetPosition(anchor);
  const bool points = !reduced_ && pointWin_.IsShown();
  if (points) {
    Vec4 at = pointWin_.GetPosition();
    // Only x follows the sliding panel; the window's own height and depth are kept.
    at.x = slideX_;
    pointWin_.SetPosition(at);
    pointCur_.SetPosition(pointWin_.RowAnchor(listRow_));
  }
  main_.Animate();
  const bool slidingPage = page_ == kSetupPageWaitPreview || page_ == kSetupPageAffinityIn ||
                           page_ == kSetupPageAffinity || page_ == kSetupPageAffinityToStatus ||
                           page_ == kSetupPageCommandIn || page_ == kSetupPageCommand ||
                           page_ == kSetupPageCommandToStatus;
  // During a slide the page code does not run PlaceTopCursor, so the cursor is tied to its row
  // here to travel with the panel. Row 0 is the support row and has no place in the main window.
  if (slidingPage && topRow_ >= 1) {
    cursor_.SetPos(main_.RowPos(topRow_ - 1));
    MarkTopRow();
  }
  cursor_.Animate();
  sub_.Animate();
  sub_.SetPositionXYZ(slideX_, 0.0f, 0.0f);
  if (points) {
    pointWin_.Animate();
    pointWin_.SetOwnedPoints(GetCharaPoints(status_.chara));
  }
  for (int i = 0; i < kSubRows; ++i) {
    rows_[i].SetPosition(sub_.RowTextPos(i));
    rows_[i].Animate();
  }
  if (!reduced_) pointCur_.Animate();
  support_.Animate();
  supportArrows_.Animate();
  if (reduced_) return;
  manipulator_.Animate();
  pageArrows_.Animate();
  henshin_.SetPosition(main_.HenshinPos());
  henshin_.Animate();
  const bool subDecide = page_ == 1 || page_ == 7 || page_ == 8;
  decide_.SetPosition(subDecide ? sub_.DecidePos() : main_.DecidePos());
  decide_.Animate();
  const Vec4 field = main_.AccFieldPos(accFieldIndex_);
  fieldCursor_.SetPosition(field);
  valueArrows_.SetPosition(field);
  fieldCursor_.Animate();
  valueArrows_.Animate();
  affinity_.SetSlideX(affinitySlideX_);
  GetCommandMenu()->SetX(commandSlideX_);
  PlaceCharaArrows();
}

// The two arrows serve several panels, so their place depends on the page. Where a page has no use
// for them, or the command menu gives no cursor position, both are put at x = -1200.
void SetupScreen::PlaceCharaArrows() {
  Vec4 at[2];
  switch (page_) {
    case kSetupPageAffinity:
    case kSetupPageAffinityToStatus:
    case kSetupPageAffinityToCommand:
    case kSetupPageCommandToAffinity: at[0] = at[1] = Vec4(-1200.0f, 0.0f, 0.0f, 1.0f); break;
    case kSetupPageCommand:
      for (int i = 0; i < 2; ++i)
        if (!GetCommandMenu()->CursorPos(at[i], i)) at[i] = Vec4(-1200.0f, 0.0f, 0.0f, 1.0f);
      break;
    case kSetupPagePoints:
      at[0] = pointWin_.ArrowAnchor(0);
      at[1] = pointWin_.ArrowAnchor(1);
      break;
    default:
      at[0] = main_.CharaArrowPos(0);
      at[1] = main_.CharaArrowPos(1);
      break;
  }
  for (int i = 0; i < 2; ++i) charaArrows_[i].SetPosition(at[i]);
}

void SetupScreen::Draw() {
  if (!active_ || !AreAssetsReady()) return;
  Mat44 view, proj;
  const CCamera* camera = GetUiCamera();
  if (!camera) return;
  camera->GetViewMatrix(view);
  camera->GetProjectionMatrix(proj);

  // The model is left out during a character switch, on the ring pages and on the point page. The
  // switch is left out because the old model stays loaded until the timer runs out.
  const bool previewPage = page_ != kSetupPageCharaSwitch &&
                           (page_ < kSetupPageAffinityIn || page_ > kSetupPageCommandToAffinity) &&
                           page_ != kSetupPagePoints;
  if (!reduced_ && g_preview->isReady() && previewPage) {
    // The countdown moves only while the model would be drawn, so a pose change made just before
    // leaving for another page finishes hiding after the return.
    if (poseCountdown_ > 0) {
      --poseCountdown_;
    } else {
      if (previewHideFrames_ > 0) {
        --previewHideFrames_;
        previewDrawChara_ = previewHideFrames_ == 0;
      }
      g_preview->draw(previewDrawChara_);
    }
  }
  if (!reduced_) {
    affinity_.Draw(view, proj);
    GetCommandMenu()->Draw();
  }
  // When one of these two panels is at rest, the page arrows and cursor arrows go on top of it and
  // the setup windows are skipped. While the two cross each other, not even the arrows are drawn.
  if (page_ == kSetupPageAffinity || page_ == kSetupPageCommand) {
    pageArrows_.Draw(view, proj);
    for (CCursorLRUi& arrow : charaArrows_) arrow.Draw(view, proj);
    return;
  }
  if (page_ == kSetupPageAffinityToCommand || page_ == kSetupPageCommandToAffinity) return;
  if (page_ != kSetupPagePoints) {
    main_.Draw(view, proj);
    cursor_.Draw(view, proj);
    sub_.Draw(view, proj);
    for (CSubWindowMoji& row : rows_) row.Draw(view, proj);
    support_.Draw(view, proj);
  }
  if (page_ == kSetupPageSupport) supportArrows_.Draw(view, proj);
  if (!reduced_) {
    pointWin_.Draw(view, proj);
    pointCur_.Draw(view, proj);
    decide_.Draw(view, proj);
    fieldCursor_.Draw(view, proj);
  }
  main_.DrawPlacementTexts(view, proj);
  if (reduced_) return;
  valueArrows_.Draw(view, proj);
  manipulator_.Draw(view, proj);
  items_.Draw(view, proj);
  const bool topControls = page_ == kSetupPageTop || (page_ == kSetupPageSupport && !supportEditing_);
  if (topControls) henshin_.Draw(view, proj);
  for (CCursorLRUi& arrow : charaArrows_) arrow.Draw(view, proj);
  if (topControls) pageArrows_.Draw(view, proj);
  if (confirm_.IsShown()) confirm_.Draw(view, proj);
  if (!notice_.IsClosed()) notice_.Draw(view, proj);
}

// ---- top page ----

bool SetupScreen::TopPageGuard() {
  if (cursor_.IsBusy() || main_.IsBusy()) return false;
  if (!cursor_.IsStarted()) cursor_.In();
  if (!reduced_ && GetCommandMenu()->GetState() == CommandMenu::kLoadingPictures) return false;
  return true;
}

// Merges mouse clicks into the pad's bits, so a click on the left panel button reads as L1. The
// hovered row and support side are returned apart because they only move the cursor.
std::uint32_t SetupScreen::TopPageInput(int* hovered, int* supportHover) {
  std::uint32_t pressed = GetPadState()->pressed;
  NamedRectTable* rects = GetNamedRectTable();
  const int click = rects->HitOnClick(kRectScreen, kRowRects, topRowCount_);
  if (rects->HitOnClick(kRectScreen, kHenshinRect, 1) == 0) pressed |= kTriangle;
  const int panel = rects->HitOnClick(kRectScreen, kPanelRects, 2);
  if (panel >= 0) pressed |= panel == 0 ? kL1 : kR1;
  const int arrow = rects->HitOnClick(kRectScreen, kArrowRects, 2);
  if (arrow >= 0) pressed |= arrow == 0 ? kLeft : kRight;
  *hovered = rects->HitOnMove(kRectScreen, kRowRects, topRowCount_);
  *supportHover = rects->HitOnMove(kRectScreen, kSupportRects, 2);
  // A click confirms only the row that already has the cursor. A click on another row does nothing
  // by itself; the hover moves the cursor there, and a click in a later update confirms it.
  if (click >= 0 && click == topRow_) pressed |= kCross;
  return pressed;
}

void SetupScreen::BackFromTop() {
  if (reduced_ || g_preview->isReady()) Close();
  if (allSelectable_) {
    charaKey_ = GetCharaKey(charaId_);
    transformed_ = IsTransformedCharaKey(charaKey_);
    ComputeStats();
    RefreshEquipment();
  } else if (!reduced_ && !IsCharaSelectable(charaId_) && charaId_ >= 14) {
    SetSelectedCharaId(charaId_ - 14);
  }
  PlayMenuSe(kSeBack);
}

// Shows the new character's numbers at once but leaves the model and the published setup to
// CharaSwitchPage. A further press restarts the timer, so running quickly through several
// characters loads only the one it stops on.
void SetupScreen::SwitchChara(bool right) {
  page_ = kSetupPageCharaSwitch;
  switchDirection_ = right ? 1 : 0;
  switchTimer_ = kSwitchSeconds;
  if (right)
    StepCharaForward();
  else
    StepCharaBack();
  charaKey_ = GetCharaKey(charaId_);
  ComputeStats();
  RefreshStatus(charaId_);
  RefreshEquipment();
  PlayMenuSe(kSeCursor);
}

// With 7 rows the cursor moves over 1 to 6. Going up from 1 or down from 6 reaches the support row
// when there is one, and otherwise wraps to 6 or 1. A hovered row takes priority over the pad.
void SetupScreen::MoveRow(std::uint32_t repeat, int hovered, bool onSwitchPage) {
  const int before = topRow_;
  if (hovered > 0) {
    topRow_ = hovered;
    if (topRow_ != before) PlayMenuSe(kSeCursor);
    return;
  }
  if (repeat & kUp) {
    --topRow_;
    if (topRow_ < 0) {
      topRow_ = topRowCount_ - 1;
    } else if (topRow_ == 0) {
      if (support_.HasSupport()) {
        supportEditing_ = false;
        // On the switch page page_ must stay, or the switch timer would no longer run and the new
        // character would not be loaded. topRow_ stays 0 instead, and CharaSwitchPage picks the
        // support page when it ends.
        if (!onSwitchPage) page_ = kSetupPageSupport;
      } else {
        topRow_ = topRowCount_ - 1;
      }
    }
  } else if (repeat & kDown) {
    ++topRow_;
    if (topRow_ >= topRowCount_) {
      if (support_.HasSupport()) {
        topRow_ = 0;
        supportEditing_ = false;
        if (!onSwitchPage) page_ = kSetupPageSupport;
      } else {
        topRow_ = 1;
      }
    }
  } else {
    return;
  }
  PlayMenuSe(kSeCursor);
}

void SetupScreen::MarkTopRow() {
  // The row under the cursor is the marked one: rows 1-6 are the window's
  // rows 0-5, as for the cursor's place.
  main_.MarkRow(topRow_ - 1);
}

void SetupScreen::PlaceTopCursor() {
  TurnPreviewByStick();
  if (topRow_ == 0) {
    if (support_.HasSupport()) support_.LoopSelected(supportSide_);
    cursor_.Hide();
  } else {
    // Leaving the support row: the cursor shows again and the support window
    // drops its selection.
    if (cursor_.IsHidden()) cursor_.PlayLoop();
    if (support_.GetState() == CSupportWindow::kSelected) support_.LoopNone();
    Vec4 at = main_.RowPos(topRow_ - 1);
    at.x += slideX_;
    cursor_.SetPos(at);
    MarkTopRow();
  }
  if (!reduced_) SetHelpText("SETUP_MENU_BASE", topRow_);
}

// Handles one update of the top page in a fixed priority: confirm, then back, then the full menu's
// shortcuts, and row movement only if none of these applied. One update therefore carries out at
// most one action.
void SetupScreen::TopPage() {
  if (!TopPageGuard()) return;
  int hovered = -1, supportHover = -1;
  std::uint32_t pressed = TopPageInput(&hovered, &supportHover);
  std::uint32_t repeat = GetPadState()->repeat;
  // Pointing at a support slot is turned into a press of up from row 1, so it enters the support
  // page through the same path in MoveRow as the pad does. hovered is cleared because it would win
  // over that press.
  if (supportHover >= 0 && pressed == 0) {
    repeat |= kUp;
    topRow_ = 1;
    supportSide_ = supportHover == 0;
    hovered = -1;
  }

  if (pressed & kCross) {
    // The list pages share these positions, so they are cleared on entry; otherwise a list would
    // open at the place left by another one.
    listRow_ = secondRow_ = thirdRow_ = listScrollTop_ = programScrollTop_ = 0;
    const int row = topRow_;
    if (row == 0 && !reduced_) {
      page_ = kSetupPageSupport;
      supportSide_ = true;
      supportEditing_ = false;
      PlayMenuSe(kSeConfirm);
    } else if (row >= 1 && row <= 4 && !reduced_) {
      sub_.ShowMainList();
      const int counts[4] = {CountWeapons(), CountHeads(), CountCostumes(), CountParts()};
      listCount_ = counts[row - 1];
      sub_.SetupScroll(listCount_);
      OpenSubList();
      if (row == 1) cursor_.Hide();
      // The page number is the row number, which requires pages 1 to 4 to be weapons, heads,
      // costumes and parts in the order of the counts above.
      page_ = row;
      PlayMenuSe(kSeConfirm);
    } else if (row == 5) {
      cursor_.Select();
      main_.PlayAccIn();
      page_ = kSetupPageAccSlots;
      PlayMenuSe(kSeConfirm);
    } else if (row == 6 && !reduced_) {
      cursor_.Select();
      GetMenuTitleUi()->SetPicture(kTitlePoints);
      CHelpWinUi* help = GetHelpWinUi();
      const CharaSaveRecord* record = CurrentSaveRecord();
      // The OR is nonzero as soon as one of the four abilities has points, which picks the help
      // text for a character that already has some distributed.
      const bool distributed = record && (record->abilities[0] | record->abilities[1] | record->abilities[2] |
                                          record->abilities[3]) != 0;
      help->SetUpperText(SystemHelpText(distributed ? "HELP_SETUP_HURIWAKE_UP" : "HELP_SETUP_HURIWAKE_UP2", 0),
                         kUpperHelpWidth);
      const char* lower = GetEquipDescText("ability_hp", 0);
      std::snprintf(helpText_, sizeof helpText_, "%s", lower ? lower : "");
      help->SetLowerText(helpText_, kLowerHelpWidth);
      help->ShowUpperLine();
      help->ShowLowerLine();
      main_.Out();
      cursor_.Out();
      pointWin_.SetNamePicture(charaId_);
      pointWin_.In();
      pointCur_.In();
      page_ = kSetupPagePoints;
      pointEditing_ = false;
      PlayMenuSe(kSeConfirm);
      // Returns without PlaceTopCursor, which would bring the hidden cursor back and replace the
      // ability help text just set.
      return;
    }
    PlaceTopCursor();
    return;
  }
  if (pressed & kCircle) {
    BackFromTop();
    return;
  }

  bool handled = false;
  if (!reduced_) {
    handled = true;
    const FormHalf* form = CurrentForm();
    if (pressed & kSelect) {
      items_.Open();
      page_ = kSetupPageItemList;
      returnPage_ = kSetupPageTop;
      PlayMenuSe(kSeCursor);
    } else if ((pressed & kSquare) && topRow_ == 4 && form && form->processorKey != 0) {
      // form is not null here, and CurrentForm takes it from the save record, so the record exists
      // and can be copied.
      CharaSaveRecord copy = *CurrentSaveRecord();
      (transformed_ ? copy.formB : copy.formA).processorKey = 0;
      // The save record is written first because PublishSetup and RebuildPreview read it back.
      // WriteSaveRecord also renews the stats that RefreshStatus shows.
      WriteSaveRecord(copy);
      PublishSetup();
      RebuildPreview();
      RefreshStatus(charaId_);
      RefreshEquipment();
      PlayMenuSe(kSeConfirm);
    } else if (pressed & kL1) {
      OpenCommandPage();
      pageArrows_.Flash(true);
      PlayMenuSe(kSeCursor);
      returnPage_ = kSetupPageTop;
    } else if (pressed & kR1) {
      OpenAffinityPage();
      pageArrows_.Flash(false);
      PlayMenuSe(kSeCursor);
      returnPage_ = kSetupPageTop;
    } else if (pressed & kTriangle) {
      henshin_.Press();
      SetTransformed(!transformed_);
      PlayMenuSe(kSeCursor);
      returnPage_ = kSetupPageTop;
    } else if (pressed & (kLeft | kRight)) {
      SwitchChara((pressed & kRight) != 0);
    } else {
      handled = false;
    }
  }
  if (!handled) MoveRow(repeat, hovered, false);
  PlaceTopCursor();
}

// Waits out the delay before the chosen character is loaded. The rows can still be moved and the
// character changed again meanwhile, but confirming is not handled, and a hovered row is ignored
// by passing -1.
void SetupScreen::CharaSwitchPage() {
  if (!TopPageGuard()) return;
  switchTimer_ -= kSwitchTick;
  if (switchTimer_ <= 0.0f) {
    ReloadCharacter();
    page_ = kSetupPageWaitPreview;
    // The cursor may have moved to the support row during the wait, and the menu then continues on
    // the support page.
    returnPage_ = topRow_ == 0 && support_.HasSupport() ? kSetupPageSupport : kSetupPageTop;
  } else {
    int hovered = -1, supportHover = -1;
    const std::uint32_t pressed = TopPageInput(&hovered, &supportHover);
    if (pressed & kCircle) {
      BackFromTop();
      return;
    }
    if (!reduced_ && (pressed & (kLeft | kRight)))
      SwitchChara((pressed & kRight) != 0);
    else
      MoveRow(GetPadState()->repeat, -1, true);
  }
  PlaceTopCursor();
}

void SetupScreen::WaitPreviewPage() {
  if (g_preview->isReady()) page_ = returnPage_;
}

// The item list keeps its own state; this page only runs it and goes back to returnPage_ once it
// is no longer active. The model can still be turned meanwhile.
void SetupScreen::ItemListPage() {
  TurnPreviewByStick();
  items_.Logic();
  items_.Update(1.0f);
  if (!items_.IsActive()) page_ = returnPage_;
}
