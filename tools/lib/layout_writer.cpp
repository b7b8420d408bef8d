/*
 * Turns a line-based layout text into a skinned quad model, a set of texture sheets, motions and
 * material blocks. ParseLayoutSource resolves names to indices as it reads, so pictures, nodes and
 * materials must stand before the lines that use them. WriteLayout takes the parsed source, draws
 * the sheets and samples the keys, and hands the pieces to the binary writers; AddLayoutToCat
 * stores the result in an archive. The generators at the end each read a source file, run the
 * whole of WriteLayout and return one kind of output.
 */
#include "lib/layout_writer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "asset/cat_format.h"
#include "graphics/kmd/kmd_format.h"
#include "lib/cat_writer.h"
#include "lib/demo_manifest.h"
#include "lib/font_asset.h"
#include "lib/kmd_writer.h"
#include "lib/texture_pack_writer.h"

namespace tools {
namespace {

// Splits at blanks and tabs. A quote or '#' has its special meaning only at the start of a word:
// `label "A # B" # note` gives two words, label and A # B, while a#b stays one word. Empty quotes
// give an empty word.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    if (line[i] == '"') {
      const std::size_t end = line.find('"', i + 1);
      if (end == std::string::npos) throw std::runtime_error("unterminated quote");
      out.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      std::size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
      out.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

// The whole word must be used up, so "1.5x" is refused, and so are infinities and NaN, which stof
// itself accepts.
float Number(const std::string& s) {
  std::size_t used = 0;
  const float f = std::stof(s, &used);
  if (used != s.size() || !std::isfinite(f)) throw std::runtime_error("not a number: " + s);
  return f;
}
int Integer(const std::string& s) {
  std::size_t used = 0;
  // Base 0 takes the base from the prefix: 0x10 is 16, and a leading zero makes the number octal,
  // so 010 is 8.
  const int n = std::stoi(s, &used, 0);
  if (used != s.size()) throw std::runtime_error("not an integer: " + s);
  return n;
}
std::uint32_t Colour(const std::string& s) {
  std::size_t used = 0;
  const unsigned long c = std::stoul(s, &used, 16);
  // The length test keeps out short forms and a "0x" prefix with fewer digits, which stoul would
  // take.
  if (used != s.size() || s.size() != 6) throw std::runtime_error("not a colour RRGGBB: " + s);
  return static_cast<std::uint32_t>(c);
}

// Returns the first item of that name; a later one with the same name cannot be reached by name.
template <class T>
int IndexOf(const std::vector<T>& items, const std::string& name, const char* what) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].name == name) return static_cast<int>(i);
  throw std::runtime_error(std::string("no ") + what + " named " + name);
}
int MaterialIndex(const LayoutSource& s, const std::string& name) {
  for (std::size_t i = 0; i < s.materials.size(); ++i)
    if (s.materials[i].name == name) return static_cast<int>(i);
  throw std::runtime_error("no material named " + name);
}

int ChannelOf(const std::string& c, const char* const* names, int n) {
  for (int i = 0; i < n; ++i)
    if (c == names[i]) return i;
  throw std::runtime_error("no channel named " + c);
}

// Keeps the keys sorted with one key per frame: a second key on a frame replaces the value of the
// first. Sample divides by the distance between neighbouring frames and relies on this.
void AddKey(std::vector<LayoutKey>& keys, int frame, float value) {
  for (LayoutKey& k : keys)
    if (k.frame == frame) {
      k.value = value;
      return;
    }
  keys.push_back({frame, value});
  std::sort(keys.begin(), keys.end(), [](const LayoutKey& a, const LayoutKey& b) { return a.frame < b.frame; });
}

// Linear between keys and constant outside them. With keys 0 at frame 0 and 5 at frame 10, frame 4
// gives 2 and frame 12 gives 5. The fallback counts only when there are no keys at all.
float Sample(const std::vector<LayoutKey>& keys, int frame, float fallback) {
  if (keys.empty()) return fallback;
  if (frame <= keys.front().frame) return keys.front().value;
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (frame <= keys[i].frame) {
      const LayoutKey& a = keys[i - 1];
      const LayoutKey& b = keys[i];
      return a.value +
             (b.value - a.value) * static_cast<float>(frame - a.frame) / static_cast<float>(b.frame - a.frame);
    }
  return keys.back().value;
}

