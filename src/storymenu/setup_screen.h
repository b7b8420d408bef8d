#pragma once
// The equipment setup screen: one character at a time with its status, its
// equipment rows, its support characters and a turning preview of the
// character; its top page, the character switching and the ring of three
// panels (status, affinity, command list). One static object owns every
// setup window; the story menu, the multiplayer room and the in-quest pause
// menu drive it through the same entry points. The reduced (in-quest) mode
// leaves out the preview and everything that changes the equipment.
#include <atomic>
#include <cstdint>

#include "chara/chara_resources.h"
#include "core/name_hash.h"
#include "gamedata/chara_params.h"
#include "gamedata/game_record.h"
#include "storymenu/affinity_page.h"
#include "storymenu/ok_message_box.h"
#include "storymenu/setup_main_window.h"
#include "storymenu/item_list.h"
#include "storymenu/setup_point_window.h"
#include "storymenu/setup_widgets.h"
#include "sysmenu/options_widgets.h"
#include "ui/cursor_widgets.h"
#include "ui/page_widgets.h"

enum SetupPhase : int { kSetupOpening = 0, kSetupRunning = 1, kSetupClosing = 4, kSetupClosed = 5 };

enum SetupPage : int {
  kSetupPageTop = 0,
  kSetupPageWeapons = 1,
  kSetupPageHeads = 2,
  kSetupPageCostumes = 3,
  kSetupPageParts = 4,
  kSetupPageAccSlots = 5,
  kSetupPageSupport = 6,
  kSetupPageProgramSlots = 7,
  kSetupPageProgramList = 8,
  kSetupPageAccList = 9,
  kSetupPageAccFields = 10,
  kSetupPageAccValue = 11,
  kSetupPageAccFreeMove = 12,
  kSetupPageCharaSwitch = 13,
  kSetupPageWaitPreview = 14,
  kSetupPageItemList = 15,
  kSetupPageAffinityIn = 16,
  kSetupPageAffinity = 17,
  kSetupPageAffinityToStatus = 18,
  kSetupPageAffinityToCommand = 19,
  kSetupPageCommandIn = 20,
  kSetupPageCommand = 21,
  kSetupPageCommandToStatus = 22,
  kSetupPageCommandToAffinity = 23,
  kSetupPageAccDefault = 24,
  kSetupPageAccEquip = 25,
  kSetupPageAccDone = 26,
  kSetupPageAccCancel = 27,
  kSetupPageProgramDone = 28,
  kSetupPagePoints = 29,
  kSetupPageCount = 30,
};

// The preview character and the played character as the screen sees them:
// the lounge's preview and the quest's local player by default; tests put
// their own in place.
struct SetupPlayedChara {
  NameKey key;
  float hp;
  float maxHp;
};
struct SetupPreviewOps {
  void (*release)();
  void (*applySetup)(int chara, const FormHalf& form, int level, int experience, int pointWord, bool transformed);
  void (*startLoad)(bool transformed, int kind);
  bool (*isActive)();  // loading or loaded
  bool (*isReady)();   // loaded
  void (*step)(float dt);
  void (*showParts)(bool on);
  void (*draw)(bool withChara);
  void (*turn)(float delta);
  void (*setCamera)(float height, float extraDistance);
  bool (*playPose)(const char* mainMotion, const char* secondMotion);
  // The quest's played character; false when there is none.
  bool (*playedChara)(SetupPlayedChara* out);
  // The preview model's cat of that name (its accessory cats "EQACCE00" to
  // "EQACCE04"), null when there is none; the world matrix of its accessory
  // joint 0-17, false when there is none. Either may be left null.
  const CatSlot* (*modelCat)(const char* name);
  bool (*jointMatrix)(int joint, Mat44* out);
};
// Null puts the defaults back. Gives the previous set.
const SetupPreviewOps* SetSetupPreviewOps(const SetupPreviewOps* ops);

// The accessory placement editor's pages (10 to 12, 24 and 25), during which
// the save record holds an edit that only OK keeps.
bool IsAccessoryEditorPage(int page);

