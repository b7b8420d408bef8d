#pragma once
// Demo data generators of the boot font and the title picture.
//   font-asset <text files or folders...>   the four sections "TEX", "BUTTON",
//       "FILTER", "WIDTH" of the font cat, holding every character of the
//       texts (UTF-8 lines, '#' lines skipped; a folder stands for its "*.txt"
//       and "*.csv")
//   title-picture <width> <height>          a texture pack of one picture
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The lines of the texts under `paths` (relative to `base`), converted to CP932.
std::vector<std::string> ReadFontTexts(const std::string& base, const std::vector<std::string>& paths);
// A dusk sky over hills: RGBA rows of `width` x `height`, encoded as PNG.
std::vector<std::uint8_t> DrawTitlePicture(int width, int height);

}  // namespace tools

void RegisterFontDemoGenerators();
