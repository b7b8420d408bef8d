#pragma once
// Keyboard, game pad and the mouse buttons turned into one per-player record
// of button words (held, newly pressed, auto-repeated, released) and two
// analog sticks, sampled once per frame after the picture is presented.
#include <cstdint>

#include "core/math.h"
#include "platform/input/input_device.h"

// Button bits. Actions 0 to 11 of the key configuration produce 1 << action.
using ButtonMask = uint32_t;
enum ButtonBits : ButtonMask {
  kButtonSelect = 0x1,
  kButtonStart = 0x2,
  kButtonUp = 0x4,
  kButtonRight = 0x8,
  kButtonDown = 0x10,
  kButtonLeft = 0x20,
  kButtonL1 = 0x40,
  kButtonR1 = 0x80,
  kButtonTriangle = 0x100,
  kButtonCircle = 0x200,
  kButtonCross = 0x400,
  kButtonSquare = 0x800,
};

// Numbered inputs of a game pad, as the pad mapping stores them.
enum PadInput : int32_t {
  kPadInBack = 0,
  kPadInStart = 1,
  kPadInDpadUp = 2,
  kPadInDpadRight = 3,
  kPadInDpadDown = 4,
  kPadInDpadLeft = 5,
  kPadInLeftShoulder = 6,
  kPadInRightShoulder = 7,
  kPadInLeftThumb = 8,
  kPadInRightThumb = 9,
  kPadInY = 10,
  kPadInB = 11,
  kPadInA = 12,
  kPadInX = 13,
  kPadInLeftUp = 14,     // left thumb y above the threshold
  kPadInLeftDown = 15,   // left thumb y below minus the threshold
  kPadInLeftLeft = 16,   // left thumb x below minus the threshold
  kPadInLeftRight = 17,  // left thumb x above the threshold
  kPadInRightUp = 18,
  kPadInRightDown = 19,
  kPadInRightLeft = 20,
  kPadInRightRight = 21,
  kPadInLeftTrigger = 22,   // left trigger above 100
  kPadInRightTrigger = 23,  // right trigger above 100
  kPadInNone = 24,
};
inline constexpr int kPadInputCount = 24;
inline constexpr int kActionCount = 20;
inline constexpr int kPlayerCount = 4;

// A game pad as one player's record holds it.
class CXInputPad {
 public:
  virtual ~CXInputPad() = default;

  PadDeviceState state;    // the last read
  uint32_t userIndex = 0;  // which pad this record reads
  uint8_t connected = 0;
  // Pad mapping: for each action two pad inputs (kPadInNone = none).
  int32_t mapping[kActionCount][2] = {};
};

struct PlayerInputState {
  ButtonMask held = 0;
  ButtonMask triggered = 0;
  ButtonMask repeat = 0;
  ButtonMask fastRepeat = 0;
  ButtonMask released = 0;
  // Sticks: 128 centre; 0 full left/up, 255 full right/down. The right stick
  // of a pad reaches 64 and 191 at full deflection, a mouse drag 0 and 255.
  uint8_t leftX = 128;
  uint8_t leftY = 128;
  uint8_t menuMode = 0;  // when set the left stick also makes the direction bits
  uint8_t rightX = 128;
  uint8_t rightY = 128;
  CXInputPad pad;
  uint8_t suspended = 0;  // record 0's flag is the engine's input-suspended flag
};

// The four records (the pad user index is the record number); only the
// current player's record (0) is polled.
PlayerInputState* GetPlayerInputStates();

void InputInit();
void InputShutdown();

// One poll of record s with the current frame step (frames advance by its
// integer part, at least 1).
void PollInput(PlayerInputState& s, float frameStep);

// The whole input step of a frame, called once right after the picture is
// presented: the pointer position of the frame, the mouse poll, the mouse-off
// and block counters, then the keyboard and pad poll of the current player,
// with the engine's current frame step (or the one given).
void PollFrameInput();
void PollFrameInput(float frameStep);

// True when the key (a key-configuration code) was down at the frame's poll;
// codes outside 1..255 never are.
bool IsFrameKeyDown(uint32_t code);

// Words of record 0; 0 while input is suspended.
ButtonMask InputHeld();
ButtonMask InputTriggered();
ButtonMask InputRepeat();
ButtonMask InputFastRepeat();
ButtonMask InputReleased();
// Frames the masked buttons have been held (the smallest among them).
int32_t GetHoldFrames(ButtonMask mask);
// Stick 0 (left) or 1 (right) of record 0 outside the dead zone (0..255):
// true with x and y in out (-1..1, the right stick -2..2).
bool ReadStick(Vec4* out, int stick, int deadZone);

void SetInputOption(uint8_t menuMode);
uint8_t GetInputOption();
void SetInputSuspended(bool suspended);
bool IsInputSuspended();
// Sets all four lock flags. The third keeps a right click from acting as
// circle, the fourth keeps the wheel from acting as up and down.
void SetInputLock(bool locked);
bool IsInputLocked();

// Decodes the pad's state into the 24 pad inputs (down[i]) and the analog
// amounts 0..1 of the eight thumb inputs (amount[i - 14]).
void DecodePadInputs(const PadDeviceState& pad, bool down[kPadInputCount], float amount[8]);