// Sums the rest offsets up to the root. The walk ends because the parser lets a node name only an
// earlier node as its parent.
Vec4 WorldRest(const LayoutSource& s, int node) {
  Vec4 w(0, 0, 0, 1);
  for (int i = node; i >= 0; i = s.nodes[static_cast<std::size_t>(i)].parent) {
    w.x += s.nodes[static_cast<std::size_t>(i)].x;
    w.y += s.nodes[static_cast<std::size_t>(i)].y;
    w.z += s.nodes[static_cast<std::size_t>(i)].z;
  }
  return w;
}

// Replaces the pixel, colour and alpha, without blending. Coordinates are not checked here;
// callers depend on ParsePicture having kept the picture inside the sheet.
void Put(std::vector<std::uint8_t>& img, int w, int x, int y, std::uint32_t rgb, std::uint8_t a) {
  std::uint8_t* p = &img[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4];
  p[0] = static_cast<std::uint8_t>(rgb >> 16);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb);
  p[3] = a;
}

// Blends each colour channel on its own and rounds: black and white at t = 0.5 give 127.5, stored
// as 0x80 in each channel.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, float t) {
  auto ch = [&](int shift) {
    const float x = static_cast<float>((a >> shift) & 0xFF), y = static_cast<float>((b >> shift) & 0xFF);
    return static_cast<std::uint32_t>(std::lround(x + (y - x) * t)) << shift;
  };
  return ch(16) | ch(8) | ch(0);
}

std::uint32_t Lighter(std::uint32_t c) { return Mix(c, 0xFFFFFF, 0.5f); }

void DrawPictureInto(std::vector<std::uint8_t>& img, int sheetW, const LayoutPicture& p, const std::string& face) {
  if (p.kind == "label") {
    // With a fit width the text is set in the narrower width and then stretched over the picture.
    const int setW = p.fitWidth > 0 ? p.fitWidth : p.w;
    const std::vector<std::uint8_t> label = RenderLabel(face, p.text, setW, p.h, p.colourA);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        // Nearest column of the narrower label: with a fit width of 50 in a picture 100 wide,
        // column 10 reads column 5. Without a fit width this is just x.
        const int from = x * setW / p.w;
        const std::uint8_t* s = &label[(static_cast<std::size_t>(y) * static_cast<std::size_t>(setW) + from) * 4];
        Put(img, sheetW, p.x + x, p.y + y, (std::uint32_t(s[0]) << 16) | (std::uint32_t(s[1]) << 8) | s[2], s[3]);
      }
    return;
  }
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      // Runs from 0 in the top row to 1 in the bottom row; a picture one row high stays at 0
      // instead of dividing by zero.
      const float t = p.h > 1 ? static_cast<float>(y) / static_cast<float>(p.h - 1) : 0.0f;
      const bool border = x < 2 || y < 2 || x >= p.w - 2 || y >= p.h - 2;
      std::uint32_t rgb = 0;
      std::uint8_t a = 0xFF;
      if (p.kind == "panel") {
        rgb = border ? Lighter(p.colourA) : Mix(p.colourA, p.colourB, t);
        a = border ? 0xFF : 0xE0;
      } else if (p.kind == "solid") {
        // An opaque gradient: a backdrop that hides what lies behind it.
        rgb = Mix(p.colourA, p.colourB, t);
      } else if (p.kind == "frame") {
        // Three pixels wide, unlike the two-pixel border above. The inside gets the same colour
        // with alpha 0, so only the alpha changes at the edge.
        const bool edge = x < 3 || y < 3 || x >= p.w - 3 || y >= p.h - 3;
        rgb = p.colourA;
        a = edge ? 0xFF : 0;
      } else if (p.kind == "button") {
        // Corners cut off so the button reads as rounded.
        const int cx = std::min(x, p.w - 1 - x), cy = std::min(y, p.h - 1 - y);
        if (cx + cy < 4) a = 0;
        rgb = border ? Lighter(p.colourA) : Mix(Lighter(p.colourA), p.colourB, t);
      } else if (p.kind == "cap_top" || p.kind == "cap_bottom") {
        // A solid piece with a band of the first colour along one edge, so
        // that pieces of a frame can move apart over a filler.
        const bool band = p.kind == "cap_top" ? y < 6 : y >= p.h - 6;
        rgb = band ? p.colourA : p.colourB;
      } else if (p.kind == "arrow") {
        // A triangle pointing right.
        const float half = static_cast<float>(p.h) / 2.0f;
        // Distance of the row's centre from the middle line; the nearer the row, the further it
        // reaches right. For 16 x 8 pixels, row 3 is 0.5 away and fills 14 pixels, row 0 is 3.5
        // away and fills 2.
        const float dy = std::fabs(static_cast<float>(y) + 0.5f - half);
        const float reach = static_cast<float>(p.w) * (1.0f - dy / half);
        rgb = p.colourA;
        a = static_cast<float>(x) < reach ? 0xFF : 0;
      } else {
        throw std::runtime_error("no picture kind " + p.kind);
      }
      Put(img, sheetW, p.x + x, p.y + y, rgb, a);
    }
}

