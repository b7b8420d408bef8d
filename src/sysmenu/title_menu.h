#pragma once
// The title menu: six entries (story, multiplayer, gallery, add-on contents,
// options, end) on the title window, the two-entry multiplayer sub-menu
// (multiplayer, ranking) and the add-on content menu in which each mounted
// add-on package is switched ON or OFF. One global TitleMenu holds the window,
// the add-on menu and the menu's own state; the title scene opens, steps,
// updates and draws it and reads the choice once it has finished.
//
// Story, multiplayer and gallery first pass through the slot load of the save
// flow (the slot screen); an empty slot starts a new game where new games are
// allowed. A slot whose file exists but cannot be read is never written over:
// the player is told and the main menu returns.
#include <cstdint>

#include "core/math.h"
#include "ui/layout_widget.h"

struct CatSlot;

enum TitleMainEntry : int {
  kTitleEntryStory = 0,
  kTitleEntryMulti = 1,
  kTitleEntryGallery = 2,
  kTitleEntryAddOns = 3,
  kTitleEntryOptions = 4,
  kTitleEntryEnd = 5,
};
constexpr int kTitleMainEntries = 6;
constexpr int kTitleMultiEntries = 2;  // 0 multiplayer, 1 ranking
constexpr int kTitleAddOnEntries = 3;

// Screens of the named rectangles: the title menu and the add-on menu.
constexpr int kTitleRectScreen = 0;
constexpr int kAddOnRectScreen = 15;

// The package and the game variable of each add-on entry.
const char* TitleAddOnPackage(int entry);
const char* TitleAddOnVariable(int entry);
// Whether the entry's package is mounted (false outside 0-2).
bool IsTitleAddOnAvailable(int entry);

// The sounds and voices the title plays; tests put recorders in their place.
struct TitleSoundOps {
  std::int32_t (*play_bgm)(const char* name, std::int32_t fadeIn);
  std::int32_t (*stop_bgm)(const char* name, std::int32_t fadeOut);
  bool (*is_bgm_playing)();
  std::int32_t (*play_se)(int cue);  // system sound of the system bank
  std::int32_t (*play_voice)(int row);
  bool (*is_voice_finished)();
  void (*stop_voice)();
};
// Null puts the game's sound layer back; returns the previous table.
const TitleSoundOps* SetTitleSoundOps(const TitleSoundOps* ops);
const TitleSoundOps& TitleSound();

// System sound cues of the menus.
constexpr int kTitleSeConfirm = 36;
constexpr int kTitleSeCancel = 29;
constexpr int kTitleSeCursor = 32;

// ---- the title window ----
class CTitleUiZV : public CMenuBaseUi {
 public:
  enum MotionState : int { kHidden = 0, kIn = 1, kIdle = 2, kConfirmed = 4, kMultiIn = 5 };

  void Init() override;
  void Release() override;
  using CMenuBaseUi::Load;
  void Load(const CatSlot* cat);  // "TITLE_MAIN"
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;

  void PlayMenuOn();
  void PlayMenuLoop(int entry);
  void OpenMulti(int sub);
  void PlayMultiOn(int sub);
  void PlayMultiLoop(int sub);
  void SetCursor(int entry) { entry_ = entry; }

  int GetMotionState() const { return state_; }
  int GetEntry() const { return entry_; }
  int GetSubEntry() const { return sub_; }
  // The key and occurrence of the last motion started (tests, golden images).
  const char* GetMotionKey() const { return key_; }
  int GetMotionOccurrence() const { return occurrence_; }

 private:
  void Play(const char* key, int occurrence, bool loop, bool withMaterial);
  bool MotionEnded() const;

  const CatSlot* cat_ = nullptr;
  std::int32_t state_ = kHidden;
  std::int32_t entry_ = 0;
  std::int32_t sub_ = 0;
  const char* key_ = "";
  std::int32_t occurrence_ = 0;
};

// ---- the add-on menu's window of contents text ----
class CDlcMenuWin : public CMenuBaseUi {
 public:
  enum MotionState : int { kHidden = 0, kIn = 1, kLoop = 2, kOut = 3 };

