#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "input/input.h"
#include "input/keyconfig.h"
#include "base/log.h"
#include "input/mouse.h"
#include "input_fixture.h"
#include "platform/input/key_codes.h"

namespace {

// Frames (0 = the press) in which a word contains the mask while the key is
// held for `frames` polls with the given frame step.
struct WordFrames {
  std::vector<int> triggered, repeat, fast;
};

}  // namespace

class InputRepeatTest : public InputTest {
 protected:
  WordFrames HoldKey(int code, ButtonMask mask, int frames, float step = 1.0f) {
    WordFrames out;
    in->SetKey(code, true);
    for (int f = 0; f < frames; ++f) {
      Frame(step);
      EXPECT_EQ(InputHeld() & mask, mask) << "frame " << f;
      if (InputTriggered() & mask) out.triggered.push_back(f);
      if (InputRepeat() & mask) out.repeat.push_back(f);
      if (InputFastRepeat() & mask) out.fast.push_back(f);
    }
    return out;
  }
};

TEST_F(InputRepeatTest, HeldKeyRepeatsOnTheSlowAndFastSchedules) {
  const WordFrames w = HoldKey(kKeyUp, kButtonUp, 50);
  EXPECT_EQ(w.triggered, (std::vector<int>{0}));
  EXPECT_EQ(w.repeat, (std::vector<int>{0, 12, 19, 25, 30, 34, 37, 39, 41, 43, 45, 47, 49}));
  std::vector<int> fast{0, 8, 12, 15, 17};
  for (int f = 18; f < 50; ++f) fast.push_back(f);
  EXPECT_EQ(w.fast, fast);

  in->SetKey(kKeyUp, false);
  Frame();
  EXPECT_EQ(InputReleased(), kButtonUp);
  EXPECT_EQ(InputHeld() | InputTriggered() | InputRepeat() | InputFastRepeat(), 0u);
  Frame();
  EXPECT_EQ(InputReleased(), 0u);

  // A new press starts the schedule from the beginning.
  const WordFrames again = HoldKey(kKeyUp, kButtonUp, 13);
  EXPECT_EQ(again.repeat, (std::vector<int>{0, 12}));
}

TEST_F(InputRepeatTest, FrameStepAdvancesTheCountersByWholeFrames) {
  // With a step of 2 the slow counter passes 12 on the seventh poll.
  EXPECT_EQ(HoldKey(kKeyDown, kButtonDown, 8, 2.0f).repeat, (std::vector<int>{0, 6}));
  InputInit();
  // Fractions are dropped and steps below one count as one.
  EXPECT_EQ(HoldKey(kKeyDown, kButtonDown, 8, 2.9f).repeat, (std::vector<int>{0, 6}));
  InputInit();
  EXPECT_EQ(HoldKey(kKeyDown, kButtonDown, 14, 0.25f).repeat, (std::vector<int>{0, 12}));
}

TEST_F(InputRepeatTest, SelectAndStartNeverAutoRepeat) {
  for (auto [code, mask] : {std::pair{int{kKeyEscape}, kButtonSelect}, std::pair{int{kKeySpace}, kButtonStart}}) {
    const WordFrames w = HoldKey(code, mask, 40);
    EXPECT_EQ(w.repeat, (std::vector<int>{0}));
    EXPECT_EQ(w.fast, (std::vector<int>{0}));
    in->ReleaseAllKeys();
    Frame();
  }
}

TEST_F(InputRepeatTest, HoldFramesCountSincePressAndTakeTheShortestHold) {
  in->SetKey(kKeyUp, true);
  for (int i = 0; i < 10; ++i) Frame();
  in->SetKey(kKeyLeft, true);
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(GetHoldFrames(kButtonUp), 13);
  EXPECT_EQ(GetHoldFrames(kButtonLeft), 3);
  EXPECT_EQ(GetHoldFrames(kButtonUp | kButtonLeft), 3);
  EXPECT_EQ(GetHoldFrames(0), 0);
  EXPECT_EQ(GetHoldFrames(kButtonSelect), 0);  // not a repeating button

  SetInputSuspended(true);
  EXPECT_EQ(GetHoldFrames(kButtonUp), 0);
  SetInputSuspended(false);

  in->SetKey(kKeyUp, false);
  Frame();
  Frame();  // the count is cleared by the poll after the release
  in->SetKey(kKeyUp, true);
  Frame();
  EXPECT_EQ(GetHoldFrames(kButtonUp), 1);
}

