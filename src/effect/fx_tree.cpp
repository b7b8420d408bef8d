/*
 * Builds the running tree of one effect instance in a single heap block, steps it, and records its
 * draws. FxBuildInstanceTree measures the nodes, allocates, then creates and attaches them; the
 * resulting root hangs off the parse context, where the other instance calls find it. An update
 * places and scales the root before passing time to the nodes, and recording gathers their draw
 * requests into arrays sized at build time. Stop, restart and resume change flags and node state
 * for the next update to act on. Node entries point into the effect data, which must outlive the
 * tree.
 */
#include "effect/fx_tree.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/log.h"
#include "core/math.h"
#include "effect/fx_data.h"
#include "effect/fx_draw.h"
#include "effect/fx_runtime.h"
#include "effect/fx_services.h"
#include "effect/fx_tree_kinds.h"

namespace {

constexpr const char* kTag = "effect";
const float kIdentity16[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void Pass(FxTreeRoot* root, FxUpdateContext* c) {
  FxNodeList* l = root->nodes;
  if (!l) return;
  root->passes += 1;
  c->frame.frame_time = c->time_step;
  c->frame.stopped = c->paused;
  // All nodes emit before any node updates, so each update runs with the whole tree's emission for
  // this pass already done.
  for (std::uint32_t i = 0; i < l->count; ++i) l->entries[i].ops->emit(l->entries[i].node, l->entries[i].record, c);
  for (std::uint32_t i = 0; i < l->count; ++i) l->entries[i].ops->update(l->entries[i].node, l->entries[i].record, c);
}

void AttachAll(FxTreeRoot* root) {
  if (!root->nodes) return;
  for (std::uint32_t i = 0; i < root->nodes->count; ++i)
    FxAttachNode(root->nodes->entries[i].node, root->nodes->entries[i].record, root);
}

}  // namespace

FxTreeRoot* FxTreeOf(FxParseContext* parse) {
  return parse && parse->root ? static_cast<FxTreeRoot*>(parse->root->node_table) : nullptr;
}

bool FxBuildInstanceNodes(FxTreeRoot* root, const std::uint8_t* root_record, FxBuildContext* b) {
  (void)root_record;
  root->placement = kFxIdentityPlacement;
  root->blob = b->blob;
  root->blob_size = b->blob_size;
  // Widened before the multiplication, so a long effect does not overflow 32 bits.
  root->length = std::int64_t(FxEffectLength(b->blob, b->blob_size)) * kFxTicksPerUnit;
  root->elapsed = 0;
  root->count_scale = b->count_scale;
  root->size_factor = 1.0f;
  root->stop = 0;
  root->prewarm_pending = 1;
  root->nodes = nullptr;
  const std::uint32_t t = b->draw_totals[0] + b->draw_totals[2];
  root->request_capacity = t;
  // With nothing to draw the node list stays null, and FxRootFinished then reports the instance as
  // finished from the start.
  if (t == 0) return true;
  root->requests = static_cast<FxDrawRequest*>(FxWorkTake(&b->first, sizeof(FxDrawRequest) * t));
  if (!root->requests) return false;
  // These entries exist only for effects that sort elements; FxRootRecord takes its other path
  // when they are null. The index array below serves both paths.
  if (b->element_sort) {
    root->sort_entries = static_cast<FxSortEntry*>(FxWorkTake(&b->first, sizeof(FxSortEntry) * t));
    if (!root->sort_entries) return false;
  }
  root->sort_indices = static_cast<std::uint32_t*>(FxWorkTake(&b->first, sizeof(std::uint32_t) * t));
  if (!root->sort_indices) return false;
  if (b->vertex_bytes) {
    auto* item = static_cast<FxResourceItem*>(FxWorkTake(&b->second, sizeof(FxResourceItem)));
    auto* payload = static_cast<FxVertexPayload*>(FxWorkTake(&b->second, sizeof(FxVertexPayload)));
    if (!item || !payload) return false;
    *payload = FxVertexPayload{b->vertex_bytes, nullptr, nullptr};
    FxAddResourceItem(b->parse->resources, item, kFxResourceVertexBuffer, payload);
    b->parse->vertex_item = item;
  }
  std::uint32_t k = 0;
  // Children are counted first so that the entry array can be taken as one exact run. The filling
  // loop must apply the same two tests, so that its count comes out equal to k.
  for (std::uint32_t i = 0; i < FxRecU32(root_record, 0x10); ++i) {
    const std::uint32_t at = FxRecordChild(b->blob, b->blob_size, static_cast<std::uint32_t>(root_record - b->blob), i);
    if (at && FxIsNodeType(FxRecU32(b->blob + at, 0))) ++k;
  }
  if (k) {
    auto* list = static_cast<FxNodeList*>(FxWorkTake(&b->first, sizeof(FxNodeList)));
    auto* entries = static_cast<FxNodeEntry*>(FxWorkTake(&b->first, sizeof(FxNodeEntry) * k));
    if (!list || !entries) return false;
    list->entries = entries;
    list->count = 0;
    for (std::uint32_t i = 0; i < FxRecU32(root_record, 0x10) && list->count < k; ++i) {
      const std::uint32_t at = FxRecordChild(b->blob, b->blob_size, static_cast<std::uint32_t>(root_record - b->blob),
                                             i);
      if (!at) continue;
      const std::uint8_t* c = b->blob + at;
      const std::uint32_t type = FxRecU32(c, 0);
      if (!FxIsNodeType(type)) continue;
      void* node = FxWorkTake(&b->first, FxNodeSize(type));
      if (!node) return false;
      entries[list->count++] = {c, node, FxBindNodeOps(type, false)};
    }
    root->nodes = list;
  }
  b->node_index = 1;
  b->copy_count = 1;
  if (root->nodes)
    for (std::uint32_t i = 0; i < root->nodes->count; ++i)
      if (!FxCreateNode(root->nodes->entries[i].node, root->nodes->entries[i].record, b, false)) return false;
  AttachAll(root);
  return true;
}

bool FxBuildInstanceTree(bool threaded, FxParseContext* parse) {
  if (!FxIsOpen(parse)) return false;
  // One tree per opened effect: a second build would lose the first block.
  if (parse->node_block) {
    LOG_ERROR(kTag, "effect \"%s\" already has its instance tree", parse->name ? parse->name : "?");
    return false;
  }
  auto* b = new (std::nothrow) FxBuildContext{};
  if (!b) return false;
  b->parse = parse;
  b->blob = static_cast<const std::uint8_t*>(parse->top.blob);
  b->blob_size = parse->top.size;
  b->buffer_count = threaded ? 2 : 1;
  const std::uint8_t* root_record = b->blob + FxEffectRootOffset(b->blob, b->blob_size);
  bool ok = false;
  do {
    if (FxEffectPrewarmCount(b->blob, b->blob_size) > kFxMaxPrewarm) {
      LOG_ERROR(kTag, "effect \"%s\" asks for a pre-warm of %d steps", parse->name ? parse->name : "?",
                FxEffectPrewarmCount(b->blob, b->blob_size));
      break;
    }
    const std::int32_t n = FxReserveInstanceNodes(root_record, b);
    if (n < 0) {
      LOG_ERROR(kTag, "effect \"%s\" has no node that can play", parse->name ? parse->name : "?");
      break;
    }
    const std::uint32_t e = b->draw_totals[0];
    const std::uint32_t t = b->draw_totals[0] + b->draw_totals[2];
    // Sizes must be worked out exactly as the takes below consume them: t render passes and e
    // element passes per buffer, with two buffers when threaded. A take missing from this sum
    // could run the workspace dry.
    const std::size_t per_buffer = FxWorkBytes(sizeof(FxRenderPass) * std::size_t(t)) +
                                   FxWorkBytes(sizeof(FxElementPass) * std::size_t(e));
    const std::size_t c = b->second_extra + FxWorkBytes(FxTextureReferenceBytes(&parse->top)) +
                          b->buffer_count * per_buffer;
    const std::size_t total = std::size_t(n) + c;
    if (total > 0x7FFFFFFFu) break;
    auto* block = static_cast<std::uint8_t*>(FxHeapAlloc(static_cast<std::uint32_t>(total), 8));
    if (!block) break;
    // Nodes start from zero: unfinished, copies with zero counters and clear stop flags.
    std::memset(block, 0, total);
    parse->node_block = block;
    // The first n bytes hold the root, nodes and request arrays; the rest holds texture
    // references, pass buffers and the vertex buffer item. With n = 1000 and c = 600, the second
    // part runs from byte 1000 to 1599.
    b->first = {block, std::size_t(n)};
    b->second = {block + n, c};
    if (!FxBuildTextureReferences(parse->resources, &parse->top, &b->second)) break;
    bool buffers = true;
    for (std::uint32_t i = 0; i < b->buffer_count && buffers; ++i) {
      FxPassBuffer& pb = parse->buffers[i];
      pb = FxPassBuffer{};
      if (t) {
        pb.passes = static_cast<FxRenderPass*>(FxWorkTake(&b->second, sizeof(FxRenderPass) * t));
        pb.capacity = pb.passes ? t : 0;
        buffers = pb.passes != nullptr;
      }
      if (e && buffers) {
        pb.element_passes = static_cast<FxElementPass*>(FxWorkTake(&b->second, sizeof(FxElementPass) * e));
        pb.element_capacity = pb.element_passes ? e : 0;
        buffers = pb.element_passes != nullptr;
      }
    }
    if (!buffers) break;
    auto* root = static_cast<FxTreeRoot*>(FxWorkTake(&b->first, sizeof(FxTreeRoot)));
    if (!root) break;
    // Taken back if the node build fails, so FxTreeOf answers null and no later call meets a
    // half-built tree.
    parse->root->node_table = root;
    if (!FxBuildInstanceNodes(root, root_record, b)) {
      parse->root->node_table = nullptr;
      break;
    }
    root->node_bytes_left = b->first.remaining;
    root->second_bytes_left = b->second.remaining;
    ok = true;
  } while (false);
  delete b;
  return ok;
}

bool FxRootFinished(const FxTreeRoot* root) {
  if (!root || !root->nodes) return true;
  // A length of 0 means no time limit. The comparison is strict, so an instance exactly at its
  // length still plays.
  if (root->length != 0 && root->elapsed > root->length) return true;
  for (std::uint32_t i = 0; i < root->nodes->count; ++i)
    if (!root->nodes->entries[i].ops->finished(root->nodes->entries[i].node, root->nodes->entries[i].record))
      return false;
  return true;
}

void FxRootUpdate(FxTreeRoot* root, FxUpdateContext* c) {
  const bool first = root->prewarm_pending != 0;
  root->prewarm_pending = 0;
  // Time counts before the limit test, and only the caller's step is added; pre-warm steps do not
  // use up the effect's length.
  root->elapsed += FxTicks(c->time_step);
  if (root->length != 0 && root->elapsed > root->length) return;
  root->size_factor = c->size_factor;
  c->stop = root->stop;
  const std::int32_t prewarm = FxEffectPrewarmCount(root->blob, root->blob_size);
  if (first && prewarm > 0) {
    c->paused = 0;
    if (FxEffectPrewarmStepped(root->blob, root->blob_size)) {
      // With a count of 3 and a step of 0.5, this branch makes three passes of 1.0 and one of 0.5,
      // while the other makes a single pass of 3.5. The caller's step is put back before the final
      // pass.
      const float keep = c->time_step;
      c->time_step = 1.0f;
      for (std::int32_t i = 0; i < prewarm; ++i) Pass(root, c);
      c->time_step = keep;
      Pass(root, c);
    } else {
      c->time_step += float(prewarm);
      Pass(root, c);
    }
    return;
  }
  c->paused = std::fabs(c->time_step) < 0.000001f ? 1 : 0;
  Pass(root, c);
}

void FxRootSetMatrix(FxTreeRoot* root, const float m[16]) {
  const auto M = [m](int r, int c) { return m[r * 4 + c]; };
  float x, y, z, w;
  const float trace = M(0, 0) + M(1, 1) + M(2, 2);
  // A positive trace means w is large enough to divide by; otherwise the largest diagonal entry
  // picks the component to compute first, which keeps the divisor away from 0. Identity has trace
  // 3, so s is 0.25 and w is 1. A half turn about x has diagonal 1, -1, -1, so d is 4 and x is 1.
  if (trace > 0.000001f) {
    const float s = 0.5f / std::sqrt(trace + 1.0f);
    x = (M(2, 1) - M(1, 2)) * s;
    y = (M(0, 2) - M(2, 0)) * s;
    z = (M(1, 0) - M(0, 1)) * s;
    w = 0.25f / s;
  } else if (M(0, 0) > M(1, 1) && M(0, 0) > M(2, 2)) {
    const float d = 2.0f * std::sqrt(1.0f + M(0, 0) - M(1, 1) - M(2, 2));
    x = d / 4;
    y = (M(1, 0) + M(0, 1)) / d;
    z = (M(2, 0) + M(0, 2)) / d;
    w = (M(2, 1) - M(1, 2)) / d;
  } else if (M(1, 1) > M(2, 2)) {
    const float d = 2.0f * std::sqrt(1.0f + M(1, 1) - M(0, 0) - M(2, 2));
    x = (M(1, 0) + M(0, 1)) / d;
    y = d / 4;
    z = (M(2, 1) + M(1, 2)) / d;
    w = (M(0, 2) - M(2, 0)) / d;
  } else {
    const float d = 2.0f * std::sqrt(1.0f + M(2, 2) - M(0, 0) - M(1, 1));
    x = (M(2, 0) + M(0, 2)) / d;
    y = (M(2, 1) + M(1, 2)) / d;
    z = d / 4;
    w = (M(1, 0) - M(0, 1)) / d;
  }
  FxParentTransformBlock& p = root->placement;
  p.rotation[0] = x;
  p.rotation[1] = y;
  p.rotation[2] = z;
  p.rotation[3] = w;
  for (int i = 0; i < 3; ++i) p.translate[i] = M(3, i);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p.basis[r * 3 + c] = M(r, c) * p.scale[c];
}

void FxRootSetScale(FxTreeRoot* root, const float s[3]) {
  FxParentTransformBlock& p = root->placement;
  std::memcpy(p.scale, s, sizeof p.scale);
  float m[9];
  // Rebuilt from the stored rotation, not from the current basis, so scales replace each other: 2
  // followed by 3 gives 3, not 6.
  FxQuaternionToMatrix(m, p.rotation);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) p.basis[r * 3 + c] = m[r * 3 + c] * s[c];
}

