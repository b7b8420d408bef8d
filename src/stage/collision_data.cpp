/*
 * Checks and queries two kinds of binary stage data: layered height grids that answer how high the
 * floor is under a point, and triangle meshes, sorted into grid cells, that answer where a segment
 * hits. Each file is validated once, on Bind or Register, and afterwards read in place, so its
 * memory must stay put and unchanged until Unbind or ForgetAll. Mesh queries carry the segment
 * into mesh space with the stored inverse, choose a range of cells, test their triangles and carry
 * the nearest hit back to world space. WallSweep builds on that with up to three probes.
 */
#include "stage/collision_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "core/byte_reader.h"
#include "core/offset_ptr.h"

namespace {

constexpr const char* kTag = "collision";

// Floors further out than this could overflow when the interpolation mixes
// them with the no-floor value; no stage comes anywhere near it.
constexpr double kMaxFloorMagnitude = 1e30;

bool Aligned4(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 3u) == 0; }

// Returns false in all cases, so a check can log and fail in one statement.
bool Refuse(const char* name, const char* why) {
  LOG_ERROR(kTag, "%s refused: %s", name ? name : "collision data", why);
  return false;
}

// A truncated grid coordinate held inside [-1, limit] so that it converts to
// an integer safely and keeps every comparison the range search makes; NaN
// has no cell.
bool TruncatedIndex(float f, std::int64_t limit, std::int64_t* out) {
  // With limit 10, -7 becomes -1, 25 becomes 10 and -0.5 becomes 0, because truncation goes toward
  // zero. Infinities are clamped like other large values.
  const float t = std::trunc(f);
  if (std::isnan(t)) return false;
  if (t < -1.0f)
    *out = -1;
  else if (t > static_cast<float>(limit))
    *out = limit;
  else
    *out = static_cast<std::int64_t>(t);
  return true;
}

}  // namespace

// ---- Height grid ------------------------------------------------------------

bool CheckHeightGrid(const void* file, std::size_t size, const char* name) {
  if (!file) return Refuse(name, "no data");
  if (!Aligned4(file)) return Refuse(name, "data not 4-byte aligned");
  const auto* header = ResolveOffset<HeightGridHeader>(file, size, 0);
  if (!header) return Refuse(name, "shorter than its header");
  // Comparing four bytes includes the terminating zero.
  if (std::memcmp(header->magic, "TIT", 4) != 0) return Refuse(name, "bad magic");
  if (header->zero != 0 || header->version != kHeightGridVersion) return Refuse(name, "unknown version");
  // Or-ing the offsets tests both at once: a low bit set in either survives.
  if ((header->paramsOffset | header->layersOffset) & 3u) return Refuse(name, "misaligned offset");
  const auto* p = ResolveOffset<HeightGridParams>(file, size, header->paramsOffset);
  if (!p) return Refuse(name, "parameter block outside the file");
  const float values[] = {p->heightUnit, p->originX,     p->originY,  p->originZ,
                          p->cellSizeX,  p->layerHeight, p->cellSizeZ};
  for (float v : values)
    if (!std::isfinite(v)) return Refuse(name, "non-finite parameter");
  // Both sizes are divisors in the queries, as is the layer height below.
  if (!(p->cellSizeX > 0.0f) || !(p->cellSizeZ > 0.0f)) return Refuse(name, "cell size not above zero");
  if (!(p->layerHeight > 0.0f)) return Refuse(name, "layer height not above zero");
  const auto* layers = ResolveOffset<HeightGridLayer>(file, size, header->layersOffset, p->layerCount);
  if (!layers) return Refuse(name, "layer table outside the file");
  // Bounds the largest floor height in double, where the sum cannot overflow. Origin -10, 4 layers
  // of 5 and a unit of 0.01 give 10 + 20 + 655.35 = 685.35.
  const double top = std::fabs(static_cast<double>(p->originY)) +
                     static_cast<double>(p->layerCount) * static_cast<double>(p->layerHeight) +
                     65535.0 * std::fabs(static_cast<double>(p->heightUnit));
  if (top > kMaxFloorMagnitude) return Refuse(name, "floor heights out of range");
  for (std::uint32_t i = 0; i < p->layerCount; ++i) {
    const HeightGridLayer& l = layers[i];
    if (!std::isfinite(l.firstX) || !std::isfinite(l.firstZ)) return Refuse(name, "non-finite layer origin");
    if (l.cellsOffset & 3u) return Refuse(name, "misaligned layer cells");
    const std::uint64_t cells = static_cast<std::uint64_t>(l.cellsX) * l.cellsZ;
    // The plain count comparison comes first, so the 64-bit product is known to be small before it
    // is narrowed to size_t.
    if (cells > size / sizeof(HeightGridCell) ||
        !ArrayInside(size, l.cellsOffset, static_cast<std::size_t>(cells), sizeof(HeightGridCell)))
      return Refuse(name, "layer cells outside the file");
  }
  return true;
}

