/*
 * Owns the GPU-side objects of effects (vertex and index buffers, texture references, programs)
 * and holds the draw state requested for the next draw. Each creator allocates an object from the
 * context's allocator, does its device work and only then links it into one of the context's four
 * rings, so a listed object is complete. Objects are counted: release functions lower the count
 * and destroy at the last one, and destroying the context destroys whatever is still listed. A
 * device must be attached before buffers or programs can be made, while the setters only write the
 * requested state and do not touch the device.
 */
#include "effect/fx_render.h"

#include <cstring>
#include <new>

#include "base/log.h"
#include "platform/gfx/device.h"

namespace {

constexpr const char* kTag = "effect";

// The object starts with one count, which belongs to the creator's caller, and with its link
// pointing at itself, so it is in no ring until the creator pushes it. The stored context is what
// later leads FreeObject back to the allocator.
template <class T>
T* NewObject(FxRenderContext* c, std::uint32_t key) {
  if (!c || !c->allocator) return nullptr;
  void* block = c->allocator->Alloc(0, sizeof(T), alignof(T));
  if (!block) return nullptr;
  T* object = new (block) T{};
  object->head.context = c;
  object->head.key = key;
  object->head.count = 1;
  object->head.link.prev = object->head.link.next = &object->head.link;
  return object;
}

template <class T>
void FreeObject(T* object) {
  // The allocator is fetched first because the head that leads to it ends with the destructor.
  FxAllocatorBase* allocator = object->head.context->allocator;
  object->~T();
  allocator->Free(0, object);
}

// Steps back from a ring link to the object around it: first the link's offset within the head,
// then the head's offset within T. The caller must pass the T that matches the ring, as nothing
// here can tell the kinds apart.
template <class T>
T* FromLink(FxRingLink* link) {
  return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(link) - offsetof(T, head) - offsetof(FxGpuHead, link));
}

// The direct cast holds only while the link is the first member of FxGpuHead, unlike FromLink,
// which subtracts the offset.
std::uint32_t HeadKey(const FxRingLink* link) { return reinterpret_cast<const FxGpuHead*>(link)->key; }

// Takes the pointer by reference and clears it, so failure paths can call it for parts that were
// never created.
template <class T>
void ReleaseDevice(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// Ignores the count; callers decide that the object is due. Unlinking comes first because the link
// lives inside the memory that FreeObject gives back.
void DestroyBuffer(FxGpuBuffer* b) {
  FxRingUnlink(&b->head.link);
  ReleaseDevice(b->copies[0]);
  ReleaseDevice(b->copies[1]);
  b->size = 0;
  b->is_static = 1;
  FreeObject(b);
}
void DestroyIndexBuffer(FxGpuIndexBuffer* b) {
  FxRingUnlink(&b->head.link);
  ReleaseDevice(b->buffer);
  FreeObject(b);
}
void DestroyProgram(FxGpuProgram* p) {
  FxRingUnlink(&p->head.link);
  ReleaseDevice(p->vertex_shader);
  ReleaseDevice(p->pixel_shader);
  ReleaseDevice(p->declaration);
  FreeObject(p);
}
// The texture pointer is only dropped here, not released. FxDestroyRenderContext hands the texture
// to the host before it calls this.
void DestroyTextureRef(FxGpuTextureRef* t) {
  FxRingUnlink(&t->head.link);
  t->texture = nullptr;
  t->head.handle = nullptr;
  FreeObject(t);
}

// Searches by address and never reads through the link asked about, so the walk touches only
// objects still in the ring. An address reused by a newer object also counts as listed.
bool Listed(FxRingLink* head, const FxRingLink* link) {
  for (FxRingLink* l = head->next; l != head; l = l->next)
    if (l == link) return true;
  return false;
}

}  // namespace

FxRenderContext* FxCreateRenderContext(FxAllocatorBase* allocator) {
  if (!allocator) return nullptr;
  void* block = allocator->Alloc(0, sizeof(FxRenderContext), alignof(FxRenderContext));
  if (!block) return nullptr;
  auto* c = new (block) FxRenderContext{};
  c->allocator = allocator;
  FxRingInit(&c->buffers);
  FxRingInit(&c->index_buffers);
  FxRingInit(&c->textures);
  FxRingInit(&c->programs);
  return c;
}

