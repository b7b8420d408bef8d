// Model set-up records and what a cast makes of them: the record's defaults,
// the model created as a slot variant, and the node tables placed behind the
// model in a work block (16-byte steps) or taken from the region, with a block
// too small refused before anything is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "core/heap.h"
#include "core/region.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "stage/cast.h"
#include "support/model_files.h"

namespace {

// The static does the set-up once and keeps its result. HeapReady comes first, so a heap that is
// already up is not initialised again.
bool MemoryReady() {
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

// Rounds up to a multiple of 16: 1 gives 16, 16 stays 16 and 17 gives 32.
std::size_t Round16(std::size_t n) { return (n + 15u) & ~std::size_t(15u); }

// A loaded skinned triangle with a chain of `nodes` nodes.
struct NodeModel {
  explicit NodeModel(int nodes) {
    tools::KmdSource s = TriangleModelSource();
    s.flags = kKmdPosition | kKmdSkinned | kKmdInterleaved;
    s.paletteWidth = 4;
    // Each of the three vertices puts its full weight on its first index, which is 0, and the
    // single palette maps that to node 0. The other nodes of the chain exist only to be counted.
    s.blendWeights = {{{255, 0, 0, 0}}, {{255, 0, 0, 0}}, {{255, 0, 0, 0}}};
    s.blendIndices = {{{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}};
    s.palettes = {{0}};
    // The material and palette words come before the triangles, since a draw uses the state set
    // ahead of it.
    s.meshes[0].words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawPalette, 0),
                         KmdDrawWord(kKmdDrawTriangles, 0)};
    // Each node's parent is the one before it; the first gets -1 and so is the root.
    for (int i = 0; i < nodes; ++i) s.nodes.push_back({"n" + std::to_string(i), Vec4(0, 0, 0, 1), i - 1});
    bytes = tools::WriteKmd(s);
    loaded = kmd.LoadInPlace(bytes.data(), bytes.size(), "nodes") == 0 && kmd.GetNodeCount() == nodes;
  }
  // The model is loaded in place from these bytes, so they must outlive it. Members are destroyed
  // in reverse order, so declaring bytes before kmd ensures that.
  Bytes bytes;
  CKmd_Toon kmd;
  bool loaded = false;
};

// A cast with slot 0 of two variants and an empty slot 1.
struct TwoVariantCast {
  // A constructor cannot use the ASSERT macros, so it leaves the outcome in ok for the test to
  // check.
  TwoVariantCast() {
    const std::int32_t variants[] = {2, 0};
    ok = cast.CreateModelSlots(2, nullptr, 0, variants);
  }
  CCast cast;
  bool ok = false;
};

// Counts the logged errors for as long as it lives. It passes its own address to the hook, so it
// must not be moved, and its destructor clears the hook without restoring an earlier one, so two
// counters must not overlap.
struct ErrorCount {
  ErrorCount() { LogSetHook(&Hook, this); }
  ~ErrorCount() { LogSetHook(nullptr, nullptr); }
  static void Hook(LogLevel level, const char*, const char*, void* user) {
    if (level == LogLevel::Error) ++static_cast<ErrorCount*>(user)->count;
  }
  int count = 0;
};

// A work block with guard bytes behind the part handed out.
struct GuardedBlock {
  static constexpr std::uint8_t kGuard = 0xA5;
  // Beyond the size asked for come 64 guard bytes and 16 bytes of slack. Aligning moves the start
  // by at most 15, so the guard still ends inside the storage.
  explicit GuardedBlock(std::size_t size) : size(size), storage(size + 64 + 16, kGuard) {}
  std::uint8_t* data() { return Align(storage.data()); }
  // Looks only at the 64 bytes right behind the block, so a stray write farther out, or one that
  // happens to store the guard value, goes unseen.
  bool GuardIntact() {
    for (std::size_t i = 0; i < 64; ++i)
      if (data()[size + i] != kGuard) return false;
    return true;
  }
  static std::uint8_t* Align(std::uint8_t* p) {
    return reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(p) + 15u) & ~std::uintptr_t(15u));
  }
  std::size_t size;
  std::vector<std::uint8_t> storage;
};

