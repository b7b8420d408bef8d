// The set-up that makes a loaded model drawable: the meshes of the fixed
// facial layers (eyelid bands and eyelash lines, shadow bands, lid lines, the
// mouth line, teeth, eye pieces), extra-layer meshes, the two draw lists, the
// draw-slot records, the model's own face frame and its pivot.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_host.h"

namespace {

// Reference face for the pivot, and the own frame of a model with too few landmarks; mapping
// between the two then changes nothing.
constexpr FaceFrame kStandardFrame = {{0.6f, 0.53f}, {0.4f, 0.53f}, {0.58f, 0.31f}, {0.42f, 0.31f}};

// Returns false so that a builder can record the error and leave in one statement.
bool Fail() {
  FaceRigSetError(kFaceRigNoMemory);
  return false;
}

// A zero divisor gives 0, so a rectangle or face of no extent collapses onto its starting edge
// instead of spreading infinities into the meshes.
float SafeDiv(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// A temporary array of floats from the engine's allocator.
class Floats {
 public:
  // A count of 0 still allocates one element, so a null get() means only that memory ran out. Test
  // it before indexing.
  explicit Floats(std::size_t count) : data_(static_cast<float*>(FaceRigAllocZeroed(count ? count : 1, 4))) {}
  ~Floats() { FaceRigFree(data_); }
  Floats(const Floats&) = delete;
  Floats& operator=(const Floats&) = delete;
  float* get() const { return data_; }
  float& operator[](std::size_t i) { return data_[i]; }

 private:
  float* data_;
};

// The state comes back as a pointer into the model's table because LayerTextureRect writes its
// choice through it. It can be null even when a layer is returned.
FaceLayerRect* LayerAt(FaceRigModel* m, int id, std::int32_t** state) {
  if (!m->layers || id < 0 || id >= m->layerTableCount) {
    *state = nullptr;
    return nullptr;
  }
  *state = m->layerStates ? &m->layerStates[id] : nullptr;
  return &m->layers[id];
}

// Default and texture rectangle of a layer by id (whole picture without one).
void LayerRects(FaceRigModel* m, int id, FaceRect* def, FaceRect* tex) {
  // The order below matters: LayerTextureRect may reset layer->rect to the whole picture, and the
  // default rectangle must be read after that.
  std::int32_t* state;
  FaceLayerRect* layer = LayerAt(m, id, &state);
  *tex = LayerTextureRect(layer, state);
  *def = layer ? FaceRect{layer->rect[0], layer->rect[1], layer->rect[2], layer->rect[3]} : FaceRect{0, 0, 1, 1};
}

// Without a layer both rectangles are the unit square, so the point is merely clamped to 0..1.
FacePoint MapThroughLayer(FaceRigModel* m, int id, FacePoint p) {
  FaceRect def, tex;
  LayerRects(m, id, &def, &tex);
  return MapThroughRect(def, tex, p);
}

// c and r count cells, so the mesh has (c + 1) * (r + 1) vertices; callers with w x h points pass
// w - 1 and h - 1.
HostMesh* Grid(int c, int r, int colours) {
  HostMesh* mesh = HostCreateGridMesh(FaceRigGetHost(), c, r, colours);
  if (!mesh) Fail();
  return mesh;
}

// The two contour rows of an eye record (k columns each): with the eye style,
// points 0, 3, 5, 7, 10 over 11, 14, 16, 18, 21; otherwise the halves.
int EyeRows(const FaceRigModel* m, int eye, const FacePoint** upper, const FacePoint** lower, FacePoint* u5,
            FacePoint* l5) {
  const FaceEyeRecord& rec = m->rig.eyes[eye];
  const int count = std::min<int>(rec.count, kFaceEyePointMax);
  // With the eye style the rows are copied into the caller's u5 and l5; otherwise they point
  // straight into the eye record. On a return of 0 neither row pointer is set.
  if (m->eyeStyle) {
    if (count < 22) return 0;
    static constexpr int kUpper[5] = {0, 3, 5, 7, 10}, kLower[5] = {11, 14, 16, 18, 21};
    for (int j = 0; j < 5; ++j) {
      u5[j] = rec.points[kUpper[j]];
      l5[j] = rec.points[kLower[j]];
    }
    *upper = u5;
    *lower = l5;
    return 5;
  }
  // An odd count drops the last point: 9 points give rows 0 to 3 and 4 to 7.
  const int n = count / 2;
  if (n < 2) return 0;
  *upper = rec.points;
  *lower = rec.points + n;
  return n;
}

// Reads bit 0 of the flags, so SetupPartMeshes has to store the flags before it calls a builder.
bool ContourMode(const FaceRigModel* m) { return (m->flags & 1) != 0; }

// Eyelid band (through layer 0) and eyelash line (through layer 1) of an eye.
bool BuildEyeBands(FaceRigModel* m, int eye) {
  FacePoint u5[5], l5[5];
  const FacePoint *upper, *lower;
  const int w = EyeRows(m, eye, &upper, &lower, u5, l5);
  if (w == 0) return true;  // too few contour points: the eye gets no bands
  const int h = m->eyeStyle ? 5 : 8;
  const bool contour = ContourMode(m);
  // e is how far the last row reaches past the lower contour, as a share of the gap between the
  // contours. Widths a and b are shares of the same gap, measured outwards from the upper contour.
  const float e = contour ? 0.8f : 0.4f;
  const float a = contour ? m->rig.eyes[eye].shadowWidthA : 0.1f;
  const float b = contour ? m->rig.eyes[eye].shadowWidthB : 0.12f;
  const int count = w * h;
  Floats band(2 * count), lash(2 * count), colours(4 * count);
  if (!band.get() || !lash.get() || !colours.get()) return Fail();
  for (int r = 0; r < h; ++r)
    for (int j = 0; j < w; ++j) {
      const FacePoint p0 = upper[j], p1 = lower[j];
      FacePoint p;
      // The first h - 3 rows lie beyond the upper contour, as s is negative for positive widths.
      // With h 8, a 0.1 and b 0.12, row 0 has s -0.12 and row 4 about -0.107; rows 5 and 6 are the
      // upper and lower contours, and row 7 lies past the lower one. With h 5 only rows 0 and 1
      // lie beyond.
      if (r <= h - 4) {
        const float s = (b - a) * r / (h - 2) - b;
        p = {p0.x + s * (p1.x - p0.x), p0.y + s * (p1.y - p0.y)};
      } else if (r == h - 3) {
        p = p0;
      } else if (r == h - 2) {
        p = p1;
      } else {
        p = {p1.x + e * (p1.x - p0.x), p1.y + e * (p1.y - p0.y)};
      }
      const int k = r * w + j;
      const FacePoint t0 = MapThroughLayer(m, 0, p), t1 = MapThroughLayer(m, 1, p);
      band[2 * k] = t0.x;
      band[2 * k + 1] = t0.y;
      lash[2 * k] = t1.x;
      lash[2 * k + 1] = t1.y;
      // The side columns and the last row fade out, or drop to 0.8 with the eye style. Row 0 is
      // not counted as an edge and keeps alpha 1 between the sides.
      const bool edge = j == 0 || j == w - 1 || r == h - 1;
      colours[4 * k] = colours[4 * k + 1] = colours[4 * k + 2] = 1.0f;
      colours[4 * k + 3] = edge ? (m->eyeStyle ? 0.8f : 0.0f) : 1.0f;
    }
  FaceRenderHost* host = FaceRigGetHost();
  // The meshes are made on the first call and reused later, when SetEyeShadowWidths only uploads
  // new values. The contour's point count and the eye style must therefore stay the same between
  // calls, since they fix the grid size.
  HostMesh*& bandMesh = m->setupMeshes[kFaceMeshEyelid0 + eye];
  HostMesh*& lashMesh = m->setupMeshes[kFaceMeshLash0 + eye];
  if (!bandMesh && !(bandMesh = Grid(w - 1, h - 1, 1))) return false;
  if (!lashMesh && !(lashMesh = Grid(w - 1, h - 1, 1))) return false;
  HostSetMeshUVs(host, bandMesh, band.get());
  HostSetMeshColours(host, bandMesh, colours.get());
  HostSetMeshUVs(host, lashMesh, lash.get());
  HostSetMeshColours(host, lashMesh, colours.get());
  return true;
}

// A strip of two rows whose texture points come from rows across a layer's
// texture rectangle; `alpha` gives each vertex's alpha.
template <typename Alpha>
HostMesh* BuildStrip(FaceRigModel* m, int columns, float dividedBy, float y0Frac, float y1Frac, Alpha alpha) {
  FaceRect def, tex;
  // The strip takes its picture from layer 2, or from the whole picture when that layer is absent.
  LayerRects(m, 2, &def, &tex);
  HostMesh* mesh = Grid(columns - 1, 1, 1);
  if (!mesh) return nullptr;
  Floats uv(4 * columns), colours(8 * columns);
  if (!uv.get() || !colours.get()) {
    // No one else holds the mesh yet, so it has to be freed here or it would leak.
    HostFreeMesh(FaceRigGetHost(), mesh);
    Fail();
    return nullptr;
  }
  for (int r = 0; r < 2; ++r)
    for (int i = 0; i < columns; ++i) {
      const int k = r * columns + i;
      // dividedBy sets how much of the width is covered: 5 columns over 4 end at the right edge,
      // while 8 columns over 8 end at 7/8 of it.
      uv[2 * k] = tex.x0 + (tex.x1 - tex.x0) * i / dividedBy;
      uv[2 * k + 1] = tex.y0 + (r == 0 ? y0Frac : y1Frac) * (tex.y1 - tex.y0);
      colours[4 * k] = colours[4 * k + 1] = colours[4 * k + 2] = 1.0f;
      colours[4 * k + 3] = alpha(r, i);
    }
  HostSetMeshUVs(FaceRigGetHost(), mesh, uv.get());
  HostSetMeshColours(FaceRigGetHost(), mesh, colours.get());
  return mesh;
}

// Both ends of the band are transparent, so it fades out at the eye corners. An eye with fewer
// than two columns counts as success and gets no mesh.
bool BuildShadowBand(FaceRigModel* m, int eye) {
  const int n = std::min<int>(m->rig.eyes[eye].count, kFaceEyePointMax) / 2;
  if (n < 2) return true;
  HostMesh*& mesh = m->setupMeshes[kFaceMeshShadow0 + eye];
  mesh = BuildStrip(m, n, static_cast<float>(n), 0.75f, 0.52f,
                    [n](int, int i) { return i == 0 || i == n - 1 ? 0.0f : 1.0f; });
  return mesh != nullptr;
}

bool BuildLidLine(FaceRigModel* m, int eye) {
  const int count = std::min<int>(m->rig.eyes[0].count, kFaceEyePointMax) / 2;
  if (count < 2) return true;
  HostMesh*& mesh = m->setupMeshes[kFaceMeshLidLine0 + eye];
  // Row 0 samples the middle of the texture rectangle at alpha 0.7, row 1 its y0 edge at 0.1, so
  // the line fades across its width.
  mesh = BuildStrip(m, count, static_cast<float>(count), 0.5f, 0.0f, [](int r, int) { return r == 0 ? 0.7f : 0.1f; });
  return mesh != nullptr;
}

// Five rows beyond the upper contour, textured through layer 20 and transparent at both ends and
// on the outer rows. SetupPartMeshes builds it in contour mode only.
bool BuildBlurBand(FaceRigModel* m, int eye) {
  const FaceEyeRecord& rec = m->rig.eyes[eye];
  const int n = std::min<int>(rec.count, kFaceEyePointMax) / 2;
  if (n < 2) return true;
  const float a = rec.shadowWidthA, b = rec.shadowWidthB;
  // Five rows of n points, with two floats per texture point and four per colour.
  Floats uv(10 * n), colours(20 * n);
  if (!uv.get() || !colours.get()) return Fail();
  static constexpr float kRowAlpha[5] = {0.0f, 0.5f, 1.0f, 1.0f, 0.0f};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < n; ++j) {
      // The divisor 6 equals h - 2 of the 8-row eyelid band, so these rows fall on that band's
      // rows 0 to 4 when the widths are the same.
      const float s = (b - a) * i / 6.0f - b;
      const FacePoint p0 = rec.points[j], p1 = rec.points[n + j];
      const FacePoint t = MapThroughLayer(m, 20, {p0.x + s * (p1.x - p0.x), p0.y + s * (p1.y - p0.y)});
      const int k = i * n + j;
      uv[2 * k] = t.x;
      uv[2 * k + 1] = t.y;
      colours[4 * k] = colours[4 * k + 1] = colours[4 * k + 2] = 1.0f;
      colours[4 * k + 3] = j == 0 || j == n - 1 ? 0.0f : kRowAlpha[i];
    }
  HostMesh*& mesh = m->setupMeshes[kFaceMeshBlur0 + eye];
  if (!(mesh = Grid(n - 1, 4, 1))) return false;
  HostSetMeshUVs(FaceRigGetHost(), mesh, uv.get());
  HostSetMeshColours(FaceRigGetHost(), mesh, colours.get());
  return true;
}

// An 8 x 4 grid over a texture rectangle, row 0 at the top.
HostMesh* BuildRectGrid(const FaceRect& tex) {
  HostMesh* mesh = Grid(8, 4, 0);
  if (!mesh) return nullptr;
  float uv[2 * 45];
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 8; ++j) {
      // Nine vertices to a row: i 1 and j 4 give vertex 13, halfway across and at 0.75 of the way
      // from y0 to y1.
      const int k = i * 9 + j;
      uv[2 * k] = tex.x0 + (j / 8.0f) * (tex.x1 - tex.x0);
      uv[2 * k + 1] = tex.y0 + (1.0f - i / 4.0f) * (tex.y1 - tex.y0);
    }
  HostSetMeshUVs(FaceRigGetHost(), mesh, uv);
  return mesh;
}