void FxUpdateInstanceTree(std::uint32_t results[7], const FxUpdateRecord& record, FxParseContext* parse) {
  for (int i = 0; i < 7; ++i) results[i] = 0;
  FxTreeRoot* root = FxTreeOf(parse);
  // A missing tree counts as finished, so root is not null past this line, and the results stay 0
  // on this return.
  if (FxRootFinished(root)) return;
  FxUpdateContext c{};
  c.parse = parse;
  c.time_step = record.time_step;
  c.size_factor = FxEffectBaseScale(root->blob, root->blob_size) * record.global_scale;
  if (record.scene) {
    std::memcpy(c.view, record.scene->view.data(), sizeof c.view);
  } else {
    std::memcpy(c.view, kIdentity16, sizeof c.view);
  }
  if (record.camera) {
    std::memcpy(c.camera, record.camera, sizeof c.camera);
  } else {
    Mat44InverseOrIdentity(c.camera, c.view, 0.000001f);
  }
  c.extra = record.extra;
  // Without a placement the root keeps the last one, or identity after the build. The matrix must
  // go first, because the scale step derives the basis from the new rotation.
  if (record.placement) FxRootSetMatrix(root, record.placement);
  // A base scale of 2 and a global scale of 0.5 give 1 on each axis; a record scale of {1, 3, 1}
  // then stretches y alone. The size factor in the context stays at the uniform value.
  float scale[3] = {c.size_factor, c.size_factor, c.size_factor};
  if (record.scale)
    for (int i = 0; i < 3; ++i) scale[i] *= record.scale[i];
  FxRootSetScale(root, scale);
  std::memcpy(root->position, root->placement.translate, sizeof root->position);
  c.frame.instance_scale = c.size_factor;
  std::memcpy(c.frame.camera, c.camera, sizeof c.camera);
  std::memcpy(c.frame.point, record.extra ? record.extra : root->position, sizeof c.frame.point);
  c.frame.has_point = 1;
  std::memcpy(c.frame.instance_position, root->position, sizeof root->position);
  FxRootUpdate(root, &c);
  for (int i = 0; i < 7; ++i) results[i] = c.results[i];
}

