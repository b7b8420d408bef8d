#pragma once
// Game data's share of the replay state hash: the story slot record and the
// four game-variable banks.
void RegisterGameDataStateHashes();
