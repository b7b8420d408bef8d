#pragma once
// A small bitmap font built from a character list in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/bitmap_font.h"

struct TestFontLayout {
  std::vector<std::uint8_t> list;
  std::vector<std::uint8_t> metrics;  // empty: no metrics block
};

inline void BuildTestFont(const TestFontLayout& font, int blend = 11) {
  InitBitmapFont();
  BuildGlyphMap(font.list.data(), static_cast<std::int32_t>(font.list.size()),
                font.metrics.empty() ? nullptr : font.metrics.data(), static_cast<std::int32_t>(font.metrics.size()), 0,
                blend);
}

// "A" (advance 20), "B" (10), space (8), "<" (12), half-width katakana "ｱ" 0xB1
// (16), then "あ" 0x82A0 and "漢" 0x8ABF; cell 40 x 40, line height 36, full
// advance 32.
inline TestFontLayout ProportionalFont(bool separate = false) {
  return {{'A', 'B', ' ', '<', 0xB1, 0x82, 0xA0, 0x8A, 0xBF},
          {static_cast<std::uint8_t>(separate ? 1 : 0), 40, 40, 36, 32, 20, 10, 8, 12, 16}};
}
