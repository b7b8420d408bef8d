/*
 * Two demo generators live here. For the first, a readable source is parsed into rectangles
 * grouped by screen id, converted from UI space to pointer space on the way, and each screen's
 * group becomes one entry of a CAT file whose index is the screen id. Rectangles may borrow their
 * place from a layout node, so the layout folder is read before the source is parsed. The second
 * draws small numbered pictures, encodes them as PNG and packs them. Both report bad input by
 * throwing.
 */
#include "lib/menu_rect_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "asset/cat_format.h"
#include "lib/cat_writer.h"
#include "lib/demo_manifest.h"
#include "lib/layout_writer.h"
#include "lib/texture_pack_pictures.h"
#include "lib/texture_pack_writer.h"
#include "platform/image/image_file_writer.h"

// Room for all records is made first, so that the names can be appended behind them while the
// records are filled in. Name offsets count from the start of the block: with "ab" and "c", the
// first is 4 + 2 * sizeof(MenuRectRecord) and the second three bytes more.
Bytes BuildMenuRectBlock(const std::vector<MenuRectEntry>& rects) {
  Bytes b;
  PutU32(b, static_cast<std::uint32_t>(rects.size()));
  const std::size_t recordsAt = b.size();
  b.resize(recordsAt + sizeof(MenuRectRecord) * rects.size(), 0);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    MenuRectRecord record{};
    record.nameOffset = static_cast<std::uint32_t>(b.size());
    record.rect = rects[i].rect;
    // The address is taken afresh each round, because appending a name may move the buffer.
    std::memcpy(b.data() + recordsAt + sizeof(MenuRectRecord) * i, &record, sizeof record);
    // The extra byte is the terminating zero, by which a reader finds the name's end.
    PutBytes(b, rects[i].name.c_str(), rects[i].name.size() + 1);
  }
  PadTo(b, 4);
  return b;
}

Bytes WriteMenuRectFile(const std::map<int, std::vector<MenuRectEntry>>& screens, int screenCount) {
  // The map is ordered by id, so its last key is the highest screen.
  if (screenCount <= 0) screenCount = screens.empty() ? 0 : screens.rbegin()->first + 1;
  CatWriter cat;
  for (int id = 0; id < screenCount; ++id) {
    const auto it = screens.find(id);
    // A screen without rectangles in the map still adds an empty entry; skipping it would shift
    // the index of those after it.
    cat.Add(kCatModels, "", it == screens.end() ? Bytes{} : BuildMenuRectBlock(it->second));
  }
  return cat.Build();
}

// Scales and shifts the centre, and only scales the size. With a pointer space of 1920 by 1080,
// the UI origin becomes (960, 540) and a width of 100 becomes 200.
MenuRect MenuRectFromUi(float centreX, float centreY, float width, float height) {
  const float sx = kMenuRectSpaceWidth / 960.0f, sy = kMenuRectSpaceHeight / 544.0f;
  MenuRect r{};
  r.x = (centreX + 480.0f) * sx;
  // The y axis turns over here: 272, the top edge of UI space, becomes 0.
  r.y = (272.0f - centreY) * sy;
  r.width = width * sx;
  r.height = height * sy;
  r.anchorX = kMenuRectAnchorCentre;
  r.anchorY = kMenuRectAnchorCentre;
  return r;
}

// Reads line by line and stops at the first bad one; what earlier lines put into `screens` stays
// there. A rect belongs to the latest screen line, and a repeated screen id adds to the rectangles
// it already has.
bool ParseMenuRectSource(const std::string& text, std::map<int, std::vector<MenuRectEntry>>* screens,
                         std::string* error, const MenuRectNodePlace& place) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0, screen = -1;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    if (kind == "screen") {
      // A valid id makes its map entry at once, so a screen line without rects yields a block with
      // count 0 rather than no block.
      if (!(words >> screen) || screen < 0 || screen >= kMenuRectScreenCount) return fail("screen id 0-17 expected");
      (*screens)[screen];
    } else if (kind == "rect") {
      if (screen < 0) return fail("rect before any screen line");
      MenuRectEntry desc;
      std::string node, xs, ys;
      float x = 0, y = 0, w, h;
      // x and y are taken as words first, since either may be "@"; the sizes must be numbers.
      if (!(words >> desc.name >> node >> xs >> ys >> w >> h)) return fail("rect needs: name node x y width height");
      if (w <= 0 || h <= 0) return fail("rect " + desc.name + " has no area");
      if (xs == "@" || ys == "@") {
        if (xs != ys) return fail("rect " + desc.name + ": both or neither of x and y are @");
        if (!place || !place(node, &x, &y)) return fail("rect " + desc.name + ": no node " + node + " to place it at");
      } else {
        try {
          // std::stof stops quietly at the first character it can't use, so the used lengths are
          // compared: "12px" uses 2 of 4 characters and is refused.
          std::size_t usedX = 0, usedY = 0;
          x = std::stof(xs, &usedX);
          y = std::stof(ys, &usedY);
          if (usedX != xs.size() || usedY != ys.size()) return fail("rect " + desc.name + ": x and y are numbers or @");
        } catch (const std::exception&) {
          return fail("rect " + desc.name + ": x and y are numbers or @");
        }
      }
      desc.rect = MenuRectFromUi(x, y, w, h);
      (*screens)[screen].push_back(desc);
    } else {
      return fail("unknown line kind " + kind);
    }
  }
  return true;
}

