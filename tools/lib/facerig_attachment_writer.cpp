/*
 * Writes point lists, glasses blocks, lens outlines and grey maps, and supplies demo shapes for
 * them. Lenses are ellipses sampled in two ways: LensOutline gives 17 columns with both edges for
 * the text form, LensList twelve points for the binary block. DemoGlasses and DemoLensOutlines
 * pass the same centres and half sizes, so both forms describe the same lenses. The functions
 * share no state.
 */
#include "lib/facerig_attachment_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace facerig_tools {
namespace {

void PutPointList(Bytes& b, const std::vector<FacePoint>& points) {
  if (points.size() > kFacePointListMax) throw std::runtime_error("a point list holds at most 32 points");
  // Starts zeroed, so the unused points are written as zeros. The structure goes out whole, and a
  // list takes the same space however many points it has.
  FacePointList list{};
  list.count = static_cast<std::int32_t>(points.size());
  std::copy(points.begin(), points.end(), list.points);
  PutBytes(b, &list, sizeof list);
}

std::string Number(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6f", static_cast<double>(v));
  return buffer;
}

// One lens outline: n + 1 points across, upper and lower edge around a centre.
std::vector<std::array<float, 3>> LensOutline(float cx, float cy, float halfWidth, float halfHeight) {
  std::vector<std::array<float, 3>> points;
  for (int i = 0; i <= 16; ++i) {
    const float t = static_cast<float>(i) / 16.0f;
    const float x = cx - halfWidth + 2.0f * halfWidth * t;
    // Height of the ellipse at this column: 0 at both ends, full at t = 0.5 and about 0.866 of it
    // at t = 0.25. The max keeps rounding from putting a negative number under the root.
    const float h = halfHeight * std::sqrt(std::max(0.0f, 1.0f - (2 * t - 1) * (2 * t - 1)));
    points.push_back({x, cy + h, cy - h});
  }
  return points;
}

// Twelve outline points of a lens: the upper edge left to right, then the
// lower edge left to right.
std::vector<FacePoint> LensList(float cx, float cy, float halfWidth, float halfHeight) {
  std::vector<FacePoint> points;
  for (int edge = 0; edge < 2; ++edge)
    for (int i = 0; i < 6; ++i) {
      const float t = static_cast<float>(i) / 5.0f;
      const float h = halfHeight * std::sqrt(std::max(0.0f, 1.0f - (2 * t - 1) * (2 * t - 1)));
      // The height is 0 at both ends, so the two edges meet there: points 0 and 6 are equal, as
      // are 5 and 11.
      points.push_back({cx - halfWidth + 2 * halfWidth * t, edge == 0 ? cy + h : cy - h});
    }
  return points;
}

}  // namespace

std::string WritePointListText(const std::vector<FacePoint>& points) {
  std::string out = std::to_string(points.size()) + "\n";
  for (const FacePoint& p : points) out += Number(p.x) + " " + Number(p.y) + "\n";
  return out;
}

std::vector<std::uint8_t> WriteDomeMap(int width, int height, float cx, float cy, float r, std::uint8_t centre,
                                       std::uint8_t edge) {
  if (width < 1 || height < 1) throw std::runtime_error("a grey map needs a size");
  std::vector<std::uint8_t> map(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Takes the pixel's centre in 0 to 1 coordinates: in a map four wide, column 0 lies at
      // 0.125.
      const float px = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
      const float py = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
      const float d = std::hypot(px - cx, py - cy) / r;
      // Follows a half sphere, flat at the edge value from the radius outwards. At d = 0.6 the
      // factor is 0.8, so centre 200 and edge 100 give 180.
      const float f = d >= 1.0f ? 0.0f : std::sqrt(1.0f - d * d);
      map[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(std::lround(edge + (centre - edge) * f));
    }
  return map;
}

Bytes WriteGlassesBlock(const GlassesSource& s) {
  Bytes b(16, 0);
  std::memcpy(b.data(), "SLGM", 4);
  for (int k = 0; k < 3; ++k) {
    PutPointList(b, s.lists[k]);
    // Lists start on 16-byte bounds like the header, but the last one gets no padding, so the
    // block ends with it.
    if (k < 2) PadTo(b, 16);
  }
  return b;
}

std::string WriteLensOutlineText(const LensOutlineSource& s) {
  const std::size_t count = s.lenses[0].size();
  // Also keeps count - 1 from wrapping; the first line gives the number of steps, 16 for 17
  // points.
  if (count < 1 || s.lenses[1].size() != count) throw std::runtime_error("both lenses need the same points");
  std::string out = std::to_string(count - 1) + "\n";
  for (int lens = 0; lens < 2; ++lens)
    for (std::size_t i = 0; i < count; ++i) {
      // The first lens is written backwards and the second forwards. In the demo the first runs
      // from x = 0.67 to 0.53, the second from 0.33 to 0.47.
      const auto& p = s.lenses[lens][lens == 0 ? count - 1 - i : i];
      out += Number(p[0]) + " " + Number(p[1]) + " " + Number(p[2]) + "\n";
    }
  return out;
}

GlassesSource DemoGlasses() {
  GlassesSource g;
  g.lists[0] = LensList(0.6f, 0.53f, 0.07f, 0.045f);
  g.lists[1] = LensList(0.4f, 0.53f, 0.07f, 0.045f);
  // The frame's eight columns; points 2 and 5 sit over the eye centres.
  g.lists[2] = {{0.30f, 0.53f}, {0.33f, 0.53f}, {0.40f, 0.53f}, {0.47f, 0.53f},
                {0.53f, 0.53f}, {0.60f, 0.53f}, {0.67f, 0.53f}, {0.70f, 0.53f}};
  return g;
}

std::vector<FacePoint> DemoHairGuide() {
  // Six points around a ring, mirrored about x = 0.5: 0.72 faces 0.28 and 0.65 faces 0.35.
  return {{0.50f, 0.90f}, {0.72f, 0.53f}, {0.65f, 0.31f}, {0.50f, 0.22f}, {0.35f, 0.31f}, {0.28f, 0.53f}};
}

LensOutlineSource DemoLensOutlines() {
  LensOutlineSource s;
  s.lenses[0] = LensOutline(0.6f, 0.53f, 0.07f, 0.045f);
  s.lenses[1] = LensOutline(0.4f, 0.53f, 0.07f, 0.045f);
  return s;
}

}  // namespace facerig_tools
