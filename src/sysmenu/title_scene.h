#pragma once
// The title scene (scene 3).
#include <cstdint>

class CTask;

// Update pass 2 of the title scene; signals its parent with the scene the player
// chooses.
int32_t TitleSceneStart(CTask* task);