TEST_F(InputTest, DefaultKeysAfterStartUpMakeTheirButtons) {
  SetFixedKeyBindings();
  struct Case {
    int code;
    ButtonMask bit;
  };
  const Case cases[] = {
      {kKeyEscape, kButtonSelect},
      {kKeyF1, kButtonSelect},
      {kKeySpace, kButtonStart},
      {kKeyF2, kButtonStart},
      {kKeyUp, kButtonUp},
      {kKeyRight, kButtonRight},
      {kKeyDown, kButtonDown},
      {kKeyLeft, kButtonLeft},
      {kKeyF11, kButtonL1},
      {kKeyQ, kButtonL1},
      {kKeyF12, kButtonR1},
      {kKeyE, kButtonR1},
      {kKeyO, kButtonTriangle},
      {kKeyPad2, kButtonTriangle},
      {kKeyL, kButtonCircle},
      {kKeyPadPoint, kButtonCircle},
      {kKeyBackspace, kButtonCircle},
      {kKeyK, kButtonCross},
      {kKeyPad0, kButtonCross},
      {kKeyEnter, kButtonCross},
      {kKeyI, kButtonSquare},
      {kKeyPad1, kButtonSquare},
  };
  for (const Case& c : cases) {
    in->SetKey(c.code, true);
    Frame();
    EXPECT_EQ(InputHeld(), c.bit) << "key 0x" << std::hex << c.code;
    EXPECT_EQ(InputTriggered(), c.bit) << "key 0x" << std::hex << c.code;
    in->SetKey(c.code, false);
    Frame();
    EXPECT_EQ(InputReleased(), c.bit) << "key 0x" << std::hex << c.code;
  }
}

TEST_F(InputTest, StickKeysDriveTheSticksAndOverrideThePad) {
  struct Case {
    int code;
    uint8_t PlayerInputState::*field;
    uint8_t value;
  };
  const Case cases[] = {
      {kKeyW, &PlayerInputState::leftY, 0},      {kKeyS, &PlayerInputState::leftY, 255},
      {kKeyA, &PlayerInputState::leftX, 0},      {kKeyD, &PlayerInputState::leftX, 255},
      {kKeyPad8, &PlayerInputState::rightY, 64}, {kKeyPad5, &PlayerInputState::rightY, 191},
      {kKeyPad4, &PlayerInputState::rightX, 64}, {kKeyPad6, &PlayerInputState::rightX, 191},
  };
  PadDeviceState pad;
  pad.thumbLY = -16000;  // half down
  pad.thumbRX = 16000;   // half right
  in->ConnectPad(pad);
  for (const Case& c : cases) {
    in->SetKey(c.code, true);
    Frame();
    EXPECT_EQ(Record().*c.field, c.value) << "key 0x" << std::hex << c.code;
    EXPECT_EQ(InputHeld(), 0u);
    in->SetKey(c.code, false);
  }
  Frame();
  EXPECT_EQ(Record().leftX, 128);
  EXPECT_GT(Record().leftY, 128);
  EXPECT_GT(Record().rightX, 128);
  EXPECT_EQ(Record().rightY, 128);
}