bool BuildTeeth(FaceRigModel* m) {
  float tint[4] = {1, 1, 1, 1};
  if (ContourMode(m)) {
    // The mean of the two tail values darkens the teeth and is capped at full strength. Values 20
    // and 22 give s 21 / 35 = 0.6, so the tint is 0.45, 0.45, 0.39. Outside contour mode the tint
    // stays white.
    const float s = std::min((m->rig.tail[10] + m->rig.tail[11]) / 2.0f / 35.0f, 1.0f);
    tint[0] = tint[1] = 0.75f * s;
    tint[2] = 0.65f * s;
  }
  for (int upper = 0; upper < 2; ++upper) {
    FaceRect def, tex;
    LayerRects(m, upper ? 4 : 3, &def, &tex);
    HostMesh*& mesh = m->variantDefaults[upper ? kFaceVarUpperTeeth : kFaceVarLowerTeeth];
    if (!(mesh = BuildRectGrid(tex))) return false;
    HostSetMeshTint(FaceRigGetHost(), mesh, tint);
  }
  return true;
}

// A 1 x 1 mesh showing a layer's texture rectangle at its default rectangle
// (moved by -0.5); without a layer it covers no area.
HostMesh* BuildPiece(FaceRigModel* m, FaceLayerRect* layer, std::int32_t* state, bool hasLayer) {
  // hasLayer and a null layer are separate cases: an id that the model's table lacks still shows
  // the whole picture over the unit square, while no id at all leaves the four corners on one
  // point.
  HostMesh* mesh = Grid(1, 1, 0);
  if (!mesh) return nullptr;
  FaceRect tex{0, 0, 1, 1};
  float xyz[12] = {-0.5f, 0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
  if (hasLayer) {
    // Has to come before layer->rect is read for the positions, as it may reset that rectangle.
    tex = LayerTextureRect(layer, state);
    const FaceRect d = layer ? FaceRect{layer->rect[0], layer->rect[1], layer->rect[2], layer->rect[3]}
                             : FaceRect{0, 0, 1, 1};
    const float pos[12] = {d.x0 - 0.5f, d.y1 - 0.5f, 0, d.x1 - 0.5f, d.y1 - 0.5f, 0,
                           d.x0 - 0.5f, d.y0 - 0.5f, 0, d.x1 - 0.5f, d.y0 - 0.5f, 0};
    std::memcpy(xyz, pos, sizeof xyz);
  }
  // Same corner order as the positions: the y1 edge first, then y0, each from x0 to x1.
  const float uv[8] = {tex.x0, tex.y1, tex.x1, tex.y1, tex.x0, tex.y0, tex.x1, tex.y0};
  HostSetMeshUVs(FaceRigGetHost(), mesh, uv);
  HostSetMeshPositions(FaceRigGetHost(), mesh, xyz);
  (void)m;
  return mesh;
}

bool BuildEyePieces(FaceRigModel* m) {
  // In contour mode both eyes share one set of layers; otherwise each eye has its own, and -1
  // marks a piece that is built but covers no area.
  static constexpr int kContour[5] = {16, 17, 18, 19, 0};
  static constexpr int kPicture[2][5] = {{8, -1, 6, -1, 10}, {9, -1, 7, -1, 11}};
  for (int eye = 0; eye < 2; ++eye)
    for (int k = 0; k < 5; ++k) {
      const int id = ContourMode(m) ? kContour[k] : kPicture[eye][k];
      std::int32_t* state = nullptr;
      FaceLayerRect* layer = id >= 0 ? LayerAt(m, id, &state) : nullptr;
      HostMesh* mesh = BuildPiece(m, layer, state, id >= 0);
      if (!mesh) return false;
      switch (k) {
        case 0: m->variantDefaults[kFaceVarEyeShadow0 + eye] = mesh; break;
        case 2: m->variantDefaults[kFaceVarEyeBall0 + eye] = mesh; break;
        case 4: m->variantDefaults[kFaceVarEyeReflect0 + eye] = mesh; break;
        // Pieces 1 and 3 go to consecutive entries: offsets 0 and 1 for eye 0, 2 and 3 for eye 1.
        default: m->setupMeshes[kFaceMeshEyePiece1Eye0 + 2 * eye + (k == 3)] = mesh; break;
      }
    }
  return true;
}

// Only texture points are set here; positions have to be given before the quad can be drawn, for
// instance through SetQuadPositions.
bool BuildFullQuad(FaceRigModel* m) {
  HostMesh*& mesh = m->setupMeshes[kFaceMeshFullQuad];
  if (!(mesh = Grid(1, 1, 0))) return false;
  const float uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
  HostSetMeshUVs(FaceRigGetHost(), mesh, uv);
  return true;
}

bool BuildMouthLineMesh(FaceRigModel* m) {
  HostMesh*& mesh = m->setupMeshes[kFaceMeshMouthLine];
  // Five columns over 4 span the full texture width, unlike the lid lines, which stop one step
  // short.
  mesh = BuildStrip(m, 5, 4.0f, 0.5f, 0.0f, [](int r, int) { return r == 0 ? 0.7f : 0.1f; });
  return mesh != nullptr;
}

bool BuildExtraLayers(FaceRigModel* m) {
  if (m->extraLayerCount <= 0) return true;
  // Zeroed, so a layer whose id is below 161 keeps a null mesh pointer.
  m->extraLayerMeshes = static_cast<HostMesh**>(FaceRigAllocZeroed(m->extraLayerCount, sizeof(HostMesh*)));
  if (!m->extraLayerMeshes) return Fail();
  for (int k = 0; k < m->extraLayerCount; ++k) {
    FaceLayerRect* layer = &m->extraLayers[k];
    std::int32_t* state = m->extraStates ? &m->extraStates[k] : nullptr;
    const int id = layer->id;
    // The id range picks the shape: 161 to 200 a grid that can bend, 201 to 320 a flat quad, 321
    // and up an eye side patch. Ids 321 to 340 go to side 0, higher ones to side 1.
    if (id >= 161 && id <= 200) {
      HostMesh* mesh = BuildRectGrid(LayerTextureRect(layer, state));
      if (!mesh) return false;
      m->extraLayerMeshes[k] = mesh;
    } else if (id >= 201 && id <= 320) {
      if (!(m->extraLayerMeshes[k] = BuildPiece(m, layer, state, true))) return false;
    } else if (id >= 321) {
      if (!BuildEyeSidePatchMesh(m, id > 340 ? 1 : 0, k)) return false;
    }
  }
  return true;
}

// Collects the two lists in fixed buffers first, so that BuildDrawLists can allocate each at its
// exact length.
struct ListBuilder {
  std::int32_t items[2][2 * kFaceDrawSlots];
  int length[2] = {0, 0};
  void Both(std::initializer_list<int> slots) {
    for (int s : slots) {
      Add(0, s);
      Add(1, s);
    }
  }
  void Add(int list, int slot) {
    // Every part adds at most a handful of slots and there are at most 131
    // part layers, so a very long part list is cut at the buffer's end.
    if (length[list] < 2 * kFaceDrawSlots) items[list][length[list]++] = slot;
  }
};

bool BuildDrawLists(FaceRigModel* m) {
  static ListBuilder lists;  // large; the set-up runs on one thread at a time
  // The static buffers keep the previous model's lengths, so both have to start again at zero.
  lists.length[0] = lists.length[1] = 0;
  if (ContourMode(m)) {
    // Contour mode ignores the parts and gives both lists the same slots in the same order.
    lists.Both({17, 18, 1, 2, 3, 4, 5, 19, 6, 7, 8, 9, 10, 20, 21, 30, 11, 12, 24, 13, 14, 25, 0});
  } else if (m->partCount == 0) {
    // A model without parts fills list 0 only; list 1 stays empty with a null pointer.
    for (int s : {17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0, 32, 12, 14, 22, 23}) lists.Add(0, s);
  } else {
    // The marks need a pass of their own, because the next loop compares each layer with them and
    // the marked part may come late in the list. If several parts carry a mark, the last one wins.
    for (int i = 0; i < m->partCount; ++i) {
      if (m->parts[i].mark1) m->mark1Layer = m->parts[i].layer;
      if (m->parts[i].mark2) m->mark2Layer = m->parts[i].layer;
    }
    // Slots are appended in part order, so reordering the parts reorders the lists.
    for (int i = 0; i < m->partCount; ++i) {
      const int layer = m->parts[i].layer;
      if (layer == 0) {
        for (int s : {17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0}) lists.Add(0, s);
        for (int s : {17, 18, 1, 3, 5, 6, 8, 10, 161, 163, 165, 166, 168, 170, 21, 30, 175, 11, 13, 171, 173, 0})
          lists.Add(1, s);
      } else if (layer == 1) {
        lists.Both({15, 16});
      } else if (layer == 2) {
        lists.Both({32});
        // Layer 2 is the default for both marks, so these slots are also added when no part is
        // marked.
        if (m->mark1Layer == 2) lists.Add(1, 176);
        if (m->mark2Layer == 2) lists.Both({12, 14});
        lists.Both({22, 23});
      } else {
        // Other layers use the slot 30 above their number, so layer 5 gets slot 35; layer 2
        // follows the same rule with 32.
        lists.Both({layer + 30});
        if (layer == m->mark1Layer) lists.Add(1, 176);
        if (layer == m->mark2Layer) {
          lists.Add(1, 172);
          lists.Add(1, 174);
        }
      }
    }
  }
  for (int l = 0; l < 2; ++l) {
    // Releases the lists of an earlier set-up; an empty new list then leaves the pointer null.
    FaceRigFree(m->drawLists[l]);
    m->drawLists[l] = nullptr;
    m->drawListLengths[l] = lists.length[l];
    if (lists.length[l] == 0) continue;
    m->drawLists[l] = static_cast<std::int32_t*>(FaceRigAllocZeroed(lists.length[l], sizeof(std::int32_t)));
    if (!m->drawLists[l]) return Fail();
    std::memcpy(m->drawLists[l], lists.items[l], lists.length[l] * sizeof(std::int32_t));
  }
  return true;
}

// If one allocation fails, the arrays that did succeed stay attached to the model.
bool AllocSlotArrays(FaceRigModel* m) {
  m->slotMatrices = static_cast<float(*)[16]>(FaceRigAllocZeroed(kFaceDrawSlots, sizeof(float[16])));
  m->slotValues = static_cast<std::int32_t(*)[kFaceSlotValues]>(
      FaceRigAllocZeroed(kFaceDrawSlots, sizeof(std::int32_t[9])));
  m->slotDrawn = static_cast<std::uint8_t*>(FaceRigAllocZeroed(kFaceDrawSlots, 1));
  return (m->slotMatrices && m->slotValues && m->slotDrawn) || Fail();
}

// Contour mode measures the frame from the eye and mouth contours, other models take it from
// single landmarks.
void OwnFrame(FaceRigModel* m) {
  if (ContourMode(m)) {
    MeasureFaceFrame(&m->rig, &m->ownFrame);
    return;
  }
  LandmarkFaceFrame(&m->ownFrame, &m->rig);
}

void ExpressionDeltas(FaceRigModel* m) {
  const int entries = FacePartEntryCount(m);
  if (entries == 0) {
    int count = 0;
    const FacePoint* base = GetBaseVertices(m, 0, &count);
    // Without parts, mesh record 0 serves up to three delta slots, and the slot number doubles as
    // the key passed on.
    for (int s = 0; s < 3 && s < m->setD.slotCount; ++s)
      BuildExpressionDeltas(count, base, m, static_cast<FacePoint*>(m->setD.slots[s]), s, 1.0f);
    return;
  }
  bool done[kFaceNoSlot] = {};
  for (int i = 0; i < entries; ++i) {
    const int layer = FacePartLayer(m, i);
    int slot = -1;
    FacePoint* deltas = FaceLayerDeltas(m, layer, &slot);
    // Layers can share a delta slot; the first entry that reaches it decides its contents.
    if (slot < 0 || done[slot]) continue;
    done[slot] = true;
    const int record = FacePartMeshRecord(m, i);
    const FaceMeshRecord& r = m->meshRecords[record];
    // The entry after the last part is the virtual one. It has no element in parts, so its
    // softness must not be read.
    const bool virtualPart = i == m->partCount;
    // A softer part saturates earlier: softness 0.3 gives 0.7, while 0.95 is held at the floor of
    // 0.1. ExpressionFalloff raises weights above this value to 1.
    const float saturation = virtualPart ? 1.0f : std::max(1.0f - m->parts[i].softness, 0.1f);
    BuildExpressionDeltas(r.vertexCount, r.vertices, m, deltas, FacePartKeyA(m, i), saturation);
  }
}

}  // namespace

