#pragma once
// Twenty game actions bound to keyboard keys and pad buttons in two sets each,
// stored in the system record and pushed into the engine's input tables.
constexpr int kKeyNone = 0;
constexpr int kPadNone = 24;
constexpr int kKeyTableSize = 145;
constexpr int kPadTableSize = 25;
enum BindingDevice { kBindKeyboard = 0, kBindPad = 1 };

void SetBinding(int action, int set, int code, int device);
int GetBinding(int action, int set, int device);
int FindKeyBinding(int code, int set);
int FindPadBinding(int code, int set);
int GetKeyTableIndex(int code);
int GetPadTableIndex(int code);
bool IsKeyAssignable(int code);
bool IsAnyAssignableKeyDown();
int GetAssignableKeyDown();
bool IsAnyAssignablePadButtonDown();
int GetAssignablePadButtonDown();
void SetDefaultKeyBindings();
void SetDefaultPadBindings();
void ApplyKeyBindings();
void ApplyPadBindings();
// The action whose binding feeds engine row k.
int RowAction(int row);
