/*
 * Checks the layer that turns the polled pad into two records, one for menus and one for the
 * field. Blocks and the freeze hold buttons back from the field record, while the menu record
 * keeps them. A change in the pad shows up after a step, which polls the input and then fills both
 * records. Stick reads are tested separately, against the raw stick values.
 */
#include "gamedata/pad_layer.h"

#include <cmath>

#include "input/input_fixture.h"

namespace {

class PadLayerTest : public InputTest {
 protected:
  // The layer is reset on both sides of a test, so a block or freeze left behind by one does not
  // reach the next.
  void SetUp() override {
    InputTest::SetUp();
    ResetPadLayer();
  }
  void TearDown() override {
    ResetPadLayer();
    InputTest::TearDown();
  }
  // One frame: the input poll, then the pad layer's fill.
  void Step(const PadDeviceState& pad) {
    // The pad state has to be in place before the frame polls it, and the layer fills its records
    // from that poll.
    in->ConnectPad(pad);
    Frame();
    UpdatePadLayer();
  }
  static PadDeviceState Buttons(uint16_t b) {
    PadDeviceState s;
    s.buttons = b;
    return s;
  }
};

constexpr ButtonMask kAll = kButtonUp | kButtonRight | kButtonL1 | kButtonTriangle | kButtonCircle | kButtonCross |
                            kButtonSquare | kButtonStart;

}  // namespace

TEST_F(PadLayerTest, BlocksClearTheirButtonsFromTheFieldRecordOnly) {
  const PadDeviceState pad = Buttons(kPadDpadUp | kPadDpadRight | kPadLeftShoulder | kPadY | kPadB | kPadA | kPadX |
                                     kPadStart);
  Step(pad);
  ASSERT_EQ(GetPadHold(), kAll);
  EXPECT_EQ(GetPadTrigger(), kAll);
  EXPECT_EQ(GetFieldPadHold(), kAll);
  EXPECT_EQ(GetRawPadTrigger(), kAll);

  struct Case {
    const char* what;
    void (*set)();
    // Buttons that must still be in the field record while the block is set.
    ButtonMask left;
  };
  const Case cases[] = {
      {"A", SetPadBlockA, kButtonL1 | kButtonTriangle | kButtonSquare | kButtonStart},
      {"B", SetPadBlockB, kButtonTriangle | kButtonSquare | kButtonStart},
      {"C", SetPadBlockC, kButtonUp | kButtonRight | kButtonL1 | kButtonCross | kButtonStart},
      {"D", SetPadBlockD, kButtonTriangle | kButtonSquare | kButtonStart},
  };
  for (const Case& c : cases) {
    c.set();
    Step(pad);
    EXPECT_EQ(GetFieldPadHold(), c.left) << c.what;
    EXPECT_EQ(GetFieldPadRepeat() & ~c.left, 0u) << c.what;
    EXPECT_EQ(GetPadHold(), kAll) << c.what << ": the menu record keeps every button";
    // Without this the blocks would add up, and the next case would lose more buttons than its own
    // block takes.
    ClearPadBlocks();
  }
  SetPadBlockA();
  SetPadBlockC();
  // With both blocks set, only buttons that each of them leaves get through. A leaves L1,
  // Triangle, Square and Start, C leaves Up, Right, L1, Cross and Start, so L1 and Start remain in
  // common.
  Step(Buttons(0));
  EXPECT_EQ(GetFieldPadReleased(), kButtonL1 | kButtonStart);
  EXPECT_EQ(GetPadReleased(), kAll);
  ClearPadBlockA();
  ClearPadBlockC();
  Step(pad);
  EXPECT_EQ(GetFieldPadHold(), kAll);
}