TEST(ModelSetupRecord, DefaultsAndSetKeepTheSpareWordsAndTheNodeCountFlag) {
  ModelSetup r;
  // These values differ from the defaults, so the checks below pass only if InitModelSetup really
  // writes the fields.
  r.slot = 9;
  r.spare[1] = 7;
  r.useNodeCount = 0;
  InitModelSetup(&r);
  EXPECT_EQ(r.slot, 0);
  EXPECT_EQ(r.model, nullptr);
  EXPECT_EQ(r.outline, 0);
  EXPECT_EQ(r.textures, nullptr);
  EXPECT_EQ(r.materialMotion, nullptr);
  EXPECT_EQ(r.nodeCount, 0);
  EXPECT_EQ(r.spare[1], 0);
  EXPECT_EQ(r.tag, -1);
  EXPECT_EQ(r.spareId, -1);
  EXPECT_EQ(r.spareWord, 0);
  EXPECT_EQ(r.workBuffer, nullptr);
  EXPECT_EQ(r.workSize, 0u);
  EXPECT_EQ(r.useNodeCount, 1);
  EXPECT_EQ(r.motion, nullptr);

  NodeModel model(2);
  std::uint8_t work[16];
  const int anim = 0;
  // A spare word and the flag get values that Set is not given, so the checks after it show
  // whether Set touched them.
  r.spare[2] = 5;
  r.SetUseNodeCount(0);
  // The node count 12 is stored as given, although the model has only 2 nodes.
  r.Set(3, &model.kmd, 1, nullptr, 44, 12, &anim, sizeof(anim), work, sizeof(work));
  EXPECT_EQ(r.slot, 3);
  EXPECT_EQ(r.model, &model.kmd);
  EXPECT_EQ(r.outline, 1);
  EXPECT_EQ(r.tag, 44);
  EXPECT_EQ(r.nodeCount, 12);
  EXPECT_EQ(r.materialMotion, &anim);
  EXPECT_EQ(r.materialMotionSize, sizeof(anim));
  EXPECT_EQ(r.workBuffer, work);
  EXPECT_EQ(r.workSize, sizeof(work));
  EXPECT_EQ(r.spare[2], 5) << "spare words are not Set's";
  EXPECT_EQ(r.useNodeCount, 0) << "nor is the node-count flag";
  EXPECT_EQ(r.EffectiveNodeCount(), 0) << "a cleared flag hides the node count";
  r.SetUseNodeCount(1);
  // The count itself was never lost: setting the flag again brings the 12 back.
  EXPECT_EQ(r.EffectiveNodeCount(), 12);
  ClearModelSetupWord(&r);
  EXPECT_EQ(r.useNodeCount, 0);
}

TEST(CastSlotModel, RecordsThatNameNothingCreateNothingAndReportZero) {
  ASSERT_TRUE(MemoryReady());
  NodeModel model(3);
  ASSERT_TRUE(model.loaded);
  TwoVariantCast c;
  ASSERT_TRUE(c.ok);
  // Aligned to 16 and given plenty of room, so that a refusal comes from the record and not from
  // the block.
  alignas(16) static std::uint8_t work[8192];

  struct Case {
    const char* what;
    int slot;
    bool withModel;
    int variant;
  };
  const Case cases[] = {
      {"no model data", 0, false, 0},
      {"a slot without variants", 1, true, 0},
      {"a slot past the last", 2, true, 0},
      {"a negative slot", -1, true, 0},
      {"a variant past the slot's count", 0, true, 2},
  };
  for (const Case& k : cases) {
    ModelSetup r;
    InitModelSetup(&r);
    r.slot = k.slot;
    r.model = k.withModel ? &model.kmd : nullptr;
    r.tag = 5;
    r.workBuffer = work;
    r.workSize = sizeof(work);
    // Starts at a value other than 0 to prove that a refused call still writes its result.
    std::size_t used = 12345;
    EXPECT_FALSE(c.cast.CreateSlotModel(r, k.variant, &used)) << k.what;
    EXPECT_EQ(used, 0u) << k.what;
    EXPECT_EQ(c.cast.GetModelSetWord(), 0) << k.what << ": the tag stays unwritten";
  }
  // One cast serves all the cases, so this also shows that none of the refusals left a model
  // behind in either variant.
  EXPECT_FALSE(c.cast.GetModel(0, 0)->IsLoaded());
  EXPECT_FALSE(c.cast.GetModel(0, 1)->IsLoaded());
}

