#pragma once
// What a device backend implements. The executor thread is the only caller of
// every method, so a backend needs no locks of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace gfx {

enum class ShaderStage : std::uint8_t { Vertex = 0, Pixel = 1 };

// Render target 0 names the back buffer with this texture id.
inline constexpr std::uint32_t kBackBufferId = 0xFFFFFFFFu;

class Backend {
 public:
  virtual ~Backend() = default;
  // Called on the executor thread before anything else; false = the device cannot exist.
  virtual bool Init(const PresentParameters& params, std::string* error) = 0;
  virtual std::string Description() = 0;
  // Asked once, right after a successful Init.
  virtual DeviceCaps Caps() { return DeviceCaps{64.0f, kRenderTargetCount, kPixelSamplerCount, kVertexSamplerCount}; }

  virtual void CreateBuffer(std::uint32_t id, std::uint32_t size, bool dynamic, bool index, bool index32) = 0;
  virtual void UpdateBuffer(std::uint32_t id, std::uint32_t offset, const std::uint8_t* data, std::uint32_t size,
                            bool discard) = 0;
  virtual void CreateTexture(std::uint32_t id, std::uint32_t w, std::uint32_t h, std::uint32_t levels, Format format,
                             std::uint32_t usage) = 0;
  virtual void UpdateTexture(std::uint32_t id, std::uint32_t level, const std::uint8_t* data, std::uint32_t size) = 0;
  virtual void CreateDeclaration(std::uint32_t id, const VertexElement* elements, std::uint32_t count) = 0;
  virtual bool CompileShader(std::uint32_t id, ShaderStage stage, const char* source, std::uint32_t size,
                             std::string* error) = 0;
  virtual void Destroy(std::uint32_t id) = 0;

  virtual void SetRenderState(RenderState state, std::uint32_t value) = 0;
  virtual void SetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t value) = 0;
  virtual void SetTexture(std::uint32_t sampler, std::uint32_t id) = 0;
  virtual void SetTransform(TransformState which, const float* m) = 0;
  virtual void SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value) = 0;
  // 0 = the declaration is the vertex input.
  virtual void SetFvf(std::uint32_t fvf) = 0;
  virtual void SetStreamSource(std::uint32_t stream, std::uint32_t id, std::uint32_t offset, std::uint32_t stride) = 0;
  virtual void SetIndices(std::uint32_t id) = 0;
  virtual void SetDeclaration(std::uint32_t id) = 0;
  virtual void SetShader(ShaderStage stage, std::uint32_t id) = 0;
  virtual void SetConstants(ShaderStage stage, std::uint32_t start, const float* data, std::uint32_t count) = 0;
  // Colour target 0-3; id 0 = none; kBackBufferId = the back buffer.
  virtual void SetRenderTarget(std::uint32_t index, std::uint32_t texture_id, std::uint32_t level) = 0;
  virtual void SetDepthStencil(std::uint32_t texture_id) = 0;
  virtual void SetViewport(const Viewport& vp) = 0;
  virtual void SetScissorRect(const Rect& r) = 0;
  // Copies a rectangle of one colour surface (level 0 of a target texture, or
  // the back buffer) into a rectangle of another, scaled with point or
  // linear filtering. The device checked both rectangles.
  virtual void StretchRect(std::uint32_t, const Rect&, std::uint32_t, const Rect&, TextureFilter) {}
  virtual void Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) = 0;
  virtual void Draw(PrimitiveType type, std::uint32_t start_vertex, std::uint32_t count) = 0;
  virtual void DrawIndexed(PrimitiveType type, std::int32_t base_vertex, std::uint32_t min_index,
                           std::uint32_t num_vertices, std::uint32_t start_index, std::uint32_t count) = 0;
  // An indexed draw from copies the device made: vertices 0 .. min_index +
  // num_vertices - 1 (`vertex_bytes` bytes, `stride` each), then the
  // primitives' 16-bit indices, unaligned.
  virtual void DrawIndexedUser(PrimitiveType type, std::uint32_t min_index, std::uint32_t num_vertices,
                               std::uint32_t count, const std::uint8_t* vertices, std::uint32_t vertex_bytes,
                               std::uint32_t stride, const std::uint8_t* indices) = 0;
  virtual void BeginScene() = 0;
  virtual void EndScene() = 0;
  virtual Result Present() = 0;
  virtual Result Reset(const PresentParameters& params) = 0;
  virtual Result ReadSurface(std::uint32_t texture_id, std::uint32_t level, std::vector<std::uint32_t>* argb,
                             std::uint32_t* w, std::uint32_t* h) = 0;
  virtual std::vector<std::string> TakeLog() { return {}; }
  virtual BackendCounters TakeCounters() { return {}; }
};

std::unique_ptr<Backend> MakeRecordingBackend();
// window: the window the context is made for (null = surfaceless).
std::unique_ptr<Backend> MakeGlBackend(void* window);

// Primitive count -> vertex or index count for a primitive type (0 for a bad type).
std::uint32_t PrimitiveVertexCount(PrimitiveType type, std::uint32_t primitives);

}  // namespace gfx
