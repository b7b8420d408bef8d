#pragma once
// Writers of what a face rig can wear: the point-list texts of hair and beard
// overlays, their grey maps, the glasses block and the lens outline texts.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/byte_writer.h"
#include "portrait/facerig/face_model_data.h"

namespace facerig_tools {

// "%d" count, then one "%f %f" line per point.
std::string WritePointListText(const std::vector<FacePoint>& points);

// A width x height grey map whose value falls from `centre` at (cx, cy)
// (picture coordinates, first row the bottom) to `edge` at radius r and beyond.
std::vector<std::uint8_t> WriteDomeMap(int width, int height, float cx, float cy, float r, std::uint8_t centre,
                                       std::uint8_t edge);

// "SLGM", then the two lens outlines and the frame as point lists.
struct GlassesSource {
  std::array<std::vector<FacePoint>, 3> lists;  // lens 0, lens 1, frame
};
Bytes WriteGlassesBlock(const GlassesSource& source);

// n, then n + 1 lines "x upper-y lower-y" per lens; lens 0's lines from its
// last point to its first.
struct LensOutlineSource {
  std::array<std::vector<std::array<float, 3>>, 2> lenses;  // in point order, n + 1 each
};
std::string WriteLensOutlineText(const LensOutlineSource& source);

// Glasses made for the demo portrait's eyes (centres near 0.4 and 0.6 at
// height 0.53), with their lens outlines.
GlassesSource DemoGlasses();
// The guide of a hair overlay made for the demo face: top, eye width (right),
// mouth width (right), chin, mouth width (left), eye width (left).
std::vector<FacePoint> DemoHairGuide();
LensOutlineSource DemoLensOutlines();

}  // namespace facerig_tools
