// The update program of a group node over 10,000 elements with a typical
// channel set: translate with a random velocity, rotate with a random
// velocity, uniform scale with a velocity, an alpha curve, a colour curve with
// variance, the Euler orientation builder and a damping modifier. The figure
// to read is ns per element (the "ns_per_element" counter).
// Also the plain element loop of a textured quad node drawing 10,000 quads
// (apply program with a scale, a roll, a 4x4 grid and alpha and colour, then
// the one-texture quad builder), in ns per element.
// And one frame of a model-mesh node of 500 elements: the update program of
// every element (translate and rotate with velocities, colour, alpha, a
// drifting layer-1 UV offset), then the plain loop filling the instance
// records, the index list and the mesh pass, motion-aligned and turned to the
// camera (the costliest transform): the figure is the time per iteration, in
// us per frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "effect/fx_data.h"
#include "effect/machinery/fx_program.h"
#include "effect/fx_build_context.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/nodes/fx_kind_a.h"
#include "effect/nodes/fx_kind_b.h"
#include "effect/nodes/fx_kind_g.h"
#include "lib/fx_node_rig.h"
#include "lib/fx_writer.h"

namespace {

using namespace fx_kind_a;

// Offsets are in bytes, so neighbouring floats of a record are 4 apart, as with kScale, kScale + 4
// and kScale + 8. The float goes in as its raw bits: 1.0f is stored as the word 0x3F800000, not as
// the integer 1. A second call at the same offset replaces the first value.
void SetFloat(fx_tools::Record& r, std::uint32_t at, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  r.words[at] = u;
}

// Builds the raw bytes of two keys, one at time 0 and one at time 1. Only the first component runs
// from a to b, the other two stay at 0.5. Keys3(1.0f, 0.2f) gives the values (1, 0.5, 0.5) and
// then (0.2, 0.5, 0.5).
Bytes Keys3(float a, float b) {
  Bytes out;
  for (float t : {0.0f, 1.0f}) {
    FxCurveKey3 k{{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {t == 0 ? a : b, 0.5f, 0.5f}, t};
    const auto* p = reinterpret_cast<const std::uint8_t*>(&k);
    out.insert(out.end(), p, p + sizeof k);
  }
  return out;
}
// The one-component form of Keys3: Keys(1.0f, 0.0f) holds the value 1 at time 0 and 0 at time 1.
// The exact test t == 0 is sound because t takes just the two literals of the loop.
Bytes Keys(float a, float b) {
  Bytes out;
  for (float t : {0.0f, 1.0f}) {
    FxCurveKey k{1, 0, 0, t == 0 ? a : b, t};
    const auto* p = reinterpret_cast<const std::uint8_t*>(&k);
    out.insert(out.end(), p, p + sizeof k);
  }
  return out;
}

// Writes the record as the root of an effect, prepares it, builds the node's handler programs and
// runs the birth program once per element. The timed part is then the update program over all
// elements, with no drawing.
void UpdateProgram(benchmark::State& state) {
  constexpr std::uint32_t kElements = 10000;
  fx_tools::Record r;
  r.words[kTranslateMode] = 3;
  SetFloat(r, kTranslate + 28, 2.0f);
  SetFloat(r, kTranslate + 36, 0.5f);
  r.words[kRotateMode] = 2;
  SetFloat(r, kRotate + 28, 90.0f);
  r.words[kScaleMode] = 17;
  SetFloat(r, kScale, 1.0f);
  SetFloat(r, kScale + 24, 0.1f);
  r.words[kAlphaMode] = 3;
  // The 2 is the number of keys in the bytes that Keys returns, so the two must change together.
  fx_tools::SetCurve(r, kAlphaCurve, 2, Keys(1.0f, 0.0f));
  r.words[kColourMode] = 3;
  SetFloat(r, kColourRange, 0.1f);
  fx_tools::SetCurve(r, kColourCurve, 2, Keys3(1.0f, 0.2f));
  r.words[kOrientation] = 1;
  fx_tools::Record damping;
  damping.type = 13;
  damping.words[56] = 1;
  SetFloat(damping, 80, 0.3f);
  r.children = {damping};
  fx_tools::Effect e;
  e.root = r;
  Bytes blob = fx_tools::WriteEffectData(e);
  // Index -1 picks the root record, as the node under test is e.root itself; the other benchmarks
  // hang theirs below the root and ask for child 0. The contexts keep using blob.data() and
  // record, so blob must not be resized or freed before the loop ends.
  const std::uint8_t* record = fx_tools::PreparedRecord(&blob, -1);
  if (!record) {
    state.SkipWithError("the effect was refused");
    return;
  }
  const fx_tools::NodePrograms built(kFxKindAChannels, FxMakeInstallCursor(blob.data(), record, 0, 0));
  FxHandlerProgram* const* programs = built.programs();
  const std::uint32_t bytes = built.element_bytes();

  // One block holds every element's stream back to back, bytes apart. Words as the vector's type
  // give the block 4-byte alignment, and the size_t cast keeps the product out of 32-bit
  // arithmetic.
  std::vector<std::uint32_t> streams(std::size_t(kElements) * bytes / 4);
  // Two entries per element: times[2 * i] is the length of its life and times[2 * i + 1] the time
  // it has reached, which starts at 0.
  std::vector<std::int32_t> times(2 * kElements, 0);
  FxRandom random;
  // A fixed seed gives the same random draws in each run, so that figures from two runs compare
  // the same work.
  random.Seed(1);
  FxFrameParams frame{};
  frame.frame_time = 1.0f / 60.0f;
  // Called inside the timed loop too, so making the modifier cursor for each element is part of
  // the measured cost.
  auto head = [&](std::uint32_t i) {
    return FxContextHead{reinterpret_cast<std::uint8_t*>(streams.data()) + std::size_t(i) * bytes,
                         0,
                         blob.data(),
                         record,
                         FxModifierCursorAt(blob.data(), record),
                         i};
  };
  for (std::uint32_t i = 0; i < kElements; ++i) {
    // Lives run from 20000 to 20999, so the elements don't all wrap in the same frame. The value
    // must not be 0, as the update loop divides by it.
    times[2 * i] = 20000 + static_cast<std::int32_t>(i % 1000);
    FxBirthContext b = fx_tools::OriginBirthContext(head(i), &random, 1.0f);
    FxRunBirthProgram(programs[0], &b);
  }
  // One context serves all elements. It is made once for element 0, and NextElementUpdate moves it
  // to each element in turn.
  FxElementContext c = fx_tools::OriginUpdateContext(head(0), &random, &frame);
  float sink = 0;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < kElements; ++i) {
      std::int32_t* time = &times[2 * i];
      // The time wraps instead of ending the life, so all 10,000 elements stay in the loop however
      // long it runs. With a life of 20000, the 121st step reaches 20086 and wraps to 86.
      time[1] = (time[1] + 166) % time[0];
      fx_tools::NextElementUpdate(&c, head(i), time);
      FxRunUpdateProgram(programs[1], &c);
      // Reading a result of every update and handing the sum to DoNotOptimize keeps the compiler
      // from dropping the work.
      sink += c.element_position[1];
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
  // kIsRate divides the count by the elapsed seconds and kInvert turns that into seconds over
  // count; the factor 1e-9 makes it nanoseconds. One iteration of 1 ms gives 0.001 / (10000 *
  // 1e-9) = 100 ns per element.
  state.counters["ns_per_element"] = benchmark::Counter(static_cast<double>(state.iterations()) * kElements * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(UpdateProgram)->Unit(benchmark::kMicrosecond);

// Creates the node, gives it its builder and programs, and births the elements before timing. No
// update runs in the loop, so each iteration draws the same unchanged quads.
void QuadPlainLoop(benchmark::State& state) {
  constexpr std::uint32_t kElements = 10000;
  fx_tools::Record q;
  q.type = 3;
  q.words[216] = 1;
  q.names[64] = "quad";
  q.words[fx_kind_b::kScaleMode] = 2;
  SetFloat(q, fx_kind_b::kScale, 0.5f);
  SetFloat(q, fx_kind_b::kScale + 4, 0.5f);
  q.words[fx_kind_b::kRotateMode] = 1;
  SetFloat(q, fx_kind_b::kRotate + 20, 180.0f);
  q.words[316] = 6;  // 4x4 grid
  q.words[324] = 1;
  q.words[336] = 1;
  q.words[fx_kind_b::kAlphaMode] = 2;
  SetFloat(q, fx_kind_b::kAlphaBase, 0.8f);
  q.words[fx_kind_b::kColourMode] = 1;
  SetFloat(q, fx_kind_b::kColourRange, 0.2f);
  fx_tools::Effect e;
  e.names[0] = {"quad"};
  e.root.children = {q};
  Bytes blob = fx_tools::WriteEffectData(e);
  const std::uint8_t* record = fx_tools::PreparedRecord(&blob, 0);
  if (!record) {
    state.SkipWithError("the effect was refused");
    return;
  }
  const fx_tools::NodePrograms built(kFxKindBChannels, FxMakeInstallCursor(blob.data(), record, 0, 0));
  const std::uint32_t bytes = built.element_bytes();

  FxBuildContext build;
  build.blob = blob.data();
  build.blob_size = static_cast<std::uint32_t>(blob.size());
  // 64 words of 8 bytes make a work area of 512 bytes, aligned to 8. The build context only points
  // at it, so the vector has to outlive the node.
  std::vector<std::uint64_t> second(64);
  build.second = {reinterpret_cast<std::uint8_t*>(second.data()), second.size() * 8};
  FxDrawNode node{};
  if (!FxKindBCreate(&build, record, &node, kElements)) {
    state.SkipWithError("the node was not created");
    return;
  }
  node.builder = FxKindBPickDrawRecord(&build, record);
  node.parent_basis = &FxParentBasisOwn;
  built.InstallInto(&node);
  node.blob = blob.data();
  node.record = record;

  // The extra word keeps the vector from being empty, so data() is a real address even if the
  // channels need no stream bytes.
  std::vector<std::uint32_t> streams(std::size_t(kElements) * bytes / 4 + 1);
  std::vector<FxElementRecord> elements(kElements);
  std::vector<std::int32_t> live(kElements);
  FxRandom random;
  random.Seed(1);
  for (std::uint32_t i = 0; i < kElements; ++i) {
    elements[i].stream = reinterpret_cast<std::uint8_t*>(streams.data()) + std::size_t(i) * bytes;
    // Spreads the quads over a lattice of 100 by 100 units: element 257 stands at (57, 2).
    elements[i].position[0] = static_cast<float>(i % 100);
    elements[i].position[1] = static_cast<float>(i / 100);
    live[i] = static_cast<std::int32_t>(i);
    FxBirthContext b = fx_tools::OriginBirthContext(
        {elements[i].stream, 0, blob.data(), record, FxModifierCursorAt(blob.data(), record), i}, &random, 1.0f);
    FxRunBirthProgram(built.program(0), &b);
  }
  fx_tools::SingleSlot slot;
  slot.Bind(&node, elements.data(), live.data(), kElements);
  // Room for exactly six vertices per quad. The stride is read from the node's material, so this
  // must come after the node is created. A stride of 24 bytes, for example, would give 10,000 * 24
  // * 6 = 1,440,000 bytes.
  std::vector<std::uint8_t> vertices(std::size_t(kElements) * node.material.vertex_stride * 6);
  FxDrawRequest request;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  FxDrawPass pass = fx_tools::MakeDrawPass(identity, identity, &request, 1);
  for (auto _ : state) {
    // Drawing uses up the request and the vertex space, so the pass is rewound before each
    // iteration; without this the second one would find no room.
    pass.commands = &request;
    pass.commands_end = &request + 1;
    pass.vertices = vertices.data();
    pass.capacity = static_cast<std::uint32_t>(vertices.size());
    pass.used = 0;
    FxElementLoopBSpawnPlain(&pass, &node);
    benchmark::DoNotOptimize(vertices.data());
    // The buffer holds exactly one full draw, so a single missing quad already shows as a
    // difference here.
    if (pass.used != vertices.size()) state.SkipWithError("the node was not drawn");
  }
  state.SetItemsProcessed(state.iterations() * kElements);
  state.counters["ns_per_element"] = benchmark::Counter(static_cast<double>(state.iterations()) * kElements * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(QuadPlainLoop)->Unit(benchmark::kMicrosecond);

void MeshNodeFrame(benchmark::State& state) {
  constexpr std::uint32_t kElements = 500;
  namespace g = fx_kind_g;
  fx_tools::Record r;
  r.type = 6;
  r.words[g::kEnabled] = 1;
  r.names[g::kModelName] = "rock";
  r.words[g::kTransformType] = 5;
  r.words[g::kScaleMode] = 2;
  SetFloat(r, g::kScale, 0.5f);
  SetFloat(r, g::kScale + 4, 0.5f);
  SetFloat(r, g::kScale + 8, 0.5f);
  r.words[g::kRotateMode] = 2;
  SetFloat(r, g::kRotate + 28, 90.0f);
  r.words[g::kTranslateMode] = 3;
  SetFloat(r, g::kTranslate + 28, 2.0f);
  SetFloat(r, g::kTranslate + 36, 1.0f);
  r.words[g::kColourMode] = 1;
  SetFloat(r, g::kColourBase, 1.0f);
  r.words[g::kAlphaMode] = 2;
  SetFloat(r, g::kAlphaBase, 1.0f);
  r.words[g::kLayers.params + 44 + 32] = 2;  // layer 1 UV offset with a velocity
  SetFloat(r, g::kLayers.transform + 228 + 12 + 24, 0.25f);
  fx_tools::Effect e;
  e.names[1] = {"rock"};
  e.root.children = {r};
  Bytes blob = fx_tools::WriteEffectData(e);
  // Builds the model in memory from one line of text, so the benchmark needs no model file.
  Bytes model = fx_tools::WriteModelData(fx_tools::ParseModelText("mesh a b ffffffff rock 0.5 6\n"));
  const std::uint8_t* record = fx_tools::PreparedRecord(&blob, 0);
  if (!record) {
    state.SkipWithError("the effect was refused");
    return;
  }
  const fx_tools::NodePrograms built(kFxKindGChannels, FxMakeInstallCursor(blob.data(), record, 0, 0));
  FxHandlerProgram* const* programs = built.programs();
  const std::uint32_t bytes = built.element_bytes();

  // The model served from the build's model table under the record's name.
  FxDataPayload payload{};
  payload.data = model.data();
  FxResourceItem item{};
  item.kind = kFxResourceModel;
  // The key is the hash of the name set at kModelName. Both must stay the same, or the lookup by
  // name finds no model.
  item.key = FxHashName8("rock");
  item.payload = &payload;
  FxReferenceArray models{&item, 1};
  FxReferenceLevel level{};
  level.models = &models;
  FxBuildContext build;
  build.blob = blob.data();
  build.blob_size = static_cast<std::uint32_t>(blob.size());
  build.level = &level;
  std::vector<std::uint64_t> first(16384), second(512);
  build.first = {reinterpret_cast<std::uint8_t*>(first.data()), first.size() * 8};
  build.second = {reinterpret_cast<std::uint8_t*>(second.data()), second.size() * 8};
  FxDrawNode node{};
  // Success from the create call is not enough here: the node must also have its extra data.
  if (!FxKindGCreate(&build, record, &node, kElements) || !node.extra) {
    state.SkipWithError("the node was not created");
    return;
  }
  node.parent_basis = &FxParentBasisOwn;
  built.InstallInto(&node);
  node.blob = blob.data();
  node.record = record;

  std::vector<std::uint32_t> streams(std::size_t(kElements) * bytes / 4 + 1);
  std::vector<FxElementRecord> elements(kElements);
  std::vector<std::int32_t> live(kElements), times(2 * kElements);
  FxRandom random;
  random.Seed(1);
  // Reads the stream pointer from the element record, so it may be called for an element only once
  // the loop below has set that pointer.
  auto head = [&](std::uint32_t i) {
    return FxContextHead{elements[i].stream, 0, blob.data(), record, FxModifierCursorAt(blob.data(), record), i};
  };
  for (std::uint32_t i = 0; i < kElements; ++i) {
    elements[i].stream = reinterpret_cast<std::uint8_t*>(streams.data()) + std::size_t(i) * bytes;
    live[i] = static_cast<std::int32_t>(i);
    times[2 * i] = 20000 + static_cast<std::int32_t>(i % 1000);
    FxBirthContext b = fx_tools::OriginBirthContext(head(i), &random, 1.0f);
    FxRunBirthProgram(programs[0], &b);
  }
  fx_tools::SingleSlot slot;
  slot.Bind(&node, elements.data(), live.data(), kElements);
  FxFrameParams frame{};
  frame.frame_time = 1.0f / 60.0f;
  FxElementContext c = fx_tools::OriginUpdateContext(head(0), &random, &frame);
  FxDrawRequest request;
  // The camera stands at z = -10 and the view matrix moves by +10, so the two are inverses of each
  // other. Change them together.
  const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1};
  FxDrawPass pass = fx_tools::MakeDrawPass(view, camera, &request, 1);
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < kElements; ++i) {
      std::int32_t* time = &times[2 * i];
      time[1] = (time[1] + 166) % time[0];
      fx_tools::NextElementUpdate(&c, head(i), time);
      FxRunUpdateProgram(programs[1], &c);
      // The update leaves the new position in the context, while the draw loop is given the
      // element records. Without this copy the meshes would be drawn at their old places.
      std::memcpy(elements[i].position, c.element_position, sizeof elements[i].position);
    }
    pass.commands = &request;
    pass.commands_end = &request + 1;
    FxElementLoopGSpawnPlain(&pass, &node);
    // The pass has a single request, and a drawn node moves commands past it. If the pointer has
    // not moved, nothing was drawn.
    if (pass.commands != &request + 1) state.SkipWithError("the node was not drawn");
    benchmark::DoNotOptimize(request.payload);
  }
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(MeshNodeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