class SetupScreen {
 public:
  static constexpr int kCharaForms = 14;
  static constexpr int kSubRows = 9;
  static constexpr float kPanelStep = 188.0f;
  static constexpr float kPanelWidth = 940.0f;
  static constexpr float kParked = 9999.0f;
  static constexpr int kPoseHideDraws = 5;
  static constexpr int kHelpMax = 128;
  static constexpr int kAccessoryKeys = 64;
  static constexpr int kWeaponCandidates = 9, kHeadCandidates = 9, kCostumeCandidates = 9, kPartsCandidates = 16;

  void Init(bool reduced);
  void Release();
  void LoadAssets();
  bool Open(bool inQuest, bool fromStory, int chara, bool allSelectable);
  void Update();
  void Animate(float frameStep);
  void Draw();
  void Close();
  void ResetWindows();
  bool IsClosed() const { return !active_; }
  int GetCurrentChara() const { return charaId_; }

  void PrevChara();
  void NextChara();
  void ToggleTransform() { SetTransformed(!transformed_); }

  // ---- operations of the pages ----
  void SetHelpText(const char* key, int occurrence);
  void RefreshStatus(int chara);
  void RefreshEquipment();
  void ReloadCharacter();
  void SetTransformed(bool on);
  void TogglePreviewPose();
  void ApplyPreviewCamera();
  void OpenSubList();
  void SelectSubRow(int count, int current, int top);
  void HideSubWindow();
  // The main and sub windows' contents for the current page, once a frame.
  void FillSubWindow();
  void OpenAffinityPage();
  void OpenCommandPage();
  // The point window's 70 cells from the current character's distributed
  // counts and the pending steps (secondRow) of the point row (listRow).
  void BuildPointCells();
  CharaSaveRecord* CurrentSaveRecord() const;
  const FormHalf* CurrentForm() const;
  void WriteSaveRecord(const CharaSaveRecord& copy);
  void PublishSetup();
  bool IsCharaSelectable(int chara) const;
  int FirstSelectableChara(int chara) const;
  bool StepCharaBack() { return StepChara(-1); }
  bool StepCharaForward() { return StepChara(1); }

  // ---- equipment lists (pages 1 to 4) ----
  // Rows a list page offers: owned weapons, every head, unlocked costumes,
  // owned parts after the empty first entry.
  int CountWeapons() const;
  int CountHeads() const;
  int CountCostumes() const;
  int CountParts() const;
  // Key-list index of row r of a list page; -1 when there is no such row.
  int NthOwnedWeapon(int r) const;
  int NthHead(int r) const;
  int NthOpenCostume(int r) const;
  int NthOwnedParts(int r) const;
  void EquipWeapon(int row);
  void EquipHead(int row);
  void EquipCostume(int row);
  void EquipParts(int row);

  // ---- program slots (pages 7, 8 and 28) ----
  // Copies of program n (0-52) not yet in the current weapon's slots; 0
  // when none is in stock.
  int AvailableCopies(int n) const;
  int CountListablePrograms() const;
  // Program number of the i-th program with copies available; -1 when none.
  int NthListableProgram(int i) const;
  // Byte i of the current weapon's slot record (ids 0-5, uses 6-11).
  int SlotProgramId(int i) const;
  // Empties the slot for the program under the list cursor; false, with the
  // slot as it was, when the program does not fit or has no copy left.
  bool TryFreeSlotFor();
  void InstallProgram(int slot, int id);
  void MarkWeaponIcon();
  // The help line of program n: description, uses left of all uses, stock.
  void FormatProgramHelp(int n);

  // ---- accessory slots and list (pages 5 and 9) ----
  // Refills the accessory key list (the whole accessory table, at most 64
  // keys) and gives the number of owned accessories.
  int CountAccessories();
  // Key-list index of the n-th owned accessory; -1 when none.
  int NthOwnedAccessory(int n) const;
  NameKey AccessoryKey(int i) const { return i >= 0 && i < kAccessoryKeys ? accessoryKeys_[i] : 0; }

