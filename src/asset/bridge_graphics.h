#pragma once
// TEMPORARY bridge: the shader bank, texture sets, bitmap font and render targets
// are being built in src/graphics/ by another change. These stand-ins take what
// the load queue and the asset groups hand over and keep only what tests probe;
// replace the `assets_bridge::` calls by the real ones once they land.
#include <cstdint>

namespace assets_bridge {

// The boot font: glyph textures, button icons and the glyph map.
void LoadFontGlyphTextures(int font, const void* data, std::int32_t size);
void LoadFontIconTextures(const void* data, std::int32_t size);
void BuildGlyphMap(int font, const void* filter, std::int32_t filterSize, const void* width,
                   std::int32_t widthSize, int last);
bool BootFontLoaded();

}  // namespace assets_bridge
