/*
 * Copies one frame's button words, sticks and pointers into two global records: one for menus,
 * unfiltered, and one for the field, which block flags and a freeze can cut down. UpdatePadLayer
 * does the copying and the button and stick getters return what it last stored, so a block set now
 * shows in the field words from the next update. A freeze empties the field record at once.
 * ResetPadLayer also drops the blocks and the freeze, while ClearPadRecords leaves them standing.
 */
#include "gamedata/pad_layer.h"

#include <cmath>
#include <cstring>

namespace {

struct FieldPad {
  ButtonMask held, pressed, fastRepeat, repeat, released;
  float rightStick[2];
  float leftStick[2];
};

struct StickRecord {
  float x, y;
  uint8_t valid;
};

PadState g_pad;
FieldPad g_field;
// GetLeftStick and GetRightStick test these rather than the stick pairs in g_field, because they
// need the valid flag.
StickRecord g_left, g_right;
uint8_t g_blockA, g_blockB, g_blockC, g_blockD, g_frozen;

void ClearWords() {
  std::memset(&g_field, 0, sizeof g_field);
  g_pad.held = g_pad.pressed = g_pad.fastRepeat = g_pad.repeat = g_pad.released = 0;
  g_pad.rightStick[0] = g_pad.rightStick[1] = g_pad.leftStick[0] = g_pad.leftStick[1] = 0.0f;
  g_left.valid = g_right.valid = 0;
}

void ReadInto(float out[2], int stick) {
  Vec4 v(0, 0, 0, 0);
  ReadStick(&v, stick, kPadStickDeadZone);
  out[0] = v.x;
  out[1] = v.y;
}

void ReadStickRecord(StickRecord& r, int stick) {
  Vec4 v(0, 0, 0, 0);
  r.valid = ReadStick(&v, stick, kPadStickDeadZone) ? 1 : 0;
  r.x = v.x;
  r.y = v.y;
}

// Each axis is tested alone: with threshold 0.3, a stick at (0.5, -0.2) gives (0.5, 0) and true. z
// and w of out are left as they were.
bool StickTest(const StickRecord& r, Vec4* out, float threshold) {
  if (!r.valid) return false;
  const float x = std::fabs(r.x) >= threshold ? r.x : 0.0f;
  const float y = std::fabs(r.y) >= threshold ? r.y : 0.0f;
  if (x == 0.0f && y == 0.0f) return false;
  if (out) {
    out->x = x;
    out->y = y;
  }
  return true;
}

}  // namespace

PadState* GetPadState() { return &g_pad; }
ButtonMask GetPadHold() { return g_pad.held; }
ButtonMask GetPadTrigger() { return g_pad.pressed; }
ButtonMask GetPadRepeat() { return g_pad.repeat; }
ButtonMask GetPadReleased() { return g_pad.released; }
int32_t GetPadPointerCount() { return g_pad.pointerCount; }

void CopyPadStick(Vec4* out, int which) {
  if (!out || (which != 0 && which != 1)) return;
  const float* s = which == 0 ? g_pad.leftStick : g_pad.rightStick;
  out->x = s[0];
  out->y = s[1];
}

ButtonMask GetFieldPadHold() { return g_field.held; }
// Despite the name, this is the field word, with blocks and freeze already applied.
ButtonMask GetRawPadTrigger() { return g_field.pressed; }
ButtonMask GetFieldPadRepeat() { return g_field.repeat; }
ButtonMask GetFieldPadReleased() { return g_field.released; }
bool GetLeftStick(Vec4* out, float threshold) { return StickTest(g_left, out, threshold); }
bool GetRightStick(Vec4* out, float threshold) { return StickTest(g_right, out, threshold); }

// The blocks are flags, not counts: one clear undoes any number of sets. B and D share a mask
// value but have separate flags, so clearing one leaves the other in force.
void SetPadBlockA() { g_blockA = 1; }
void ClearPadBlockA() { g_blockA = 0; }
void SetPadBlockB() { g_blockB = 1; }
void ClearPadBlockB() { g_blockB = 0; }
void SetPadBlockC() { g_blockC = 1; }
void ClearPadBlockC() { g_blockC = 0; }
void SetPadBlockD() { g_blockD = 1; }
void ClearPadBlockD() { g_blockD = 0; }
void ClearPadBlocks() { g_blockA = g_blockB = g_blockC = g_blockD = 0; }

void FreezeFieldPad() {
  g_frozen = 1;
  std::memset(&g_field, 0, sizeof g_field);
  g_left.valid = g_right.valid = 0;
}

void UnfreezeFieldPad() { g_frozen = 0; }
void SetInputMenuMode(uint8_t mode) { SetInputOption(mode); }
uint8_t GetInputMenuMode() { return GetInputOption(); }

void ResetPadLayer() {
  ClearWords();
  ClearPadBlocks();
  g_frozen = 0;
}

void ClearPadRecords() { ClearWords(); }

void UpdatePadLayer() {
  g_pad.held = InputHeld();
  g_pad.pressed = InputTriggered();
  g_pad.fastRepeat = InputFastRepeat();
  g_pad.repeat = InputRepeat();
  g_pad.released = InputReleased();
  ReadInto(g_pad.leftStick, 0);
  ReadInto(g_pad.rightStick, 1);
  g_pad.pointerCount = MapPointerToScreen(0, g_pad.pointers, kPadPointerEntries, 0);
  // Leaving here keeps the field record as FreezeFieldPad zeroed it, while the menu record above
  // stays live.
  if (g_frozen) return;
  ButtonMask* words[5] = {&g_field.held, &g_field.pressed, &g_field.fastRepeat, &g_field.repeat, &g_field.released};
  const ButtonMask values[5] = {g_pad.held, g_pad.pressed, g_pad.fastRepeat, g_pad.repeat, g_pad.released};
  ButtonMask blocked = 0;
  if (g_blockA) blocked |= kPadBlockAMask;
  if (g_blockB) blocked |= kPadBlockBMask;
  if (g_blockC) blocked |= kPadBlockCMask;
  if (g_blockD) blocked |= kPadBlockDMask;
  // Blocks add up: A and C together remove 0x63C | 0xB00 = 0xF3C. The sticks below aren't masked.
  for (int i = 0; i < 5; ++i) *words[i] = values[i] & ~blocked;
  ReadStickRecord(g_left, 0);
  ReadStickRecord(g_right, 1);
  ReadInto(g_field.leftStick, 0);
  ReadInto(g_field.rightStick, 1);
}