// Chooses between a layer's two texture rectangles and records the choice in the state: 0 for
// none, 1 for texA, 2 for texB. It also writes to the layer: without a state, or with state 0, the
// default rectangle becomes the whole picture. Callers that need layer->rect must read it
// afterwards.
FaceRect LayerTextureRect(FaceLayerRect* layer, std::int32_t* state) {
  if (!layer || !state || *state == 0) {
    if (layer) {
      layer->rect[0] = layer->rect[1] = 0.0f;
      layer->rect[2] = layer->rect[3] = 1.0f;
    }
    return {0, 0, 1, 1};
  }
  // State 2 is kept on later calls, and a texA that begins with -1 counts as absent and switches
  // the state to 2.
  if (*state == 2 || layer->texA[0] == -1.0f) {
    *state = 2;
    return {layer->texB[0], layer->texB[1], layer->texB[2], layer->texB[3]};
  }
  *state = 1;
  return {layer->texA[0], layer->texA[1], layer->texA[2], layer->texA[3]};
}

FacePoint MapThroughRect(const FaceRect& d, const FaceRect& t, FacePoint p) {
  auto map = [](float v, float d0, float d1, float t0, float t1) {
    if (v < d0) return t0;
    if (v > d1) return t1;
    return t0 + SafeDiv(v - d0, d1 - d0) * (t1 - t0);
  };
  return {map(p.x, d.x0, d.x1, t.x0, t.x1), map(p.y, d.y0, d.y1, t.y0, t.y1)};
}

