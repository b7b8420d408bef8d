// Layer meshes: one host mesh per layer from its mesh record, with texture
// coordinates that pick the layer's area of the picture and per-vertex depth
// and head-follow factors read from grey maps; and the patch meshes cut out of
// the face grid (mouth, eyebrows, extra layers over an eye).
#include <algorithm>
#include <cstring>

#include "portrait/facerig/facerig_draw.h"
#include "portrait/portrait_host.h"

namespace {

// Creates the meshes that layers and face patches are drawn with and fills the per-vertex data the
// morphing starts from. BuildLayerMeshes first writes texture coordinates into the model's arrays,
// because BuildLayerMesh then hands them to the host along with depth and follow factors. Patches
// are cut from mesh record 0 by BuildPatch, and their cell ranges are kept in the model for mouth
// and brows. The draw side asks for the same vertices again through FacePatchVertex, so both must
// choose and number them alike. Builders return 1 also when there is nothing to build, and 0 when
// memory or a mesh fails.
bool Fail() {
  FaceRigSetError(kFaceRigNoMemory);
  return false;
}

// Without a layer entry the whole 0..1 square is used.
FaceRect DefaultRect(const FaceLayerRect* layer) {
  return layer ? FaceRect{layer->rect[0], layer->rect[1], layer->rect[2], layer->rect[3]} : FaceRect{0, 0, 1, 1};
}

// Looks up a layer entry by id together with its state. An id outside the table gives null for
// both, and a model without states gives a null state only.
FaceLayerRect* FixedLayer(FaceRigModel* m, int id, std::int32_t** state) {
  if (!m->layers || id < 0 || id >= m->layerTableCount) {
    *state = nullptr;
    return nullptr;
  }
  *state = m->layerStates ? &m->layerStates[id] : nullptr;
  return &m->layers[id];
}

// Texture coordinates of the base vertices of a layer's mesh record into its
// coordinate array.
void MapLayerUVs(FaceRigModel* m, int layer, int layerId, const FaceRigPart* part) {
  if (layer < 0 || layer >= m->setECount || !m->setE[layer]) return;
  int count = 0;
  const FacePoint* base = GetBaseVertices(m, layer, &count);
  if (!base) return;
  // The coordinate array may be shorter than the mesh record; only the common part is written.
  count = std::min(count, m->setEElements[layer]);
  std::int32_t* state;
  FaceLayerRect* rect = FixedLayer(m, layerId, &state);
  // Without a state, or with state 0, the layer counts as having its own picture, which for parts
  // selects the mapping by the part's box.
  const bool ownPicture = !state || *state == 0;
  const FaceRect tex = LayerTextureRect(rect, state);
  FacePoint* uv = m->setE[layer];
  if (ownPicture && layer > 2 && part) {
    // The part's own box, not clamped.
    const float x0 = part->centreX - part->width / 2, y0 = part->centreY - part->height / 2;
    for (int v = 0; v < count; ++v) {
      const float u = part->width != 0.0f ? (base[v].x - x0) / part->width : tex.x0;
      const float w = part->height != 0.0f ? (base[v].y - y0) / part->height : tex.y0;
      // With centreX 0.5 and width 0.4 the box starts at 0.3, so x = 0.4 gives u = 0.25, and a
      // texture area from 0.5 to 1 gives 0.625. A vertex outside the box lands outside the area.
      uv[v] = {tex.x0 + u * (tex.x1 - tex.x0), tex.y0 + w * (tex.y1 - tex.y0)};
    }
    return;
  }
  const FaceRect def = DefaultRect(rect);
  for (int v = 0; v < count; ++v) uv[v] = MapThroughRect(def, tex, base[v]);
}

// Null when the layer has no slot or its slot is too small, which callers take as leave this
// buffer alone. The size is compared in vertices, also for set A, where a vertex takes three
// floats.
float* BufferOf(const FaceBufferSet& set, int layer, int elements) {
  if (layer < 0 || layer >= kFaceLayerMapSize) return nullptr;
  const int s = set.map[layer];
  if (s == kFaceNoSlot || s >= set.slotCount || set.slotElements[s] < elements) return nullptr;
  return static_cast<float*>(set.slots[s]);
}

const GreyMap* MapAt(GreyMap* const* maps, int slots, int key) { return key >= 0 && key < slots ? maps[key] : nullptr; }

// Vertex numbers of a patch: the listed ones of an auxiliary mesh whose lists
// stay inside the face grid and its own vertices, or a block of the grid.
struct Patch {
  int columns = 0, rows = 0;
  int count = 0;
  const std::uint16_t* list = nullptr;  // auxiliary vertex numbers
  const FaceAuxMesh* aux = nullptr;
  int c0 = 0, r0 = 0, gridColumns = 0;
  // Counts a block row by row from its upper left corner. With c0 = 10, r0 = 5, 3 columns and a
  // 48-column grid, k = 5 is row 1, column 1 of the block: 6 * 49 + 11 = 305.
  int Vertex(int k) const {
    return list ? list[k] : (r0 + k / (columns + 1)) * (gridColumns + 1) + c0 + k % (columns + 1);
  }
};

// List A names face-grid vertices, list B indexes into list A, so they are checked against
// different limits. An empty list B passes. One bad number rejects the whole mesh, and the grid
// block is used instead.
bool AuxUsable(const FaceAuxMesh& aux, int gridVertices) {
  if (!aux.arrayA || aux.countA <= 0 || aux.countA > kHostMaxVertices) return false;
  for (int k = 0; k < aux.countA; ++k)
    if (aux.arrayA[k] >= gridVertices) return false;
  for (int k = 0; k < aux.countB; ++k)
    if (!aux.arrayB || aux.arrayB[k] >= aux.countA) return false;
  return true;
}

// Builds a patch's mesh and its texture coordinates from face-grid vertices
// turned into points by `local`, mapped through (def, tex).
template <typename Local>
HostMesh* BuildPatch(FaceRigModel* m, const FaceAuxMesh& aux, int c0, int c1, int r0, int r1, const FaceRect& def,
                     const FaceRect& tex, Local local) {
  const FaceMeshRecord& record = m->meshRecords[0];
  FaceRenderHost* host = FaceRigGetHost();
  Patch patch;
  HostMesh* mesh;
  if (AuxUsable(aux, record.vertexCount)) {
    patch.list = aux.arrayA;
    patch.count = aux.countA;
    mesh = HostCreateMesh(host, static_cast<int>(aux.word0), static_cast<int>(aux.word1), aux.countA, aux.countB, 0);
    if (mesh && aux.countB) HostSetMeshIndices(host, mesh, aux.arrayB);
  } else {
    // At least one cell each way, so an empty or reversed range still gives a drawable patch.
    patch.columns = std::max(c1 - c0, 1);
    patch.rows = std::max(r1 - r0, 1);
    patch.c0 = c0;
    patch.r0 = r0;
    patch.gridColumns = record.columns;
    patch.count = (patch.columns + 1) * (patch.rows + 1);
    mesh = HostCreateGridMesh(host, patch.columns, patch.rows, 0);
  }
  if (!mesh) {
    Fail();
    return nullptr;
  }
  auto* uv = static_cast<float*>(FaceRigAllocZeroed(2 * patch.count, sizeof(float)));
  if (!uv) {
    // The caller only receives a finished mesh, so one without coordinates is released here.
    HostFreeMesh(host, mesh);
    Fail();
    return nullptr;
  }
  for (int k = 0; k < patch.count; ++k) {
    const int v = patch.Vertex(k);
    // A number past the record, possible when a forced cell sticks out of the grid, reads as the
    // origin.
    const FacePoint p = v < record.vertexCount ? record.vertices[v] : FacePoint{0, 0};
    // `local` brings the grid point into the patch's own frame before the layer's rect is mapped
    // to its texture area.
    const FacePoint t = MapThroughRect(def, tex, local(p));
    uv[2 * k] = t.x;
    uv[2 * k + 1] = t.y;
  }
  HostSetMeshUVs(host, mesh, uv);
  FaceRigFree(uv);
  return mesh;
}

// The eyebrow-sized box over an eye centre and its cells in mesh record 0.
void BrowBox(const FaceRigModel* m, int side, float* cx, float* cy, std::int32_t range[4]) {
  *cx = m->rig.tail[side ? 2 : 0];
  *cy = m->rig.tail[side ? 3 : 1];
  const FaceMeshRecord& r = m->meshRecords[0];
  // The box is 0.25 wide and 0.25 high with the eye centre a quarter of the way up. Searches give
  // cell numbers, so 1 is added to get the closing line, limited to the grid's last one. The upper
  // y comes first because rows count downwards.
  range[0] = FindMeshColumn(&r, *cx - 0.125f);
  range[1] = std::min(FindMeshColumn(&r, *cx + 0.125f) + 1, r.columns);
  range[2] = FindMeshRow(&r, *cy + 0.1875f);
  range[3] = std::min(FindMeshRow(&r, *cy - 0.0625f) + 1, r.rows);
}

// The cell searches read both lookups, so this has to hold before any of them runs.
bool GridRecord(const FaceRigModel* m) {
  return m->meshRecordCount > 0 && m->meshRecords[0].columns > 0 && m->meshRecords[0].rows > 0 &&
         m->meshRecords[0].columnLookup && m->meshRecords[0].rowLookup;
}

}  // namespace