  void Init() override;
  void Release() override;
  using CMenuBaseUi::Load;
  void Load(const CatSlot* cat);  // "DLC_WIN"
  void Update(float dt) override;
  void Animate() override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void PlayLoop();

  void SetContentsText(const char* text) { text_ = text; }
  const char* GetContentsText() const { return text_; }
  int GetMotionState() const { return state_; }

 private:
  void Play(const char* key, bool loop);
  bool MotionEnded() const;

  const CatSlot* cat_ = nullptr;
  std::int32_t state_ = kHidden;
  const char* text_ = nullptr;
};

// ---- the add-on menu ----
class CDlcMenuUi : public CMenuBaseUi {
 public:
  enum MotionState : int { kHidden = 0, kIn = 1, kIdle = 2, kOut = 3 };

  void Init() override;
  void Release() override;
  using CMenuBaseUi::Load;
  void Load(const CatSlot* cat);  // "TITLE_DLC" and its window "DLC_WIN"
  void Update(float dt) override;
  void Animate() override;  // carries the menu's input
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;

  // Takes the availability of each entry, shows the stored switches, plays In.
  void Open();
  void PlayMenuLoop();
  void SetSwitchDisplay(int entry, bool on);
  void SetContentsText(int entry);
  // Moves the cursor part to the cursor entry (before each draw).
  void PlaceCursor();

  int GetMotionState() const { return state_; }
  bool IsAvailable(int entry) const { return entry >= 0 && entry < kTitleAddOnEntries && available_[entry] != 0; }
  // Part scale of an entry's ON button as last shown (1 shown, 0 hidden, -1 never set).
  float GetShownSwitch(int entry) const { return entry >= 0 && entry < kTitleAddOnEntries ? shown_[entry] : -1.0f; }
  CDlcMenuWin& Window() { return win_; }

 private:
  void Play(const char* key, bool loop);
  bool MotionEnded() const;
  void Input();
  void MoveCursorTo(int entry);

  const CatSlot* cat_ = nullptr;
  std::int32_t state_ = kHidden;
  std::uint8_t available_[kTitleAddOnEntries] = {};
  float shown_[kTitleAddOnEntries] = {-1.0f, -1.0f, -1.0f};
  CDlcMenuWin win_;
};

// ---- the menu ----
class TitleMenu {
 public:
  enum State : int {
    kOpening = 0,
    kMain = 1,
    kMulti = 2,
    kAddOnMenu = 3,
    kAddOnSaveCheck = 4,
    kLoadStep = 5,
    kNewGameSave = 6,
    kLoadFailed = 7,  // the player is told the slot could not be read
    kMainConfirmed = 8,
    kSubConfirmed = 9,
    kFinishing = 10,
    kFinished = 11,
    kClosed = 12,
  };

  void Init();
  void Release();
  void Load(const CatSlot* cat);
  bool Open();
  void Close();
  // Ends a menu that waits for the player (the title's idle return).
  void Finish();
  void Step();
  void Update(float dt);
  void Draw();

  bool IsFinished() const { return state_ == kFinished; }
  // The main cursor, or -1 for the multiplayer entry.
  int GetChoice() const;
  // The sub-menu cursor when the main cursor is on multiplayer, else -1.
  int GetMultiChoice() const;

  bool IsActive() const { return active_; }
  int GetState() const { return state_; }
  int GetCounter() const { return counter_; }
  bool IsTitleCallPlayed() const { return titleCall_; }
  bool AreMenuVoicesOn() const { return menuVoices_; }
  CTitleUiZV& Window() { return window_; }
  CDlcMenuUi& AddOnMenu() { return addOns_; }

 private:
  void MainInput();
  void MultiInput();
  void AfterLoadStep(int result);
  void EnterLoadedState();
  void SetLowerHelp(const char* key, int occurrence);

  CTitleUiZV window_;
  CDlcMenuUi addOns_;
  bool active_ = false;
  std::int32_t state_ = kClosed;
  std::int32_t counter_ = 0;
  bool titleCall_ = false;
  bool menuVoices_ = false;
};

TitleMenu* GetTitleMenu();

// The cursors keep their places from one visit of the title to the next.
int GetTitleMainCursor();
int GetTitleMultiCursor();
int GetTitleAddOnCursor();
void SetTitleCursors(int main, int multi, int addOn);