bool FxInstanceTreeFinished(FxParseContext* parse) { return FxRootFinished(FxTreeOf(parse)); }

// Rewinds the tree in place: the clock, stop flag and pre-warm are reset, the root's placement
// stays, and nodes are attached again once all have restarted.
void FxRestartInstanceTree(FxParseContext* parse) {
  FxTreeRoot* root = FxTreeOf(parse);
  if (!root) return;
  root->length = std::int64_t(FxEffectLength(root->blob, root->blob_size)) * kFxTicksPerUnit;
  root->elapsed = 0;
  root->stop = 0;
  root->prewarm_pending = 1;
  if (root->nodes)
    for (std::uint32_t i = 0; i < root->nodes->count; ++i)
      root->nodes->entries[i].ops->restart(root->nodes->entries[i].node, root->nodes->entries[i].record);
  AttachAll(root);
}

// Only raises a flag, which the next FxRootUpdate copies into the context for the nodes;
// FxRootFinished does not look at it.
void FxStopInstanceTree(FxParseContext* parse) {
  if (FxTreeRoot* root = FxTreeOf(parse)) root->stop = 1;
}

bool FxIsInstanceTreeStopping(FxParseContext* parse) {
  const FxTreeRoot* root = FxTreeOf(parse);
  return root && root->stop;
}