// Blends the four nearest pixels and returns 0 to 255, or 0 without a usable map. With width 5, x
// = 0.3 falls at 1.2 and takes 0.8 of column 1 and 0.2 of column 2. A map one pixel wide or high
// reads the same pixel twice.
float SampleGreyMap(const GreyMap* map, float x, float y) {
  if (!map || !map->bytes || map->width < 1 || map->height < 1) return 0.0f;
  const int w = map->width, h = map->height;
  // Points outside the picture read its border; every index stays in the map.
  const float X = (w - 1) * std::clamp(x, 0.0f, 0.99999f), Y = (h - 1) * std::clamp(y, 0.0f, 0.99999f);
  const int ix = static_cast<int>(X), iy = static_cast<int>(Y);
  const float fx = X - ix, fy = Y - iy;
  const int c = std::min(ix, std::max(w - 2, 0)), r = std::min(iy, std::max(h - 2, 0));
  const int c1 = std::min(c + 1, w - 1), r1 = std::min(r + 1, h - 1);
  auto at = [map, w](int row, int col) {
    return static_cast<float>(map->bytes[static_cast<std::size_t>(row) * w + col]);
  };
  return (1 - fx) * (1 - fy) * at(r, c) + fx * (1 - fy) * at(r, c1) + (1 - fx) * fy * at(r1, c) + fx * fy * at(r1, c1);
}

