// The demo characters: box-built skinned models on the bones the character
// data names, their motions, and the parameter entries written from one text
// file per character (data_src/chara/<name>.txt).
//
// A character text file holds one entry statement per line, its first word
// naming the entry it belongs to:
//   anime version V | slots S... | keys L NAME... | row ACTION LINK... |
//         sounds NAME... | voices NAME... | colour KEY RRGGBBAA RRGGBBAA RRGGBBAA |
//         move ACTION FROM TO KIND X Y Z | list ACTION LIST WORD...
//         (a record of an event list: N an int, N.N a float, @BONE a bone key)
//   attack version V | group KIND COUNT | hits COUNT
//   ai version V | distances NEAR MID FAR |
//      level FIRST LAST G0 G1 G2 G3 A0 A1 A2 A3 REACTG REACTA RECOVER |
//      entry KEY ACTION | when TYPE A B | then NEXT TYPE A B [TYPE A B]
//      (conditions and follow-ups belong to the entry above them)
//   param row KEY WORD... | stats KEY HP ATTACK DEFENCE RADIUS HEIGHT POISE SPEED [REWARD [ABILITY]]
//   parts part ID | shape VALUE BONE SIZE | point BONE | required MODE
//   target bone BONE | offset X Y Z
//   weapon SLOT BONE PX PY PZ RX RY RZ SX SY SZ FLAGS
//   posinfo BONE PX PY PZ RX RY RZ SX SY SZ
//   partsbrk ID SELECTOR:MESH...
//   scale class C | entry BONE KEY X Y Z        ("-" for none)
//   demo links COUNT | link W0 ... W14   (a link entry: 15 words)
//   facial eye FRAMES T0 T1 T2 | mouth FRAMES T0 T1 T2 | expression KEY EYE MOUTH
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/name_hash.h"
#include "lib/chara_data_writer.h"
#include "lib/demo_generators.h"
#include "lib/demo_manifest.h"
#include "lib/facial_writer.h"
#include "lib/kmd_writer.h"
#include "lib/texture_pack_writer.h"
#include "platform/image/image_file_writer.h"

