/*
 * Each poll merges keyboard, mouse and pad into one button word and four stick bytes, then
 * compares the word with the previous poll's to get the pressed, released and repeating bits. A
 * frame goes through PollFrameInput, which polls the mouse first because PollInput reads its
 * results; the query functions then answer from record 0 until the next poll. InputInit has to run
 * before polling, since it fills the pad mapping and resets the key table. While input is
 * suspended polling goes on, but the button, hold and stick queries report nothing.
 */
#include "input/input.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

#include "input/keyconfig.h"
#include "base/log.h"
#include "input/mouse.h"
#include "core/timer.h"

namespace {

constexpr const char* kTag = "input";

// Repeat counters for the buttons 0x4 up to 0x8000 (SELECT and START never
// auto-repeat). One set, shared by every record.
constexpr int kRepeatCount = 14;
constexpr int kRepeatFirstBit = 2;
// Slow repeat: the first after more than 12 frames, then the gap shrinks by
// one frame each time down to every 2 frames.
constexpr int32_t kRepeatThreshold = 12;
constexpr int32_t kRepeatStepStart = 6;
// Fast repeat: the first after more than 8 frames, then down to every frame.
constexpr int32_t kFastThreshold = 8;
constexpr int32_t kFastStepStart = 3;

// Pad thresholds of the poll.
constexpr int kThumbThreshold = 10000;
constexpr int kTriggerThreshold = 100;

struct RepeatCounter {
  int32_t a = 0;
  int32_t aStep = kRepeatStepStart;
  int32_t b = 0;
  int32_t bStep = kFastStepStart;
  int32_t hold = 0;
};

PlayerInputState g_players[kPlayerCount];
int g_currentPlayer = 0;
RepeatCounter g_repeat[kRepeatCount];
bool g_locks[4] = {};
bool g_keyboardOpen = false;
bool g_keyboardFailLogged = false;
// The keyboard as the last poll read it (all up when it could not be read):
// every key question of a frame is answered from the same sample.
uint8_t g_frameKeys[256] = {};

// Last state written to the debug log.
struct LoggedInput {
  ButtonMask held;
  uint8_t lx, ly, rx, ry;
};
LoggedInput g_logged{0, 128, 128, 128, 128};

// Stick bytes for stick actions 12..19 when driven digitally.
constexpr uint8_t kDigitalStick[8] = {0, 255, 0, 255, 64, 191, 64, 191};

// Full deflection gives the same bytes as kDigitalStick: 0 and 255 for the left stick, 64 and 191
// for the right. The positive side uses full - 1 so that the left stick ends at 255, not 256.
uint8_t AnalogStick(int k, float amount) {
  // Even directions (up, left) go below the centre, odd ones above it; the
  // right stick covers half the range of the left one.
  const float full = k < 4 ? 128.0f : 64.0f;
  const float v = (k % 2 == 0) ? 128.0f - full * amount : 128.0f + (full - 1.0f) * amount;
  return static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
}

// Drops the fraction, so 1.9 counts as one frame. The upper cap keeps the conversion to int in
// range and the repeat counters small.
int FramesOf(float frameStep) {
  if (!(frameStep >= 1.0f)) return 1;  // also catches NaN
  if (frameStep > 1000.0f) return 1000;
  return static_cast<int>(frameStep);
}

// Turns kPadInNone and any other out-of-range entry into -1, so callers can index the decoded
// inputs after a single sign test.
int32_t MappedPadInput(const PlayerInputState& s, int action, int slot) {
  const int32_t v = s.pad.mapping[action][slot];
  return (v >= 0 && v < kPadInputCount) ? v : -1;
}

bool IsThumbInput(int32_t input) { return input >= kPadInLeftUp && input <= kPadInRightRight; }

void LogChanges(const PlayerInputState& s) {
  if (LogGetLevel() > LogLevel::Debug) return;
  if (s.held == g_logged.held && s.leftX == g_logged.lx && s.leftY == g_logged.ly && s.rightX == g_logged.rx &&
      s.rightY == g_logged.ry)
    return;
  g_logged = LoggedInput{s.held, s.leftX, s.leftY, s.rightX, s.rightY};
  LOG_DEBUG(kTag, "held 0x%03X pressed 0x%03X released 0x%03X left %u,%u right %u,%u", s.held, s.triggered, s.released,
            s.leftX, s.leftY, s.rightX, s.rightY);
}

}  // namespace