// The node tables behind the model in the work block: index table at the
// model's bytes rounded to 16, each byte table after the one before rounded
// to 16, the last one's own length rounded too, and every entry set.
TEST(CastSlotModel, WorkMemoryHoldsTheModelThenTheThreeNodeTablesOn16ByteSteps) {
  ASSERT_TRUE(MemoryReady());
  struct Case {
    int nodes;
  };
  // 17 is one past a step of 16. Its index table takes 68 bytes rounded to 80 and each byte table
  // 17 rounded to 32, 144 in all; for 1 or 3 nodes each of the three tables takes 16.
  for (const Case k : {Case{1}, Case{3}, Case{17}}) {
    NodeModel model(k.nodes);
    ASSERT_TRUE(model.loaded);
    TwoVariantCast c;
    ASSERT_TRUE(c.ok);
    GuardedBlock block(16384);
    ModelSetup r;
    InitModelSetup(&r);
    r.model = &model.kmd;
    r.workBuffer = block.data();
    r.workSize = block.size;
    std::size_t used = 0;
    // Uses variant 1, so that variant 0 can be checked for staying untouched.
    ASSERT_TRUE(c.cast.CreateSlotModel(r, 1, &used)) << k.nodes;

    // What the model alone takes from the same kind of block.
    ModelObject alone;
    GuardedBlock other(16384);
    // Measures the model's own bytes at run time, so the expected offsets do not depend on a fixed
    // model size.
    const std::size_t modelBytes = alone.Create(&model.kmd, nullptr, 0, false, nullptr, other.data());
    ASSERT_GT(modelBytes, 0u);
    const std::size_t n = static_cast<std::size_t>(k.nodes);
    const std::size_t remapAt = Round16(modelBytes);
    const std::size_t flagsAAt = remapAt + Round16(4 * n);
    const std::size_t flagsBAt = flagsAAt + Round16(n);
    EXPECT_EQ(used, flagsBAt + Round16(n)) << k.nodes << " nodes";
    EXPECT_EQ(used % 16, 0u) << "the next model starts on a 16-byte boundary";

    const CastModelSlot* s = c.cast.GetModelSlot(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(s->nodeRemap[1]), block.data() + remapAt);
    EXPECT_EQ(s->nodeFlagsA[1], block.data() + flagsAAt);
    EXPECT_EQ(s->nodeFlagsB[1], block.data() + flagsBAt);
    EXPECT_FALSE(s->ownsNodeTables) << "tables in the caller's block are not the slot's";
    EXPECT_EQ(s->nodeRemap[0], nullptr) << "variant 0 is untouched";
    for (int i = 0; i < k.nodes; ++i) {
      // A fresh index table maps each node to itself, and both byte tables start at 1 for every
      // node.
      EXPECT_EQ(s->nodeRemap[1][i], i);
      EXPECT_EQ(s->nodeFlagsA[1][i], 1);
      EXPECT_EQ(s->nodeFlagsB[1][i], 1);
    }
    EXPECT_TRUE(c.cast.GetModel(0, 1)->IsLoaded());
    EXPECT_FALSE(c.cast.GetModel(0, 0)->IsLoaded());
    EXPECT_EQ(c.cast.GetModelSetWord(), -1) << "a fresh record's tag";
    EXPECT_TRUE(block.GuardIntact());
    // Released by hand while its work block still exists: other was declared after alone and is
    // destroyed before it.
    alone.Release();
  }
}

TEST(CastSlotModel, TheNodeCountReachesTheModelOnlyWhileItsFlagIsSet) {
  ASSERT_TRUE(MemoryReady());
  NodeModel model(3);
  ASSERT_TRUE(model.loaded);
  // Each call builds its own cast, record and block, so two results differ only through the
  // arguments.
  auto usedWith = [&](std::uint8_t flag, std::int32_t nodeCount, bool noTables) {
    TwoVariantCast c;
    GuardedBlock block(32768);
    ModelSetup r;
    InitModelSetup(&r);
    r.model = &model.kmd;
    r.nodeCount = nodeCount;
    r.SetUseNodeCount(flag);
    r.workBuffer = block.data();
    r.workSize = block.size;
    std::size_t used = 0;
    EXPECT_TRUE(c.cast.CreateSlotModel(r, 0, &used, noTables));
    EXPECT_TRUE(block.GuardIntact());
    return used;
  };
  EXPECT_EQ(usedWith(0, 12, false), usedWith(1, 0, false)) << "flag clear: 12 reaches the model as 0";
  EXPECT_GT(usedWith(1, 12, false), usedWith(1, 0, false)) << "flag set: room for 12 nodes";

  ModelObject alone;
  GuardedBlock other(16384);
  EXPECT_EQ(usedWith(1, 0, true), alone.Create(&model.kmd, nullptr, 0, false, nullptr, other.data()))
      << "without node tables only the model's bytes";
  alone.Release();
}

