#pragma once
// A scripted input backend: keys, mouse and pad are set by the caller frame
// by frame, with no SDL device behind them. Tests and the whole-game harness
// install it with SetInputBackend and drive recorded input through the real
// input layer.
#include <cstdint>

#include "platform/input/input_device.h"

class ScriptedInput final : public InputBackend {
 public:
  // --- what the script sets -------------------------------------------------
  void SetKey(int code, bool down);  // codes outside 0..255 are ignored
  void ReleaseAllKeys();
  // Motion and wheel add up until the next mouse read consumes them.
  void MoveMouse(int dx, int dy);
  void TurnWheel(int notches);                   // positive: away from the user
  void SetMouseButton(int button, bool down);    // 0 left, 1 right, 2 middle, 3-7
  void ConnectPad(const PadDeviceState& state);  // the packet number is kept by the script
  void DisconnectPad();

  // Failure switches: the keyboard refuses acquisition; the mouse answers
  // "input lost" to the next n reads and to the next m acquisitions
  // (m < 0: to every acquisition).
  bool keyboardFails = false;
  int mouseReadsLost = 0;
  int mouseAcquiresLost = 0;
  // The window's foreground state as the mouse sees it.
  bool foreground = true;

  // --- what the script can check --------------------------------------------
  int keyboardAcquires = 0;
  int mouseAcquires = 0;
  int padReads = 0;

  // --- InputBackend -----------------------------------------------------------
  bool KeyboardOpen() override;
  void KeyboardClose() override;
  bool KeyboardAcquire() override;
  void KeyboardUnacquire() override;
  bool KeyboardRead(uint8_t state[256]) override;
  bool MouseOpen() override;
  void MouseClose() override;
  DeviceResult MouseAcquire() override;
  void MouseUnacquire() override;
  DeviceResult MouseRead(MouseDeviceState* out) override;
  bool PadOpen() override;
  void PadClose() override;
  bool PadRead(uint32_t user, PadDeviceState* out) override;

 private:
  uint8_t keys_[256] = {};
  MouseDeviceState mouse_;
  bool mouseOpen_ = false;
  bool mouseAcquired_ = false;
  bool padConnected_ = false;
  PadDeviceState pad_;
};

// Installs a scripted backend for the lifetime of this object and puts the
// previous one back afterwards.
class ScopedScriptedInput {
 public:
  ScopedScriptedInput();
  ~ScopedScriptedInput();
  ScopedScriptedInput(const ScopedScriptedInput&) = delete;
  ScopedScriptedInput& operator=(const ScopedScriptedInput&) = delete;
  ScriptedInput& operator*() { return input_; }
  ScriptedInput* operator->() { return &input_; }

 private:
  ScriptedInput input_;
  InputBackend* previous_;
};
