/*
 * Joins the host's callbacks to the effect runtime and keeps the scene parameters that draws read.
 * The setters fill one callback table; FxInit installs adapters that pack a service request into a
 * record, hand it to the host's callback and read the answer back out of that record. The heap 0
 * allocator and the init hook have to be set before FxInit, because a start needs memory from the
 * one and a pack address from the other. The host edits the live scene record, and with the
 * threaded option FxSwapSceneParams publishes a copy of it for drawing.
 */
#include "effect/fx_runtime.h"

#include <cstring>
#include <new>

#include "base/log.h"
#include "effect/fx_cache.h"
#include "effect/fx_gpu_pass.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_services.h"

namespace {

// The scene and its back copies get their defaults once, when this object is constructed. FxInit
// and FxShutdown leave them alone, so values the host writes before a start survive it.
struct RuntimeState {
  bool initialised = false;
  FxInitRecord init{};
  FxSceneParams scene = DefaultScene();
  FxSceneParams back[2] = {DefaultScene(), DefaultScene()};
  std::uint32_t swap = 0;
  std::uint8_t threaded = 0;
  FxInitHookRequest pack{nullptr, 0};

  // Returns by value so that the member initialisers above can use it.
  static FxSceneParams DefaultScene() {
    FxSceneParams s;
    FxSetDefaultSceneParams(&s);
    return s;
  }
};

FxHostCallbacks g_callbacks{};
RuntimeState g_runtime;

void Set3(float* out, float a, float b, float c) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
}

// The runtime's requests in the host's records.
void* HostHeapAlloc(FxHeapAllocCallback alloc, std::uint32_t size, std::uint32_t alignment) {
  if (!alloc) return nullptr;
  // The result starts as null, so a callback that writes nothing counts as a failed allocation.
  FxHeapAllocRequest r{size, alignment, nullptr};
  alloc(&r);
  return r.result;
}
void HostHeapFree(FxHeapFreeCallback free, void* block) {
  if (!free) return;
  FxHeapFreeRequest r{block};
  free(&r);
}
// One function is made per heap because the service call carries only size, alignment and user
// pointer, not a heap number. The slot array is rebuilt from the callback table on each call,
// which lets a replaced callback take effect at once.
template <int kHeap>
void* HeapAlloc(std::uint32_t size, std::uint32_t alignment, void*) {
  const FxHeapAllocCallback slots[3] = {g_callbacks.heap0_alloc, g_callbacks.heap1_alloc, g_callbacks.heap2_alloc};
  return HostHeapAlloc(slots[kHeap], size, alignment);
}
template <int kHeap>
void HeapFree(void* block, void*) {
  const FxHeapFreeCallback slots[3] = {g_callbacks.heap0_free, g_callbacks.heap1_free, g_callbacks.heap2_free};
  HostHeapFree(slots[kHeap], block);
}
// Without a callback the outputs stay untouched; with one, both are written even when the answer
// is false, so a caller should go by the return value.
bool HostTextureAcquire(const char* name, std::uint8_t word, gfx::Texture** texture, void** handle, void*) {
  if (!g_callbacks.texture_acquire) return false;
  FxTextureRequest r{name, word, nullptr, nullptr};
  g_callbacks.texture_acquire(&r);
  *texture = r.texture;
  *handle = r.record;
  return r.texture != nullptr;
}
void HostTextureRelease(gfx::Texture* texture, void* handle, void*) {
  if (!g_callbacks.texture_release) return;
  FxTextureRequest r{nullptr, 0, texture, handle};
  g_callbacks.texture_release(&r);
}
// Shared by effect and model data, which differ only in the callback passed in. Success depends on
// the data pointer alone, not on the size.
bool HostData(FxDataCallback acquire, const char* name, void** data, std::uint32_t* size, std::uintptr_t* kept) {
  if (!acquire) return false;
  FxDataRequest r{name, nullptr, 0};
  acquire(&r);
  // The host's data is its own loaded memory; the runtime relocates effect data in place.
  *data = const_cast<void*>(r.data);
  *size = r.size;
  *kept = 0;
  return r.data != nullptr;
}
void HostDataRelease(FxDataCallback release, const char* name, void* data) {
  if (!release) return;
  // The size is passed as 0 here; the host has to recognise the block by its name and pointer.
  FxDataRequest r{name, data, 0};
  release(&r);
}
// The runtime's services answered by the host's callbacks as they are when the
// request is made, so a callback set after FxInit still counts.
void InstallHostServices() {
  FxHostServices& s = FxServices();
  // Starts from an empty record so that no service from an earlier installation remains.
  s = FxHostServices{};
  s.heap_alloc[0] = HeapAlloc<0>;
  s.heap_alloc[1] = HeapAlloc<1>;
  s.heap_alloc[2] = HeapAlloc<2>;
  s.heap_free[0] = HeapFree<0>;
  s.heap_free[1] = HeapFree<1>;
  s.heap_free[2] = HeapFree<2>;
  s.texture_acquire = HostTextureAcquire;
  s.texture_release = HostTextureRelease;
  s.effect_acquire = [](const char* n, void** d, std::uint32_t* z, std::uintptr_t* k, void*) {
    return HostData(g_callbacks.effect_data_acquire, n, d, z, k);
  };
  s.effect_release = [](const char* n, void* d, std::uintptr_t, void*) {
    HostDataRelease(g_callbacks.effect_data_release, n, d);
  };
  s.model_acquire = [](const char* n, void** d, std::uint32_t* z, std::uintptr_t* k, void*) {
    return HostData(g_callbacks.model_acquire, n, d, z, k);
  };
  s.model_release = [](const char* n, void* d, std::uintptr_t, void*) {
    HostDataRelease(g_callbacks.model_release, n, d);
  };
}

