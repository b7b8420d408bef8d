// Effect data from arbitrary bytes: check, relocate, check the relocated form
// again, then walk the records, the slots and the name tables as the runtime
// reads them, build and run the handler programs of every group record over a
// few elements, and open the blob with a parse context whose host answers
// every nested effect with the same blob (a cycle) and every model with nothing.
// Oriented-quad, quad and point-sprite records are also created as drawn
// nodes and drawn through their plain and single-element loops; GPU element
// pass records fill their UV pattern and are set up, run and restarted on a
// recording device. The instance tree is then built (every node's programs,
// elements and draw state) and played for 60 frames with a stop, a resume and
// a restart, each frame recorded into a vertex area of the counted size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/log.h"
#include "effect/fx_cache.h"
#include "effect/fx_data.h"
#include "effect/fx_gpu_pass.h"
#include "effect/fx_parse.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_tree.h"
#include "effect/fx_services.h"
#include "effect/machinery/fx_program.h"
#include "effect/fx_build_context.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_tex_layers.h"
#include "effect/nodes/fx_kind_a.h"
#include "effect/nodes/fx_kind_b.h"
#include "effect/nodes/fx_kind_c.h"
#include "effect/nodes/fx_kind_d.h"
#include "platform/gfx/device.h"

namespace {

std::vector<std::uint8_t> g_blob;
volatile std::uint32_t g_sink;
std::unique_ptr<gfx::Device> g_device;
FxRenderContext* g_render = nullptr;
// Programs of the GPU element pass for the recording device, which compiles
// any text; the pack holder is filled by hand.
const char kProgram[] = "void main() {}";
const std::uint32_t kTechniques[4] = {0, 0, 0, 0};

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

// Draws the two elements through the drawn node's plain and single-element
// loops into a vertex buffer of exactly their size.
void DrawNode(const std::uint8_t* blob, std::size_t size, const std::uint8_t* r, FxHandlerProgram* const* programs,
              std::uint8_t* streams, std::uint32_t bytes) {
  FxBuildContext build;
  build.blob = blob;
  build.blob_size = static_cast<std::uint32_t>(size);
  std::vector<std::uint64_t> second(64);
  build.second = {reinterpret_cast<std::uint8_t*>(second.data()), second.size() * 8};
  FxDrawNode node{};
  const std::uint32_t type = FxRecU32(r, 0);
  FxElementLoop plain = &FxElementLoopDSpawnPlain, single = &FxElementLoopDBuildSingle;
  if (type == kFxTypeKindB) {
    if (!FxKindBCreate(&build, r, &node, 2)) std::abort();
    node.builder = FxKindBPickDrawRecord(&build, r);
    plain = &FxElementLoopBSpawnPlain;
    single = &FxElementLoopBBuildSingle;
  } else if (type == kFxTypeKindC) {
    if (!FxKindCCreate(&build, r, &node, 2)) std::abort();
    node.builder = FxKindCPickDrawRecord(&build, r);
    plain = &FxElementLoopCSpawnPlain;
    single = &FxElementLoopCBuildSingle;
  } else {
    if (!FxKindDCreate(&build, r, &node, 2)) std::abort();
    node.builder = FxKindDPickDrawRecord(&build, r);
  }
  node.parent_basis = &FxParentBasisOwn;
  for (int p = 0; p < 3; ++p) node.programs[p] = programs[p];
  node.blob = blob;
  node.record = r;
  FxElementRecord elements[2] = {};
  for (int e = 0; e < 2; ++e) elements[e].stream = streams + e * bytes;
  std::int32_t live[2] = {0, 1};
  FxParentColourBlock parent{{{1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}}, {1, 1, 1, 1}};
  FxParentSlot slot{&parent, 2, 0, 2};
  node.slots = &slot;
  node.elements = elements;
  node.live = live;
  node.slot_capacity = 1;
  node.element_capacity = 2;
  node.slots_in_use = 1;
  node.live_count = 2;
  const std::uint32_t need = node.material.vertex_stride * node.vertices_per_element * 2;
  std::vector<std::uint8_t> vertices(need);
  FxDrawRequest requests[2];
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  FxDrawPass pass{};
  pass.commands = requests;
  pass.commands_end = requests + 2;
  pass.vertices = vertices.data();
  pass.capacity = need;
  pass.view = view;
  std::memcpy(pass.camera, view, sizeof view);
  pass.instance_scale[0] = pass.instance_scale[1] = pass.instance_scale[2] = 1.0f;
  plain(&pass, &node);
  if (pass.used != need || pass.commands != requests + 1) std::abort();
  pass.used = 0;
  pass.element_index = 1;
  single(&pass, &node);
  for (std::uint8_t b : vertices) g_sink = g_sink + b;
}

// A node's programs from the record's channels (which the open checked), run
// over two elements for a few frames; drawn kinds then draw them.
void RunPrograms(const std::uint8_t* blob, std::size_t size, std::uint32_t record, const FxKindChannels& kind) {
  const std::uint8_t* r = blob + record;
  const FxInstallCursor cursor = FxMakeInstallCursor(blob, r, blob[0x4E] == 1, blob[0x4F] == 1);
  std::uint32_t counts[3];
  FxChannelsCountHandlers(counts, kind, cursor);
  const std::uint32_t bytes = FxChannelsElementBytes(kind, cursor);
  std::vector<FxAnyHandler> handlers[3];
  FxHandlerProgram storage[3];
  FxHandlerProgram* programs[3];
  for (int p = 0; p < 3; ++p) {
    handlers[p].assign(counts[p], nullptr);
    storage[p] = {handlers[p].data(), counts[p]};
    programs[p] = counts[p] ? &storage[p] : nullptr;
  }
  FxChannelsInstallHandlers(programs, kind, cursor);
  for (int p = 0; p < 3; ++p)
    for (FxAnyHandler h : handlers[p])
      if (!h) std::abort();  // counting and installing disagree
  std::vector<std::uint32_t> streams(2 * (bytes / 4 + 1));
  FxRandom random;
  random.Seed(record);
  FxFrameParams frame{};
  frame.frame_time = 0.05f;
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, one[3] = {1, 1, 1};
  for (std::uint32_t e = 0; e < 2; ++e) {
    std::int32_t time[2] = {20000, 0};
    FxContextHead head{
        reinterpret_cast<std::uint8_t*>(streams.data()) + e * bytes, 0, blob, r, FxModifierCursorAt(blob, r), e};
    FxBirthContext b{};
    b.head = head;
    b.random = &random;
    b.parent_translate = b.parent_scale = one;
    b.parent_rotation = kFxZeroRotation;
    FxRunBirthProgram(programs[0], &b);
    if (b.head.cursor != bytes) std::abort();
    for (int step = 0; step < 3; ++step) {
      FxElementContext u{};
      u.head = head;
      u.random = &random;
      u.frame = &frame;
      u.frame_time = 0.05f;
      u.start = step == 0;
      time[1] += 500;
      u.element_time = time;
      u.normalised_age = time[1] / 20000.0f;
      u.camera = frame.camera;
      u.identity_rotation = kFxZeroRotation;
      u.parent_translate = u.parent_scale = one;
      u.parent_rotation = kFxZeroRotation;
      u.parent_basis = identity;
      u.rotation_angles = kFxZeroVec3;
      u.alpha = 1.0f;
      FxRunUpdateProgram(programs[1], &u);
      if (u.head.cursor != bytes) std::abort();
      g_sink = g_sink + static_cast<std::uint32_t>(u.element_position[0] > 0.0f);
    }
    FxApplyContext a{};
    a.head = head;
    a.instance_scale = a.parent_translate = a.parent_scale = one;
    a.identity_rotation = a.parent_rotation = kFxZeroRotation;
    a.parent_basis = identity;
    FxResetTexLayers(&a);
    FxRunApplyProgram(programs[2], &a);
    if (a.head.cursor != bytes) std::abort();
  }
  if (&kind != &kFxKindAChannels)
    DrawNode(blob, size, r, programs, reinterpret_cast<std::uint8_t*>(streams.data()), bytes);
}

// A GPU element pass record: its pattern fills exactly its frame count, and a
// small pass is made, drawn, updated, restarted and released.
void RunGpuPass(const std::uint8_t* blob, std::size_t size, std::uint32_t record) {
  const std::uint8_t* r = blob + record;
  if (FxRecU32(r, kFxGpuUvFromPattern) == 1 && FxRecU32(r, kFxGpuPatternFrames) <= (1u << 16)) {
    std::vector<float> texels(4u * FxRecU32(r, kFxGpuPatternFrames));
    std::int16_t entries;
    std::memcpy(&entries, r + kFxGpuPatternCount, 2);
    // The open check admitted the pattern.
    if (entries > 0 && !FxGpuPatternTexels(blob, static_cast<std::uint32_t>(size), r, texels.data())) std::abort();
  }
  if (!g_render || FxRecU32(r, kFxGpuCount) > 256) return;
  FxGpuPassRequest request{r, blob, static_cast<std::uint32_t>(size), nullptr, nullptr, nullptr};
  if (!FxCreateGpuElementPass(g_render, &request)) return;
  FxType5Block block{};
  block.record = r;
  block.gpu_pass = request.resource;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(block.world, identity, sizeof identity);
  const void* texture_block[2] = {nullptr, nullptr};
  block.texture_block = texture_block;
  for (int step = 0; step < 3; ++step) {
    block.time = 1.0f;
    block.updated = step != 1;
    block.restarted = step == 2;
    FxRunGpuElementPass(&block, identity, identity);
  }
  g_sink = g_sink + FxGpuElementPassCount(&block);
  FxReleaseGpuElementPass(&request);
}

void Walk(const std::uint8_t* blob, std::size_t size, std::uint32_t record, int depth) {
  if (depth > kFxMaxRecordDepth + 1) std::abort();
  std::uint32_t type;
  std::memcpy(&type, blob + record, 4);
  const FxRecordLayout* layout = FxFindRecordLayout(type);
  if (!layout) std::abort();
  if (type == kFxTypeGroup) RunPrograms(blob, size, record, kFxKindAChannels);
  if (type == kFxTypeKindC) RunPrograms(blob, size, record, kFxKindCChannels);
  if (type == kFxTypeKindB) RunPrograms(blob, size, record, kFxKindBChannels);
  if (type == kFxTypeKindD) RunPrograms(blob, size, record, kFxKindDChannels);
  if (type == kFxTypeGpuElements && FxRecU32(blob + record, 4) >= kFxGpuRecordEnd) RunGpuPass(blob, size, record);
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
  gfx::DeviceDesc desc;
  desc.present.back_buffer_width = 64;
  desc.present.back_buffer_height = 64;
  g_device = gfx::Device::Create(desc);
  g_render = FxCreateRenderContext(&FxGetAllocator());
  if (!g_device || !g_render || !FxRenderContextAttach(g_render, g_device.get())) std::abort();
  FxShaderPackHolder* holder = FxGetShaderPackHolder();
  holder->pack = kProgram;
  holder->techniques = reinterpret_cast<const FxTechniqueRow*>(kTechniques);
  for (int k = 0; k < 5; ++k) {
    holder->gpu_pass[k] = kProgram;
    holder->gpu_pass_size[k] = sizeof kProgram - 1;
  }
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