namespace tools {

namespace {

using Files = std::vector<std::pair<std::string, Bytes>>;
constexpr float kPi = 3.14159265f;

struct Bone {
  std::string name;
  int parent;
  Vec4 rest;
  float thickness;
};

// The body every demo character stands on: "ido" at the feet, the spine
// ("hips", "lback", "uback", "thorax", "neck", "head") and the limbs named as
// the accessory points name them. A "beast" carries a tail of extra bones.
std::vector<Bone> Skeleton(const std::string& kind, float scale) {
  std::vector<Bone> b;
  auto add = [&](const std::string& name, int parent, float x, float y, float z, float t) {
    b.push_back({name, parent, Vec4(x * scale, y * scale, z * scale, 1), t * scale});
    return static_cast<int>(b.size()) - 1;
  };
  const int ido = add("ido", -1, 0, 0, 0, 2);
  const int hips = add("hips", ido, 0, 92, 0, 11);
  const int lback = add("lback", hips, 0, 12, 0, 11);
  const int uback = add("uback", lback, 0, 12, 0, 12);
  const int thorax = add("thorax", uback, 0, 12, 0, 12);
  const int neck = add("neck", thorax, 0, 10, 0, 4);
  add("head", neck, 0, 10, 0, 10);
  for (int side = 0; side < 2; ++side) {
    const float s = side == 0 ? -1.0f : 1.0f;
    const std::string lr = side == 0 ? "_R" : "_L";
    add("bust" + lr, thorax, 6 * s, -4, 6, 5);
    const int shoulder = add("shoulder" + lr, thorax, 16 * s, 0, 0, 5);
    const int elbow = add("elbow" + lr, shoulder, 0, -26, 0, 4);
    add("hand" + lr, elbow, 0, -24, 0, 4);
    const int groin = add("groin" + lr, hips, 9 * s, -6, 0, 7);
    const int knee = add("knee" + lr, groin, 0, -40, 0, 6);
    add("ankle" + lr, knee, 0, -40, 4, 5);
  }
  if (kind == "beast") {
    int tail = hips;
    for (int i = 0; i < 30; ++i) tail = add("tail" + std::to_string(i), tail, 0, -1, -6, 6.0f - 0.15f * i);
  } else if (kind != "body") {
    throw std::runtime_error("chara skeleton is body or beast, not " + kind);
  }
  return b;
}

Vec4 WorldOf(const std::vector<Bone>& b, int i) {
  Vec4 w(0, 0, 0, 1);
  for (int j = i; j >= 0; j = b[static_cast<std::size_t>(j)].parent) {
    w.x += b[static_cast<std::size_t>(j)].rest.x;
    w.y += b[static_cast<std::size_t>(j)].rest.y;
    w.z += b[static_cast<std::size_t>(j)].rest.z;
  }
  return w;
}

// One box per bone (from its joint to its first child), bound whole to it.
// Bones go into mesh 0 unless `meshOf` names another; `stump`, when given,
// adds one more mesh: a thick short box on that bone (a broken-off part).
KmdSource BoxModel(const std::vector<Bone>& bones, int (*meshOf)(const std::string&) = nullptr,
                   const char* stump = nullptr) {
  KmdSource s;
  s.flags = kKmdPosition | kKmdNormal | kKmdPackedNormal | kKmdTexCoord0 | kKmdSkinned | kKmdInterleaved;
  s.paletteWidth = kKmdPaletteSlots;
  for (const Bone& bone : bones) s.nodes.push_back({bone.name, bone.rest, bone.parent});
  const int n = static_cast<int>(bones.size());
  const int palettes = (n + kKmdPaletteSlots - 1) / kKmdPaletteSlots;
  int meshes = 1;
  for (const Bone& bone : bones)
    if (meshOf) meshes = std::max(meshes, meshOf(bone.name) + 1);
  const int stumpMesh = stump ? meshes++ : -1;
  // Triangles and indices per mesh and palette.
  std::vector<std::vector<std::uint32_t>> triangles(static_cast<std::size_t>(meshes),
                                                    std::vector<std::uint32_t>(static_cast<std::size_t>(palettes), 0));
  std::vector<std::vector<std::vector<std::uint32_t>>> indices(
      static_cast<std::size_t>(meshes), std::vector<std::vector<std::uint32_t>>(static_cast<std::size_t>(palettes)));
  s.palettes.resize(static_cast<std::size_t>(palettes));
  auto box = [&](int i, int slot, std::size_t mesh, const Vec4& lo, const Vec4& hi) {
    const auto palette = static_cast<std::size_t>(i / kKmdPaletteSlots);
    static const int kFaces[6][4][3] = {
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}},
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}},
        {{1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}};
    static const float kNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
      const auto base = static_cast<std::uint32_t>(s.positions.size());
      for (int k = 0; k < 4; ++k) {
        const int* p = kFaces[f][k];
        s.positions.push_back({p[0] ? hi.x : lo.x, p[1] ? hi.y : lo.y, p[2] ? hi.z : lo.z});
        s.normals.push_back({kNormals[f][0], kNormals[f][1], kNormals[f][2]});
        const std::int16_t u = static_cast<std::int16_t>((k == 1 || k == 2) ? 1024 : 0);
        const std::int16_t v = static_cast<std::int16_t>(-1024 + (i % 8) * 128 + ((k >= 2) ? 128 : 0));
        s.texCoords[0].push_back({u, v});
        s.blendWeights.push_back({255, 0, 0, 0});
        s.blendIndices.push_back({static_cast<std::uint8_t>(slot), 0, 0, 0});
      }
      for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices[mesh][palette].push_back(base + k);
      triangles[mesh][palette] += 2;
    }
  };
  for (int i = 0; i < n; ++i) {
    const auto palette = static_cast<std::size_t>(i / kKmdPaletteSlots);
    const int slot = static_cast<int>(s.palettes[palette].size());
    s.palettes[palette].push_back(i);
    const Vec4 a = WorldOf(bones, i);
    Vec4 c = a;
    for (int j = i + 1; j < n; ++j)
      if (bones[static_cast<std::size_t>(j)].parent == i) {
        c = WorldOf(bones, j);
        break;
      }
    const float t = bones[static_cast<std::size_t>(i)].thickness;
    const Vec4 lo(std::fmin(a.x, c.x) - t, std::fmin(a.y, c.y) - t, std::fmin(a.z, c.z) - t, 1);
    const Vec4 hi(std::fmax(a.x, c.x) + t, std::fmax(a.y, c.y) + t, std::fmax(a.z, c.z) + t, 1);
    const int mesh = meshOf ? meshOf(bones[static_cast<std::size_t>(i)].name) : 0;
    box(i, slot, static_cast<std::size_t>(mesh), lo, hi);
    if (stump && bones[static_cast<std::size_t>(i)].name == stump) {
      const float k = 1.4f * t;
      box(i, slot, static_cast<std::size_t>(stumpMesh), Vec4(a.x - k, a.y - k, a.z - 2 * k, 1),
          Vec4(a.x + k, a.y + k, a.z + k, 1));
    }
  }
  std::int32_t first = 0;
  std::vector<KmdMeshSource> meshSources(static_cast<std::size_t>(meshes));
  for (int m = 0; m < meshes; ++m) {
    KmdMeshSource& mesh = meshSources[static_cast<std::size_t>(m)];
    mesh.words.push_back(KmdDrawWord(kKmdDrawMaterial, 0));
    for (int p = 0; p < palettes; ++p) {
      const auto mi = static_cast<std::size_t>(m), pi = static_cast<std::size_t>(p);
      if (triangles[mi][pi] == 0) continue;
      s.indices.insert(s.indices.end(), indices[mi][pi].begin(), indices[mi][pi].end());
      s.ranges.push_back({triangles[mi][pi], first});
      first += static_cast<std::int32_t>(triangles[mi][pi]);
      mesh.words.push_back(KmdDrawWord(kKmdDrawPalette, p));
      mesh.words.push_back(KmdDrawWord(kKmdDrawTriangles, static_cast<int>(s.ranges.size()) - 1));
    }
  }
  KmdMaterialSource body;
  body.name = "mt_body";
  body.shader = "TOON";
  body.layers = {KmdLayerSource{0, 0, 1.0f, 1.0f, 0, 0}};
  body.param = 0.3f;
  s.materials = {body};
  s.textureRefs = {0};
  Vec3 lo = s.positions[0], hi = s.positions[0];
  for (const Vec3& p : s.positions) {
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  for (KmdMeshSource& mesh : meshSources) {
    mesh.boxMin = Vec4(lo.x, lo.y, lo.z, 1);
    mesh.boxMax = Vec4(hi.x, hi.y, hi.z, 1);
    mesh.cullClockwise = false;
  }
  s.meshes = meshSources;
  return s;
}

