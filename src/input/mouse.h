#pragma once
// The mouse: three buttons as small state machines, drag directions of the
// held left and right buttons, the wheel as an up or down step, and the
// pointer mapped into the 960 by 544 virtual screen and into touch reports.
#include <cstdint>

// Button states.
enum MouseButtonState : int32_t {
  kMouseUp = 0,
  kMousePressed = 1,
  kMouseHeld = 2,
  kMouseReleased = 3,
};

// Wheel states.
inline constexpr int32_t kWheelForward = 4;
inline constexpr int32_t kWheelBack = 5;

// Drag codes: 0 none, 1 up, 2 down, 3 left, 4 right, 5 up-left, 6 up-right,
// 7 down-left, 8 down-right, 9 the drag has just ended.
inline constexpr int32_t kDragEnded = 9;

// Drag amount directions.
enum MouseDragDir : int { kDragUp = 0, kDragDown = 1, kDragLeft = 2, kDragRight = 3 };

// Record 0 belongs to the left button, record 1 to the right one.
struct MouseRecord {
  int32_t motionX = 0;
  int32_t motionY = 0;
  int32_t pointerX = 0;
  int32_t pointerY = 0;
  int32_t pressX = 0;  // pointer position when the button went down; 0 while up
  int32_t pressY = 0;
};

// Mouse button messages over the window frame (the non-client area).
enum class NonClientMouse : int {
  LeftDown = 0,
  LeftUp,
  LeftDoubleClick,
  RightDown,
  RightUp,
  RightDoubleClick,
  MiddleDown,
  MiddleUp,
  MiddleDoubleClick,
};

void MouseInit();
void MouseShutdown();
// The window became active (1, 2) or inactive (0).
void MouseActivate(int activationState);
// Pointer position in client pixels, reported by the window code.
void SetPointerPosition(int32_t x, int32_t y);
void OnNonClientMouse(NonClientMouse message);
void CountDownMouseBlocks();
void PollMouse();
void ResetMouseState();
void SetMouseBlock(int32_t frames);
bool IsMouseOff();

// The per-frame steps around PollMouse, in the order the frame runs them.
void LatchFramePointer();  // frame pointer = reported pointer
void CountDownMouseOff();  // mouse-off counter; the flag clears at 0
// Switches the mouse off while input is suspended, back on when resumed
// unless a block is still counting.
void SetMouseSuspended(bool suspended);

// Readers; each 0 (false) while the mouse is off.
int32_t MouseMiddleState();
int32_t MouseWheelState();
int32_t MouseLeftState();
int32_t MouseRightState();
int32_t MouseLeftDragCode();
int32_t MouseLeftDragAmount(int dir);
bool GetMouseRecord(MouseRecord* out, int n);
bool GetMouseRecordGated(MouseRecord* out, int n);

// Raw values for the keyboard and pad poll.
int32_t MouseRightRawState();
int32_t MouseRightDragCodeRaw();
bool IsRightClickBlocked();  // a right down or double-click block is counting

// Pointer mapping.
struct PointerTarget {
  float width;
  float height;
  float scale;
  int32_t button;  // 2 selects the right button's record, anything else the left
};

// One touch report: 22 words, floats except where noted.
union TouchWord {
  float f;
  int32_t i;
};
struct TouchReport {
  TouchWord w[22];
};
static_assert(sizeof(TouchReport) == 88);

// (x, y) in client pixels to (u, v) in 0..1 over the picture; either out may be null.
void MapMouseToVirtualScreen(float* u, float* v, float x, float y);
// The frame's pointer in a target space: out receives x, y and 1.0.
bool MapPointerToTarget(float out[3], int count, const PointerTarget& target);
int32_t MapPointerToScreen(int mode, TouchReport* reports, int count, int32_t button);
int32_t MapPointerToScreenEx(int mode, TouchReport* reports, int count, const PointerTarget& target);
int32_t PointerToTouchReports(int mode, TouchReport* reports, int count, const PointerTarget& target);
int32_t PointerToTouchReportsRaw(int mode, TouchReport* reports, int count, int32_t button);
