/*
 * Plays the part of the input devices from state held in memory. The script's setters change that
 * state, and the backend calls copy it out under the acquire and loss rules of a real mouse. Keys,
 * buttons and pad state persist until changed, whereas mouse motion and wheel are used up by a
 * successful read. The mouse has to be opened, then acquired, before it can be read.
 */
#include "platform/input/scripted_input.h"

#include <cstring>

void ScriptedInput::SetKey(int code, bool down) {
  if (code < 0 || code > 255) return;
  keys_[code] = down ? 0x80 : 0;
}

void ScriptedInput::ReleaseAllKeys() { std::memset(keys_, 0, sizeof keys_); }

void ScriptedInput::MoveMouse(int dx, int dy) {
  mouse_.x += dx;
  mouse_.y += dy;
}

void ScriptedInput::TurnWheel(int notches) { mouse_.z += notches * 120; }

void ScriptedInput::SetMouseButton(int button, bool down) {
  if (button < 0 || button > 7) return;
  mouse_.buttons[button] = down ? 0x80 : 0;
}

void ScriptedInput::ConnectPad(const PadDeviceState& state) {
  padConnected_ = true;
  pad_ = state;
}

void ScriptedInput::DisconnectPad() {
  padConnected_ = false;
  pad_ = PadDeviceState{};
}

bool ScriptedInput::KeyboardOpen() { return true; }
void ScriptedInput::KeyboardClose() {}

bool ScriptedInput::KeyboardAcquire() {
  ++keyboardAcquires;
  return !keyboardFails;
}

void ScriptedInput::KeyboardUnacquire() {}

bool ScriptedInput::KeyboardRead(uint8_t state[256]) {
  if (keyboardFails) return false;
  std::memcpy(state, keys_, sizeof keys_);
  return true;
}

bool ScriptedInput::MouseOpen() {
  mouseOpen_ = true;
  return true;
}

void ScriptedInput::MouseClose() {
  mouseOpen_ = false;
  mouseAcquired_ = false;
}

DeviceResult ScriptedInput::MouseAcquire() {
  ++mouseAcquires;
  if (!mouseOpen_) return DeviceResult::Failed;
  // Scripted losses come before the foreground test. With 2 the next two calls lose and the third
  // goes on; a negative count is not reduced, so it lasts until the script resets it.
  if (mouseAcquiresLost != 0) {
    if (mouseAcquiresLost > 0) --mouseAcquiresLost;
    return DeviceResult::InputLost;
  }
  if (!foreground) return DeviceResult::NotAcquired;
  mouseAcquired_ = true;
  return DeviceResult::Ok;
}

void ScriptedInput::MouseUnacquire() { mouseAcquired_ = false; }

DeviceResult ScriptedInput::MouseRead(MouseDeviceState* out) {
  *out = MouseDeviceState{};
  if (!mouseOpen_ || !mouseAcquired_) return DeviceResult::NotAcquired;
  // A loss also drops the acquisition, so the caller must acquire again before reading. Pending
  // motion is kept for the next successful read.
  if (mouseReadsLost > 0 || !foreground) {
    if (mouseReadsLost > 0) --mouseReadsLost;
    mouseAcquired_ = false;
    return DeviceResult::InputLost;
  }
  *out = mouse_;
  // Motion is relative: a read consumes it, as a device would.
  mouse_.x = mouse_.y = mouse_.z = 0;
  return DeviceResult::Ok;
}

bool ScriptedInput::PadOpen() { return true; }
void ScriptedInput::PadClose() {}

bool ScriptedInput::PadRead(uint32_t user, PadDeviceState* out) {
  ++padReads;
  *out = PadDeviceState{};
  // Only user 0 exists; any other index gets the empty state.
  if (user != 0 || !padConnected_) return false;
  *out = pad_;
  return true;
}

// The previous backend is fetched before the new one replaces it.
ScopedScriptedInput::ScopedScriptedInput() : previous_(&GetInputBackend()) { SetInputBackend(&input_); }

// Nested scopes must end in reverse order, or a destroyed backend could be put back.
ScopedScriptedInput::~ScopedScriptedInput() { SetInputBackend(previous_); }
