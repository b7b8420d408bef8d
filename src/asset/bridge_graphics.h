#pragma once
// TEMPORARY bridge: the shader bank, texture sets, bitmap font and render targets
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
// The boot font: glyph textures, button icons and the glyph map.
void LoadFontGlyphTextures(int font, const void* data, std::int32_t size);
void LoadFontIconTextures(const void* data, std::int32_t size);
void BuildGlyphMap(int font, const void* filter, std::int32_t filterSize, const void* width,
                   std::int32_t widthSize, int last);
bool BootFontLoaded();

}  // namespace assets_bridge