// Null data is a valid way to unbind and returns true. Refused data returns false and leaves the
// earlier binding in place. The file is borrowed, not copied.
bool HeightGridRef::Bind(const void* file, std::size_t size, const char* name) {
  if (!file) {
    Unbind();
    return true;
  }
  if (!CheckHeightGrid(file, size, name)) return false;
  const auto* header = static_cast<const HeightGridHeader*>(file);
  file_ = static_cast<const std::uint8_t*>(file);
  size_ = size;
  params_ = ResolveOffset<HeightGridParams>(file, size, header->paramsOffset);
  layers_ = ResolveOffset<HeightGridLayer>(file, size, header->layersOffset, params_->layerCount);
  return true;
}

void HeightGridRef::Unbind() {
  file_ = nullptr;
  size_ = 0;
  params_ = nullptr;
  layers_ = nullptr;
}

// Starts in the layer that holds y and steps down until a cell has a floor. With origin 0, layer
// height 100 and y 250 it starts in layer 2; if that cell is empty and layer 1 holds height 30 at
// unit 0.5, the answer is 100 + 15 = 115. The attribute is written only when a floor is found.
float HeightGridRef::SampleLayers(float x, float y, float z, int* attribute) const {
  if (!file_ || params_->layerCount == 0) return kNoFloorHeight;
  const HeightGridParams& p = *params_;
  const float dy = y - p.originY;
  // Negated so that NaN is rejected along with heights below the grid.
  if (!(dy >= 0.0f)) return kNoFloorHeight;
  // A height above the top layer searches down from the top layer.
  const float band = std::trunc(dy / p.layerHeight);
  // The comparison is made in float before the conversion, so a huge height never reaches the
  // integer cast. layerCount - 1 relies on the zero check above.
  std::uint32_t layer = band >= static_cast<float>(p.layerCount) ? p.layerCount - 1 : static_cast<std::uint32_t>(band);
  for (;;) {
    const HeightGridLayer& l = layers_[layer];
    if (l.cellsX != 0 && x >= l.firstX && z >= l.firstZ) {
      const float fx = std::trunc((x - l.firstX) / p.cellSizeX);
      const float fz = std::trunc((z - l.firstZ) / p.cellSizeZ);
      // The lower bounds were tested before the division, so both indices are at least 0 here. A
      // layer with cellsZ of 0 fails this test.
      if (fx < static_cast<float>(l.cellsX) && fz < static_cast<float>(l.cellsZ)) {
        const auto ix = static_cast<std::uint64_t>(fx), iz = static_cast<std::uint64_t>(fz);
        const auto* cells = reinterpret_cast<const HeightGridCell*>(file_ + l.cellsOffset);
        const HeightGridCell& cell = cells[iz * l.cellsX + ix];
        if (cell.attribute != kHeightGridNoFloor) {
          if (attribute) *attribute = cell.attribute;
          return p.originY + static_cast<float>(layer) * p.layerHeight + static_cast<float>(cell.height) * p.heightUnit;
        }
      }
    }
    if (layer == 0) return kNoFloorHeight;
    --layer;
  }
}

