#pragma once
// The options screen: volumes, voice switches, key and pad bindings, camera,
// display, voice language, window size and type, cheats and the defaults.
// One program-wide object that the title, the multiplayer room, the in-quest
// pause menu and the story menu open on top of themselves:
//
//   ConfigScreen* s = GetConfigScreen();
//   s->Init(); s->Load();            // with the options and common UI cats loaded
//   s->Open(online, true, nullptr);  // ConfigScreenSetFromPause(...) first
//   each frame: s->Control(); s->Update(1.0f); and in the draw pass s->Draw();
//   until ConfigScreenIsOpen() is false again; then s->Release().
//
// Every value lives in the system record. Leaving the screen (unless it was
// opened from the pause menu) writes the system save and, when they changed,
// the screen settings of "./config.ini".
#include <cstdint>

#include "sysmenu/options_widgets.h"
#include "system/chardware.h"  // DisplayModeRecord
#include "ui/cursor_widgets.h"

struct CatSlot;

// The lip-sync player of an opener, reloaded for a new voice language.
class OptionsLipSyncHolder {
 public:
  virtual ~OptionsLipSyncHolder() = default;
  virtual void FreeTables() = 0;
  virtual void Reset() = 0;
  virtual void LoadFromCat(const CatSlot* cat) = 0;
};

// The shell's display-mode change, which the screen page asks for (unset:
// nothing is requested, no change runs, the display is 1920 wide).
struct OptionsDisplayOps {
  bool (*request)(const DisplayModeRecord& request);
  bool (*is_changing)();
  int (*display_width)();
};
void SetOptionsDisplayOps(const OptionsDisplayOps* ops);
namespace options_display {
bool Request(const DisplayModeRecord& request);
bool IsChanging();
int DisplayWidth();
}  // namespace options_display

enum ConfigItem : int {
  kConfigVolume = 0,
  kConfigVoices = 1,
  kConfigBindings = 2,
  kConfigCamera = 3,
  kConfigDisplay = 4,
  kConfigLanguage = 5,
  kConfigScreen = 6,
  kConfigCheats = 7,
  kConfigDefaults = 8,
  kConfigItemCount = 9,
};

enum ConfigScreenState : int {
  kConfigOpening = 0,
  kConfigList = 1,
  kConfigPage = 2,
  kConfigClosing = 3,
  kConfigClosed = 4,
  kConfigCheatNotice = 5,
  kConfigSaving = 6,
  kConfigReloadingVoices = 7,
};

// Pages 0-8 are the items; the rest are steps of the binding and screen pages.
enum ConfigPage : int {
  kConfigPageKeyWait = 11,
  kConfigPageKeyPrompted = 12,
  kConfigPageKeyDuplicate = 13,
  kConfigPageApplyScreen = 14,
  kConfigPageScreenWait = 15,
  kConfigPageScreenDone = 16,
};

class ConfigScreen {
 public:
  static constexpr int kKeyRowsVisible = 8;
  static constexpr int kKeyListTopMax = 12;

  void Init();
  // Widgets from the options cat and the common cat (null: the loaded groups').
  void Load(const CatSlot* configCat = nullptr, const CatSlot* commonCat = nullptr);
  void Release();
  bool Open(bool online, bool languageAllowed, OptionsLipSyncHolder* lipSync);
  void Control();
  void Update(float dt);
  void Draw();
  bool IsOpen() const { return active_ != 0; }
  bool IsClosed() const { return active_ == 0; }
  void StartClose();
  void ForceClose();
  void SetFromPause(bool on) { fromPause_ = on ? 1 : 0; }

  // The action shown on row r of the binding list.
  static int KeyRowToAction(int row);

  // What the screen is doing, for the openers and the tests.
  int GetState() const { return state_; }
  int GetPage() const { return page_; }
  int GetCursor() const { return cursor_; }
  int GetPageRow() const { return pageRow_; }
  int GetValue() const { return value_; }
  int GetKeyListTop() const { return keyListTop_; }
  int GetRowCount() const { return rowCount_; }
  int GetRowItem(int row) const { return row >= 0 && row < rowCount_ ? items_[row] : -1; }
  int GetConflictKey() const { return conflictKey_; }
  int GetConflictAction() const { return conflictAction_; }
  bool IsCheatAvailable() const { return cheatAvailable_ != 0; }

  CConfigBgZV& Background() { return bg_; }
  CConfigZV& Row(int i) { return rows_[i < 0 ? 0 : i % kConfigItemCount]; }
  CConfigSetZV& Panel() { return panel_; }
  CConfMsgWin& MessageWindow() { return msgWin_; }
  CCursorUDUi& UpDownCursor(int i) { return udCursors_[i & 1]; }
  CCursorLRUi& LeftRightCursor(int i) { return lrCursors_[i & 3]; }

 private:
  void BuildRowList();
  void RefreshAllValues();
  void RefreshKeyNames();
  void SetLowerHelp(const char* key, int occurrence);
  void SetRowHelp();
  void Layout();
  void Animate();
  void ListInput();
  void StepCheatNotice();
  void ReturnToList(bool resetHelp);
  void BeginVoiceReload();
  bool IsItemListed(int item) const;
  void ApplySettings();
  void PageInput();
  bool TakeCancel(bool resetHelp);
  void VolumePage();
  void VoicePage();
  void BindingPage();
  void KeyWaitPage();
  void KeyPromptedPage();
  void KeyDuplicatePage();
  void CameraPage();
  void DisplayPage();
  void LanguagePage();
  void ScreenPage();
  void ApplyScreenMode();
  void ScreenWaitPage();
  void ScreenDonePage();
  void CheatPage();
  void DefaultsPage();
  void MoveKeyRow(int row, int top);
  void AfterKeyMove();
  void StoreVolume(int row, int value);
  void StoreCamera(int row, int value);
  void StoreDisplay(int row, int value);
  int LoadDisplayValue(int row) const;
  int LoadCameraValue(int row) const;
  void StoreScreen(int row, int value);
  void SetScreenArrows(int type);
  void KeyCursorsBack();
  int PollNewKey();
  int PollNewPad();

  CConfigBgZV bg_;
  CConfigZV rows_[kConfigItemCount];
  CConfigSetZV panel_;
  CCursorUDUi udCursors_[2];
  CCursorLRUi lrCursors_[4];
  CConfMsgWin msgWin_;

  std::uint8_t active_ = 0;
  std::uint8_t online_ = 0;
  std::uint8_t fromPause_ = 0;
  std::int32_t rowCount_ = 0;
  std::int32_t items_[kConfigItemCount] = {};
  std::int32_t state_ = kConfigClosed;
  std::int32_t page_ = 0;
  std::int32_t cursor_ = 0;
  std::int32_t pageRow_ = 0;
  std::int32_t value_ = 0;
  std::int32_t keyListTop_ = 0;
  std::int32_t conflictKey_ = -1;
  std::int32_t conflictAction_ = -1;
  std::uint8_t cheatAvailable_ = 0;
  std::uint8_t languageAllowed_ = 1;
  std::int32_t languageAtOpen_ = 0;
  OptionsLipSyncHolder* lipSync_ = nullptr;
  std::int32_t screenTypeAtOpen_ = 0;
  std::int32_t screenSizeAtOpen_ = 0;
  // The key and pad button down at the last poll: a binding takes only a
  // newly pressed one, not the confirm key still held from the prompt.
  std::int32_t lastKeyDown_ = -1;
  std::int32_t lastPadDown_ = -1;
};

ConfigScreen* GetConfigScreen();
bool ConfigScreenIsOpen();
void ConfigScreenSetFromPause(bool on);
