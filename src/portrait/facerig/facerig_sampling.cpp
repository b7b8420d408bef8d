// Lookups of a layer's buffers by layer number, the reset of the morphed
// positions, and sampling of the (deformed) face grid: which cell holds a
// point, how it moved there and how deep the face lies.
#include <algorithm>

#include "portrait/facerig/facerig_draw.h"

namespace {

// The part entry that decides a layer's buffers: the first with that layer
// number (the virtual part last); 0 for a model without parts; -1 when none.
int ResolveEntry(const FaceRigModel* m, int layer) {
  const int entries = FacePartEntryCount(m);
  if (entries == 0) return 0;
  // Models up to version 32 resolve no layer 1, even if a part entry carries that number.
  if (m->version <= 32 && layer == 1) return -1;
  for (int i = 0; i < entries; ++i)
    if (FacePartLayer(m, i) == layer) return i;
  return -1;
}

// Null when the layer has no entry or its record index is out of range, so callers need only test
// the pointer.
const FaceMeshRecord* RecordOf(const FaceRigModel* m, int layer) {
  const int r = FaceLayerMeshRecordIndex(m, layer);
  return r >= 0 && r < m->meshRecordCount ? &m->meshRecords[r] : nullptr;
}

// The slot buffer of a set for a layer when it holds at least `elements`.
void* SetBuffer(const FaceBufferSet& set, int layer, int elements) {
  if (layer < 0 || layer >= kFaceLayerMapSize) return nullptr;
  const int s = set.map[layer];
  // The size test lets callers run over the record's whole vertex count without a bound of their
  // own.
  if (s == kFaceNoSlot || s >= set.slotCount || set.slotElements[s] < elements) return nullptr;
  return set.slots[s];
}

struct Cell {
  int corner[4];  // (c, d), (c + 1, d), (c, d + 1), (c + 1, d + 1)
  float weight[4];
};

// The cell of a grid record holding (x, y) and its corner weights; false for
// a record that is no grid.
bool FindCellIn(const FaceMeshRecord* r, float x, float y, Cell* cell) {
  if (!r || r->columns < 1 || r->rows < 1 || !r->columnLookup || !r->rowLookup) return false;
  const int c = FindMeshColumn(r, x), d = FindMeshRow(r, y);
  // A row has one vertex more than it has cells: with 8 columns the stride is 9, and cell (2, 1)
  // has corners 11, 12, 20 and 21.
  const int stride = r->columns + 1;
  cell->corner[0] = d * stride + c;
  cell->corner[1] = cell->corner[0] + 1;
  cell->corner[2] = cell->corner[0] + stride;
  cell->corner[3] = cell->corner[2] + 1;
  const FacePoint* v = r->vertices;
  const float x0 = v[cell->corner[0]].x, x1 = v[cell->corner[1]].x;
  const float y0 = v[cell->corner[0]].y, y1 = v[cell->corner[2]].y;
  // fx runs from 0 at column c to 1 at c + 1, fy from 0 at row d + 1 to 1 at row d. With fx 0.25
  // and fy 0.5 the weights are 0.125, 0.375, 0.125 and 0.375, which sum to 1. A cell without width
  // or height gives 0 instead of dividing by zero; a point outside the cell is extrapolated, not
  // clamped.
  const float fx = x1 != x0 ? (x - x0) / (x1 - x0) : 0.0f;
  const float fy = y0 != y1 ? (y - y1) / (y0 - y1) : 0.0f;
  cell->weight[0] = (1 - fx) * fy;
  cell->weight[1] = fx * fy;
  cell->weight[2] = (1 - fx) * (1 - fy);
  cell->weight[3] = fx * (1 - fy);
  return true;
}

bool FindCell(const FaceRigModel* m, int layer, float x, float y, Cell* cell) {
  return FindCellIn(RecordOf(m, layer), x, y, cell);
}

}  // namespace

int FaceLayerMeshRecordIndex(const FaceRigModel* m, int layer) {
  const int entry = ResolveEntry(m, layer);
  if (entry < 0) return -1;
  return FacePartEntryCount(m) == 0 ? 0 : FacePartMeshRecord(m, entry);
}

// Three floats per vertex: x, y and depth. The count is the record's even when the buffer is
// missing, so test the returned pointer.
float* GetMorphedPositions(const FaceRigModel* m, int layer, int* count) {
  const FaceMeshRecord* r = RecordOf(m, layer);
  if (count) *count = r ? r->vertexCount : 0;
  return r ? static_cast<float*>(SetBuffer(m->setA, layer, r->vertexCount)) : nullptr;
}

float* GetLayerDepths(const FaceRigModel* m, int layer) {
  const FaceMeshRecord* r = RecordOf(m, layer);
  return r ? static_cast<float*>(SetBuffer(m->setB, layer, r->vertexCount)) : nullptr;
}

