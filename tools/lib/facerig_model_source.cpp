// The readable source of a face-rig model. One statement per line, '#' starts
// a comment:
//   version N | byte-order little|big | flags N | eye-style N | work-count N
//   points K x y x y ...           point list K, given point by point
//   ellipse-list K cx cy rx ry N   point list K: N points around an ellipse
//   eye E cx cy rx ry N            contour of eye record E: the upper and the lower
//                                  lid, N / 2 points each, left to right
//   eye-colour E r g b             colour 1 of eye record E (0 to 255)
//   tail w0 ... w15                the rig block's sixteen tail words
//   reference e0x e0y e1x e1y m0x m0y m1x m1y
//   expression CONTRIBUTION EASED  starts an expression; then up to 16 lines
//   entry MASK cx cy dx dy rx ry ANGLE
//   atlas W H                      the TEX picture's size (the texture size section)
//   layer ID NAME X Y W H [x0 y0 x1 y1]
//                                  a layer whose rectangle A is that pixel area of the
//                                  atlas, optionally with its default rectangle
//   part LAYER SHOWN OPACITY FOLLOW MARK1 MARK2 BLEND GROUP
//   depth RANGE PIVOT SHIFT MIDPOINT | limits a b c d
//   anim m0 ... m21                the animation parameter block: words 0-2, 9, 11-14,
//                                  18 and 19 whole numbers, the others decimals
//   auto EXPRESSION DELAY SPEED AMPLITUDE
//                                  one entry of the automatic-expression table (six)
//   preset IDLE TIME EXPRESSION WEIGHT ...
//                                  a preset blending the listed expressions to their
//                                  weights over TIME ms with the idle amount IDLE
//   bake C R BASE DOME Y0 Y1       a baked tail for the engine's C x R default grid
//                                  (no parts, versions below 37): depths BASE + DOME
//                                  over the face, follow factors rising from 0 at
//                                  y = Y0 to 1 at y = Y1
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "lib/facerig_model_writer.h"
#include "portrait/facerig/facerig.h"

namespace facerig_tools {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<FacePoint> Ellipse(float cx, float cy, float rx, float ry, int n) {
  std::vector<FacePoint> points;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * kPi * i / n;
    points.push_back({cx + rx * static_cast<float>(std::cos(a)), cy + ry * static_cast<float>(std::sin(a))});
  }
  return points;
}

// Two rows of lid points, both left to right: the upper lid, then the lower.
std::vector<FacePoint> EyeRows(float cx, float cy, float rx, float ry, int n) {
  std::vector<FacePoint> points;
  const int row = n / 2;
  for (int lid = 0; lid < 2; ++lid)
    for (int i = 0; i < row; ++i) {
      const double t = row > 1 ? static_cast<double>(i) / (row - 1) : 0.5;
      const double a = kPi * (1.0 - t);  // left to right
      const double y = std::sin(a) * ry * (lid == 0 ? 1.0 : -1.0);
      points.push_back({cx + rx * static_cast<float>(std::cos(a)), cy + static_cast<float>(y)});
    }
  return points;
}

}  // namespace