// Forgets both the requested and the applied state, since what was set on one device says nothing
// about another. A null device detaches and answers false; listed objects are not touched.
bool FxRenderContextAttach(FxRenderContext* c, gfx::Device* device) {
  if (!c) return false;
  c->applied_valid = 0;
  c->requested = FxDrawState{};
  c->applied = FxDrawState{};
  c->device = device;
  return device != nullptr;
}

void FxDestroyRenderContext(FxRenderContext* c) {
  if (!c) return;
  // The context owns its objects: whatever is still listed goes with it, so no
  // device object outlives the renderer. Objects that instances still count
  // mean an instance outlived the renderer; that is logged.
  unsigned held = 0;
  // Each destroy unlinks its object, so taking the first entry again and again empties the ring
  // without stepping through freed memory.
  while (!FxRingEmpty(&c->buffers)) {
    FxGpuBuffer* b = FromLink<FxGpuBuffer>(c->buffers.next);
    // Creation already gives a count of 1, so only objects with 2 or more add to the logged
    // number.
    held += b->head.count > 1;
    DestroyBuffer(b);
  }
  while (!FxRingEmpty(&c->index_buffers)) {
    FxGpuIndexBuffer* b = FromLink<FxGpuIndexBuffer>(c->index_buffers.next);
    held += b->head.count > 1;
    DestroyIndexBuffer(b);
  }
  while (!FxRingEmpty(&c->programs)) {
    FxGpuProgram* p = FromLink<FxGpuProgram>(c->programs.next);
    held += p->head.count > 1;
    DestroyProgram(p);
  }
  while (!FxRingEmpty(&c->textures)) {
    FxGpuTextureRef* t = FromLink<FxGpuTextureRef>(c->textures.next);
    held += t->head.count > 1;
    const FxHostServices& s = FxServices();
    // Must run before DestroyTextureRef, which clears both the texture and the handle passed here.
    if (t->texture && s.texture_release) s.texture_release(t->texture, t->head.handle, s.user);
    DestroyTextureRef(t);
  }
  if (held) LOG_WARN(kTag, "render context destroyed with %u objects still in use", held);
  FxAllocatorBase* allocator = c->allocator;
  c->~FxRenderContext();
  allocator->Free(0, c);
}

// The flag is set only when BeginScene succeeds, so FxRenderContextEndFrame closes just the scene
// opened here. A second call before the end opens nothing more, but it still marks the applied
// state as unknown.
void FxRenderContextBeginFrame(FxRenderContext* c) {
  if (!c) return;
  c->applied_valid = 0;
  // A scene already open is the game's: the device refuses a second one, and
  // the pass draws inside the open one.
  if (c->device && !c->own_scene) c->own_scene = !gfx::Failed(c->device->BeginScene()) ? 1 : 0;
}

void FxRenderContextEndFrame(FxRenderContext* c) {
  if (!c || !c->device || !c->own_scene) return;
  c->device->EndScene();
  c->own_scene = 0;
}

void FxRenderContextResetFrame(FxRenderContext* c) {
  if (!c) return;
  c->applied_valid = 0;
  c->requested = FxDrawState{};
  c->applied = FxDrawState{};
}

