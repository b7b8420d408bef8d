/*
 * Zeroes the game record and the system area in place, then clears the run-time area.
 */
#include "gamedata/game_database.h"

#include <cstring>

#include "gamedata/game_record.h"
#include "gamedata/runtime_area.h"
#include "gamedata/system_record.h"

void ClearGameRecordsForStartup() {
  std::memset(GetGameRecord(), 0, sizeof(GameRecord));
  std::memset(GetSystemArea(), 0, sizeof(SystemArea));
  ClearRunTimeArea();
}