// Reads the layout sources once and returns a lookup keyed "layout name/node name". If a key
// occurs twice, the node read last wins.
MenuRectNodePlace LayoutNodePlaces(const std::string& folder) {
  std::map<std::string, std::pair<float, float>> places;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".layout") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const tools::LayoutSource s = tools::ParseLayoutSource(text.str(), entry.path().string());
    for (std::size_t i = 0; i < s.nodes.size(); ++i) {
      float x = 0, y = 0;
      // A node's x and y are relative to its parent, so the chain is summed up to a negative
      // parent index: (10, 5) under a root at (100, -20) rests at (110, -15).
      for (int n = static_cast<int>(i); n >= 0; n = s.nodes[static_cast<std::size_t>(n)].parent) {
        x += s.nodes[static_cast<std::size_t>(n)].x;
        y += s.nodes[static_cast<std::size_t>(n)].y;
      }
      places[s.name + "/" + s.nodes[i].name] = {x, y};
    }
  }
  // The table is captured by value because the lookup outlives this function.
  return [places](const std::string& node, float* x, float* y) {
    const auto it = places.find(node);
    if (it == places.end()) return false;
    *x = it->second.first;
    *y = it->second.second;
    return true;
  };
}

namespace {

using Files = std::vector<std::pair<std::string, Bytes>>;

std::string ReadSource(const GeneratorCall& call) {
  if (call.args.empty()) throw std::runtime_error("needs a source file");
  const std::string path = call.sourceDir + "/" + call.args[0];
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Files MenuRects(const std::string& name, const GeneratorCall& call) {
  std::map<int, std::vector<MenuRectEntry>> screens;
  std::string error;
  // Without a second argument the lookup is empty, and a source that uses "@" is then refused by
  // the parser.
  const MenuRectNodePlace place = call.args.size() > 1 ? LayoutNodePlaces(call.sourceDir + "/" + call.args[1])
                                                       : MenuRectNodePlace{};
  if (!ParseMenuRectSource(ReadSource(call), &screens, &error, place))
    throw std::runtime_error(call.args[0] + ": " + error);
  return {{name, WriteMenuRectFile(screens, kMenuRectScreenCount)}};
}

// A texture sheet of `count` small generated cells, each a gradient with a
// shape, the shade stepping with the cell number so that cells tell apart.
// A list row's plate: a bar dark in the middle and lighter at its edges, with
// nothing on it that a row's texts could hide behind.
Bytes RowPlate(std::uint32_t colour) {
  // The size is fixed and doesn't follow the cell size given to ui-cells.
  constexpr std::uint32_t w = 64, h = 16;
  Bytes px(static_cast<std::size_t>(w) * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // Only the top and bottom rows count as edge. For colour 204060 they become (104, 168, 232)
      // and the rows between them (24, 40, 56).
      const bool edge = y == 0 || y == h - 1;
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t c = (colour >> (16 - 8 * k)) & 0xFF;
        px[(static_cast<std::size_t>(y) * w + x) * 3 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(
            edge ? std::min<std::uint32_t>(c * 2 + 40, 255) : c / 2 + 8);
      }
    }
  Bytes png = image::EncodeImageFile(image::FileKind::Png, w, h, 3, px.data());
  if (png.empty()) throw std::runtime_error("ui-cells: a plate could not be encoded");
  return png;
}

Files UiCells(const std::string& name, const GeneratorCall& call) {
  // An optional fifth word "plate=N" makes cell N a list row's plate.
  int plate = -1;
  // rfind with position 0 tests whether the word starts with "plate=".
  if (call.args.size() == 5 && call.args[4].rfind("plate=", 0) == 0) plate = std::stoi(call.args[4].substr(6));
  // A fifth word of another form leaves `plate` at -1 and ends here. A plate number at or above
  // the count passes, but no cell matches it.
  if (call.args.size() != 4 && plate < 0)
    throw std::runtime_error("ui-cells needs: count width height colour [plate=N]");
  const int count = std::stoi(call.args[0]);
  const auto width = static_cast<std::uint32_t>(std::stoul(call.args[1]));
  const auto height = static_cast<std::uint32_t>(std::stoul(call.args[2]));
  const auto colour = static_cast<std::uint32_t>(std::stoul(call.args[3], nullptr, 16));
  if (count <= 0 || count > 256) throw std::runtime_error("ui-cells: count 1-256");
  std::vector<Bytes> images;
  for (int i = 0; i < count; ++i) {
    if (i == plate) {
      images.push_back(RowPlate(colour));
      continue;
    }
    tools::PictureDesc desc;
    desc.width = desc.content_width = width;
    desc.height = desc.content_height = height;
    // The step stays below 255: with four cells it is 0, 63, 127 and 191. The bottom colour gains
    // red and loses green by it, while the top colour is the same in each drawn cell.
    const std::uint32_t step = static_cast<std::uint32_t>(i * 255 / count);
    desc.top = colour;
    desc.bottom = (step << 16) | ((255 - step) << 8) | 0x40;
    desc.shape = i % 2 ? "diamond" : "disc";
    desc.shape_colour = 0xFFFFFF;
    const Bytes pixels = tools::DrawPicture(desc);
    Bytes png = image::EncodeImageFile(image::FileKind::Png, width, height, 3, pixels.data());
    if (png.empty()) throw std::runtime_error("ui-cells: a cell could not be encoded");
    images.push_back(std::move(png));
  }
  return {{name, tools::WriteTexturePack(images)}};
}

}  // namespace

void RegisterUiDemoGenerators() {
  RegisterDemoGenerator("menu-rects", MenuRects);
  RegisterDemoGenerator("ui-cells", UiCells);
}
