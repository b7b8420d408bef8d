#pragma once
// The setup screen's pop-up list of what the player has on hand: the owned
// item kinds, where the player sets how many of each to carry into quests
// (into one of the ten quest item slots), and the upgrade codes in stock,
// which are only browsed. The setup screen opens it with SELECT and runs it
// until it has closed.
#include <cstdint>

#include "storymenu/setup_widgets.h"

// A widget of the list: one layout of the setup parts group, motions by name
// and occurrence (the frame's and rows' loops come twice).
class ItemListWidget : public SetupWidget {
 public:
  int GetPhase() const { return phase_; }

 protected:
  void Play(const char* name, int occurrence, bool loop, bool material);
  std::int32_t phase_ = 0;
};

// The list frame ("ITEM_WIN"); it also places and draws the shared scroll bar.
class CItemListWin : public ItemListWidget {
 public:
  static constexpr int kRows = 8;
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  // Loop 0 while the items are shown, 1 while the codes are.
  void SetLoopVariant(int variant);
  void SetScrollBar(int count);
  void SetScrollRow(int top);
  Vec4 RowAnchor(int i) const;
  bool IsScrollUsed() const { return scrollUsed_; }
  int GetLoopVariant() const { return variant_; }

 private:
  std::int32_t variant_ = 0;
  bool scrollUsed_ = false;
};

// The page arrows ("ITEM_LR").
class CItemListLR : public ItemListWidget {
 public:
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void Flash(bool right);
};

// The arrows around the edited quantity ("ITEM_VAL").
class CItemListVal : public ItemListWidget {
 public:
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void Flash(bool right);
};

// One list row ("ITEM_CUR"): icon, name, count and the slot badge.
class CItemListMoji : public ItemListWidget {
 public:
  void Init() override;
  void Update(float dt) override;
  void Draw(const Mat44& view, const Mat44& proj) override;
  bool In() override;
  bool Out() override;
  void Off() { phase_ = 0; }
  void PlayLoop();
  void SetCursor(bool on);
  void SetIcon(int entry);
  // The picture of slot number n (1 to 10) beside kind `kind`; hidden for
  // n below 1 or no kind.
  void SetSlotBadge(int n, int kind);
  // Where the quantity editor stands on this row.
  Vec4 EditorPos() const;

  void SetCodePage(bool on) { codePage_ = on; }
  void SetEntry(int entry) { entry_ = entry; }
  void SetValues(int carried, int owned) {
    value1_ = carried;
    value2_ = owned;
  }
  void SetValue1(int v) { value1_ = v; }
  int GetEntry() const { return entry_; }
  int GetValue1() const { return value1_; }
  int GetValue2() const { return value2_; }
  bool IsCursor() const { return cursor_; }
  int GetBadge() const { return badge_; }
  int GetIconCell() const { return iconCell_; }

 private:
  bool cursor_ = false;
  bool codePage_ = false;
  std::int32_t entry_ = -1;
  std::int32_t value1_ = 0;
  std::int32_t value2_ = 0;
  std::int32_t badge_ = 0;
  std::int32_t iconCell_ = -1;
};

enum ItemListMode : int {
  kItemListBrowse = 0,
  kItemListToCodes = 1,
  kItemListEdit = 2,
  kItemListCodes = 3,
  kItemListToItems = 4,
};

class ItemList {
 public:
  enum State : int { kStarted = 0, kRunning = 1, kOpening = 2, kCloseRequested = 3, kClosing = 4, kClosed = 5 };
  static constexpr int kRows = CItemListWin::kRows;

  void Init();
  void Release();
  void LoadAssets();
  // False when the list is already open.
  bool Open();
  void Close();
  void Logic();
  void Update(float dt);
  void Draw(const Mat44& view, const Mat44& proj);
  bool IsActive() const { return active_; }

  int GetMode() const { return mode_; }
  int GetState() const { return state_; }
  bool IsCodePage() const { return codePage_ != 0; }
  int GetCursor() const { return codePage_ ? codeCursor_ : itemCursor_; }
  int GetTop() const { return codePage_ ? codeTop_ : itemTop_; }
  int GetCount() const { return codePage_ ? codeCount_ : itemCount_; }
  int GetEditValue() const { return editValue_; }
  const CItemListWin& Frame() const { return frame_; }
  const CItemListVal& Editor() const { return editor_; }
  const CItemListMoji& Row(int i) const { return rows_[i]; }
  const char* GetHelpText() const { return help_; }

 private:
  void Fill(int cursor, int top);
  void PlaceRows();
  void SwitchRows(int count);
  void BrowseStep();
  void EditStep();
  void CodeStep();
  // Pointer, bar and pad movement over the shown page; true when it moved.
  bool Move(int* cursor, int* top, int count);
  void TurnTo(bool codes);
  void RestoreRowValues();
  void SetHelp(const char* text);
  int CursorKind() const;
  int EditLimit() const;

  CItemListWin frame_;
  CItemListLR arrows_;
  CItemListVal editor_;
  CItemListMoji rows_[kRows];
  bool active_ = false;
  std::int32_t mode_ = kItemListBrowse;
  std::int32_t state_ = kClosed;
  std::int32_t turn_ = 0;
  std::uint8_t codePage_ = 0;
  std::int32_t itemCursor_ = 0, codeCursor_ = 0;
  std::int32_t itemTop_ = 0, codeTop_ = 0;
  std::int32_t itemCount_ = 0, codeCount_ = 0;
  std::int32_t editValue_ = 0;
  char help_[256] = {};
};