// Like the other setters, this stores the values and pointers as given, without checking the
// context for null, taking a count or copying data. The buffer has to stay alive for as long as
// the request may be used.
void FxSetVertexStream(FxRenderContext* c, FxGpuBuffer* buffer, std::uint32_t offset, std::uint32_t copy) {
  c->requested.vertex_buffer = buffer;
  c->requested.vertex_offset = offset;
  c->requested.vertex_copy = copy;
}
void FxSetVertexStride(FxRenderContext* c, std::uint32_t stride) { c->requested.vertex_stride = stride; }
void FxSetVertexCount(FxRenderContext* c, std::uint32_t count) { c->requested.vertex_count = count; }
void FxSetIndexStream(FxRenderContext* c, FxGpuIndexBuffer* buffer, std::uint32_t base_vertex) {
  c->requested.index_buffer = buffer;
  c->requested.base_vertex = base_vertex;
}
void FxSetIndexWidth(FxRenderContext* c, std::uint32_t width) { c->requested.index_width = width; }
void FxSetIndexCount(FxRenderContext* c, std::uint32_t count) { c->requested.index_count = count; }
void FxSetPrimitive(FxRenderContext* c, std::uint32_t primitive) { c->requested.primitive = primitive; }
void FxSetProgram(FxRenderContext* c, FxGpuProgram* program) { c->requested.program = program; }
// Only the address of the block is kept, so whoever reads the request later sees what the block
// holds at that time. The same goes for the spare and pixel blocks.
void FxSetVertexConstants(FxRenderContext* c, const float* block, std::uint32_t bytes) {
  c->requested.vertex_constants = block;
  c->requested.vertex_constant_bytes = bytes;
}
void FxSetSpareConstants(FxRenderContext* c, const float* block, std::uint32_t bytes) {
  c->requested.spare_constants = block;
  c->requested.spare_constant_bytes = bytes;
}
void FxSetPixelConstants(FxRenderContext* c, const float* block, std::uint32_t bytes) {
  c->requested.pixel_constants = block;
  c->requested.pixel_constant_bytes = bytes;
}
// Stages 0 to 2 exist; another stage number is ignored, here and in the address and filter
// setters.
void FxSetStageTexture(FxRenderContext* c, gfx::Texture* texture, int stage) {
  if (stage >= 0 && stage < 3) c->requested.stage_texture[stage] = texture;
}
void FxSetStageAddress(FxRenderContext* c, std::uint32_t code, int stage) {
  if (stage >= 0 && stage < 3) c->requested.stage_address[stage] = code;
}
void FxSetStageFilter(FxRenderContext* c, std::uint32_t code, int stage) {
  if (stage >= 0 && stage < 3) c->requested.stage_filter[stage] = code;
}
void FxSetFillMode(FxRenderContext* c, std::uint32_t mode) { c->requested.fill = mode; }
void FxSetCullMode(FxRenderContext* c, std::uint32_t mode) { c->requested.cull = mode; }
void FxSetBlendMode(FxRenderContext* c, std::uint32_t mode) { c->requested.blend = mode; }
void FxSetDepthTest(FxRenderContext* c, std::uint32_t mode) { c->requested.depth_test = mode; }
void FxSetDepthWrite(FxRenderContext* c, std::uint8_t on) { c->requested.depth_write = on; }
void FxSetAlphaTest(FxRenderContext* c, std::uint32_t mode, float reference) {
  c->requested.alpha_test = mode;
  c->requested.alpha_reference = reference;
}

FxGpuBuffer* FxCreateStaticVertexBuffer(FxRenderContext* c, std::uint32_t key, std::uint32_t length,
                                        const void* bytes) {
  if (!c || !c->device || !bytes || length == 0) return nullptr;
  FxGpuBuffer* b = NewObject<FxGpuBuffer>(c, key);
  if (!b) return nullptr;
  b->size = length;
  b->is_static = 1;
  void* target = nullptr;
  // A static buffer is written once, whole, right after its creation; our
  // device keeps the discard flag for dynamic buffers.
  if (gfx::Failed(c->device->CreateVertexBuffer(length, gfx::kUsageWriteOnly, gfx::Pool::Default, &b->copies[0])) ||
      gfx::Failed(b->copies[0]->Lock(0, 0, &target, 0))) {
    // Reached when creation failed, with no buffer to release, or when the lock failed, with one.
    // The object is not in a ring yet, so it is freed without unlinking.
    ReleaseDevice(b->copies[0]);
    FreeObject(b);
    return nullptr;
  }
  std::memcpy(target, bytes, length);
  b->copies[0]->Unlock();
  FxRingPushBack(&c->buffers, &b->head.link);
  return b;
}