// A beast's tail is a mesh of its own (1) that can break off, leaving the
// stump mesh (2) on its first bone.
int BeastMesh(const std::string& bone) { return bone.rfind("tail", 0) == 0 ? 1 : 0; }

// A head box with a face on its front: an eye strip and a mouth, each a quad
// of its own material ("RIM0_eye", "RIM0_mouth") whose first layer the facial
// animation swaps. Textures: 0 the skin, 1 the open eyes, 5 the closed mouth.
KmdSource FaceModel(const std::vector<Bone>& bones) {
  KmdSource s = BoxModel(bones);
  const Vec4 a = WorldOf(bones, 0), c = WorldOf(bones, 1);
  const float t = bones[0].thickness;
  const float front = std::fmax(a.z, c.z) + t + 0.2f;
  const float bottom = std::fmin(a.y, c.y) - t, height = std::fabs(c.y - a.y) + 2 * t;
  auto quad = [&](float x0, float x1, float y0, float y1) {
    const auto base = static_cast<std::uint32_t>(s.positions.size());
    const float xs[4] = {x1, x1, x0, x0}, ys[4] = {y0, y1, y1, y0};
    const std::int16_t us[4] = {1024, 1024, 0, 0}, vs[4] = {0, -1024, -1024, 0};
    for (int k = 0; k < 4; ++k) {
      s.positions.push_back({xs[k], bottom + ys[k] * height, front});
      s.normals.push_back({0, 0, 1});
      s.texCoords[0].push_back({us[k], vs[k]});
      s.blendWeights.push_back({255, 0, 0, 0});
      s.blendIndices.push_back({0, 0, 0, 0});
    }
    const auto first = static_cast<std::int32_t>(s.indices.size() / 3);
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) s.indices.push_back(base + k);
    s.ranges.push_back({2, first});
    return static_cast<int>(s.ranges.size()) - 1;
  };
  const int eyes = quad(-0.8f * t, 0.8f * t, 0.55f, 0.75f);
  const int mouth = quad(-0.45f * t, 0.45f * t, 0.25f, 0.38f);
  KmdMeshSource& mesh = s.meshes[0];
  for (const auto& [material, range] : {std::pair{1, eyes}, std::pair{2, mouth}}) {
    mesh.words.push_back(KmdDrawWord(kKmdDrawMaterial, material));
    mesh.words.push_back(KmdDrawWord(kKmdDrawPalette, 0));
    mesh.words.push_back(KmdDrawWord(kKmdDrawTriangles, range));
  }
  KmdMaterialSource eye = s.materials[0], mouthMaterial = s.materials[0];
  eye.name = "RIM0_eye";
  eye.layers = {KmdLayerSource{0, 1, 1.0f, 1.0f, 0, 0}};
  mouthMaterial.name = "RIM0_mouth";
  mouthMaterial.layers = {KmdLayerSource{0, 2, 1.0f, 1.0f, 0, 0}};
  s.materials.push_back(eye);
  s.materials.push_back(mouthMaterial);
  s.textureRefs = {0, 1, 5};
  return s;
}

