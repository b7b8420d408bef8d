#pragma once
// The party a quest started directly (not through the story menu) plays
// with: the quest's own party, else the first character alone, as the
// character choice would leave it.
#include "gamedata/play_state.h"
#include "gamedata/progress.h"

inline void FormQuestParty(int quest) {
  BuildQuestParty(quest);
  if (GetPartyCount() > 0) return;
  SetPartyCount(1);
  SetPartySlot(0, 0, 0);
}
