#pragma once
// The effect renderer's render context: the device, a requested and an applied
// draw state, and the four lists of GPU objects that instances share (vertex
// buffers, index buffers, texture references, shader programs), each object
// keyed and reference-counted.
#include <cstdint>

#include "effect/fx_services.h"

namespace gfx {
class Device;
class Texture;
class VertexBuffer;
class IndexBuffer;
class Shader;
class VertexDeclaration;
struct VertexElement;
}  // namespace gfx

struct FxRenderContext;
struct FxGpuBuffer;
struct FxGpuIndexBuffer;
struct FxGpuProgram;

// The per-draw block (what the next draw wants, and what the device last got).
struct FxDrawState {
  std::uint32_t vertex_count;
  std::uint32_t index_count;
  FxGpuBuffer* vertex_buffer;
  std::uint32_t vertex_stride;
  std::uint32_t vertex_offset;
  std::uint32_t vertex_copy;  // 0 or 1
  FxGpuIndexBuffer* index_buffer;
  std::uint32_t index_width;  // 2 for mesh draws, else 0; kept, not applied
  std::uint32_t base_vertex;
  FxGpuProgram* program;
  const float* vertex_constants;
  const float* spare_constants;
  const float* pixel_constants;
  std::uint32_t vertex_constant_bytes;
  std::uint32_t spare_constant_bytes;
  std::uint32_t pixel_constant_bytes;
  gfx::Texture* stage_texture[3];
  std::uint32_t stage_address[3];  // 0 clamp, 1 wrap, other mirror
  std::uint32_t stage_filter[3];   // 0 point, other linear
  std::uint32_t primitive;         // 0 point list, 1 triangle list, 2 triangle strip
  std::uint32_t fill;              // 0 solid, other wireframe
  std::uint32_t cull;              // 0 none, 1 clockwise, other counter-clockwise
  std::uint32_t blend;
  std::uint32_t depth_test;
  std::uint32_t alpha_test;
  float alpha_reference;
  std::uint8_t depth_write;
};

// Head shared by every GPU object.
struct FxGpuHead {
  FxRingLink link;
  FxRenderContext* context;
  std::uint32_t key;
  std::uint32_t count;  // resource items pointing at the object
  void* handle;         // texture references: the host's handle
};

struct FxGpuBuffer {
  FxGpuHead head;
  gfx::VertexBuffer* copies[2];
  std::uint32_t size;
  std::uint8_t is_static;  // 1: one copy filled from bytes; 0: two dynamic copies
};
struct FxGpuIndexBuffer {
  FxGpuHead head;
  gfx::IndexBuffer* buffer;
  std::uint32_t length;
};
struct FxGpuTextureRef {
  FxGpuHead head;
  gfx::Texture* texture;  // the host's; no device reference is taken
};
struct FxGpuProgram {
  FxGpuHead head;
  gfx::Shader* vertex_shader;
  gfx::Shader* pixel_shader;
  gfx::VertexDeclaration* declaration;
};

// What a program is made from (the shader pack fills it).
struct FxProgramDesc {
  std::uint32_t key;  // (vertex shader index << 16) | (pixel shader index & 0xffff)
  const char* vertex_code;
  std::uint32_t vertex_bytes;
  const char* pixel_code;
  std::uint32_t pixel_bytes;
  const gfx::VertexElement* elements;  // ended as the device expects
};

struct FxRenderContext {
  FxAllocatorBase* allocator;
  gfx::Device* device;
  FxDrawState requested;
  FxDrawState applied;
  std::uint8_t applied_valid;
  std::uint8_t own_scene;  // 1 while a scene begun by the frame bracket is open
  FxRingLink buffers;
  FxRingLink index_buffers;
  FxRingLink textures;
  FxRingLink programs;
};

// Null when the allocation fails.
FxRenderContext* FxCreateRenderContext(FxAllocatorBase* allocator);
// Clears both draw states and the applied-valid byte, stores the device; false without one.
bool FxRenderContextAttach(FxRenderContext* context, gfx::Device* device);
// Null-safe. Destroys every object still listed (the context owns them; an
// object some instance still counts is logged), then frees the context.
void FxDestroyRenderContext(FxRenderContext* context);
// Forgets the applied state and begins a scene unless the device is already in
// one (the game's frame owns that scene); the end closes only a scene the begin
// opened.
void FxRenderContextBeginFrame(FxRenderContext* context);
void FxRenderContextEndFrame(FxRenderContext* context);
void FxRenderContextResetFrame(FxRenderContext* context);

