#pragma once
// The characters' part of the per-frame state hash of recorded-input replays.

void RegisterCharaStateHashes();
