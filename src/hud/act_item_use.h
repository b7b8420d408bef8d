#pragma once
// The item-use window: a carousel of five pictures of the quest item bag
// (the middle one is the item that would be used) with its name and count.
// Two buttons turn it, a third uses the middle item, SELECT closes it. It only
// chooses; the HUD's glue uses the chosen slot once the window has closed.
#include <cstdint>

#include "ui/easy_ui_3d.h"

enum ItemUseOpenState : std::int16_t {
  kItemUseClosed = -1,
  kItemUseOpening = 0,
  kItemUseWaiting = 1,
  kItemUseTurningRight = 2,
  kItemUseTurningLeft = 3,
  kItemUseUsing = 4,
  kItemUseClosing = 5,
  kItemUseDone = 6,
};

// The item id of a quest item slot (its item kind + 1; 0 when empty) and its
// count; 0 outside slots 0-9.
std::int32_t GetItemSlotItem(int slot);
std::int32_t GetItemSlotItemCount(int slot);
// The display name of an item id.
const char* GetItemName(std::int32_t itemId);

class CActItemUse_UI : public CEasyUIBase3DInText {
 public:
  void Reset();
  void Shutdown();
  void LoadLayout();
  void LoadMotions(const CatSlot* cat, const char* prefix) override;
  bool Open();
  std::int16_t Logic();
  int Close();
  void DrawAll();
  void Step();
  // What the buttons do while the window waits: turn one slot (left: the
  // next slot comes to the middle), use the middle item, close.
  void TurnLeft();
  void TurnRight();
  void UseMiddle();
  void CloseBySelect();
  void PlayMoveLeft() { PlayMotion(0, 8, 1.0f, -1); }
  void PlayMoveRight() { PlayMotion(0, 9, 1.0f, -1); }
  bool IsOpen() const { return state_ != kItemUseClosed && state_ != kItemUseDone; }
  bool IsClosedOrClosing() const {
    return state_ == kItemUseClosed || state_ == kItemUseDone || state_ == kItemUseClosing;
  }
  std::int16_t GetState() const { return state_; }
  std::int16_t VisibleSlot(int p) const { return p >= 0 && p < 5 ? visible_[p] : -1; }
  std::int16_t GetCount() const { return count_; }
  std::int16_t GetOutcome() const { return outcome_; }
  // The count text the last draw showed ("" when none).
  const char* CountText() const { return countText_; }
  void ArrangeSlots();

 private:
  void ShowPictures();
  std::int16_t visible_[5] = {};
  std::int16_t count_ = 0;
  std::int16_t state_ = kItemUseClosed;
  std::int16_t result_ = 0;
  std::int16_t outcome_ = 0;
  std::int16_t namePart_ = -1;
  std::int16_t countPart_ = -1;
  LayoutMotionEntry moves_[2];
  char countText_[16] = {};
};
CActItemUse_UI& GetActItemUse();
