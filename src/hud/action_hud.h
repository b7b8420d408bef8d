#pragma once
// The HUD's support characters: two slots, each holding one of the seven
// support types (1-7), reset by a new game and checked after a load. The
// setup screen picks them; the support-call gauges of a quest take them at
// the HUD's reset.
constexpr int kSupportSlots = 2;
constexpr int kSupportTypes = 7;

// The slots' types are kept in the save data's game variables ("bgm007" to
// "bgm009" for slot 0, "bgm010" to "bgm012" for slot 1, one bit each).
// Slot 0 takes type 1 and slot 1 type 2.
void ResetSupportCharas();
// A slot whose type is not available or repeats the other's takes the first
// available type the other slot does not hold.
void CheckSupportCharas();
// The type of slot 0 or 1 as stored (0 when none was ever stored); -1 for
// another slot.
int GetSupportCharaType(int slot);
// Stores an available type in slot 0 or 1; anything else is refused.
void SetSupportCharaType(int slot, int type);
// The stored bits of slot 0 or 1 (0 for another slot), and their writer
// (types 1-7 to slots 0 and 1 only).
int ReadSupportCharaType(int slot);
void WriteSupportCharaType(int slot, int type);
// Whether a type may be chosen: the unlocked ones of 1-6 (see
// IsSupportCharaUnlocked), 7 once its add-on has set "supchr06".
bool IsSupportCharaAvailable(int type);

// The quests that bring a further support character: clearing "act_s003",
// "act_s012", "act_s017" or "act_s013" sets "supchr02" to "supchr05".
constexpr int kSupportQuestCount = 4;
// Support flag i ("supchr%02d") belongs to type i + 1.
bool IsSupportFlagSet(int i);
void SetSupportFlag(int i);
// Whether the flags let the player have a type: 1 and 2 by the defaults of
// "supchr00" and "supchr01", 3-6 by "supchr02" to "supchr05", 7 always.
bool IsSupportCharaUnlocked(int type);
// Sets the flag of the type the quest grants, when it has one not yet
// unlocked; true when it did.
bool UnlockQuestSupportChara(int questIndex);
// Hands the quest's "GET_SUPCHARA%02d" notice to the notify window.
void ShowSupportCharaUnlockText(int questIndex);
// Asks the support-call panel to call the slot's character; true when the
// call starts.
bool CallSupportChara(int slot);
