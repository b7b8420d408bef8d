#pragma once
// The online ranking scene before it exists.
#include <cstdint>

class CTask;

// Update pass 2 of the ranking scene: signals its parent 1 in its first frame.
int32_t RankingSceneMain(CTask* task);
