/*
 * Makes the font data from a font face: glyph pages, character widths and button icons, plus
 * single-line label pictures. CollectFontCharacters turns CP932 texts into a character list, whose
 * order gives each character its code. BuildFontAsset draws every code into its cell on a 16 x 16
 * page, then compresses the pages and packs them with the icons. All drawing goes through one
 * FreeType wrapper that writes white with coverage in alpha, and all text conversion goes through
 * one iconv helper that throws on text it cannot convert.
 */
#include "lib/font_asset.h"

#include "lib/texture_pack_writer.h"
#include "platform/image/image_file_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

namespace tools {
namespace {

using Image = std::vector<std::uint8_t>;  // RGBA rows

// Owns the library and the face and releases them in reverse order. The pixel size is state of the
// face: whoever changes it, as RenderLabel does, changes what Draw and Advance return afterwards.
struct Face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  explicit Face(const std::string& path, int pixels) {
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("FreeType could not be started");
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
      // The destructor does not run when the constructor throws, so the library is released by
      // hand here.
      FT_Done_FreeType(lib);
      throw std::runtime_error("cannot open font face " + path);
    }
    // A width of 0 tells FreeType to use the height for both.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  }
  ~Face() {
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
  }
  // Draws the glyph of `cp` with its pen at (pen_x, baseline) in white into `img`.
  int Draw(char32_t cp, Image& img, int img_w, int img_h, int pen_x, int baseline, int clip_l, int clip_t, int clip_r,
           int clip_b) {
    // A glyph that fails to load draws nothing and does not move the pen, and Advance gives 0 for
    // it as well.
    if (FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) return 0;
    const FT_GlyphSlot g = face->glyph;
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned c = 0; c < g->bitmap.width; ++c) {
        const int x = pen_x + g->bitmap_left + static_cast<int>(c), y = baseline - g->bitmap_top + static_cast<int>(r);
        // The right and bottom limits are exclusive. Clipping to the cell keeps a wide glyph out
        // of its neighbours on a page.
        if (x < clip_l || x >= clip_r || y < clip_t || y >= clip_b || x >= img_w || y >= img_h) continue;
        std::uint8_t* px = &img[(static_cast<std::size_t>(y) * img_w + x) * 4];
        const std::uint8_t a = g->bitmap.buffer[static_cast<std::ptrdiff_t>(r) * g->bitmap.pitch + c];
        px[0] = px[1] = px[2] = 0xFF;
        // The larger coverage is kept, because the bitmap boxes of neighbouring glyphs can overlap
        // and a plain store would erase the earlier strokes.
        px[3] = std::max(px[3], a);
      }
    // FreeType advances are in 1/64 pixel, and adding 32 rounds to the nearest: 800 is 12.5 pixels
    // and gives 13. Advance rounds the same way, so a measured width equals the sum of the pen
    // steps.
    return static_cast<int>((g->advance.x + 32) >> 6);
  }
  int Advance(char32_t cp) {
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) != 0) return 0;
    return static_cast<int>((face->glyph->advance.x + 32) >> 6);
  }
};

std::string Convert(const std::string& in, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv lacks ") + from + " to " + to);
  // Four bytes of output per input byte suffice for the conversions used here, since no input byte
  // yields more than one UTF-32 character.
  std::string out(in.size() * 4 + 8, '\0');
  char* ip = const_cast<char*>(in.data());
  std::size_t il = in.size();
  char* op = out.data();
  std::size_t ol = out.size();
  const std::size_t rc = iconv(cd, &ip, &il, &op, &ol);
  // Closed before the result is examined, so the descriptor is also freed when the conversion
  // throws.
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1))
    throw std::runtime_error("text cannot be converted from " + std::string(from) + " to " + to + " at byte " +
                             std::to_string(in.size() - il));
  out.resize(out.size() - ol);
  return out;
}

