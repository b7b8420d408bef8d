/*
 * Runs the face-rig engine under hooks that record what it allocates and reports, and builds
 * models to feed it. The fixture clears one shared HookState, installs the hooks and starts the
 * engine; the hooks then write to that state, and tests read it or set its limits. A writer turns
 * a FaceModelSource into bytes, and Load hands those to the engine. Models must be freed before
 * the fixture's TearDown, which shuts the engine down and expects nothing left.
 */
#pragma once
// Shared pieces of the face-rig tests: allocation hooks that count live blocks
// and can refuse, a memory-accounting hook, the engine started on a grid, and
// model sources (the demo rig and a large one with every section).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <vector>
#include <string>

#include "lib/facerig_model_writer.h"
#include "portrait/facerig/facerig.h"

namespace facerig_test {

using facerig_tools::FaceModelSource;

// Live blocks of the engine's hooks, the bytes asked for, and the budget
// reported; `failAfter` refuses every allocation after that many, and
// requests above `refuseAbove` (when not 0) are refused as a small machine would.
struct HookState {
  std::map<void*, std::size_t> live;
  std::size_t lastRequest = 0;
  std::size_t largestRequest = 0;
  std::size_t refuseAbove = 0;
  // Counts granted requests only, so setting failAfter to allocations + k lets exactly k more
  // through.
  long allocations = 0;
  long failAfter = -1;
  std::int64_t accounted = 0;
  bool refuseBudget = false;
};
// The hooks are plain functions and get no context argument, so they reach their state through
// this one static object.
inline HookState& Hooks() {
  static HookState state;
  return state;
}
// Sizes are noted before the limits are tested, so a refused request still appears in lastRequest
// and largestRequest but not in allocations or live.
inline void* TestAlloc(std::size_t size) {
  HookState& h = Hooks();
  h.lastRequest = size;
  h.largestRequest = std::max(h.largestRequest, size);
  // With failAfter 3 and three blocks granted, the fourth request gets null; 0 refuses from the
  // start and a negative value sets no limit.
  if (h.failAfter >= 0 && h.allocations >= h.failAfter) return nullptr;
  if (h.refuseAbove && size > h.refuseAbove) return nullptr;
  ++h.allocations;
  // malloc(0) may return null, which would look like a refusal, so at least one byte is asked for;
  // live keeps the size really requested.
  void* block = std::malloc(size ? size : 1);
  h.live[block] = size;
  return block;
}
inline void TestFree(void* block) {
  Hooks().live.erase(block);
  std::free(block);
}
inline int TestCounter(std::int32_t change) {
  HookState& h = Hooks();
  // Only growth can be refused. Releases are counted even with the budget closed, so that clean-up
  // can bring the sum back to 0.
  if (change > 0 && h.refuseBudget) return -1;
  h.accounted += change;
  return 0;
}

// Installs the hooks and starts the engine on a grid; checks at the end that
// every block and every reported byte came back.
class FaceRigFixture : public ::testing::Test {
 protected:
  void SetUp() override { StartEngine(10, 10); }
  void StartEngine(int columns, int rows) {
    // Forgets the blocks recorded so far, so the engine must not hold any when this runs.
    Hooks() = HookState{};
    FaceRigSetAllocator(TestAlloc, TestFree);
    FaceRigSetMemoryCounter(TestCounter);
    const FaceRigConfig config{columns, rows, 0};
    ASSERT_EQ(FaceRigInit(nullptr, &config), 1);
    FaceRigGetError();
  }
  void TearDown() override {
    // Shutdown still frees through the hooks, so they are removed last; taking them away sooner
    // would leave blocks in the record.
    FaceRigShutdown();
    EXPECT_TRUE(Hooks().live.empty()) << Hooks().live.size() << " blocks left";
    EXPECT_EQ(Hooks().accounted, 0);
    FaceRigSetAllocator(nullptr, nullptr);
    FaceRigSetMemoryCounter(nullptr);
  }
  static FaceRigModel* Load(const Bytes& data) { return LoadFaceRigModel(data.data(), data.size()); }
};

inline std::string ReadSource(const std::string& relative) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  // A missing file raises no error here: the stream reads as empty and the caller gets an empty
  // string. Without the environment variable the path starts at the working directory.
  std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The demo portrait's rig, as the demo data builder writes it.
inline FaceModelSource DemoSource() {
  return facerig_tools::ParseFaceModelText(ReadSource("data_src/portrait/mp02_pose00.txt"));
}

// For seeds from 0 up the result runs from 0.01 to 1.006 and repeats after 997 seeds: seed 5 gives
// 0.015, and so does seed 1002.
inline float Value(int seed) { return 0.001f * static_cast<float>(seed % 997) + 0.01f; }

// Mesh record of a columns x rows grid of uniform lines (y from 1 down to 0).
inline facerig_tools::MeshRecordSource GridRecord(int columns, int rows) {
  facerig_tools::MeshRecordSource r;
  r.columns = columns;
  r.rows = rows;
  r.gridVertexCount = (columns + 1) * (rows + 1);
  for (int i = 0; i <= rows; ++i)
    for (int j = 0; j <= columns; ++j) {
      r.vertices.push_back({static_cast<float>(j) / columns, 1.0f - static_cast<float>(i) / rows});
      r.vertexMap.push_back(static_cast<std::uint16_t>(r.vertexMap.size()));
    }
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      // a is the cell's upper left corner and b the one below it. In a 3 x 2 grid the first cell
      // has a = 0 and b = 4 and gives the triangles 0, 4, 1 and 1, 4, 5.
      const int a = i * (columns + 1) + j, b = a + columns + 1;
      for (int v : {a, b, a + 1, a + 1, b, b + 1}) r.indices.push_back(static_cast<std::uint16_t>(v));
    }
  for (int p = 0; p <= 100; ++p) {
    // Turns a percentage across the grid into a column: with 3 columns, 50 gives 1, while 100
    // would give 3 and is held at 2.
    r.columnLookup[p] = static_cast<std::uint8_t>(std::min(p * columns / 100, columns - 1));
    r.rowLookup[p] = 0;
  }
  return r;
}