// Makes two device buffers of the full size, so that a writer can fill one copy while the other
// keeps its data. Both are needed: if either creation fails, the one that succeeded is released
// and the result is null.
FxGpuBuffer* FxCreateDynamicVertexBuffer(FxRenderContext* c, std::uint32_t key, std::uint32_t size) {
  if (!c || !c->device || size == 0) return nullptr;
  FxGpuBuffer* b = NewObject<FxGpuBuffer>(c, key);
  if (!b) return nullptr;
  b->size = size;
  b->is_static = 0;
  const std::uint32_t usage = gfx::kUsageDynamic | gfx::kUsageWriteOnly;
  const bool first = !gfx::Failed(c->device->CreateVertexBuffer(size, usage, gfx::Pool::Default, &b->copies[0]));
  const bool second = !gfx::Failed(c->device->CreateVertexBuffer(size, usage, gfx::Pool::Default, &b->copies[1]));
  if (!first || !second) {
    ReleaseDevice(b->copies[0]);
    ReleaseDevice(b->copies[1]);
    FreeObject(b);
    return nullptr;
  }
  FxRingPushBack(&c->buffers, &b->head.link);
  return b;
}

FxGpuIndexBuffer* FxCreateIndexBuffer(FxRenderContext* c, std::uint32_t key, std::uint32_t count, std::uint32_t width,
                                      const void* indices) {
  // The last test keeps count times width within 32 bits. With width 4 the largest count is
  // 0x3FFFFFFF; 0x40000000 would wrap to a length of 0 while the caller still expects its indices
  // copied.
  if (!c || !c->device || !indices || count == 0 || (width != 2 && width != 4) || count > 0xFFFFFFFFu / width)
    return nullptr;
  FxGpuIndexBuffer* b = NewObject<FxGpuIndexBuffer>(c, key);
  if (!b) return nullptr;
  const std::uint32_t length = count * width;
  void* target = nullptr;
  const gfx::Format format = width == 2 ? gfx::Format::Index16 : gfx::Format::Index32;
  if (gfx::Failed(c->device->CreateIndexBuffer(length, gfx::kUsageWriteOnly, format, gfx::Pool::Default, &b->buffer)) ||
      gfx::Failed(b->buffer->Lock(0, 0, &target, 0))) {
    ReleaseDevice(b->buffer);
    FreeObject(b);
    return nullptr;
  }
  std::memcpy(target, indices, length);
  b->buffer->Unlock();
  b->length = length;
  FxRingPushBack(&c->index_buffers, &b->head.link);
  return b;
}

// Needs a context but no attached device, since nothing is created on it. The texture is stored
// without adding a reference to it.
FxGpuTextureRef* FxCreateTextureRef(FxRenderContext* c, std::uint32_t key, gfx::Texture* texture) {
  if (!texture) return nullptr;
  FxGpuTextureRef* t = NewObject<FxGpuTextureRef>(c, key);
  if (!t) return nullptr;
  t->texture = texture;
  FxRingPushBack(&c->textures, &t->head.link);
  return t;
}

// Either shader may be left out, and its pointer then stays null, but the vertex declaration is
// required: a description without elements fails. Steps stop at the first failure, and whatever
// was made before it is released.
FxGpuProgram* FxCreateProgram(FxRenderContext* c, const FxProgramDesc& desc) {
  if (!c || !c->device) return nullptr;
  FxGpuProgram* p = NewObject<FxGpuProgram>(c, desc.key);
  if (!p) return nullptr;
  bool ok = true;
  if (desc.vertex_code)
    ok = !gfx::Failed(c->device->CreateVertexShader(desc.vertex_code, desc.vertex_bytes, &p->vertex_shader));
  if (ok && desc.pixel_code)
    ok = !gfx::Failed(c->device->CreatePixelShader(desc.pixel_code, desc.pixel_bytes, &p->pixel_shader));
  if (ok) ok = desc.elements && !gfx::Failed(c->device->CreateVertexDeclaration(desc.elements, &p->declaration));
  if (!ok) {
    ReleaseDevice(p->vertex_shader);
    ReleaseDevice(p->pixel_shader);
    ReleaseDevice(p->declaration);
    FreeObject(p);
    return nullptr;
  }
  FxRingPushBack(&c->programs, &p->head.link);
  return p;
}

