#pragma once
// The bitmap-font asset of the demo data: glyph pages rasterised from an
// outline face, the character list in page order ("FILTER"), the metrics block
// ("WIDTH") and the button icons, each page set as a texture pack ("TEX",
// "BUTTON"). Throws std::runtime_error on a face or text it cannot use.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

inline constexpr const char* kIpaGothicPath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Text units of the font's layout; a cell is kFontCellPixels square in the pages.
inline constexpr int kFontCellUnits = 40, kFontLineUnits = 36, kFontFullAdvance = 32;
inline constexpr int kFontCellPixels = 64;
inline constexpr int kFontIconCount = 16, kFontIconPixels = 64;

struct FontAsset {
  std::vector<std::uint8_t> filter;                 // CP932 characters, one glyph each, in code order
  std::vector<std::uint8_t> width;                  // 5 header bytes + one advance per single-byte glyph
  std::vector<std::vector<std::uint8_t>> pages;     // DDS images of 16 x 16 cells, with mip levels
  std::vector<std::vector<std::uint8_t>> icons;     // PNG images, icon n is image n
  std::vector<std::uint8_t> tex_pack, button_pack;  // the two sets as texture packs
};

// RGBA rows of w x h as a PNG file.
std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgba, int w, int h);
// One line of UTF-8 text centred in an RGBA picture of w x h in `colour`
// (0xRRGGBB), its coverage in alpha; the glyphs shrink until the line fits.
std::vector<std::uint8_t> RenderLabel(const std::string& face_path, const std::string& utf8, int w, int h,
                                      std::uint32_t colour);
// UTF-8 to CP932 bytes (iconv "CP932"); throws on a character CP932 lacks.
std::string Utf8ToCp932(const std::string& utf8);
// The glyph set: every printable ASCII byte, the half-width katakana 0xA1-0xDF,
// the full-width marks, digits and letters (for fonts drawn without
// single-byte glyphs), the kana, and each double-byte character of `texts`
// (CP932), in that order without repeats.
std::vector<std::uint8_t> CollectFontCharacters(const std::vector<std::string>& texts);
FontAsset BuildFontAsset(const std::string& face_path, const std::vector<std::uint8_t>& characters);

}  // namespace tools
