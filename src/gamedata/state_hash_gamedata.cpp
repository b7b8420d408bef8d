#include "gamedata/state_hash_gamedata.h"

#include "core/state_hash.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"

namespace {

// The record is a save layout with no pointers in it, so its bytes are its state.
void HashGameRecord(StateHasher& h) { h.Bytes(GetGameRecord(), sizeof(GameRecord)); }

void HashGameVars(StateHasher& h) {
  // Bank 1 is the record's story bank, hashed again here so that a variable
  // change shows under its own name.
  for (int bank = 0; bank < kGameVarBankCount; ++bank) h.Bytes(GetGameVarBank(bank), kGameVarBankBytes);
}

}  // namespace

void RegisterGameDataStateHashes() {
  RegisterStateHash("game record", HashGameRecord);
  RegisterStateHash("game variables", HashGameVars);
}