// Blends four samples, one at the point and the others one cell further in x, in z and in both.
// With a world matrix the point goes into grid space first, and the result returns through the y
// scale and translation alone: height 50, scale 2 and translation 10 give 110.
float HeightGridRef::GroundHeight(const Vec4& point, int* attribute, const Mat44* world) const {
  if (!file_) return kNoFloorHeight;
  const HeightGridParams& p = *params_;
  float ty = 0.0f, sy = 1.0f;
  Vec4 local{point.x, point.y, point.z, 1.0f};
  if (world) {
    ty = world->r[3].y;
    Vec4 scale;
    sy = MatrixExtractScale(scale, *world).y;
    Mat44 inverse;
    Mat44Inverse(inverse, *world);
    const Vec4 in = local;
    Vec3TransformPoint(local, in, inverse);
  }
  if (!(local.x >= p.originX) || !(local.z >= p.originZ)) return kNoFloorHeight;
  // Looks from half a layer higher, so a point a little below a layer's base still finds that
  // layer's floor: with origin 0 and layer height 100, y 60 searches from layer 1.
  const float y = local.y + p.layerHeight * 0.5f;
  const float x0 = local.x, x1 = local.x + p.cellSizeX, z0 = local.z, z1 = local.z + p.cellSizeZ;
  // The four calls share one attribute pointer, so the value left behind is from the last sample
  // that found a floor.
  const float h00 = SampleLayers(x0, y, z0, attribute);
  const float h10 = SampleLayers(x1, y, z0, attribute);
  const float h01 = SampleLayers(x0, y, z1, attribute);
  const float h11 = SampleLayers(x1, y, z1, attribute);
  const float dx = local.x - p.originX, dz = local.z - p.originZ;
  // Fraction of the way through the cell: with cell size 2 and dx 5, two whole cells are removed
  // and 1 / 2 = 0.5 remains.
  const float fx = (dx - std::trunc(dx / p.cellSizeX) * p.cellSizeX) / p.cellSizeX;
  const float fz = (dz - std::trunc(dz / p.cellSizeZ) * p.cellSizeZ) / p.cellSizeZ;
  const float a = h00 + (h10 - h00) * fx;
  const float b = h01 + (h11 - h01) * fx;
  const float h = a + (b - a) * fz;
  return h * sy + ty;
}

// ---- Segment against a triangle --------------------------------------------

bool SegmentTriangle(const CollisionSegment& segment, const CollisionTriangle& tri, float maxDistance,
                     CollisionResult* out) {
  out->point = Vec4{0, 0, 0, 0};
  out->normal = Vec4{0, 0, 0, 0};
  out->hit = 0;
  out->distance = 0.0f;
  out->triangle = nullptr;
  Vec4 n{tri.normal[0], tri.normal[1], tri.normal[2], 0.0f};
  // A component cleared here gives a product of 0 in the edge test, so noise in it cannot reject
  // the point.
  if (std::fabs(n.x) < 0.001f) n.x = 0.0f;
  if (std::fabs(n.y) < 0.001f) n.y = 0.0f;
  if (std::fabs(n.z) < 0.001f) n.z = 0.0f;
  Vec4 delta, d;
  Vec4Sub(delta, segment.end, segment.start);
  Vec3Normalize(d, delta);
  const float den = Vec3Dot(n, d);
  // The segment runs parallel to the plane, and the division below would fail.
  if (den == 0.0f) return false;
  const Vec4 v[3] = {{tri.v0[0], tri.v0[1], tri.v0[2], 1.0f},
                     {tri.v1[0], tri.v1[1], tri.v1[2], 1.0f},
                     {tri.v2[0], tri.v2[1], tri.v2[2], 1.0f}};
  Vec4 toV0;
  Vec4Sub(toV0, v[0], segment.start);
  // Since d has unit length, t is a distance: from y 10 straight down to a plane at y 4, -6 / -1 =
  // 6.
  const float t = Vec3Dot(n, toV0) / den;
  // Written so that a distance that is not a number is no hit either.
  if (!(t >= 0.0f && t <= maxDistance)) return false;
  const Vec4 p{segment.start.x + d.x * t, segment.start.y + d.y * t, segment.start.z + d.z * t, 1.0f};
  for (int i = 0; i < 3; ++i) {
    Vec4 e, toP, cross, c;
    Vec4Sub(e, v[(i + 1) % 3], v[i]);
    Vec4Sub(toP, p, v[i]);
    Vec3Normalize(c, Vec3Cross(cross, e, toP));
    // Inside the triangle, edge cross point offset faces the same way as the normal, so the
    // products are not negative beyond the tolerance. This needs vertices wound to match the
    // stored normal.
    if (c.x * n.x < -0.01f || c.y * n.y < -0.01f || c.z * n.z < -0.01f) return false;
  }
  out->meshPoint = p;
  out->point = p;
  out->normal = n;
  out->distance = t;
  out->triangle = &tri;
  out->hit = 1;
  return true;
}

