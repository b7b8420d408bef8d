// Instances: creation by name through the effect-data cache, release with the
// sweep of both caches, the per-frame update with the placement, stop, resume
// and restart, and drawing (recording into a render buffer, then the replay).
#include "effect/fx_instance.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/log.h"
#include "effect/fx_cache.h"
#include "effect/fx_data.h"
#include "effect/fx_draw.h"
#include "effect/fx_gpu_pass.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "effect/fx_tree.h"

namespace {

// Turns effect data into a running tree and carries it from creation to release. FxCreateInstance
// opens the data into the parse block, builds the tree there and links the instance into a ring;
// later calls reach that state through the handle's internal pointer. FxUpdateInstance settles the
// placement and advances the tree, and FxDrawInstance replays the passes recorded in one of the
// parse buffers. Threaded, the update does the recording and the draw reads the other buffer;
// unthreaded, the draw records first and uses buffer 0 throughout.
constexpr const char* kTag = "effect";
const float kIdentity16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Handle and internal state share one allocation. The handle must stay the first member, because
// FxReleaseInstance frees the block through the handle's address.
struct InstanceBlock {
  FxInstance handle;
  FxInstanceInternal internal;
};

// Drops the count taken during creation, then sweeps, so the sweep already sees the lowered count.
// The node is null when the caller supplied the data.
void GiveBack(FxCacheNode* node) {
  if (!node) return;
  FxCacheUnref(node);
  FxCacheSweep(FxCacheKind::Effect);
}

// The rows of Rz(z) Rx(x) Ry(y), row-vector convention, then the position.
void EulerPlacement(float out[16], const float p[9]) {
  // Angles are in radians: p[3] about x, p[4] about y, p[5] about z. With only p[5] = pi/2, the
  // first row becomes (0, 1, 0) and the second (-1, 0, 0). The scale in p[6] to p[8] is not
  // applied here; FxUpdateInstance passes it on separately.
  const float sx = std::sin(p[3]), cx = std::cos(p[3]);
  const float sy = std::sin(p[4]), cy = std::cos(p[4]);
  const float sz = std::sin(p[5]), cz = std::cos(p[5]);
  const float m[16] = {cz * cy + sz * sx * sy,
                       sz * cx,
                       sz * sx * cy - cz * sy,
                       0,
                       cz * sx * sy - sz * cy,
                       cz * cx,
                       sz * sy + cz * sx * cy,
                       0,
                       cx * sy,
                       -sx,
                       cx * cy,
                       0,
                       p[0],
                       p[1],
                       p[2],
                       1};
  std::memcpy(out, m, sizeof m);
}

// A host matrix: each axis row's length is its scale; rows are made unit
// unless already within 0.000001 of 1 (or of 0, which cannot be divided).
void MatrixPlacement(float out[16], float scale[3], const Mat44& m) {
  std::memcpy(out, m.data(), 64);
  for (int r = 0; r < 3; ++r) {
    float* row = out + 4 * r;
    // A row (0, 0, 2) gives scale 2 and becomes (0, 0, 1). Lengths carry no sign, so a mirrored
    // row (-2, 0, 0) also gives scale 2 and keeps its minus in the row. The translation row is
    // left as copied.
    const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
    scale[r] = length;
    if (std::fabs(length - 1.0f) > 0.000001f && std::fabs(length) > 0.000001f)
      for (int c = 0; c < 3; ++c) row[c] /= length;
  }
}

// The inverse of a view or projection; the identity for a missing matrix or
// one whose determinant is below 0.000001 in magnitude.
void InverseOrIdentity(float out[16], const float* m) {
  if (!m) {
    std::memcpy(out, kIdentity16, 64);
    return;
  }
  Mat44InverseOrIdentity(out, m, 0.000001f);
}

// Shader registers hold a matrix by columns.
void Transposed(float* registers, const float* m) {
  // The two arrays must not overlap, since elements are written before their mirror images are
  // read. The translation m[12], m[13], m[14] lands in registers[3], [7] and [11].
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) registers[c * 4 + r] = m[r * 4 + c];
}

// The resource list and the references are reached through the parse block, so that block is
// closed last. A failed creation also comes through here, before any GPU resource was created.
void Close(FxInstanceInternal* in) {
  FxReleaseDataReferences(&in->parse);
  FxReleaseGpuResources(FxGetRenderContext(), in->parse.resources);
  FxCloseEffectData(&in->parse);
}

}  // namespace

FxRingLink* FxInstanceList() {
  // An empty ring is a head linked to itself, so linking and unlinking need no null case.
  static FxRingLink list{&list, &list};
  return &list;
}

FxInstanceInternal* FxGetInstanceInternal(const FxInstance* instance) {
  return instance ? instance->internal : nullptr;
}

