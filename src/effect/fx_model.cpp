/*
 * Checks a model block against its own size and then hands out pointers into it without copying.
 * The check takes the header, the section offsets and the mesh table in turn, then each mesh's
 * vertices, indices, areas and names, and stops at the first fault. The per-mesh accessors go
 * through one entry lookup, which turns away null models and bad mesh numbers, and then add a
 * section offset and a mesh offset to the start of the block. They do not range-check those
 * offsets, so a block must pass the check before they are used.
 */
#include "effect/fx_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "core/byte_reader.h"

namespace {

constexpr const char* kTag = "effect";

const FxModelHeader* Head(const void* model) { return static_cast<const FxModelHeader*>(model); }

// Copies the bytes out because the check sets no alignment rule for index data, so an index may
// start at an odd address.
std::uint32_t IndexAt(const std::uint8_t* p, std::uint32_t size, std::uint32_t i) {
  if (size == 2) {
    std::uint16_t v;
    std::memcpy(&v, p + 2 * std::size_t(i), 2);
    return v;
  }
  std::uint32_t v;
  std::memcpy(&v, p + 4 * std::size_t(i), 4);
  return v;
}

}  // namespace

bool FxCheckModelData(const void* model, std::size_t size, const char* name) {
  if (!name) name = "?";
  auto fail = [&](const char* what, unsigned a, unsigned b) {
    LOG_ERROR(kTag, "model \"%s\" refused: %s (%u, %u)", name, what, a, b);
    return false;
  };
  // The size is tested before the header is copied, so a short block is not read past its end.
  if (!model || size < sizeof(FxModelHeader)) return fail("shorter than its header", unsigned(size), 0);
  FxModelHeader h;
  std::memcpy(&h, model, sizeof h);
  // This order fixes the numbers used with `ends`: 0 strings, 1 meshes, 2 indices, 3 vertices, 4
  // areas.
  const std::uint32_t sections[5] = {h.strings, h.meshes, h.indices, h.vertices, h.areas};
  // Each section runs to the next section that starts after it, or to the end.
  std::size_t ends[5];
  // The sections may lie in any order. With size 1000 and offsets 52, 100, 400, 200, 900 the ends
  // become 100, 200, 900, 400, 1000. Sections that share an offset also share an end, since only a
  // strictly greater offset counts.
  for (int s = 0; s < 5; ++s) {
    // An offset equal to the size passes and gives an empty section.
    if (sections[s] < sizeof(FxModelHeader) || sections[s] > size)
      return fail("section outside the data", s, sections[s]);
    ends[s] = size;
    for (int o = 0; o < 5; ++o)
      if (sections[o] > sections[s]) ends[s] = std::min<std::size_t>(ends[s], sections[o]);
  }
  const auto* p = static_cast<const std::uint8_t*>(model);
  // The mesh table and the area tables are read as 32-bit records.
  if (reinterpret_cast<std::uintptr_t>(model) % 4 != 0 || h.meshes % 4 != 0)
    return fail("mesh table is not 4-byte aligned", h.meshes, 0);
  if (!ArrayInside(ends[1], h.meshes, h.mesh_count, sizeof(FxModelMesh)))
    return fail("mesh table runs past its section", h.mesh_count, h.meshes);
  for (unsigned m = 0; m < h.mesh_count; ++m) {
    FxModelMesh e;
    std::memcpy(&e, p + h.meshes + sizeof(FxModelMesh) * m, sizeof e);
    // The normal's three floats fill bytes 16 to 27, so 28 is the least stride that holds them.
    if (e.vertex_stride < kFxModelMinVertexStride || e.vertex_stride % 4 != 0)
      return fail("vertex stride", m, e.vertex_stride);
    // Summed in 64 bits because two 32-bit offsets could wrap to a small value that looks valid.
    // Comparing with the section end first makes the later narrowing to size_t lossless.
    const std::uint64_t vertices = std::uint64_t(h.vertices) + e.vertex_offset;
    if (vertices > ends[3] || !ArrayInside(ends[3], std::size_t(vertices), e.vertex_count, e.vertex_stride))
      return fail("vertices run past the vertex section", m, e.vertex_count);
    if (e.index_count % 3 != 0) return fail("index count is not whole triangles", m, e.index_count);
    // The index width is not stored but follows from the vertex count: 65535 vertices use 2 bytes,
    // 65536 use 4. FxModelMeshIndexSize has to apply the same limit.
    const std::uint32_t index_size = e.vertex_count <= 65535 ? 2 : 4;
    const std::uint64_t indices = std::uint64_t(h.indices) + e.index_offset;
    if (indices > ends[2] || !ArrayInside(ends[2], std::size_t(indices), e.index_count, index_size))
      return fail("indices run past the index section", m, e.index_count);
    // A mesh without vertices passes only if it has no indices either, since no index is below
    // zero.
    for (std::uint32_t i = 0; i < e.index_count; ++i)
      if (IndexAt(p + indices, index_size, i) >= e.vertex_count)
        return fail("index not below the vertex count", m, IndexAt(p + indices, index_size, i));
    const std::uint32_t triangles = e.index_count / 3;
    if (!std::isfinite(e.surface_area) || e.surface_area < 0.0f) return fail("surface area", m, 0);
    if (triangles > 0) {
      const std::uint64_t areas = std::uint64_t(h.areas) + e.area_offset;
      if (areas % 4 != 0) return fail("area table is not 4-byte aligned", m, e.area_offset);
      if (areas > ends[4] || !ArrayInside(ends[4], std::size_t(areas), triangles, 4))
        return fail("area table runs past its section", m, triangles);
      float last = 0.0f;
      for (std::uint32_t t = 0; t < triangles; ++t) {
        float a;
        std::memcpy(&a, p + areas + 4 * std::size_t(t), 4);
        // Equal neighbours pass, so triangles of zero area are allowed: 0, 1.5, 1.5, 4 is
        // accepted, while 0, 1.5, 1 is refused at the third entry.
        if (!std::isfinite(a) || a < last) return fail("area table is not rising", m, t);
        last = a;
      }
    }
    for (int n = 0; n < 2; ++n) {
      if (e.name[n] == kFxNoModelName) continue;
      const std::uint64_t at = std::uint64_t(h.strings) + e.name[n];
      // An offset at or past the section end is refused first, because the remaining length would
      // otherwise wrap below zero.
      if (at >= ends[0] || BoundedStrLen(p + at, ends[0] - std::size_t(at)) < 0)
        return fail("name is not terminated in the string section", m, e.name[n]);
    }
  }
  return true;
}