// The face's textures on a skin of colour `skin`: 0 the skin; eyes 1 open,
// 2 half, 3 closed, 4 narrowed; mouths 5 closed, 6 open, 7 smiling.
Bytes FacePack(std::uint32_t skin) {
  constexpr int kW = 32, kH = 16;
  std::vector<Bytes> images;
  for (int kind = 0; kind < 8; ++kind) {
    Bytes px(static_cast<std::size_t>(kW * kH * 3));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        bool dark = false;
        const float fy = (y + 0.5f) / kH - 0.5f;  // -0.5 top .. 0.5 bottom
        if (kind >= 1 && kind <= 4) {
          // Two eyes, centred at a quarter and three quarters across.
          const float ex = std::fmin(std::fabs((x + 0.5f) / kW - 0.25f), std::fabs((x + 0.5f) / kW - 0.75f)) * 4;
          const float open = kind == 1 ? 0.45f : kind == 2 ? 0.22f : kind == 3 ? 0.06f : 0.3f;
          dark = ex * ex + (fy / open) * (fy / open) * 0.25f < 0.25f;
          if (kind == 4 && fy < -0.1f) dark = false;
        } else if (kind >= 5) {
          const float mx = ((x + 0.5f) / kW - 0.5f) * 2;
          if (kind == 5) dark = std::fabs(fy) < 0.08f && std::fabs(mx) < 0.7f;
          if (kind == 6) dark = mx * mx + (fy / 0.45f) * (fy / 0.45f) < 0.5f;
          if (kind == 7) dark = std::fabs(fy - (mx * mx * 0.4f - 0.15f)) < 0.1f && std::fabs(mx) < 0.8f;
        }
        const std::uint32_t colour = dark ? 0x302020u : skin;
        std::uint8_t* p = &px[static_cast<std::size_t>((y * kW + x) * 3)];
        p[0] = static_cast<std::uint8_t>(colour >> 16);
        p[1] = static_cast<std::uint8_t>(colour >> 8);
        p[2] = static_cast<std::uint8_t>(colour);
      }
    Bytes png = image::EncodeImageFile(image::FileKind::Png, kW, kH, 3, px.data());
    if (png.empty()) throw std::runtime_error("face-pack: a picture could not be encoded");
    images.push_back(std::move(png));
  }
  return WriteTexturePack(images);
}

float Wave(int frame, int period, float phase) {
  return std::sin(2 * kPi * (frame / static_cast<float>(period)) + phase);
}

// A motion over every bone of the skeleton: a swing of the limbs whose size
// and speed depend on the kind, so each named motion looks its own.
KmoSource Motion(const std::vector<Bone>& bones, const std::string& kind) {
  KmoSource m;
  m.floatKeys = true;
  const int period = kind == "idle" ? 60 : kind == "walk" ? 40 : kind == "dash" ? 24 : 30;
  const float swing = kind == "idle" ? 0.05f : kind == "walk" ? 0.5f : kind == "dash" ? 0.9f : 0.7f;
  m.frameCount = static_cast<std::int16_t>(period + 1);
  for (const Bone& b : bones) {
    KmoTrackSource t{b.name, b.rest, {}};
    const bool arm = b.name.rfind("shoulder", 0) == 0, leg = b.name.rfind("groin", 0) == 0;
    const float side = b.name.size() > 2 && b.name.substr(b.name.size() - 2) == "_L" ? 1.0f : -1.0f;
    if (arm || leg || b.name == "uback" || b.name.rfind("tail", 0) == 0) {
      for (int f = 0; f <= period; f += period / 6) {
        const float v = b.name == "uback" ? 0.3f * swing * Wave(f, period, 0)
                                          : swing * side * Wave(f, period, leg ? 0.0f : kPi);
        t.channels[3].push_back({static_cast<std::uint16_t>(f), v});
      }
    }
    // The skills' strike dashes: the root bone runs 150 units forward over
    // the motion, which the character follows as its root motion.
    if (kind == "skill2" && b.parent < 0)
      for (int f = 0; f <= period; f += period / 6)
        t.channels[2].push_back({static_cast<std::uint16_t>(f), 150.0f * f / static_cast<float>(period)});
    m.tracks.push_back(std::move(t));
  }
  return m;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The statements of one entry in a character text file.
std::vector<std::vector<std::string>> Statements(const GeneratorCall& call, const std::string& entry) {
  if (call.args.empty()) throw std::runtime_error("chara-entry needs the character text file");
  std::ifstream in(call.sourceDir + "/" + call.args[0]);
  if (!in) throw std::runtime_error("cannot read " + call.args[0]);
  std::vector<std::vector<std::string>> out;
  for (std::string line; std::getline(in, line);) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    auto w = Words(line);
    if (!w.empty() && w[0] == entry) out.emplace_back(w.begin() + 1, w.end());
  }
  return out;
}

float F(const std::vector<std::string>& w, std::size_t i) { return std::stof(w.at(i)); }
int I(const std::vector<std::string>& w, std::size_t i) { return std::stoi(w.at(i)); }

// One record of an event or hit-data list from the tokens after the entry and
// list numbers: a word per token, a float when it has a point, the name key of
// a bone for "@bone", an integer otherwise (hex with "0x"). The record is
// `width` bytes, the words it is not given zero.
Bytes ListRecord(const std::vector<std::string>& w, std::size_t width, const char* what) {
  if (width == 0 || (w.size() - 3) * 4 > width) throw std::runtime_error(std::string(what) + ": bad list or record");
  Bytes rec(width, 0);
  for (std::size_t i = 3; i < w.size(); ++i) {
    std::int32_t word;
    if (w[i][0] == '@') {
      word = static_cast<std::int32_t>(NameHash(w[i].c_str() + 1));
    } else if (w[i].find('.') != std::string::npos) {
      const float f = F(w, i);
      std::memcpy(&word, &f, 4);
    } else {
      const bool hex = w[i].find("0x") != std::string::npos;
      word = static_cast<std::int32_t>(std::stoll(w[i], nullptr, hex ? 16 : 10));
    }
    std::memcpy(&rec[(i - 3) * 4], &word, 4);
  }
  return rec;
}
std::string Name(const std::string& s) { return s == "-" ? "" : s; }