PlayerInputState* GetPlayerInputStates() { return g_players; }

// The two outputs use different limits: down needs a thumb beyond 10000, while amount is already
// above 0 just past 128. A thumb mapped to a button therefore needs a firm push, but one mapped to
// a stick reacts almost at once.
void DecodePadInputs(const PadDeviceState& pad, bool down[kPadInputCount], float amount[8]) {
  static constexpr uint16_t kButtonOfInput[14] = {
      kPadBack,          kPadStart,     kPadDpadUp,     kPadDpadRight, kPadDpadDown, kPadDpadLeft, kPadLeftShoulder,
      kPadRightShoulder, kPadLeftThumb, kPadRightThumb, kPadY,         kPadB,        kPadA,        kPadX};
  for (int i = 0; i < 14; ++i) down[i] = (pad.buttons & kButtonOfInput[i]) != 0;
  down[kPadInLeftUp] = pad.thumbLY > kThumbThreshold;
  down[kPadInLeftDown] = pad.thumbLY < -kThumbThreshold;
  down[kPadInLeftLeft] = pad.thumbLX < -kThumbThreshold;
  down[kPadInLeftRight] = pad.thumbLX > kThumbThreshold;
  down[kPadInRightUp] = pad.thumbRY > kThumbThreshold;
  down[kPadInRightDown] = pad.thumbRY < -kThumbThreshold;
  down[kPadInRightLeft] = pad.thumbRX < -kThumbThreshold;
  down[kPadInRightRight] = pad.thumbRX > kThumbThreshold;
  down[kPadInLeftTrigger] = pad.leftTrigger > kTriggerThreshold;
  down[kPadInRightTrigger] = pad.rightTrigger > kTriggerThreshold;
  // Analog amounts outside a small centre: 0 at 128, 1 at full deflection.
  auto positive = [](int v) { return v > 128 ? (v - 128) / 32639.0f : 0.0f; };
  // The negative range is one longer, hence the other divisor: -32768 gives -32640 / -32640 = 1.
  auto negative = [](int v) { return v < -128 ? (v + 128) / -32640.0f : 0.0f; };
  amount[0] = positive(pad.thumbLY);
  amount[1] = negative(pad.thumbLY);
  amount[2] = negative(pad.thumbLX);
  amount[3] = positive(pad.thumbLX);
  amount[4] = positive(pad.thumbRY);
  amount[5] = negative(pad.thumbRY);
  amount[6] = negative(pad.thumbRX);
  amount[7] = positive(pad.thumbRX);
}

void InputInit() {
  for (RepeatCounter& c : g_repeat) c = RepeatCounter{};
  for (int r = 0; r < kPlayerCount; ++r) {
    PlayerInputState& s = g_players[r];
    s = PlayerInputState{};
    for (int a = 0; a < kActionCount; ++a) {
      s.pad.mapping[a][0] = DefaultPadInput(a);
      // The empty slot has to be written explicitly, because a zero would mean kPadInBack.
      s.pad.mapping[a][1] = kPadInNone;
    }
    s.pad.userIndex = static_cast<uint32_t>(r);
  }
  g_currentPlayer = 0;
  std::fill(std::begin(g_locks), std::end(g_locks), false);
  g_logged = LoggedInput{0, 128, 128, 128, 128};
  std::memset(g_frameKeys, 0, sizeof g_frameKeys);
  ResetKeyConfigTable();

  InputBackend& backend = GetInputBackend();
  g_keyboardOpen = backend.KeyboardOpen();
  if (!g_keyboardOpen) LOG_ERROR(kTag, "the keyboard device could not be opened");
  g_keyboardFailLogged = false;
  if (!backend.PadOpen()) LOG_WARN(kTag, "game pads are unavailable");
}

