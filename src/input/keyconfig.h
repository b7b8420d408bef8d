#pragma once
// Key configuration: which keyboard keys (four per action) and which pad
// inputs (two per action) make each of the 20 actions. Actions 0 to 11 are the
// buttons (bit 1 << action), 12 to 19 the stick directions: left stick up,
// down, left, right, then the right stick in the same order.
#include <cstdint>

#include "input/input.h"

inline constexpr int kKeysPerAction = 4;

// 20 rows of four key codes (0 = no key). The system save data stores the
// table as it stands: 320 bytes, little-endian 32-bit codes.
struct KeyConfigTable {
  int32_t keys[kActionCount][kKeysPerAction];
};
static_assert(sizeof(KeyConfigTable) == 320);

// Holder of the one key configuration table.
class CInputKeybord {
 public:
  CInputKeybord();
  virtual ~CInputKeybord() = default;
  KeyConfigTable table;
};

CInputKeybord& GetInputKeybord();
const KeyConfigTable& DefaultKeyConfigTable();
// The default pad input of an action (its second pad input is kPadInNone).
int32_t DefaultPadInput(int action);
void ResetKeyConfigTable();

// Whole-table copies for the save data; both answer true.
bool SetKeyConfigTable(const void* source320);
bool GetKeyConfigTable(void* destination320);

bool SetActionKeys(int action, const int32_t keys[kKeysPerAction]);
bool GetActionKeys(int action, int32_t keys[kKeysPerAction]);
bool SetActionKeySlot(int32_t* row, int slot, int32_t key);
int32_t* GetActionKeysPtr(int action);

// A key code as the table stores it that can index the keyboard state.
inline bool IsUsableKeyCode(int32_t code) { return code > 0 && code <= 255; }

// True when the key was down at the frame's input poll; a key page that asks
// about every key gets one consistent sample, not a device read per key.
// Codes are taken as unsigned 32-bit words, so a negative code is refused
// like any other beyond 255.
bool IsKeyDown(uint32_t code);

// Writes a pad input into slot 0 or 1 of an action's pad mapping (record 0).
void SetPadMapping(int32_t padInput, int action, int slot);
// The first input that is active now on the pad of a player record (the
// key-configuration page asks for record 0), kPadInNone when none.
int32_t FirstPadInput(int record = 0);

// The start-up's fixed bindings: cross gets numeric pad 0 and Enter, circle
// numeric pad point and Backspace, in key slots 1 and 2.
void SetFixedKeyBindings();
// The keys every menu answers to whatever the player binds: Enter, Space and
// numeric pad 0 confirm (cross), Backspace, Escape and numeric pad point go
// back (circle). Each takes a free slot (1 to 3) of its row; a key the player
// bound anywhere in the table is left out, and so is the last one when the
// row is full.
void AddFixedMenuKeys(KeyConfigTable* table);

// Names of the keys of a row (or all rows), logged for diagnostics.
void RefreshKeyNames(const int32_t* row);
void RefreshAllKeyNames();
