/*
 * Keeps the player's keyboard and pad bindings in the system record and passes them on to the
 * input layer. The record stores them by set and action, while the input layer takes them by row,
 * and kRowAction translates between the two. SetBinding admits only codes that the tables allow.
 * It changes the record alone, so ApplyKeyBindings or ApplyPadBindings has to follow before the
 * input layer gets the change.
 */
#include "gamedata/key_bindings.h"

#include <cstring>

#include "input/input.h"
#include "input/keyconfig.h"
#include "gamedata/system_record.h"

namespace {
struct KeyEntry {
  int code;
  bool assignable;
};

// Keyboard codes the options screen knows, in display order, and whether the
// player may bind them (system keys such as Alt and the lock keys may not).
struct KeyTable {
  KeyEntry e[kKeyTableSize];
  KeyTable() : e{} {
    static const int kExtra[] = {86,  87,  88,  100, 101, 102, 112, 115, 121, 123, 125, 126, 141, 144, 145, 146,
                                 147, 148, 149, 150, 151, 153, 156, 157, 160, 161, 162, 164, 174, 176, 178, 179,
                                 181, 183, 184, 197, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211, 219, 220,
                                 221, 222, 223, 227, 229, 230, 231, 232, 233, 234, 235, 236, 237};
    static_assert(84 + sizeof kExtra / sizeof kExtra[0] == kKeyTableSize);
    int n = 0;
    for (int c = 0; c <= 83; ++c) e[n++] = {c, true};
    for (int c : kExtra) e[n++] = {c, true};
    // Switches entries off by code after the table is filled: 86 is listed but cannot be bound,
    // while 87 can.
    static const int kBlocked[] = {56,  58,  69,  70,  86,  100, 101, 102, 112, 115, 121, 123, 125, 126, 141, 144, 145,
                                   146, 147, 148, 149, 150, 151, 153, 160, 161, 162, 164, 174, 176, 178, 179, 183, 184,
                                   197, 219, 220, 221, 222, 223, 227, 229, 230, 231, 232, 233, 234, 235, 236, 237};
    for (KeyEntry& k : e)
      for (int b : kBlocked)
        if (k.code == b) k.assignable = false;
  }
};

const KeyTable& Keys() {
  static const KeyTable table;
  return table;
}

struct DefaultBinding {
  int key;
  int pad;
};
// Indexed by action. Defaults pass through SetBinding like a player's choice, so a code it refuses
// would be dropped without notice.
constexpr DefaultBinding kDefaults[kBindingActions] = {
    {17, 14}, {31, 15}, {32, 17}, {30, 16}, {72, 18}, {76, 19}, {77, 21}, {75, 20}, {200, 2}, {208, 4},
    {205, 3}, {203, 5}, {23, 13}, {24, 10}, {38, 11}, {37, 12}, {16, 6},  {19, 7},  {15, 1},  {35, 0}};

// Row 0 stands for action 19, whose defaults are key 35 and pad code 0. Each action must appear
// exactly once, or the Apply functions would leave one out.
constexpr int kRowAction[kBindingActions] = {19, 18, 8, 10, 9, 11, 16, 17, 13, 14, 15, 12, 0, 1, 3, 2, 4, 5, 7, 6};

// Does no range checks; SetBinding and GetBinding make them before calling.
int32_t* Slot(int action, int set, int device) {
  SystemRecord* r = GetSystemRecord();
  return device == kBindKeyboard ? &r->keyBindings[set][action] : &r->padActionBindings[set][action];
}
}  // namespace

int RowAction(int row) { return (row >= 0 && row < kBindingActions) ? kRowAction[row] : -1; }

int GetKeyTableIndex(int code) {
  for (int i = 0; i < kKeyTableSize; ++i)
    if (Keys().e[i].code == code) return i;
  return -1;
}

int GetPadTableIndex(int code) { return (code >= 0 && code < kPadTableSize) ? code : -1; }