TEST_F(InputTest, PadInputsDecodeAtTheirThresholds) {
  struct Case {
    const char* what;
    PadDeviceState pad;
    int input;  // the one input that is down, -1 none
  };
  auto thumbs = [](int16_t lx, int16_t ly, int16_t rx, int16_t ry) {
    PadDeviceState s;
    s.thumbLX = lx;
    s.thumbLY = ly;
    s.thumbRX = rx;
    s.thumbRY = ry;
    return s;
  };
  auto triggers = [](uint8_t l, uint8_t r) {
    PadDeviceState s;
    s.leftTrigger = l;
    s.rightTrigger = r;
    return s;
  };
  auto button = [](uint16_t b) {
    PadDeviceState s;
    s.buttons = b;
    return s;
  };
  const Case cases[] = {
      {"back", button(kPadBack), kPadInBack},
      {"start", button(kPadStart), kPadInStart},
      {"up", button(kPadDpadUp), kPadInDpadUp},
      {"right", button(kPadDpadRight), kPadInDpadRight},
      {"down", button(kPadDpadDown), kPadInDpadDown},
      {"left", button(kPadDpadLeft), kPadInDpadLeft},
      {"lb", button(kPadLeftShoulder), kPadInLeftShoulder},
      {"rb", button(kPadRightShoulder), kPadInRightShoulder},
      {"ls", button(kPadLeftThumb), kPadInLeftThumb},
      {"rs", button(kPadRightThumb), kPadInRightThumb},
      {"y", button(kPadY), kPadInY},
      {"b", button(kPadB), kPadInB},
      {"a", button(kPadA), kPadInA},
      {"x", button(kPadX), kPadInX},
      {"ly 10001", thumbs(0, 10001, 0, 0), kPadInLeftUp},
      {"ly 10000", thumbs(0, 10000, 0, 0), -1},
      {"ly -10001", thumbs(0, -10001, 0, 0), kPadInLeftDown},
      {"lx -10001", thumbs(-10001, 0, 0, 0), kPadInLeftLeft},
      {"lx 10001", thumbs(10001, 0, 0, 0), kPadInLeftRight},
      {"ry 32767", thumbs(0, 0, 0, 32767), kPadInRightUp},
      {"ry -32768", thumbs(0, 0, 0, -32768), kPadInRightDown},
      {"rx -10000", thumbs(0, 0, -10000, 0), -1},
      {"rx -10001", thumbs(0, 0, -10001, 0), kPadInRightLeft},
      {"rx 10001", thumbs(0, 0, 10001, 0), kPadInRightRight},
      {"lt 101", triggers(101, 0), kPadInLeftTrigger},
      {"lt 100", triggers(100, 0), -1},
      {"rt 255", triggers(0, 255), kPadInRightTrigger},
  };
  for (const Case& c : cases) {
    bool down[kPadInputCount];
    float amount[8];
    DecodePadInputs(c.pad, down, amount);
    for (int i = 0; i < kPadInputCount; ++i) EXPECT_EQ(down[i], i == c.input) << c.what << " input " << i;
  }

  // Analog amounts: 0 inside +-128, 1 at full deflection on either side.
  bool down[kPadInputCount];
  float amount[8];
  DecodePadInputs(thumbs(128, -128, 32767, -32768), down, amount);
  EXPECT_EQ(amount[3], 0.0f);  // left x +128: not beyond the centre
  EXPECT_EQ(amount[1], 0.0f);  // left y -128
  EXPECT_FLOAT_EQ(amount[7], 1.0f);
  EXPECT_FLOAT_EQ(amount[5], 1.0f);
  DecodePadInputs(thumbs(-16448, 16448, 0, 0), down, amount);
  EXPECT_FLOAT_EQ(amount[2], 0.5f);
  EXPECT_NEAR(amount[0], 16320.0f / 32639.0f, 1e-6);
}