char32_t CodePointOf(const std::uint8_t* chars, int n) {
  const std::string u = Convert(std::string(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(n)),
                                "UTF-32LE", "CP932");
  // A conversion that succeeds without yielding a character falls back to U+3013; bytes that are
  // not valid CP932 have already thrown in Convert.
  if (u.size() < 4) return 0x3013;
  const auto* b = reinterpret_cast<const unsigned char*>(u.data());
  return static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

// Glyph pages are white with the coverage in alpha. Stored as DXT5 with every
// mip level down to 4 x 4, so that text drawn well below the cell size samples
// a level near its size instead of skipping over the glyphs' strokes.
std::vector<std::uint8_t> EncodeDxt5White(const std::vector<std::uint8_t>& alpha, int w, int h) {
  std::vector<std::uint8_t> out;
  // Blocks go row by row, 16 bytes each. Width and height have to be multiples of four, or the
  // last blocks would read beyond their row or the image.
  for (int by = 0; by < h; by += 4)
    for (int bx = 0; bx < w; bx += 4) {
      std::uint8_t a[16];
      for (int i = 0; i < 16; ++i) a[i] = alpha[static_cast<std::size_t>(by + i / 4) * w + bx + i % 4];
      const std::uint8_t hi = *std::max_element(a, a + 16), lo = *std::min_element(a, a + 16);
      // Eight-level mode: hi, lo and six steps between them.
      int palette[8] = {hi, lo};
      // With hi = 255 and lo = 0 the steps run from 218 at index 2 down to 36 at index 7.
      for (int k = 1; k <= 6; ++k) palette[k + 1] = ((7 - k) * hi + k * lo) / 7;
      std::uint64_t bits = 0;
      for (int i = 0; i < 16; ++i) {
        int best = 0;
        for (int k = 1; k < 8; ++k)
          if (std::abs(palette[k] - a[i]) < std::abs(palette[best] - a[i])) best = k;
        // Three bits a texel, the first one lowest: 48 bits, stored below as six bytes with the
        // low byte first.
        bits |= static_cast<std::uint64_t>(best) << (3 * i);
      }
      out.push_back(hi);
      out.push_back(lo);
      for (int k = 0; k < 6; ++k) out.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
      // Colour: both end points white, every texel index 0.
      const std::uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
      out.insert(out.end(), white, white + 8);
    }
  return out;
}

std::vector<std::uint8_t> EncodeGlyphPage(const Image& rgba, int size) {
  std::vector<std::uint8_t> alpha(static_cast<std::size_t>(size) * size);
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = rgba[i * 4 + 3];
  std::vector<std::vector<std::uint8_t>> levels;
  // Halves the page down to one block: a size of 64 gives levels of 64, 32, 16, 8 and 4. The size
  // has to reach 4 by halving, as a power of two does.
  for (int s = size;; s /= 2) {
    levels.push_back(EncodeDxt5White(alpha, s, s));
    if (s <= 4) break;
    std::vector<std::uint8_t> half(static_cast<std::size_t>(s / 2) * (s / 2));
    for (int y = 0; y < s / 2; ++y)
      for (int x = 0; x < s / 2; ++x) {
        const std::size_t i = static_cast<std::size_t>(2 * y) * s + 2 * x;
        // The mean of four texels, with 2 added to round to the nearest: 255, 0, 0, 0 gives 64.
        half[static_cast<std::size_t>(y) * (s / 2) + x] = static_cast<std::uint8_t>(
            (alpha[i] + alpha[i + 1] + alpha[i + s] + alpha[i + s + 1] + 2) / 4);
      }
    alpha.swap(half);
  }
  std::vector<std::uint8_t> dds = image::EncodeDds(gfx::Format::Dxt5, static_cast<std::uint32_t>(size),
                                                   static_cast<std::uint32_t>(size), levels);
  if (dds.empty()) throw std::runtime_error("glyph page could not be written as DDS");
  return dds;
}

// The gap from 0xA0 to 0xDF holds the single-byte half-width katakana, so those bytes must not
// start a pair.
bool IsLead(std::uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Button icons: a coloured disc with a short white label.
std::vector<std::vector<std::uint8_t>> DrawIcons(const std::string& face_path) {
  static const char* const kLabels[kFontIconCount] = {
      "A",  "B",  "X",  "Y", "L", "R", "LT", "RT", "\xE2\x86\x90", "\xE2\x86\x92", "\xE2\x86\x91", "\xE2\x86\x93",
      "ST", "BK", "LS", "RS"};
  static const std::uint8_t kColors[kFontIconCount][3] = {
      {40, 170, 60},  {200, 50, 50},  {50, 90, 200},  {210, 170, 30}, {90, 90, 100},  {90, 90, 100},
      {70, 70, 80},   {70, 70, 80},   {120, 60, 160}, {120, 60, 160}, {120, 60, 160}, {120, 60, 160},
      {30, 130, 140}, {30, 130, 140}, {150, 90, 40},  {150, 90, 40}};
  const int s = kFontIconPixels;
  std::vector<std::vector<std::uint8_t>> icons;
  Face face(face_path, 28);
  for (int n = 0; n < kFontIconCount; ++n) {
    Image img(static_cast<std::size_t>(s) * s * 4, 0);
    // The centre lies between pixels for an even size, so the disc is symmetric in the picture.
    const float c = (s - 1) * 0.5f, radius = s * 0.46f;
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x) {
        const float d = std::hypot(x - c, y - c);
        // Coverage falls from 1 to 0 over one pixel across the edge, with 0.5 exactly at the
        // radius, which smooths the outline.
        const float a = std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
        std::uint8_t* px = &img[(static_cast<std::size_t>(y) * s + x) * 4];
        // The outer three pixels are darkened to 60 percent and form a rim.
        const float rim = d > radius - 3 ? 0.6f : 1.0f;
        for (int k = 0; k < 3; ++k) px[k] = static_cast<std::uint8_t>(kColors[n][k] * rim);
        px[3] = static_cast<std::uint8_t>(a * 255);
      }
    // The label, centred, blended white over the disc.
    const std::u32string label = [&] {
      const std::string u = Convert(kLabels[n], "UTF-32LE", "UTF-8");
      std::u32string r;
      for (std::size_t i = 0; i + 3 < u.size(); i += 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(u.data() + i);
        // The fourth byte is left out because it is zero for every Unicode code point.
        r.push_back(static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16));
      }
      return r;
    }();
    int width = 0;
    for (char32_t cp : label) width += face.Advance(cp);
    // The label gets a layer of its own. Draw sets the whole bitmap box of a glyph to white, so
    // drawing straight onto the disc would leave white rectangles.
    Image text(static_cast<std::size_t>(s) * s * 4, 0);
    int pen = (s - width) / 2;
    for (char32_t cp : label) pen += face.Draw(cp, text, s, s, pen, s / 2 + 10, 0, 0, s, s);
    for (std::size_t i = 0; i < text.size(); i += 4) {
      const float a = text[i + 3] / 255.0f;
      // Only the colour is blended; the alpha stays that of the disc.
      for (int k = 0; k < 3; ++k) img[i + k] = static_cast<std::uint8_t>(img[i + k] * (1 - a) + 255 * a);
    }
    icons.push_back(EncodePng(img, s, s));
  }
  return icons;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgba, int w, int h) {
  std::vector<std::uint8_t> png = image::EncodeImageFile(image::FileKind::Png, static_cast<std::uint32_t>(w),
                                                         static_cast<std::uint32_t>(h), 4, rgba.data());
  if (png.empty()) throw std::runtime_error("PNG encoding failed");
  return png;
}