  // ---- accessory placement editor (pages 10 to 12 and 24 to 27) ----
  // The accessory of the list row `secondRow` goes into slot `listRow`: the
  // save record is kept to restore and the editor opens.
  void StartAccessoryEditor();
  void LoadSlotPlacement();
  // Writes the chosen accessory with the edited placement into the slot.
  void CommitAccessory();
  // Shows the edited placement and sets the preview up with it.
  void ApplyEditorPlacement();
  void PlaceManipulator();
  // Turns the edited rotation by a delta (radians, one axis at a time).
  void RotateAccessory(float x, float y, float z);
  void AccHelpText(int field);
  void PreviewCameraByStick();
  const AccessoryPlacement& GetEditorPlacement() const { return editorPlacement_; }
  void SetEditorPlacement(const AccessoryPlacement& p) { editorPlacement_ = p; }
  const AccessoryPlacement& GetResetPlacement() const { return resetPlacement_; }
  int GetRememberedJoint() const { return rememberedJoint_; }
  int GetAccFieldIndex() const { return accFieldIndex_; }
  void SetAccFieldIndex(int field) { accFieldIndex_ = field; }
  int GetEditValue() const { return editValue_; }
  int GetHoldSteps() const { return holdSteps_; }

  // ---- ability points (page 29) ----
  int PointRowCount() const;
  bool HasDistributedPoints() const;
  const char* PointHelpText() const;
  // Whether raising TEC from `from` to `to` reaches a count at which the
  // current character learns a combo.
  bool LearnsCombo(int from, int to) const;
  // Commits the pending steps of the point row; the notice to show (0 none,
  // 1 HP, 2 POW, 3 DEF, 4 a new combo).
  int ApplyPoints();
  void ResetPoints();
  bool AddPointStep();
  bool RemovePointStep();

  // ---- state the pages and the tests read ----
  bool IsActive() const { return active_; }
  bool AreAssetsReady() const { return assetsReady_.load(std::memory_order_acquire); }
  bool IsClosedDone() const { return closedDone_; }
  int GetPhase() const { return phase_; }
  int GetPage() const { return page_; }
  void SetPage(int page) { page_ = page; }
  int GetReturnPage() const { return returnPage_; }
  void SetReturnPage(int page) { returnPage_ = page; }
  int GetListRow() const { return listRow_; }
  void SetListRow(int row) { listRow_ = row; }
  int GetSecondRow() const { return secondRow_; }
  void SetSecondRow(int n) { secondRow_ = n; }
  bool IsPointEditing() const { return pointEditing_; }
  void SetPointEditing(bool on) { pointEditing_ = on; }
  int GetTopRow() const { return topRow_; }
  void SetTopRow(int row) { topRow_ = row; }
  int GetTopRowCount() const { return topRowCount_; }
  bool IsReduced() const { return reduced_; }
  bool IsTransformed() const { return transformed_; }
  NameKey CurrentCharaKey() const { return charaKey_; }
  bool GetSupportSide() const { return supportSide_; }
  bool IsSupportEditing() const { return supportEditing_; }
  const CharaStats& GetStats() const { return stats_; }
  const SetupStatusRecord& GetStatus() const { return status_; }
  const SetupEquipRecord& GetEquipment() const { return equipment_; }
  float GetSlideX() const { return slideX_; }
  float GetAffinitySlideX() const { return affinitySlideX_; }
  float GetCommandSlideX() const { return commandSlideX_; }
  const char* GetHelpText() const { return helpText_; }
  int GetPreviewHideFrames() const { return previewHideFrames_; }
  int GetPoseCountdown() const { return poseCountdown_; }
  int GetPreviewPose() const { return previewPose_; }
  int GetSwitchDirection() const { return switchDirection_; }
  int GetListCount() const { return listCount_; }
  void SetListCount(int n) { listCount_ = n; }
  int GetListScrollTop() const { return listScrollTop_; }
  int GetPendingCost() const { return pendingCost_; }
  int GetPointDialog() const { return pointDialog_; }
  int GetSupportTypeIndex() const { return supportTypeIndex_; }
  NameKey GetChosenWeapon() const { return chosenWeapon_; }
  int GetThirdRow() const { return thirdRow_; }
  void SetThirdRow(int row) { thirdRow_ = row; }
  int GetProgramCount() const { return programCount_; }
  int GetProgramScrollTop() const { return programScrollTop_; }
  bool IsOkFocused() const { return okFocus_; }
  float GetSwitchTimer() const { return switchTimer_; }
  int CandidateCount(int kind) const;
  NameKey Candidate(int kind, int i) const;

