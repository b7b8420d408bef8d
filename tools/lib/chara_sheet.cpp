/*
 * Draws character pictures from simple shapes and rendered labels, and registers two generators
 * that pack them as PNG images. Every picture is a buffer of RGBA bytes, rows from the top, that a
 * drawing function fills and then overlays with text through Over. One generator makes sheet cells
 * of a single size given by its arguments; the other makes named picture sets whose sizes are
 * chosen per picture. Both take their names from CharaSheetNames, whose order defines the
 * character ids used for colours and positions.
 */
#include "lib/chara_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "lib/font_asset.h"
#include "lib/texture_pack_writer.h"

namespace tools {
namespace {

// Ids run through 14 first forms (0-13), 14 second forms (14-27) and 7 support characters (28-34).
constexpr int kNormalForms = 14, kSupportCharas = 7;

// Stores a 0xRRGGBB colour as R, G, B, A bytes, replacing the pixel. The caller must keep x and y
// inside the picture, as they are not checked here.
void Put(Bytes& px, int w, int x, int y, std::uint32_t rgb, std::uint8_t a) {
  std::uint8_t* p = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
  p[0] = static_cast<std::uint8_t>(rgb >> 16);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb);
  p[3] = a;
}

// Source-over of a label (its coverage in alpha) onto the picture.
void Over(Bytes& px, const Bytes& label) {
  // The label buffer must have the picture's size, which is why callers first copy a rendered
  // label into a clear buffer of that size.
  for (std::size_t i = 0; i < px.size(); i += 4) {
    const unsigned a = label[i + 3];
    for (int k = 0; k < 3; ++k)
      px[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(
          (label[i + static_cast<std::size_t>(k)] * a + px[i + static_cast<std::size_t>(k)] * (255 - a)) / 255);
    px[i + 3] = static_cast<std::uint8_t>(std::max<unsigned>(px[i + 3], a));
  }
}

// A colour per character: hues around the wheel, the second forms darker and
// the support characters greyer, so that neighbours in id differ clearly.
std::uint32_t FaceColour(int id) {
  // As 5 and 14 share no factor, the 14 forms get 14 different hues: ids 0, 1, 2 and 3 land on 0,
  // 5, 10 and 1.
  const int hue = (id % kNormalForms) * 5 % kNormalForms;  // neighbours far apart on the wheel
  const float h = static_cast<float>(hue) / static_cast<float>(kNormalForms) * 6.0f;
  const int sector = static_cast<int>(h) % 6;
  const float f = h - static_cast<float>(static_cast<int>(h));
  float v = 235, lo = 60;
  if (id >= 2 * kNormalForms)
    lo = 130;  // support characters
  else if (id >= kNormalForms)
    v = 170, lo = 30;  // second forms
  const float up = lo + (v - lo) * f, down = v - (v - lo) * f;
  // For id 1, hue 5 gives h = 2.14, so sector 2 and f = 0.14; with v = 235 and lo = 60 the row
  // {lo, v, up} is about 60, 235, 85, a green.
  const float t[6][3] = {{v, up, lo}, {down, v, lo}, {lo, v, up}, {lo, down, v}, {up, lo, v}, {v, lo, down}};
  return static_cast<std::uint32_t>(t[sector][0]) << 16 | static_cast<std::uint32_t>(t[sector][1]) << 8 |
         static_cast<std::uint32_t>(t[sector][2]);
}

// The first character of a UTF-8 text.
std::string FirstLetter(const std::string& s) {
  if (s.empty()) return s;
  const auto lead = static_cast<unsigned char>(s[0]);
  // The lead byte tells the length: 0xE5 means 3 bytes. A text cut short inside a character yields
  // the bytes it has.
  const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return s.substr(0, std::min(n, s.size()));
}

Bytes Base(int w, int h) {
  Bytes px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool rim = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
      const auto shade = static_cast<std::uint32_t>(40 + 40 * y / h);
      Put(px, w, x, y, rim ? 0xC8D0E0 : (shade / 2) << 16 | (shade * 3 / 4) << 8 | shade, 255);
    }
  return px;
}

// The player number in the lower right corner; the rest stays clear.
Bytes Number(int n, int w, int h) {
  Bytes px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
  // The plate takes two fifths of the cell each way, at least 4 pixels: a 100 x 50 cell gets a 40
  // x 20 plate starting at 60, 30.
  const int cw = std::max(w * 2 / 5, 4), ch = std::max(h * 2 / 5, 4);
  const Bytes digit = RenderLabel(kIpaGothicPath, std::to_string(n), cw, ch, 0xFFFFFF);
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      const std::uint8_t* d =
          &digit[(static_cast<std::size_t>(y) * static_cast<std::size_t>(cw) + static_cast<std::size_t>(x)) * 4];
      // A dark plate under the digit keeps it readable over any face.
      Put(px, w, w - cw + x, h - ch + y, d[3] > 100 ? 0xFFFFFF : 0x101820, std::max<std::uint8_t>(d[3], 160));
    }
  return px;
}

