#pragma once
// A game pad made in software: an SDL virtual controller that the SDL input
// backend finds like a real pad. It lets runs without a pad (headless tests,
// demos) drive the real pad path, hot-plug included.
#include "platform/input/input_device.h"

class VirtualPad {
 public:
  VirtualPad() = default;
  ~VirtualPad();
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  // Plugs the pad in; false (logged) when SDL cannot make one.
  bool Attach();
  // Unplugs it; nothing when it is not attached.
  void Detach();
  bool IsAttached() const { return joystick_ != nullptr; }
  // Sets buttons, triggers and thumbs (the packet number is not used).
  bool Set(const PadDeviceState& state);

 private:
  void* joystick_ = nullptr;
  int instanceId_ = -1;
};
