/*
 * Keeps the keyboard bindings in one shared CInputKeybord, a table of 20 actions with four key
 * codes each, where 0 marks an empty slot. Callers copy the whole table or single rows in and out,
 * or edit a row through a pointer into the live table. Pad bindings live apart from it, in the
 * first player's input state, and FirstPadInput finds the pad input being pressed so that it can
 * be bound. The name functions only write debug log lines and change no binding.
 */
#include "input/keyconfig.h"

#include <cstring>

#include "base/log.h"
#include "platform/input/key_codes.h"

namespace {

constexpr const char* kTag = "keyconfig";

// The row number is the action number used throughout, and kDefaultPad follows the same order, so
// rows cannot be moved in one table alone.
constexpr KeyConfigTable kDefaultTable = {{
    {kKeyEscape, kKeyF1, 0, 0},               // 0 SELECT
    {kKeySpace, kKeyF2, 0, 0},                // 1 START
    {kKeyUp, 0, 0, 0},                        // 2 up
    {kKeyRight, 0, 0, 0},                     // 3 right
    {kKeyDown, 0, 0, 0},                      // 4 down
    {kKeyLeft, 0, 0, 0},                      // 5 left
    {kKeyF11, kKeyQ, 0, 0},                   // 6 L1
    {kKeyF12, kKeyE, 0, 0},                   // 7 R1
    {kKeyO, kKeyPad2, 0, 0},                  // 8 triangle
    {kKeyL, kKeyPad0, kKeyEnter, 0},          // 9 circle
    {kKeyK, kKeyPadPoint, kKeyBackspace, 0},  // 10 cross
    {kKeyI, kKeyPad1, 0, 0},                  // 11 square
    {kKeyW, 0, 0, 0},                         // 12 left stick up
    {kKeyS, 0, 0, 0},                         // 13 left stick down
    {kKeyA, 0, 0, 0},                         // 14 left stick left
    {kKeyD, 0, 0, 0},                         // 15 left stick right
    {kKeyPad8, 0, 0, 0},                      // 16 right stick up
    {kKeyPad5, 0, 0, 0},                      // 17 right stick down
    {kKeyPad4, 0, 0, 0},                      // 18 right stick left
    {kKeyPad6, 0, 0, 0},                      // 19 right stick right
}};

constexpr int32_t kDefaultPad[kActionCount] = {
    kPadInBack,         kPadInStart,         kPadInDpadUp,   kPadInDpadRight, kPadInDpadDown, kPadInDpadLeft,
    kPadInLeftShoulder, kPadInRightShoulder, kPadInY,        kPadInB,         kPadInA,        kPadInX,
    kPadInLeftUp,       kPadInLeftDown,      kPadInLeftLeft, kPadInLeftRight, kPadInRightUp,  kPadInRightDown,
    kPadInRightLeft,    kPadInRightRight,
};

bool ValidAction(int action) { return action >= 0 && action < kActionCount; }

}  // namespace

CInputKeybord::CInputKeybord() : table(kDefaultTable) {}

// Built on first use with the default table and kept until the program ends, so pointers into its
// table stay valid.
CInputKeybord& GetInputKeybord() {
  static CInputKeybord keyboard;
  return keyboard;
}

const KeyConfigTable& DefaultKeyConfigTable() { return kDefaultTable; }

// An action out of range gives kPadInNone instead of reading outside the array.
int32_t DefaultPadInput(int action) { return ValidAction(action) ? kDefaultPad[action] : kPadInNone; }

// Restores the keyboard table only; pad mappings keep their values.
void ResetKeyConfigTable() { GetInputKeybord().table = kDefaultTable; }

// source320 must point to a full table: 20 actions x 4 keys x 4 bytes = 320 bytes. Unusable codes
// are logged but do not make the call fail, so true means only that the table was copied.
bool SetKeyConfigTable(const void* source320) {
  if (!source320) {
    LOG_ERROR(kTag, "key configuration: no source table");
    return false;
  }
  KeyConfigTable& table = GetInputKeybord().table;
  std::memcpy(&table, source320, sizeof table);
  // The table is kept as stored; codes that cannot name a key are never used.
  for (int a = 0; a < kActionCount; ++a)
    for (int k = 0; k < kKeysPerAction; ++k) {
      const int32_t code = table.keys[a][k];
      if (code != 0 && !IsUsableKeyCode(code))
        LOG_ERROR(kTag, "key configuration: action %d slot %d holds key code %d; ignored", a, k, code);
    }
  return true;
}

