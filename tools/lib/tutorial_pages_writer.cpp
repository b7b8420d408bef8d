/*
 * Turns the page text into a texture pack in two passes. The first parses the whole source into
 * titles and lines, so a malformed source throws before anything is drawn. The second paints each
 * page as opaque RGBA, blends the rendered text labels over it, encodes it as PNG and hands the
 * list to the pack writer, whose image order is the page order.
 */
#include "lib/tutorial_pages_writer.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "lib/font_asset.h"
#include "lib/texture_pack_writer.h"

namespace tools {

namespace {

// Tied to the row spacing in DrawPage: the seventh row starts at 76 + 6 * 28 = 244 and ends at
// 266, while an eighth would start at 272, below the page.
constexpr int kMaxLines = 7;
constexpr int kMaxPages = 64;

struct PageSource {
  std::string title;
  std::vector<std::string> lines;
};

// Blends an RGBA label (coverage in alpha) into the page at (x, y).
void Blend(std::vector<std::uint8_t>& page, const std::vector<std::uint8_t>& label, int x, int y, int w, int h) {
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const int px = x + col, py = y + row;
      if (px < 0 || py < 0 || px >= kTutorialPageWidth || py >= kTutorialPageHeight) continue;
      const std::uint8_t* s = &label[(static_cast<std::size_t>(row) * w + col) * 4];
      std::uint8_t* d = &page[(static_cast<std::size_t>(py) * kTutorialPageWidth + px) * 4];
      const int a = s[3];
      // Alpha 0 keeps the page colour and 255 replaces it. The page's own alpha is left alone, so
      // it stays at the 255 DrawPage set.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * a + d[c] * (255 - a)) / 255);
    }
}

Bytes DrawPage(const PageSource& p, int index, const std::string& facePath) {
  std::vector<std::uint8_t> page(static_cast<std::size_t>(kTutorialPageWidth) * kTutorialPageHeight * 4);
  // A dark background whose hue steps with the page, a lighter title band.
  const int hue = index * 37 % 96;
  for (int y = 0; y < kTutorialPageHeight; ++y)
    for (int x = 0; x < kTutorialPageWidth; ++x) {
      std::uint8_t* d = &page[(static_cast<std::size_t>(y) * kTutorialPageWidth + x) * 4];
      const bool band = y >= 10 && y < 58;
      // Outside the band the shade runs from 20 to 49. The brightest channel is blue in the band
      // at hue 0, 70 + 40 + 32 = 142, so no channel wraps in the byte cast.
      const int shade = band ? 70 : 20 + y * 30 / kTutorialPageHeight;
      d[0] = static_cast<std::uint8_t>(shade + hue / 3);
      d[1] = static_cast<std::uint8_t>(shade + 10);
      d[2] = static_cast<std::uint8_t>(shade + 40 + (96 - hue) / 3);
      d[3] = 255;
    }
  constexpr int kTitleW = 400, kTitleH = 36, kLineW = 440, kLineH = 22;
  Blend(page, RenderLabel(facePath, p.title, kTitleW, kTitleH, 0xFFE080), (kTutorialPageWidth - kTitleW) / 2, 16,
        kTitleW, kTitleH);
  for (std::size_t i = 0; i < p.lines.size(); ++i)
    Blend(page, RenderLabel(facePath, p.lines[i], kLineW, kLineH, 0xFFFFFF), (kTutorialPageWidth - kLineW) / 2,
          76 + static_cast<int>(i) * 28, kLineW, kLineH);
  return EncodePng(page, kTutorialPageWidth, kTutorialPageHeight);
}

}  // namespace

Bytes BuildTutorialPages(const std::string& source, const std::string& facePath) {
  std::vector<PageSource> pages;
  std::istringstream in(source);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    // Only a '#' that is the first non-blank character makes a comment; later in a line it is part
    // of the text.
    if (start == std::string::npos || line[start] == '#') continue;
    const std::size_t space = line.find_first_of(" \t", start);
    const std::string kind = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
    const std::size_t textStart = space == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", space);
    // A bare "line" gives empty text, which is accepted and still takes one of the page's rows; a
    // bare "page" is refused below.
    const std::string text = textStart == std::string::npos ? std::string() : line.substr(textStart);
    // Only builds the exception, so each caller must throw the result.
    auto fail = [&](const std::string& why) {
      return std::runtime_error("tutorial pages line " + std::to_string(number) + ": " + why);
    };
    if (kind == "page") {
      if (text.empty()) throw fail("a page needs a title");
      if (static_cast<int>(pages.size()) >= kMaxPages) throw fail("too many pages");
      pages.push_back({text, {}});
    } else if (kind == "line") {
      if (pages.empty()) throw fail("a line before the first page");
      if (static_cast<int>(pages.back().lines.size()) >= kMaxLines) throw fail("too many lines on a page");
      pages.back().lines.push_back(text);
    } else {
      throw fail("unknown line kind " + kind);
    }
  }
  if (pages.empty()) throw std::runtime_error("tutorial pages: no page");
  std::vector<Bytes> images;
  for (std::size_t i = 0; i < pages.size(); ++i) images.push_back(DrawPage(pages[i], static_cast<int>(i), facePath));
  return WriteTexturePack(images);
}

}  // namespace tools
