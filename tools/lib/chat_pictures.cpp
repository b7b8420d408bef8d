/*
 * Draws the 16 pictures of one texture pack and encodes each as PNG. The layout sources named in
 * the manifest's arguments are drawn first, into a map keyed by place. The places are then walked
 * in order, taking the icon grid, the strips, a layout's picture or a small disc, so that a
 * picture's position in the pack is its number. A bad argument, an unreadable layout or a failed
 * encoding throws, and no pack is returned.
 */
#include "lib/chat_pictures.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/demo_manifest.h"
#include "lib/font_asset.h"
#include "lib/layout_writer.h"
#include "lib/texture_pack_pictures.h"
#include "lib/texture_pack_writer.h"
#include "platform/image/image_file_writer.h"

namespace {

using Files = std::vector<std::pair<std::string, Bytes>>;

constexpr int kActionUiPictures = 16;
constexpr int kIconPicture = 12;
constexpr int kStripPicture = 15;
// Three columns of 62 pixels take 186 of the 188, and the last name strip ends at 23 + 14 * 25 + 3
// = 376, the full height.
constexpr std::uint32_t kStripW = 188, kStripH = 376;
constexpr std::uint32_t kIconCell = 32, kIconColumns = 14, kIconRows = 3;

Bytes Png(std::uint32_t w, std::uint32_t h, int channels, const Bytes& pixels) {
  Bytes png = image::EncodeImageFile(image::FileKind::Png, w, h, channels, pixels.data());
  // An empty result is taken as the encoder's failure; throwing here keeps an empty picture out of
  // the pack.
  if (png.empty()) throw std::runtime_error("action-ui-pictures: a picture could not be encoded");
  return png;
}

// A colour per character or member: hues around the wheel.
void Hue(int i, int count, std::uint8_t* rgb) {
  // The wheel has six sectors, and f is the place within one. For i = 1 of 4, h is 1.5, so sector
  // 1 with f = 0.5 gives down = 150 and the colour (150, 230, 70).
  const float h = static_cast<float>(i) / static_cast<float>(count) * 6.0f;
  const int sector = static_cast<int>(h) % 6;
  const float f = h - static_cast<float>(static_cast<int>(h));
  const float v = 230, lo = 70;
  const float up = lo + (v - lo) * f, down = v - (v - lo) * f;
  const float table[6][3] = {{v, up, lo}, {down, v, lo}, {lo, v, up}, {lo, down, v}, {up, lo, v}, {v, lo, down}};
  for (int k = 0; k < 3; ++k) rgb[k] = static_cast<std::uint8_t>(table[sector][k]);
}

Bytes Strips() {
  // Pixels that no fill reaches keep alpha 0 and stay transparent.
  Bytes px(static_cast<std::size_t>(kStripW) * kStripH * 4, 0);
  // The right and bottom edges are exclusive and clipped to the sheet. Pixels are replaced, alpha
  // included, not blended.
  auto fill = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, const std::uint8_t* rgba) {
    for (std::uint32_t y = y0; y < y1 && y < kStripH; ++y)
      for (std::uint32_t x = x0; x < x1 && x < kStripW; ++x)
        for (int k = 0; k < 4; ++k)
          px[(static_cast<std::size_t>(y) * kStripW + x) * 4 + static_cast<std::size_t>(k)] = rgba[k];
  };
  // The lower strip: a dark band whose end fades out to the right.
  for (std::uint32_t x = 0; x < 62; ++x) {
    // Alpha holds at 200 up to column 39, then drops 9 a column; the last one, x = 61, gets 200 -
    // 189 = 11, so the byte does not wrap.
    const std::uint8_t a = static_cast<std::uint8_t>(x < 40 ? 200 : 200 - (x - 40) * 9);
    const std::uint8_t dark[4] = {16, 20, 32, a};
    fill(x, 0, x + 1, 20, dark);
  }
  // Name strips: column 0 the characters 0-13 (and 14-27), column 62 the
  // further colours, column 124 the four member slots.
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 15; ++row) {
      // Hue writes only the first three bytes, so the alpha of 230 set here survives it.
      std::uint8_t rgba[4] = {0, 0, 0, 230};
      if (column == 2)
        Hue(row % 4, 4, rgba);
      else
        Hue(row + column * 15, 30, rgba);
      const std::uint32_t x0 = static_cast<std::uint32_t>(column) * 62;
      // Row 0 fills from y = 22, clear of the dark band that ends at 20.
      const std::uint32_t y0 = 23 + static_cast<std::uint32_t>(row) * 25;
      fill(x0, y0 - 1, x0 + 62, y0 + 3, rgba);
    }
  return Png(kStripW, kStripH, 4, px);
}