void InputShutdown() {
  for (PlayerInputState& s : g_players) {
    s.pad.state = PadDeviceState{};
    s.pad.userIndex = 0;
    s.pad.connected = 0;
    std::memset(s.pad.mapping, 0, sizeof s.pad.mapping);
  }
  InputBackend& backend = GetInputBackend();
  if (g_keyboardOpen) {
    backend.KeyboardUnacquire();
    backend.KeyboardClose();
    g_keyboardOpen = false;
  }
  backend.PadClose();
  MouseShutdown();
}

// Bits and stick bytes are built in locals and stored in the record only at the end, because the
// repeat and edge steps still need the previous poll's held and released words.
void PollInput(PlayerInputState& s, float frameStep) {
  const int frames = FramesOf(frameStep);
  InputBackend& backend = GetInputBackend();

  // A keyboard that cannot be read counts as no key down; the pad and the
  // mouse still play.
  uint8_t keys[256] = {};
  const bool keyboardOk = g_keyboardOpen && backend.KeyboardAcquire() && backend.KeyboardRead(keys);
  if (!keyboardOk) {
    // Clears whatever a failed read may have left in the buffer. The warning appears once per run
    // of failures, as the next good read rearms it.
    std::memset(keys, 0, sizeof keys);
    if (!g_keyboardFailLogged) LOG_WARN(kTag, "the keyboard cannot be read; keys count as up");
    g_keyboardFailLogged = true;
  } else {
    g_keyboardFailLogged = false;
  }
  std::memcpy(g_frameKeys, keys, sizeof g_frameKeys);

  PadDeviceState pad;
  const bool connected = backend.PadRead(s.pad.userIndex, &pad);
  s.pad.state = connected ? pad : PadDeviceState{};
  s.pad.connected = connected ? 1 : 0;

  const KeyConfigTable& table = GetInputKeybord().table;
  auto actionKeyDown = [&](int action) {
    for (int32_t code : table.keys[action])
      if (IsUsableKeyCode(code) && (keys[code] & 0x80)) return true;
    return false;
  };

  ButtonMask bits = 0;
  uint8_t lx = 128, ly = 128, rx = 128, ry = 128;
  // Opposite directions share one byte, so when both are active the later one, down or right,
  // wins.
  uint8_t* const stickOf[8] = {&ly, &ly, &lx, &lx, &ry, &ry, &rx, &rx};

  // Keyboard buttons, then the mouse's share.
  for (int a = 0; a < 12; ++a)
    if (actionKeyDown(a)) bits |= 1u << a;
  if (!g_locks[2] && !IsMouseOff() && !IsRightClickBlocked() && MouseRightRawState() == kMouseReleased &&
      MouseRightDragCodeRaw() != kDragEnded)
    bits |= kButtonCircle;
  if (!g_locks[3] && !IsMouseOff()) {
    const int32_t wheel = MouseWheelState();
    if (wheel == kWheelForward) bits |= kButtonUp;
    if (wheel == kWheelBack) bits |= kButtonDown;
  }

  // Pad buttons and sticks.
  if (connected) {
    bool down[kPadInputCount];
    float amount[8];
    DecodePadInputs(pad, down, amount);
    for (int a = 0; a < 12; ++a)
      for (int slot = 0; slot < 2; ++slot) {
        const int32_t in = MappedPadInput(s, a, slot);
        if (in >= 0 && down[in]) bits |= 1u << a;
      }
    // Digital inputs get a first pass over both slots so that they beat a thumb mapped to the same
    // direction, whichever slot each sits in.
    bool set[8] = {};
    for (int k = 0; k < 8; ++k)
      for (int slot = 0; slot < 2; ++slot) {
        const int32_t in = MappedPadInput(s, 12 + k, slot);
        if (in >= 0 && !IsThumbInput(in) && down[in]) {
          *stickOf[k] = kDigitalStick[k];
          set[k] = true;
          break;
        }
      }
    for (int k = 0; k < 8; ++k) {
      if (set[k]) continue;
      for (int slot = 0; slot < 2; ++slot) {
        const int32_t in = MappedPadInput(s, 12 + k, slot);
        // An idle direction must not write: its centre value of 128 would wipe out what the
        // opposite direction has just stored in the shared byte.
        if (in >= 0 && IsThumbInput(in) && amount[in - kPadInLeftUp] > 0.0f) {
          *stickOf[k] = AnalogStick(k, amount[in - kPadInLeftUp]);
          break;
        }
      }
    }
  }

  // Keyboard sticks override the pad; a left-button drag then overrides the
  // right stick.
  for (int k = 0; k < 8; ++k)
    if (actionKeyDown(12 + k)) *stickOf[k] = kDigitalStick[k];
  // Drag codes 1 to 4 are up, down, left and right; 5 to 8 are the diagonals, which set both axes.
  // The drag amount is capped at 128 and halved, so an upward drag of 50 gives 64 - 25 = 39, and
  // 128 or more gives 0.
  const int32_t drag = MouseLeftDragCode();
  auto amountOf = [](int dir) { return std::min(MouseLeftDragAmount(dir), 128) / 2; };
  if (drag == 1 || drag == 5 || drag == 6) ry = static_cast<uint8_t>(64 - amountOf(kDragUp));
  if (drag == 2 || drag == 7 || drag == 8) ry = static_cast<uint8_t>(191 + amountOf(kDragDown));
  if (drag == 3 || drag == 5 || drag == 7) rx = static_cast<uint8_t>(64 - amountOf(kDragLeft));
  if (drag == 4 || drag == 6 || drag == 8) rx = static_cast<uint8_t>(191 + amountOf(kDragRight));

  // Done before the repeat loop, so directions made from the stick auto-repeat like real buttons.
  // The left stick has to pass half its range: 64 itself does not count as up, 63 does.
  if (s.menuMode) {
    if (ly < 64) bits |= kButtonUp;
    if (ly > 192) bits |= kButtonDown;
    if (lx < 64) bits |= kButtonLeft;
    if (lx > 192) bits |= kButtonRight;
  }

  s.repeat = 0;
  s.fastRepeat = 0;
  for (int i = 0; i < kRepeatCount; ++i) {
    const ButtonMask m = 1u << (kRepeatFirstBit + i);
    RepeatCounter& c = g_repeat[i];
    // released still holds the previous poll's word here, so hold survives the poll in which the
    // button goes up and is cleared one poll later. GetHoldFrames can thus still tell how long a
    // just-released button was down.
    if (s.released & m) c.hold = 0;
    if (bits & m) {
      c.a += frames;
      c.hold = c.hold > INT_MAX - frames ? INT_MAX : c.hold + frames;
      // With one frame per poll the first slow repeat comes at a = 13; a then drops to 12 - 6 = 6,
      // so the next takes 7 frames, then 6, 5, 4, 3 and from there 2.
      if (c.a > kRepeatThreshold) {
        s.repeat |= m;
        c.a = kRepeatThreshold - c.aStep;
        c.aStep = std::max(1, c.aStep - 1);
      }
      c.b += frames;
      // Works the same way with shorter gaps: the first at b = 9, then after 4, 3 and 2 frames,
      // then on each poll, since a step of 0 leaves b at the threshold.
      if (c.b > kFastThreshold) {
        s.fastRepeat |= m;
        c.b = kFastThreshold - c.bStep;
        c.bStep = std::max(0, c.bStep - 1);
      }
    } else {
      c.a = 0;
      c.aStep = kRepeatStepStart;
      c.b = 0;
      c.bStep = kFastStepStart;
    }
  }
  // Both edge words compare against the old held word, so held may be overwritten only after them.
  // Adding triggered to the repeat words makes the initial press count as the first repeat, also
  // for SELECT and START, which have no counter.
  s.triggered = bits & ~s.held;
  s.released = s.held & ~bits;
  s.repeat |= s.triggered;
  s.fastRepeat |= s.triggered;
  s.held = bits;
  s.leftX = lx;
  s.leftY = ly;
  s.rightX = rx;
  s.rightY = ry;
  LogChanges(s);
}

