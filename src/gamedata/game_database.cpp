#include "gamedata/game_database.h"

#include "gamedata/asset_groups.h"

void GameDataReset() {
  BootPoolInitHook();
  BootAssetsInit();
}

void GameTablesRelease() { BootAssetsRelease(); }