std::uint16_t Channel(const std::string& rgba, int i) {
  if (rgba.size() != 8) throw std::runtime_error("colour " + rgba + " is not RRGGBBAA");
  return static_cast<std::uint16_t>(std::stoul(rgba.substr(static_cast<std::size_t>(2 * i), 2), nullptr, 16));
}

Bytes Anime(const GeneratorCall& call) {
  ActionTableSource s;
  for (const auto& w : Statements(call, "anime")) {
    const std::string& what = w.at(0);
    if (what == "version") {
      s.version = I(w, 1);
    } else if (what == "slots") {
      for (std::size_t i = 1; i < w.size() && i <= s.slots.size(); ++i) s.slots[i - 1] = Name(w[i]);
    } else if (what == "keys") {
      auto& list = s.keys.at(static_cast<std::size_t>(I(w, 1)));
      list.assign(w.begin() + 2, w.end());
    } else if (what == "row") {
      auto& row = s.rows.at(static_cast<std::size_t>(I(w, 1)));
      for (std::size_t i = 2; i < w.size() && i - 2 < row.links.size(); ++i) row.links[i - 2] = I(w, i);
    } else if (what == "play") {
      // Start frame, end frame, speed and blend frames of a row, as floats.
      auto& row = s.rows.at(static_cast<std::size_t>(I(w, 1)));
      for (std::size_t i = 2; i < w.size() && i - 1 < row.words.size(); ++i) {
        const float f = F(w, i);
        std::memcpy(&row.words[i - 1], &f, 4);
      }
    } else if (what == "sounds") {
      s.refs.s1.assign(w.begin() + 1, w.end());
    } else if (what == "voices") {
      s.refs.s3.assign(w.begin() + 1, w.end());
    } else if (what == "grounds") {
      // A ground-sound table: the sound (an index into "sounds", -1 none)
      // for no ground material and for materials 1 to 7.
      std::array<std::int32_t, 8> table;
      table.fill(-1);
      for (std::size_t i = 1; i < w.size() && i <= table.size(); ++i) table[i - 1] = I(w, i);
      s.refs.s2.push_back(table);
    } else if (what == "list") {
      // One record of an event list of a row: a word per token, a float
      // when it has a point, the name key of a bone for "@bone".
      ActionEventSource& e = s.events.at(static_cast<std::size_t>(I(w, 1)));
      const std::size_t list = static_cast<std::size_t>(I(w, 2));
      const std::size_t width = list < ActionEventRecord::kListCount ? kActionEventListSizes[list] : 0;
      const Bytes rec = ListRecord(w, width, "anime list");
      e.dataFlag = 1;
      e.lists[list].insert(e.lists[list].end(), rec.begin(), rec.end());
    } else if (what == "colour") {
      ColorVariantSource c;
      c.key = I(w, 1);
      for (int v = 0; v < 3; ++v)
        for (int ch = 0; ch < 4; ++ch) c.colors[v][ch] = Channel(w.at(2 + static_cast<std::size_t>(v)), ch);
      s.colors.push_back(c);
    } else if (what == "move") {
      ActionEventSource& e = s.events.at(static_cast<std::size_t>(I(w, 1)));
      e.dataFlag = 1;
      Bytes rec;
      for (std::size_t i = 2; i <= 7; ++i) {
        std::int32_t word;
        if (i == 4) {
          word = I(w, i);
        } else {
          const float f = F(w, i);
          std::memcpy(&word, &f, 4);
        }
        for (int k = 0; k < 4; ++k) rec.push_back(static_cast<std::uint8_t>(word >> (8 * k)));
      }
      e.lists[kActionMoveList].insert(e.lists[kActionMoveList].end(), rec.begin(), rec.end());
    } else {
      throw std::runtime_error("anime: unknown statement " + what);
    }
  }
  return WriteActionTable(s);
}

Bytes Attack(const GeneratorCall& call) {
  AttackTableSource s;
  for (const auto& w : Statements(call, "attack")) {
    if (w.at(0) == "version") {
      s.version = I(w, 1);
    } else if (w[0] == "group") {
      s.groups.at(static_cast<std::size_t>(I(w, 1))).assign(static_cast<std::size_t>(I(w, 2)), Bytes(260, 0));
    } else if (w[0] == "hits") {
      s.hits.resize(static_cast<std::size_t>(I(w, 1)));
    } else if (w[0] == "entry") {
      // Chain entry: kind block, row, column, then its five words (entry
      // kind, attack data, level, condition type, column mask; a mask may
      // be written in hex).
      auto& rows = s.groups.at(static_cast<std::size_t>(I(w, 1)));
      const std::size_t row = static_cast<std::size_t>(I(w, 2)), column = static_cast<std::size_t>(I(w, 3));
      if (w.size() != 9 || row >= rows.size() || column >= 13) throw std::runtime_error("attack entry: bad place");
      for (std::size_t i = 4; i < 9; ++i) {
        const std::int32_t word = static_cast<std::int32_t>(std::stoll(w[i], nullptr, 0));
        std::memcpy(&rows[row][column * 20 + (i - 4) * 4], &word, 4);
      }
    } else if (w[0] == "list") {
      // One record of a hit-data list: hit entry, list, then a word per
      // token (a float when it has a point, the name key of "@bone").
      auto& hit = s.hits.at(static_cast<std::size_t>(I(w, 1)));
      const std::size_t list = static_cast<std::size_t>(I(w, 2));
      const std::size_t width = list < kHitDataLists ? kHitDataListSizes[list] : 0;
      const Bytes rec = ListRecord(w, width, "attack list");
      hit.lists[list].insert(hit.lists[list].end(), rec.begin(), rec.end());
    } else {
      throw std::runtime_error("attack: unknown statement " + w[0]);
    }
  }
  return WriteAttackTable(s);
}

