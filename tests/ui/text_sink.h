/*
 * Routes text drawing to itself while it lives, with a one-page test font, so a test can read how
 * many draws came and where.
 */
#pragma once
// A small bitmap font whose glyph draws are counted instead of drawn.
#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "graphics/ctexture.h"
#include "graphics/font_fixture.h"

namespace layout_test {

class CountingTextSink final : public TextDrawSink {
 public:
  CountingTextSink() {
    BuildTestFont(ProportionalFont());
    ReleaseFontTextures();
    GetFontGlyphTextures().Allocate("pages", 1);
    GetFontGlyphTextures().SetEntrySource(&page_, 0);
    SetTextDrawSink(this);
  }
  ~CountingTextSink() override {
    // The destructor body runs before page_ is destroyed, so its address is let go first.
    SetTextDrawSink(nullptr);
    ReleaseFontTextures();
  }
  void DrawGlyphQuads(const DeviceTexture*, const Vertex36* v, int n) override {
    ++draws;
    // Scales back to 960 by 544 units: 0.5, 0.5 becomes 480, 272. An empty draw keeps the last
    // position.
    if (n > 0) first_x = v[0].x * 960.0f, first_y = v[0].y * 544.0f;
  }
  void DrawIcon(const DeviceTexture*, const Vertex36*) override {}

  int draws = 0;
  float first_x = 0, first_y = 0;

 private:
  DeviceTexture page_;
};

}  // namespace layout_test