// A round face in the character's colour with the first letter of its name;
// clear outside the circle, so the panel's base shows around it.
Bytes Face(const std::string& name, int id, int w, int h) {
  Bytes px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
  const std::uint32_t colour = FaceColour(id);
  const float cx = static_cast<float>(w) / 2, cy = static_cast<float>(h) / 2;
  // Two pixels stay free around the circle, and its outer 1.5 pixels become a white ring.
  const float r = static_cast<float>(std::min(w, h)) / 2 - 2;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      const float d2 = dx * dx + dy * dy;
      if (d2 <= r * r) Put(px, w, x, y, d2 >= (r - 1.5f) * (r - 1.5f) ? 0xFFFFFF : colour, 255);
    }
  const int side = std::max(static_cast<int>(r * 1.4f), 4);
  // Rendered as wide as the picture, so that the rows line up and a single copy starting at row
  // top places the whole label.
  Bytes label = RenderLabel(kIpaGothicPath, FirstLetter(name), w, side, 0x101010);
  Bytes placed(px.size(), 0);
  const int top = (h - side) / 2;
  std::copy(label.begin(), label.end(), placed.begin() + static_cast<std::ptrdiff_t>(top) * w * 4);
  Over(px, placed);
  return px;
}

// A name plate: a dark bar with the character's colour on its left and the
// name in white.
Bytes NamePlate(const std::string& name, int id, int w, int h) {
  Bytes px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  const std::uint32_t colour = id >= 0 ? FaceColour(id) : 0x606060;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool rim = y < 2 || y >= h - 2;
      Put(px, w, x, y, x < h / 3 ? colour : rim ? 0x8090B0 : 0x182030, 230);
    }
  // Leaves 4 pixels after the colour block and 4 at the right edge: a 192 x 32 plate has pad 14
  // and a label 174 wide. Being narrower than the plate, the label has to be copied row by row.
  const int pad = h / 3 + 4;
  Bytes label = RenderLabel(kIpaGothicPath, name, w - pad - 4, h, 0xFFFFFF);
  Bytes placed(px.size(), 0);
  for (int y = 0; y < h; ++y)
    std::copy_n(label.begin() + static_cast<std::ptrdiff_t>(y) * (w - pad - 4) * 4, (w - pad - 4) * 4,
                placed.begin() + (static_cast<std::ptrdiff_t>(y) * w + pad) * 4);
  Over(px, placed);
  return px;
}

// A tall figure in the character's colour: head, body and the name's first
// letter on the chest; clear around it.
Bytes Figure(const std::string& name, int id, int w, int h) {
  Bytes px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
  const std::uint32_t colour = id >= 0 ? FaceColour(id) : 0x303030;
  const float cx = static_cast<float>(w) / 2, head = static_cast<float>(w) * 0.22f;
  const float headY = head + 4;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - headY;
      const bool inHead = dx * dx + dy * dy <= head * head;
      // Runs from 0 at the foot of the head to 1 at the picture's lower edge. The body's half
      // width grows with it from 0.22 to 0.46 of the width, and starting the body at 0.05 leaves a
      // gap below the head.
      const float t = (static_cast<float>(y) - headY - head) / (static_cast<float>(h) - headY - head);
      const float half = static_cast<float>(w) * (0.22f + 0.24f * t);
      const bool inBody = t >= 0.05f && t <= 1.0f && std::abs(dx) <= half;
      if (inHead || inBody) Put(px, w, x, y, colour, 255);
    }
  if (id >= 0) {
    // The letter takes w / 2 rows from the middle down, so the picture must be at least as high as
    // it is wide: 96 x 144 uses rows 72 to 119.
    const int side = w / 2;
    Bytes label = RenderLabel(kIpaGothicPath, FirstLetter(name), w, side, 0x101010);
    Bytes placed(px.size(), 0);
    std::copy(label.begin(), label.end(), placed.begin() + static_cast<std::ptrdiff_t>(h / 2) * w * 4);
    Over(px, placed);
  }
  return px;
}

