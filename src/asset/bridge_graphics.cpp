#include "asset/bridge_graphics.h"

namespace assets_bridge {
namespace {
bool g_fontLoaded = false;
int g_resolveTarget = 0, g_aaTarget = 0;
bool g_targets = false;
}  // namespace

void LoadFontGlyphTextures(int, const void* data, std::int32_t) { g_fontLoaded = data != nullptr; }
void LoadFontIconTextures(const void*, std::int32_t) {}
void BuildGlyphMap(int, const void*, std::int32_t, const void*, std::int32_t, int) {}
bool BootFontLoaded() { return g_fontLoaded; }
void SystemRenderTargetsInit() { g_targets = true; }
void SystemRenderTargetsRelease() { g_targets = false; }
void* GetResolveTarget() { return g_targets ? &g_resolveTarget : nullptr; }
void* GetAaTarget() { return g_targets ? &g_aaTarget : nullptr; }

}  // namespace assets_bridge