Bytes Ai(const GeneratorCall& call) {
  AiBlockSource s;
  std::vector<AiLevelRecord> levels;
  std::vector<AiEntryRecord> entries;
  int conditions = 0, followUps = 0;
  auto entry = [&]() -> AiEntryRecord& {
    if (entries.empty()) throw std::runtime_error("ai: a condition or follow-up before its entry");
    return entries.back();
  };
  for (const auto& w : Statements(call, "ai")) {
    if (w.at(0) == "version") {
      s.version = I(w, 1);
    } else if (w[0] == "distances") {
      s.header = AiDistanceHeader({I(w, 1), I(w, 2), I(w, 3)});
    } else if (w[0] == "level") {
      // Levels FIRST to LAST (from 1): the think intervals (ground bands 0
      // to 3, air bands 0 to 3, reaction on the ground and in the air) and
      // the air recovery chance.
      const int first = I(w, 1), last = I(w, 2);
      if (first < 1 || last > kAiRecords || first > last || w.size() != 14)
        throw std::runtime_error("ai level: bad levels or values");
      if (levels.size() < static_cast<std::size_t>(last))
        levels.resize(static_cast<std::size_t>(last), AiLevelRecord{});
      for (int l = first; l <= last; ++l)
        for (std::size_t i = 0; i < 11; ++i)
          levels[static_cast<std::size_t>(l - 1)].words[AiLevelRecord::kGroundThink + i] = I(w, 3 + i);
    } else if (w[0] == "entry") {
      // A new entry: its key and the action it plays; no follow-up leads on
      // until one is given.
      AiEntryRecord e{};
      e.key = I(w, 1);
      e.action = I(w, 2);
      e.next[0] = e.next[1] = e.next[2] = -1;
      entries.push_back(e);
      conditions = followUps = 0;
    } else if (w[0] == "when") {
      if (conditions == 4 || w.size() != 4) throw std::runtime_error("ai when: more than four or not TYPE A B");
      entry().conditions[conditions++] = {I(w, 1), I(w, 2), I(w, 3)};
    } else if (w[0] == "then") {
      // A follow-up: the next key, then one or two triggers TYPE A B.
      if (followUps == 3 || (w.size() != 5 && w.size() != 8))
        throw std::runtime_error("ai then: more than three or not NEXT TYPE A B [TYPE A B]");
      AiEntryRecord& e = entry();
      e.next[followUps] = I(w, 1);
      for (std::size_t j = 0; 2 + 3 * j < w.size(); ++j)
        e.triggers[followUps][j] = {I(w, 2 + 3 * j), I(w, 3 + 3 * j), I(w, 4 + 3 * j)};
      ++followUps;
    } else {
      throw std::runtime_error("ai: unknown statement " + w[0]);
    }
  }
  for (const AiLevelRecord& l : levels) s.rules.push_back(AiLevelRecordBytes(l));
  for (const AiEntryRecord& e : entries) s.records.push_back(AiEntryRecordBytes(e));
  return WriteAiBlock(s);
}

Bytes Params(const GeneratorCall& call) {
  std::vector<Bytes> rows;
  std::int32_t group = 0;
  for (const auto& w : Statements(call, "param")) {
    if (w.at(0) == "group") {
      group = static_cast<std::int32_t>(NameHash(w.at(1).c_str()));
      continue;
    }
    if (w.at(0) == "stats") {
      CharaStatsSource r;
      r.key = static_cast<std::int16_t>(I(w, 1));
      r.hitPoints = I(w, 2);
      r.attack = static_cast<std::int16_t>(I(w, 3));
      r.defence = static_cast<std::int16_t>(I(w, 4));
      r.radius = static_cast<std::int16_t>(I(w, 5));
      r.height = static_cast<std::int16_t>(I(w, 6));
      r.poise = static_cast<std::int16_t>(I(w, 7));
      r.speed = F(w, 8);
      if (w.size() > 9) r.reward = I(w, 9);
      if (w.size() > 10) r.ability = I(w, 10);
      rows.push_back(CharaStatsRow(r));
      continue;
    }
    std::vector<std::int32_t> words;
    for (std::size_t i = 2; i < w.size(); ++i) words.push_back(I(w, i));
    rows.push_back(CharaParamRow(static_cast<std::int16_t>(I(w, 1)), words));
  }
  return WriteCharaParam(rows, 0, group);
}