int BuildLayerMesh(int meshIndex, int depthKey, int torsoKey, int layer, FaceRigModel* m) {
  if (meshIndex < 0 || meshIndex >= m->meshRecordCount) meshIndex = 0;
  if (layer < 0 || layer >= m->setECount) return 1;
  const FaceMeshRecord& r = m->meshRecords[meshIndex];
  FaceRenderHost* host = FaceRigGetHost();
  HostMesh* mesh = HostCreateMesh(host, r.columns, r.rows, r.vertexCount, r.indexCount, 0);
  // Leaves before the old mesh is freed, so a failure keeps the layer's previous mesh.
  if (!mesh) return Fail();
  HostFreeMesh(host, m->layerMeshes[layer]);  // a later part of the same layer replaces it
  m->layerMeshes[layer] = mesh;
  // Given to the host only when the array covers all vertices of the record; FacePoint is read as
  // two packed floats.
  if (m->setE[layer] && m->setEElements[layer] >= r.vertexCount) HostSetMeshUVs(host, mesh, &m->setE[layer][0].x);
  if (r.indices) HostSetMeshIndices(host, mesh, r.indices);

  float* morphed = BufferOf(m->setA, layer, r.vertexCount);
  float* depths = BufferOf(m->setB, layer, r.vertexCount);
  float* follow = BufferOf(m->setC, layer, r.vertexCount);
  const GreyMap* depthMap = MapAt(m->zMaps, kFaceZMapSlots, depthKey);
  const GreyMap* torsoMap = MapAt(m->torsoMaps, kFaceTorsoMapSlots, torsoKey);
  for (int v = 0; v < r.vertexCount; ++v) {
    const FacePoint p = r.vertices[v];
    if (m->bakedTailOffset) {
      // In this mode the depth is already in set B and is only copied to the morph buffer; grey
      // maps are not read and follow factors stay untouched.
      if (morphed && depths) morphed[3 * v + 2] = depths[v];
      continue;
    }
    if (depthMap) {
      // Grey 0 is -depthRange and 255 is +depthRange: with a range of 0.5, grey 204 gives 0.5 *
      // (1.6 - 1) = 0.3.
      const float depth = m->depthRange * (2.0f * SampleGreyMap(depthMap, p.x, p.y) / 255.0f - 1.0f);
      if (depths) depths[v] = depth;
      if (morphed) morphed[3 * v + 2] = depth;
    } else if (depths) {
      // Only set B is cleared without a depth map; the z in the morph buffer keeps its value.
      depths[v] = 0.0f;
    }
    // Without its torso map a vertex does not follow the head.
    if (follow) follow[v] = torsoMap ? SampleGreyMap(torsoMap, p.x, p.y) / 255.0f : 0.0f;
  }
  return 1;
}