// Each eye is the mean of its contour points, while the mouth corners are the last and first
// points of list 3. An empty list yields the origin.
void MeasureFaceFrame(const FaceRigBlock* rig, FaceFrame* frame) {
  auto mean = [](const FacePointList& list) {
    const int n = std::min<int>(list.count, kFacePointListMax);
    FacePoint sum{0, 0};
    for (int i = 0; i < n; ++i) {
      sum.x += list.points[i].x;
      sum.y += list.points[i].y;
    }
    return n > 0 ? FacePoint{sum.x / n, sum.y / n} : FacePoint{0, 0};
  };
  frame->eye0 = mean(rig->lists[1]);
  frame->eye1 = mean(rig->lists[2]);
  const FacePointList& mouth = rig->lists[3];
  const int n = std::min<int>(mouth.count, kFacePointListMax);
  frame->mouth0 = n > 0 ? mouth.points[n - 1] : FacePoint{0, 0};
  frame->mouth1 = n > 0 ? mouth.points[0] : FacePoint{0, 0};
}

void LandmarkFaceFrame(FaceFrame* frame, const FaceRigBlock* rig) {
  const FacePointList& l = rig->lists[10];
  if (l.count < 6) {  // too few landmarks: the standard face
    *frame = kStandardFrame;
    return;
  }
  frame->eye0 = l.points[1];
  frame->eye1 = l.points[0];
  frame->mouth0 = l.points[5];
  frame->mouth1 = l.points[4];
}

