#pragma once
// TEMPORARY bridge: the shader bank, texture sets and render targets
// are being built in src/graphics/ by another change. These stand-ins take what
// the load queue and the asset groups hand over and keep only what tests probe;
// replace the `assets_bridge::` calls by the real ones once they land.
#include <cstdint>

namespace assets_bridge {

// The two system render targets "Game System Resolv" and "Game System aa".
void SystemRenderTargetsInit();
void SystemRenderTargetsRelease();
void* GetResolveTarget();
void* GetAaTarget();

}  // namespace assets_bridge