FxInstance* FxCreateInstance(const FxCreateRecord& record) {
  if (!FxIsInitialised() || !record.effect_name) return nullptr;
  const char* name = record.effect_name;
  void* data = const_cast<void*>(record.data);
  std::uint32_t size = record.size;
  FxCacheNode* node = nullptr;
  if (!data) {
    const std::uint32_t key = FxHashName8(name);
    // A hit is counted by hand, and the release path drops one count whichever branch ran, so
    // FxCacheAcquire has to hand its node over already counted.
    node = FxCacheFind(FxCacheKind::Effect, key);
    if (node) {
      node->count += 1;
    } else {
      node = FxCacheAcquire(FxCacheKind::Effect, name, key);
    }
    if (!node) {
      LOG_ERROR(kTag, "no data for effect \"%.127s\"", name);
      return nullptr;
    }
    data = node->data;
    size = node->size;
  }
  void* memory = FxHeapAlloc(sizeof(InstanceBlock), alignof(InstanceBlock));
  if (!memory) {
    LOG_ERROR(kTag, "no memory for an instance of \"%.127s\"", name);
    GiveBack(node);
    return nullptr;
  }
  auto* block = new (memory) InstanceBlock{};
  FxInstance& h = block->handle;
  FxInstanceInternal& in = block->internal;
  h.time_step = 1.0f;
  h.placement[6] = h.placement[7] = h.placement[8] = 1.0f;
  h.colour[0] = h.colour[1] = h.colour[2] = 1.0f;
  h.alpha = 1.0f;
  h.internal = &in;
  // At most size - 1 characters are copied; the terminator of a longer name is the zero byte left
  // by InstanceBlock{}.
  std::strncpy(in.name, name, sizeof in.name - 1);
  in.cache_node = node;
  in.host_matrix = Mat44Identity();
  FxOpenEffectData(&in.parse, data, size, in.name);
  bool built = FxIsOpen(&in.parse);
  // Reference lists are resolved one after another until none is left, and only then is the tree
  // built.
  if (built) {
    while (FxNextReferenceList(&in.parse) > 0) FxResolveDataReferences(&in.parse);
    built = FxBuildInstanceTree(FxIsThreaded(), &in.parse);
  }
  // The instance is not in the ring yet, so there is nothing to unlink. Close runs while the block
  // still exists, and the node's count is held until the parse opened on its data is gone.
  if (!built) {
    LOG_ERROR(kTag, "effect \"%.127s\" cannot be played", name);
    Close(&in);
    FxCacheSweep(FxCacheKind::Model);
    FxCacheSweep(FxCacheKind::Effect);
    FxHeapFree(memory);
    GiveBack(node);
    return nullptr;
  }
  FxCreateGpuResources(FxGetRenderContext(), in.parse.resources);
  FxRingPushBack(FxInstanceList(), &in.link);
  return &h;
}

void FxReleaseInstance(FxInstance* instance) {
  if (!instance) return;
  if (FxInstanceInternal* in = instance->internal) {
    // The parse was opened on the cache node's data, so it is closed before the count that holds
    // that data is dropped.
    Close(in);
    FxRingUnlink(&in->link);
    // Exactly the node this instance took: caller-given data took none.
    FxCacheUnref(in->cache_node);
    FxCacheSweep(FxCacheKind::Effect);
    FxCacheSweep(FxCacheKind::Model);
  }
  FxHeapFree(instance);
}

void FxRestartInstance(FxInstance* instance) {
  FxInstanceInternal* in = FxGetInstanceInternal(instance);
  if (!in) return;
  FxRestartInstanceTree(&in->parse);
  // Left set, the request would make the next FxUpdateInstance stop the restarted tree again.
  instance->stop_request = 0;
}

void FxUpdateInstance(FxInstance* instance) {
  FxInstanceInternal* in = FxGetInstanceInternal(instance);
  if (!in) return;
  // The request is a state, not an event: it is applied on each update while set, and clearing it
  // resumes a tree that is still stopping.
  if (instance->stop_request) {
    FxStopInstanceTree(&in->parse);
  } else if (FxIsInstanceTreeStopping(&in->parse)) {
    FxResumeInstanceTree(&in->parse);
  }
  if (instance->caller_matrix) {
    // Copied first: the host's matrix may be the copy itself.
    const Mat44 given = *instance->caller_matrix;
    in->host_matrix = given;
    MatrixPlacement(in->placement, in->scale, given);
    // From now on the handle points at the instance's own copy, so the host's matrix need not
    // outlive this call. Later updates reuse the copy until the host sets another pointer, or null
    // to return to the Euler placement.
    instance->caller_matrix = &in->host_matrix;
  } else {
    EulerPlacement(in->placement, instance->placement);
    std::memcpy(in->scale, instance->placement + 6, sizeof in->scale);
  }
  FxSceneParams* scene = FxGetSceneParams();
  const FxUpdateRecord record{
      instance->time_step, scene->global_scale, in->placement, in->scale, scene, nullptr, nullptr};
  FxUpdateInstanceTree(FxGetFrameStats()->update, record, &in->parse);
  // With swap flag 0 this records into buffer 0; once the flag has become 1, the draw reads buffer
  // 1 ^ 1 = 0. The flag has to change between the two, or the draw reads a buffer this update did
  // not fill.
  if (FxIsThreaded()) {
    in->parity = FxGetSwapFlag();
    FxRecordInstanceDraw(in, scene->view.data(), scene->projection.data());
  }
}

