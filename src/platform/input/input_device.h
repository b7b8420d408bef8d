#pragma once
// Input devices as the game's input layer sees them: a 256-entry keyboard
// state indexed by the key codes that the key configuration stores, a mouse
// with relative motion, wheel and eight buttons, and the state of game pad 0.
//
// The devices are reached through one backend. The default backend reads the
// real devices through SDL; tests and the whole-game harness install a
// scripted backend (scripted_input.h) that needs no SDL at all.
#include <cstdint>

// Result of a mouse device call. InputLost is the answer that asks the caller
// to acquire the device again.
enum class DeviceResult : int { Ok = 0, InputLost = 1, NotAcquired = 2, Failed = 3 };

// One frame of the mouse device: motion since the previous read (x, y), wheel
// motion (z, 120 units per notch, positive away from the user) and eight
// button bytes (bit 7 set = pressed; 0 left, 1 right, 2 middle, 3-7 extra).
struct MouseDeviceState {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  uint8_t buttons[8] = {};
};

// Button bits of PadDeviceState::buttons.
enum PadButtonBits : uint16_t {
  kPadDpadUp = 0x0001,
  kPadDpadDown = 0x0002,
  kPadDpadLeft = 0x0004,
  kPadDpadRight = 0x0008,
  kPadStart = 0x0010,
  kPadBack = 0x0020,
  kPadLeftThumb = 0x0040,
  kPadRightThumb = 0x0080,
  kPadLeftShoulder = 0x0100,
  kPadRightShoulder = 0x0200,
  kPadA = 0x1000,
  kPadB = 0x2000,
  kPadX = 0x4000,
  kPadY = 0x8000,
};

// State of a game pad. Triggers run 0..255, thumbs -32768..32767 with y
// positive upwards. The packet number changes whenever the state changes.
struct PadDeviceState {
  uint32_t packet = 0;
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0;
  uint8_t rightTrigger = 0;
  int16_t thumbLX = 0;
  int16_t thumbLY = 0;
  int16_t thumbRX = 0;
  int16_t thumbRY = 0;
};

class InputBackend {
 public:
  virtual ~InputBackend() = default;

  // Keyboard: open/close the device; acquire before reading. Read fills 256
  // bytes (0x80 = down) and answers false when the keyboard cannot be read.
  virtual bool KeyboardOpen() = 0;
  virtual void KeyboardClose() = 0;
  virtual bool KeyboardAcquire() = 0;
  virtual void KeyboardUnacquire() = 0;
  virtual bool KeyboardRead(uint8_t state[256]) = 0;

  // Mouse: only readable while acquired, and it can only be acquired while
  // the game window is in the foreground.
  virtual bool MouseOpen() = 0;
  virtual void MouseClose() = 0;
  virtual DeviceResult MouseAcquire() = 0;
  virtual void MouseUnacquire() = 0;
  virtual DeviceResult MouseRead(MouseDeviceState* out) = 0;

  // Pads: open/close the pad service; Read answers false (and an empty state)
  // when no pad is connected at that user index.
  virtual bool PadOpen() = 0;
  virtual void PadClose() = 0;
  virtual bool PadRead(uint32_t user, PadDeviceState* out) = 0;
};

// The backend in use; never null (the SDL one unless another was installed).
InputBackend& GetInputBackend();
// Installs a backend; null goes back to the SDL one. The caller keeps the
// backend alive while it is installed.
void SetInputBackend(InputBackend* backend);