template <typename F>
bool Store(F& slot, F f) {
  slot = f;
  return true;
}

}  // namespace

// Zeroing first covers the matrices, the viewport size and the texture pointers; only the non-zero
// defaults need writing afterwards. The host must therefore supply view and projection before
// anything can be projected usefully.
void FxSetDefaultSceneParams(FxSceneParams* p) {
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  p->near_plane = 1.0f;
  p->far_plane = 10000.0f;
  p->fov_degrees = 45.0f;
  Set3(p->light_direction, -1.0f, -1.0f, 0.2f);
  Set3(p->light_colour, 0.6f, 0.6f, 0.6f);
  Set3(p->ambient_colour, 0.3f, 0.3f, 0.3f);
  Set3(p->fog_colour, 0.1f, 0.1f, 0.1f);
  p->fog[0] = 0.0f;
  p->fog[1] = 1.0f;
  p->global_scale = 1.0f;
}

bool FxSetHeap0AllocCallback(FxHeapAllocCallback f) { return Store(g_callbacks.heap0_alloc, f); }
bool FxSetHeap0FreeCallback(FxHeapFreeCallback f) { return Store(g_callbacks.heap0_free, f); }
bool FxSetHeap1AllocCallback(FxHeapAllocCallback f) { return Store(g_callbacks.heap1_alloc, f); }
bool FxSetHeap1FreeCallback(FxHeapFreeCallback f) { return Store(g_callbacks.heap1_free, f); }
bool FxSetHeap2AllocCallback(FxHeapAllocCallback f) { return Store(g_callbacks.heap2_alloc, f); }
bool FxSetHeap2FreeCallback(FxHeapFreeCallback f) { return Store(g_callbacks.heap2_free, f); }
bool FxSetTextureAcquireCallback(FxTextureCallback f) { return Store(g_callbacks.texture_acquire, f); }
bool FxSetTextureReleaseCallback(FxTextureCallback f) { return Store(g_callbacks.texture_release, f); }
bool FxSetEffectDataAcquireCallback(FxDataCallback f) { return Store(g_callbacks.effect_data_acquire, f); }
bool FxSetEffectDataReleaseCallback(FxDataCallback f) { return Store(g_callbacks.effect_data_release, f); }
bool FxSetModelAcquireCallback(FxDataCallback f) { return Store(g_callbacks.model_acquire, f); }
bool FxSetModelReleaseCallback(FxDataCallback f) { return Store(g_callbacks.model_release, f); }
bool FxSetInitHookCallback(FxInitHookCallback f) { return Store(g_callbacks.init_hook, f); }
bool FxSetShutdownHookCallback(FxShutdownHookCallback f) { return Store(g_callbacks.shutdown_hook, f); }
bool FxSetDrawTextureCallback(FxDrawTextureCallback f) { return Store(g_callbacks.draw_texture, f); }
bool FxSetSceneDepthCallback(FxSceneCopyCallback f) { return Store(g_callbacks.scene_depth, f); }
bool FxSetSceneColourCallback(FxSceneCopyCallback f) { return Store(g_callbacks.scene_colour, f); }
const FxHostCallbacks& FxGetHostCallbacks() { return g_callbacks; }

