#pragma once
// Registers the asset layer's part of the engine's hooks (the loader task
// beside the scene manager). Called from the shell's start-up list.
void RegisterAssetModule();
