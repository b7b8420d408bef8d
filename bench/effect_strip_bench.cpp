// The segmented strip loop: one strip node of 64 points on a winding path
// (every bend above the 5-degree joint, so each segment gains smoothing
// pairs), one texture layer, drawn whole per iteration. The figure to read is
// the time per node (microseconds per iteration); "vertices" is what one pass
// writes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effect/fx_build_context.h"
#include "effect/fx_data.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/machinery/fx_program.h"
#include "effect/machinery/fx_strip_loops.h"
#include "effect/nodes/fx_kind_e.h"
#include "effect/nodes/fx_kind_f.h"
#include "lib/fx_node_rig.h"
#include "lib/fx_writer.h"

namespace {

using namespace fx_kind_e;

// Stores the bits of v unchanged as the word at byte offset at; a plain assignment would convert
// the number to an integer instead.
void SetFloat(fx_tools::Record& r, std::uint32_t at, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  r.words[at] = u;
}

// Sets up one node by hand: count, allocate and install its programs, create it, birth its points,
// start the strip and bind the single slot. Only the call through node.loop and the rewinding of
// the pass are timed.
void StripSegmentedLoop(benchmark::State& state) {
  constexpr std::uint32_t kPoints = 64;
  fx_tools::Record s;
  s.type = 7;
  s.words[kEnabled] = 1;
  s.names[kLayer0Name] = "strip";
  s.words[kSizeMode] = 1;
  s.words[kColourMode] = 5;
  SetFloat(s, kColourBaseA, 1.0f);
  SetFloat(s, kColourBaseB + 8, 1.0f);
  s.words[kAlphaMode] = 2;
  SetFloat(s, kAlphaBase, 0.8f);
  s.words[kSideAxis] = 2;
  s.words[kFacingReference] = 1;
  SetFloat(s, kWidthFactor, 0.2f);
  SetFloat(s, kJointAngle, 5.0f);
  s.words[kLayer0Params] = 4;  // a 2x2 grid on the strip's timer
  s.words[kLayer0Params + 8] = 1;
  s.words[kLayer0Params + 20] = 2;
  fx_tools::Effect e;
  e.names[0] = {"strip"};
  e.root.children = {s};
  Bytes blob = fx_tools::WriteEffectData(e);
  const std::uint8_t* record = fx_tools::PreparedRecord(&blob, 0);
  if (!record) {
    state.SkipWithError("the effect was refused");
    return;
  }
  // Counting the handlers, installing them and sizing the streams all start from this one cursor,
  // so the three agree on the same record. It is const, so none of them can move it for the next.
  const FxInstallCursor cursor = FxMakeInstallCursor(blob.data(), record, 0, 0);

  FxBuildContext build;
  build.blob = blob.data();
  build.blob_size = static_cast<std::uint32_t>(blob.size());
  // Two work areas of 32,768 and 512 bytes, aligned to 8. The programs and the node are built from
  // this context, so both vectors must live until the loop is done.
  std::vector<std::uint64_t> first(4096), second(64);
  build.first = {reinterpret_cast<std::uint8_t*>(first.data()), first.size() * 8};
  build.second = {reinterpret_cast<std::uint8_t*>(second.data()), second.size() * 8};
  std::uint32_t counts[3];
  // The order is fixed: the counts size the allocation, and the install step then fills the
  // programs that were allocated.
  FxKindECountHandlers(counts, cursor);
  FxHandlerProgram* programs[3] = {};
  if (!FxInstanceWorkAlloc(programs, &build, counts)) {
    state.SkipWithError("no room for the programs");
    return;
  }
  FxKindEInstallHandlers(programs, cursor);
  FxDrawNode node{};
  // The capacities are set before the create calls, which receive the node: one strip of at most
  // 64 points.
  node.slot_capacity = 1;
  node.element_capacity = kPoints;
  // The second call works on the same node and runs only if the first succeeded.
  if (!FxKindECreate(&build, record, &node, kPoints) || !FxKindECreateSubKindF(&build, record, &node, kPoints)) {
    state.SkipWithError("the node was not created");
    return;
  }
  node.builder = FxKindEPickDrawRecord(&build, record);
  node.parent_basis = &FxParentBasisOwn;
  for (int p = 0; p < 3; ++p) node.programs[p] = programs[p];
  node.blob = blob.data();
  node.record = record;
  // Chosen last, because the selector is given the node and so can see its builder, programs and
  // record.
  node.loop = FxSelectBuildElementLoopE(&node, 0);

  const std::uint32_t bytes = FxKindEElementBytes(cursor);
  std::vector<std::uint32_t> streams(std::size_t(kPoints) * bytes / 4 + 1);
  std::vector<FxElementRecord> elements(kPoints);
  std::vector<std::int32_t> live(kPoints);
  FxRandom random;
  random.Seed(1);
  for (std::uint32_t i = 0; i < kPoints; ++i) {
    elements[i].stream = reinterpret_cast<std::uint8_t*>(streams.data()) + std::size_t(i) * bytes;
    // A spiral: each segment turns 20 degrees from the one before.
    const float a = 0.35f * float(i);
    // The radius grows by 0.02 and the height by 0.05 per point. Point 63 lies at radius 2.26 and
    // height 3.15, after about three and a half turns, so the path never closes on itself.
    elements[i].position[0] = std::cos(a) * (1.0f + 0.02f * float(i));
    elements[i].position[1] = 0.05f * float(i);
    elements[i].position[2] = std::sin(a) * (1.0f + 0.02f * float(i));
    live[i] = static_cast<std::int32_t>(i);
    FxBirthContext b = fx_tools::OriginBirthContext(
        {elements[i].stream, 0, blob.data(), record, FxModifierCursorAt(blob.data(), record), i}, &random, 1.0f);
    FxRunBirthProgram(programs[0], &b);
  }
  // Run once for slot 0 after all points are born, as the strip is started apart from its points.
  FxKindEStartStrip(&node, 0, &random);
  // Unit scale, zero offsets and an identity basis, so the parent leaves the spiral as laid out
  // above.
  FxParentTransformBlock parent{{1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  FxParentSlot slot{&parent, kPoints, 0, kPoints};
  node.slots = &slot;
  node.elements = elements.data();
  node.live = live.data();
  node.slots_in_use = 1;
  node.live_count = kPoints;
  // Sized by the node's own work size for one strip of 64 points, since the smoothing pairs make
  // the vertex count depend on the bends.
  std::vector<std::uint8_t> vertices(FxKindEWorkSize(&node, 1, kPoints));
  FxDrawRequest request{};
  // The camera stands at (0, 1, -6) and the view matrix holds the opposite offset, so the two must
  // change together.
  const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, -6, 1};
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 6, 1};
  FxDrawPass pass = fx_tools::MakeDrawPass(view, camera, &request, 1);
  std::uint32_t written = 0;
  for (auto _ : state) {
    pass.commands = &request;
    pass.commands_end = &request + 1;
    pass.vertices = vertices.data();
    pass.capacity = static_cast<std::uint32_t>(vertices.size());
    pass.used = 0;
    node.loop(&pass, &node);
    benchmark::DoNotOptimize(vertices.data());
    // Kept from the request after each pass; the path doesn't change, so the last value stands for
    // every iteration.
    written = request.vertex_count;
    if (pass.used == 0) state.SkipWithError("the node was not drawn");
  }
  state.counters["vertices"] = written;
}
BENCHMARK(StripSegmentedLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