std::uint8_t FxIsInstanceFinished(const FxInstance* instance) {
  FxInstanceInternal* in = FxGetInstanceInternal(instance);
  return in && FxInstanceTreeFinished(&in->parse) ? 1 : 0;
}

void FxReleaseDataResources(FxInstance* instance) {
  if (FxInstanceInternal* in = FxGetInstanceInternal(instance))
    FxReleaseGpuResources(FxGetRenderContext(), in->parse.resources);
}

void FxResolveDataResources(FxInstance* instance) {
  if (FxInstanceInternal* in = FxGetInstanceInternal(instance))
    FxCreateGpuResources(FxGetRenderContext(), in->parse.resources);
}

const char* FxGetInstanceName(const FxInstance* instance) {
  FxInstanceInternal* in = FxGetInstanceInternal(instance);
  return in ? in->name : nullptr;
}

const FxReferenceTable* FxGetInstanceReferenceTable(const FxInstance* instance) {
  const FxInstanceInternal* in = FxGetInstanceInternal(instance);
  if (!in || !in->parse.top.blob) return nullptr;
  const auto* blob = static_cast<const std::uint8_t*>(in->parse.top.blob);
  // Offset 0 means there is no table. The returned pointer leads into the effect data itself, so
  // it must not be kept past the instance's release.
  const std::uint32_t at = FxEffectReferenceTableOffset(blob, in->parse.top.size);
  return at ? reinterpret_cast<const FxReferenceTable*>(blob + at) : nullptr;
}

float FxGetInstanceDepth(const FxInstance* instance) {
  if (!instance) return 0.0f;
  float p[4] = {instance->placement[0], instance->placement[1], instance->placement[2], 1.0f};
  if (instance->caller_matrix)
    for (int i = 0; i < 3; ++i) p[i] = (*instance->caller_matrix)(3, i);
  const FxSceneParams* scene = FxGetSceneParams();
  float v[4] = {};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) v[c] += p[r] * scene->view(r, c);
  // Only the depth and w columns of the projection are needed. With view z = 4 and a projection
  // giving z - 1 and w = z, the result is 3 / 4 = 0.75. A w near zero yields 0, the same value as
  // a null instance.
  float z = 0.0f, w = 0.0f;
  for (int r = 0; r < 4; ++r) {
    z += v[r] * scene->projection(r, 2);
    w += v[r] * scene->projection(r, 3);
  }
  return std::fabs(w) < 0.000001f ? 0.0f : z / w;
}

void FxRecordInstanceDraw(FxInstanceInternal* in, const float* view, const float* projection) {
  (void)projection;  // the node kinds read the camera, not the projection
  const std::uint32_t index = FxIsThreaded() ? FxGetSwapFlag() : 0;
  FxPassBuffer& buffer = in->parse.buffers[index];
  // Cleared before the finished check, so a finished tree leaves an empty buffer instead of
  // replaying its last passes.
  buffer.count = 0;
  buffer.element_count = 0;
  FxTreeRoot* root = FxTreeOf(&in->parse);
  if (FxRootFinished(root)) return;
  FxGpuBuffer* vertex_buffer = nullptr;
  std::uint32_t capacity = 0;
  if (in->parse.vertex_item) {
    auto* payload = static_cast<FxVertexPayload*>(in->parse.vertex_item->payload);
    vertex_buffer = payload->resource;
    capacity = payload->size;
  }
  FxRecordContext r{};
  r.level = &in->parse.top;
  r.pass.buffer_index = index;
  r.pass.view = view ? view : kIdentity16;
  InverseOrIdentity(r.pass.camera, view);
  std::memcpy(r.pass.reference_point, root->position, sizeof r.pass.reference_point);
  std::uint8_t* vertices = nullptr;
  if (vertex_buffer)
    vertices = static_cast<std::uint8_t*>(FxGpuBufferLock(vertex_buffer, static_cast<int>(in->parity)));
  r.pass.vertices = vertices;
  // Without a buffer, or when the lock fails, the capacity is 0 as well, so the recorders are
  // never told of room behind a null pointer.
  r.pass.capacity = vertices ? capacity : 0;
  FxRootRecord(root, &r, &buffer, vertex_buffer);
  // Unlocks only after a successful lock, and with the same parity.
  if (vertices) FxGpuBufferUnlock(vertex_buffer, static_cast<int>(in->parity));
}

