#include "effect/fx_runtime.h"

#include <cstring>
#include <new>

#include "base/log.h"

namespace {

struct RuntimeState {
  bool initialised = false;
  FxInitRecord init{};
  FxSceneParams scene{};
  int frame_depth = 0;
};

FxHostCallbacks g_callbacks{};
RuntimeState g_runtime;

void SceneDefaults(FxSceneParams& s) {
  std::memset(&s, 0, sizeof(s));
  Mat44SetIdentity(s.view);
  Mat44SetIdentity(s.projection);
  s.near_plane = 1.0f;
  s.far_plane = 10000.0f;
  s.depth_range[0] = 0.0f;
  s.depth_range[1] = 1.0f;
}

void PlaceInstance(FxInstance* in) {
  if (in->caller_matrix) {
    in->world = *in->caller_matrix;
    return;
  }
  const float* p = in->placement;
  Mat44 m, r;
  Mat44SetScaling(m, Vec4(p[6], p[7], p[8], 1.0f));
  Mat44SetRotationXYZf(r, p[3], p[4], p[5]);
  Mat44Multiply(m, m, r);
  Mat44SetTranslation(r, Vec4(p[0], p[1], p[2], 1.0f));
  Mat44Multiply(in->world, m, r);
}

}  // namespace

void FxSetHeap0AllocCallback(FxHeapAllocCallback f) { g_callbacks.heap0_alloc = f; }
void FxSetHeap0FreeCallback(FxHeapFreeCallback f) { g_callbacks.heap0_free = f; }
void FxSetTextureAcquireCallback(FxTextureCallback f) { g_callbacks.texture_acquire = f; }
void FxSetTextureReleaseCallback(FxTextureCallback f) { g_callbacks.texture_release = f; }
void FxSetEffectDataAcquireCallback(FxDataCallback f) { g_callbacks.effect_data_acquire = f; }
void FxSetEffectDataReleaseCallback(FxDataCallback f) { g_callbacks.effect_data_release = f; }
void FxSetModelAcquireCallback(FxDataCallback f) { g_callbacks.model_acquire = f; }
void FxSetModelReleaseCallback(FxDataCallback f) { g_callbacks.model_release = f; }
void FxSetInitHookCallback(FxInitHookCallback f) { g_callbacks.init_hook = f; }
void FxSetShutdownHookCallback(FxShutdownHookCallback f) { g_callbacks.shutdown_hook = f; }
void FxSetDrawTextureCallback(FxDrawTextureCallback f) { g_callbacks.draw_texture = f; }
const FxHostCallbacks& FxGetHostCallbacks() { return g_callbacks; }

bool FxInit(const FxInitRecord& record) {
  if (record.instance_count == 0) {
    LOG_ERROR("effect", "runtime start refused: no instances asked for");
    return false;
  }
  g_runtime.init = record;
  SceneDefaults(g_runtime.scene);
  g_runtime.frame_depth = 0;
  // The shader pack is asked for as the full runtime asks for it; nothing here
  // draws, so what it holds is not read.
  if (g_callbacks.init_hook) {
    FxInitHookRequest request{nullptr, 0};
    g_callbacks.init_hook(&request);
  }
  g_runtime.initialised = true;
  return true;
}

void FxShutdown() {
  if (!g_runtime.initialised) return;
  if (g_callbacks.shutdown_hook) g_callbacks.shutdown_hook();
  g_runtime.initialised = false;
}

bool FxIsInitialised() { return g_runtime.initialised; }

FxSceneParams* FxGetSceneParams() { return &g_runtime.scene; }

void FxBeginFrame() { ++g_runtime.frame_depth; }
void FxEndFrame() {
  if (g_runtime.frame_depth > 0) --g_runtime.frame_depth;
}

FxInstance* FxCreateInstance(const FxCreateRecord& record) {
  if (!g_runtime.initialised || !record.effect_name) return nullptr;
  FxDataRequest data{record.effect_name, record.data, 0};
  if (!data.data && g_callbacks.effect_data_acquire) g_callbacks.effect_data_acquire(&data);
  if (!data.data) {
    LOG_ERROR("effect", "no data for effect \"%.31s\"", record.effect_name);
    return nullptr;
  }
  FxInstance* in = nullptr;
  bool own = false;
  if (g_callbacks.heap0_alloc) {
    FxHeapAllocRequest request{static_cast<std::uint32_t>(sizeof(FxInstance)), 16, nullptr};
    g_callbacks.heap0_alloc(&request);
    in = static_cast<FxInstance*>(request.result);
  } else {
    in = static_cast<FxInstance*>(::operator new(sizeof(FxInstance), std::nothrow));
    own = true;
  }
  if (!in) {
    LOG_ERROR("effect", "no memory for an instance of \"%.31s\"", record.effect_name);
    return nullptr;
  }
  std::memset(static_cast<void*>(in), 0, sizeof(FxInstance));
  std::strncpy(in->effect_name, record.effect_name, sizeof(in->effect_name) - 1);
  in->data = data.data;
  in->data_size = data.size;
  in->placement[6] = in->placement[7] = in->placement[8] = 1.0f;
  in->colour[0] = in->colour[1] = in->colour[2] = 1.0f;
  in->own_memory = own ? 1 : 0;
  Mat44SetIdentity(in->world);
  return in;
}

void FxReleaseInstance(FxInstance* instance) {
  if (!instance) return;
  if (instance->own_memory) {
    ::operator delete(instance);
    return;
  }
  if (g_callbacks.heap0_free) {
    FxHeapFreeRequest request{instance};
    g_callbacks.heap0_free(&request);
  }
}

void FxRestartInstance(FxInstance* instance) {
  if (!instance) return;
  instance->time = 0.0f;
  instance->finished = 0;
}

void FxUpdateInstance(FxInstance* instance) {
  if (!instance || instance->finished) return;
  instance->time += instance->time_step;
  PlaceInstance(instance);
  // Nothing is emitted, so an instance asked to stop has nothing left to finish.
  if (instance->stop_request) instance->finished = 1;
}

void FxDrawInstance(FxInstance*) {}

std::uint8_t FxIsInstanceFinished(const FxInstance* instance) { return !instance || instance->finished ? 1 : 0; }