void PollFrameInput() { PollFrameInput(GetFrameStep()); }

void PollFrameInput(float frameStep) {
  LatchFramePointer();
  PollMouse();
  CountDownMouseOff();
  CountDownMouseBlocks();
  PollInput(g_players[g_currentPlayer], frameStep);
}

// Reads the poll's key sample directly, so unlike the button words it is not silenced by
// suspension.
bool IsFrameKeyDown(uint32_t code) { return code > 0 && code <= 255 && (g_frameKeys[code] & 0x80) != 0; }

ButtonMask InputHeld() { return IsInputSuspended() ? 0 : g_players[0].held; }
ButtonMask InputTriggered() { return IsInputSuspended() ? 0 : g_players[0].triggered; }
ButtonMask InputRepeat() { return IsInputSuspended() ? 0 : g_players[0].repeat; }
ButtonMask InputFastRepeat() { return IsInputSuspended() ? 0 : g_players[0].fastRepeat; }
ButtonMask InputReleased() { return IsInputSuspended() ? 0 : g_players[0].released; }

// Buttons without a counter, such as SELECT and START, are ignored, and a mask of only those gives
// 0. For two buttons held 30 and 12 frames the result is 12, the time both have been down
// together.
int32_t GetHoldFrames(ButtonMask mask) {
  if (IsInputSuspended() || mask == 0) return 0;
  int32_t best = INT_MAX;
  for (int i = 0; i < kRepeatCount; ++i)
    if (mask & (1u << (kRepeatFirstBit + i))) best = std::min(best, g_repeat[i].hold);
  return best == INT_MAX ? 0 : std::max(best, 0);
}

