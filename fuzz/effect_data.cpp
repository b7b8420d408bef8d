// Effect data from arbitrary bytes: check, relocate, check the relocated form
// again, then walk the records, the slots and the name tables as the runtime
// reads them, build and run the handler programs of every group record over a
// few elements, and open the blob with a parse context whose host answers
// every nested effect with the same blob (a cycle) and every model with nothing.
// Oriented-quad, quad, point-sprite and model-mesh records are also created
// as drawn nodes and drawn through their plain and single-element loops (a
// model-mesh record is served a small two-mesh model under its own name);
// strip records as strip nodes of two strips, their strip programs started and
// advanced, drawn by their own loop into a buffer of their vertex budget with
// guard bytes behind it; GPU element pass records fill their UV pattern and
// are set up, run and restarted on a recording device.
// The instance tree is then built (every node's programs, elements and draw
// state) and played for 60 frames with a stop, a resume and a restart, each
// frame recorded into a vertex area of the counted size.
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
#include "effect/nodes/fx_kind_e.h"
#include "effect/nodes/fx_kind_f.h"
#include "effect/nodes/fx_draw_node.h"
#include "effect/nodes/fx_kind_g.h"
#include "effect/fx_model.h"
#include "lib/fx_node_rig.h"
#include "lib/fx_writer.h"
#include "platform/gfx/device.h"