// Texture coordinates are stored in 1/1024 steps, and v is shifted down by a whole sheet: v = 0 is
// stored as -1024, 0.5 as -512 and 1 as 0.
std::int16_t Su(float u) { return static_cast<std::int16_t>(std::lround(u * 1024.0f)); }
std::int16_t Sv(float v) { return static_cast<std::int16_t>(std::lround(v * 1024.0f - 1024.0f)); }

// A picture from the words of a picture line, from `at` (its name) on.
LayoutPicture ParsePicture(const std::vector<std::string>& w, std::size_t at, const LayoutSource& s) {
  // Counts words from the picture's name on, so the check works for any start position.
  auto need = [&](std::size_t n) {
    if (w.size() < at + n) throw std::runtime_error("picture needs " + std::to_string(n) + " words");
  };
  need(6);
  LayoutPicture p;
  p.name = w[at];
  p.x = Integer(w[at + 1]);
  p.y = Integer(w[at + 2]);
  p.w = Integer(w[at + 3]);
  p.h = Integer(w[at + 4]);
  p.kind = w[at + 5];
  // Tested against the sheet size read so far, so the sheet line has to come before the pictures
  // it bounds.
  if (p.x < 0 || p.y < 0 || p.w < 1 || p.h < 1 || p.x + p.w > s.sheetW || p.y + p.h > s.sheetH)
    throw std::runtime_error("picture " + p.name + " is not inside the sheet");
  if (p.kind == "panel" || p.kind == "solid" || p.kind == "button" || p.kind == "cap_top" || p.kind == "cap_bottom") {
    need(8);
    p.colourA = Colour(w[at + 6]);
    p.colourB = Colour(w[at + 7]);
  } else if (p.kind == "frame" || p.kind == "arrow") {
    need(7);
    p.colourA = Colour(w[at + 6]);
  } else if (p.kind == "label") {
    need(8);
    p.colourA = Colour(w[at + 6]);
    p.text = w[at + 7];
    if (w.size() > at + 8) {
      // Exactly two words may follow the text, "fit" and a width, so a stray word is an error and
      // not silently dropped.
      if (w[at + 8] != "fit" || w.size() != at + 10) throw std::runtime_error("a label ends with its text or fit W");
      p.fitWidth = Integer(w[at + 9]);
      if (p.fitWidth < 1 || p.fitWidth > p.w) throw std::runtime_error("fit width must be 1 to the picture's width");
    }
  } else {
    throw std::runtime_error("no picture kind " + p.kind);
  }
  return p;
}

}  // namespace

