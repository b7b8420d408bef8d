#pragma once
// The face-rig engine's host: meshes in system memory drawn with user-memory
// indexed triangle lists under fixed-function state, and the few device
// states a portrait draw needs (transforms, texture, blending, stencil). The
// engine never touches the device itself; every call takes the host record
// first. A host without a device keeps meshes but draws nothing.
#include <cstdint>

namespace gfx {
class Device;
class Texture;
}  // namespace gfx

// The portrait system's screen and device record: screen width W in pixels, a
// 16:9 height H from it, and the device the portraits draw through.
struct FaceRenderHost {
  std::int32_t screenWidth;
  std::int32_t screenHeight;
  void* api;  // no separate API object on this platform
  gfx::Device* device;
};
using PortraitDeviceInfo = FaceRenderHost;

// A heap cell holding one device texture.
struct TextureBox {
  gfx::Texture* texture;
};

// Vertex: x, y, z, [colour ARGB], u, v.
inline constexpr std::uint32_t kHostFvfColour = 0x142;  // XYZ | DIFFUSE | TEX1
inline constexpr std::uint32_t kHostFvfPlain = 0x102;   // XYZ | TEX1
inline constexpr int kHostMaxVertices = 65536;          // 16-bit indices

struct HostMesh {
  std::int32_t columns;
  std::int32_t rows;
  std::int32_t vertexCount;
  std::int32_t indexCount;
  std::uint8_t colourFlag;
  std::uint8_t* vertices;
  std::uint16_t* indices;
  float* colours;  // vertexCount RGBA quadruples with the colour flag
  float tint[4];
};

int HostVertexStride(const HostMesh* mesh);
// alpha << 24 | red << 16 | green << 8 | blue of (r, g, b, a) x tint x 255, each
// channel truncated and held within 0..255.
std::uint32_t HostPackColour(const float rgba[4], const float tint[4]);

// Creation fails (null) when an array cannot be allocated or the vertices would
// not fit 16-bit indices.
HostMesh* HostCreateGridMesh(FaceRenderHost* host, int columns, int rows, int colourFlag);
HostMesh* HostCreateMesh(FaceRenderHost* host, int columns, int rows, int vertexCount, int indexCount, int colourFlag);
void HostFreeMesh(FaceRenderHost* host, HostMesh* mesh);
void HostSetMeshPositions(FaceRenderHost* host, HostMesh* mesh, const float* xyz);
std::uint8_t* HostGetMeshVertices(FaceRenderHost* host, HostMesh* mesh, int* stride);
void HostSetMeshIndices(FaceRenderHost* host, HostMesh* mesh, const std::uint16_t* indices);
// Stores u and 1 - v.
void HostSetMeshUVs(FaceRenderHost* host, HostMesh* mesh, const float* uv);
void HostSetMeshColours(FaceRenderHost* host, HostMesh* mesh, const float* rgba);
void HostSetMeshTint(FaceRenderHost* host, HostMesh* mesh, const float rgba[4]);
void HostBakeMeshColours(FaceRenderHost* host, HostMesh* mesh);

// Device side.
void HostSetTexture(FaceRenderHost* host, TextureBox* texture);
TextureBox* HostCurrentTexture();
void HostSetWorldMatrix(FaceRenderHost* host, const float matrix[16]);
void HostBeginDraw(FaceRenderHost* host, int x, int y, int w, int h);
void HostSetBlendMode(FaceRenderHost* host, int kind, float alphaRef);
void HostSetStencilMode(FaceRenderHost* host, int mode);
void HostDrawMesh(FaceRenderHost* host, HostMesh* mesh);
void HostDrawMeshIfTextured(FaceRenderHost* host, HostMesh* mesh);
// Notifications this host leaves empty.
void HostSetRegion(FaceRenderHost* host, int kind, int x, int y, int w, int h);
void HostSetTag(FaceRenderHost* host, int tag, const float* matrix);
void HostEndMeshVertices(FaceRenderHost* host);

// out = a x b (rows, row vectors); out may be a or b.
void HostMultiplyMatrix(const float a[16], float out[16], const float b[16]);
void SetIdentityMatrix44(float m[16]);