  CSetupMainWindow& MainWindow() { return main_; }
  CSetupBaseWinCursor& Cursor() { return cursor_; }
  CSetupHensinButton& HenshinButton() { return henshin_; }
  CSubWindow& SubWindow() { return sub_; }
  CSubWindowMoji& SubRow(int i) { return rows_[i < 0 || i >= kSubRows ? 0 : i]; }
  CSupportWindow& SupportWindow() { return support_; }
  CSupportYajirusi& SupportArrows() { return supportArrows_; }
  CPageYazirusi& PageArrows() { return pageArrows_; }
  CCursorLRUi& CharaArrow(int i) { return charaArrows_[i == 0 ? 0 : 1]; }
  OkMessageBox& Notice() { return notice_; }
  CHuriwakeWin& PointWindow() { return pointWin_; }
  CHuriwakeCursor& PointCursor() { return pointCur_; }
  CManipulator& Manipulator() { return manipulator_; }
  CSetupAccKetteiButton& DecideButton() { return decide_; }
  CAccSetYokoCur& FieldCursor() { return fieldCursor_; }
  CAccSetTateCur& ValueArrows() { return valueArrows_; }
  CConfMsgWin& Confirm() { return confirm_; }
  // The accessory placement editor's two vectors.
  float* PlacementVector(int i) { return placementVectors_[i == 0 ? 0 : 1]; }
  AffinityPage& Affinity() { return affinity_; }
  ItemList& Items() { return items_; }

 private:
  void ComputeStats();
  void FillCandidates();
  void RunPage();
  void LayoutWindows();
  void PlaceCharaArrows();
  void TurnPreviewByStick();
  void ShowEquipment();
  bool StepChara(int delta);
  void StartPreview();
  void SetUpperHelp(const char* key);

  // Pages of this screen's frame; the others go through the page seam.
  void TopPage();
  void CharaSwitchPage();
  void WaitPreviewPage();
  void ItemListPage();
  void SlidePage();
  void WeaponListPage();
  void HeadListPage() { EquipListPage(kSetupPageHeads); }
  void CostumeListPage() { EquipListPage(kSetupPageCostumes); }
  void PartsListPage() { EquipListPage(kSetupPageParts); }
  void EquipListPage(int page);
  void FillWeaponList();
  void FillHeadList();
  void FillCostumeList();
  void FillPartsList();
  void FillEquipRows(int page);
  // Pointer, scroll bar and key movement over a list of `visible` rows;
  // true when the row or the top changed.
  bool MoveInList(int* row, int* top, int count, int visible, const char* const* rowRects, const char* barRect);
  void ClearLowerHelp();
  void EquipKey(int page, NameKey key);
  void RebuildPreview();
  bool PreviewReady() const;
  void AccSlotsPage();
  void AccListPage();
  void AccFieldPage();
  void AccValuePage();
  void AccFreeMovePage();
  void AccApplyDefaultPage();
  void AccEquipPage();
  void AccDonePage();
  void AccCancelPage();
  bool EditedSlotValid() const;
  void ShowEditorValues();
  // The preview set up with the current form whose slot `listRow` holds the
  // edited placement.
  void ApplyEditedPreview();
  void ApplyPreviewForm(const FormHalf& form);
  const CatSlot* PreviewAccessoryCat(int slot) const;
  bool PreviewJoint(int joint, Mat44* out) const;
  void PreviewTurn(float delta);
  // Puts back the save record taken when the accessory was chosen, when the
  // editor is left other than by OK.
  void RestoreEditedRecord();
  void FillAccSlots();
  void FillAccList();
  void ProgramSlotsPage();
  void ProgramListPage();
  void ProgramDonePage();
  void FillProgramSlots();
  void FillProgramList();
  void WriteChosenWeapon();
  // Copies text into the help buffer, whole characters only, and shows it
  // on the lower help line.
  void SetHelpBuffer(const char* text);
  void SupportPage();
  void PointPage();
  bool PointDialogStep();
  void LeavePointEditing();
  void OpenPointConfirm(const char* key, int dialog);
  void ShowPointRowHelp();
  // Shared steps of the top page and the character-switch page.
  bool TopPageGuard();
  std::uint32_t TopPageInput(int* hovered, int* supportHover);
  void BackFromTop();
  void SwitchChara(bool right);
  void MoveRow(std::uint32_t repeat, int hovered, bool onSwitchPage);
  void PlaceTopCursor();
  void MarkTopRow();

