// The host's meshes: system-memory vertex, index and colour arrays that the
// engine rewrites freely between draws. They come from the engine's allocator,
// so its hooks and their accounting see them.
#include <cstring>
#include <initializer_list>

#include "portrait/facerig/facerig.h"
#include "portrait/portrait_host.h"

namespace {

constexpr int kPositionBytes = 12;

void PutFloat(std::uint8_t* at, float v) { std::memcpy(at, &v, 4); }

// The stride follows the mesh's own colourFlag, so offsets stay right for both layouts; k is not
// range-checked and must lie below vertexCount.
std::uint8_t* Vertex(HostMesh* mesh, int k) {
  return mesh->vertices + static_cast<std::size_t>(k) * HostVertexStride(mesh);
}

// A coloured vertex holds its 4 packed colour bytes between the position and the UVs, which moves
// the UVs from byte 12 to byte 16.
int UvOffset(const HostMesh* mesh) { return mesh->colourFlag ? 16 : 12; }

std::uint32_t Channel(float value) {
  // Held within a byte: a product above 1 (or below 0) would otherwise wrap
  // into another colour.
  const float scaled = value * 255.0f;
  // Written as a negated test so that a NaN also ends up as 0 and never reaches the integer cast.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  // The fraction is cut off, not rounded: 0.5 gives 127.5 and is stored as 127.
  return static_cast<std::uint32_t>(scaled);
}

// Sets the float colours and their packed copy together, so the two agree without a bake while the
// tint is still all ones.
void SetWhite(HostMesh* mesh) {
  if (!mesh->colourFlag) return;
  for (int k = 0; k < mesh->vertexCount; ++k) {
    float* c = mesh->colours + 4 * k;
    c[0] = c[1] = c[2] = c[3] = 1.0f;
    const std::uint32_t white = 0xFFFFFFFFu;
    std::memcpy(Vertex(mesh, k) + kPositionBytes, &white, 4);
  }
}

}  // namespace

int HostVertexStride(const HostMesh* mesh) { return mesh && mesh->colourFlag ? 24 : 20; }

std::uint32_t HostPackColour(const float rgba[4], const float tint[4]) {
  const std::uint32_t r = Channel(rgba[0] * tint[0]), g = Channel(rgba[1] * tint[1]);
  const std::uint32_t b = Channel(rgba[2] * tint[2]), a = Channel(rgba[3] * tint[3]);
  // Alpha goes in the top byte, then red, green and blue: (1, 0.5, 0, 1) with a tint of ones packs
  // to 0xFFFF7F00.
  return a << 24 | r << 16 | g << 8 | b;
}

HostMesh* HostCreateMesh(FaceRenderHost*, int columns, int rows, int vertexCount, int indexCount, int colourFlag) {
  if (vertexCount < 0 || vertexCount > kHostMaxVertices || indexCount < 0) return nullptr;
  auto* mesh = static_cast<HostMesh*>(FaceRigAllocZeroed(1, sizeof(HostMesh)));
  if (!mesh) return nullptr;
  mesh->columns = columns;
  mesh->rows = rows;
  mesh->vertexCount = vertexCount;
  mesh->indexCount = indexCount;
  // Must be set before the stride is asked for below, since the flag decides between 24 and 20
  // bytes a vertex.
  mesh->colourFlag = colourFlag ? 1 : 0;
  for (float& t : mesh->tint) t = 1.0f;
  const int stride = HostVertexStride(mesh);
  // A count of 0 still asks for one element, so that a null result means a failed allocation and
  // not an empty mesh.
  mesh->vertices = static_cast<std::uint8_t*>(FaceRigAllocZeroed(vertexCount ? vertexCount : 1, stride));
  mesh->indices = static_cast<std::uint16_t*>(FaceRigAllocZeroed(indexCount ? indexCount : 1, 2));
  if (mesh->colourFlag)
    mesh->colours = static_cast<float*>(FaceRigAllocZeroed(vertexCount ? vertexCount : 1, 4 * sizeof(float)));
  if (!mesh->vertices || !mesh->indices || (mesh->colourFlag && !mesh->colours)) {
    // The struct came zeroed, so whichever arrays were not obtained are null pointers here, not
    // stray ones.
    HostFreeMesh(nullptr, mesh);
    return nullptr;
  }
  SetWhite(mesh);
  return mesh;
}

