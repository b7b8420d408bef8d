/*
 * Turns the draw requests written by an instance's nodes into the render passes that a draw later
 * replays. Both recorders feed one shared loop, which fetches requests through a small callback,
 * so written order and sorted order follow the same merging rules. The loop joins a run of vertex
 * requests into one element pass when each begins at the byte where the last ended and the
 * materials agree. Passes are appended to fixed arrays in the caller's buffer, and what does not
 * fit is dropped with a single log line.
 */
#include "effect/fx_passes.h"

#include <cmath>

#include "base/log.h"
#include "effect/fx_render.h"

namespace {

bool Near(float a, float b) { return std::fabs(a - b) <= 0.001f; }

// Compares the references the slots hold now, not the slot addresses, so two nodes with separate
// slots for one texture still match. When neither side has a slot, address and filter do not
// matter.
bool SameBinding(const FxTextureBinding& a, const FxTextureBinding& b) {
  if (!a.holder && !b.holder) return true;
  if (!a.holder || !b.holder) return false;
  return *a.holder == *b.holder && a.address == b.address && a.filter == b.filter;
}

void Overflow(FxPassBuffer* buffer) {
  if (buffer->overflow_logged) return;
  buffer->overflow_logged = 1;
  LOG_ERROR("effect", "render passes beyond the counted %u (%u element passes) are not recorded", buffer->capacity,
            buffer->element_capacity);
}

bool Append(FxPassBuffer* buffer, std::uint32_t kind, const void* pointer) {
  if (buffer->count >= buffer->capacity) {
    Overflow(buffer);
    return false;
  }
  buffer->passes[buffer->count++] = {kind, pointer};
  return true;
}

bool IsVertexRequest(const FxDrawRequest& r) { return r.kind <= kFxRequestUnmerged && r.payload; }

// Walks requests through `at(i)`, i < n, appending passes.
template <class At>
void Record(FxPassBuffer* buffer, FxGpuBuffer* vertex_buffer, std::uint32_t n, At at) {
  if (!buffer) return;
  std::uint32_t i = 0;
  while (i < n) {
    const FxDrawRequest* r = at(i++);
    if (!r) continue;
    if (r->kind == kFxRequestMesh || r->kind == kFxRequestGpuElements) {
      if (r->payload) Append(buffer, r->kind == kFxRequestMesh ? kFxPassMesh : kFxPassGpuElements, r->payload);
      continue;
    }
    if (!IsVertexRequest(*r)) continue;
    const auto* material = static_cast<const FxMaterial*>(r->payload);
    std::uint32_t count = r->vertex_count;
    // Computed in 64 bits so that a large count times stride cannot wrap and match a small offset.
    // With offset 64, 4 vertices and stride 32 the run ends at 192, and only a request starting at
    // 192 can join it.
    std::uint64_t end = std::uint64_t(r->offset) + std::uint64_t(r->vertex_count) * material->vertex_stride;
    if (r->kind != kFxRequestUnmerged) {
      while (i < n) {
        const FxDrawRequest* next = at(i);
        // A strip request (kind 3) never merges, neither as the first nor as a follower.
        if (!next || !IsVertexRequest(*next) || next->kind == kFxRequestUnmerged || next->offset != end) break;
        const auto* other = static_cast<const FxMaterial*>(next->payload);
        // The test is always against the first material of the run, so differences within the
        // tolerance cannot add up along a long run.
        if (!FxSameMaterial(material, other)) break;
        count += next->vertex_count;
        end += std::uint64_t(next->vertex_count) * material->vertex_stride;
        ++i;
      }
    }
    // Both limits are checked before an element pass is taken, so the append below cannot fail and
    // leave an entry that no render pass points to. A merged run is dropped whole, and the loop
    // goes on with the requests after it.
    if (buffer->element_count >= buffer->element_capacity || buffer->count >= buffer->capacity) {
      Overflow(buffer);
      continue;
    }
    FxElementPass& pass = buffer->element_passes[buffer->element_count++];
    pass.material = material;
    pass.primitive = material->primitive;
    pass.vertex_buffer = vertex_buffer;
    pass.offset = r->offset;
    pass.stride = material->vertex_stride;
    pass.vertex_count = count;
    // The program is read out of its slot here, while the parameters and bindings stay pointers
    // into the material, which must therefore outlive the recorded passes.
    pass.program = material->program ? *material->program : nullptr;
    pass.parameters = &material->fog_amount;
    pass.binding0 = &material->texture[0];
    pass.binding1 = &material->texture[1];
    Append(buffer, kFxPassElements, &pass);
  }
}

}  // namespace

bool FxSameMaterial(const FxMaterial* a, const FxMaterial* b) {
  if (!a || !b) return false;
  if (a->primitive != b->primitive || a->vertex_stride != b->vertex_stride) return false;
  // A material without a program slot never matches, not even itself, so its requests stay
  // separate passes.
  if (!a->program || !b->program) return false;
  if (!SameBinding(a->texture[0], b->texture[0]) || !SameBinding(a->texture[1], b->texture[1])) return false;
  if (a->blend != b->blend || a->depth_function != b->depth_function || a->alpha_function != b->alpha_function)
    return false;
  if (!Near(a->alpha_reference, b->alpha_reference)) return false;
  if (a->cull != b->cull || a->depth_write != b->depth_write || a->alpha_test != b->alpha_test) return false;
  if (!Near(a->fog_amount, b->fog_amount) || !Near(a->softness, b->softness)) return false;
  for (int i = 0; i < 4; ++i)
    if (!Near(a->specular[i], b->specular[i])) return false;
  for (int i = 0; i < 3; ++i)
    if (!Near(a->distortion_mid[i], b->distortion_mid[i])) return false;
  return true;
}

void FxRecordPassesInOrder(FxPassBuffer* buffer, FxGpuBuffer* vertex_buffer, const FxDrawRequest* first,
                           const FxDrawRequest* end) {
  if (!first || end < first) return;
  Record(buffer, vertex_buffer, static_cast<std::uint32_t>(end - first), [&](std::uint32_t i) { return first + i; });
}

void FxRecordPassesByIndex(FxPassBuffer* buffer, FxGpuBuffer* vertex_buffer, const FxDrawRequest* requests,
                           std::uint32_t request_count, const std::uint32_t* order, std::uint32_t count) {
  if (!requests) return;
  Record(buffer, vertex_buffer, count, [&](std::uint32_t i) -> const FxDrawRequest* {
    const std::uint32_t k = order ? order[i] : i;
    // A null result is skipped by the loop and also ends the run being merged.
    return k < request_count ? requests + k : nullptr;
  });
}
