#pragma once
// What a support call asks of the characters beyond their gauges and buffs:
// the status effect a call plays on a character and the support character's
// voice lines.
class CCharacter;

// Plays the character's status effect of a kind (0, 6, 7, 8 and 10 for the
// support calls). The characters' effect banks do not hold these effects
// yet: nothing is played.
void PlayCharaStatusEffect(CCharacter* character, int kind);
// Plays the voice line of a kind of the support character in slot 0 or 1;
// nothing for a slot without one. The support characters' voices are not
// loaded yet: nothing is played.
void PlaySupportCharaVoice(int slot, int lineKind);
