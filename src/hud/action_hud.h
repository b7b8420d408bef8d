#pragma once
// The HUD's support characters: two slots, each holding one of the seven
// support types (1-7), reset by a new game and checked after a load. The
// setup screen picks them; the quest's support calls are not built yet, so
// the slots are only stored.
constexpr int kSupportSlots = 2;
constexpr int kSupportTypes = 7;

void ResetSupportCharas();
void CheckSupportCharas();
// The type of slot 0 or 1; 1 for another slot.
int GetSupportCharaType(int slot);
// Stores a type 1-7 in slot 0 or 1; anything else is refused.
void SetSupportCharaType(int slot, int type);
// Whether a type may be chosen: types 1-6 always, 7 once "supchr06" is set.
bool IsSupportCharaAvailable(int type);
