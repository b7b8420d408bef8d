// The SDL backend without a display: the pad path through a virtual
// controller (hot-plug included), and what the keyboard and mouse do when
// SDL has no window to read them from.
#include <gtest/gtest.h>

#include "input/input.h"
#include "input/keyconfig.h"
#include "input/mouse.h"
#include "platform/input/input_device.h"
#include "platform/input/key_codes.h"
#include "platform/input/key_codes_sdl.h"
#include "platform/input/virtual_pad.h"

namespace {

class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetInputBackend(nullptr);
    InputInit();
    MouseInit();
  }
  void TearDown() override {
    pad.Detach();
    InputShutdown();
  }
  PlayerInputState& Record() { return GetPlayerInputStates()[0]; }
  VirtualPad pad;
};

}  // namespace

TEST(KeyCodes, KeysMapToTheStoredCodes) {
  // Keys by their USB usage number (what SDL's scancodes are).
  struct Case {
    int scancode;
    int code;
  };
  const Case cases[] = {
      {4, kKeyA},         {26, kKeyW},     {22, kKeyS},    {7, kKeyD},     {40, kKeyEnter}, {42, kKeyBackspace},
      {41, kKeyEscape},   {44, kKeySpace}, {82, kKeyUp},   {81, kKeyDown}, {80, kKeyLeft},  {79, kKeyRight},
      {58, kKeyF1},       {67, kKeyF10},   {68, kKeyF11},  {69, kKeyF12},  {98, kKeyPad0},  {89, kKeyPad1},
      {90, kKeyPad2},     {96, kKeyPad8},  {92, kKeyPad4}, {93, kKeyPad5}, {94, kKeyPad6},  {99, kKeyPadPoint},
      {88, kKeyPadEnter}, {30, 0x02},      {39, 0x0B},     {224, 0x1D},    {0, -1},         {-3, -1},
      {100000, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyCodeForScancode(c.scancode), c.code) << c.scancode;
  // Every named code is reachable from exactly one key.
  int reachable = 0;
  for (int sc = 0; sc < 512; ++sc) reachable += KeyCodeForScancode(sc) > 0;
  EXPECT_EQ(reachable, kNamedKeyCodeCount);
}

TEST_F(SdlInputTest, VirtualPadIsFoundReadAndLost) {
  PollFrameInput();
  EXPECT_FALSE(Record().pad.connected);
  EXPECT_EQ(Record().pad.state.buttons, 0);

  ASSERT_TRUE(pad.Attach());
  PadDeviceState s;
  s.buttons = kPadA | kPadDpadLeft | kPadRightShoulder;
  s.leftTrigger = 101;
  s.rightTrigger = 255;
  s.thumbLX = -32768;
  s.thumbLY = 32767;  // up
  s.thumbRX = 12000;
  s.thumbRY = -20000;  // down
  ASSERT_TRUE(pad.Set(s));
  PollFrameInput();  // found; SDL hands over the triggers one update later
  PollFrameInput();
  ASSERT_TRUE(Record().pad.connected);
  const PadDeviceState& got = Record().pad.state;
  EXPECT_EQ(got.buttons, s.buttons);
  EXPECT_EQ(got.leftTrigger, 101);
  EXPECT_EQ(got.rightTrigger, 255);
  EXPECT_EQ(got.thumbLX, -32768);
  EXPECT_EQ(got.thumbLY, 32767);
  EXPECT_EQ(got.thumbRX, 12000);
  EXPECT_EQ(got.thumbRY, -20000);
  EXPECT_EQ(InputHeld(), kButtonCross | kButtonLeft | kButtonR1);
  EXPECT_EQ(Record().leftY, 0);
  EXPECT_EQ(Record().leftX, 0);
  const uint32_t packet = got.packet;
  PollFrameInput();
  EXPECT_EQ(Record().pad.state.packet, packet);  // nothing changed
  s.buttons = 0;
  pad.Set(s);
  PollFrameInput();
  EXPECT_NE(Record().pad.state.packet, packet);
  EXPECT_EQ(InputReleased(), kButtonCross | kButtonLeft | kButtonR1);

  // Unplugged: the empty state; plugged in again: found again.
  pad.Detach();
  PollFrameInput();
  EXPECT_FALSE(Record().pad.connected);
  EXPECT_EQ(Record().pad.state.thumbLY, 0);
  EXPECT_EQ(Record().leftY, 128);
  ASSERT_TRUE(pad.Attach());
  s = PadDeviceState{};
  s.buttons = kPadStart;
  pad.Set(s);
  PollFrameInput();
  EXPECT_TRUE(Record().pad.connected);
  EXPECT_EQ(InputTriggered(), kButtonStart);
}

TEST_F(SdlInputTest, WithoutAWindowThePadStillPlaysAndTheMouseGivesUp) {
  // No video: the keyboard cannot be read and the mouse cannot be acquired.
  ASSERT_TRUE(pad.Attach());
  PadDeviceState s;
  s.buttons = kPadB;
  pad.Set(s);
  for (int i = 0; i < 3; ++i) PollFrameInput();
  EXPECT_EQ(InputHeld(), kButtonCircle);
  EXPECT_EQ(MouseLeftState(), 0);
  EXPECT_FALSE(IsKeyDown(kKeyEnter));
}
