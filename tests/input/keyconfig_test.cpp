/*
 * Checks the key and pad bindings behind the input layer. A table gives each action a row of four
 * key slots, zero meaning free, and a second mapping gives each action two pad inputs. The tests
 * change a binding, set keys or pad state on the scripted device `in`, run `Frame()` so that a
 * poll picks the state up, and then read the resulting button mask. Row access, serialisation, key
 * names and the fixed menu keys all work on that same live table, so a change made through one
 * route shows in the others.
 */
#include "input/keyconfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "input_fixture.h"
#include "platform/input/key_codes.h"

using KeyConfigTest = InputTest;

TEST_F(KeyConfigTest, DefaultsAndTheFixedStartUpBindings) {
  // Indexed by action, one row of four key slots each. Row 9 is circle and row 10 is cross, the
  // two rows that the fixed bindings below rewrite.
  const std::vector<std::vector<int32_t>> expected = {
      {0x01, 0x3B, 0, 0},    {0x39, 0x3C, 0, 0}, {0xC8, 0, 0, 0},    {0xCD, 0, 0, 0},    {0xD0, 0, 0, 0},
      {0xCB, 0, 0, 0},       {0x57, 0x10, 0, 0}, {0x58, 0x12, 0, 0}, {0x18, 0x50, 0, 0}, {0x26, 0x52, 0x1C, 0},
      {0x25, 0x53, 0x0E, 0}, {0x17, 0x4F, 0, 0}, {0x11, 0, 0, 0},    {0x1F, 0, 0, 0},    {0x1E, 0, 0, 0},
      {0x20, 0, 0, 0},       {0x48, 0, 0, 0},    {0x4C, 0, 0, 0},    {0x4B, 0, 0, 0},    {0x4D, 0, 0, 0},
  };
  // The default pad input equals the action number up to 7. From action 8 on it is two higher, so
  // action 8 expects 10 and inputs 8 and 9 belong to no default.
  const int32_t pad[kActionCount] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
  for (int a = 0; a < kActionCount; ++a) {
    int32_t keys[4];
    ASSERT_TRUE(GetActionKeys(a, keys));
    EXPECT_EQ(std::vector<int32_t>(keys, keys + 4), expected[a]) << "action " << a;
    EXPECT_EQ(Record().pad.mapping[a][0], pad[a]) << "action " << a;
    EXPECT_EQ(Record().pad.mapping[a][1], kPadInNone) << "action " << a;
  }
  for (int r = 0; r < kPlayerCount; ++r) EXPECT_EQ(GetPlayerInputStates()[r].pad.userIndex, uint32_t(r));

  // Slot 0 of both rows stays, while slots 1 and 2 trade places between them: cross goes from
  // 0x53, 0x0E to 82, 28 (0x52, 0x1C), and circle takes 83, 14 in return.
  SetFixedKeyBindings();
  int32_t cross[4], circle[4];
  ASSERT_TRUE(GetActionKeys(10, cross));
  ASSERT_TRUE(GetActionKeys(9, circle));
  EXPECT_EQ(std::vector<int32_t>(cross, cross + 4), (std::vector<int32_t>{0x25, 82, 28, 0}));
  EXPECT_EQ(std::vector<int32_t>(circle, circle + 4), (std::vector<int32_t>{0x26, 83, 14, 0}));
  SetFixedKeyBindings();  // the start-up applies them twice; nothing moves
  ASSERT_TRUE(GetActionKeys(10, cross));
  EXPECT_EQ(std::vector<int32_t>(cross, cross + 4), (std::vector<int32_t>{0x25, 82, 28, 0}));

  // The swap must reach the polled buttons too. In the defaults Enter (0x1C) sits in circle's row,
  // so cross here proves that the new rows are in use.
  in->SetKey(kKeyEnter, true);
  Frame();
  EXPECT_EQ(InputHeld(), kButtonCross);
  in->SetKey(kKeyEnter, false);
  in->SetKey(kKeyBackspace, true);
  Frame();
  EXPECT_EQ(InputHeld(), kButtonCircle);
}