HostMesh* HostCreateGridMesh(FaceRenderHost* host, int c, int r, int colourFlag) {
  if (c < 1 || r < 1) return nullptr;
  // Multiplied in 64 bits so that a large grid is compared with the limit at its true size.
  const long long vertices = static_cast<long long>(c + 1) * (r + 1);
  if (vertices > kHostMaxVertices) return nullptr;
  HostMesh* mesh = HostCreateMesh(host, c, r, static_cast<int>(vertices), 6 * c * r, colourFlag);
  if (!mesh) return nullptr;
  const int uv = UvOffset(mesh);
  for (int i = 0; i <= r; ++i)
    for (int j = 0; j <= c; ++j) {
      std::uint8_t* v = Vertex(mesh, i * (c + 1) + j);
      // Positions span -1 to 1, with row 0 at the top: for c = 2 the columns fall at -1, 0 and 1.
      PutFloat(v, 2.0f * j / c - 1.0f);
      PutFloat(v + 4, 1.0f - 2.0f * i / r);
      PutFloat(v + 8, 0.0f);
      PutFloat(v + uv, static_cast<float>(j) / c);
      PutFloat(v + uv + 4, 1.0f - static_cast<float>(i) / r);
    }
  std::uint16_t* index = mesh->indices;
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j) {
      // a is a cell's upper left corner and b the one below it. With c = 2 and r = 1 the first
      // cell has a = 0 and b = 3, giving the triangles 0, 1, 3 and 1, 4, 3.
      const int a = i * (c + 1) + j, b = (i + 1) * (c + 1) + j;
      for (int v : {a, a + 1, b, a + 1, b + 1, b}) *index++ = static_cast<std::uint16_t>(v);
    }
  return mesh;
}

void HostFreeMesh(FaceRenderHost*, HostMesh* mesh) {
  if (!mesh) return;
  FaceRigFree(mesh->vertices);
  FaceRigFree(mesh->indices);
  FaceRigFree(mesh->colours);
  FaceRigFree(mesh);
}

void HostSetMeshPositions(FaceRenderHost*, HostMesh* mesh, const float* xyz) {
  if (!mesh || !xyz) return;
  for (int k = 0; k < mesh->vertexCount; ++k) std::memcpy(Vertex(mesh, k), xyz + 3 * k, kPositionBytes);
}

std::uint8_t* HostGetMeshVertices(FaceRenderHost*, HostMesh* mesh, int* stride) {
  if (stride) *stride = HostVertexStride(mesh);
  return mesh ? mesh->vertices : nullptr;
}

// The array must hold indexCount entries, the count fixed when the mesh was created.
void HostSetMeshIndices(FaceRenderHost*, HostMesh* mesh, const std::uint16_t* indices) {
  if (!mesh || !indices) return;
  std::memcpy(mesh->indices, indices, static_cast<std::size_t>(mesh->indexCount) * 2);
}

void HostSetMeshUVs(FaceRenderHost*, HostMesh* mesh, const float* uv) {
  if (!mesh || !uv) return;
  const int offset = UvOffset(mesh);
  for (int k = 0; k < mesh->vertexCount; ++k) {
    std::uint8_t* v = Vertex(mesh, k);
    PutFloat(v + offset, uv[2 * k]);
    // V is flipped on the way in, so 0.25 is stored as 0.75; the source array keeps its own
    // direction.
    PutFloat(v + offset + 4, 1.0f - uv[2 * k + 1]);
  }
}

// Packs from the untinted floats each time, so changing the tint again and again does not compound
// it.
void HostBakeMeshColours(FaceRenderHost*, HostMesh* mesh) {
  if (!mesh || !mesh->colourFlag) return;
  for (int k = 0; k < mesh->vertexCount; ++k) {
    const std::uint32_t packed = HostPackColour(mesh->colours + 4 * k, mesh->tint);
    std::memcpy(Vertex(mesh, k) + kPositionBytes, &packed, 4);
  }
}

void HostSetMeshColours(FaceRenderHost* host, HostMesh* mesh, const float* rgba) {
  if (!mesh || !rgba || !mesh->colourFlag) return;
  std::memcpy(mesh->colours, rgba, static_cast<std::size_t>(mesh->vertexCount) * 4 * sizeof(float));
  HostBakeMeshColours(host, mesh);
}

// The tint is stored even for a mesh without colours, where the bake then does nothing.
void HostSetMeshTint(FaceRenderHost* host, HostMesh* mesh, const float rgba[4]) {
  if (!mesh) return;
  std::memcpy(mesh->tint, rgba, sizeof mesh->tint);
  HostBakeMeshColours(host, mesh);
}

void HostSetRegion(FaceRenderHost*, int, int, int, int, int) {}
void HostSetTag(FaceRenderHost*, int, const float*) {}
void HostEndMeshVertices(FaceRenderHost*) {}

// The product is built in a local array, so out may be the same matrix as a or b.
void HostMultiplyMatrix(const float a[16], float out[16], const float b[16]) {
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
      r[4 * i + j] = sum;
    }
  std::memcpy(out, r, sizeof r);
}

void SetIdentityMatrix44(float m[16]) {
  // The diagonal of a 4 by 4 matrix sits at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}