// Unlike a restart, this leaves the root's clock and pre-warm alone.
void FxResumeInstanceTree(FxParseContext* parse) {
  FxTreeRoot* root = FxTreeOf(parse);
  if (!root) return;
  root->stop = 0;
  if (root->nodes)
    for (std::uint32_t i = 0; i < root->nodes->count; ++i)
      FxResumeNode(root->nodes->entries[i].node, root->nodes->entries[i].record);
}

std::uint32_t FxTreeMaxBytes(FxParseContext* parse) {
  FxTreeRoot* root = FxTreeOf(parse);
  if (!root || !root->nodes) return 0;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < root->nodes->count; ++i)
    sum += FxNodeMaxBytes(root->nodes->entries[i].node, root->nodes->entries[i].record);
  return sum;
}

void FxRootRecord(FxTreeRoot* root, FxRecordContext* r, FxPassBuffer* buffer, FxGpuBuffer* vertex_buffer) {
  if (FxRootFinished(root) || !root->requests) return;
  for (float& s : r->pass.instance_scale) s = root->size_factor;
  FxNodeList* l = root->nodes;
  const std::uint32_t t = root->request_capacity;
  r->pass.commands = root->requests;
  r->pass.commands_end = root->requests + t;
  // Here nodes hand in sort entries first, and the callbacks write draw requests in sorted order,
  // so the requests can be recorded as they lie. The path below has nodes write requests directly
  // and sorts indices instead.
  if (FxEffectElementSort(root->blob, root->blob_size) && root->sort_entries) {
    r->sort_cursor = root->sort_entries;
    r->sort_end = root->sort_entries + t;
    for (std::uint32_t i = 0; i < l->count; ++i)
      l->entries[i].ops->collect(l->entries[i].node, l->entries[i].record, r);
    const auto count = static_cast<std::uint32_t>(r->sort_cursor - root->sort_entries);
    if (count == 0) return;
    for (std::uint32_t i = 0; i < count; ++i) root->sort_indices[i] = i;
    if (FxEffectDrawSort(root->blob, root->blob_size)) {
      FxSortEntriesByTwoKeys(root->sort_indices, count, root->sort_entries);
    } else {
      FxSortEntriesByKey(root->sort_indices, count, root->sort_entries);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const FxSortEntry& e = root->sort_entries[root->sort_indices[i]];
      // Set before each callback, which receives only the context and the entry's user pointer.
      r->pass.element_index = e.element;
      e.callback(r, e.user);
    }
    FxRecordPassesInOrder(buffer, vertex_buffer, root->requests, r->pass.commands);
    return;
  }
  for (std::uint32_t i = 0; i < l->count; ++i) l->entries[i].ops->draw(l->entries[i].node, l->entries[i].record, r);
  const auto count = static_cast<std::uint32_t>(r->pass.commands - root->requests);
  if (count == 0) return;
  // Starting from 0, 1, 2 keeps the order in which nodes wrote their requests when the effect asks
  // for no draw sort.
  for (std::uint32_t i = 0; i < count; ++i) root->sort_indices[i] = i;
  if (FxEffectDrawSort(root->blob, root->blob_size)) FxSortDrawRequests(root->sort_indices, count, root->requests);
  FxRecordPassesByIndex(buffer, vertex_buffer, root->requests, count, root->sort_indices, count);
}