// A tile: the face on a panel, the name below it; a character not open yet
// is a grey tile with a question mark.
Bytes Tile(const std::string& name, int id, int w, int h) {
  Bytes px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Put(px, w, x, y, x < 2 || y < 2 || x >= w - 2 || y >= h - 2 ? 0xA0A8B8 : 0x202838, 255);
  // In a 72-pixel tile the face is 48 wide at column 12, rows 2 to 49, and the label takes 22 rows
  // from row 49. The shared row is clear in the face.
  const int faceSide = h * 2 / 3;
  Bytes face = id >= 0 ? Face(name, id, faceSide, faceSide) : Bytes{};
  Bytes placed(px.size(), 0);
  const int left = (w - faceSide) / 2;
  if (id >= 0) {
    for (int y = 0; y < faceSide; ++y)
      std::copy_n(face.begin() + static_cast<std::ptrdiff_t>(y) * faceSide * 4, faceSide * 4,
                  placed.begin() + (static_cast<std::ptrdiff_t>(y + 2) * w + left) * 4);
    Over(px, placed);
  }
  const int labelH = h - faceSide - 2;
  const Bytes label = RenderLabel(kIpaGothicPath, id >= 0 ? name : "？", w - 4, id >= 0 ? labelH : h - 4,
                                  id >= 0 ? 0xFFFFFF : 0x909090);
  // The buffer is reused, so the face must be wiped or the next Over would blend it a second time.
  std::fill(placed.begin(), placed.end(), 0);
  const int top = id >= 0 ? faceSide + 1 : 2;
  for (int y = 0; y < (id >= 0 ? labelH : h - 4); ++y)
    std::copy_n(label.begin() + static_cast<std::ptrdiff_t>(y) * (w - 4) * 4, (w - 4) * 4,
                placed.begin() + (static_cast<std::ptrdiff_t>(y + top) * w + 2) * 4);
  Over(px, placed);
  return px;
}

constexpr int kFormsBoth = 2 * kNormalForms;

}  // namespace

int CharaPictureCount(const std::string& set, int names) {
  // Only this count follows the number of names; the other sets have fixed counts, and nameOf
  // gives an empty name for ids past the list.
  if (set == "stands") return std::min(names, kFormsBoth);
  if (set == "select-bg-0") return 50;
  if (set == "select-bg-1") return 40;
  if (set == "select-tiles") return kFormsBoth + 1;
  throw std::runtime_error("chara-pictures: no set \"" + set + "\"");
}

Bytes DrawCharaPicture(const std::vector<std::string>& names, const std::string& set, int i, int* w, int* h) {
  if (i < 0 || i >= CharaPictureCount(set, static_cast<int>(names.size())))
    throw std::runtime_error("chara-pictures: no picture " + std::to_string(i) + " in " + set);
  auto nameOf = [&](int id) { return id < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(id)] : ""; };
  if (set == "stands") {
    *w = 96, *h = 144;
    return Figure(nameOf(i), i, *w, *h);
  }
  if (set == "select-tiles") {
    *w = *h = 72;
    return i < kFormsBoth ? Tile(nameOf(i), i, *w, *h) : Tile("", -1, *w, *h);
  }
  // The two sets are one run of 90 pictures cut at 50: large faces at 0-27, plates at 28-55, small
  // faces at 56-83, then pictures that belong to no character. Picture 10 of select-bg-1 is run
  // 60, the small face of id 4.
  const int run = set == "select-bg-1" ? 50 + i : i;
  if (run < kFormsBoth) {
    *w = *h = 128;
    return Face(nameOf(run), run, *w, *h);
  }
  if (run < 2 * kFormsBoth) {
    *w = 192, *h = 32;
    return NamePlate(nameOf(run - kFormsBoth), run - kFormsBoth, *w, *h);
  }
  if (run < 3 * kFormsBoth) {
    *w = *h = 64;
    return Face(nameOf(run - 2 * kFormsBoth), run - 2 * kFormsBoth, *w, *h);
  }
  if (run >= 3 * kFormsBoth && run < 87) {
    // The screen's backdrop layers.
    *w = *h = 64;
    Bytes px(static_cast<std::size_t>(*w) * static_cast<std::size_t>(*h) * 4);
    for (int y = 0; y < *h; ++y)
      for (int x = 0; x < *w; ++x) {
        const auto shade = static_cast<std::uint32_t>(24 + 24 * y / *h);
        Put(px, *w, x, y, (shade * 2 / 3) << 16 | (shade * 5 / 6) << 8 | (shade + 16), 255);
      }
    return px;
  }
  if (run == 88) {
    *w = 192, *h = 32;
    return NamePlate("", -1, *w, *h);
  }
  // No one: the small and the large picture of an empty place.
  *w = *h = run == 89 ? 128 : 64;
  return Tile("", -1, *w, *h);
}

