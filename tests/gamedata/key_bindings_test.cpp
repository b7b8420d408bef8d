/*
 * Checks how actions are bound to keyboard keys and pad buttons, and how the bindings reach the
 * input engine. Bindings live in the system record as two sets per device, where 0 marks an empty
 * key and 24 an empty pad button. Changes go through SetBinding, which filters them, and take
 * effect in the engine's tables once the apply calls copy them into its own row order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "input/input.h"
#include "input/keyconfig.h"
#include "gamedata/key_bindings.h"
#include "gamedata_fixture.h"
#include "platform/input/scripted_input.h"

class KeyBindingsTest : public GameDataTest {};

TEST_F(KeyBindingsTest, Defaults) {
  const int keys[] = {17, 31, 32, 30, 72, 76, 77, 75, 200, 208, 205, 203, 23, 24, 38, 37, 16, 19, 15, 35};
  const int pads[] = {14, 15, 17, 16, 18, 19, 21, 20, 2, 4, 3, 5, 13, 10, 11, 12, 6, 7, 1, 0};
  for (int a = 0; a < 20; ++a) {
    EXPECT_EQ(GetBinding(a, 0, kBindKeyboard), keys[a]) << a;
    EXPECT_EQ(GetBinding(a, 0, kBindPad), pads[a]) << a;
    EXPECT_EQ(GetBinding(a, 1, kBindKeyboard), 0) << a;
    EXPECT_EQ(GetBinding(a, 1, kBindPad), 24) << a;
  }
  EXPECT_EQ(GetSystemRecord()->keyBindings[0][19], 35);
  EXPECT_EQ(GetSystemRecord()->padActionBindings[1][0], 24);
}

TEST_F(KeyBindingsTest, SetBindingChecksActionSetDeviceAndCode) {
  SetBinding(4, 5, 44, kBindKeyboard);  // set out of range writes set 0
  EXPECT_EQ(GetBinding(4, 0, kBindKeyboard), 44);
  SetBinding(4, -1, 45, kBindKeyboard);
  EXPECT_EQ(GetBinding(4, 0, kBindKeyboard), 45);
  // Refused codes leave the earlier 45 in place. A place in the key table is not enough to be
  // accepted: 237 has index 144 there, while 84 has none.
  for (int blocked : {56, 58, 69, 197, 237, 84, 300, -1}) {
    SetBinding(4, 0, blocked, kBindKeyboard);
    EXPECT_EQ(GetBinding(4, 0, kBindKeyboard), 45) << blocked;
  }
  SetBinding(4, 1, 24, kBindPad);
  SetBinding(4, 1, 25, kBindPad);
  EXPECT_EQ(GetBinding(4, 1, kBindPad), 24);
  SetBinding(20, 0, 44, kBindKeyboard);
  SetBinding(0, 0, 44, 2);
  EXPECT_EQ(GetBinding(20, 0, kBindKeyboard), 0);
  EXPECT_EQ(GetBinding(0, 2, kBindKeyboard), 0);
  EXPECT_EQ(GetBinding(0, 0, -1), 0);
  EXPECT_EQ(GetKeyTableIndex(237), 144);
  EXPECT_EQ(GetKeyTableIndex(84), -1);
  EXPECT_EQ(GetPadTableIndex(24), 24);
}

TEST_F(KeyBindingsTest, FindBindingLooksInOneSet) {
  // Key 24 is the default of action 13 in set 0. The empty values 0 and 24 fill set 1, yet a
  // search for them finds nothing. Pad button 0 is a real button, bound to action 19.
  EXPECT_EQ(FindKeyBinding(24, 0), 13);
  EXPECT_EQ(FindKeyBinding(24, 1), -1);
  EXPECT_EQ(FindKeyBinding(0, 1), -1);
  EXPECT_EQ(FindPadBinding(0, 0), 19);
  EXPECT_EQ(FindPadBinding(24, 1), -1);
}

// Engine rows and actions are numbered differently: row 0 takes action 19 and row 12 takes action
// 0. The set number picks the column, so the second key of action 12 lands in row 11, column 1.
TEST_F(KeyBindingsTest, ApplyFillsTheEngineRowsInRowOrder) {
  SetBinding(12, 1, 44, kBindKeyboard);
  ApplyKeyBindings();
  KeyConfigTable table;
  GetKeyConfigTable(&table);
  EXPECT_EQ(table.keys[0][0], 35);
  EXPECT_EQ(table.keys[12][0], 17);
  EXPECT_EQ(table.keys[11][1], 44);  // action 12 feeds row 11
  // Beside the bindings only the menus' confirm (cross, row 10) and back
  // (circle, row 9) keys: Enter, Space, numeric pad 0; Backspace, Escape,
  // numeric pad point.
  for (int row = 0; row < 20; ++row) {
    if (row == 9 || row == 10) continue;
    EXPECT_EQ(table.keys[row][2], 0) << row;
    EXPECT_EQ(table.keys[row][3], 0) << row;
  }
  EXPECT_EQ(std::vector<int32_t>(table.keys[10], table.keys[10] + 4), (std::vector<int32_t>{37, 28, 57, 82}));
  EXPECT_EQ(std::vector<int32_t>(table.keys[9], table.keys[9] + 4), (std::vector<int32_t>{38, 14, 1, 83}));
  ApplyPadBindings();
  const auto& mapping = GetPlayerInputStates()[0].pad.mapping;
  for (int row = 0; row < 20; ++row) {
    EXPECT_EQ(mapping[row][0], GetBinding(RowAction(row), 0, kBindPad)) << row;
    EXPECT_EQ(mapping[row][1], 24) << row;
  }
  EXPECT_EQ(mapping[0][0], 0);  // row 0 takes action 19
  EXPECT_EQ(mapping[12][0], 14);
}

TEST_F(KeyBindingsTest, PressedKeyDetectionSkipsUnassignableKeys) {
  ScopedScriptedInput input;
  InputInit();
  // Keys are answered from the frame's poll, not read from the device.
  input->SetKey(56, true);  // left Alt
  PollFrameInput(1.0f);
  EXPECT_FALSE(IsAnyAssignableKeyDown());
  input->SetKey(44, true);
  EXPECT_EQ(GetAssignableKeyDown(), -1);  // not polled yet
  PollFrameInput(1.0f);
  EXPECT_EQ(GetAssignableKeyDown(), 44);
  input->ReleaseAllKeys();
  PollFrameInput(1.0f);
  EXPECT_EQ(GetAssignableKeyDown(), -1);
  CXInputPad& pad = GetPlayerInputStates()[0].pad;
  // The flag alone is not enough, because the button state comes from the device and none is
  // attached yet.
  pad.connected = 1;
  EXPECT_FALSE(IsAnyAssignablePadButtonDown());  // no pad behind the record
  PadDeviceState state;
  state.buttons = kPadA;
  input->ConnectPad(state);
  // No frame is polled after the pad is attached, so the flag is set by hand.
  pad.connected = 1;
  EXPECT_EQ(GetAssignablePadButtonDown(), 12);
  state.buttons = 0;
  input->ConnectPad(state);
  EXPECT_FALSE(IsAnyAssignablePadButtonDown());
  input->DisconnectPad();
  InputShutdown();
}
