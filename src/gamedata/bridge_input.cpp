/*
 * Holds key bindings, pad bindings and held keys in plain arrays that callers fill and read back.
 * Nothing here polls a device: a key counts as down only while BridgeSetKeyDown has it marked.
 */
#include "gamedata/bridge_input.h"

#include <cstring>

namespace {
int32_t g_keys[20][4];
int g_pad[20][2];
bool g_down[256];
int g_padInput = 24;
}  // namespace

bool SetKeyConfigTable(const int32_t* source80) {
  if (source80) std::memcpy(g_keys, source80, sizeof g_keys);
  return true;
}
bool GetKeyConfigTable(int32_t* dest80) {
  if (dest80) std::memcpy(dest80, g_keys, sizeof g_keys);
  return true;
}
void SetPadTableEntry(int code, int row, int set) {
  if (row >= 0 && row < 20 && set >= 0 && set < 2) g_pad[row][set] = code;
}
// A row or set outside the table reads as 24, the value g_padInput also starts with.
int GetPadTableEntry(int row, int set) {
  return (row >= 0 && row < 20 && set >= 0 && set < 2) ? g_pad[row][set] : 24;
}
bool IsKeyDown(int code) { return code >= 0 && code < 256 && g_down[code]; }
int FirstPadInput() { return g_padInput; }
void BridgeSetKeyDown(int code, bool down) {
  if (code >= 0 && code < 256) g_down[code] = down;
}
void BridgeSetPadInput(int code) { g_padInput = code; }