  CSetupMainWindow main_;
  CSetupBaseWinCursor cursor_;
  CSetupHensinButton henshin_;
  CSubWindow sub_;
  CSubWindowMoji rows_[kSubRows];
  CSupportWindow support_;
  CSupportYajirusi supportArrows_;
  CHuriwakeWin pointWin_;
  CHuriwakeCursor pointCur_;
  CSetupAccKetteiButton decide_;
  CAccSetYokoCur fieldCursor_;
  CAccSetTateCur valueArrows_;
  CManipulator manipulator_;
  CPageYazirusi pageArrows_;
  CCursorLRUi charaArrows_[2];
  CConfMsgWin confirm_;
  OkMessageBox notice_;
  float placementVectors_[2][3] = {};
  // Set once LoadAssets has built the layouts (in a quest on the load
  // thread); the frame passes touch no window before.
  std::atomic<bool> assetsReady_{false};
  AffinityPage affinity_;
  ItemList items_;

  bool active_ = false;
  bool closedDone_ = false;
  std::int32_t phase_ = kSetupClosed;
  std::int32_t page_ = kSetupPageTop;
  std::int32_t previousPage_ = kSetupPageTop;
  std::int32_t returnPage_ = kSetupPageTop;
  std::int32_t topRow_ = 0;
  std::int32_t listRow_ = 0, secondRow_ = 0, thirdRow_ = 0;
  std::int32_t listScrollTop_ = 0, programScrollTop_ = 0, listCount_ = 0;
  NameKey charaKey_ = 0;
  std::int32_t charaId_ = 0;
  SetupStatusRecord status_{};
  SetupEquipRecord equipment_{};
  bool reduced_ = false;
  std::int32_t topRowCount_ = 7;
  bool supportSide_ = true;
  bool supportEditing_ = false;
  bool pointEditing_ = false;
  std::int32_t accFieldIndex_ = 0;
  std::int32_t repeatCounter_ = 0;
  std::int32_t supportTypeIndex_ = 0;
  CharaStats stats_{};
  std::int32_t previewPose_ = 0;
  std::int32_t poseCountdown_ = 0;
  NameKey weaponKeys_[kWeaponCandidates] = {};
  NameKey headKeys_[kHeadCandidates] = {};
  NameKey costumeKeys_[kCostumeCandidates] = {};
  NameKey partsKeys_[kPartsCandidates] = {};
  std::int32_t candidateCounts_[4] = {};
  bool allSelectable_ = false;
  bool transformed_ = false;
  float slideX_ = 0.0f;
  float affinitySlideX_ = kPanelWidth;
  float commandSlideX_ = -kPanelWidth;
  char helpText_[kHelpMax] = {};
  std::int32_t previewHideFrames_ = 0;
  bool previewDrawChara_ = true;
  std::int32_t switchDirection_ = 0;
  float switchTimer_ = 0.0f;
  std::int32_t switchField_ = 0;
  NameKey chosenWeapon_ = 0;
  NameKey weaponBeforeList_ = 0;
  std::uint8_t savedProgramSlots_[12] = {};
  bool okFocus_ = false;
  std::int32_t pendingCost_ = 0;
  std::int32_t pointDialog_ = 0;
  std::int32_t programCount_ = 0;
  std::int32_t stepCounter_ = 0;
  NameKey accessoryKeys_[kAccessoryKeys] = {};
  AccessoryPlacement editorPlacement_ = kNeutralAccessoryPlacement;
  AccessoryPlacement resetPlacement_ = kNeutralAccessoryPlacement;
  std::int32_t rememberedJoint_ = 0;
  bool firstApply_ = false;
  CharaSaveRecord savedRecord_{};
  bool savedRecordTaken_ = false;
  std::int32_t editValue_ = 0;
  std::int32_t holdSteps_ = 0;
  std::int32_t idleFrames_ = 0;
  std::int32_t accessoryKeyCount_ = 0;
};

SetupScreen* GetSetupScreen();
