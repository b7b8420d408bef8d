#pragma once
// Static collision data of a stage and its gimmicks: layered height grids
// (how high the floor is under a point) and collision meshes (floor, wall and
// ceiling triangles binned into a grid over the XZ plane), with the primitive
// tests every stage query is built from. Both files are outside data: they
// are checked once when bound or registered and then used in place, their
// 32-bit offsets resolved against the file each time.
#include <cstddef>
#include <cstdint>

#include "core/math.h"

inline constexpr float kNoFloorHeight = -3.4028235e38f;
inline constexpr float kNoHitDistance = 99999.0f;

// Triangle flags (a triangle may carry several kinds).
inline constexpr std::uint32_t kTriangleFloor = 0x10000000;
inline constexpr std::uint32_t kTriangleWall = 0x20000000;
inline constexpr std::uint32_t kTriangleCeiling = 0x40000000;
// With the wall bit: the triangle takes part in no sweep at all.
inline constexpr std::uint32_t kTriangleDisabled = 0x08000000;
// On a wall: shots and the camera pass through it (their queries exclude it).
inline constexpr std::uint32_t kTrianglePassThrough = 0x00800000;
// Floor materials 1 to 7 are bits 16 to 22.
inline constexpr std::uint32_t kTriangleMaterialMask = 0x007F0000;

// ---- Height grid file -------------------------------------------------------

struct HeightGridHeader {
  char magic[4];  // "TIT\0"
  std::uint16_t zero;
  std::uint16_t version;  // 2
  std::uint32_t paramsOffset;
  std::uint32_t layersOffset;
};
static_assert(sizeof(HeightGridHeader) == 16);

struct HeightGridParams {
  float heightUnit;  // world units per step of a cell's height value
  float originX;
  float originY;  // base height of layer 0
  float originZ;
  float cellSizeX;
  float layerHeight;  // vertical extent of one layer
  float cellSizeZ;
  std::uint32_t layerCount;
};
static_assert(sizeof(HeightGridParams) == 32);

struct HeightGridLayer {
  float firstX;
  float firstZ;
  std::uint32_t cellsX;
  std::uint32_t cellsZ;
  std::uint32_t cellsOffset;
};
static_assert(sizeof(HeightGridLayer) == 20);

struct HeightGridCell {
  std::uint16_t height;
  std::uint8_t attribute;  // 0xff: no floor in this cell
  std::uint8_t unused;
};
static_assert(sizeof(HeightGridCell) == 4);

inline constexpr std::uint16_t kHeightGridVersion = 2;
inline constexpr std::uint8_t kHeightGridNoFloor = 0xff;

// A binding of one height grid file. Unbound, every query reports no floor.
class HeightGridRef {
 public:
  // Null file: unbinds, true. A file that fails the checks is refused with a
  // logged error naming `name`; the binding stays as it was.
  bool Bind(const void* file, std::size_t size, const char* name = "height grid");
  bool IsBound() const { return file_ != nullptr; }
  void Unbind();

  // Floor height of the layer stack at (x, z) searched downwards from y;
  // kNoFloorHeight when there is none. The cell attribute (0 to 254) goes to
  // `attribute` only when a floor is found.
  float SampleLayers(float x, float y, float z, int* attribute) const;
  // Floor under a world point, interpolated between the four cells around it;
  // `world` is the placement of the grid's owner (null: identity).
  float GroundHeight(const Vec4& point, int* attribute, const Mat44* world) const;

 private:
  const std::uint8_t* file_ = nullptr;
  std::size_t size_ = 0;
  const HeightGridParams* params_ = nullptr;
  const HeightGridLayer* layers_ = nullptr;
};

// ---- Collision mesh file ----------------------------------------------------

struct CollisionMeshHeader {
  std::uint8_t reserved0[8];
  std::uint32_t cellsX;
  std::uint32_t cellsZ;
  float firstX;
  float firstZ;
  std::uint8_t reserved1[8];
  float inverseCellX;  // reciprocal of the cell size along x
  float inverseCellZ;
  std::uint32_t cellTableOffset;
  std::uint32_t reserved2;
  std::uint32_t triangleOffset;  // start of the triangle lists; no query reads it
};
static_assert(sizeof(CollisionMeshHeader) == 52);

struct CollisionCellList {
  std::uint32_t count;
  std::uint32_t reserved;
  // Zero or negative: the triangles of this cell reach that many cells
  // towards smaller x (z), so a range search widens its start by them.
  std::int32_t backX;
  std::int32_t backZ;
};
static_assert(sizeof(CollisionCellList) == 16);

struct CollisionTriangle {
  float normal[3];  // unit normal facing the side from which it blocks
  std::uint32_t flags;
  float v0[3];
  std::uint32_t pad0;
  float v1[3];
  std::uint32_t pad1;
  float v2[3];
  std::uint32_t pad2;
  std::uint8_t reserved[16];
};
static_assert(sizeof(CollisionTriangle) == 80);

struct CollisionSegment {
  Vec4 start;
  Vec4 end;
};

struct CollisionResult {
  Vec4 meshPoint{0, 0, 0, 1};
  Vec4 point{0, 0, 0, 1};
  Vec4 normal{0, 1, 0, 0};
  std::int32_t hit = 0;
  float distance = kNoHitDistance;
  const CollisionTriangle* triangle = nullptr;
};

struct CellRange {
  std::int32_t x0, x1, z0, z1;
};

// True (with the result filled) when the segment meets the triangle within
// `maxDistance` of its start; mesh space.
bool SegmentTriangle(const CollisionSegment& segment, const CollisionTriangle& triangle, float maxDistance,
                     CollisionResult* out);

// The registry of collision meshes the stage and every gimmick share. A mesh
// is named by its index; -1 is none.
class CollisionMeshSet {
 public:
  static constexpr int kMaxMeshes = 32;

  void Init(int capacity);
  void Shutdown();
  // Index of the new entry; -1 for a null file, a full set or a file that
  // fails the checks (logged with `name`). The file is never written.
  int Register(const void* file, std::size_t size, const char* name = "collision mesh");
  void SetTransform(int index, const Mat44& world);
  bool ForgetAll();
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }

  bool CellRange(const Vec4& start, const Vec4& end, int index, ::CellRange* out) const;
  CollisionResult SweepMesh(const CollisionSegment& segment, int index, std::uint32_t kindMask,
                            std::uint32_t excludeMask) const;
  CollisionResult FloorSweep(const Vec4& start, const Vec4& end, int index) const;
  CollisionResult CeilingSweep(const Vec4& start, const Vec4& end, int index) const;
  // A body of `radius` moving from start to end: `point` of the result is
  // where its centre may go against the wall.
  CollisionResult WallSweep(const Vec4& start, const Vec4& end, float radius, int index, std::uint32_t excludeMask,
                            bool singleProbe) const;

 private:
  struct Entry {
    const std::uint8_t* file = nullptr;
    std::size_t size = 0;
    const CollisionMeshHeader* header = nullptr;
    const std::uint32_t* cellTable = nullptr;
    Mat44 world;
    Mat44 inverse;
  };
  const CollisionCellList* CellList(const Entry& e, std::int64_t ix, std::int64_t iz) const;

  Entry entries_[kMaxMeshes];
  int capacity_ = 0;
  int count_ = 0;
};

CollisionMeshSet& GetCollisionMeshSet();

// The checks registration and binding run, for the tools and the tests:
// true when the bytes make a file the queries may use.
bool CheckHeightGrid(const void* file, std::size_t size, const char* name);
bool CheckCollisionMesh(const void* file, std::size_t size, const char* name);