int BuildLayerMeshes(FaceRigModel* m) {
  const bool withParts = FacePartEntryCount(m) > 0;
  // Coordinates come first for all layers, since BuildLayerMesh passes them on when it creates
  // each mesh. Layer 2 takes its area from entry 5, and parts above it from their own entries.
  MapLayerUVs(m, 0, 0, nullptr);
  MapLayerUVs(m, 2, 5, nullptr);
  if (withParts)
    for (int i = 0; i < m->partCount; ++i)
      if (m->parts[i].layer > 2)
        MapLayerUVs(m, m->parts[i].layer, kFaceLayerIdPartBase + m->parts[i].layer, &m->parts[i]);
  if (!BuildLayerMesh(0, 0, 0, 0, m)) return 0;
  // Without part entries layer 2 is built here with fixed keys; otherwise the parts of layer 2 and
  // above bring their own mesh record and keys.
  if (!withParts && !BuildLayerMesh(0, 2, 0, 2, m)) return 0;
  if (withParts)
    for (int i = 0; i < m->partCount; ++i) {
      const FaceRigPart& part = m->parts[i];
      if (part.layer > 1 && !BuildLayerMesh(FacePartMeshRecord(m, i), part.depthKey, part.torsoKey, part.layer, m))
        return 0;
    }
  // Second pointers to meshes held in layerMeshes. Rebuilding one of these layers frees the old
  // mesh, so they have to be set again afterwards.
  m->faceMesh = m->layerMeshes[0];
  m->hairMesh = m->setECount > 2 ? m->layerMeshes[2] : nullptr;
  return 1;
}

int BuildMouthPatchMesh(FaceRigModel* m) {
  if (!GridRecord(m)) return 1;  // a model without a face grid has no mouth patch
  const FaceMeshRecord& r = m->meshRecords[0];
  const float* t = m->rig.tail;
  // The box may be given either way up; rows count from the top.
  const float xl = std::min(t[6], t[8]), xr = std::max(t[6], t[8]);
  const float yb = std::min(t[7], t[9]), yt = std::max(t[7], t[9]);
  std::int32_t* range = m->mouthRange;
  // Kept in the model because PatchOf derives the vertex numbers from it at draw time. The second
  // and fourth entries are closing lines, one past the last cell.
  range[0] = std::max(FindMeshColumn(&r, xl), 0);
  range[1] = std::min(FindMeshColumn(&r, xr) + 1, r.columns);
  range[2] = std::max(FindMeshRow(&r, yt), 0);
  range[3] = std::min(FindMeshRow(&r, yb) + 1, r.rows);
  std::int32_t* state;
  FaceLayerRect* layer = FixedLayer(m, 1, &state);
  const FaceRect tex = LayerTextureRect(layer, state);
  HostMesh* mesh = BuildPatch(m, m->auxMeshes[0], range[0], range[1], range[2], range[3], DefaultRect(layer), tex,
                              [](FacePoint p) { return p; });
  // The former mesh is given up only once the new one exists, so a failure leaves the old patch
  // usable.
  if (!mesh) return 0;
  HostFreeMesh(FaceRigGetHost(), m->setupMeshes[kFaceMeshMouthPatch]);
  m->setupMeshes[kFaceMeshMouthPatch] = mesh;
  return 1;
}