// ---- Mesh registry ----------------------------------------------------------

bool CheckCollisionMesh(const void* file, std::size_t size, const char* name) {
  if (!file) return Refuse(name, "no data");
  if (!Aligned4(file)) return Refuse(name, "data not 4-byte aligned");
  const auto* h = ResolveOffset<CollisionMeshHeader>(file, size, 0);
  if (!h) return Refuse(name, "shorter than its header");
  if (!std::isfinite(h->firstX) || !std::isfinite(h->firstZ)) return Refuse(name, "non-finite grid origin");
  if (!std::isfinite(h->inverseCellX) || !std::isfinite(h->inverseCellZ) || !(h->inverseCellX > 0.0f) ||
      !(h->inverseCellZ > 0.0f))
    return Refuse(name, "bad cell size");
  if (h->cellTableOffset & 3u) return Refuse(name, "misaligned cell table");
  const std::uint64_t cells = static_cast<std::uint64_t>(h->cellsX) * h->cellsZ;
  // Guards the narrowing to size_t in the next call.
  if (cells > size / 4) return Refuse(name, "cell table outside the file");
  const auto* table = ResolveOffset<std::uint32_t>(file, size, h->cellTableOffset, static_cast<std::size_t>(cells));
  if (!table) return Refuse(name, "cell table outside the file");
  for (std::uint64_t i = 0; i < cells; ++i) {
    const std::uint32_t at = table[i];
    if (at & 3u) return Refuse(name, "misaligned cell list");
    const auto* list = ResolveOffset<CollisionCellList>(file, size, at);
    if (!list) return Refuse(name, "cell list outside the file");
    if (!ArrayInside(size, std::size_t{at} + sizeof(CollisionCellList), list->count, sizeof(CollisionTriangle)))
      return Refuse(name, "cell triangles outside the file");
  }
  return true;
}

CollisionMeshSet& GetCollisionMeshSet() {
  static CollisionMeshSet set;
  return set;
}

// Resets the transforms to identity, so a mesh registered without SetTransform is used as if
// placed at the world origin.
void CollisionMeshSet::Init(int capacity) {
  capacity_ = std::clamp(capacity, 0, kMaxMeshes);
  count_ = 0;
  for (Entry& e : entries_) {
    e = Entry{};
    Mat44SetIdentity(e.world);
    Mat44SetIdentity(e.inverse);
  }
}

void CollisionMeshSet::Shutdown() {
  ForgetAll();
  capacity_ = 0;
}

// The returned index stays valid until ForgetAll or Init, as single meshes cannot be removed. Null
// data and a full set give -1 without a log line.
int CollisionMeshSet::Register(const void* file, std::size_t size, const char* name) {
  if (!file || count_ >= capacity_) return -1;
  if (!CheckCollisionMesh(file, size, name)) return -1;
  Entry& e = entries_[count_];
  e.file = static_cast<const std::uint8_t*>(file);
  e.size = size;
  e.header = static_cast<const CollisionMeshHeader*>(file);
  e.cellTable = ResolveOffset<std::uint32_t>(file, size, e.header->cellTableOffset,
                                             std::size_t{e.header->cellsX} * e.header->cellsZ);
  return count_++;
}

void CollisionMeshSet::SetTransform(int index, const Mat44& world) {
  if (index < 0 || index >= count_) return;
  entries_[index].world = world;
  // The inverse is kept beside the matrix because sweeps need both: one for the segment, the other
  // for the hit.
  Mat44Inverse(entries_[index].inverse, world);
}

// Must run before the registered files' memory is released. It invalidates the indices handed out
// and tells whether there was anything to forget.
bool CollisionMeshSet::ForgetAll() {
  const bool any = count_ > 0;
  for (int i = 0; i < count_; ++i) {
    const Entry cleared{};
    entries_[i] = cleared;
    Mat44SetIdentity(entries_[i].world);
    Mat44SetIdentity(entries_[i].inverse);
  }
  count_ = 0;
  return any;
}

// The caller keeps ix and iz inside the grid; the table is read row by row in z without a check
// here.
const CollisionCellList* CollisionMeshSet::CellList(const Entry& e, std::int64_t ix, std::int64_t iz) const {
  const std::uint32_t at =
      e.cellTable[static_cast<std::uint64_t>(iz) * e.header->cellsX + static_cast<std::uint64_t>(ix)];
  return ResolveOffset<CollisionCellList>(e.file, e.size, at);
}

