#pragma once
// Our rendering device: the operations, states and rules the game's drawing code
// was written against (resources with reference counts, lock/unlock with the
// discard rule, render/sampler states by number, render targets, lost/reset),
// independent of the graphics library underneath.
//
// Threads: every call may come from any thread. The device serialises calls on
// one mutex and turns them into commands for a backend; one executor thread owns
// the backend (and with it the OpenGL context) and runs the commands in order.
// Creation calls return their object at once; calls that need an answer from
// the backend (shader compilation, Present, reading pixels) wait for the
// executor. See docs/architecture.md, "Rendering device and threads".
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace gfx {

class Backend;
class Device;
struct DeviceCore;

enum class ResourceKind : std::uint8_t {
  VertexBuffer,
  IndexBuffer,
  Texture,
  Surface,
  VertexDeclaration,
  VertexShader,
  PixelShader,
};

// Reference-counted device object. Release() at zero destroys it.
class Resource {
 public:
  Resource(const Resource&) = delete;
  Resource& operator=(const Resource&) = delete;
  std::uint32_t AddRef();
  std::uint32_t Release();
  std::uint32_t id() const { return id_; }
  ResourceKind kind() const { return kind_; }
  Pool pool() const { return pool_; }

 protected:
  Resource(std::shared_ptr<DeviceCore> core, ResourceKind kind, Pool pool);
  virtual ~Resource();
  std::shared_ptr<DeviceCore> core_;

 private:
  std::atomic<std::uint32_t> refs_{1};
  std::uint32_t id_;
  ResourceKind kind_;
  Pool pool_;
  friend class Device;
};

class Buffer : public Resource {
 public:
  // Lock `size` bytes at `offset` (size 0 = to the end). DISCARD is valid only on
  // dynamic buffers; a range outside the buffer is refused.
  Result Lock(std::uint32_t offset, std::uint32_t size, void** out, std::uint32_t flags);
  Result Unlock();
  std::uint32_t size() const { return size_; }
  std::uint32_t usage() const { return usage_; }
  Format index_format() const { return index_format_; }

 protected:
  Buffer(std::shared_ptr<DeviceCore> core, ResourceKind kind, std::uint32_t size, std::uint32_t usage, Pool pool,
         Format index_format);

 private:
  std::vector<std::uint8_t> shadow_;
  std::uint32_t size_, usage_;
  Format index_format_;
  bool locked_ = false;
  std::uint32_t lock_offset_ = 0, lock_size_ = 0, lock_flags_ = 0;
  friend class Device;
};
class VertexBuffer final : public Buffer {
  using Buffer::Buffer;
  friend class Device;
};
class IndexBuffer final : public Buffer {
  using Buffer::Buffer;
  friend class Device;
};

class Texture;

// One level of a texture, or the back buffer.
class Surface final : public Resource {
 public:
  ~Surface() override;
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  Format format() const { return format_; }
  bool is_back_buffer() const { return texture_ == nullptr; }
  Texture* texture() const { return texture_; }
  std::uint32_t level() const { return level_; }

 private:
  Surface(std::shared_ptr<DeviceCore> core, Texture* texture, std::uint32_t level, std::uint32_t w, std::uint32_t h,
          Format format, Pool pool);
  Texture* texture_;  // references to the surface are references to its texture
  std::uint32_t level_, width_, height_;
  Format format_;
  friend class Device;
  friend class Texture;
  friend class Resource;
};

struct LockedRect {
  std::int32_t pitch;
  void* bits;
};

class Texture final : public Resource {
 public:
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t levels() const { return levels_; }
  Format format() const { return format_; }
  std::uint32_t usage() const { return usage_; }
  // The level's surface with a reference of its own (null for a bad level).
  Result GetSurfaceLevel(std::uint32_t level, Surface** out);
  // Only textures that are not render or depth targets can be locked; the whole
  // level is sent to the device at unlock. A level holds zeros until written,
  // unless its first lock is a kLockDiscard one: that lock promises to write
  // the whole level, so its bytes are not cleared first.
  Result LockRect(std::uint32_t level, LockedRect* out, std::uint32_t flags);
  Result UnlockRect(std::uint32_t level);

 private:
  Texture(std::shared_ptr<DeviceCore> core, std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t usage,
          Format format, Pool pool);
  std::size_t LevelBytes(std::uint32_t level) const;
  std::uint32_t width_, height_, levels_, usage_;
  Format format_;
  // Each level's bytes, made at its first lock; never resized after.
  std::vector<std::unique_ptr<std::uint8_t[]>> level_data_;
  std::vector<std::unique_ptr<Surface>> surfaces_;
  int locked_level_ = -1;
  friend class Device;
};

class VertexDeclaration final : public Resource {
 public:
  const std::vector<VertexElement>& elements() const { return elements_; }

 private:
  VertexDeclaration(std::shared_ptr<DeviceCore> core, std::vector<VertexElement> elements);
  std::vector<VertexElement> elements_;
  friend class Device;
};

// Shader "byte code" is GLSL text in our own convention (see shader_convention.h).
class Shader final : public Resource {
 private:
  Shader(std::shared_ptr<DeviceCore> core, ResourceKind kind);
  friend class Device;
};

enum class BackendKind { Recording, GlSurfaceless, GlWindow };

struct DeviceDesc {
  BackendKind backend = BackendKind::Recording;
  DeviceType type = DeviceType::Hal;
  std::uint32_t behaviour = kCreateHardwareVertexProcessing | kCreateMultithreaded;
  void* window = nullptr;  // the window for BackendKind::GlWindow
  PresentParameters present;
};

class Device {
 public:
  // Creates the device and starts its executor; null (with a logged reason) on failure.
  static std::unique_ptr<Device> Create(const DeviceDesc& desc, Result* result = nullptr);
  // The same on a backend the caller made (desc.backend is not used): tests
  // stand in drivers that misbehave.
  static std::unique_ptr<Device> CreateWithBackend(const DeviceDesc& desc, std::unique_ptr<Backend> backend,
                                                   Result* result = nullptr);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Resources.
  Result CreateVertexBuffer(std::uint32_t size, std::uint32_t usage, Pool pool, VertexBuffer** out);
  Result CreateIndexBuffer(std::uint32_t size, std::uint32_t usage, Format format, Pool pool, IndexBuffer** out);
  Result CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t usage, Format format,
                       Pool pool, Texture** out);
  Result CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** out);
  Result CreateVertexShader(const char* code, std::size_t size, Shader** out);
  Result CreatePixelShader(const char* code, std::size_t size, Shader** out);

  // States.
  Result SetRenderState(RenderState state, std::uint32_t value);
  std::uint32_t GetRenderState(RenderState state) const;
  Result SetSamplerState(std::uint32_t sampler, SamplerState type, std::uint32_t value);
  Result SetTexture(std::uint32_t sampler, Texture* texture);
  // World, view and projection for drawing without shaders: row-vector
  // matrices (v * M), 16 floats row by row. Other transforms are refused.
  Result SetTransform(TransformState which, const float matrix[16]);
  Result SetStreamSource(std::uint32_t stream, VertexBuffer* vb, std::uint32_t offset, std::uint32_t stride);
  Result SetIndices(IndexBuffer* ib);
  // A declaration replaces a flexible vertex format that was set.
  Result SetVertexDeclaration(VertexDeclaration* decl);
  Result SetVertexShader(Shader* vs);
  Result SetPixelShader(Shader* ps);
  // The bound shaders (null when none). These getters add no reference: the
  // object lives as long as something else holds it.
  Result GetVertexShader(Shader** out) const;
  Result GetPixelShader(Shader** out) const;

  // Fixed function: drawing with neither shader bound. The device draws
  //  - a flexible vertex format kFvfXyzDiffuseTex1 or kFvfXyzTex1 (SetFVF),
  //    position through world x view x projection, diffuse colour 1 (white
  //    without a colour in the vertex);
  //  - lighting off; CLIPPING, COLORVERTEX and DIFFUSEMATERIALSOURCE are
  //    accepted (they change nothing with lighting off);
  //  - texture stages from 0 up to the first whose colour operation is
  //    DISABLE (at most 4 stages): colour and alpha operations SELECTARG1,
  //    SELECTARG2 or MODULATE on DIFFUSE, CURRENT, TEXTURE (coordinate set 0)
  //    or CONSTANT (the stage's CONSTANT colour), without modifiers, result
  //    in CURRENT. A stage without a texture reads TEXTURE as opaque white.
  // Blending, alpha test, depth, stencil, culling, samplers and viewport
  // apply as with shaders. A draw with any other set-up is refused (invalid
  // call) and logged.
  Result SetTextureStageState(std::uint32_t stage, TextureStageState type, std::uint32_t value);
  std::uint32_t GetTextureStageState(std::uint32_t stage, TextureStageState type) const;
  // 0 returns the vertex input to the bound declaration; formats other than
  // the two above are refused.
  Result SetFVF(std::uint32_t fvf);
  Result GetFVF(std::uint32_t* out) const;
  Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count);
  Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count);
  // Render target 0 is the back buffer or a target texture's surface (it sets
  // the viewport and scissor to the whole target); 1-3 are further target
  // textures a pixel shader writes as dx_Color1..3, or none.
  Result SetRenderTarget(std::uint32_t index, Surface* surface);
  Result GetRenderTarget(std::uint32_t index, Surface** out);  // adds a reference
  Result SetDepthStencilSurface(Surface* surface);
  Result GetDepthStencilSurface(Surface** out);  // adds a reference; not found when none
  Result SetViewport(const Viewport& vp);
  Viewport GetViewport() const;
  Result SetScissorRect(const Rect& rect);
  Result Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil);
  // Copies `source_rect` of one colour surface (the back buffer or a target
  // texture's) into `dest_rect` of another, scaled with point filtering
  // (None, Point) or linear filtering; null rectangles are whole surfaces.
  // Depth surfaces, a surface onto itself and rectangles outside their
  // surface are refused. Render states and bindings are left as they were.
  Result StretchRect(Surface* source, const Rect* source_rect, Surface* dest, const Rect* dest_rect,
                     TextureFilter filter);

  // Drawing: both shaders bound, or neither (fixed function, above). A draw
  // with only one of them is skipped with a logged error.
  Result DrawPrimitive(PrimitiveType type, std::uint32_t start_vertex, std::uint32_t primitive_count);
  Result DrawIndexedPrimitive(PrimitiveType type, std::int32_t base_vertex, std::uint32_t min_index,
                              std::uint32_t num_vertices, std::uint32_t start_index, std::uint32_t primitive_count);
  // An indexed draw from the caller's memory: `index_data` holds the
  // primitives' 16-bit indices (Index16 only), each within min_vertex_index ..
  // min_vertex_index + num_vertices - 1 of `vertex_data` (vertices of
  // `vertex_stride` bytes, counted from its start). Both are copied before the
  // call returns. Afterwards stream 0 and the index buffer are none.
  Result DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t min_vertex_index, std::uint32_t num_vertices,
                                std::uint32_t primitive_count, const void* index_data, Format index_format,
                                const void* vertex_data, std::uint32_t vertex_stride);

  // What the device can do (the same for its whole life).
  Result GetDeviceCaps(DeviceCaps* out) const;

  // Frame and device life.
  Result BeginScene();
  Result EndScene();
  Result Present();
  Result TestCooperativeLevel();
  // Reset refuses while default-pool resources (or extra back-buffer references) live.
  Result Reset(const PresentParameters& params);
  const PresentParameters& present_parameters() const;

  // Waits until every call made so far has reached the backend.
  void Finish();

  // Reads a surface as 32-bit ARGB, rows from the top (tests and screenshots).
  Result ReadSurface(Surface* surface, std::vector<std::uint32_t>* argb);
  // Text log of the recording backend since the last call (empty for other backends).
  std::vector<std::string> TakeRecording();
  // What the backend sent to the graphics library since the last call (zero
  // for backends that keep no count).
  BackendCounters TakeBackendCounters();
  std::string BackendDescription();

  // Test hooks: make the device lost; `resettable` lets TestCooperativeLevel
  // answer "not reset" instead of "lost".
  void SimulateDeviceLoss(bool resettable);
  void SetDeviceResettable(bool resettable);
  // Test hook: from the calls made after it on, clears, draws and copies
  // between surfaces reach the backend only while `skip` is false. Everything
  // else (resources, state, present, reads) still does, in order, so a test
  // that reads no picture of some frames spares the driver drawing them.
  void SkipDraws(bool skip);
  // Number of live default-pool resources (reset blockers).
  std::uint32_t DefaultPoolCount() const;

 private:
  explicit Device(std::shared_ptr<DeviceCore> core);
  std::shared_ptr<DeviceCore> core_;
};

// Attribute names a vertex shader declares for each (usage, usage index) that
// a declaration can feed, e.g. "in_POSITION0", "in_TEXCOORD1"; -1 when unsupported.
int AttributeLocation(DeclUsage usage, std::uint32_t index);
const char* AttributeName(int location);
inline constexpr int kAttributeCount = 16;

}  // namespace gfx