TEST_F(InputTest, PadMakesButtonsAndSticksThroughItsMapping) {
  PadDeviceState pad;
  pad.buttons = kPadA | kPadY | kPadStart;
  in->ConnectPad(pad);
  Frame();
  EXPECT_EQ(InputHeld(), kButtonCross | kButtonTriangle | kButtonStart);
  EXPECT_TRUE(Record().pad.connected);

  // Thumbs at full deflection: left 0/255, right 64/191.
  pad = PadDeviceState{};
  pad.thumbLY = 32767;
  pad.thumbLX = -32768;
  pad.thumbRY = -32768;
  pad.thumbRX = 32767;
  in->ConnectPad(pad);
  Frame();
  EXPECT_EQ(Record().leftY, 0);
  EXPECT_EQ(Record().leftX, 0);
  EXPECT_EQ(Record().rightY, 191);
  EXPECT_EQ(Record().rightX, 191);
  EXPECT_EQ(InputHeld(), 0u);  // without menu mode the sticks make no bits

  // Half deflection is proportional: trunc(128 + 127 a), trunc(128 - 64 a).
  pad.thumbLY = -(128 + 16320);  // amount 0.5 down
  pad.thumbLX = 0;
  pad.thumbRY = 0;
  pad.thumbRX = -(128 + 16320);  // amount 0.5 left
  in->ConnectPad(pad);
  Frame();
  EXPECT_EQ(Record().leftY, 191);  // 128 + 63.5
  EXPECT_EQ(Record().rightX, 96);  // 128 - 32

  // A small deflection below the button threshold still moves the stick.
  pad = PadDeviceState{};
  pad.thumbLX = 5000;
  in->ConnectPad(pad);
  Frame();
  EXPECT_EQ(Record().leftX, 146);  // trunc(128 + 127 * 4872 / 32639)
  EXPECT_EQ(InputHeld(), 0u);

  // A d-pad mapped onto a stick action drives it digitally, and the digital
  // input wins over the action's analog one.
  SetPadMapping(kPadInDpadUp, 12, 1);
  pad = PadDeviceState{};
  pad.buttons = kPadDpadUp;
  pad.thumbLY = 16447;  // the action's thumb input, just under half up
  in->ConnectPad(pad);
  Frame();
  EXPECT_EQ(Record().leftY, 0);
  EXPECT_EQ(InputHeld(), kButtonUp);  // the d-pad's own action
  pad.buttons = 0;
  in->ConnectPad(pad);
  Frame();
  EXPECT_EQ(Record().leftY, 64);

  // Menu mode turns the left stick into direction bits.
  SetInputOption(1);
  pad = PadDeviceState{};
  pad.thumbLY = 32767;
  in->ConnectPad(pad);
  Frame();
  EXPECT_EQ(InputHeld(), kButtonUp);
  pad.thumbLY = 0;
  pad.thumbLX = 32767;
  in->ConnectPad(pad);
  Frame();
  EXPECT_EQ(InputHeld(), kButtonRight);
  SetInputOption(0);
  Frame();
  EXPECT_EQ(InputHeld(), 0u);

  // A trigger mapped to circle counts above 100.
  SetPadMapping(kPadInLeftTrigger, 9, 1);
  pad = PadDeviceState{};
  pad.leftTrigger = 100;
  in->ConnectPad(pad);
  Frame();
  EXPECT_EQ(InputHeld(), 0u);
  pad.leftTrigger = 101;
  in->ConnectPad(pad);
  Frame();
  EXPECT_EQ(InputHeld(), kButtonCircle);

  in->DisconnectPad();
  Frame();
  EXPECT_EQ(InputHeld(), 0u);
  EXPECT_FALSE(Record().pad.connected);
  EXPECT_EQ(Record().pad.state.buttons, 0);
}

TEST_F(InputTest, ReadStickAppliesTheDeadZoneWithoutRescaling) {
  struct Case {
    uint8_t lx, ly, rx, ry;
    int stick, deadZone;
    bool result;
    float x, y;
  };
  const Case cases[] = {
      {135, 128, 128, 128, 0, 10, false, 0.0f, 0.0f},        // c = 7 inside the dead zone
      {139, 128, 128, 128, 0, 10, true, 11.0f / 128, 0.0f},  // not rescaled
      {0, 255, 128, 128, 0, 0, true, -1.0f, 127.0f / 128},
      {128, 128, 64, 191, 1, 0, true, -1.0f, 126.0f / 128},  // right stick doubled
      {128, 128, 0, 128, 1, 0, true, -2.0f, 0.0f},           // a mouse drag reaches 2
      {128, 128, 128, 128, 0, 0, false, 0.0f, 0.0f},
      {0, 0, 0, 0, 2, 0, false, 0.0f, 0.0f},  // no such stick
  };
  for (const Case& c : cases) {
    PlayerInputState& s = Record();
    s.leftX = c.lx;
    s.leftY = c.ly;
    s.rightX = c.rx;
    s.rightY = c.ry;
    Vec4 v{9.0f, 9.0f, 9.0f, 9.0f};
    EXPECT_EQ(ReadStick(&v, c.stick, c.deadZone), c.result);
    EXPECT_FLOAT_EQ(v.x, c.x);
    EXPECT_FLOAT_EQ(v.y, c.y);
    EXPECT_EQ(v.z, 9.0f);  // only x and y are written
  }
  EXPECT_FALSE(ReadStick(nullptr, 0, 0));
}

