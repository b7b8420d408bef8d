// Pad actions decoded from recorded button words: the combinations of the
// pressed, released and held words, the hold counts, the player's assignment
// table, and the keyboard's way through the input and pad layers.
#include <gtest/gtest.h>

#include <cstdint>

#include "chara/pad_actions.h"
#include "gamedata/key_bindings.h"
#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"

namespace {

constexpr ButtonMask kSq = kButtonSquare, kTri = kButtonTriangle, kCir = kButtonCircle, kX = kButtonCross;
constexpr ButtonMask kL1 = kButtonL1, kR1 = kButtonR1;

class PadActions : public ::testing::Test {
 protected:
  void SetUp() override { ResetSystemRecordDefaults(false); }
  void TearDown() override { ResetSystemRecordDefaults(false); }
};

TEST_F(PadActions, PressedButtonsGiveTheirCombinationsAction) {
  const struct {
    ButtonMask pressed, held;
    int action;
  } cases[] = {
      {kSq, kSq, 0},
      {kTri, kTri, 1},
      {kCir, kCir, 2},
      {kX, kX, 3},
      {kSq, kSq | kTri, 20},  // square pressed while triangle is held
      {kTri, kSq | kTri, 20},
      {kSq | kTri, kSq | kTri, 20},  // both in one frame
      {kTri, kTri | kCir, -1},       // combination 21: nothing assigned
      {kCir, kCir | kX, -1},         // combination 22: nothing assigned
      {kX, kX | kSq, 21},            // combination 23
      {kSq, kSq | kX, 21},
      {kL1, kL1, 4},
      {kR1, kR1, 5},
      {kSq, kL1 | kSq, 16},
      {kX, kL1 | kX, 19},
      {kTri, kR1 | kTri, 13},
      {kCir, kR1 | kCir, 14},
      {kSq, kL1 | kR1 | kSq, 16},        // L1 before R1
      {kButtonUp, kR1 | kButtonUp, -1},  // a shoulder held takes only face buttons and itself
      {kButtonUp, kButtonUp, 7},
      {kButtonRight, kButtonRight, 8},
      {kButtonDown, kButtonDown, 9},
      {kButtonLeft, kButtonLeft, 6},
      {kButtonStart, kButtonStart, 10},
      {kButtonSelect, kButtonSelect, 11},
      {kButtonStart | kSq, kButtonStart | kSq, 0},  // face buttons first
      {0, kSq, -1},                                 // held only: no press
      {0, 0, -1},
  };
  for (const auto& c : cases) {
    PadActionWords w;
    w.pressed = c.pressed;
    w.held = c.held;
    EXPECT_EQ(DecodePadAction(w), c.action) << "pressed 0x" << std::hex << c.pressed << " held 0x" << c.held;
  }
}

TEST_F(PadActions, ReleasedButtonsPairOnlyWhenTheirOwnActionIsNoBasicAttack) {
  const struct {
    ButtonMask released, held;
    int action;
  } cases[] = {
      {kSq, 0, 0},       {kSq, kTri, 0},                          // square's own action is attack 0: no pair on release
      {kTri, kSq, 1},    {kCir, 0, 2},         {kCir, kTri, -1},  // combination 21, unassigned
      {kX, kSq, 21},                                              // combination 23
      {kX, kCir, -1},                                             // combination 22, unassigned
      {kX, 0, 3},        {kL1, kSq, 16},                          // either half of a shoulder pair ends it
      {kSq, kL1, 16},    {kTri, kL1, 17},      {kL1, kCir, 18},       {kR1, kX, 15},
      {kSq, kR1, 12},    {kSq, kL1 | kR1, 16}, {kL1, 0, 4},           {kR1, 0, 5},
      {kButtonUp, 0, 7}, {kButtonLeft, 0, 6},  {kButtonStart, 0, 10}, {kButtonSelect, 0, 11},
      {0, kSq, -1},
  };
  for (const auto& c : cases) {
    PadActionWords w;
    w.released = c.released;
    w.held = c.held;
    EXPECT_EQ(DecodePadRelease(w), c.action) << "released 0x" << std::hex << c.released << " held 0x" << c.held;
  }
}

std::int32_t RecordedHoldFrames(ButtonMask mask) {
  // One count per button, as the input layer keeps them.
  std::int32_t best = 1000;
  const struct {
    ButtonMask button;
    std::int32_t frames;
  } counts[] = {{kSq, 5}, {kTri, 2}, {kCir, 9}, {kX, 7}, {kL1, 12}, {kR1, 1}, {kButtonUp, 30}, {kButtonStart, 0}};
  for (const auto& c : counts)
    if ((mask & c.button) && c.frames < best) best = c.frames;
  return best;
}

TEST_F(PadActions, HeldCombinationsCountTheShorterHold) {
  const struct {
    ButtonMask held;
    int action;
    std::int32_t frames;
  } cases[] = {
      {kSq, 0, 5}, {kSq | kTri, 20, 2}, {kSq | kX, 21, 5},     {kTri | kCir, -1, 2}, {kCir | kX, -1, 7},
      {kX, 3, 7},  {kL1, 4, 12},        {kL1 | kSq, 16, 5},    {kL1 | kX, 19, 7},    {kR1 | kCir, 14, 1},
      {kR1, 5, 1}, {kButtonUp, 7, 30},  {kButtonStart, 10, 0}, {0, -1, -1},
  };
  // Nothing held leaves the count as it was (-1 here); an unassigned
  // combination (21, 22) still reports how long it is held.
  for (const auto& c : cases) {
    PadActionWords w;
    w.held = c.held;
    std::int32_t frames = -1;
    EXPECT_EQ(DecodePadHold(w, RecordedHoldFrames, &frames), c.action) << "held 0x" << std::hex << c.held;
    EXPECT_EQ(frames, c.frames) << "held 0x" << std::hex << c.held;
  }
}

TEST_F(PadActions, TheAssignmentTableDecidesTheAction) {
  // The reset's table: each of combinations 0-20 its own action, 21 and 22
  // none, 23 the second support call.
  for (int c = 0; c <= 20; ++c) EXPECT_EQ(LookUpPadAction(c), c);
  EXPECT_EQ(LookUpPadAction(21), -1);
  EXPECT_EQ(LookUpPadAction(22), -1);
  EXPECT_EQ(LookUpPadAction(23), 21);
  EXPECT_EQ(LookUpPadAction(-1), -1);
  EXPECT_EQ(LookUpPadAction(24), -1);

  // Codes no action has give none, whatever the record holds.
  SetButtonCommand(7, 22);
  SetButtonCommand(8, -5);
  EXPECT_EQ(LookUpPadAction(7), -1);
  EXPECT_EQ(LookUpPadAction(8), -1);

  // Circle made a basic attack: released with triangle held it stays the
  // attack rather than pairing.
  SetButtonCommand(2, 0);
  SetButtonCommand(21, 20);
  PadActionWords w;
  w.released = kCir;
  w.held = kTri;
  EXPECT_EQ(DecodePadRelease(w), 0);
  w.pressed = kCir;
  w.held = kCir | kTri;
  EXPECT_EQ(DecodePadAction(w), 20) << "the press pairs whatever circle's own action is";

  // START without an assignment opens nothing.
  SetButtonCommand(10, -1);
  w = PadActionWords{};
  w.pressed = w.held = kButtonStart;
  EXPECT_EQ(DecodePadAction(w), -1);
}

// The keyboard as a player has it: the system record's bindings in the
// engine's key table, polled into the field pad words the decoders read.
class KeyboardPadActions : public PadActions {
 protected:
  void SetUp() override {
    PadActions::SetUp();
    OverridePointerView(&window_);
    InputInit();
    MouseInit();
    ApplyKeyBindings();
    ResetPadLayer();
  }
  void TearDown() override {
    ResetPadLayer();
    InputShutdown();
    OverridePointerView(nullptr);
    PadActions::TearDown();
  }
  void Frame() {
    PollFrameInput(1.0f);
    UpdatePadLayer();
  }
  const PointerView window_{};  // a 960 x 544 window, no bars
  ScopedScriptedInput in_;
};

constexpr int kKeyTab = 0x0F, kKeyR = 0x13, kKeyH = 0x23;

TEST_F(KeyboardPadActions, BoundKeysReachTheDecoders) {
  const struct {
    int key;
    int action;
  } cases[] = {
      {kKeyTab, 10},   // START
      {kKeyH, 11},     // SELECT
      {kKeyQ, 4},      // L1
      {kKeyR, 5},      // R1
      {kKeyI, 0},      // square
      {kKeyK, 3},      // cross
      {kKeyEnter, 3},  // the menus' confirm key beside the bindings
      {kKeyUp, 7},
      // The engine's start-up table binds these, the record's bindings
      // replace that table: they are no button in play.
      {kKeyE, -1},
      {kKeyF2, -1},
      {kKeyF12, -1},
  };
  for (const auto& c : cases) {
    in_->SetKey(c.key, true);
    Frame();
    EXPECT_EQ(DecodePadAction(), c.action) << "key 0x" << std::hex << c.key;
    in_->SetKey(c.key, false);
    Frame();
    EXPECT_EQ(DecodePadRelease(), c.action) << "key 0x" << std::hex << c.key;
    Frame();
    EXPECT_EQ(DecodePadAction(), -1);
    EXPECT_EQ(DecodePadRelease(), -1);
  }

  // R held, then I: the first skill slot; held on, the pair's count is the
  // square's, the shorter hold.
  in_->SetKey(kKeyR, true);
  for (int i = 0; i < 4; ++i) Frame();
  in_->SetKey(kKeyI, true);
  Frame();
  EXPECT_EQ(DecodePadAction(), 12);
  Frame();
  Frame();
  std::int32_t frames = 0;
  EXPECT_EQ(DecodePadHold(&frames), 12);
  EXPECT_EQ(frames, 3);
  in_->ReleaseAllKeys();
  Frame();
  EXPECT_EQ(DecodePadRelease(), 0) << "both released in one frame: no pair is held, square's own release";
}

TEST_F(KeyboardPadActions, MenuBlocksHideTheirButtonsButNotStart) {
  // The act menu's block keeps cross and the directions from the character
  // while START still closes the menu.
  SetPadBlockA();
  in_->SetKey(kKeyK, true);
  Frame();
  EXPECT_EQ(DecodePadAction(), -1);
  in_->SetKey(kKeyK, false);
  in_->SetKey(kKeyTab, true);
  Frame();
  EXPECT_EQ(DecodePadAction(), 10);
  ClearPadBlockA();
}

}  // namespace
