#pragma once
// The slot screen of the story saves: the fifty slots with their dates and
// descriptions; the player picks one to load (or, where new games are
// allowed, an empty one to start in) or deletes one. The slot load of the
// save flow opens it with the slot rows, waits until it has closed and reads
// the result and the cursor.
#include <cstdint>

#include "flow/save_files.h"  // SaveSlotInfo, kSaveSlotCount
#include "ui/common_ui.h"
#include "ui/cursor_widgets.h"

struct CatSlot;

constexpr int kSlotRowsVisible = 10;

// One row as the screen shows it.
struct SlotDisplay {
  char caption[256];  // "  <file> NN    <date>"
  char description[512];
  uint8_t exists;
};

class SaveLoadScreen {
 public:
  enum State : int32_t {
    kOpening = 0,
    kWaitIn = 1,
    kList = 2,
    kAskLoad = 3,
    kAskDelete = 4,
    kClosing = 5,
    kClosed = 6,
  };

  void Init();
  void Release();
  // The scroll bar and the cursor from the common UI cat.
  void Load(const CatSlot* commonCat);
  // Only while closed; the rows become the display records.
  bool Open(const SaveSlotInfo* infos, int count);
  void SetNewGameAllowed(bool on) { newGameAllowed_ = on; }
  bool IsNewGameAllowed() const { return newGameAllowed_; }
  bool IsClosed() const { return state_ == kClosed; }
  // 1 when a slot was confirmed (the slot is the cursor), 0 when cancelled.
  uint8_t GetResult() const { return result_; }
  int32_t GetState() const { return state_; }
  int GetCursor() const { return cursor_; }
  int GetTop() const { return top_; }
  int GetCount() const { return count_; }
  // The display record of slot i: its caption, description and exists flag.
  const SlotDisplay& GetRow(int i) const;

  void Update();
  void Draw();
  // Reads the slot files again (the save flow hands the rows to SetSlots).
  void Refresh();
  void SetSlots(const SaveSlotInfo* infos, int count);

 private:
  void Show();
  void Close();
  void Ask(const char* key, State next);
  void MoveUp();
  void MoveDown();
  void MovePageBack();
  void MovePageOn();
  void HandleOpening();
  void HandleWaitIn();
  void HandleList();
  void HandleAskLoad();
  void HandleAskDelete();
  void HandleClosing();
  void HandleClosed() {}
  void PlaceWidgets();
  void DrawTexts(const Mat44& view, const Mat44& proj);

  CSlideBUi scrollUi_;
  CSelectCur cursorUi_;
  int32_t state_ = kClosed;
  uint8_t result_ = 0;
  int cursor_ = 0;
  int top_ = 0;
  int count_ = kSaveSlotCount;
  SlotDisplay rows_[kSaveSlotCount] = {};
  bool newGameAllowed_ = false;
};

SaveLoadScreen* GetSaveLoadScreen();
// The screen as the save flow reaches it (registered by the system menus).
extern const SaveLoadScreenOps kSaveLoadScreenOps;