bool ReadStick(Vec4* out, int stick, int deadZone) {
  if (!out) return false;
  if (IsInputSuspended()) {
    *out = Vec4(0.0f, 0.0f, 0.0f, 0.0f);
    return false;
  }
  // Only x and y are cleared on this path; z and w keep the caller's values, whereas the suspended
  // path zeroes all four.
  out->x = out->y = 0.0f;
  if (stick < 0 || stick > 1) return false;
  const PlayerInputState& s = g_players[0];
  auto axis = [&](uint8_t byte) {
    const int c = static_cast<int>(byte) - 128;
    const float sign = c < 0 ? -1.0f : 1.0f;
    const int magnitude = c < 0 ? -c : c;
    // The dead zone only cuts off and does not rescale: with a dead zone of 40, byte 64 has
    // magnitude 64 and gives -0.5 at once.
    if (magnitude - deadZone <= 0) return 0.0f;
    float v = std::clamp(static_cast<float>(magnitude) / 128.0f, 0.0f, 1.0f);
    // Doubling makes up for the pad's half range on the right stick: byte 64 becomes -1, while a
    // full mouse drag to 0 reaches -2.
    if (stick == 1) v = std::clamp(v * 2.0f, 0.0f, 2.0f);
    return sign * v;
  };
  const float x = axis(stick == 0 ? s.leftX : s.rightX);
  const float y = axis(stick == 0 ? s.leftY : s.rightY);
  if (x == 0.0f && y == 0.0f) return false;
  out->x = x;
  out->y = y;
  return true;
}

void SetInputOption(uint8_t menuMode) { g_players[0].menuMode = menuMode; }
uint8_t GetInputOption() { return g_players[0].menuMode; }

// The mouse keeps its own suspended flag, so both are set here to stay in step.
void SetInputSuspended(bool suspended) {
  g_players[0].suspended = suspended ? 1 : 0;
  SetMouseSuspended(suspended);
}

bool IsInputSuspended() { return g_players[0].suspended != 0; }

void SetInputLock(bool locked) { std::fill(std::begin(g_locks), std::end(g_locks), locked); }
// One flag can answer for all four because they are only ever written together.
bool IsInputLocked() { return g_locks[0]; }
