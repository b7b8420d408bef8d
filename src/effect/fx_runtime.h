#pragma once
// The effect runtime as its host sees it: set-up with the host's callbacks,
// the per-frame scene parameters, and instances that the host creates once,
// restarts, steps, places, draws and releases.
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
// The init hook answers the shader pack's address (never 0 for a start to
// succeed); the shutdown hook gets the record back as the init hook left it.
struct FxInitHookRequest {
  const void* address;
  std::uint32_t size;
};
struct FxDrawTextureRequest {
  std::uint32_t word;
  void* record;           // a record the texture acquire answered, or null
  gfx::Texture* texture;  // in: the texture about to be bound; out: the one to bind
};

// Asked before a draw samples the scene: a soft effect's depth (stage 2), or
// the picture drawn so far where a layer names "backbuffer0". The host may make
// the texture then, a copy of what its scene was drawn into, so that no draw
// samples the target it writes; when it drew or changed targets to do so it
// says so, and the renderer sends its whole state again at the next draw.
struct FxSceneCopyRequest {
  gfx::Texture* texture;     // in: the scene parameters' texture; out: the one to sample
  std::uint8_t device_used;  // out: non-zero when the device's state was changed
};

using FxHeapAllocCallback = void (*)(FxHeapAllocRequest*);
using FxHeapFreeCallback = void (*)(FxHeapFreeRequest*);
using FxTextureCallback = void (*)(FxTextureRequest*);
using FxDataCallback = void (*)(FxDataRequest*);
using FxInitHookCallback = void (*)(FxInitHookRequest*);
using FxShutdownHookCallback = void (*)(FxInitHookRequest*);
using FxDrawTextureCallback = void (*)(FxDrawTextureRequest*);
using FxSceneCopyCallback = void (*)(FxSceneCopyRequest*);

// A null slot makes its request fail: allocations yield null, acquires find
// nothing, releases hand nothing back.
struct FxHostCallbacks {
  FxHeapAllocCallback heap0_alloc;
  FxHeapFreeCallback heap0_free;
  FxHeapAllocCallback heap1_alloc;
  FxHeapFreeCallback heap1_free;
  FxHeapAllocCallback heap2_alloc;
  FxHeapFreeCallback heap2_free;
  FxTextureCallback texture_acquire;
  FxTextureCallback texture_release;
  FxDataCallback effect_data_acquire;
  FxDataCallback effect_data_release;
  FxDataCallback model_acquire;
  FxDataCallback model_release;
  FxInitHookCallback init_hook;
  FxShutdownHookCallback shutdown_hook;
  FxDrawTextureCallback draw_texture;
  FxSceneCopyCallback scene_depth;
  FxSceneCopyCallback scene_colour;
};

// Each setter may run before FxInit; each answers true.
bool FxSetHeap0AllocCallback(FxHeapAllocCallback f);
bool FxSetHeap0FreeCallback(FxHeapFreeCallback f);
bool FxSetHeap1AllocCallback(FxHeapAllocCallback f);
bool FxSetHeap1FreeCallback(FxHeapFreeCallback f);
bool FxSetHeap2AllocCallback(FxHeapAllocCallback f);
bool FxSetHeap2FreeCallback(FxHeapFreeCallback f);
bool FxSetTextureAcquireCallback(FxTextureCallback f);
bool FxSetTextureReleaseCallback(FxTextureCallback f);
bool FxSetEffectDataAcquireCallback(FxDataCallback f);
bool FxSetEffectDataReleaseCallback(FxDataCallback f);
bool FxSetModelAcquireCallback(FxDataCallback f);
bool FxSetModelReleaseCallback(FxDataCallback f);
bool FxSetInitHookCallback(FxInitHookCallback f);
bool FxSetShutdownHookCallback(FxShutdownHookCallback f);
bool FxSetDrawTextureCallback(FxDrawTextureCallback f);
bool FxSetSceneDepthCallback(FxSceneCopyCallback f);
bool FxSetSceneColourCallback(FxSceneCopyCallback f);
const FxHostCallbacks& FxGetHostCallbacks();

struct FxInitRecord {
  std::uint32_t instance_count;  // the host's figure; the runtime does not read it
  std::uint8_t threaded;         // non-zero: updates and draws on two threads
  gfx::Device* device;           // required
};