namespace {

std::vector<std::uint8_t> g_blob;
Bytes g_model;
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

// A model-mesh node over the two elements: created with the fixed model
// served under the record's model name, with two draw buffers and one mesh
// pass per element, then drawn through its plain and single-element loops.
void DrawMeshNode(const std::uint8_t* blob, std::size_t size, const std::uint8_t* r,
                  const fx_tools::NodePrograms& built, std::uint8_t* streams) {
  const std::uint32_t bytes = built.element_bytes();
  FxBuildContext build;
  build.blob = blob;
  build.blob_size = static_cast<std::uint32_t>(size);
  build.buffer_count = 2;
  build.element_sort = 1;
  FxDataPayload payload{};
  payload.data = g_model.data();
  FxResourceItem item{};
  item.kind = kFxResourceModel;
  item.payload = &payload;
  const std::uint8_t* name = FxRecordName(&build, r, fx_kind_g::kModelName);
  item.key = name ? FxHashName(name, FxEffectNameWidth(blob, size) == 2 ? 2 : 1) : 0;
  FxReferenceArray models{&item, 1};
  FxReferenceLevel level{};
  level.models = &models;
  build.level = &level;
  std::vector<std::uint64_t> first(4096), second(4096);
  build.first = {reinterpret_cast<std::uint8_t*>(first.data()), first.size() * 8};
  build.second = {reinterpret_cast<std::uint8_t*>(second.data()), second.size() * 8};
  FxDrawNode node{};
  const std::uint32_t need = FxKindGReserve(&build, r, 1, 2);
  const std::uint8_t* start = build.first.cursor;
  if (!FxKindGCreate(&build, r, &node, 2) || !FxKindGBindResources(&build, r, &node, 2)) std::abort();
  // Reserve counts exactly what creation takes (nothing without a model).
  if (std::size_t(build.first.cursor - start) != need) std::abort();
  node.parent_basis = &FxParentBasisOwn;
  built.InstallInto(&node);
  node.blob = blob;
  node.record = r;
  FxElementRecord elements[2] = {};
  for (int e = 0; e < 2; ++e) elements[e].stream = streams + e * bytes;
  std::int32_t live[2] = {0, 1};
  fx_tools::SingleSlot slot;
  slot.Bind(&node, elements, live, 2);
  FxDrawRequest requests[3];
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  FxDrawPass pass = fx_tools::MakeDrawPass(view, view, requests, 3);
  pass.buffer_index = 1;
  (node.record[fx_kind_g::kSorted] ? &FxElementLoopGSpawnSorted : &FxElementLoopGSpawnPlain)(&pass, &node);
  pass.element_index = 1;
  FxElementLoopGBuildSingle(&pass, &node);
  const auto written = static_cast<std::uint32_t>(pass.commands - requests);
  if (written != (node.extra ? 2u : 0u)) std::abort();
  for (std::uint32_t k = 0; k < written; ++k) {
    const auto* p = static_cast<const FxMeshPass*>(requests[k].payload);
    for (std::uint32_t i = 0; i < p->element_count; ++i) {
      if (p->order[i] >= p->element_capacity) std::abort();
      const FxMeshElement& e = p->elements[p->order[i]];
      for (float f : e.world) g_sink = g_sink + static_cast<std::uint32_t>(f > 0.0f);
    }
  }
}

// Draws the two elements through the drawn node's plain and single-element
// loops into a vertex buffer of exactly their size.
void DrawNode(const std::uint8_t* blob, std::size_t size, const std::uint8_t* r, const fx_tools::NodePrograms& built,
              std::uint8_t* streams) {
  const std::uint32_t bytes = built.element_bytes();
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
  built.InstallInto(&node);
  node.blob = blob;
  node.record = r;
  FxElementRecord elements[2] = {};
  for (int e = 0; e < 2; ++e) elements[e].stream = streams + e * bytes;
  std::int32_t live[2] = {0, 1};
  fx_tools::SingleSlot slot;
  slot.Bind(&node, elements, live, 2);
  const std::uint32_t need = node.material.vertex_stride * node.vertices_per_element * 2;
  std::vector<std::uint8_t> vertices(need);
  FxDrawRequest requests[2];
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  FxDrawPass pass = fx_tools::MakeDrawPass(view, view, requests, 2);
  pass.vertices = vertices.data();
  pass.capacity = need;
  plain(&pass, &node);
  if (pass.used != need || pass.commands != requests + 1) std::abort();
  pass.used = 0;
  pass.element_index = 1;
  single(&pass, &node);
  for (std::uint8_t b : vertices) g_sink = g_sink + b;
}

// Two strips of two and three points from the streams of five elements.
void DrawStrip(const std::uint8_t* blob, std::size_t size, const std::uint8_t* r, const fx_tools::NodePrograms& built,
               std::uint8_t* streams) {
  const std::uint32_t bytes = built.element_bytes();
  constexpr std::uint32_t kPoints = 6;
  FxBuildContext build;
  build.blob = blob;
  build.blob_size = static_cast<std::uint32_t>(size);
  build.euler_order = blob[0x4E] == 1;
  build.second_flag = blob[0x4F] == 1;
  std::vector<std::uint64_t> first(4096), second(64);
  build.first = {reinterpret_cast<std::uint8_t*>(first.data()), first.size() * 8};
  build.second = {reinterpret_cast<std::uint8_t*>(second.data()), second.size() * 8};
  FxDrawNode node{};
  node.slot_capacity = 2;
  node.element_capacity = kPoints;
  if (!FxKindECreate(&build, r, &node, kPoints) || !FxKindECreateSubKindF(&build, r, &node, kPoints)) std::abort();
  node.builder = FxKindEPickDrawRecord(&build, r);
  node.parent_basis = &FxParentBasisOwn;
  built.InstallInto(&node);
  node.blob = blob;
  node.record = r;
  FxElementRecord elements[kPoints] = {};
  for (std::uint32_t e = 0; e < kPoints; ++e) {
    elements[e].stream = streams + (e % 2) * bytes;
    // A bent path, so smoothing has bends to fill.
    elements[e].position[0] = float(e % 3);
    elements[e].position[1] = float((e * 7) % 5) * 0.5f;
  }
  std::int32_t live[kPoints] = {0, 1, 3, 4, 5, 2};
  FxParentColourBlock parent{{{1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}}, {1, 1, 1, 1}};
  FxParentSlot slots[2] = {{&parent, 2, 0, 3}, {&parent, 3, 3, 6}};
  node.slots = slots;
  node.elements = elements;
  node.live = live;
  node.slots_in_use = 2;
  node.live_count = 5;
  FxRandom random;
  random.Seed(7);
  FxFrameParams frame{};
  for (std::uint32_t s = 0; s < 2; ++s) {
    FxKindEStartStrip(&node, s, &random);
    FxElementContext u{};
    u.random = &random;
    u.frame = &frame;
    u.camera = frame.camera;
    u.identity_rotation = kFxZeroRotation;
    u.rotation_angles = kFxZeroVec3;
    for (float step : {0.05f, 3.0f}) FxKindEAdvanceTime(&node, s, &u, step);
  }
  const std::uint32_t need = FxKindEWorkSize(&node, 2, 5);
  std::vector<std::uint8_t> vertices(need + 64, 0xA5);
  FxDrawRequest requests[2];
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  FxDrawPass pass = fx_tools::MakeDrawPass(view, view, requests, 2);
  pass.vertices = vertices.data();
  pass.capacity = need;
  for (FxElementLoop loop : {&FxElementLoopESpawnPlain, &FxElementLoopEBuildSegmented}) {
    pass.used = 0;
    pass.commands = requests;
    loop(&pass, &node);
    if (pass.used > need) std::abort();
    for (std::uint32_t i = need; i < vertices.size(); ++i)
      if (vertices[i] != 0xA5) std::abort();
  }
  for (std::uint32_t i = 0; i < need; ++i) g_sink = g_sink + vertices[i];
}

// A node's programs from the record's channels (which the open checked), run
// over two elements for a few frames; drawn kinds then draw them.
void RunPrograms(const std::uint8_t* blob, std::size_t size, std::uint32_t record, const FxKindChannels& kind) {
  const std::uint8_t* r = blob + record;
  const fx_tools::NodePrograms built(kind, FxMakeInstallCursor(blob, r, blob[0x4E] == 1, blob[0x4F] == 1));
  if (!built.complete()) std::abort();  // counting and installing disagree
  FxHandlerProgram* const* programs = built.programs();
  const std::uint32_t bytes = built.element_bytes();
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
    FxBirthContext b = fx_tools::OriginBirthContext(head, &random, 0.0f);
    FxRunBirthProgram(programs[0], &b);
    if (b.head.cursor != bytes) std::abort();
    for (int step = 0; step < 3; ++step) {
      FxElementContext u = fx_tools::OriginUpdateContext(head, &random, &frame);
      u.start = step == 0;
      time[1] += 500;
      u.element_time = time;
      u.normalised_age = time[1] / 20000.0f;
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
  if (&kind == &kFxKindEChannels) {
    DrawStrip(blob, size, r, built, reinterpret_cast<std::uint8_t*>(streams.data()));
  } else if (&kind == &kFxKindGChannels) {
    DrawMeshNode(blob, size, r, built, reinterpret_cast<std::uint8_t*>(streams.data()));
  } else if (&kind != &kFxKindAChannels) {
    DrawNode(blob, size, r, built, reinterpret_cast<std::uint8_t*>(streams.data()));
  }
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
  if (type == kFxTypeKindE) RunPrograms(blob, size, record, kFxKindEChannels);
  if (type == kFxTypeKindG) RunPrograms(blob, size, record, kFxKindGChannels);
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
  g_model = fx_tools::WriteModelData(
      fx_tools::ParseModelText("mesh a b ffffffff rock 0.5 3\nmesh - - 80808080 ring 1 0.2 5\n"));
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