// Setters of the requested state.
void FxSetVertexStream(FxRenderContext* c, FxGpuBuffer* buffer, std::uint32_t offset, std::uint32_t copy);
void FxSetVertexStride(FxRenderContext* c, std::uint32_t stride);
void FxSetVertexCount(FxRenderContext* c, std::uint32_t count);
void FxSetIndexStream(FxRenderContext* c, FxGpuIndexBuffer* buffer, std::uint32_t base_vertex);
void FxSetIndexWidth(FxRenderContext* c, std::uint32_t width);
void FxSetIndexCount(FxRenderContext* c, std::uint32_t count);
void FxSetPrimitive(FxRenderContext* c, std::uint32_t primitive);
void FxSetProgram(FxRenderContext* c, FxGpuProgram* program);
void FxSetVertexConstants(FxRenderContext* c, const float* block, std::uint32_t bytes);
void FxSetSpareConstants(FxRenderContext* c, const float* block, std::uint32_t bytes);
void FxSetPixelConstants(FxRenderContext* c, const float* block, std::uint32_t bytes);
void FxSetStageTexture(FxRenderContext* c, gfx::Texture* texture, int stage);
void FxSetStageAddress(FxRenderContext* c, std::uint32_t code, int stage);
void FxSetStageFilter(FxRenderContext* c, std::uint32_t code, int stage);
void FxSetFillMode(FxRenderContext* c, std::uint32_t mode);
void FxSetCullMode(FxRenderContext* c, std::uint32_t mode);
void FxSetBlendMode(FxRenderContext* c, std::uint32_t mode);
void FxSetDepthTest(FxRenderContext* c, std::uint32_t mode);
void FxSetDepthWrite(FxRenderContext* c, std::uint8_t on);
void FxSetAlphaTest(FxRenderContext* c, std::uint32_t mode, float reference);

// GPU objects. Each creation links the object at the tail of its list with
// count 1, or releases what it made and answers null.
FxGpuBuffer* FxCreateStaticVertexBuffer(FxRenderContext* c, std::uint32_t key, std::uint32_t length, const void* bytes);
FxGpuBuffer* FxCreateDynamicVertexBuffer(FxRenderContext* c, std::uint32_t key, std::uint32_t size);
FxGpuIndexBuffer* FxCreateIndexBuffer(FxRenderContext* c, std::uint32_t key, std::uint32_t count, std::uint32_t width,
                                      const void* indices);
FxGpuTextureRef* FxCreateTextureRef(FxRenderContext* c, std::uint32_t key, gfx::Texture* texture);
FxGpuProgram* FxCreateProgram(FxRenderContext* c, const FxProgramDesc& desc);
// Locks copy 0 or 1 whole (discarding a dynamic copy); null when missing or refused.
void* FxGpuBufferLock(FxGpuBuffer* buffer, int copy);
void FxGpuBufferUnlock(FxGpuBuffer* buffer, int copy);
// Null-safe; above 1 the count is lowered, else the object is unlinked,
// its device objects released and it is freed.
void FxReleaseVertexBuffer(FxGpuBuffer* buffer);
void FxReleaseIndexBuffer(FxGpuIndexBuffer* buffer);
void FxReleaseTextureRef(FxGpuTextureRef* ref);
void FxReleaseProgram(FxGpuProgram* program);
FxGpuTextureRef* FxFindTextureRef(FxRenderContext* c, std::uint32_t key);
FxGpuProgram* FxFindProgram(FxRenderContext* c, std::uint32_t key);
// Whether an object is still listed in its context (a release after the
// context let it go finds nothing).
bool FxTextureRefListed(FxRenderContext* c, const FxGpuTextureRef* ref);
bool FxProgramListed(FxRenderContext* c, const FxGpuProgram* program);

// Sums for the frame statistics: byte sizes of the buffers (a double copy
// counts once) and byte lengths of the index buffers.
std::uint32_t FxRenderContextBufferBytes(const FxRenderContext* c);
std::uint32_t FxRenderContextIndexBytes(const FxRenderContext* c);
