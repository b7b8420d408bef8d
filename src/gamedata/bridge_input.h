#pragma once
// Temporary bridge: the engine's key configuration table (20 actions x 4 keys),
// its pad table (20 rows x 2 sets) and key polling, until the input module lands.
#include <cstdint>

using KeyConfigTable = int32_t[20][4];
bool SetKeyConfigTable(const int32_t* source80);
bool GetKeyConfigTable(int32_t* dest80);
void SetPadTableEntry(int code, int row, int set);
int GetPadTableEntry(int row, int set);
bool IsKeyDown(int code);
int FirstPadInput();
// Test hook of the bridge: marks a key as held (true) or released.
void BridgeSetKeyDown(int code, bool down);
void BridgeSetPadInput(int code);
