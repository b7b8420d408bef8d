#include "portrait/lip_sync_player.h"

void LipSyncPlayer::FreeTables() {}

void LipSyncPlayer::Reset() {}

bool LipSyncPlayer::LoadFromCat(const CatSlot*, int, int) { return false; }
