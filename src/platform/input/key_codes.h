#pragma once
// Keyboard key codes: the numbers under which the key configuration stores
// keys (they are part of the save format) and the index of a key in the
// 256-entry keyboard state. One table maps each named code to its key.
#include <cstdint>

// The key codes the game's default bindings use.
enum KeyCode : uint8_t {
  kKeyEscape = 0x01,
  kKeyBackspace = 0x0E,
  kKeyTab = 0x0F,
  kKeyQ = 0x10,
  kKeyW = 0x11,
  kKeyE = 0x12,
  kKeyR = 0x13,
  kKeyI = 0x17,
  kKeyO = 0x18,
  kKeyEnter = 0x1C,
  kKeyA = 0x1E,
  kKeyS = 0x1F,
  kKeyD = 0x20,
  kKeyK = 0x25,
  kKeyL = 0x26,
  kKeySpace = 0x39,
  kKeyF1 = 0x3B,
  kKeyF2 = 0x3C,
  kKeyF10 = 0x44,
  kKeyPad7 = 0x47,
  kKeyPad8 = 0x48,
  kKeyPad4 = 0x4B,
  kKeyPad5 = 0x4C,
  kKeyPad6 = 0x4D,
  kKeyPad1 = 0x4F,
  kKeyPad2 = 0x50,
  kKeyPad0 = 0x52,
  kKeyPadPoint = 0x53,
  kKeyF11 = 0x57,
  kKeyF12 = 0x58,
  kKeyPadEnter = 0x9C,
  kKeyUp = 0xC8,
  kKeyLeft = 0xCB,
  kKeyRight = 0xCD,
  kKeyDown = 0xD0,
};

// Number of key codes that have a name (and a key that produces them).
inline constexpr int kNamedKeyCodeCount = 107;

// Display name of a key code, or null when the code has no name (or lies
// outside 0..255).
const char* KeyCodeName(int code);

// The named key codes in table order (kNamedKeyCodeCount entries).
const uint8_t* NamedKeyCodes();