TEST_F(KeyConfigTest, RowAccessRefusesWhatLiesOutside) {
  const KeyConfigTable before = GetInputKeybord().table;
  const int32_t keys[4] = {kKeyQ, 0, 0, 0};
  // The sevens are a marker: a refused read must leave the caller's buffer as it was.
  int32_t out[4] = {7, 7, 7, 7};
  EXPECT_FALSE(SetActionKeys(20, keys));
  EXPECT_FALSE(SetActionKeys(-1, keys));
  EXPECT_FALSE(GetActionKeys(-1, out));
  EXPECT_FALSE(GetActionKeys(20, out));
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(GetActionKeysPtr(20), nullptr);
  EXPECT_EQ(GetActionKeysPtr(-1), nullptr);
  EXPECT_EQ(std::memcmp(&before, &GetInputKeybord().table, sizeof before), 0);

  // A fourth key for circle; a fifth slot does not exist.
  int32_t* circle = GetActionKeysPtr(9);
  ASSERT_NE(circle, nullptr);
  // The row pointer leads into the live table, so this write needs no separate store and counts
  // from the next poll. The setter checks the slot range and a null row.
  EXPECT_TRUE(SetActionKeySlot(circle, 3, kKeyF10));
  EXPECT_FALSE(SetActionKeySlot(circle, 4, kKeyF10));
  EXPECT_FALSE(SetActionKeySlot(circle, -1, kKeyF10));
  EXPECT_FALSE(SetActionKeySlot(nullptr, 0, kKeyF10));
  in->SetKey(kKeyF10, true);
  Frame();
  EXPECT_EQ(InputHeld(), kButtonCircle);
  EXPECT_TRUE(IsKeyDown(kKeyF10));
  EXPECT_FALSE(IsKeyDown(kKeyF1));

  // A whole row, then the key moved elsewhere.
  ASSERT_TRUE(SetActionKeys(0, keys));
  // F10 is still down and bound to circle; left held, it would add that button to the mask below.
  in->ReleaseAllKeys();
  in->SetKey(kKeyQ, true);
  Frame();
  // Q is also in the second slot of action 6 by default. Binding it to action 0 does not take it
  // away there, so one key presses both buttons.
  EXPECT_EQ(InputHeld(), kButtonSelect | kButtonL1);
}