// The order matters: services first, since the renderer start allocates through them; then the
// renderer; then the hook.
bool FxInit(const FxInitRecord& record) {
  InstallHostServices();
  g_runtime.threaded = record.threaded;
  g_runtime.swap = 0;
  if (!FxStartRenderer(record.device)) return false;
  // The answer is held in a local until it is known to be good, so a refused start does not
  // replace the stored pack.
  FxInitHookRequest pack{nullptr, 0};
  if (g_callbacks.init_hook) g_callbacks.init_hook(&pack);
  if (!pack.address) {
    // The render context made above goes again: a failed start leaves nothing.
    LOG_ERROR("effect", "runtime start refused: the host answers no shader pack");
    FxStopRenderer();
    return false;
  }
  g_runtime.pack = pack;
  g_runtime.init = record;
  // Reached only once nothing more can fail, so a refused start leaves the caches and statistics
  // as they were.
  FxCacheClear(FxCacheKind::Effect);
  FxCacheClear(FxCacheKind::Model);
  FxResetFrameStats();
  g_runtime.initialised = true;
  return true;
}

// Does nothing unless a start succeeded, so a second call does not run the shutdown hook again.
// The element passes are released while the render context still exists, and the hook runs last,
// after the renderer has let go of its GPU objects.
void FxShutdown() {
  if (!g_runtime.initialised) return;
  FxReleaseAllGpuElementPasses();
  FxStopRenderer();
  if (g_callbacks.shutdown_hook) g_callbacks.shutdown_hook(&g_runtime.pack);
  g_runtime.initialised = false;
}

bool FxIsInitialised() { return g_runtime.initialised; }

FxSceneParams* FxGetSceneParams() { return &g_runtime.scene; }

// With the flag at 0 the live record goes to back[0] and the flag becomes 1; the draw side then
// reads back[1 ^ 1], which is back[0], the copy just written. The next swap writes back[1],
// leaving back[0] unchanged until the swap after that.
std::uint32_t FxSwapSceneParams() {
  g_runtime.back[g_runtime.swap] = g_runtime.scene;
  g_runtime.swap = g_runtime.swap == 0 ? 1 : 0;
  return g_runtime.swap;
}

// Without the threaded option the live record is read directly, so host edits show at the next
// draw without a swap.
const FxSceneParams* FxGetDrawSceneParams() {
  return g_runtime.threaded ? &g_runtime.back[g_runtime.swap ^ 1] : &g_runtime.scene;
}

void FxBeginFrame() { FxRenderContextBeginFrame(FxGetRenderContext()); }

// The scene bracket is closed before the per-pass state is reset.
void FxEndFrame() {
  FxRenderContext* c = FxGetRenderContext();
  FxRenderContextEndFrame(c);
  FxRenderContextResetFrame(c);
}

std::uint32_t FxGetSwapFlag() { return g_runtime.swap; }
bool FxIsThreaded() { return g_runtime.threaded != 0; }