Bytes Parts(const GeneratorCall& call) {
  std::vector<ParamEntrySource> parts;
  for (const auto& w : Statements(call, "parts")) {
    if (w.at(0) == "part") {
      parts.push_back({I(w, 1), {}});
      continue;
    }
    if (parts.empty()) throw std::runtime_error("parts: a part line comes first");
    auto& children = parts.back().children;
    if (w[0] == "shape") {
      children.push_back(ParamHitShape(I(w, 1), w.at(2), F(w, 3)));
    } else if (w[0] == "point") {
      children.push_back(ParamWords(kParamPoint, {}, {ParamBonePoint(w.at(1), 2)}));
    } else if (w[0] == "required") {
      children.push_back(ParamWords(kParamRequired, {I(w, 1)}));
    } else if (w[0] == "switch") {
      // The part option whose broken look shows while the part's gauge is out.
      children.push_back(ParamWords(kParamMeshSwitch, {0, I(w, 1)}));
    } else {
      throw std::runtime_error("parts: unknown statement " + w[0]);
    }
  }
  return WriteParamBlock(parts);
}

Bytes Targets(const GeneratorCall& call) {
  std::vector<ParamEntrySource> targets;
  for (const auto& w : Statements(call, "target")) {
    if (w.at(0) == "bone") {
      targets.push_back({0, {ParamBonePoint(w.at(1), 2)}});
    } else if (w[0] == "offset") {
      targets.push_back({0, {ParamVector(kParamPoint, F(w, 1), F(w, 2), F(w, 3))}});
    } else {
      throw std::runtime_error("target: unknown statement " + w[0]);
    }
  }
  return WriteParamBlock(targets);
}

Bytes Attachments(const GeneratorCall& call, const char* entry, bool slot) {
  std::vector<AttachSource> records;
  for (const auto& w : Statements(call, entry)) {
    const std::size_t at = slot ? 1 : 0;
    AttachSource a;
    if (slot) a.slot = w.at(0);
    a.bone = w.at(at);
    for (int k = 0; k < 3; ++k) {
      a.position[k] = F(w, at + 1 + static_cast<std::size_t>(k));
      a.rotation[k] = F(w, at + 4 + static_cast<std::size_t>(k));
      a.scale[k] = F(w, at + 7 + static_cast<std::size_t>(k));
    }
    if (slot) a.flags = I(w, at + 10);
    records.push_back(a);
  }
  return WriteAttachRecords(records);
}

Bytes PartBreaks(const GeneratorCall& call) {
  std::vector<PartBreakSource> records;
  for (const auto& w : Statements(call, "partsbrk")) {
    PartBreakSource r;
    r.partId = I(w, 0);
    for (std::size_t i = 1; i < w.size(); ++i) {
      const auto colon = w[i].find(':');
      if (colon == std::string::npos) throw std::runtime_error("partsbrk pair " + w[i] + " is not SELECTOR:MESH");
      r.pairs.push_back({static_cast<std::uint8_t>(std::stoi(w[i].substr(0, colon))),
                         static_cast<std::int8_t>(std::stoi(w[i].substr(colon + 1)))});
    }
    records.push_back(r);
  }
  return WritePartBreaks(records);
}

Bytes Scale(const GeneratorCall& call) {
  std::int32_t cls = 0;
  std::vector<ScaleEntrySource> entries;
  for (const auto& w : Statements(call, "scale")) {
    if (w.at(0) == "class") cls = I(w, 1);
    if (w[0] == "entry") entries.push_back({Name(w.at(1)), Name(w.at(2)), F(w, 3), F(w, 4), F(w, 5)});
  }
  return WriteCharaScale(cls, entries);
}

Bytes Links(const GeneratorCall& call) {
  std::vector<Bytes> links;
  for (const auto& w : Statements(call, "demo")) {
    if (w.at(0) == "links") links.assign(static_cast<std::size_t>(I(w, 1)), Bytes(60, 0));
    if (w.at(0) == "link") {
      if (w.size() != 16) throw std::runtime_error("demo link: 15 words");
      Bytes entry(60, 0);
      for (std::size_t i = 1; i < w.size(); ++i) {
        const std::int32_t word = I(w, i);
        std::memcpy(&entry[(i - 1) * 4], &word, 4);
      }
      links.push_back(entry);
    }
  }
  return WriteDemoParam(links);
}

Bytes Facial(const GeneratorCall& call) {
  FacialSource s;
  auto row = [](const std::vector<std::string>& w) {
    return FacialRowSource{
        static_cast<std::int8_t>(I(w, 1)),
        {static_cast<std::int8_t>(I(w, 2)), static_cast<std::int8_t>(I(w, 3)), static_cast<std::int8_t>(I(w, 4))}};
  };
  for (const auto& w : Statements(call, "facial")) {
    if (w.at(0) == "eye") s.eyes.push_back(row(w));
    if (w[0] == "mouth") s.mouths.push_back(row(w));
    if (w[0] == "expression")
      s.expressions.push_back({w.at(1), static_cast<std::int8_t>(I(w, 2)), static_cast<std::int8_t>(I(w, 3))});
  }
  return WriteFacial(s);
}

}  // namespace

