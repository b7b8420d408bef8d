#pragma once
// The game-side pad layer: player 0's button words of the frame copied into
// the menu pad record (`PadState`) and into the field pad record that the
// characters read, which in-quest windows can partly block and the party code
// can freeze. Filled once per frame by the game-system task, after every
// scene, so scenes read the words of the previous frame.
#include <cstdint>

#include "core/math.h"
#include "input/input.h"
#include "input/mouse.h"

constexpr int kPadPointerEntries = 4;
constexpr ButtonMask kPadBlockAMask = 0x63C;  // directions, circle, cross
constexpr ButtonMask kPadBlockBMask = 0x6FC;  // directions, L1, R1, circle, cross
constexpr ButtonMask kPadBlockCMask = 0xB00;  // triangle, circle, square
constexpr ButtonMask kPadBlockDMask = 0x6FC;
constexpr int kPadStickDeadZone = 16;

struct PadState {
  ButtonMask held;
  ButtonMask pressed;
  ButtonMask fastRepeat;
  ButtonMask repeat;
  ButtonMask released;
  float rightStick[2];
  float leftStick[2];
  TouchReport pointers[kPadPointerEntries];
  int32_t pointerCount;
};

PadState* GetPadState();
ButtonMask GetPadHold();
ButtonMask GetPadTrigger();
ButtonMask GetPadRepeat();
ButtonMask GetPadReleased();
int32_t GetPadPointerCount();
// which 0: the left stick of `PadState`, 1: the right one; others do nothing.
void CopyPadStick(Vec4* out, int which);

ButtonMask GetFieldPadHold();
ButtonMask GetRawPadTrigger();
ButtonMask GetFieldPadRepeat();
ButtonMask GetFieldPadReleased();
// Stick tests: each component counts from `threshold` up (smaller ones read
// as 0); false, with out untouched, when neither counts or the stick is off.
bool GetLeftStick(Vec4* out, float threshold);
bool GetRightStick(Vec4* out, float threshold);

void SetPadBlockA();
void ClearPadBlockA();
void SetPadBlockB();
void ClearPadBlockB();
void SetPadBlockC();
void ClearPadBlockC();
void SetPadBlockD();
void ClearPadBlockD();
void ClearPadBlocks();
void FreezeFieldPad();
void UnfreezeFieldPad();
void SetInputMenuMode(uint8_t mode);
uint8_t GetInputMenuMode();

// Start-up reset, per-frame fill, and the clear when the focus is lost.
void ResetPadLayer();
void UpdatePadLayer();
void ClearPadRecords();

// The shell's names for the same three steps.
inline void LogicalInputInit() { ResetPadLayer(); }
inline void LogicalInputUpdate() { UpdatePadLayer(); }
inline void LogicalInputClear() { ClearPadRecords(); }