bool GetKeyConfigTable(void* destination320) {
  if (!destination320) return false;
  std::memcpy(destination320, &GetInputKeybord().table, sizeof(KeyConfigTable));
  return true;
}

// Replaces all four slots at once and does not check the codes. Passing the live row on, not the
// caller's array, lets RefreshKeyNames work out the action number.
bool SetActionKeys(int action, const int32_t keys[kKeysPerAction]) {
  if (!ValidAction(action) || !keys) return false;
  int32_t* row = GetInputKeybord().table.keys[action];
  std::memcpy(row, keys, sizeof(int32_t) * kKeysPerAction);
  RefreshKeyNames(row);
  return true;
}

bool GetActionKeys(int action, int32_t keys[kKeysPerAction]) {
  if (!ValidAction(action) || !keys) return false;
  std::memcpy(keys, GetInputKeybord().table.keys[action], sizeof(int32_t) * kKeysPerAction);
  return true;
}

// Works on any row of four codes, whether a caller's copy or a live row from GetActionKeysPtr. It
// neither checks the key nor logs the names.
bool SetActionKeySlot(int32_t* row, int slot, int32_t key) {
  if (!row || slot < 0 || slot >= kKeysPerAction) return false;
  row[slot] = key;
  return true;
}

// Writes through this pointer change the bindings at once. A later reset or table load alters the
// values behind it, but the address stays the same.
int32_t* GetActionKeysPtr(int action) { return ValidAction(action) ? GetInputKeybord().table.keys[action] : nullptr; }

bool IsKeyDown(uint32_t code) { return IsFrameKeyDown(code); }

// Binds for player record 0 only, with two slots per action. kPadInNone is the highest value
// accepted, so a slot can also be set to no input.
void SetPadMapping(int32_t padInput, int action, int slot) {
  if (!ValidAction(action) || slot < 0 || slot > 1 || padInput < 0 || padInput > kPadInNone) {
    LOG_ERROR(kTag, "pad mapping refused: input %d, action %d, slot %d", padInput, action, slot);
    return;
  }
  GetPlayerInputStates()[0].pad.mapping[action][slot] = padInput;
}

// Reports one input even if several are active, by the order of the tests: buttons, left stick,
// right stick, triggers. Holding A together with D-pad up gives kPadInDpadUp.
int32_t FirstPadInput(int record) {
  if (record < 0 || record >= kPlayerCount) return kPadInNone;
  CXInputPad& pad = GetPlayerInputStates()[record].pad;
  if (!pad.connected) return kPadInNone;
  PadDeviceState state;
  // Reads the device anew and updates the shared pad record. The read goes through the installed
  // backend, so during a recording or replay each such call adds or uses up an entry.
  pad.connected = GetInputBackend().PadRead(pad.userIndex, &state) ? 1 : 0;
  // The local state is used only after a successful read; a pad that was just lost gets a cleared
  // state and counts as disconnected from then on.
  pad.state = pad.connected ? state : PadDeviceState{};
  if (!pad.connected) return kPadInNone;

  // Button order of the key-configuration page.
  static constexpr struct {
    uint16_t bit;
    int32_t input;
  } kButtons[] = {
      {kPadDpadUp, kPadInDpadUp},
      {kPadDpadDown, kPadInDpadDown},
      {kPadDpadLeft, kPadInDpadLeft},
      {kPadDpadRight, kPadInDpadRight},
      {kPadStart, kPadInStart},
      {kPadBack, kPadInBack},
      {kPadLeftThumb, kPadInLeftThumb},
      {kPadRightThumb, kPadInRightThumb},
      {kPadLeftShoulder, kPadInLeftShoulder},
      {kPadRightShoulder, kPadInRightShoulder},
      {kPadA, kPadInA},
      {kPadB, kPadInB},
      {kPadX, kPadInX},
      {kPadY, kPadInY},
  };
  for (const auto& b : kButtons)
    if (state.buttons & b.bit) return b.input;
  // Thumbs need twice the poll's deflection to count here.
  constexpr int kThumb = 20000;
  // The vertical axis is tested before the horizontal one, so a left stick at X 25000, Y 25000
  // reports kPadInLeftUp. A deflection of exactly 20000 does not count.
  if (state.thumbLY > kThumb) return kPadInLeftUp;
  if (state.thumbLY < -kThumb) return kPadInLeftDown;
  if (state.thumbLX < -kThumb) return kPadInLeftLeft;
  if (state.thumbLX > kThumb) return kPadInLeftRight;
  if (state.thumbRY > kThumb) return kPadInRightUp;
  if (state.thumbRY < -kThumb) return kPadInRightDown;
  if (state.thumbRX < -kThumb) return kPadInRightLeft;
  if (state.thumbRX > kThumb) return kPadInRightRight;
  if (state.leftTrigger > 100) return kPadInLeftTrigger;
  if (state.rightTrigger > 100) return kPadInRightTrigger;
  return kPadInNone;
}