TEST_F(InputTest, SuspensionHidesInputButPollingGoesOn) {
  SetInputSuspended(true);
  EXPECT_TRUE(IsInputSuspended());
  EXPECT_TRUE(IsMouseOff());
  in->SetKey(kKeyK, true);
  in->SetKey(kKeyW, true);
  Frame();
  EXPECT_EQ(InputHeld() | InputTriggered() | InputRepeat() | InputFastRepeat(), 0u);
  Vec4 v{1.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_FALSE(ReadStick(&v, 0, 0));
  EXPECT_EQ(v.x + v.y + v.z + v.w, 0.0f);
  EXPECT_EQ(Record().held, kButtonCross);  // the record itself keeps polling

  SetInputSuspended(false);
  EXPECT_FALSE(IsMouseOff());
  Frame();
  EXPECT_EQ(InputHeld(), kButtonCross);
  EXPECT_EQ(InputTriggered(), 0u);  // still held: no second press
  EXPECT_TRUE(ReadStick(&v, 0, 0));
}

TEST_F(InputTest, MouseActsAsCircleUpDownAndRightStick) {
  // A right click: circle in the poll that sees the release.
  in->SetMouseButton(1, true);
  Frame();
  EXPECT_EQ(InputHeld(), 0u);
  in->SetMouseButton(1, false);
  Frame();
  EXPECT_EQ(InputTriggered(), kButtonCircle);
  Frame();
  EXPECT_EQ(InputReleased(), kButtonCircle);

  // The wheel steps up and down.
  in->TurnWheel(1);
  Frame();
  EXPECT_EQ(InputTriggered(), kButtonUp);
  in->TurnWheel(-2);
  Frame();
  EXPECT_EQ(InputTriggered(), kButtonDown);

  // The input lock keeps both from acting.
  SetInputLock(true);
  EXPECT_TRUE(IsInputLocked());
  in->SetMouseButton(1, true);
  Frame();
  in->SetMouseButton(1, false);
  in->TurnWheel(1);
  Frame();
  EXPECT_EQ(InputHeld(), 0u);
  SetInputLock(false);

  // A left drag deflects the right stick by half the motion (at most 64).
  in->SetMouseButton(0, true);
  for (int i = 0; i < 5; ++i) Frame();
  in->MoveMouse(300, -20);
  Frame();
  EXPECT_EQ(MouseLeftDragCode(), 6);
  EXPECT_EQ(Record().rightY, 54);
  EXPECT_EQ(Record().rightX, 255);
  in->MoveMouse(-40, 0);
  Frame();
  EXPECT_EQ(Record().rightX, 44);
  EXPECT_EQ(Record().rightY, 128);

  // While the mouse is off none of it happens.
  in->SetMouseButton(0, false);
  Frame();
  SetMouseBlock(10);
  in->SetMouseButton(1, true);
  Frame();
  in->SetMouseButton(1, false);
  in->TurnWheel(3);
  Frame();
  EXPECT_EQ(InputHeld(), 0u);
}

TEST_F(InputTest, UnreadableKeyboardStillLetsThePadPlay) {
  PadDeviceState pad;
  pad.buttons = kPadB;
  in->ConnectPad(pad);
  in->SetKey(kKeyUp, true);
  Frame();
  EXPECT_EQ(InputHeld(), kButtonCircle | kButtonUp);

  in->keyboardFails = true;
  const int readsBefore = in->padReads;
  Frame();
  EXPECT_EQ(in->padReads, readsBefore + 1);
  EXPECT_EQ(InputHeld(), kButtonCircle);  // keys count as up
  EXPECT_EQ(InputReleased(), kButtonUp);

  in->keyboardFails = false;
  Frame();
  EXPECT_EQ(InputTriggered(), kButtonUp);
}

TEST_F(InputTest, KeyCodesOutsideTheKeyboardAreNeverUsed) {
  KeyConfigTable table = DefaultKeyConfigTable();
  table.keys[10][0] = 300;  // cross
  table.keys[10][1] = -5;
  table.keys[10][2] = 0x7FFFFFFF;
  table.keys[12][0] = 256;       // left stick up
  table.keys[9][3] = kKeyEnter;  // a sound key next to them still works
  const unsigned errors = LogErrorCount();
  ASSERT_TRUE(SetKeyConfigTable(&table));
  EXPECT_EQ(LogErrorCount(), errors + 4);  // each refused code is reported

  for (int code = 0; code < 256; ++code) in->SetKey(code, true);
  Frame();
  EXPECT_EQ(InputHeld() & kButtonCross, 0u);
  EXPECT_EQ(InputHeld() & kButtonCircle, kButtonCircle);
  EXPECT_EQ(Record().leftY, 255);  // S still pulls down; the bad up key does nothing
  EXPECT_FALSE(IsKeyDown(300));
  EXPECT_FALSE(IsKeyDown(-1));

  // The table keeps what the save data holds.
  KeyConfigTable back{};
  ASSERT_TRUE(GetKeyConfigTable(&back));
  EXPECT_EQ(back.keys[10][0], 300);
  EXPECT_EQ(back.keys[12][0], 256);
}