float* GetFollowFactors(const FaceRigModel* m, int layer) {
  const FaceMeshRecord* r = RecordOf(m, layer);
  return r ? static_cast<float*>(SetBuffer(m->setC, layer, r->vertexCount)) : nullptr;
}

const FacePoint* GetBaseVertices(const FaceRigModel* m, int layer, int* count) {
  const FaceMeshRecord* r = RecordOf(m, layer);
  if (count) *count = r ? r->vertexCount : 0;
  return r ? r->vertices : nullptr;
}

const std::uint16_t* GetVertexMap(const FaceRigModel* m, int layer, int* count) {
  const FaceMeshRecord* r = RecordOf(m, layer);
  if (count) *count = r ? r->vertexMapCount : 0;
  return r ? r->vertexMap : nullptr;
}

// Puts x and y back to the rest grid and leaves the depth in the third float alone. Layers may
// share a slot, so done keeps a slot from being written twice.
void ResetMorphedPositions(FaceRigModel* m) {
  if (!m) return;
  bool done[kFaceNoSlot] = {};
  auto reset = [&](int layer) {
    const int s = layer >= 0 && layer < kFaceLayerMapSize ? m->setA.map[layer] : kFaceNoSlot;
    if (s == kFaceNoSlot || done[s]) return;
    int count = 0;
    float* morphed = GetMorphedPositions(m, layer, &count);
    const FacePoint* base = GetBaseVertices(m, layer, nullptr);
    if (!morphed || !base) return;
    // Set only once both buffers are found, so a layer that lacks them leaves the slot to a later
    // one.
    done[s] = true;
    for (int v = 0; v < count; ++v) {
      morphed[3 * v] = base[v].x;
      morphed[3 * v + 1] = base[v].y;
    }
  };
  const int entries = FacePartEntryCount(m);
  if (entries == 0) {
    for (int layer : {0, kFaceVirtualPartLayer, 2}) reset(layer);
    return;
  }
  for (int i = 0; i < entries; ++i) reset(FacePartLayer(m, i));
}

// Works in place on x, y, z triples. The cell is looked up in the rest grid, so points must come
// in undeformed coordinates; each moves by the weighted shift of its four corners, and z is
// overwritten with the face depth. A point without a cell keeps x and y and gets depth 0.
void WarpPointsByFace(const FaceRigModel* m, float* points, int count) {
  int vertices = 0;
  const float* morphed = GetMorphedPositions(m, 0, &vertices);
  const FacePoint* base = GetBaseVertices(m, 0, nullptr);
  for (int i = 0; i < count; ++i) {
    float* p = points + 3 * i;
    Cell cell;
    if (!morphed || !base || !FindCell(m, 0, p[0], p[1], &cell)) {
      p[2] = 0.0f;
      continue;
    }
    float dx = 0, dy = 0, z = 0;
    for (int k = 0; k < 4; ++k) {
      const int v = cell.corner[k];
      dx += cell.weight[k] * (morphed[3 * v] - base[v].x);
      dy += cell.weight[k] * (morphed[3 * v + 1] - base[v].y);
      z += cell.weight[k] * morphed[3 * v + 2];
    }
    p[0] += dx;
    p[1] += dy;
    p[2] = z;
  }
}

float SampleLayerDepth(const FaceRigModel* m, int layer, float x, float y) {
  const float* morphed = GetMorphedPositions(m, layer, nullptr);
  Cell cell;
  // A failed lookup gives 0, which callers can't tell from a real depth of 0.
  if (!morphed || !FindCell(m, layer, x, y, &cell)) return 0.0f;
  float z = 0;
  for (int k = 0; k < 4; ++k) z += cell.weight[k] * morphed[3 * cell.corner[k] + 2];
  return z;
}

float SampleFaceDepth(const FaceRigModel* m, float x, float y) { return SampleLayerDepth(m, 0, x, y); }

bool GridCellWeights(int meshIndex, int layer, const FaceRigModel* m, float x, float y, int* column, int* row,
                     float weights[4]) {
  // The cell comes from meshIndex alone; the layer only has to own a morphed buffer. On false the
  // outputs stay unwritten.
  if (!m || meshIndex < 0 || meshIndex >= m->meshRecordCount || !GetMorphedPositions(m, layer, nullptr)) return false;
  const FaceMeshRecord* r = &m->meshRecords[meshIndex];
  Cell cell;
  if (!FindCellIn(r, x, y, &cell)) return false;
  *column = cell.corner[0] % (r->columns + 1);
  *row = cell.corner[0] / (r->columns + 1);
  std::copy(cell.weight, cell.weight + 4, weights);
  return true;
}