// Camera, light and fog of a draw pass, written by the host before each pass.
// What FxGetSceneParams answers before the host writes: zero matrices and
// screen, near 1, far 10000, field of view 45, light (-1, -1, 0.2) of colour
// 0.6, ambient 0.3, fog colour 0.1 from 0 to 1, scale 1, no textures.
struct FxSceneParams {
  Mat44 view;  // row-vector convention
  Mat44 projection;
  std::uint32_t viewport_width, viewport_height;  // pixels
  float near_plane, far_plane;
  float fov_degrees;
  float light_direction[3];  // normalised at each draw
  float light_colour[3];
  float ambient_colour[3];
  float fog_colour[3];
  float fog[2];  // start and end, as fractions of the way from near to far
  float global_scale;
  gfx::Texture* game_target;  // the picture where an effect names "backbuffer0"
  gfx::Texture* game_depth;   // what soft effects sample as the scene's depth
};
void FxSetDefaultSceneParams(FxSceneParams* params);

struct FxInstanceInternal;
struct FxReferenceTable;

// One live effect. The host writes the first group of fields before each
// update and draw; the internal pointer is the runtime's.
struct FxInstance {
  float time_step;            // effect time units to advance by at the next update; 0 while paused
  std::uint8_t stop_request;  // while set the effect emits nothing and plays out
  float placement[9];         // position, Euler angles (radians), scale
  // When set, replaces the nine floats. The update points it at the
  // instance's own copy of the matrix.
  const Mat44* caller_matrix;
  float offset[3];  // handed to the shaders
  float colour[3];  // colour scale, written before each draw
  float alpha;
  FxInstanceInternal* internal;
};

struct FxCreateRecord {
  const char* effect_name;
  const void* data;        // null: asked of the host by name
  std::uint32_t size = 0;  // the byte size of `data`
};

// In order: heap 0 must give 8 bytes, the render context is made and given the
// device, the init hook must answer a shader pack address, then both caches are
// emptied and the statistics reset. False when a step fails; nothing made by
// then is left behind (then no instance can be made).
bool FxInit(const FxInitRecord& record);
// Destroys the render context with every GPU object in it, then hands the
// init hook's answer to the shutdown hook. Callbacks and caches stay.
void FxShutdown();
bool FxIsInitialised();
// The live record; valid from the first call, FxInit does not overwrite it.
FxSceneParams* FxGetSceneParams();
// Threaded option: copies the live record into the back copy of the swap flag,
// toggles the flag and answers its new value.
std::uint32_t FxSwapSceneParams();
// The back copy a draw of the threaded option reads (the one not being written).
const FxSceneParams* FxGetDrawSceneParams();

// The bracket of one draw pass: the device's applied state is forgotten at the
// start; the end resets the render context's per-pass state. A pass drawn
// inside the game's own scene neither begins nor ends a scene of its own.
void FxBeginFrame();
void FxEndFrame();

// Null when the runtime is not initialised, the effect's data cannot be
// found or is refused, it has nothing that can play, or no memory is left.
// Instances of one name share one acquire of its data.
FxInstance* FxCreateInstance(const FxCreateRecord& record);
void FxReleaseInstance(FxInstance* instance);
// Back to time 0 with the stop request cleared; the next update pre-warms again.
void FxRestartInstance(FxInstance* instance);
void FxUpdateInstance(FxInstance* instance);
// Records (without the threaded option) and replays the instance's passes;
// between FxBeginFrame and FxEndFrame.
void FxDrawInstance(FxInstance* instance);
std::uint8_t FxIsInstanceFinished(const FxInstance* instance);
// Release and remake the GPU side of an instance (around a device reset).
void FxReleaseDataResources(FxInstance* instance);
void FxResolveDataResources(FxInstance* instance);
const char* FxGetInstanceName(const FxInstance* instance);
// The reference table of the instance's effect data (relocated: its entries'
// slots hold blob offsets); null without an instance or data.
const FxReferenceTable* FxGetInstanceReferenceTable(const FxInstance* instance);
FxInstanceInternal* FxGetInstanceInternal(const FxInstance* instance);
// The view-projected depth of the instance's position, 0 when w is near 0.
float FxGetInstanceDepth(const FxInstance* instance);