LayoutSource ParseLayoutSource(const std::string& text, const std::string& origin) {
  LayoutSource s;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool named = false;
  int occurrences = 0;
  while (std::getline(in, line)) {
    ++number;
    // Any error on a line, including those thrown by the number conversions, is passed on with the
    // source and line number in front.
    try {
      const std::vector<std::string> w = Words(line);
      // Blank and comment lines are skipped only after being counted, which keeps reported line
      // numbers true to the text.
      if (w.empty()) continue;
      const std::string& op = w[0];
      // Here n includes the line's first word, hence n - 1 in the message.
      auto need = [&](std::size_t n) {
        if (w.size() < n) throw std::runtime_error(op + " needs " + std::to_string(n - 1) + " words");
      };
      if (op == "layout") {
        need(2);
        s.name = w[1];
        named = true;
      } else if (op == "models") {
        need(2);
        s.models = Integer(w[1]);
        if (s.models < 1 || s.models > 16) throw std::runtime_error("models must be 1 to 16");
      } else if (op == "sheet") {
        need(3);
        s.sheetW = Integer(w[1]);
        s.sheetH = Integer(w[2]);
        if (s.sheetW < 1 || s.sheetH < 1 || s.sheetW > 2048 || s.sheetH > 2048)
          throw std::runtime_error("sheet size out of range");
      } else if (op == "sheets") {
        need(2);
        s.sheets = Integer(w[1]);
        if (s.sheets < 1 || s.sheets > 64) throw std::runtime_error("sheets must be 1 to 64");
      } else if (op == "picture") {
        need(7);
        s.pictures.push_back(ParsePicture(w, 1, s));
      } else if (op == "variant") {
        need(4);
        LayoutVariant v;
        v.sheet = Integer(w[1]);
        // Sheet 0 holds the plain pictures, so variants start at 1. The sheets line must come
        // first, as the number is checked against the count read so far.
        if (v.sheet < 1 || v.sheet >= s.sheets) throw std::runtime_error("variant of a sheet the set does not hold");
        const LayoutPicture& base = s.pictures[static_cast<std::size_t>(IndexOf(s.pictures, w[2], "picture"))];
        // The variant keeps the picture's place: its words follow the kind.
        std::vector<std::string> words = {w[0],
                                          base.name,
                                          std::to_string(base.x),
                                          std::to_string(base.y),
                                          std::to_string(base.w),
                                          std::to_string(base.h)};
        // Adds the new kind and its arguments, which start at the fourth word. The list then has
        // the shape of a picture line, so ParsePicture can check it in the same way.
        words.insert(words.end(), w.begin() + 3, w.end());
        v.picture = ParsePicture(words, 1, s);
        s.variants.push_back(v);
      } else if (op == "material") {
        need(2);
        LayoutMaterial m;
        m.name = w[1];
        if (w.size() > 2) m.slot = Integer(w[2]);
        if (m.slot < 0 || m.slot > 31) throw std::runtime_error("material slot must be 0 to 31");
        s.materials.push_back(m);
      } else if (op == "node") {
        need(6);
        LayoutNode n;
        n.name = w[1];
        // "-" makes a root. A parent is looked up among the nodes read so far, so its index is
        // lower than the child's, as WriteKmd demands.
        n.parent = w[2] == "-" ? -1 : IndexOf(s.nodes, w[2], "node");
        n.x = Number(w[3]);
        n.y = Number(w[4]);
        n.z = Number(w[5]);
        if (w.size() > 6) {
          // Only 13 words, or 14 ending in "flat", pass, so the fixed indices below are all
          // present.
          if (w[6] != "quad" || (w.size() != 13 && !(w.size() == 14 && w[13] == "flat")))
            throw std::runtime_error("node quad needs CX CY W H PICTURE MATERIAL [flat]");
          n.hasQuad = true;
          n.flat = w.size() == 14;
          n.cx = Number(w[7]);
          n.cy = Number(w[8]);
          n.w = Number(w[9]);
          n.h = Number(w[10]);
          // "*" stores -1, which makes the quad show the whole sheet.
          n.picture = w[11] == "*" ? -1 : IndexOf(s.pictures, w[11], "picture");
          n.material = MaterialIndex(s, w[12]);
        }
        s.nodes.push_back(n);
      } else if (op == "motion") {
        need(3);
        if (!named) throw std::runtime_error("motion before the layout's name");
        LayoutMotion m;
        std::size_t at = 2;
        if (w[1] == "occ") {
          m.motionName = m.materialName = s.name;
          ++occurrences;
        } else if (w[1] == "key") {
          need(4);
          // A layout MENU with `motion key IN 30` gives MENU_IN_MOT and MENU_IN_MAT; the other two
          // forms use one name for both files.
          m.motionName = s.name + "_" + w[2] + "_MOT";
          m.materialName = s.name + "_" + w[2] + "_MAT";
          at = 3;
        } else if (w[1] == "name") {
          need(4);
          m.motionName = m.materialName = w[2];
          at = 3;
        } else {
          throw std::runtime_error("motion is occ, key or name");
        }
        m.frames = Integer(w[at]);
        // The upper limit is the largest value of the 16-bit frame count in the motion file.
        if (m.frames < 1 || m.frames > 32767) throw std::runtime_error("motion frames out of range");
        // The loop flag ends up in the material block only; the motion container is written
        // without it.
        m.loop = w.size() > at + 1 && w[at + 1] == "loop";
        s.motions.push_back(m);
      } else if (op == "key" || op == "mat") {
        need(5);
        if (s.motions.empty()) throw std::runtime_error(op + " before any motion");
        // Key lines belong to the motion line last read, and valid frames run from 0 to one less
        // than its length.
        LayoutMotion& m = s.motions.back();
        const int frame = Integer(w[2]);
        if (frame < 0 || frame >= m.frames) throw std::runtime_error("key frame outside the motion");
        const float value = Number(w[4]);
        if (op == "key") {
          static const char* const kChannels[9] = {"tx", "ty", "tz", "rx", "ry", "rz", "sx", "sy", "sz"};
          const int node = IndexOf(s.nodes, w[1], "node");
          const int c = ChannelOf(w[3], kChannels, 9);
          // Lines for the same node collect in one track, in whatever order they come, so a node
          // has at most one track in a motion.
          auto it = std::find_if(m.tracks.begin(), m.tracks.end(),
                                 [&](const LayoutTrack& t) { return t.node == node; });
          if (it == m.tracks.end()) {
            m.tracks.push_back(LayoutTrack{});
            m.tracks.back().node = node;
            // The iterator is taken again because push_back may have moved the tracks.
            it = m.tracks.end() - 1;
          }
          AddKey(it->channels[c], frame, value);
        } else {
          static const char* const kChannels[3] = {"u", "v", "alpha"};
          const int material = MaterialIndex(s, w[1]);
          const int c = ChannelOf(w[3], kChannels, 3);
          // The same gathering for materials; WriteLayout looks up a single track per material.
          auto it = std::find_if(m.materialTracks.begin(), m.materialTracks.end(),
                                 [&](const LayoutMaterialTrack& t) { return t.material == material; });
          if (it == m.materialTracks.end()) {
            m.materialTracks.push_back(LayoutMaterialTrack{});
            m.materialTracks.back().material = material;
            it = m.materialTracks.end() - 1;
          }
          AddKey(it->channels[c], frame, value);
        }
      } else {
        throw std::runtime_error("unknown line " + op);
      }
    } catch (const std::exception& e) {
      throw std::runtime_error(origin + ":" + std::to_string(number) + ": " + e.what());
    }
  }
  // These can be judged only after the last line, so their messages carry no line number.
  if (!named) throw std::runtime_error(origin + ": no layout line");
  if (s.nodes.empty()) throw std::runtime_error(origin + ": a layout needs a node");
  if (s.materials.empty()) throw std::runtime_error(origin + ": a layout needs a material");
  return s;
}

