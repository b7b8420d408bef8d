// The expression morph: each frame every listed vertex of each part moves from
// its rest position by the weighted expression displacements, and the face
// around each eye bulges towards the gaze. The displacements per vertex and
// expression are computed once by the set-up.
#include <algorithm>
#include <cmath>

#include "portrait/facerig/facerig_draw.h"

namespace {

// Expressions whose weight is at least this take part in the sums.
constexpr float kActiveWeight = 0.01f;

float BulgeAt(const GazeBulge& b, float x, float y) {
  const float u = (x - b.cx) / b.rx, w = (y - b.cy) / b.ry;
  const float f = 10.0f * std::sqrt(u * u + w * w);
  // A zero radius gives no finite f: no bulge.
  if (!(f < 1.0f)) return 0.0f;
  return 0.4f * (0.5f * std::sqrt(1.0f - f * f) + 0.5f * SineEase(1.0f - f));
}

void MakeBulges(const FaceRigModel* m, GazeBulge out[2]) {
  for (int eye = 0; eye < 2; ++eye)
    MakeBulge(&out[eye], m->rig.lists[1 + eye], m->anim.gaze[eye][0], m->anim.gaze[eye][1], m->rig.tail[12 + eye]);
}

// Morphs the buffer behind `layer`. The active expressions are summed from
// the highest down; with a byte block for the buffer's delta slot only those
// whose byte is 1, from the lowest up. `bulge` adds the gaze bulges.
void MorphLayer(FaceRigModel* m, int layer, const float* weights, bool blocks, bool bulge, const GazeBulge bulges[2]) {
  int vertices = 0, mapCount = 0, slot = -1;
  float* morphed = GetMorphedPositions(m, layer, &vertices);
  const FacePoint* base = GetBaseVertices(m, layer, nullptr);
  const std::uint16_t* map = GetVertexMap(m, layer, &mapCount);
  const FacePoint* deltas = FaceLayerDeltas(m, layer, &slot);
  if (!morphed || !base || !map) return;
  const int n = weights ? m->expressionCount : 0;
  // Deltas that do not cover every vertex and expression are not used.
  if (deltas && (slot < 0 || m->setD.slotElements[slot] < static_cast<std::int64_t>(vertices) * n)) deltas = nullptr;
  const std::uint8_t* block = blocks && slot >= 0 && slot < m->byteBlockCount ? m->byteBlocks[slot] : nullptr;
  auto add = [&](const FacePoint* d, int e, float& x, float& y) {
    if (weights[e] < kActiveWeight) return;
    x += weights[e] * d[e].x;
    y += weights[e] * d[e].y;
  };
  for (int i = 0; i < mapCount; ++i) {
    const int v = map[i];
    if (v >= vertices) continue;
    float x = base[v].x, y = base[v].y;
    if (deltas) {
      const FacePoint* d = deltas + static_cast<std::size_t>(v) * static_cast<std::size_t>(n);
      if (block) {
        for (int e = 0; e < n; ++e)
          if (block[e] == 1) add(d, e, x, y);
      } else {
        for (int e = n - 1; e >= 0; --e) add(d, e, x, y);
      }
    }
    if (bulge)
      for (int eye = 0; eye < 2; ++eye) {
        const float g = BulgeAt(bulges[eye], base[v].x, base[v].y);
        x += bulges[eye].dx * g;
        y += bulges[eye].dy * g;
      }
    morphed[3 * v] = x;
    morphed[3 * v + 1] = y;
  }
}

}  // namespace

void MorphLayeredMeshes(const float* weights, FaceRigModel* m) {
  if (!m) return;
  GazeBulge bulges[2];
  MakeBulges(m, bulges);
  bool done[kFaceNoSlot] = {};
  const int entries = FacePartEntryCount(m);
  for (int i = 0; i < entries; ++i) {
    const int layer = FacePartLayer(m, i);
    if (layer == 1 && m->version <= 32) continue;
    if (layer < 0 || layer >= kFaceLayerMapSize) continue;
    const int s = m->setA.map[layer];
    if (s == kFaceNoSlot || done[s]) continue;
    done[s] = true;
    MorphLayer(m, layer, weights, m->byteBlockCount > 0, layer == 0 || layer == 1, bulges);
  }
}

void MorphFixedMeshes(const float* weights, FaceRigModel* m) {
  if (!m) return;
  GazeBulge bulges[2];
  MakeBulges(m, bulges);
  for (int layer : {0, kFaceVirtualPartLayer, 2}) MorphLayer(m, layer, weights, false, true, bulges);
}

void BuildExpressionDeltas(int count, const FacePoint* vertices, FaceRigModel* m, FacePoint* deltas, int group,
                           float scale) {
  if (!m || !vertices || !deltas || count <= 0) return;
  const int n = m->expressionCount;
  const bool inGroup = group >= 0 && group < 32;
  for (int v = 0; v < count; ++v) {
    const FacePoint p = vertices[v];
    FacePoint* out = deltas + static_cast<std::size_t>(v) * static_cast<std::size_t>(n);
    // The picture's border stays where it is.
    const bool border = p.x == 0.0f || p.x == 1.0f || p.y == 0.0f || p.y == 1.0f;
    for (int k = 0; k < n; ++k) {
      FacePoint d{0.0f, 0.0f};
      if (!border && inGroup)
        for (const FaceExpressionEntry& e : m->expressions[k].entries) {
          if (e.groupMask == 0 || !((static_cast<std::uint32_t>(e.groupMask) >> group) & 1u)) continue;
          const float w = ExpressionFalloff(m->ownFrame, m->referenceFrame, e, p.x, p.y, scale);
          d.x += e.dx * w;
          d.y += e.dy * w;
        }
      out[k] = d;
    }
  }
}