// A model with every section the version holds: parts, extra layers, mesh
// records, presets, byte blocks; distinct values everywhere.
inline FaceModelSource LargeSource(int version) {
  FaceModelSource s;
  s.version = version;
  s.budget = 200000;
  s.budgetedSize = 20000;
  s.scratchSizeA = 64;
  s.scratchSizeB = 32;
  s.flags = 1;
  s.eyeStyle = 2;
  // One seed runs through the whole function, and braced lists are evaluated left to right, so the
  // values are the same on each run. A seeded field added in the middle shifts those after it.
  int seed = 1;
  for (int k = 0; k < kFacePointListCount; ++k) {
    // Counts go 0, 7, 14, 21, 28, 2 and so on, never above 32. Points past the count are filled as
    // well.
    s.rig.lists[k].count = (k * 7) % 33;
    for (FacePoint& p : s.rig.lists[k].points) p = {Value(seed++), Value(seed++)};
  }
  for (FaceEyeRecord& eye : s.rig.eyes) {
    eye.count = 22;
    for (FacePoint& p : eye.points) p = {Value(seed++), Value(seed++)};
    eye.shadowWidthA = Value(seed++);
    eye.shadowWidthB = Value(seed++);
    for (float& c : eye.colour1) c = Value(seed++);
    eye.valueE = Value(seed++);
    for (float& c : eye.colour2) c = Value(seed++);
    eye.valueF = Value(seed++);
    for (std::uint8_t& b : eye.unused) b = static_cast<std::uint8_t>(seed++);
  }
  for (float& t : s.rig.tail) t = Value(seed++);
  s.rig.tail[0] = 0.6f;
  s.rig.tail[2] = 0.4f;
  s.reference = {{0.6f, 0.53f}, {0.4f, 0.53f}, {0.58f, 0.31f}, {0.42f, 0.31f}};
  for (int i = 0; i < 9; ++i) {
    FaceExpression e{};
    e.contribution = Value(seed++);
    e.eased = i % 2;
    for (int k = 0; k < kFaceExpressionEntries; ++k) {
      e.entries[k] = {k % 4,         Value(seed++), Value(seed++), Value(seed++),
                      Value(seed++), Value(seed++), Value(seed++), Value(seed++)};
    }
    s.expressions.push_back(e);
    FaceExpressionPose pose{};
    for (FacePoseBlock& block : pose.blocks) {
      block.layer = seed++ % 5;
      for (float& v : block.values) v = Value(seed++);
    }
    s.poses.push_back(pose);
  }
  if (version >= 2) {
    const int layers[] = {0, 2, 5, 1};
    for (int i = 0; i < 4; ++i) {
      FaceRigPart p{};
      p.shown = static_cast<std::uint8_t>(0xA0 + i);
      p.layer = layers[i];
      p.depthKey = i % 2;
      p.meshRecord = i == 2 ? 1 : 0;
      p.group = i;
      p.torsoKey = i / 2;
      p.opacity = Value(seed++);
      p.mark1 = i == 1;
      p.mark2 = i == 2;
      p.softness = Value(seed++);
      p.blendKind = i % 3;
      p.follow = Value(seed++);
      p.centreX = Value(seed++);
      p.centreY = Value(seed++);
      for (std::uint32_t& v : p.values) v = static_cast<std::uint32_t>(seed++);
      p.width = Value(seed++);
      p.height = Value(seed++);
      s.parts.push_back(p);
    }
  }
  if (version >= 3) {
    // Ids above 255 need the 16-bit id of version 18 on.
    const std::vector<int> ids = version >= 18 ? std::vector<int>{0, 5, 33, 161, 300, 322}
                                               : std::vector<int>{0, 5, 33, 161, 200, 222};
    for (int id : ids) {
      FaceLayerRect l{};
      l.id = static_cast<std::int16_t>(id);
      for (float& v : l.rect) v = Value(seed++);
      // Values that turn over (1 - y) exactly.
      l.texA[0] = id == 5 ? -1.0f : 0.125f;
      l.texA[1] = 0.25f;
      l.texA[2] = 0.375f;
      l.texA[3] = 0.75f;
      for (float& v : l.texB) v = Value(seed++);
      s.layers.push_back(l);
    }
  }
  s.workCount = 3;
  for (std::uint32_t& w : s.animParams) w = static_cast<std::uint32_t>(seed++);
  // The first field is kept below 9, the number of expressions made above.
  for (FaceAutoExpression& a : s.autoTable)
    a = {seed++ % 9, static_cast<std::uint32_t>(seed++), Value(seed++), Value(seed++)};
  s.depthRange = 0.5f;
  s.pivotDepth = -0.25f;
  s.depthShift = 0.125f;
  s.depthMidpoint = 0.375f;
  s.movementLimits = {0.02f, 0.01f, 15.0f, 0.5f};
  // The two presets fill different arrays, arrays2 in the first and arrays1 in the second, and
  // each leaves the other's at its default.
  facerig_tools::PresetSource first, second;
  for (std::uint32_t& w : first.params) w = static_cast<std::uint32_t>(seed++);
  for (auto& a : first.arrays2) a = {static_cast<std::uint32_t>(seed++), static_cast<std::uint32_t>(seed++)};
  for (std::uint8_t& b : first.tail) b = static_cast<std::uint8_t>(seed++);
  for (std::uint32_t& w : second.params) w = static_cast<std::uint32_t>(seed++);
  for (auto& a : second.arrays1) a = {1, 2, static_cast<std::uint32_t>(seed++)};
  for (std::uint8_t& b : second.tail) b = static_cast<std::uint8_t>(seed++);
  s.presets = {first, second};
  s.textureSize = {512, 256};
  s.meshRecords.push_back(GridRecord(3, 2));
  s.meshRecords[0].control = {{{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}}};
  s.meshRecords[0].words = {7, 9};
  s.meshRecords.push_back(GridRecord(1, 1));
  s.meshRecords[1].kind = 2;
  for (auto& aux : s.auxMeshes) {
    aux.word0 = static_cast<std::uint32_t>(seed++);
    aux.arrayA = {1, 2, 3};
    aux.arrayB = {4};
    aux.words = {1, 2, 3, static_cast<std::uint32_t>(seed++)};
    for (auto& d : aux.arraysD) d = {Value(seed++), Value(seed++)};
  }
  s.byteBlocks = {std::vector<std::uint8_t>(9, 1), std::vector<std::uint8_t>(9, 0)};
  // The first block is all ones and the second has a single one at index 3, so swapped blocks or a
  // shifted byte would show.
  s.byteBlocks[1][3] = 1;
  return s;
}

}  // namespace facerig_test
