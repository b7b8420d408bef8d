/*
 * Draws text through one FreeType face. Open picks an em size that fits the cell, Measure adds up
 * cached whole-pixel advances, and Render sizes its bitmap with Measure before stepping a pen by
 * the same advances. Loading a glyph overwrites the face's single glyph slot, so the slot must be
 * read before the next load.
 */
#include "platform/font/text_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <map>

#include "base/log.h"

namespace font {

namespace {
// One library serves all faces. It is started on first use, and a failed start is remembered as
// null, which makes Open fail.
FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) {
      LOG_ERROR("font", "FreeType could not be started");
      return static_cast<FT_Library>(nullptr);
    }
    return l;
  }();
  return lib;
}
}  // namespace

// The cached advances hold for one face, size and weight, so each Open starts a new Impl.
struct TextRaster::Impl {
  FT_Face face = nullptr;
  bool bold = false, italic = false;
  int ascent = 0;  // pixels above the baseline within the cell
  std::map<char32_t, int> advances;

  ~Impl() {
    if (face) FT_Done_Face(face);
  }

  // Loads the glyph of `cp` (the replacement's or nothing when the face lacks it).
  bool Load(char32_t cp, bool render) {
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0) index = FT_Get_Char_Index(face, 0x3013);  // the geta mark stands in
    // Embedded bitmaps are refused because slant and bold work on outlines only.
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot g = face->glyph;
    if (g->format == FT_GLYPH_FORMAT_OUTLINE) {
      if (italic) {
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
        FT_Outline_Transform(&g->outline, &shear);
      }
      // The strength is in 1/64 pixel: at 16 pixels per em it is 64, one whole pixel.
      if (bold) FT_Outline_Embolden(&g->outline, face->size->metrics.x_ppem * 4);
    }
    if (render && FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) return false;
    return true;
  }

  int Advance(char32_t cp) {
    if (auto it = advances.find(cp); it != advances.end()) return it->second;
    int adv = 0;
    // Rounds 26.6 fixed point to whole pixels: 650 gives 10, or 11 in bold, as emboldening the
    // outline leaves the advance unchanged. A glyph that fails to load is cached as 0.
    if (Load(cp, false)) adv = static_cast<int>((face->glyph->advance.x + 32) >> 6) + (bold ? 1 : 0);
    advances[cp] = adv;
    return adv;
  }
};

TextRaster::TextRaster() = default;
TextRaster::~TextRaster() = default;

bool TextRaster::Open(const char* path, int cell_height, int weight, bool italic) {
  Close();
  if (!Library() || !path || cell_height <= 0) return false;
  auto impl = std::make_unique<Impl>();
  if (FT_New_Face(Library(), path, 0, &impl->face) != 0) {
    LOG_ERROR("font", "font face %s could not be opened", path);
    return false;
  }
  FT_Face f = impl->face;
  // Scale the em so that ascender + descender fill the cell.
  const int units = f->ascender - f->descender;
  // The descender is negative. With 1000 units per em, ascender 900, descender -300 and a cell of
  // 24, the em is 20 and the ascent 18.
  const int em = units > 0 ? static_cast<int>(std::lround(static_cast<double>(cell_height) * f->units_per_EM / units))
                           : cell_height;
  if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(std::max(1, em))) != 0) {
    LOG_ERROR("font", "font face %s has no size %d", path, em);
    return false;
  }
  impl->ascent = units > 0 ? static_cast<int>(std::lround(static_cast<double>(cell_height) * f->ascender / units))
                           : cell_height;
  impl->bold = weight >= 600;
  impl->italic = italic;
  // Stored only after every step has succeeded; an earlier return frees the face and leaves the
  // raster closed.
  impl_ = std::move(impl);
  cell_height_ = cell_height;
  return true;
}

void TextRaster::Close() {
  impl_.reset();
  cell_height_ = 0;
}

bool TextRaster::is_open() const { return impl_ != nullptr; }

void TextRaster::Measure(const std::u32string& text, int* width, int* height) {
  // A trailing newline counts as a further, empty line.
  int w = 0, line_w = 0, lines = text.empty() ? 0 : 1;
  if (impl_) {
    for (char32_t cp : text) {
      if (cp == U'\n') {
        w = std::max(w, line_w);
        line_w = 0;
        ++lines;
        continue;
      }
      line_w += impl_->Advance(cp);
    }
  }
  w = std::max(w, line_w);
  if (width) *width = impl_ ? w : 0;
  if (height) *height = impl_ ? lines * cell_height_ : 0;
}

TextBitmap TextRaster::Render(const std::u32string& text) {
  TextBitmap bmp;
  Measure(text, &bmp.width, &bmp.height);
  if (!impl_ || bmp.width <= 0 || bmp.height <= 0) return bmp;
  bmp.coverage.assign(static_cast<std::size_t>(bmp.width) * bmp.height, 0);
  int pen = 0, line = 0;
  for (char32_t cp : text) {
    if (cp == U'\n') {
      pen = 0;
      ++line;
      continue;
    }
    // Must come before the rendering Load: on a cache miss Advance loads the glyph unrendered into
    // the same slot.
    const int adv = impl_->Advance(cp);
    if (impl_->Load(cp, true)) {
      const FT_GlyphSlot g = impl_->face->glyph;
      const FT_Bitmap& b = g->bitmap;
      const int x0 = pen + g->bitmap_left, y0 = line * cell_height_ + impl_->ascent - g->bitmap_top;
      for (unsigned r = 0; r < b.rows; ++r) {
        const int y = y0 + static_cast<int>(r);
        if (y < 0 || y >= bmp.height) continue;
        for (unsigned c = 0; c < b.width; ++c) {
          const int x = x0 + static_cast<int>(c);
          if (x < 0 || x >= bmp.width) continue;
          std::uint8_t& dst = bmp.coverage[static_cast<std::size_t>(y) * bmp.width + x];
          // Where neighbouring glyphs overlap the stronger coverage stays, so a later glyph's
          // blank pixels erase nothing.
          dst = std::max(dst, b.buffer[static_cast<std::ptrdiff_t>(r) * b.pitch + c]);
        }
      }
    }
    pen += adv;
  }
  return bmp;
}

}  // namespace font
