// Effect data from arbitrary bytes: check, relocate, check the relocated form
// again, then walk the records, the slots and the name tables as the runtime
// reads them, and open the blob with a parse context whose host answers every
// nested effect with the same blob (a cycle) and every model with nothing.
// The instance tree is then built (every node's programs, elements and draw
// state) and played for 60 frames with a stop, a resume and a restart, each
// frame recorded into a vertex area of the counted size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "effect/fx_cache.h"
#include "effect/fx_data.h"
#include "effect/fx_parse.h"
#include "effect/fx_services.h"
#include "effect/fx_tree.h"

namespace {

std::vector<std::uint8_t> g_blob;
volatile std::uint32_t g_sink;

void* Alloc(std::uint32_t size, std::uint32_t alignment, void*) {
  // A block this large is refused as a host would: the build fails cleanly.
  if (size > (64u << 20)) return nullptr;
  if (alignment < 16) alignment = 16;
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment + alignment);
}
void Free(void* p, void*) { std::free(p); }
bool SameBlob(const char*, void** data, std::uint32_t* size, std::uintptr_t*, void*) {
  *data = g_blob.data();
  *size = static_cast<std::uint32_t>(g_blob.size());
  return true;
}

void Walk(const std::uint8_t* blob, std::size_t size, std::uint32_t record, int depth) {
  if (depth > kFxMaxRecordDepth + 1) std::abort();
  std::uint32_t type;
  std::memcpy(&type, blob + record, 4);
  const FxRecordLayout* layout = FxFindRecordLayout(type);
  if (!layout) std::abort();
  for (int i = 0; i < layout->count_b; ++i) {
    const std::uint32_t at = FxRelocatedSlot(blob, size, record, layout->slots_b[i]);
    if (at) g_sink = g_sink + blob[at];
  }
  for (int i = 0; i < layout->count_a; ++i) {
    const std::uint32_t at = FxRelocatedSlot(blob, size, record, layout->slots_a[i]);
    if (at) g_sink = g_sink + blob[at];
  }
  std::uint32_t children;
  std::memcpy(&children, blob + record + 8, 4);
  for (std::uint32_t i = 0; i < children; ++i) {
    const std::uint32_t child = FxRecordChild(blob, size, record, i);
    if (!child) std::abort();
    Walk(blob, size, child, depth + 1);
  }
}

void Play(FxParseContext* context) {
  FxTreeRoot* root = FxTreeOf(context);
  if (!root) std::abort();
  // Counting and creation agree to the byte.
  if (root->node_bytes_left != 0 || root->second_bytes_left != 0) std::abort();
  std::vector<std::uint8_t> vertices;
  if (context->vertex_item) vertices.resize(static_cast<FxVertexPayload*>(context->vertex_item->payload)->size);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int frame = 0; frame < 60; ++frame) {
    if (frame == 20) FxStopInstanceTree(context);
    if (frame == 30) FxResumeInstanceTree(context);
    if (frame == 45) FxRestartInstanceTree(context);
    std::uint32_t results[7];
    const FxUpdateRecord update{frame % 7 == 3 ? 0.0f : 1.0f, 1.0f, identity, nullptr, nullptr, nullptr, nullptr};
    FxUpdateInstanceTree(results, update, context);
    FxRecordContext r{};
    r.level = &context->top;
    r.pass.view = identity;
    std::memcpy(r.pass.camera, identity, sizeof identity);
    r.pass.vertices = vertices.empty() ? nullptr : vertices.data();
    r.pass.capacity = static_cast<std::uint32_t>(vertices.size());
    context->buffers[0].count = 0;
    context->buffers[0].element_count = 0;
    FxRootRecord(root, &r, &context->buffers[0], nullptr);
    if (r.pass.used > vertices.size()) std::abort();
    g_sink = g_sink + results[0] + static_cast<std::uint32_t>(FxInstanceTreeFinished(context));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  FxHostServices& s = FxServices();
  s.heap_alloc[0] = Alloc;
  s.heap_free[0] = Free;
  s.effect_acquire = SameBlob;
  // Small enough that no input can make a frame crawl.
  FxSetNodeElementLimit(65536);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_blob.assign(data, data + size);
  std::uint8_t* blob = g_blob.data();
  if (!FxPrepareEffectData(blob, size, "fuzz")) return 0;
  // What was accepted once is accepted again in its relocated form.
  if (!FxCheckEffectData(blob, size, "fuzz")) std::abort();
  Walk(blob, size, FxEffectRootOffset(blob, size), 0);
  const int width = FxEffectNameWidth(blob, size);
  for (int t = 0; t < 4; ++t)
    for (std::uint32_t i = 0; i < FxEffectNameCount(blob, size, t) && i < 64; ++i) {
      const void* name = FxEffectName(blob, size, t, static_cast<int>(i));
      if (t != kFxSpareNames && !name) std::abort();
      if (t != kFxSpareNames) g_sink = g_sink + FxHashName(name, width);
    }
  FxParseContext context;
  FxOpenEffectData(&context, blob, size, "fuzz");
  for (int step = 0; step < 64 && FxNextReferenceList(&context) > 0; ++step) FxResolveDataReferences(&context);
  if (FxBuildInstanceTree(false, &context)) Play(&context);
  FxReleaseDataReferences(&context);
  FxCloseEffectData(&context);
  FxCacheClear(FxCacheKind::Effect);
  FxCacheClear(FxCacheKind::Model);
  return 0;
}
