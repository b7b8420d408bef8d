#pragma once
// The party a quest started directly (not through the story menu) plays
// with: the quest's own party, else the first character alone, as the
// character choice would leave it.
#include "gamedata/game_record.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"

inline void FormQuestParty(int quest) {
  BuildQuestParty(quest);
  if (GetPartyCount() > 0) return;
  SetPartyCount(1);
  SetPartySlot(0, 0, 0);
}

// An online quest started directly has no room to hand out its members'
// setups: room member n plays character n as its save record equips it, as
// the room's exchange would leave the setups for `members` present members.
inline void FormRoomParty(int members) {
  for (int n = 0; n < members; ++n) {
    CharaSetupRecord setup{};
    if (GetCharaSetup(n, &setup)) SetPartySetup(n, setup);
  }
}