TEST_F(KeyConfigTest, TheMenuKeysTakeTheFreeSlotsBesideThePlayersBindings) {
  using Row = std::vector<int32_t>;
  // Menu keys are offered in a fixed order, Enter, Space, Pad0 for cross and Backspace, Escape,
  // PadPoint for circle, and fill free slots from slot 1 on. A key already bound in the table is
  // skipped, and what no longer fits is dropped. With K and Q on cross, two slots remain, so Enter
  // and Space go in and Pad0 does not. An empty slot 0 stays empty.
  struct Case {
    const char* what;
    Row cross, circle;      // the player's two keys of each row
    int32_t other_row_key;  // bound to the SELECT row (0: none)
    Row cross_after, circle_after;
  };
  const Case cases[] = {
      {"one key each",
       {kKeyK, 0},
       {kKeyL, 0},
       0,
       {kKeyK, kKeyEnter, kKeySpace, kKeyPad0},
       {kKeyL, kKeyBackspace, kKeyEscape, kKeyPadPoint}},
      {"second keys bound: the last menu key gives way",
       {kKeyK, kKeyQ},
       {kKeyL, kKeyE},
       0,
       {kKeyK, kKeyQ, kKeyEnter, kKeySpace},
       {kKeyL, kKeyE, kKeyBackspace, kKeyEscape}},
      {"Space and Escape bound elsewhere",
       {kKeyK, 0},
       {kKeyL, 0},
       kKeySpace,
       {kKeyK, kKeyEnter, kKeyPad0, 0},
       {kKeyL, kKeyBackspace, kKeyEscape, kKeyPadPoint}},
      {"Enter bound by the player to cross",
       {kKeyEnter, 0},
       {kKeyL, 0},
       kKeyEscape,
       {kKeyEnter, kKeySpace, kKeyPad0, 0},
       {kKeyL, kKeyBackspace, kKeyPadPoint, 0}},
      {"no key at all",
       {0, 0},
       {0, 0},
       0,
       {0, kKeyEnter, kKeySpace, kKeyPad0},
       {0, kKeyBackspace, kKeyEscape, kKeyPadPoint}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyConfigTable table{};
    table.keys[0][0] = c.other_row_key;
    table.keys[10][0] = c.cross[0];
    table.keys[10][1] = c.cross[1];
    table.keys[9][0] = c.circle[0];
    table.keys[9][1] = c.circle[1];
    AddFixedMenuKeys(&table);
    EXPECT_EQ(Row(table.keys[10], table.keys[10] + 4), c.cross_after);
    EXPECT_EQ(Row(table.keys[9], table.keys[9] + 4), c.circle_after);
    EXPECT_EQ(table.keys[0][0], c.other_row_key);
    // Rows without menu keys must still be zero; row 0 was compared above because a case may bind
    // a key there.
    for (int row = 1; row < kActionCount; ++row) {
      if (row != 9 && row != 10) {
        EXPECT_EQ(Row(table.keys[row], table.keys[row] + 4), Row(4, 0)) << row;
      }
    }
  }

  // In effect: each menu key presses its button.
  KeyConfigTable table{};
  table.keys[10][0] = kKeyK;
  table.keys[9][0] = kKeyL;
  AddFixedMenuKeys(&table);
  ASSERT_TRUE(SetKeyConfigTable(&table));
  for (int32_t key : {kKeyEnter, kKeySpace, kKeyPad0, kKeyBackspace, kKeyEscape, kKeyPadPoint}) {
    // One key at a time, so that the mask can be compared for equality with a single button.
    in->ReleaseAllKeys();
    in->SetKey(key, true);
    Frame();
    const bool confirm = key == kKeyEnter || key == kKeySpace || key == kKeyPad0;
    EXPECT_EQ(InputHeld(), confirm ? kButtonCross : kButtonCircle) << key;
  }
}

TEST_F(KeyConfigTest, TableTravelsAsThreeHundredTwentyLittleEndianBytes) {
  // Twenty actions times four slots times four bytes gives 320, and one row takes 16 bytes, so row
  // 9 starts at 9 * 16 = 144.
  uint8_t bytes[320];
  ASSERT_TRUE(GetKeyConfigTable(bytes));
  // Row 9 (circle) starts at byte 144: L = 0x26 as a 32-bit little-endian word.
  EXPECT_EQ(bytes[144], 0x26);
  EXPECT_EQ(bytes[145] | bytes[146] | bytes[147], 0);
  EXPECT_EQ(bytes[9 * 16 + 8], 0x1C);  // slot 2: Enter

  // Byte 0 is the low byte of action 0's first slot. Its upper three bytes are already zero, so
  // changing this one is enough to replace the whole code.
  bytes[0] = kKeyA;  // SELECT now on A
  ASSERT_TRUE(SetKeyConfigTable(bytes));
  int32_t keys[4];
  ASSERT_TRUE(GetActionKeys(0, keys));
  EXPECT_EQ(keys[0], kKeyA);
  in->SetKey(kKeyA, true);
  Frame();
  EXPECT_EQ(InputHeld(), kButtonSelect);

  EXPECT_FALSE(SetKeyConfigTable(nullptr));
  EXPECT_FALSE(GetKeyConfigTable(nullptr));

  InputInit();  // start-up puts the defaults back
  ASSERT_TRUE(GetActionKeys(0, keys));
  EXPECT_EQ(keys[0], kKeyEscape);
}

TEST_F(KeyConfigTest, PadMappingAndTheFirstActivePadInput) {
  // Arguments are pad input, action, slot. Slot 1 adds to the action and takes nothing from
  // square, so X now gives both buttons.
  SetPadMapping(kPadInX, 1, 1);  // START also on X
  PadDeviceState pad;
  pad.buttons = kPadX;
  in->ConnectPad(pad);
  Frame();
  EXPECT_EQ(InputHeld(), kButtonStart | kButtonSquare);
  // Refused: slot 2, action 20, input 25; the mapping stays.
  SetPadMapping(kPadInX, 1, 2);
  SetPadMapping(kPadInX, 20, 0);
  SetPadMapping(25, 1, 1);
  EXPECT_EQ(Record().pad.mapping[1][1], kPadInX);

  struct Case {
    const char* what;
    uint16_t buttons;
    int16_t lx, ly, rx, ry;
    uint8_t lt, rt;
    int32_t first;
  };
  // Where several inputs are active, the scan order decides: d-pad, then back, shoulders and face
  // buttons, then thumbs, then triggers. A trigger must exceed 100, and a thumb at 15000 is still
  // at rest while 20001 counts.
  const Case cases[] = {
      {"d-pad up and A", kPadDpadUp | kPadA, 0, 0, 0, 0, 0, 0, kPadInDpadUp},
      {"down before left", kPadDpadDown | kPadDpadLeft, 0, 0, 0, 0, 0, 0, kPadInDpadDown},
      {"right before start", kPadDpadRight | kPadStart, 0, 0, 0, 0, 0, 0, kPadInDpadRight},
      {"back before thumbs", kPadBack | kPadLeftThumb, 0, 0, 0, 0, 0, 0, kPadInBack},
      {"shoulders before faces", kPadRightShoulder | kPadA, 0, 0, 0, 0, 0, 0, kPadInRightShoulder},
      {"A, B, X, Y", kPadY | kPadX | kPadB, 0, 0, 0, 0, 0, 0, kPadInB},
      {"buttons before thumbs", kPadY, 0, 30000, 0, 0, 0, 0, kPadInY},
      {"left trigger 101", 0, 0, 0, 0, 0, 101, 0, kPadInLeftTrigger},
      {"left trigger 100", 0, 0, 0, 0, 0, 100, 0, kPadInNone},
      {"thumb 15000 is not enough", 0, 0, 15000, 0, 0, 0, 0, kPadInNone},
      {"left thumb down", 0, 0, -20001, 0, 0, 0, 0, kPadInLeftDown},
      {"right thumb right before triggers", 0, 0, 0, 20001, 0, 255, 255, kPadInRightRight},
      {"right thumb up", 0, 0, 0, 0, 20001, 0, 0, kPadInRightUp},
      {"right trigger", 0, 0, 0, 0, 0, 0, 200, kPadInRightTrigger},
      {"nothing", 0, 0, 0, 0, 0, 0, 0, kPadInNone},
  };
  for (const Case& c : cases) {
    PadDeviceState s;
    s.buttons = c.buttons;
    s.thumbLX = c.lx;
    s.thumbLY = c.ly;
    s.thumbRX = c.rx;
    s.thumbRY = c.ry;
    s.leftTrigger = c.lt;
    s.rightTrigger = c.rt;
    // No `Frame()` is needed here: the query reads the device itself. It does rely on the record's
    // connected flag, which the poll above has already set.
    in->ConnectPad(s);
    EXPECT_EQ(FirstPadInput(), c.first) << c.what;
  }

  // A pad that went away: 24, and the record learns it.
  in->DisconnectPad();
  EXPECT_EQ(FirstPadInput(), kPadInNone);
  // The query itself cleared the flag, as no poll ran since the pad was removed.
  EXPECT_FALSE(Record().pad.connected);
  pad.buttons = kPadA;
  in->ConnectPad(pad);
  EXPECT_EQ(FirstPadInput(), kPadInNone);  // not known as connected until a poll sees it
  Frame();
  EXPECT_EQ(FirstPadInput(), kPadInA);
  EXPECT_EQ(FirstPadInput(1), kPadInNone);  // the other records are never polled
  EXPECT_EQ(FirstPadInput(4), kPadInNone);
}

TEST_F(KeyConfigTest, EveryNamedCodeHasOneNameAndTheDefaultsAreNamed) {
  std::set<int> codes;
  for (int i = 0; i < kNamedKeyCodeCount; ++i) {
    const int code = NamedKeyCodes()[i];
    EXPECT_TRUE(codes.insert(code).second) << "code 0x" << std::hex << code << " twice";
    ASSERT_NE(KeyCodeName(code), nullptr);
    EXPECT_NE(std::string(KeyCodeName(code)), "");
  }
  EXPECT_EQ(codes.size(), 107u);
  for (const auto& row : DefaultKeyConfigTable().keys) {
    for (int32_t code : row) {
      // Zero marks a free slot and has no name, so it is left out of the lookup.
      if (code) {
        EXPECT_NE(KeyCodeName(code), nullptr) << code;
      }
    }
  }
  EXPECT_EQ(KeyCodeName(0), nullptr);
  EXPECT_EQ(KeyCodeName(256), nullptr);
  EXPECT_EQ(KeyCodeName(-1), nullptr);

  // The names go to the debug log; a code without one shows as unmapped.
  struct Sink {
    std::vector<std::string> lines;
  } sink;
  // Level and hook belong to the logger, not to this test. Both are put back before the assertions
  // that could leave early, and the hook must go before `sink` does, since it holds its address.
  const LogLevel level = LogGetLevel();
  LogSetLevel(LogLevel::Debug);
  LogSetHook(
      [](LogLevel, const char* tag, const char* message, void* user) {
        if (std::string(tag) == "keyconfig") static_cast<Sink*>(user)->lines.push_back(message);
      },
      &sink);
  // One named code, one in-range code without a name, a free slot and a code far out of range. The
  // free slot prints as empty brackets, unlike the two unmapped codes.
  const int32_t row[4] = {kKeyEnter, 0x54, 0, 999};
  ASSERT_TRUE(SetActionKeys(3, row));
  RefreshAllKeyNames();
  LogSetHook(nullptr, nullptr);
  LogSetLevel(level);
  // One line comes from setting the row and one per action from the refresh.
  ASSERT_EQ(sink.lines.size(), 1u + kActionCount);
  EXPECT_EQ(sink.lines[0], "action 3 keys: [ENTER] [-NO_KEY_MAP-] [] [-NO_KEY_MAP-]");
  EXPECT_EQ(sink.lines[1], "action 2 keys: [UP] [] [] []");  // the refresh starts with up
}
