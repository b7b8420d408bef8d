#pragma once
// The room's command menu: seven buttons in a column on the left of the room
// page. It owns the cursor, the open-choose-close sequence and the one item
// only the room's host may take (the room's settings, item 4); the room reads
// the item taken and decides what it opens.
#include <cstdint>

#include "ui/easy_ui_3d.h"

struct CatSlot;

namespace net {

class RoomCommandMenu {
 public:
  static constexpr int kButtonCount = 7;
  // The item a non-host is refused.
  static constexpr int kHostItem = 4;
  // The buttons' pointer rectangles ("menu_01".."menu_07") on menu screen 13.
  static constexpr int kRectScreen = 13;
  // GetResult when the menu was left with back.
  static constexpr int kCancelled = 8;

  enum State : int { kIdle = 0, kDecided = 2, kStateCancelled = 8 };
  enum Phase : int { kOpening = 0, kChoosing = 1, kDecidedLeaving = 2, kClosing = 3, kDecidedKept = 4, kFinished = 5 };

  void Init();
  void Release();
  // The seven buttons from layout "MENU" of the room's UI group, each with
  // its own label set; the host flag is this machine's standing at load.
  void Load(const CatSlot* cat, bool host, bool variant = false);
  void SetHost(bool host) { host_ = host; }

  void Open();
  void Reopen();
  void Update(float step);
  // One frame of the phase machine with the pad's newly pressed and
  // repeating buttons.
  void Step(std::uint32_t trigger, std::uint32_t repeat);
  void Resume() { phase_ = kChoosing; }
  void ShowCursor();
  void HideCursor();
  void CloseAll();
  void Draw();

  bool IsFinished() const { return phase_ == kFinished; }
  bool IsChoosing() const { return phase_ == kChoosing; }
  // The taken item + 1 (1-7), or 8 when the menu was left with back.
  int GetResult() const;

  int phase() const { return phase_; }
  int state() const { return state_; }
  int cursor() const { return cursor_; }
  bool host() const { return host_; }
  bool loaded() const { return loaded_; }
  const CEasyUIBase3D& button(int i) const { return buttons_[i]; }
  // The last system cue the menu played (-1 none since Open).
  int last_cue() const { return last_cue_; }

 private:
  void MoveCursor(int to);
  void Choose(std::uint32_t trigger, std::uint32_t repeat);
  void Cue(int cue);

  CEasyUIBase3D buttons_[kButtonCount];
  std::uint8_t kinds_[kButtonCount] = {};
  int count_ = 0;
  bool loaded_ = false;
  bool host_ = false;
  bool variant_ = false;
  int state_ = kIdle;
  int cursor_ = 0;
  int phase_ = kFinished;
  int last_cue_ = -1;
};

}  // namespace net
