#pragma once
// Answers the notify window from a test: while it lives, the window reads
// the buttons the test hands to Tick as the frame's newly pressed ones. The
// window starts and ends idle, and reads the game's pad layer again after.
#include "gamedata/pad_layer.h"
#include "input/input.h"
#include "ui/notify_window.h"

class NotifyScript {
 public:
  NotifyScript() {
    NotifyWinResetForTest();
    SetNotifyWinPadSource(Pressed);
  }
  ~NotifyScript() {
    NotifyWinResetForTest();
    SetNotifyWinPadSource(GetPadTrigger);
  }
  NotifyScript(const NotifyScript&) = delete;
  NotifyScript& operator=(const NotifyScript&) = delete;

  // One tick of the window with these buttons newly pressed.
  void Tick(ButtonMask buttons = 0) {
    next_ = buttons;
    NotifyWinTick();
    next_ = 0;
  }

 private:
  static ButtonMask Pressed() { return next_; }
  static inline ButtonMask next_ = 0;
};