// Carries P from face R to face M. t is the height, 0 at the mouth and 1 at the eyes, and x keeps
// its relative place between the face's two side lines at that height. With the standard face as
// R, P (0.5, 0.42) has t 0.5 and side lines at 0.41 and 0.59, so it lands midway between M's lines
// at half height.
FacePoint MapToFaceFrame(const FaceFrame& M, FacePoint P, const FaceFrame& R, float* sx, float* sy) {
  const float t = SafeDiv(P.y - R.mouth1.y, R.eye1.y - R.mouth1.y);
  FacePoint out;
  out.y = M.mouth1.y + t * (M.eye1.y - M.mouth1.y);
  float g, d, c, e;
  // Below the mouth the side lines are not extended; the width stays that of the mouth.
  if (t >= 0.0f) {
    g = R.mouth1.x + t * (R.eye1.x - R.mouth1.x);
    d = R.mouth0.x + t * (R.eye0.x - R.mouth0.x) - g;
    c = M.mouth1.x + t * (M.eye1.x - M.mouth1.x);
    e = M.mouth0.x + t * (M.eye0.x - M.mouth0.x) - c;
  } else {
    g = R.mouth1.x;
    d = R.mouth0.x - g;
    c = M.mouth1.x;
    e = M.mouth0.x - c;
  }
  out.x = c + SafeDiv(e * (P.x - g), d);
  // The scales are the width ratio at this height and the ratio of eye-to-mouth heights. A
  // degenerate R gives 0, which ExpressionFalloff checks for.
  if (sx) *sx = SafeDiv(e, d);
  if (sy) *sy = SafeDiv(M.eye1.y - M.mouth1.y, R.eye1.y - R.mouth1.y);
  return out;
}

