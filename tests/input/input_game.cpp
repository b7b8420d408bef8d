// The input layer inside the running game: scripted devices, the real main
// loop (presentation polls input after every pass) and the window's focus
// handling.
#include <gtest/gtest.h>

#include "asset/load_queue.h"
#include "core/scene.h"
#include "input/input.h"
#include "input/keyconfig.h"
#include "input/mouse.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"

namespace {

// The boot applies the system record's key bindings in place of the start-up
// keys once its loads are in; the game then rests at the title, where the
// bindings stay as they are.
::testing::AssertionResult RunToTheTitle(GameHarness& game) {
  return game.RunUntil("the title after the boot", [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); });
}

}  // namespace

TEST(InputGame, KeysAndPadDriveTheButtonWordsOfTheRunningGame) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_EQ(game.Start(), 0);
  ASSERT_TRUE(RunToTheTitle(game));
  EXPECT_EQ(InputHeld(), 0u);

  // K is cross in the fresh system record's bindings.
  in->SetKey(kKeyK, true);
  ASSERT_TRUE(game.RunFrames(1));
  EXPECT_EQ(InputTriggered(), kButtonCross);
  int repeats = 0;
  game.RunFrames(12, [&](int) { repeats += (InputRepeat() & kButtonCross) != 0; });
  EXPECT_EQ(InputRepeat(), kButtonCross);  // the twelfth frame after the press
  EXPECT_EQ(repeats, 1);                   // only the press before it
  in->SetKey(kKeyK, false);
  ASSERT_TRUE(game.RunFrames(1));
  EXPECT_EQ(InputReleased(), kButtonCross);

  // The pad plays alongside: A is cross, the left thumb the left stick.
  PadDeviceState pad;
  pad.buttons = kPadA;
  pad.thumbLY = 32767;
  in->ConnectPad(pad);
  ASSERT_TRUE(game.RunFrames(1));
  // The title's menu is a list menu: the stick also moves its cursor up.
  EXPECT_EQ(InputTriggered(), kButtonCross | kButtonUp);
  EXPECT_EQ(GetPlayerInputStates()[0].leftY, 0);
  in->DisconnectPad();
  ASSERT_TRUE(game.RunFrames(1));
  EXPECT_EQ(InputReleased(), kButtonCross | kButtonUp);

  EXPECT_EQ(game.Finish(), 0);
}

TEST(InputGame, FocusLossSuspendsInputAndRegainBlocksTheMouse) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_EQ(game.Start(), 0);
  ASSERT_TRUE(RunToTheTitle(game));
  in->SetKey(kKeyUp, true);
  game.MoveMouse(100, 50);
  ASSERT_TRUE(game.RunFrames(1));
  ASSERT_EQ(InputHeld(), kButtonUp);
  float p[3] = {};
  ASSERT_TRUE(MapPointerToTarget(p, 1, PointerTarget{960, 544, 1.0f, 0}));

  game.LoseFocus();
  ASSERT_TRUE(game.RunFrames(3));  // the loss applies two passes after its message
  EXPECT_TRUE(IsInputSuspended());
  EXPECT_TRUE(IsMouseOff());
  EXPECT_EQ(InputHeld(), 0u);

  game.GainFocus();
  ASSERT_TRUE(game.RunFrames(1));
  EXPECT_FALSE(IsInputSuspended());
  EXPECT_EQ(InputHeld(), kButtonUp);
  EXPECT_EQ(InputTriggered(), 0u);  // still held: no second press
  EXPECT_TRUE(IsMouseOff());        // blocked for 60 frames after the regain
  ASSERT_TRUE(game.RunFrames(60));
  EXPECT_FALSE(IsMouseOff());

  EXPECT_EQ(game.Finish(), 0);
}