std::string Utf8ToCp932(const std::string& utf8) { return Convert(utf8, "CP932", "UTF-8"); }

std::vector<std::uint8_t> RenderLabel(const std::string& face_path, const std::string& utf8, int w, int h,
                                      std::uint32_t colour) {
  if (w <= 0 || h <= 0) throw std::runtime_error("label picture of no size");
  const std::string utf32 = Convert(utf8, "UTF-32LE", "UTF-8");
  std::vector<char32_t> cps(utf32.size() / 4);
  // An empty text is an empty picture.
  if (!cps.empty()) std::memcpy(cps.data(), utf32.data(), cps.size() * 4);
  // Starts at three quarters of the height: a picture 32 high begins with 24 pixels.
  int pixels = h * 3 / 4;
  Face face(face_path, pixels);
  // Smaller until the line fits the width.
  for (;;) {
    int width = 0;
    for (char32_t cp : cps) width += face.Advance(cp);
    if (width <= w || pixels <= 6) break;
    // Scales by the overshoot: 24 pixels measuring 150 in a width of 100 become 16. Rounding can
    // leave the line still too wide, hence the loop. It ends because the size shrinks each time,
    // and at 6 the line is accepted as it is.
    pixels = pixels * w / width;
    if (pixels < 6) pixels = 6;
    FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(pixels));
  }
  int width = 0;
  for (char32_t cp : cps) width += face.Advance(cp);
  Image img(static_cast<std::size_t>(w) * h * 4, 0);
  // Negative for a line that is too wide even at the smallest size; it is then cut at both sides
  // by the clipping in Draw.
  int pen = (w - width) / 2;
  // Takes three quarters of the size as the height of the letters and centres that: for h = 32 and
  // 24 pixels, (32 + 18) / 2 = 25.
  const int baseline = (h + pixels * 3 / 4) / 2;
  for (char32_t cp : cps) pen += face.Draw(cp, img, w, h, pen, baseline, 0, 0, w, h);
  for (std::size_t i = 0; i < img.size(); i += 4) {
    // Transparent pixels get the colour too, so filtering at the edges does not mix in black. The
    // colour is 0xRRGGBB; its top byte is ignored and alpha stays the coverage.
    img[i] = static_cast<std::uint8_t>(colour >> 16);
    img[i + 1] = static_cast<std::uint8_t>(colour >> 8);
    img[i + 2] = static_cast<std::uint8_t>(colour);
  }
  return img;
}