TEST(CastSlotModel, AWorkBlockTooSmallGetsNoModelAndNothingWrittenPastIt) {
  ASSERT_TRUE(MemoryReady());
  NodeModel model(3);
  ASSERT_TRUE(model.loaded);
  std::size_t need = 0;
  {
    TwoVariantCast c;
    GuardedBlock roomy(16384);
    ModelSetup r;
    InitModelSetup(&r);
    r.model = &model.kmd;
    r.workBuffer = roomy.data();
    r.workSize = roomy.size;
    ASSERT_TRUE(c.cast.CreateSlotModel(r, 0, &need));
  }
  // Ensures that both sizes tried below, need - 1 and 16, are really smaller than what the model
  // takes.
  ASSERT_GT(need, 16u);

  // One byte short of the tables, and far too small for the model itself.
  for (const std::size_t size : {need - 1, std::size_t(16)}) {
    // At need - 1 the last byte table's 3 entries would still fit and only its padding is short.
    // The refusal shows that the rounded length is what counts.
    TwoVariantCast c;
    GuardedBlock block(size);
    ModelSetup r;
    InitModelSetup(&r);
    r.model = &model.kmd;
    r.tag = 8;
    r.workBuffer = block.data();
    r.workSize = size;
    std::size_t used = 99;
    // Installed just before the call, so errors logged during the set-up are not counted.
    ErrorCount errors;
    EXPECT_FALSE(c.cast.CreateSlotModel(r, 0, &used)) << size;
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(errors.count, 1) << "the refusal is logged";
    EXPECT_FALSE(c.cast.GetModel(0, 0)->IsLoaded());
    // The slot must not keep a table address from the refused attempt.
    EXPECT_EQ(c.cast.GetModelSlot(0)->nodeRemap[0], nullptr);
    EXPECT_TRUE(block.GuardIntact());
  }
}

TEST(CastSlotModel, WithoutWorkMemoryTheTablesAreTheSlotsAndGoBackWithIt) {
  ASSERT_TRUE(MemoryReady());
  NodeModel model(5);
  ASSERT_TRUE(model.loaded);
  // The region's cursor comes back to where it was only when every block
  // after it was given back.
  void* const probe = RegionAlloc(4, 16, 16);
  ASSERT_NE(probe, nullptr);
  // Freed at once: the block serves only to note the address that the region hands out next.
  RegionFree(4, probe);
  {
    TwoVariantCast c;
    ModelSetup r;
    InitModelSetup(&r);
    r.model = &model.kmd;
    r.tag = 31;
    std::size_t used = 7;
    ASSERT_TRUE(c.cast.CreateSlotModel(r, 0, &used));
    // No work block was given, so nothing was used from one, although a model was created.
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(c.cast.GetModelSetWord(), 31);
    const CastModelSlot* s = c.cast.GetModelSlot(0);
    // Owned tables are given back together with the slot. Tables inside a caller's block are
    // marked as not owned, so the slot does not free them.
    EXPECT_TRUE(s->ownsNodeTables);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(s->nodeRemap[0][i], i);
      EXPECT_EQ(s->nodeFlagsA[0][i], 1);
      EXPECT_EQ(s->nodeFlagsB[0][i], 1);
    }
    // Creating the variant again replaces its tables instead of leaking them.
    ASSERT_TRUE(c.cast.CreateModel(r));
    // Has to come before the second probe, because any table still held would leave the region's
    // cursor farther on.
    c.cast.ReleaseModels();
  }
  void* const after = RegionAlloc(4, 16, 16);
  // Equal addresses cover the first set of tables as well as the set that replaced it.
  EXPECT_EQ(after, probe) << "every table went back to the region";
  RegionFree(4, after);
}

}  // namespace
