#pragma once
// The offline partner switch: slot 0 holds the member the player controls
// and a standby member; on the player's request the two change places in a
// short cut-in (the hand-off flash at frame 2, the swap at 12, the end at 52).

struct PartySlot;

// More than one member and the standby member not down.
bool PartySlotCanSwitch(const PartySlot& s);
// Every frame while not switching: a switch request of the active character
// starts the switch, or is refused with a sound and cleared.
void PartySlotCheckSwitch(PartySlot& s);
void PartySlotStartSwitch(PartySlot& s);
// Every frame while switching, with the stage's frame step.
void PartySlotSwitchStep(PartySlot& s, float step);
void PartySlotSwapMembers(PartySlot& s);