Bytes DrawCharaSheetCell(const std::vector<std::string>& names, int cell, int w, int h) {
  // A face of 8 pixels still has radius 2; at 4 pixels nothing would be left of it.
  if (w < 8 || h < 8) throw std::runtime_error("chara-sheet: cells of 8 pixels or more");
  if (cell < 0 || cell >= kCharaSheetFirstFace + static_cast<int>(names.size()))
    throw std::runtime_error("chara-sheet: no cell " + std::to_string(cell));
  if (cell == 0) return Base(w, h);
  if (cell < kCharaSheetFirstFace) return Number(cell, w, h);
  const int id = cell - kCharaSheetFirstFace;
  return Face(names[static_cast<std::size_t>(id)], id, w, h);
}

// Reads lines of key, tab and name, and returns the names in id order, so that an index is an id.
// Lines without a tab are skipped, a repeated key keeps its first name, unused keys are ignored
// and a missing one throws.
std::vector<std::string> CharaSheetNames(const std::string& nameTable) {
  std::map<std::string, std::string> table;
  std::istringstream in(nameTable);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string text = line.substr(tab + 1);
    // The generators open the table in binary mode, so a CRLF line still carries its carriage
    // return.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    table.emplace(line.substr(0, tab), text);
  }
  std::vector<std::string> keys;
  char key[8];
  // The comma expression fills the shared buffer and then yields it; push_back makes a string of
  // it before the next turn overwrites it.
  for (int i = 0; i < kNormalForms; ++i) keys.push_back((std::snprintf(key, sizeof key, "n%02d", i), key));
  for (int i = 0; i < kNormalForms; ++i) keys.push_back((std::snprintf(key, sizeof key, "g%02d", i), key));
  // Support characters count down: ids 28 to 34 are n99 to n93.
  for (int i = 0; i < kSupportCharas; ++i) keys.push_back((std::snprintf(key, sizeof key, "n%02d", 99 - i), key));
  std::vector<std::string> names;
  for (const std::string& k : keys) {
    const auto it = table.find(k);
    if (it == table.end()) throw std::runtime_error("chara-sheet: no name " + k);
    names.push_back(it->second);
  }
  return names;
}

// Both generators return one texture pack under the requested name, with the images in cell or
// picture order, so a pack index is the cell or picture number. A wrong argument count, an
// unreadable table or a missing name throws.
void RegisterCharaSheetGenerator() {
  RegisterDemoGenerator("chara-sheet", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.size() != 3) throw std::runtime_error("chara-sheet needs: width height name-table");
    const int w = std::stoi(call.args[0]), h = std::stoi(call.args[1]);
    const std::string path = call.sourceDir + "/" + call.args[2];
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("chara-sheet: cannot read " + path);
    const std::vector<std::string> names = CharaSheetNames(
        {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    std::vector<Bytes> images;
    for (int cell = 0; cell < kCharaSheetFirstFace + static_cast<int>(names.size()); ++cell)
      images.push_back(EncodePng(DrawCharaSheetCell(names, cell, w, h), w, h));
    return std::vector<std::pair<std::string, Bytes>>{{name, WriteTexturePack(images)}};
  });
  RegisterDemoGenerator("chara-pictures", [](const std::string& name, const GeneratorCall& call) {
    if (call.args.size() != 2) throw std::runtime_error("chara-pictures needs: set name-table");
    const std::string path = call.sourceDir + "/" + call.args[1];
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("chara-pictures: cannot read " + path);
    const std::vector<std::string> names = CharaSheetNames(
        {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    std::vector<Bytes> images;
    for (int i = 0; i < CharaPictureCount(call.args[0], static_cast<int>(names.size())); ++i) {
      int w = 0, h = 0;
      const Bytes rgba = DrawCharaPicture(names, call.args[0], i, &w, &h);
      images.push_back(EncodePng(rgba, w, h));
    }
    return std::vector<std::pair<std::string, Bytes>>{{name, WriteTexturePack(images)}};
  });
}

}  // namespace tools