std::vector<std::uint8_t> CollectFontCharacters(const std::vector<std::string>& texts) {
  std::vector<std::uint8_t> out;
  std::set<std::uint16_t> seen;
  auto add_double = [&](std::uint16_t ch) {
    if (seen.insert(ch).second) {
      out.push_back(static_cast<std::uint8_t>(ch >> 8));
      out.push_back(static_cast<std::uint8_t>(ch & 0xFF));
    }
  };
  // The 95 ASCII and 63 half-width katakana characters come first and take codes 0 to 157.
  // BuildFontAsset appends widths in this order, so for these characters the place in the width
  // list follows the code.
  for (int c = 0x20; c <= 0x7E; ++c) out.push_back(static_cast<std::uint8_t>(c));
  for (int c = 0xA1; c <= 0xDF; ++c) out.push_back(static_cast<std::uint8_t>(c));
  auto add_range = [&](std::uint16_t first, std::uint16_t last) {
    // A 32-bit counter, so the loop would also end for a last value of 0xFFFF.
    for (std::uint32_t ch = first; ch <= last; ++ch)
      if ((ch & 0xFF) >= 0x40 && (ch & 0xFF) != 0x7F) {
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(ch >> 8), static_cast<std::uint8_t>(ch & 0xFF)};
        // Only characters the code page defines.
        try {
          Convert(std::string(reinterpret_cast<const char*>(b), 2), "UTF-32LE", "CP932");
        } catch (const std::runtime_error&) {
          continue;
        }
        add_double(static_cast<std::uint16_t>(ch));
      }
  };
  add_range(0x8140, 0x81AC);  // marks
  add_range(0x824F, 0x829A);  // full-width digits and letters
  add_range(0x829F, 0x82F1);  // hiragana
  add_range(0x8340, 0x8396);  // katakana
  for (const auto& t : texts) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(t.data());
    // Only pairs are collected, each once and in order of appearance. Single bytes are passed
    // over, and skipping the second byte keeps it from being taken for a lead byte.
    for (std::size_t i = 0; i < t.size(); ++i)
      if (IsLead(p[i]) && i + 1 < t.size()) {
        add_double(static_cast<std::uint16_t>(p[i] << 8 | p[i + 1]));
        ++i;
      }
  }
  return out;
}