void FxFillInstanceConstants(const FxInstance* handle, const FxSceneParams* scene, float* vb, float* pb) {
  // Registers and components not written below stay zero. The caller's arrays must hold four
  // floats for each register of both counts.
  std::memset(vb, 0, sizeof(float) * 4 * kFxVertexRegisters);
  std::memset(pb, 0, sizeof(float) * 4 * kFxPixelRegisters);
  const auto reg_v = [vb](int r) { return vb + 4 * r; };
  // Pixel registers are numbered from 1 in this block: register 1 starts at pb[0], register 3 at
  // pb[8].
  const auto reg_p = [pb](int r) { return pb + 4 * (r - 1); };
  Transposed(reg_v(kFxRegView), scene->view.data());
  Transposed(reg_v(kFxRegProjection), scene->projection.data());
  std::memcpy(reg_v(kFxRegOffset), handle->offset, 12);
  float light[3];
  std::memcpy(light, scene->light_direction, sizeof light);
  const float length = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
  // A zero light direction stays zero instead of being divided by its length.
  if (length > 0.0f)
    for (float& l : light) l /= length;
  std::memcpy(reg_v(kFxRegLightDir), light, 12);
  reg_v(kFxRegLightDir)[3] = 1.0f;
  std::memcpy(reg_v(kFxRegLightColour), scene->light_colour, 12);
  std::memcpy(reg_v(kFxRegAmbient), scene->ambient_colour, 12);
  for (int i = 0; i < 3; ++i) reg_v(kFxRegEmission)[i] = 0.2f;
  float camera[16];
  // Without an inverse the camera stands at the origin.
  if (Mat44InverseOrIdentity(camera, scene->view.data(), 0.000001f))
    std::memcpy(reg_v(kFxRegFalloffParam), camera + 12, 12);
  std::memcpy(reg_p(kFxRegColourScale), handle->colour, 12);
  reg_p(kFxRegColourScale)[3] = handle->alpha;
  std::memcpy(reg_p(kFxRegFogColour), scene->fog_colour, 12);
  reg_p(kFxRegFogColour)[3] = 1.0f;
  float inverse_projection[16];
  InverseOrIdentity(inverse_projection, scene->projection.data());
  Transposed(reg_p(kFxRegInvProjection), inverse_projection);
}

void FxDrawInstance(FxInstance* instance) {
  FxInstanceInternal* in = FxGetInstanceInternal(instance);
  if (!in) return;
  FxRenderContext* context = FxGetRenderContext();
  if (!context) return;
  const bool threaded = FxIsThreaded();
  const FxSceneParams* scene = FxGetDrawSceneParams();
  if (!threaded) {
    FxRecordInstanceDraw(in, scene->view.data(), scene->projection.data());
    // Flipped after recording, so the replay gets the opposite of the parity the vertices were
    // locked with, and the next draw locks the other one.
    in->parity ^= 1;
  } else {
    in->parity = FxGetSwapFlag();
  }
  float vertex_block[kFxVertexRegisters * 4];
  float pixel_block[kFxPixelRegisters * 4];
  // Filled once and shared by the element and mesh passes below; GPU element passes get only the
  // frame.
  FxFillInstanceConstants(instance, scene, vertex_block, pixel_block);
  const FxPassBuffer& buffer = in->parse.buffers[threaded ? (FxGetSwapFlag() ^ 1) : 0];
  const FxReplayFrame frame{context, scene, in->parity};
  // Passes replay in the order they were recorded, and unknown kinds are skipped.
  for (std::uint32_t i = 0; i < buffer.count; ++i) {
    const FxRenderPass& pass = buffer.passes[i];
    switch (pass.kind) {
      case kFxPassElements:
        FxReplayElementPass(static_cast<const FxElementPass*>(pass.pointer), frame, vertex_block, pixel_block);
        break;
      case kFxPassMesh:
        FxReplayMeshPass(static_cast<const FxMeshPass*>(pass.pointer), frame, vertex_block, pixel_block);
        break;
      case kFxPassGpuElements:
        // The node's own draw block: the pass takes the handed-over time and
        // bytes out of it as it runs.
        FxReplayGpuElementPass(static_cast<FxType5Block*>(const_cast<void*>(pass.pointer)), frame);
        break;
      default: break;
    }
  }
}
