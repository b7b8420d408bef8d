/*
 * Builds a single-material model from lines describing quads and boxes. The reader splits each
 * line and calls the builder, which collects vertices, indices and bounds; a box is just five
 * quads. Build runs once after the last line, settles the vertex format from the shader and hands
 * everything to the KMD writer. One shader holds for the whole model, while a uv_scale applies to
 * the faces after it.
 */
#include "lib/field_model_writer.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "lib/demo_manifest.h"
#include "lib/kmd_writer.h"

namespace tools {

namespace {

struct Corner {
  float x, y, z;
};

class FieldModelBuilder {
 public:
  void Shader(const std::string& s) {
    if (s.size() != 4) throw std::runtime_error("a shader name has four characters");
    shader_ = s;
  }
  void UvScale(float s) {
    // The negated comparison refuses NaN as well as zero, by which Quad would divide.
    if (!(s > 0)) throw std::runtime_error("uv_scale must be positive");
    uvScale_ = s;
  }
  void Quad(std::array<std::uint8_t, 4> colour, const std::array<Corner, 4>& c) {
    // Indices are relative to the whole model, so the number of vertices before this quad is added
    // to each. Corners are not shared between quads, which lets neighbouring faces differ in
    // colour.
    const auto base = static_cast<std::uint32_t>(src_.positions.size());
    // Vertex colours are stored in the device's byte order, blue first.
    const std::array<std::uint8_t, 4> stored{colour[2], colour[1], colour[0], colour[3]};
    for (const Corner& p : c) {
      src_.positions.push_back({p.x, p.y, p.z});
      src_.colours.push_back(stored);
      // Coordinates are collected even for the vertex-colour shader, because a shader line may
      // still follow; Build drops them if they are not needed.
      const float u = p.x / uvScale_, v = p.z / uvScale_;
      // One repeat is 1024 steps, and v is shifted back by one repeat: at the default scale, x =
      // 400 gives 1024 and z = 400 gives 0. The clamp comes before the cast because converting a
      // float outside the int16 range is undefined; u therefore stops changing just short of 32
      // repeats.
      src_.texCoords[0].push_back({static_cast<std::int16_t>(std::clamp(u * 1024.0f, -32768.0f, 32767.0f)),
                                   static_cast<std::int16_t>(std::clamp(v * 1024.0f - 1024.0f, -32768.0f, 32767.0f))});
      boxMin_ = Vec4{std::min(boxMin_.x, p.x), std::min(boxMin_.y, p.y), std::min(boxMin_.z, p.z), 1};
      boxMax_ = Vec4{std::max(boxMax_.x, p.x), std::max(boxMax_.y, p.y), std::max(boxMax_.z, p.z), 1};
    }
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) src_.indices.push_back(base + i);
  }
  // The two corners may be any opposite pair, as they are sorted first. The faces are wound so
  // that their normals point outwards.
  void Box(std::array<std::uint8_t, 4> colour, Corner a, Corner b) {
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    const float z0 = std::min(a.z, b.z), z1 = std::max(a.z, b.z);
    // Each side a little darker than the top, so edges read without lighting.
    auto shade = [&](float f) {
      // Fractions are cut off, 200 at 0.8 giving 160, and alpha is left alone.
      return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(colour[0] * f),
                                         static_cast<std::uint8_t>(colour[1] * f),
                                         static_cast<std::uint8_t>(colour[2] * f), colour[3]};
    };
    Quad(colour, {{{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}});
    Quad(shade(0.8f), {{{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}});
    Quad(shade(0.7f), {{{x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}}});
    Quad(shade(0.6f), {{{x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, {x0, y0, z0}}});
    Quad(shade(0.9f), {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}});
  }
  Bytes Build(const std::string& name) {
    if (src_.indices.empty()) throw std::runtime_error("field model " + name + " has no faces");
    const bool textured = shader_ != "VCOL";
    src_.flags = kKmdPosition | kKmdColour | kKmdInterleaved | (textured ? kKmdTexCoord0 : 0);
    // The array has to agree with the flags: without kKmdTexCoord0 no coordinates are passed on.
    if (!textured) src_.texCoords[0].clear();
    // One range takes in every triangle; a single box has 30 indices and so 10 triangles.
    src_.ranges = {{static_cast<std::uint32_t>(src_.indices.size() / 3), 0}};
    KmdMaterialSource m;
    m.name = name;
    m.shader = shader_;
    if (textured) m.layers = {{0, 0, 1, 1, 0, 0}};
    m.outlineEnable = 0;
    src_.materials = {m};
    KmdMeshSource mesh;
    mesh.boxMin = boxMin_;
    mesh.boxMax = boxMax_;
    // Both operands are 0, as there is just one material and one range.
    mesh.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawTriangles, 0)};
    src_.meshes = {mesh};
    return WriteKmd(src_);
  }

 private:
  KmdSource src_;
  std::string shader_ = "VCOL";
  float uvScale_ = 400.0f;
  // The bounds start inside out, so the first corner replaces both. Build refuses a model without
  // faces, so these starting values are not written out.
  Vec4 boxMin_{1e30f, 1e30f, 1e30f, 1}, boxMax_{-1e30f, -1e30f, -1e30f, 1};
};

std::array<std::uint8_t, 4> Colour(const std::vector<std::string>& w, std::size_t at) {
  std::array<std::uint8_t, 4> c{};
  for (int i = 0; i < 4; ++i) {
    const unsigned long v = std::stoul(w.at(at + static_cast<std::size_t>(i)));
    if (v > 255) throw std::runtime_error("colour values are 0 to 255");
    c[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
  }
  return c;
}

Corner At(const std::vector<std::string>& w, std::size_t at) {
  return {std::stof(w.at(at)), std::stof(w.at(at + 1)), std::stof(w.at(at + 2))};
}

}  // namespace

Bytes WriteFieldModelText(const std::string& text, const std::string& name) {
  FieldModelBuilder b;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    try {
      // The word counts include the keyword: 17 for a quad is 1 + 4 colour values + 12
      // coordinates, 11 for a box is 1 + 4 + 6. A known keyword with the wrong count falls through
      // to the error.
      if (w[0] == "shader" && w.size() == 2) {
        b.Shader(w[1]);
      } else if (w[0] == "uv_scale" && w.size() == 2) {
        b.UvScale(std::stof(w[1]));
      } else if (w[0] == "quad" && w.size() == 17) {
        b.Quad(Colour(w, 1), {At(w, 5), At(w, 8), At(w, 11), At(w, 14)});
      } else if (w[0] == "box" && w.size() == 11) {
        b.Box(Colour(w, 1), At(w, 5), At(w, 8));
      } else {
        throw std::runtime_error("unknown or malformed statement \"" + w[0] + "\"");
      }
    } catch (const std::exception& e) {
      throw std::runtime_error("field model " + name + " line " + std::to_string(number) + ": " + e.what());
    }
  }
  // Outside the try block, so the error for a model without faces names the model but no line.
  return b.Build(name);
}

}  // namespace tools
