#pragma once
// The effect runtime as its host sees it: set-up with the host's callbacks,
// the per-frame scene parameters, and instances that the host creates once,
// restarts, steps, places, draws and releases.
//
// What runs here today is the least behaviour the host relies on: instances are
// created from registered data, advance their clock, take their placement, end
// once asked to stop, and draw nothing.
#include <cstdint>

#include "core/math.h"

namespace gfx {
class Device;
class Texture;
}  // namespace gfx

// Requests the runtime makes of its host; the host fills the answer fields.
struct FxHeapAllocRequest {
  std::uint32_t size;
  std::uint32_t alignment;
  void* result;
};
struct FxHeapFreeRequest {
  void* pointer;
};
struct FxTextureRequest {
  const char* name;
  std::uint32_t word;
  gfx::Texture* texture;  // answer: the texture to use
  void* record;           // answer: the host's record of the name, kept for draw-time look-ups
};
struct FxDataRequest {
  const char* name;
  const void* data;  // answer: null when nothing is registered under the name
  std::uint32_t size;
};
struct FxInitHookRequest {
  const void* address;  // answer: the runtime's shader pack
  std::uint32_t size;
};
struct FxDrawTextureRequest {
  std::uint32_t word;
  void* record;           // a record the texture acquire answered, or null
  gfx::Texture* texture;  // in: the texture about to be bound; out: the one to bind
};

using FxHeapAllocCallback = void (*)(FxHeapAllocRequest*);
using FxHeapFreeCallback = void (*)(FxHeapFreeRequest*);
using FxTextureCallback = void (*)(FxTextureRequest*);
using FxDataCallback = void (*)(FxDataRequest*);
using FxInitHookCallback = void (*)(FxInitHookRequest*);
using FxShutdownHookCallback = void (*)();
using FxDrawTextureCallback = void (*)(FxDrawTextureRequest*);

struct FxHostCallbacks {
  FxHeapAllocCallback heap0_alloc;
  FxHeapFreeCallback heap0_free;
  FxTextureCallback texture_acquire;
  FxTextureCallback texture_release;
  FxDataCallback effect_data_acquire;
  FxDataCallback effect_data_release;
  FxDataCallback model_acquire;
  FxDataCallback model_release;
  FxInitHookCallback init_hook;
  FxShutdownHookCallback shutdown_hook;
  FxDrawTextureCallback draw_texture;
};

void FxSetHeap0AllocCallback(FxHeapAllocCallback f);
void FxSetHeap0FreeCallback(FxHeapFreeCallback f);
void FxSetTextureAcquireCallback(FxTextureCallback f);
void FxSetTextureReleaseCallback(FxTextureCallback f);
void FxSetEffectDataAcquireCallback(FxDataCallback f);
void FxSetEffectDataReleaseCallback(FxDataCallback f);
void FxSetModelAcquireCallback(FxDataCallback f);
void FxSetModelReleaseCallback(FxDataCallback f);
void FxSetInitHookCallback(FxInitHookCallback f);
void FxSetShutdownHookCallback(FxShutdownHookCallback f);
void FxSetDrawTextureCallback(FxDrawTextureCallback f);
const FxHostCallbacks& FxGetHostCallbacks();

struct FxInitRecord {
  std::uint32_t instance_count;
  std::uint8_t threaded;
  gfx::Device* device;
};

// Camera, light and fog of the frame, written by the host before each pass.
struct FxSceneParams {
  Mat44 view;
  Mat44 projection;
  float viewport_width, viewport_height;
  float near_plane, far_plane;
  float fov_degrees;
  float depth_range[2];
  float light_direction[3];
  float light_colour[3];
  float ambient_colour[3];
  float fixed_values[3];
  float fog[2];
  gfx::Texture* game_target;
  gfx::Texture* game_depth;
};

// One live effect. The host writes the first group of fields; the rest is the
// runtime's own.
struct FxInstance {
  float time_step;            // frames to advance by at the next update
  std::uint8_t stop_request;  // 1: finish by itself
  float placement[9];         // position, Euler angles, scale
  const Mat44* caller_matrix;
  float colour[3];

  char effect_name[32];
  const void* data;
  std::uint32_t data_size;
  float time;
  std::uint8_t finished;
  std::uint8_t own_memory;
  Mat44 world;
};

struct FxCreateRecord {
  const char* effect_name;
  const void* data;  // null: asked of the host by name
};

// False when the runtime cannot start (then no instance can be made).
bool FxInit(const FxInitRecord& record);
void FxShutdown();
bool FxIsInitialised();
FxSceneParams* FxGetSceneParams();

void FxBeginFrame();
void FxEndFrame();

// Null when the runtime is not initialised, the effect's data cannot be found
// or no memory is left for the instance.
FxInstance* FxCreateInstance(const FxCreateRecord& record);
void FxReleaseInstance(FxInstance* instance);
void FxRestartInstance(FxInstance* instance);
void FxUpdateInstance(FxInstance* instance);
void FxDrawInstance(FxInstance* instance);
std::uint8_t FxIsInstanceFinished(const FxInstance* instance);
