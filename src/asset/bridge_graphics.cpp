#include "asset/bridge_graphics.h"

namespace assets_bridge {
namespace {
bool g_fontLoaded = false;
}  // namespace

void LoadFontGlyphTextures(int, const void* data, std::int32_t) { g_fontLoaded = data != nullptr; }
void LoadFontIconTextures(const void*, std::int32_t) {}
void BuildGlyphMap(int, const void*, std::int32_t, const void*, std::int32_t, int) {}
bool BootFontLoaded() { return g_fontLoaded; }

}  // namespace assets_bridge
