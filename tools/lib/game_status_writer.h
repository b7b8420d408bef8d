#pragma once
// Writer of the "GAMESTATUS" parameter block (layout in asset/game_status_format.h).
#include <vector>

#include "asset/game_status_format.h"
#include "lib/byte_writer.h"

Bytes BuildGameStatus(const std::vector<GameStatusRecordA>& a, const std::vector<GameStatusRecordB>& b);