float ExpressionFalloff(const FaceFrame& own, const FaceFrame& reference, const FaceExpressionEntry& e, float vx,
                        float vy, float saturation) {
  float sx, sy;
  const FacePoint c = MapToFaceFrame(own, {e.centreX, e.centreY}, reference, &sx, &sy);
  // A zero radius or scale moves nothing rather than dividing by it.
  if (e.rx == 0.0f || e.ry == 0.0f || sx == 0.0f || sy == 0.0f) return 0.0f;
  const float rad = e.angle * kFacePi / 180.0f;
  const float sa = e.angle == 0.0f ? 0.0f : std::sin(rad), ca = std::cos(rad);
  // The offset is turned into the ellipse's own axes, then divided by the radii and the face
  // scales, so one expression entry covers the matching area on faces of different size.
  const float dx = vx - c.x, dy = vy - c.y;
  const float u = ((ca * dx + sa * dy) / e.rx) / sx;
  const float w = ((ca * dy - sa * dx) / e.ry) / sy;
  // A bell curve: 1 at the centre, and about 0.61 where u * u + w * w is 0.0016.
  const float t = std::exp(-(u * u + w * w) / 0.0032f);
  // Weights above the saturation become exactly 1, which makes a flat core around the centre. With
  // a saturation of 1 nothing is raised.
  return t > saturation ? 1.0f : t;
}