// Returns RGBA rows from the top, clear where no picture lies. All sheets share the base pictures,
// and a variant replaces its picture at the same place, so the model's texture coordinates fit
// every sheet of the set.
std::vector<std::uint8_t> DrawLayoutSheet(const LayoutSource& source, const std::string& facePath, int sheet) {
  std::vector<std::uint8_t> img(static_cast<std::size_t>(source.sheetW) * source.sheetH * 4, 0);
  for (const LayoutPicture& p : source.pictures) DrawPictureInto(img, source.sheetW, p, facePath);
  for (const LayoutVariant& v : source.variants) {
    if (v.sheet != sheet) continue;
    const LayoutPicture& p = v.picture;
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) Put(img, source.sheetW, p.x + x, p.y + y, 0, 0);
    DrawPictureInto(img, source.sheetW, p, facePath);
  }
  return img;
}

LayoutFiles WriteLayout(const LayoutSource& s, const std::string& facePath) {
  LayoutFiles files;
  // ---- model ----
  KmdSource k;
  k.flags = kKmdPosition | kKmdTexCoord0 | kKmdSkinned | kKmdInterleaved;
  k.paletteWidth = kKmdPaletteSlots;
  for (const LayoutNode& n : s.nodes) k.nodes.push_back({n.name, Vec4(n.x, n.y, n.z, 1), n.parent});
  // One more than the highest slot in use: materials on slots 0 and 3 give four texture
  // references, 0 to 3.
  int slots = 1;
  for (const LayoutMaterial& m : s.materials) {
    KmdMaterialSource mat;
    mat.name = m.name;
    mat.shader = "TEX0";
    mat.layers = {KmdLayerSource{0, m.slot, 1.0f, 1.0f, 0, 0}};
    k.materials.push_back(mat);
    slots = std::max(slots, m.slot + 1);
  }
  for (int i = 0; i < slots; ++i) k.textureRefs.push_back(i);
  // A palette holds 32 nodes: the quads past the first 32 go to further
  // palettes, each mesh naming its own.
  std::vector<std::vector<std::int32_t>> palettes(1);
  const float sw = static_cast<float>(s.sheetW), sh = static_cast<float>(s.sheetH);
  for (std::size_t i = 0; i < s.nodes.size(); ++i) {
    const LayoutNode& n = s.nodes[i];
    // A node without a quad is still in the model as a joint that moves its children; it just adds
    // no mesh.
    if (!n.hasQuad) continue;
    // The 33rd quad starts a second palette and gets slot 0 there. This has to happen before the
    // reference below is taken, as growing the list can move its elements.
    if (palettes.back().size() >= static_cast<std::size_t>(kKmdPaletteSlots)) palettes.emplace_back();
    std::vector<std::int32_t>& palette = palettes.back();
    const auto paletteIndex = static_cast<std::int32_t>(palettes.size() - 1);
    const auto slot = static_cast<std::uint8_t>(palette.size());
    palette.push_back(static_cast<std::int32_t>(i));
    // Vertices are placed at their rest position in model space. No inverse bind matrices are
    // supplied, so WriteKmd derives them from the same rest offsets, and an unmoved node leaves
    // its quad in place.
    const Vec4 o = WorldRest(s, static_cast<int>(i));
    const float l = o.x + n.cx - n.w / 2, r = o.x + n.cx + n.w / 2;
    const float b = o.y + n.cy - n.h / 2, t = o.y + n.cy + n.h / 2;
    float u0 = 0.0f, u1 = 1.0f, v0 = 0.0f, v1 = 1.0f;
    if (n.picture >= 0) {
      // Half a texel inside the cell, so filtering never reads a neighbour.
      const LayoutPicture& p = s.pictures[static_cast<std::size_t>(n.picture)];
      // For a picture 64 wide at x 0 on a sheet 256 wide, u runs from 0.5/256 to 63.5/256, stored
      // as 2 and 254.
      u0 = (static_cast<float>(p.x) + 0.5f) / sw, u1 = (static_cast<float>(p.x + p.w) - 0.5f) / sw;
      v0 = (static_cast<float>(p.y) + 0.5f) / sh, v1 = (static_cast<float>(p.y + p.h) - 0.5f) / sh;
    }
    const auto base = static_cast<std::uint32_t>(k.positions.size());
    // A flat quad lies on the ground: the picture's top edge away from the
    // viewer (towards -z), its centre at (cx, node y, node z + cy).
    const float front = o.z + n.cy + n.h / 2, back = o.z + n.cy - n.h / 2;
    if (n.flat) {
      k.positions.push_back({l, o.y, front});
      k.positions.push_back({r, o.y, front});
      k.positions.push_back({l, o.y, back});
      k.positions.push_back({r, o.y, back});
    } else {
      // Order: bottom left, bottom right, top left, top right. The flat case keeps it with the
      // front edge as the bottom, so texture coordinates and indices below serve both.
      k.positions.push_back({l, b, o.z});
      k.positions.push_back({r, b, o.z});
      k.positions.push_back({l, t, o.z});
      k.positions.push_back({r, t, o.z});
    }
    // The lower vertices get v1 because v grows down the sheet while y grows upwards.
    k.texCoords[0].push_back({Su(u0), Sv(v1)});
    k.texCoords[0].push_back({Su(u1), Sv(v1)});
    k.texCoords[0].push_back({Su(u0), Sv(v0)});
    k.texCoords[0].push_back({Su(u1), Sv(v0)});
    for (int v = 0; v < 4; ++v) {
      // Full weight on a single slot: the quad moves rigidly with its own node.
      k.blendWeights.push_back({255, 0, 0, 0});
      k.blendIndices.push_back({slot, 0, 0, 0});
    }
    const auto range = static_cast<std::int32_t>(k.ranges.size());
    // Two triangles, starting after those already listed, so this must come before the new indices
    // are added. The quads start at triangles 0, 2, 4 and so on.
    k.ranges.push_back({2, static_cast<std::int32_t>(k.indices.size() / 3)});
    // Triangles 0-1-2 and 1-3-2 share the diagonal and run the same way round, so both face the
    // same side.
    for (std::uint32_t v : {0u, 1u, 2u, 1u, 3u, 2u}) k.indices.push_back(base + v);
    KmdMeshSource mesh;
    mesh.boxMin = n.flat ? Vec4(l, o.y, back, 1) : Vec4(l, b, o.z, 1);
    mesh.boxMax = n.flat ? Vec4(r, o.y, front, 1) : Vec4(r, t, o.z, 1);
    // Each mesh names its material and palette ahead of its triangles and does not lean on what an
    // earlier mesh set.
    mesh.words = {KmdDrawWord(kKmdDrawMaterial, n.material), KmdDrawWord(kKmdDrawPalette, paletteIndex),
                  KmdDrawWord(kKmdDrawTriangles, range)};
    k.meshes.push_back(mesh);
  }
  if (k.meshes.empty()) throw std::runtime_error(s.name + ": a layout needs a picture quad");
  k.palettes = palettes;
  files.model = WriteKmd(k);
  // ---- texture set ----
  std::vector<Bytes> sheets;
  for (int i = 0; i < s.sheets; ++i) sheets.push_back(EncodePng(DrawLayoutSheet(s, facePath, i), s.sheetW, s.sheetH));
  files.textures = WriteTexturePack(sheets);
  // ---- motions and material blocks ----
  for (const LayoutMotion& m : s.motions) {
    KmoSource kmo;
    kmo.frameCount = static_cast<std::int16_t>(m.frames);
    for (const LayoutTrack& t : m.tracks) {
      KmoTrackSource track;
      track.bone = s.nodes[static_cast<std::size_t>(t.node)].name;
      for (int c = 0; c < 9; ++c) {
        std::vector<LayoutKey> keys = t.channels[c];
        // The game holds a node key until the next one (it blends only
        // neighbouring whole frames), so a move between two keys is written
        // out as a key at every frame between them.
        if (keys.size() > 1) {
          std::vector<LayoutKey> filled;
          // Keys of 0 at frame 0 and 8 at frame 4 become 0, 2, 4, 6 and 8 on frames 0 to 4.
          for (int f = keys.front().frame; f <= keys.back().frame; ++f) filled.push_back({f, Sample(keys, f, 0.0f)});
          keys = std::move(filled);
        }
        // A lone scale key is read as a constant of 1 when it is near 0: a
        // second key at the last frame keeps a scale of 0.
        if (c >= 6 && keys.size() == 1 && m.frames > 1 && keys[0].frame != m.frames - 1)
          keys.push_back({m.frames - 1, keys[0].value});
        for (const LayoutKey& key : keys)
          track.channels[c].push_back({static_cast<std::uint16_t>(key.frame), key.value});
      }
      kmo.tracks.push_back(track);
    }
    if (kmo.tracks.empty()) {
      // A motion moves something: the first node keeps its rest place.
      KmoTrackSource track;
      // The track has no keys in any of its nine channels.
      track.bone = s.nodes[0].name;
      kmo.tracks.push_back(track);
    }
    files.motions.push_back({m.motionName, WriteKmo(kmo)});
    // Every frame carries one entry per material, animated or not, which is the count WriteMatAnim
    // checks against.
    const auto materials = static_cast<std::int16_t>(s.materials.size());
    std::vector<MatAnimFrameEntry> entries;
    for (int f = 0; f < m.frames; ++f)
      for (int mat = 0; mat < materials; ++mat) {
        const LayoutMaterialTrack* track = nullptr;
        for (const LayoutMaterialTrack& t : m.materialTracks)
          if (t.material == mat) track = &t;
        // A material without a track, or a channel without keys, stays unshifted and fully opaque.
        MatAnimFrameEntry e{static_cast<std::uint32_t>(mat), 0.0f, 0.0f, 1.0f};
        if (track) {
          e.u = Sample(track->channels[0], f, 0.0f);
          e.v = Sample(track->channels[1], f, 0.0f);
          e.opacity = Sample(track->channels[2], f, 1.0f);
        }
        entries.push_back(e);
      }
    files.materials.push_back({m.materialName, WriteMatAnim(static_cast<float>(m.frames), materials, m.loop, entries)});
  }
  return files;
}