// Gives the cells of the rectangle spanned by both ends, clipped to the grid and then widened
// toward lower indices. False means that the segment misses the grid.
bool CollisionMeshSet::CellRange(const Vec4& start, const Vec4& end, int index, ::CellRange* out) const {
  if (index < 0 || index >= count_ || !entries_[index].file) return false;
  const Entry& e = entries_[index];
  const CollisionMeshHeader& h = *e.header;
  const std::int64_t nx = h.cellsX, nz = h.cellsZ;
  // A grid without cells on one side has none at all (and the other side's
  // count, unchecked by the table size then, must not drive a loop).
  if (nx == 0 || nz == 0) return false;
  std::int64_t sx, sz, ex, ez;
  if (!TruncatedIndex((start.x - h.firstX) * h.inverseCellX, nx, &sx) ||
      !TruncatedIndex((start.z - h.firstZ) * h.inverseCellZ, nz, &sz) ||
      !TruncatedIndex((end.x - h.firstX) * h.inverseCellX, nx, &ex) ||
      !TruncatedIndex((end.z - h.firstZ) * h.inverseCellZ, nz, &ez))
    return false;
  // Both ends beyond the same side cannot touch the grid. Ends beyond opposite sides go on and are
  // clipped.
  if ((sx < 0 && ex < 0) || (sz < 0 && ez < 0) || (sx >= nx && ex >= nx) || (sz >= nz && ez >= nz)) return false;
  std::int64_t x0 = std::max<std::int64_t>(std::min(sx, ex), 0), x1 = std::min(std::max(sx, ex), nx - 1);
  std::int64_t z0 = std::max<std::int64_t>(std::min(sz, ez), 0), z1 = std::min(std::max(sz, ez), nz - 1);
  std::int64_t wx = x0, wz = z0;
  for (std::int64_t ix = x0; ix <= x1; ++ix)
    for (std::int64_t iz = z0; iz <= z1; ++iz) {
      const CollisionCellList* list = CellList(e, ix, iz);
      if (!list) continue;
      // A cell can point back to earlier cells that must be searched as well: cell 5 with backX -2
      // and cell 6 with -4 move the start from 5 to 2. The far end does not change.
      wx = std::min(wx, ix + list->backX);
      wz = std::min(wz, iz + list->backZ);
    }
  out->x0 = static_cast<std::int32_t>(std::max<std::int64_t>(wx, 0));
  out->z0 = static_cast<std::int32_t>(std::max<std::int64_t>(wz, 0));
  out->x1 = static_cast<std::int32_t>(x1);
  out->z1 = static_cast<std::int32_t>(z1);
  return true;
}

// Finds the nearest front-facing triangle along the segment. On a miss the point is the segment's
// end. The distance reported is measured in mesh space, so a scaled mesh gives an unscaled length.
CollisionResult CollisionMeshSet::SweepMesh(const CollisionSegment& segment, int index, std::uint32_t kindMask,
                                            std::uint32_t excludeMask) const {
  CollisionResult result;
  result.point = segment.end;
  if (index < 0 || index >= count_ || !entries_[index].file) return result;
  const Entry& e = entries_[index];
  CollisionSegment local;
  const Vec4 s{segment.start.x, segment.start.y, segment.start.z, 1.0f};
  const Vec4 t{segment.end.x, segment.end.y, segment.end.z, 1.0f};
  Vec3TransformPoint(local.start, s, e.inverse);
  Vec3TransformPoint(local.end, t, e.inverse);
  Vec4 delta, d;
  Vec4Sub(delta, local.end, local.start);
  const float len = Vec3Length(delta);
  if (!(len > 0.0f)) return result;
  Vec3Normalize(d, delta);
  ::CellRange range;
  if (!CellRange(local.start, local.end, index, &range)) return result;
  CollisionResult best;
  best.hit = 0;
  for (std::int64_t ix = range.x0; ix <= range.x1; ++ix)
    for (std::int64_t iz = range.z0; iz <= range.z1; ++iz) {
      const CollisionCellList* list = CellList(e, ix, iz);
      if (!list) continue;
      const auto* tris = reinterpret_cast<const CollisionTriangle*>(list + 1);
      for (std::uint32_t i = 0; i < list->count; ++i) {
        const CollisionTriangle& tri = tris[i];
        if ((tri.flags & kindMask) == 0) continue;
        // A triangle is excluded only when it has all the mask's bits: mask 6 skips flags 6 and 14
        // but keeps 2. A mask of 0 would match everything, hence the first test.
        if (excludeMask != 0 && (tri.flags & excludeMask) == excludeMask) continue;
        if ((tri.flags & (kTriangleWall | kTriangleDisabled)) == (kTriangleWall | kTriangleDisabled)) continue;
        const Vec4 n{tri.normal[0], tri.normal[1], tri.normal[2], 0.0f};
        // Keeps triangles facing against the movement, so a segment leaving through the back of a
        // surface passes.
        if (!(Vec3Dot(n, d) < 0.0f)) continue;
        CollisionResult r;
        // Strictly nearer, so a triangle listed in two cells is not replaced by itself and ties
        // keep the first one found.
        if (SegmentTriangle(local, tri, len, &r) && r.distance < best.distance) best = r;
      }
    }
  if (!best.hit) return result;
  result = best;
  Vec3TransformPoint(result.point, best.meshPoint, e.world);
  result.point.w = 1.0f;
  Vec4 n;
  Vec3TransformNormal(n, best.normal, e.world);
  // The world matrix may scale, so the normal needs its unit length restored.
  Vec3Normalize(result.normal, n);
  result.normal.w = 0.0f;
  return result;
}