// Overwrites slots 1 and 2 of both actions. Reading each row first keeps slots 0 and 3 as they
// were, since SetActionKeys writes the whole row.
void SetFixedKeyBindings() {
  int32_t keys[kKeysPerAction];
  GetActionKeys(10, keys);  // cross
  keys[1] = kKeyPad0;
  keys[2] = kKeyEnter;
  SetActionKeys(10, keys);
  GetActionKeys(9, keys);  // circle
  keys[1] = kKeyPadPoint;
  keys[2] = kKeyBackspace;
  SetActionKeys(9, keys);
}

// Changes the table passed in, which need not be the live one. Keys go only into empty slots from
// 1 on, so slot 0 is never filled here, and a key that finds no room is dropped. With the default
// table nothing is added, because all six keys are already bound. A second run adds nothing
// either.
void AddFixedMenuKeys(KeyConfigTable* table) {
  if (!table) return;
  struct FixedKeys {
    int row;
    int32_t keys[3];
  };
  // In the order they give way when the row has no free slot left.
  static const FixedKeys kFixed[] = {
      {10, {kKeyEnter, kKeySpace, kKeyPad0}},          // cross: confirm
      {9, {kKeyBackspace, kKeyEscape, kKeyPadPoint}},  // circle: back
  };
  // Searches all rows, including the one being filled and keys added moments ago, so this function
  // never binds a key twice.
  auto bound_elsewhere = [&](int32_t key) {
    for (const auto& row : table->keys)
      for (int32_t k : row)
        if (k == key) return true;
    return false;
  };
  for (const FixedKeys& f : kFixed) {
    int32_t* row = table->keys[f.row];
    for (int32_t key : f.keys) {
      if (bound_elsewhere(key)) continue;  // the player's own binding wins
      for (int slot = 1; slot < kKeysPerAction; ++slot)
        if (row[slot] == 0) {
          row[slot] = key;
          break;
        }
    }
  }
}

void RefreshKeyNames(const int32_t* row) {
  // Leaves before any name is looked up when debug lines would not be shown, as logging is the
  // only effect.
  if (!row || LogGetLevel() > LogLevel::Debug) return;
  const char* names[kKeysPerAction] = {"", "", "", ""};
  for (int k = 0; k < kKeysPerAction; ++k) {
    if (row[k] == 0) continue;
    const char* name = KeyCodeName(row[k]);
    names[k] = name ? name : "-NO_KEY_MAP-";
  }
  int action = -1;
  // Finds the action by comparing addresses, not contents. A copy of a row is therefore logged as
  // action -1.
  for (int a = 0; a < kActionCount; ++a)
    if (row == GetInputKeybord().table.keys[a]) action = a;
  LOG_DEBUG(kTag, "action %d keys: [%s] [%s] [%s] [%s]", action, names[0], names[1], names[2], names[3]);
}

void RefreshAllKeyNames() {
  // Sets only the order of the log lines. It has to name each action once; one left out would not
  // be logged.
  static constexpr int kOrder[kActionCount] = {2, 4, 5, 3, 9, 10, 11, 8, 6, 7, 1, 0, 12, 13, 14, 15, 16, 17, 18, 19};
  for (int action : kOrder) RefreshKeyNames(GetInputKeybord().table.keys[action]);
}