FontAsset BuildFontAsset(const std::string& face_path, const std::vector<std::uint8_t>& characters) {
  FontAsset asset;
  asset.filter = characters;
  // The em fills the full-width advance; cells keep a margin around it.
  const float pixels_per_unit = static_cast<float>(kFontCellPixels) / kFontCellUnits;
  const int em = static_cast<int>(std::lround(kFontFullAdvance * pixels_per_unit));
  const int margin = (kFontCellPixels - em) / 2;
  Face face(face_path, em);
  // Scales the face's ascender to its share of the em. The descender is normally negative, so the
  // difference is the full height: 880 and -120 with an em of 100 give 88.
  const int ascent = static_cast<int>(
      std::lround(static_cast<double>(face.face->ascender) * em / (face.face->ascender - face.face->descender)));
  // Five leading values, after which one width follows for each single-byte character.
  asset.width = {0, kFontCellUnits, kFontCellUnits, kFontLineUnits, kFontFullAdvance};
  const int page_px = 16 * kFontCellPixels;
  std::vector<Image> pages;
  int code = 0;
  // code counts characters while i counts bytes, so a pair moves i by two and code by one.
  for (std::size_t i = 0; i < characters.size(); ++code) {
    const int n = IsLead(characters[i]) && i + 1 < characters.size() ? 2 : 1;
    const char32_t cp = CodePointOf(&characters[i], n);
    // Code 300 is on page 1, column 12, row 2.
    const int page = code / 256, col = code % 16, row = (code / 16) % 16;
    // Adding one page is enough, as codes rise by one and so cannot skip a page.
    if (page >= static_cast<int>(pages.size())) pages.emplace_back(static_cast<std::size_t>(page_px) * page_px * 4, 0);
    // Double-byte characters take the full em whatever the face reports, and they get no entry of
    // their own in the width list.
    const int advance_px = n == 2 ? em : face.Advance(cp);
    const int cell_l = col * kFontCellPixels, cell_t = row * kFontCellPixels;
    // Centred on its advance, as the text layout centres the cell on it.
    const int pen = cell_l + (kFontCellPixels - advance_px) / 2;
    face.Draw(cp, pages[static_cast<std::size_t>(page)], page_px, page_px, pen, cell_t + margin + ascent, cell_l,
              cell_t, cell_l + kFontCellPixels, cell_t + kFontCellPixels);
    if (n == 1) {
      const int units = static_cast<int>(std::lround(advance_px / pixels_per_unit));
      // Kept within a byte, and at least 1 so that a glyph without advance still has a width.
      asset.width.push_back(static_cast<std::uint8_t>(std::clamp(units, 1, 255)));
    }
    i += static_cast<std::size_t>(n);
  }
  // Compression waits until every glyph is drawn, because the blocks and mip levels are made from
  // finished pages.
  for (const auto& p : pages) asset.pages.push_back(EncodeGlyphPage(p, page_px));
  asset.icons = DrawIcons(face_path);
  asset.tex_pack = WriteTexturePack(asset.pages);
  asset.button_pack = WriteTexturePack(asset.icons);
  return asset;
}

}  // namespace tools