// Model and texture set go in as pairs under the layout's name, one pair per model the source asks
// for, all with the same bytes. Motions and material blocks go in once.
void AddLayoutToCat(CatWriter& cat, const LayoutFiles& files, const LayoutSource& source) {
  for (int i = 0; i < source.models; ++i) {
    cat.Add(kCatModels, source.name, files.model);
    cat.Add(kCatTextures, source.name, files.textures);
  }
  for (const auto& [name, bytes] : files.motions) cat.Add(kCatMotions, name, bytes);
  for (const auto& [name, bytes] : files.materials) cat.Add(kCatRawData, name, bytes);
}

}  // namespace tools

namespace {

using Files = std::vector<std::pair<std::string, Bytes>>;

// The path is taken relative to the call's source directory and doubles as the origin in parse
// errors.
tools::LayoutSource ReadSource(const GeneratorCall& call, const char* generator) {
  if (call.args.size() != 1) throw std::runtime_error(std::string(generator) + " needs one layout source");
  const std::string path = call.sourceDir + "/" + call.args[0];
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read layout source " + path);
  std::stringstream text;
  text << in.rdbuf();
  return tools::ParseLayoutSource(text.str(), path);
}

// A manifest name of "*" stands for the layout's own name.
std::string NameOr(const std::string& given, const tools::LayoutSource& s) { return given == "*" ? s.name : given; }

}  // namespace