Bytes Icons() {
  const std::uint32_t w = kIconCell * kIconColumns, h = kIconCell * kIconRows;
  Bytes px(static_cast<std::size_t>(w) * h * 3, 0);
  for (std::uint32_t r = 0; r < kIconRows; ++r)
    for (std::uint32_t c = 0; c < kIconColumns; ++c) {
      std::uint8_t rgb[3];
      // 42 is the 3 x 14 cells of the grid, so each cell gets its own step of the wheel; a change
      // of the grid's size must change it too.
      Hue(static_cast<int>(r * kIconColumns + c), 42, rgb);
      tools::PictureDesc desc;
      desc.width = desc.content_width = kIconCell;
      desc.height = desc.content_height = kIconCell;
      // Packed as 0xRRGGBB: cell 0, with the colour (230, 70, 70), becomes 0xE64646.
      desc.top = static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
      desc.bottom = 0x202030;
      desc.shape = r == 1 ? "diamond" : "disc";
      desc.shape_colour = 0xF0F0F0;
      const Bytes cell = tools::DrawPicture(desc);
      // Copies the cell row by row, because its rows are 32 pixels wide while the sheet's are 448.
      for (std::uint32_t y = 0; y < kIconCell; ++y)
        for (std::uint32_t x = 0; x < kIconCell; ++x)
          for (int k = 0; k < 3; ++k)
            px[((static_cast<std::size_t>(r) * kIconCell + y) * w + c * kIconCell + x) * 3 +
               static_cast<std::size_t>(k)] =
                cell[(static_cast<std::size_t>(y) * kIconCell + x) * 3 + static_cast<std::size_t>(k)];
    }
  return Png(w, h, 3, px);
}

// The HUD's places: "N=LAYOUT" draws picture N from the sheet of a layout
// source (relative to the manifest).
std::map<int, Bytes> HudPictures(const GeneratorCall& call) {
  std::map<int, Bytes> places;
  for (const std::string& arg : call.args) {
    const std::size_t eq = arg.find('=');
    int place = -1;
    try {
      // A missing '=', a word that is no number and a number too large for int all end as -1, so
      // one check below reports them.
      place = eq == std::string::npos ? -1 : std::stoi(arg.substr(0, eq));
    } catch (const std::exception&) {
      place = -1;
    }
    // Places 12 and 15 are refused because they are drawn here and a layout for them would not be
    // used.
    if (place < 0 || place >= kActionUiPictures || place == kIconPicture || place == kStripPicture)
      throw std::runtime_error("action-ui-pictures: \"" + arg + "\" is no free place 0-15 with a layout");
    // An argument without '=' has already thrown, so eq is a real position here.
    const std::string path = call.sourceDir + "/" + arg.substr(eq + 1);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("action-ui-pictures: cannot read layout source " + path);
    std::stringstream text;
    text << in.rdbuf();
    const tools::LayoutSource source = tools::ParseLayoutSource(text.str(), path);
    // When a place is given twice, the later argument replaces the earlier picture.
    places[place] = tools::EncodePng(tools::DrawLayoutSheet(source, tools::kIpaGothicPath), source.sheetW,
                                     source.sheetH);
  }
  return places;
}

Files ActionUiPictures(const std::string& name, const GeneratorCall& call) {
  const std::map<int, Bytes> hud = HudPictures(call);
  std::vector<Bytes> images;
  for (int i = 0; i < kActionUiPictures; ++i) {
    if (i == kIconPicture) {
      images.push_back(Icons());
    } else if (i == kStripPicture) {
      images.push_back(Strips());
    } else if (const auto it = hud.find(i); it != hud.end()) {
      images.push_back(it->second);
    } else {
      // A place the manifest leaves empty: a small stand-in.
      tools::PictureDesc desc;
      desc.width = desc.content_width = desc.height = desc.content_height = 16;
      desc.top = 0x405060;
      desc.bottom = 0x203040;
      desc.shape = "disc";
      desc.shape_colour = 0xFFFFFF;
      images.push_back(Png(16, 16, 3, tools::DrawPicture(desc)));
    }
  }
  return {{name, tools::WriteTexturePack(images)}};
}

}  // namespace

void RegisterChatPictureGenerators() { RegisterDemoGenerator("action-ui-pictures", ActionUiPictures); }
