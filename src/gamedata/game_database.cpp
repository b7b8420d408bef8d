#include "gamedata/game_database.h"

#include "asset/asset_groups.h"

void GameDataReset() {
  BootPoolInitHook();
  BootAssetsInit();
}

void GameTablesRelease() { BootAssetsRelease(); }