int BuildBrowPatchMesh(FaceRigModel* m, int side) {
  if (!GridRecord(m)) return 1;
  float cx, cy;
  std::int32_t* range = m->browRange[side];
  // Writes straight into the model's range for this side, which FacePatchVertex later reads.
  BrowBox(m, side, &cx, &cy, range);
  std::int32_t* state;
  FaceLayerRect* layer = FixedLayer(m, side ? 15 : 14, &state);
  const FaceRect tex = LayerTextureRect(layer, state);
  const float left = cx - 0.125f, bottom = cy - 0.0625f;
  // Side 0 uses auxiliary mesh 2 and side 1 uses mesh 1, the same crossing as in PatchOf.
  HostMesh* mesh = BuildPatch(m, m->auxMeshes[side ? 1 : 2], range[0], range[1], range[2], range[3], DefaultRect(layer),
                              tex, [left, bottom](FacePoint p) {
                                // Stretches the 0.25 box to the unit square. For an eye centre at
                                // 0.4, 0.6 the corner is 0.275, 0.5375, and the centre itself maps
                                // to 0.5, 0.25.
                                return FacePoint{(p.x - left) * 4, (p.y - bottom) * 4};
                              });
  if (!mesh) return 0;
  HostFreeMesh(FaceRigGetHost(), m->variantDefaults[kFaceVarBrow0 + side]);
  m->variantDefaults[kFaceVarBrow0 + side] = mesh;
  return 1;
}

// Lays an extra layer over the same box as the eyebrow of that side, but textured from extra layer
// k. The range stays local, so the brow's stored range is not disturbed.
int BuildEyeSidePatchMesh(FaceRigModel* m, int side, int k) {
  if (!GridRecord(m) || k < 0 || k >= m->extraLayerCount || !m->extraLayerMeshes) return 1;
  float cx, cy;
  std::int32_t range[4];
  BrowBox(m, side, &cx, &cy, range);
  FaceLayerRect* layer = &m->extraLayers[k];
  const FaceRect tex = LayerTextureRect(layer, m->extraStates ? &m->extraStates[k] : nullptr);
  const float left = cx - 0.125f, bottom = cy - 0.0625f;
  HostMesh* mesh = BuildPatch(m, m->auxMeshes[side ? 1 : 2], range[0], range[1], range[2], range[3], DefaultRect(layer),
                              tex, [left, bottom](FacePoint p) {
                                return FacePoint{(p.x - left) * 4, (p.y - bottom) * 4};
                              });
  if (!mesh) return 0;
  HostFreeMesh(FaceRigGetHost(), m->extraLayerMeshes[k]);
  m->extraLayerMeshes[k] = mesh;
  return 1;
}

namespace {

// Repeats BuildPatch's choice between list and grid block from the stored ranges. A change to
// either must be made in both, or DrawPatch would write positions to the wrong vertices. Without a
// usable grid the count stays 0.
void PatchOf(const FaceRigModel* m, int which, Patch* patch) {
  const FaceAuxMesh& aux = m->auxMeshes[which == 0 ? 0 : which == 1 ? 2 : 1];
  const std::int32_t* range = which == 0 ? m->mouthRange : m->browRange[which - 1];
  if (!GridRecord(m)) return;
  if (AuxUsable(aux, m->meshRecords[0].vertexCount)) {
    patch->list = aux.arrayA;
    patch->count = aux.countA;
    return;
  }
  patch->columns = std::max(range[1] - range[0], 1);
  patch->rows = std::max(range[3] - range[2], 1);
  patch->c0 = range[0];
  patch->r0 = range[2];
  patch->gridColumns = m->meshRecords[0].columns;
  patch->count = (patch->columns + 1) * (patch->rows + 1);
}

}  // namespace

// DrawPatch compares this with the mesh's size before writing.
int FacePatchVertexCount(const FaceRigModel* m, int which) {
  Patch patch;
  PatchOf(m, which, &patch);
  return patch.count;
}

// Works the patch out anew on each call, so it follows the current ranges and lists. A k outside
// the patch gives -1; the result may still exceed a layer's vertex count, which the caller has to
// check.
int FacePatchVertex(const FaceRigModel* m, int which, int k) {
  Patch patch;
  PatchOf(m, which, &patch);
  return k >= 0 && k < patch.count ? patch.Vertex(k) : -1;
}
