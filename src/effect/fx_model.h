#pragma once
// Model resources of effects (`FxModelData`), handed over by the host through
// its model acquire callback and read in place, never written. The layout is
// shared with the writer; the check runs once when a model is acquired, and
// the accessors read only what the check proved to be inside the data.
#include <cstddef>
#include <cstdint>

struct FxModelHeader {
  std::uint32_t unused_00[4];  // 0x00
  std::uint32_t strings;       // 0x10: string section
  std::uint32_t meshes;        // 0x14: mesh table
  std::uint32_t indices;       // 0x18: index data section
  std::uint32_t vertices;      // 0x1C: vertex data section
  std::uint32_t areas;         // 0x20: area table section
  std::uint32_t unused_24[3];  // 0x24
  std::uint8_t mesh_count;     // 0x30
  std::uint8_t unused_31[3];   // 0x31
};
static_assert(sizeof(FxModelHeader) == 0x34);

struct FxModelMesh {
  std::uint32_t unused_00;      // 0x00
  std::uint8_t colour[4];       // 0x04: R, G, B, A
  std::uint32_t unused_08[3];   // 0x08
  std::uint32_t name[2];        // 0x14: string-section offsets, 0xFFFFFFFF none
  std::uint32_t unused_1c;      // 0x1C
  std::uint32_t vertex_stride;  // 0x20
  std::uint32_t vertex_count;   // 0x24
  std::uint32_t vertex_offset;  // 0x28: in the vertex section
  std::uint32_t index_count;    // 0x2C: three per triangle
  std::uint32_t index_offset;   // 0x30: in the index section
  float surface_area;           // 0x34
  std::uint32_t area_offset;    // 0x38: in the area section, one float per triangle
  std::uint32_t unused_3c[7];   // 0x3C
};
static_assert(sizeof(FxModelMesh) == 88);

// A vertex holds its position in its first three floats and its normal in the
// three floats from byte 16.
inline constexpr std::uint32_t kFxModelMinVertexStride = 28;
inline constexpr std::uint32_t kFxNoModelName = 0xFFFFFFFF;

// The whole check of model data of `size` bytes: sections inside the data, the
// mesh table, each mesh's vertex and index ranges inside their sections, index
// values below the vertex count, the cumulative area tables (finite, rising)
// and the names (terminated in the string section). Logs the first fault with
// `name` and answers false.
bool FxCheckModelData(const void* model, std::size_t size, const char* name);

// Accessors of checked model data. A mesh index not below the mesh count yields
// null, 0 or white; a null model likewise.
const std::uint32_t* FxModelSections(const void* model);  // the five section offsets
int FxModelMeshCount(const void* model);
const FxModelMesh* FxModelMeshEntry(const void* model, int mesh);
std::uint32_t FxModelMeshVertexCount(const void* model, int mesh);
std::uint32_t FxModelMeshVertexStride(const void* model, int mesh);
const void* FxModelMeshVertices(const void* model, int mesh);
std::uint32_t FxModelMeshIndexCount(const void* model, int mesh);
std::uint32_t FxModelMeshIndexSize(const void* model, int mesh);  // 2 or 4
const void* FxModelMeshIndices(const void* model, int mesh);
const float* FxModelMeshAreas(const void* model, int mesh);
const char* FxModelMeshName(const void* model, int mesh, int which);
void FxModelMeshColor(float out[4], const void* model, int mesh);
