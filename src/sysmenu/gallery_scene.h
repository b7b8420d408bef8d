#pragma once
// The gallery scene (scene 7), before the gallery exists.
#include <cstdint>

class CTask;

// Update pass 2 of the gallery scene; signals its parent when done.
int32_t GallerySceneMain(CTask* task);