// Converts picture coordinates 0..1 to -2..2, so x 0.75 is stored as 1; z is stored unchanged.
// GetPivot undoes this.
void SetPivot(FaceRigModel* m, float x, float y, float z) {
  m->pivot[0] = 4.0f * x - 2.0f;
  m->pivot[1] = 4.0f * y - 2.0f;
  m->pivot[2] = z;
}

void GetPivot(const FaceRigModel* m, float out[3]) {
  out[0] = (m->pivot[0] + 2.0f) / 4.0f;
  out[1] = (m->pivot[1] + 2.0f) / 4.0f;
  out[2] = m->pivot[2];
}

// Needs both frames to be set. When the own frame equals the standard one, the pivot becomes (0,
// -1). The z value is left as it was.
void ResetPivot(FaceRigModel* m) {
  const FacePoint p = MapToFaceFrame(m->ownFrame, {0.5f, 0.25f}, m->standardFrame, nullptr, nullptr);
  m->pivot[0] = 4.0f * p.x - 2.0f;
  m->pivot[1] = 4.0f * p.y - 2.0f;
}

// The widths shape the bands only in contour mode; otherwise BuildEyeBands uses its fixed 0.1 and
// 0.12 and they are merely stored.
void SetEyeShadowWidths(FaceRigModel* m, float a, float b, int eye) {
  if (!m || eye < 0 || eye > 1) return;
  m->rig.eyes[eye].shadowWidthA = a;
  m->rig.eyes[eye].shadowWidthB = b;
  BuildEyeBands(m, eye);
}