// The five offsets are adjacent in the header, so the address of the first serves as an array of
// all five.
const std::uint32_t* FxModelSections(const void* model) { return model ? &Head(model)->strings : nullptr; }

int FxModelMeshCount(const void* model) { return model ? Head(model)->mesh_count : 0; }

const FxModelMesh* FxModelMeshEntry(const void* model, int mesh) {
  if (!model || mesh < 0 || mesh >= FxModelMeshCount(model)) return nullptr;
  return reinterpret_cast<const FxModelMesh*>(static_cast<const std::uint8_t*>(model) + Head(model)->meshes) + mesh;
}

std::uint32_t FxModelMeshVertexCount(const void* model, int mesh) {
  const FxModelMesh* e = FxModelMeshEntry(model, mesh);
  return e ? e->vertex_count : 0;
}
std::uint32_t FxModelMeshVertexStride(const void* model, int mesh) {
  const FxModelMesh* e = FxModelMeshEntry(model, mesh);
  return e ? e->vertex_stride : 0;
}
const void* FxModelMeshVertices(const void* model, int mesh) {
  const FxModelMesh* e = FxModelMeshEntry(model, mesh);
  return e ? static_cast<const std::uint8_t*>(model) + Head(model)->vertices + e->vertex_offset : nullptr;
}
std::uint32_t FxModelMeshIndexCount(const void* model, int mesh) {
  const FxModelMesh* e = FxModelMeshEntry(model, mesh);
  return e ? e->index_count : 0;
}
std::uint32_t FxModelMeshIndexSize(const void* model, int mesh) {
  const FxModelMesh* e = FxModelMeshEntry(model, mesh);
  if (!e) return 0;
  return e->vertex_count <= 65535 ? 2 : 4;
}
const void* FxModelMeshIndices(const void* model, int mesh) {
  const FxModelMesh* e = FxModelMeshEntry(model, mesh);
  return e ? static_cast<const std::uint8_t*>(model) + Head(model)->indices + e->index_offset : nullptr;
}
// A mesh without a whole triangle gets null because the check does not look at its area offset.
const float* FxModelMeshAreas(const void* model, int mesh) {
  const FxModelMesh* e = FxModelMeshEntry(model, mesh);
  if (!e || e->index_count < 3) return nullptr;
  return reinterpret_cast<const float*>(static_cast<const std::uint8_t*>(model) + Head(model)->areas + e->area_offset);
}
const char* FxModelMeshName(const void* model, int mesh, int which) {
  const FxModelMesh* e = FxModelMeshEntry(model, mesh);
  if (!e || which < 0 || which > 1 || e->name[which] == kFxNoModelName) return nullptr;
  return reinterpret_cast<const char*>(model) + Head(model)->strings + e->name[which];
}
void FxModelMeshColor(float out[4], const void* model, int mesh) {
  const FxModelMesh* e = FxModelMeshEntry(model, mesh);
  for (int i = 0; i < 4; ++i) out[i] = e ? e->colour[i] * (1.0f / 255.0f) : 1.0f;
}
