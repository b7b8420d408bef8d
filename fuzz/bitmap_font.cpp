// The bitmap font's tables from arbitrary bytes: the character list and the
// width block build the glyph map, which measuring text then walks; the icon
// set is a texture pack. Input: a 16-bit list length, a 16-bit width block
// length, the list, the width block, then the icon pack.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/log.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::size_t list_size = data[0] | (data[1] << 8), width_size = data[2] | (data[3] << 8);
  std::size_t at = 4;
  if (list_size > size - at) list_size = size - at;
  // Exactly sized copies: the tables are read in place.
  const std::vector<std::uint8_t> list(data + at, data + at + list_size);
  at += list_size;
  if (width_size > size - at) width_size = size - at;
  const std::vector<std::uint8_t> width(data + at, data + at + width_size);
  at += width_size;
  const std::vector<std::uint8_t> icons(data + at, data + size);

  InitBitmapFont();
  BuildGlyphMap(list.data(), static_cast<std::int32_t>(list.size()), width.empty() ? nullptr : width.data(),
                static_cast<std::int32_t>(width.size()), 0, 11);
  // Text made of the list's own characters, and plain ASCII.
  std::string text(list.begin(), list.end());
  text.resize(text.size() < 256 ? text.size() : 256);
  for (char& c : text)
    if (c == 0) c = ' ';
  text += " Abc 0123 \\n end";
  float widths[8] = {};
  float height = 0;
  MeasureText(text.c_str(), widths, 8, 1.0f, &height, 1.0f);
  CountTextLines(text.c_str());

  std::vector<TexturePackImage> images;
  std::string error;
  ParseTexturePack(icons.data(), icons.size(), &images, &error);
  return 0;
}