FaceModelSource ParseFaceModelText(const std::string& text) {
  FaceModelSource s;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  float atlasW = 0, atlasH = 0;
  int entryCount = 0;
  int bakeColumns = 0, bakeRows = 0;
  int autoCount = 0;
  std::vector<float> bake;
  while (std::getline(lines, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    auto fail = [&](const std::string& why) {
      return std::runtime_error("line " + std::to_string(number) + " (" + word + "): " + why);
    };
    auto floats = [&](int n) {
      std::vector<float> v(n);
      for (float& f : v)
        if (!(in >> f)) throw fail("needs " + std::to_string(n) + " numbers");
      return v;
    };
    auto integer = [&]() {
      long v;
      if (!(in >> v)) throw fail("needs a whole number");
      return static_cast<std::int32_t>(v);
    };
    auto index = [&](int limit) {
      const std::int32_t k = integer();
      if (k < 0 || k >= limit) throw fail("index out of range");
      return k;
    };
    auto setList = [&](int k, const std::vector<FacePoint>& points) {
      if (points.size() > kFacePointListMax) throw fail("a point list holds at most 32 points");
      s.rig.lists[k].count = static_cast<std::int32_t>(points.size());
      for (std::size_t i = 0; i < points.size(); ++i) s.rig.lists[k].points[i] = points[i];
    };
    if (word == "version") {
      s.version = integer();
    } else if (word == "byte-order") {
      std::string order;
      in >> order;
      if (order != "little" && order != "big") throw fail("little or big");
      s.bigEndian = order == "big";
    } else if (word == "flags") {
      s.flags = integer();
    } else if (word == "eye-style") {
      s.eyeStyle = integer();
    } else if (word == "work-count") {
      s.workCount = integer();
    } else if (word == "points") {
      const int k = index(kFacePointListCount);
      std::vector<FacePoint> points;
      for (float x, y; in >> x >> y;) points.push_back({x, y});
      setList(k, points);
    } else if (word == "ellipse-list") {
      const int k = index(kFacePointListCount);
      const auto v = floats(4);
      setList(k, Ellipse(v[0], v[1], v[2], v[3], integer()));
    } else if (word == "eye") {
      const int e = index(2);
      const auto v = floats(4);
      const int n = integer();
      if (n < 0 || n > kFaceEyePointMax) throw fail("an eye contour holds at most 24 points");
      const auto points = EyeRows(v[0], v[1], v[2], v[3], n);
      s.rig.eyes[e].count = n;
      for (std::size_t i = 0; i < points.size(); ++i) s.rig.eyes[e].points[i] = points[i];
    } else if (word == "eye-colour") {
      const int e = index(2);
      const auto v = floats(3);
      for (int i = 0; i < 3; ++i) s.rig.eyes[e].colour1[i] = v[i] / 255.0f;
    } else if (word == "tail") {
      const auto v = floats(16);
      std::copy(v.begin(), v.end(), s.rig.tail);
    } else if (word == "reference") {
      const auto v = floats(8);
      s.reference = {{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
    } else if (word == "expression") {
      FaceExpression e{};
      e.contribution = floats(1)[0];
      e.eased = integer();
      s.expressions.push_back(e);
      s.poses.emplace_back();
      SetFacePoseDefaults(s.poses.back());
      entryCount = 0;
    } else if (word == "entry") {
      if (s.expressions.empty()) throw fail("an entry belongs to an expression");
      if (entryCount >= kFaceExpressionEntries) throw fail("an expression holds 16 entries");
      FaceExpressionEntry& entry = s.expressions.back().entries[entryCount++];
      entry.groupMask = integer();
      const auto v = floats(7);
      entry = {entry.groupMask, v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    } else if (word == "atlas") {
      const auto v = floats(2);
      atlasW = v[0];
      atlasH = v[1];
      s.textureSize = {static_cast<std::int32_t>(atlasW), static_cast<std::int32_t>(atlasH)};
    } else if (word == "layer") {
      if (atlasW <= 0 || atlasH <= 0) throw fail("the atlas size comes first");
      FaceLayerRect layer{};
      layer.id = static_cast<std::int16_t>(integer());
      std::string name;
      in >> name;
      const auto v = floats(4);
      const float whole[4] = {0, 0, 1, 1};
      std::copy(whole, whole + 4, layer.rect);
      std::copy(whole, whole + 4, layer.texB);
      // The pixel area, y downward in the picture, as rectangle A with y upward.
      layer.texA[0] = v[0] / atlasW;
      layer.texA[1] = 1.0f - (v[1] + v[3]) / atlasH;
      layer.texA[2] = (v[0] + v[2]) / atlasW;
      layer.texA[3] = 1.0f - v[1] / atlasH;
      // Optionally the default rectangle (x0 y0 x1 y1, picture coordinates).
      for (int i = 0; i < 4; ++i)
        if (float f; in >> f) layer.rect[i] = f;
      s.layers.push_back(layer);
    } else if (word == "part") {
      FaceRigPart part{};
      part.layer = integer();
      if (part.layer < 0 || part.layer > kFacePartLayerMax) throw fail("a part's layer is 0 to 130");
      part.shown = static_cast<std::uint8_t>(integer());
      const auto v = floats(2);
      part.opacity = v[0];
      part.follow = v[1];
      part.mark1 = integer();
      part.mark2 = integer();
      part.blendKind = integer();
      part.group = integer();
      part.centreX = part.centreY = 0.5f;
      part.width = part.height = 1.0f;
      s.parts.push_back(part);
    } else if (word == "depth") {
      const auto v = floats(4);
      s.depthRange = v[0];
      s.pivotDepth = v[1];
      s.depthShift = v[2];
      s.depthMidpoint = v[3];
    } else if (word == "limits") {
      const auto v = floats(4);
      std::copy(v.begin(), v.end(), s.movementLimits.begin());
    } else if (word == "anim") {
      const auto v = floats(kFaceAnimParamWords);
      for (int k = 0; k < kFaceAnimParamWords; ++k) {
        const bool whole = k <= 2 || k == 9 || (k >= 11 && k <= 14) || k == 18 || k == 19;
        if (whole)
          s.animParams[k] = static_cast<std::uint32_t>(static_cast<std::int32_t>(v[k]));
        else
          std::memcpy(&s.animParams[k], &v[k], 4);
      }
    } else if (word == "auto") {
      if (autoCount >= kFaceAutoEntries) throw fail("the table holds six entries");
      const std::int32_t expression = integer();
      const std::int32_t delay = integer();
      const auto v = floats(2);
      s.autoTable[autoCount++] = {expression, static_cast<std::uint32_t>(delay), v[0], v[1]};
    } else if (word == "preset") {
      PresetSource preset;
      const float idle = floats(1)[0];
      std::memcpy(&preset.params[3], &idle, 4);
      preset.params[4] = static_cast<std::uint32_t>(integer());
      for (std::int32_t e; in >> e;) {
        float w;
        if (!(in >> w)) throw fail("an expression and its weight");
        std::uint32_t bits;
        std::memcpy(&bits, &w, 4);
        preset.arrays1[0].push_back(static_cast<std::uint32_t>(e));
        preset.arrays1[1].push_back(bits);
        preset.arrays1[2].push_back(bits);
      }
      s.presets.push_back(preset);
    } else if (word == "bake") {
      bakeColumns = integer();
      bakeRows = integer();
      if (bakeColumns < 10 || bakeColumns > 80 || bakeRows < 10 || bakeRows > 80) throw fail("a grid of 10 to 80");
      bake = floats(4);
    } else {
      throw fail("unknown statement");
    }
  }
  if (!bake.empty()) {
    if (!s.parts.empty() || s.version >= 37) throw std::runtime_error("bake: a model without parts below version 37");
    // Map size, depths of the face and of the hair (the same), then follow
    // factors of mesh record 0 (the default grid), then no further depths.
    auto word = [](float f) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return bits;
    };
    std::vector<float> depth, follow;
    for (int i = 0; i <= bakeRows; ++i)
      for (int j = 0; j <= bakeColumns; ++j) {
        const float x = FaceGridColumnLine(j, bakeColumns), y = FaceGridRowLine(bakeRows - i, bakeRows);
        const float u = (x - 0.5f) / 0.32f, v = (y - 0.45f) / 0.42f;
        depth.push_back(bake[0] + bake[1] * std::sqrt(std::max(0.0f, 1.0f - u * u - v * v)));
        follow.push_back(std::clamp((y - bake[2]) / (bake[3] - bake[2]), 0.0f, 1.0f));
      }
    s.hasBakedTail = true;
    s.bakedTail = {64, 64};
    for (int layer = 0; layer < 2; ++layer)
      for (float d : depth) s.bakedTail.push_back(word(d));
    for (float f : follow) s.bakedTail.push_back(word(f));
    s.bakedTail.push_back(0);
  }
  return s;
}

}  // namespace facerig_tools