void* FxGpuBufferLock(FxGpuBuffer* b, int copy) {
  if (!b || copy < 0 || copy > 1 || !b->copies[copy]) return nullptr;
  void* p = nullptr;
  // Discard gives up the old contents, so a writer of a dynamic copy must write again everything
  // that will be drawn from it. A static buffer has only copy 0, and asking for copy 1 gives null.
  const std::uint32_t flags = b->is_static ? 0 : gfx::kLockDiscard;
  if (gfx::Failed(b->copies[copy]->Lock(0, 0, &p, flags))) return nullptr;
  return p;
}

// Call this only after a lock of the same copy gave a pointer; it checks that the copy exists, not
// that it is locked.
void FxGpuBufferUnlock(FxGpuBuffer* b, int copy) {
  if (b && copy >= 0 && copy <= 1 && b->copies[copy]) b->copies[copy]->Unlock();
}

// Gives back one count. From 3 the first two calls leave 2 and then 1, and the third destroys the
// buffer. The other release functions count the same way.
void FxReleaseVertexBuffer(FxGpuBuffer* b) {
  if (!b) return;
  if (b->head.count > 1) {
    --b->head.count;
    return;
  }
  DestroyBuffer(b);
}
void FxReleaseIndexBuffer(FxGpuIndexBuffer* b) {
  if (!b) return;
  if (b->head.count > 1) {
    --b->head.count;
    return;
  }
  DestroyIndexBuffer(b);
}
void FxReleaseTextureRef(FxGpuTextureRef* t) {
  if (!t) return;
  if (t->head.count > 1) {
    --t->head.count;
    return;
  }
  DestroyTextureRef(t);
}
void FxReleaseProgram(FxGpuProgram* p) {
  if (!p) return;
  if (p->head.count > 1) {
    --p->head.count;
    return;
  }
  DestroyProgram(p);
}

// The result is borrowed: the count is not raised, so a caller that keeps the reference and later
// releases it has to add its own count first.
FxGpuTextureRef* FxFindTextureRef(FxRenderContext* c, std::uint32_t key) {
  if (!c) return nullptr;
  FxRingLink* l = FxRingFind(&c->textures, key, HeadKey);
  return l ? FromLink<FxGpuTextureRef>(l) : nullptr;
}

FxGpuProgram* FxFindProgram(FxRenderContext* c, std::uint32_t key) {
  if (!c) return nullptr;
  FxRingLink* l = FxRingFind(&c->programs, key, HeadKey);
  return l ? FromLink<FxGpuProgram>(l) : nullptr;
}

// Lets a holder ask whether its pointer is still in the ring before using it; a null context or
// reference answers false.
bool FxTextureRefListed(FxRenderContext* c, const FxGpuTextureRef* ref) {
  return c && ref && Listed(&c->textures, &ref->head.link);
}
bool FxProgramListed(FxRenderContext* c, const FxGpuProgram* program) {
  return c && program && Listed(&c->programs, &program->head.link);
}

// Adds each buffer's size once, so a dynamic pair of 4096 bytes counts as 4096, not 8192. The
// const_cast is there only because FromLink takes a mutable link; nothing is changed.
std::uint32_t FxRenderContextBufferBytes(const FxRenderContext* c) {
  std::uint32_t sum = 0;
  if (!c) return 0;
  for (const FxRingLink* l = c->buffers.next; l != &c->buffers; l = l->next)
    sum += FromLink<FxGpuBuffer>(const_cast<FxRingLink*>(l))->size;
  return sum;
}
// Sums byte lengths, not index counts: 300 indices of width 2 add 600.
std::uint32_t FxRenderContextIndexBytes(const FxRenderContext* c) {
  std::uint32_t sum = 0;
  if (!c) return 0;
  for (const FxRingLink* l = c->index_buffers.next; l != &c->index_buffers; l = l->next)
    sum += FromLink<FxGpuIndexBuffer>(const_cast<FxRingLink*>(l))->length;
  return sum;
}
