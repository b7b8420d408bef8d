#pragma once
// The party's spoken lines beside the characters' own action voices.

// A support character's answer to the call of slot i (0 or 1): the party's
// line of the given kind.
void PartySupportCallVoice(int i, int kind);