// The corners go top left, top right, bottom left, bottom right, the order in which the 1 x 1
// meshes hold their texture points.
void SetQuadPositions(HostMesh* mesh, float left, float right, float top, float bottom, float z) {
  if (!mesh || mesh->vertexCount < 4) return;
  const float xyz[12] = {left, top, z, right, top, z, left, bottom, z, right, bottom, z};
  HostSetMeshPositions(FaceRigGetHost(), mesh, xyz);
}

void SetQuadPositionsAndDraw(HostMesh* mesh, float left, float right, float top, float bottom, float z) {
  SetQuadPositions(mesh, left, right, top, bottom, z);
  HostDrawMesh(FaceRigGetHost(), mesh);
}

// Runs the builders in sequence and returns 0 at the first failure, with the error code set by the
// failing step where it uses Fail. Nothing is freed here: what was built by then stays on the
// model for the caller to release.
int SetupPartMeshes(FaceRigModel* m, std::int32_t flags) {
  m->faceAlphaRef = 0.0f;
  m->standardFrame = kStandardFrame;
  // The flags and the default marks must be in place before the calls below, as OwnFrame and the
  // builders read the mode from the flags and BuildDrawLists reads the marks.
  m->flags = flags;
  m->maskMode = 1;
  m->poseSwitch = 1;
  m->mark1Layer = m->mark2Layer = 2;
  OwnFrame(m);
  const bool contour = ContourMode(m);
  if (!BuildLayerMeshes(m) || !BuildMouthPatchMesh(m) || !BuildEyeBands(m, 0) || !BuildEyeBands(m, 1) ||
      !BuildBrowPatchMesh(m, 0) || !BuildBrowPatchMesh(m, 1) || !BuildTeeth(m) || !BuildMouthLineMesh(m) ||
      !BuildEyePieces(m) || !BuildFullQuad(m) || !BuildExtraLayers(m) || !BuildDrawLists(m) || !AllocSlotArrays(m) ||
      !BuildShadowBand(m, 0) || !BuildShadowBand(m, 1))
    return 0;
  if (contour && (!BuildLidLine(m, 0) || !BuildLidLine(m, 1) || !BuildBlurBand(m, 0) || !BuildBlurBand(m, 1))) return 0;
  // A nonzero bakedTailOffset skips the computation and leaves the delta slots as they are.
  if (!m->bakedTailOffset) ExpressionDeltas(m);
  ResetPivot(m);
  // Weights go to zero before the morph below, so that the model starts with a neutral expression.
  if (m->currentWeights)
    for (int i = 0; i < m->expressionCount; ++i) m->currentWeights[i] = 0.0f;
  if (FacePartEntryCount(m) > 0)
    ResetMorphedPositions(m);
  else
    MorphFixedMeshes(m->currentWeights, m);
  for (float*& values : m->expressionArrays) {
    FaceRigFree(values);
    // Cleared before the new allocation, so that a model without expressions ends up with null and
    // not with a freed pointer.
    values = nullptr;
    if (m->expressionCount > 0 &&
        !(values = static_cast<float*>(FaceRigAllocZeroed(m->expressionCount, sizeof(float)))))
      return Fail();
  }
  return 1;
}
