#pragma once
// TEMPORARY bridge: the shader bank, texture sets and render targets
// are being built in src/graphics/ by another change. These stand-ins take what
// the load queue and the asset groups hand over and keep only what tests probe;
// replace the `assets_bridge::` calls by the real ones once they land.
#include <cstdint>

namespace assets_bridge {

// Kind 11: the shader pack's bytes into the pack buffer, then the bank is built.
// Kind 15: the texture set copies the file and loads its textures from the copy.
void TextureLoadInMemoryCopy(void* textureSet, const void* data, std::int32_t size);
// The boot cat's texture set "TEX" becomes the models' shared lookup textures.
void SetSharedModelTextures(const void* textureSet);
const void* SharedModelTextures();
// The two system render targets "Game System Resolv" and "Game System aa".
void SystemRenderTargetsInit();
void SystemRenderTargetsRelease();
void* GetResolveTarget();
void* GetAaTarget();

}  // namespace assets_bridge