TEST_F(PadLayerTest, FreezeKeepsTheFieldRecordAndSticksEmpty) {
  PadDeviceState pad = Buttons(kPadA);
  pad.thumbLX = 32767;
  Step(pad);
  Vec4 v(9, 9, 9, 9);
  ASSERT_TRUE(GetLeftStick(&v, 0.5f));
  EXPECT_GT(v.x, 0.5f);
  FreezeFieldPad();
  // The freeze empties the record at once, before another step runs.
  EXPECT_EQ(GetFieldPadHold(), 0u);
  Step(pad);
  EXPECT_EQ(GetFieldPadHold(), 0u);
  EXPECT_EQ(GetPadHold(), kButtonCross);
  // The value 9 serves as a marker: if it is still there after the call, the failed read wrote
  // nothing.
  v = Vec4(9, 9, 9, 9);
  EXPECT_FALSE(GetLeftStick(&v, 0.1f));
  EXPECT_EQ(v.x, 9.0f) << "untouched";
  UnfreezeFieldPad();
  Step(pad);
  EXPECT_EQ(GetFieldPadHold(), kButtonCross);
  EXPECT_TRUE(GetLeftStick(&v, 0.1f));

  ClearPadRecords();
  EXPECT_EQ(GetPadHold(), 0u);
  EXPECT_EQ(GetFieldPadHold(), 0u);
  EXPECT_FALSE(GetLeftStick(&v, 0.1f));
}

// The threshold applies to x and y one by one, by absolute value. 9830 / 32767 is about 0.3 and
// falls below 0.5, so x becomes 0 while y at about -0.9 is kept.
TEST_F(PadLayerTest, StickComponentsCountFromTheThreshold) {
  const struct {
    int16_t x, y;
    float threshold;
    bool counts, keepX, keepY;
  } cases[] = {
      {9830, -29490, 0.5f, true, false, true},  // about (0.3, 0.9): x reads as 0
      {29490, -9830, 0.5f, true, true, false},
      {9830, -6550, 0.5f, false, false, false},  // about (0.3, 0.2): nothing
      {29490, -29490, 0.5f, true, true, true},
  };
  for (const auto& c : cases) {
    PadDeviceState pad;
    pad.thumbLX = c.x;
    pad.thumbLY = c.y;
    pad.thumbRX = c.x;
    pad.thumbRY = c.y;
    Step(pad);
    for (int stick = 0; stick < 2; ++stick) {
      Vec4 raw(0, 0, 0, 0);
      ASSERT_TRUE(ReadStick(&raw, stick, kPadStickDeadZone));
      // The expectation for the right stick is worked out from its raw reading, since the table's
      // flags are checked for the left stick alone.
      const bool keepX = std::fabs(raw.x) >= c.threshold, keepY = std::fabs(raw.y) >= c.threshold;
      if (stick == 0) {  // the left stick reads -1..1, so the table's expectations hold for it
        EXPECT_EQ(keepX, c.keepX) << c.x << " " << c.y;
        EXPECT_EQ(keepY, c.keepY) << c.x << " " << c.y;
        EXPECT_EQ(keepX || keepY, c.counts) << c.x << " " << c.y;
      }
      Vec4 v(7, 7, 7, 7);
      const bool got = stick == 0 ? GetLeftStick(&v, c.threshold) : GetRightStick(&v, c.threshold);
      ASSERT_EQ(got, keepX || keepY) << c.x << " " << c.y << " stick " << stick;
      if (!got) {
        EXPECT_EQ(v.x, 7.0f) << "untouched";
        continue;
      }
      EXPECT_FLOAT_EQ(v.x, keepX ? raw.x : 0.0f);
      EXPECT_FLOAT_EQ(v.y, keepY ? raw.y : 0.0f);
    }
    Vec4 copy(0, 0, 0, 0);
    CopyPadStick(&copy, 0);
    Vec4 raw(0, 0, 0, 0);
    ReadStick(&raw, 0, kPadStickDeadZone);
    EXPECT_FLOAT_EQ(copy.x, raw.x);
    copy = Vec4(5, 5, 5, 5);
    // Index 2 names no stick, so the vector keeps its 5.
    CopyPadStick(&copy, 2);
    EXPECT_EQ(copy.x, 5.0f);
  }
  SetInputMenuMode(1);
  EXPECT_EQ(GetInputMenuMode(), 1);
  SetInputMenuMode(0);
}