void RegisterLayoutDemoGenerators() {
  RegisterDemoGenerator("ui-layout-model", [](const std::string& name, const GeneratorCall& call) {
    const tools::LayoutSource s = ReadSource(call, "ui-layout-model");
    const tools::LayoutFiles f = tools::WriteLayout(s, tools::kIpaGothicPath);
    Files out;
    // One equal entry per model, the same count AddLayoutToCat uses; the texture generator repeats
    // its file likewise, so both lists pair up.
    for (int i = 0; i < s.models; ++i) out.push_back({NameOr(name, s), f.model});
    return out;
  });
  RegisterDemoGenerator("ui-layout-texture", [](const std::string& name, const GeneratorCall& call) {
    const tools::LayoutSource s = ReadSource(call, "ui-layout-texture");
    const tools::LayoutFiles f = tools::WriteLayout(s, tools::kIpaGothicPath);
    Files out;
    for (int i = 0; i < s.models; ++i) out.push_back({NameOr(name, s), f.textures});
    return out;
  });
  // The given name is ignored here and in the materials generator: one source can yield several
  // files, named by its motion lines.
  RegisterDemoGenerator("ui-layout-motions", [](const std::string&, const GeneratorCall& call) {
    const tools::LayoutSource s = ReadSource(call, "ui-layout-motions");
    return tools::WriteLayout(s, tools::kIpaGothicPath).motions;
  });
  RegisterDemoGenerator("ui-layout-materials", [](const std::string&, const GeneratorCall& call) {
    const tools::LayoutSource s = ReadSource(call, "ui-layout-materials");
    return tools::WriteLayout(s, tools::kIpaGothicPath).materials;
  });
}