bool IsKeyAssignable(int code) {
  const int i = GetKeyTableIndex(code);
  return i >= 0 && Keys().e[i].assignable;
}

// A bad set falls back to set 0, but a bad action, device or code leaves the record unchanged.
void SetBinding(int action, int set, int code, int device) {
  if (action < 0 || action >= kBindingActions || device < 0 || device > 1) return;
  if (set < 0 || set >= kBindingSets) set = 0;
  const bool ok = device == kBindKeyboard ? IsKeyAssignable(code) : GetPadTableIndex(code) >= 0;
  if (ok) *Slot(action, set, device) = code;
}

// Bad arguments give 0, which is also a code in the key table, so 0 is no clear sign of failure.
int GetBinding(int action, int set, int device) {
  if (action < 0 || action >= kBindingActions || set < 0 || set >= kBindingSets || device < 0 || device > 1) return 0;
  return *Slot(action, set, device);
}

// The lowest action wins if several share the code. kKeyNone is turned away first, as it would
// match an unbound action.
int FindKeyBinding(int code, int set) {
  if (code == kKeyNone || set < 0 || set >= kBindingSets) return -1;
  for (int a = 0; a < kBindingActions; ++a)
    if (GetBinding(a, set, kBindKeyboard) == code) return a;
  return -1;
}

int FindPadBinding(int code, int set) {
  if (code == kPadNone || set < 0 || set >= kBindingSets) return -1;
  for (int a = 0; a < kBindingActions; ++a)
    if (GetBinding(a, set, kBindPad) == code) return a;
  return -1;
}

int GetAssignableKeyDown() {
  // Starts at 1 to leave out code 0. With several keys down, the first in table order is returned.
  for (int i = 1; i < kKeyTableSize; ++i) {
    const KeyEntry& k = Keys().e[i];
    if (k.assignable && IsKeyDown(static_cast<uint32_t>(k.code))) return k.code;
  }
  return -1;
}
bool IsAnyAssignableKeyDown() { return GetAssignableKeyDown() >= 0; }

int GetAssignablePadButtonDown() {
  const int code = FirstPadInput(0);
  return (code >= 0 && code < kPadTableSize - 1) ? code : -1;
}
bool IsAnyAssignablePadButtonDown() { return GetAssignablePadButtonDown() >= 0; }

void SetDefaultKeyBindings() {
  for (int a = 0; a < kBindingActions; ++a) SetBinding(a, 0, kDefaults[a].key, kBindKeyboard);
  for (int a = 0; a < kBindingActions; ++a) SetBinding(a, 1, kKeyNone, kBindKeyboard);
}

void SetDefaultPadBindings() {
  for (int a = 0; a < kBindingActions; ++a) SetBinding(a, 0, kDefaults[a].pad, kBindPad);
  for (int a = 0; a < kBindingActions; ++a) SetBinding(a, 1, kPadNone, kBindPad);
}

void ApplyKeyBindings() {
  KeyConfigTable table;
  GetKeyConfigTable(&table);
  // Starting from zero keeps old keys out of the new table. The fixed menu keys must be added
  // after this, or they would be wiped.
  std::memset(&table, 0, sizeof table);
  for (int s = 0; s < kBindingSets; ++s)
    for (int k = 0; k < kBindingActions; ++k) table.keys[k][s] = GetBinding(kRowAction[k], s, kBindKeyboard);
  // The menus' confirm and back keys stay beside the player's bindings.
  AddFixedMenuKeys(&table);
  SetKeyConfigTable(&table);
}

void ApplyPadBindings() {
  // Each row is set to kPadNone in a pass of its own, so no old mapping is left while the new ones
  // are entered.
  for (int s = 0; s < kBindingSets; ++s)
    for (int k = 0; k < kBindingActions; ++k) SetPadMapping(kPadNone, k, s);
  for (int s = 0; s < kBindingSets; ++s)
    for (int k = 0; k < kBindingActions; ++k) SetPadMapping(GetBinding(kRowAction[k], s, kBindPad), k, s);
}