void RegisterCharaDemoGenerators() {
  // "chara-model SKELETON SCALE [rim DELAY TARGET STEP VALUE]": the body;
  // with "rim", the body carries a "RIM1" material effect channel with those
  // authored values (a material record of its own that no mesh draws: the
  // ramp lights the body through the shading inputs). "chara-box BONE": one
  // box on one bone.
  RegisterDemoGenerator("chara-model", [](const std::string& name, const GeneratorCall& c) {
    const bool rim = c.args.size() == 7 && c.args[2] == "rim";
    if (c.args.size() != 2 && !rim)
      throw std::runtime_error("chara-model needs the skeleton and the scale, and optionally a rim channel");
    const bool beast = c.args[0] == "beast";
    KmdSource model = BoxModel(Skeleton(c.args[0], std::stof(c.args[1])), beast ? BeastMesh : nullptr,
                               beast ? "tail0" : nullptr);
    if (rim) {
      KmdMaterialSource channel = model.materials[0];
      channel.name = "mt_rim";
      channel.shader = "RIM1";
      for (std::size_t i = 0; i < 4; ++i) channel.effect[i] = std::stof(c.args[3 + i]);
      model.materials.push_back(channel);
    }
    return Files{{name, WriteKmd(model)}};
  });
  RegisterDemoGenerator("chara-box", [](const std::string& name, const GeneratorCall& c) {
    if (c.args.size() != 4) throw std::runtime_error("chara-box needs the bone and three sizes");
    const float w = std::stof(c.args[1]), h = std::stof(c.args[2]), d = std::stof(c.args[3]);
    std::vector<Bone> bones = {{c.args[0], -1, Vec4(0, 0, 0, 1), w / 2}, {"tip", 0, Vec4(0, h, d, 1), w / 2}};
    return Files{{name, WriteKmd(BoxModel(bones))}};
  });
  // "chara-face BONE W H D": a head box with the face the facial animation swaps.
  RegisterDemoGenerator("chara-face", [](const std::string& name, const GeneratorCall& c) {
    if (c.args.size() != 4) throw std::runtime_error("chara-face needs the bone and three sizes");
    const float w = std::stof(c.args[1]), h = std::stof(c.args[2]), d = std::stof(c.args[3]);
    std::vector<Bone> bones = {{c.args[0], -1, Vec4(0, 0, 0, 1), w / 2}, {"tip", 0, Vec4(0, h, d, 1), w / 2}};
    return Files{{name, WriteKmd(FaceModel(bones))}};
  });
  // "face-pack SKIN": the face's eight textures on a skin colour RRGGBB.
  RegisterDemoGenerator("face-pack", [](const std::string& name, const GeneratorCall& c) {
    if (c.args.size() != 1) throw std::runtime_error("face-pack needs the skin colour");
    return Files{{name, FacePack(static_cast<std::uint32_t>(std::stoul(c.args[0], nullptr, 16)))}};
  });
  // "chara-motion SKELETON KIND": a motion of every bone of the skeleton.
  RegisterDemoGenerator("chara-motion", [](const std::string& name, const GeneratorCall& c) {
    if (c.args.size() != 2) throw std::runtime_error("chara-motion needs the skeleton and the kind");
    return Files{{name, WriteKmo(Motion(Skeleton(c.args[0], 1.0f), c.args[1]))}};
  });
  // "common-attack COUNT": the common attack block with COUNT empty entries.
  RegisterDemoGenerator("common-attack", [](const std::string& name, const GeneratorCall& c) {
    if (c.args.size() != 1) throw std::runtime_error("common-attack needs the entry count");
    return Files{{name, WriteCommonAttackBlock(std::stoi(c.args[0]))}};
  });
  // "chara-entry FILE": the parameter entry of the line's name from a character text file.
  RegisterDemoGenerator("chara-entry", [](const std::string& name, const GeneratorCall& c) {
    Bytes b;
    if (name == "ANIME")
      b = Anime(c);
    else if (name == "ATTACK")
      b = Attack(c);
    else if (name == "AI")
      b = Ai(c);
    else if (name == "CHARA_PARAM")
      b = Params(c);
    else if (name == "PARTS")
      b = Parts(c);
    else if (name == "TARGET")
      b = Targets(c);
    else if (name == "WEAPON_PARAM")
      b = Attachments(c, "weapon", true);
    else if (name == "POSINFO")
      b = Attachments(c, "posinfo", false);
    else if (name == "PARTSBRK")
      b = PartBreaks(c);
    else if (name == "CHARA_SCALE")
      b = Scale(c);
    else if (name == "DEMO_PARAM")
      b = Links(c);
    else if (name == "FACIAL")
      b = Facial(c);
    else
      throw std::runtime_error("chara-entry: no entry " + name);
    return Files{{name, b}};
  });
}

}  // namespace tools