CollisionResult CollisionMeshSet::FloorSweep(const Vec4& start, const Vec4& end, int index) const {
  return SweepMesh({start, end}, index, kTriangleFloor, 0);
}

CollisionResult CollisionMeshSet::CeilingSweep(const Vec4& start, const Vec4& end, int index) const {
  return SweepMesh({start, end}, index, kTriangleCeiling, 0);
}

// Sweeps a body of the given radius by lengthening the path and probing along the centre and half
// a radius to each side. A hit yields where the centre should stop; a miss yields the start,
// unlike SweepMesh, which yields the end.
CollisionResult CollisionMeshSet::WallSweep(const Vec4& start, const Vec4& end, float radius, int index,
                                            std::uint32_t excludeMask, bool singleProbe) const {
  CollisionResult result;
  result.point = start;
  float best = kNoHitDistance;
  Vec4 delta, d, back, backDelta;
  Vec4Sub(delta, end, start);
  Vec3Normalize(d, delta);
  Vec4Sub(backDelta, start, end);
  Vec3Normalize(back, backDelta);
  const Vec4 reach{d.x * radius, d.y * radius, d.z * radius, 0.0f};
  Vec4 side;
  Vec3Cross(side, d, Vec4{0, 1, 0, 0});
  // Straight up or down, the side vector vanishes and the side probes would repeat the centre
  // line.
  const bool vertical = std::fabs(reach.x) < 0.00001f && std::fabs(reach.z) < 0.00001f;
  const int probes = singleProbe || vertical ? 1 : 3;
  for (int probe = 0; probe < probes; ++probe) {
    const float sideScale = probe == 0 ? 0.0f : (probe == 1 ? -radius * 0.5f : radius * 0.5f);
    const float reachScale = probe == 0 ? 1.0f : 0.707f;
    const Vec4 c{side.x * sideScale, side.y * sideScale, side.z * sideScale, 0.0f};
    CollisionSegment seg;
    seg.start = Vec4{start.x + c.x, start.y + c.y, start.z + c.z, 1.0f};
    seg.end = Vec4{end.x + reach.x * reachScale + c.x, end.y + reach.y * reachScale + c.y,
                   end.z + reach.z * reachScale + c.z, 1.0f};
    CollisionResult s = SweepMesh(seg, index, kTriangleWall, excludeMask);
    if (!s.hit || !(s.distance < best)) continue;
    const float pull = radius * reachScale;
    // Steps back from the surface and removes the side offset. With radius 10 a centre hit at 50
    // stops at 40; a hit at 4 ends 6 behind the start, pushing the body out.
    s.point.x += back.x * pull - c.x;
    s.point.y += back.y * pull - c.y;
    s.point.z += back.z * pull - c.z;
    result = s;
    best = s.distance;
    // A side probe must be nearer by more than 0.293 radius to win over the centre.
    if (probe == 0) best = s.distance - radius * 0.293f;
  }
  return result;
}
