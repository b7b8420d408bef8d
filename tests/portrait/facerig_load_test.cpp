// Loading and releasing models: the memory budget, allocation failures, the
// work buffers and how parts share them, and the baked tail.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/../portrait/facerig_test_support.h"

namespace {

using namespace facerig_test;
using facerig_tools::WriteFaceModel;

// What the engine accounts for with just the fixture's 10 x 10 grid, 896 bytes. The tests expect
// to be back at this amount after a model is freed or refused.
constexpr std::int64_t kGridMemory = (10 + 10) * 4 + 816;

using FaceRigLoadTest = FaceRigFixture;

TEST_F(FaceRigLoadTest, BudgetIsReportedCorrectedAndGivenBack) {
  struct Case {
    int version;
    std::int32_t budget, size;
    std::int64_t reported;
  };
  // A size below 13536 raises the budget by what is missing: 13000 lacks 536, so 100000 becomes
  // 100536. Larger sizes do not lower it, and a size of 0 leaves it as it is. Version 24 reports
  // nothing, whatever the data says.
  for (const Case& c : std::vector<Case>{{24, 100000, 13000, 0},
                                         {25, 100000, 13000, 100536},
                                         {25, 100000, 14000, 100000},
                                         {39, 100000, 13536, 100000},
                                         {39, 100000, 0, 100000},
                                         {39, 0, 13000, 0}}) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " budget " << c.budget << " size " << c.size);
    FaceModelSource source = DemoSource();
    source.version = c.version;
    source.budget = c.budget;
    source.budgetedSize = c.size;
    FaceRigModel* m = Load(WriteFaceModel(source));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Hooks().accounted, kGridMemory + c.reported);
    FreeFaceRigModel(m);
    // The amount given back has to be the corrected one. Returning the budget as written in the
    // data would leave 536 bytes accounted in the second case.
    EXPECT_EQ(Hooks().accounted, kGridMemory);
  }
  std::int32_t budget = 100000;
  // A missing size and a missing budget are both answered with -1, so callers can tell that there
  // was nothing to correct.
  EXPECT_EQ(FaceRigCorrectBudget(&budget, 0), -1);
  budget = 0;
  EXPECT_EQ(FaceRigCorrectBudget(&budget, 13000), -1);
}

TEST_F(FaceRigLoadTest, RefusedBudgetGivesCodeThreeAndAllocatesNothing) {
  FaceModelSource source = DemoSource();
  source.budget = 50000;
  source.budgetedSize = 20000;
  const Bytes data = WriteFaceModel(source);
  // The engine already holds blocks of its own, so the count is compared with this value and not
  // with zero.
  const std::size_t blocks = Hooks().live.size();
  Hooks().refuseBudget = true;
  EXPECT_EQ(Load(data), nullptr);
  EXPECT_EQ(FaceRigGetError(), kFaceRigNoMemory);
  EXPECT_EQ(Hooks().live.size(), blocks);
  EXPECT_EQ(Hooks().accounted, kGridMemory);
}

// Every allocation of a load fails in turn: the load gives code 3, frees what
// it had and gives its budget back (the fixture checks no block is left).
TEST_F(FaceRigLoadTest, FailedAllocationsFreeEverythingAndGiveTheBudgetBack) {
  FaceModelSource source = LargeSource(kFaceModelNewestVersion);
  source.hasBakedTail = false;
  const Bytes data = WriteFaceModel(source);
  // Round k lets k allocations of the load succeed and fails the next one. The loop ends at the
  // first k that is enough, which is then the number of allocations a complete load makes.
  for (long k = 0;; ++k) {
    // The limit is an absolute count, and the counter keeps running through earlier rounds, so it
    // is set afresh from the current count each time.
    Hooks().failAfter = Hooks().allocations + k;
    FaceRigModel* m = Load(data);
    if (m) {
      EXPECT_GT(k, 40) << "a large model makes many allocations";
      Hooks().failAfter = -1;
      // Failing is switched off before the free, so that the limit does not reach into whatever
      // allocates next.
      FreeFaceRigModel(m);
      break;
    }
    ASSERT_EQ(FaceRigGetError(), kFaceRigNoMemory) << "allocation " << k;
    ASSERT_EQ(Hooks().accounted, kGridMemory) << "allocation " << k;
    // Stops the test if loading fails for a reason that more allocations do not cure; the loop has
    // no other end.
    ASSERT_LT(k, 10000);
  }
}

// Sizes the header or the counts declare without bytes to back them are
// refused as unusable data before they are allocated, whatever memory the
// machine would give.
TEST_F(FaceRigLoadTest, WorkAreasTheDataOnlyDeclaresAreBoundedBeforeAllocating) {
  struct Case {
    const char* what;
    std::function<void(FaceModelSource&)> change;
  };
  const std::vector<Case> cases = {
      {"scratch A of 1 GiB", [](FaceModelSource& s) { s.scratchSizeA = 1 << 30; }},
      {"scratch A of 2^31 - 1", [](FaceModelSource& s) { s.scratchSizeA = 0x7FFFFFFF; }},
      {"scratch B of 1 GiB", [](FaceModelSource& s) { s.scratchSizeB = 1 << 30; }},
      {"scratch beyond the declared budget",
       [](FaceModelSource& s) {
         s.budget = 200000;
         s.budgetedSize = 20000;
         s.scratchSizeA = 100000;
         s.scratchSizeB = 32;
       }},
      {"255 work slots of many expressions on a grid",
       [](FaceModelSource& s) {
         // The 20 x 20 record has 441 vertices. With 20 expressions a slot of deltas can take 441
         // x 20 x 8 = 70560 bytes, so 255 slots come to as much as 18 million bytes.
         s.parts.clear();
         s.workCount = 255;
         s.meshRecords = {GridRecord(20, 20)};
         s.expressions.resize(20, s.expressions[0]);
         s.poses.resize(20, s.poses[0]);
       }},
      {"32 part slots of many expressions",
       [](FaceModelSource& s) {
         s.parts.clear();
         for (int g = 0; g < 32; ++g) {
           FaceRigPart p{};
           p.layer = 3 + g;
           // A different key A for each part keeps the parts from sharing a slot. Each of the 32
           // slots then needs 441 x 150 points of 8 bytes, about 17 million bytes together.
           p.group = g;
           s.parts.push_back(p);
         }
         s.meshRecords = {GridRecord(20, 20)};
         s.expressions.resize(150, s.expressions[0]);
         s.poses.resize(150, s.poses[0]);
         s.byteBlocks.clear();
       }},
  };
  for (const Case& c : cases) {
    FaceModelSource source = DemoSource();
    source.version = kFaceModelNewestVersion;
    c.change(source);
    Hooks().largestRequest = 0;
    // Requests above 64 MiB are refused by the hook, so a load that does ask for such an amount
    // fails the test without straining the machine.
    Hooks().refuseAbove = 64u << 20;
    // Drops any code left over from before, so the one read below belongs to this load.
    FaceRigGetError();
    EXPECT_EQ(Load(WriteFaceModel(source)), nullptr) << c.what;
    // The code tells the two refusals apart: had the load asked for the memory and been turned
    // down by the hook, it would report kFaceRigNoMemory.
    EXPECT_EQ(FaceRigGetError(), kFaceRigBadData) << c.what;
    EXPECT_LE(Hooks().largestRequest, std::size_t(1) << 20) << c.what;
  }
  // Scratch areas within the bound are still allocated only once the rest of
  // the data is known to be there.
  FaceModelSource source = DemoSource();
  source.scratchSizeA = 1 << 20;
  Bytes data = WriteFaceModel(source);
  // The header still declares scratch A of 1 MiB, but half the data behind it is missing.
  data.resize(data.size() / 2);
  Hooks().largestRequest = 0;
  EXPECT_EQ(Load(data), nullptr);
  EXPECT_EQ(FaceRigGetError(), kFaceRigBadData);
  // Staying below 1 MiB shows that the scratch area was not even requested before the missing data
  // was noticed.
  EXPECT_LT(Hooks().largestRequest, std::size_t(1) << 20);
  data = WriteFaceModel(source);
  // The same declared size loads when the data is complete, so the refusal above was due to the
  // cut and not to the size.
  FaceRigModel* m = Load(data);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->scratchA2, nullptr);
  FreeFaceRigModel(m);
}

TEST_F(FaceRigLoadTest, AllocationsAreRoundedUpToFourBytes) {
  EXPECT_EQ(RoundUp4(5), 8u);
  EXPECT_EQ(RoundUp4(8), 8u);
  void* block = FaceRigAlloc(5);
  EXPECT_EQ(Hooks().lastRequest, 8u);
  FaceRigFree(block);
  block = FaceRigAllocZeroed(3, 3);
  // The product is rounded, not the two factors: 3 x 3 = 9 bytes become 12.
  EXPECT_EQ(Hooks().lastRequest, 12u);
  FaceRigFree(block);
  // The product does not fit in a size_t, so the call has to return null and not allocate a
  // wrapped size.
  EXPECT_EQ(FaceRigAllocZeroed(SIZE_MAX / 2, 4), nullptr);
}

// A source with the given parts (layer, mesh record, key A) and nothing else.
FaceModelSource PartsSource(int version, const std::vector<std::array<int, 3>>& parts) {
  FaceModelSource s = DemoSource();
  s.version = version;
  s.layers.clear();
  s.textureSize = {};
  for (const auto& p : parts) {
    // Fields not set below stay zero. In particular depthKey is 0, so the parts have the same
    // depth key unless a test changes it.
    FaceRigPart part{};
    part.layer = p[0];
    part.meshRecord = p[1];
    part.group = p[2];
    // The demo source has no parts of its own, so the list passed in is the complete one. The
    // loaded model counts the virtual part as one more entry.
    s.parts.push_back(part);
  }
  return s;
}

TEST_F(FaceRigLoadTest, PartsShareSetASlotsByVersion) {
  // Versions 22, 35 and 39 put both parts in one slot, while 23 and 34 give each its own. Layer 0
  // is the exception at version 35: it keeps its own slot where layer 3 shares.
  struct Case {
    int version;
    int firstLayer;
    bool shared;
  };
  // Two parts of mesh record 0 and key A 0.
  for (const Case& c : std::vector<Case>{{22, 3, true},
                                         {23, 3, false},
                                         {34, 3, false},
                                         {35, 3, true},
                                         {39, 3, true},
                                         {22, 0, true},
                                         {23, 0, false},
                                         {35, 0, false}}) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " layers " << c.firstLayer << " and 4");
    FaceRigModel* m = Load(WriteFaceModel(PartsSource(c.version, {{c.firstLayer, 0, 0}, {4, 0, 0}})));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->setA.map[c.firstLayer] == m->setA.map[4], c.shared);
    EXPECT_EQ(m->setA.slotCount, c.shared ? 2 : 3) << "with the virtual part's own slot (key A 1)";
    // The expression deltas of set D follow the same sharing as set A, so a slot number from one
    // is valid in the other.
    EXPECT_EQ(m->setD.slotCount, m->setA.slotCount);
    int slot = -1;
    EXPECT_NE(FaceLayerDeltas(m, 4, &slot), nullptr);
    EXPECT_EQ(slot, m->setA.map[4]);
    FreeFaceRigModel(m);
  }
}

TEST_F(FaceRigLoadTest, LayerOneHasNoMorphSlotUpToVersion32) {
  for (int version : {32, 33}) {
    SCOPED_TRACE(version);
    FaceRigModel* m = Load(WriteFaceModel(PartsSource(version, {{0, 0, 0}, {1, 0, 1}})));
    ASSERT_NE(m, nullptr);
    // Starts at 0, a valid slot, so that -1 can only come from the call.
    int slot = 0;
    const FacePoint* deltas = FaceLayerDeltas(m, 1, &slot);
    EXPECT_EQ(deltas != nullptr, version == 33);
    EXPECT_EQ(slot == -1, version == 32);
    EXPECT_NE(m->setB.map[1], kFaceNoSlot) << "depths are kept for every part";
    FreeFaceRigModel(m);
  }
}

TEST_F(FaceRigLoadTest, WorkBuffersOfAModelWithParts) {
  FaceModelSource source = PartsSource(39, {{0, 0, 0}});
  FaceRigModel* m = Load(WriteFaceModel(source));
  ASSERT_NE(m, nullptr);
  // One stored part and the virtual part, which comes after it as entry 1. Entry 2 is past the
  // end, and the getters answer it with -1.
  EXPECT_EQ(FacePartEntryCount(m), 2);
  EXPECT_EQ(FacePartLayer(m, 1), kFaceVirtualPartLayer);
  EXPECT_EQ(FacePartKeyA(m, 1), 1);
  EXPECT_EQ(FacePartKeyB(m, 1), 0);
  EXPECT_EQ(FacePartLayer(m, 2), -1);
  EXPECT_EQ(FacePartKeyC(m, 2), -1);
  EXPECT_EQ(m->setECount, 3) << "highest layer 1";
  const int vertices = 121;  // the default record on the fixture's 10 x 10 grid
  // Set E keeps one element per vertex of the layer, while a slot of set D keeps one per vertex
  // and expression.
  EXPECT_EQ(m->setEElements[0], vertices);
  EXPECT_EQ(m->setD.slotElements[0], vertices * m->expressionCount);
  EXPECT_EQ(m->scratchElements, vertices);
  EXPECT_NE(m->setALayer0, nullptr);
  EXPECT_NE(m->setBLayer0, nullptr);
  // Null because no part has layer 2; the shortcut for layer 0 is set as that layer has a part.
  EXPECT_EQ(m->setBLayer2, nullptr);
  int indexCount = 0;
  EXPECT_NE(FaceLayerTriangles(m, 0, &indexCount), nullptr);
  EXPECT_EQ(indexCount, 10 * 10 * 6);
  FreeFaceRigModel(m);

  // Two parts of one layer: the second's texture-coordinate buffer replaces the
  // first's (the fixture sees the first one freed).
  source = PartsSource(39, {{3, 0, 0}, {3, 1, 0}});
  source.meshRecords = {GridRecord(2, 2), GridRecord(1, 1)};
  m = Load(WriteFaceModel(source));
  ASSERT_NE(m, nullptr);
  // The count is the highest layer plus two: 3 + 2 = 5 here, as 1 + 2 = 3 above.
  EXPECT_EQ(m->setECount, 5);
  // The 2 x 2 record has 9 vertices and the 1 x 1 record 4, so a count of 4 shows that the second
  // part's buffer is the one kept.
  EXPECT_EQ(m->setEElements[3], 4);
  FreeFaceRigModel(m);
}

TEST_F(FaceRigLoadTest, ModelWithoutPartsWorksOnTheGrid) {
  FaceRigModel* m = Load(WriteFaceModel(DemoSource()));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FacePartEntryCount(m), 0);
  ASSERT_EQ(m->meshRecordCount, 1);
  EXPECT_EQ(m->setA.slotCount, 3);
  // Slot 1 exists but holds no depths; the grid's 121 vertices are in slot 2.
  EXPECT_EQ(m->setB.slotElements[1], 0);
  EXPECT_EQ(m->setB.slotElements[2], 121);
  EXPECT_EQ(m->setD.slotCount, 4) << "the work count";
  int slot = -1;
  FaceLayerDeltas(m, 2, &slot);
  EXPECT_EQ(slot, 2);
  FaceLayerDeltas(m, kFaceVirtualPartLayer, &slot);
  EXPECT_EQ(slot, 1);
  FaceLayerDeltas(m, 7, &slot);
  // In a model without parts an unknown layer falls back to slot 0 and does not report -1 as a
  // layer without a slot does.
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(m->setECount, 3);
  EXPECT_EQ(m->setEElements[1], 0);
  // An offset of 0 means that the data has no baked tail.
  EXPECT_EQ(m->bakedTailOffset, 0u);
  FreeFaceRigModel(m);
}

// Baked tails written value by value; the buffers must hold them in order.
struct TailCase {
  int version;
  bool big;
};

// Gives the bit patterns of consecutive whole floats as 32-bit words, so a tail can mix them with
// plain integers such as slot numbers in one list. The numbers used are small enough to be exact
// as floats.
std::vector<std::uint32_t> Sequence(int from, int count) {
  std::vector<std::uint32_t> v;
  for (int i = 0; i < count; ++i) {
    const float f = static_cast<float>(from + i);
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    v.push_back(bits);
  }
  return v;
}

void Append(std::vector<std::uint32_t>& to, const std::vector<std::uint32_t>& values) {
  to.insert(to.end(), values.begin(), values.end());
}

// Compares exactly, which whole numbers of this size allow. A null buffer counts as not holding
// the values, so a missing buffer fails the test without a crash.
bool HoldsSequence(const void* buffer, int from, int count) {
  const auto* f = static_cast<const float*>(buffer);
  for (int i = 0; i < count; ++i)
    if (!f || f[i] != static_cast<float>(from + i)) return false;
  return true;
}

TEST_F(FaceRigLoadTest, BakedTailOfAGridModelFillsDepthsAndFollowFactors) {
  for (const TailCase& c : std::vector<TailCase>{{36, false}, {36, true}, {39, false}, {39, true}}) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << (c.big ? " big-endian" : " little-endian"));
    FaceModelSource source = DemoSource();
    source.version = c.version;
    source.bigEndian = c.big;
    source.hasBakedTail = true;
    const int v = 121;
    // The tail opens with the width and height of the grey maps, which the loaded model then
    // reports as its own.
    source.bakedTail = {256, 128};
    Append(source.bakedTail, Sequence(1000, v));                      // depths of layer 0
    Append(source.bakedTail, Sequence(2000, v));                      // depths of layer 2
    if (c.version < 37) Append(source.bakedTail, Sequence(3000, v));  // follow factors of mesh record 0
    source.bakedTail.push_back(1);                                    // one more depth slot: 0, which no part maps
    source.bakedTail.push_back(0);
    FaceRigModel* m = Load(WriteFaceModel(source));
    ASSERT_NE(m, nullptr) << FaceRigGetError();
    EXPECT_NE(m->bakedTailOffset, 0u);
    EXPECT_EQ(m->meshRecordCount, 1) << "the default record beside the tail";
    EXPECT_EQ(m->greyMapWidth, 256);
    EXPECT_EQ(m->greyMapHeight, 128);
    EXPECT_TRUE(HoldsSequence(m->setBLayer0, 1000, v));
    EXPECT_TRUE(HoldsSequence(m->setBLayer2, 2000, v));
    // Version 39 has no follow factors in its tail, so there the slot must not contain the
    // sequence.
    EXPECT_EQ(HoldsSequence(m->setC.slots[0], 3000, v), c.version < 37);
    FreeFaceRigModel(m);
  }
}

TEST_F(FaceRigLoadTest, BakedTailOfAModelWithPartsFillsEverySet) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    // Layers 0 and 2 on a 4-vertex record; layer 2 has depth key 1.
    FaceModelSource source = PartsSource(39, {{0, 0, 0}, {2, 0, 0}});
    // A depth key of its own gives layer 2 the second depth slot; with key 0 both layers would use
    // the first.
    source.parts[1].depthKey = 1;
    source.meshRecords = {GridRecord(1, 1)};
    source.bigEndian = big;
    source.hasBakedTail = true;
    // A delta has an x and a y, so a slot holds 2 x v x n floats, which is 8 for each expression
    // on the 4-vertex record.
    const int v = 4, n = static_cast<int>(source.expressions.size());
    source.bakedTail = {64, 32};
    // The order of the blocks is the format: depths, deltas, follow factors, then the additional
    // depth slots. A block left out would shift everything after it.
    Append(source.bakedTail, Sequence(100, v));  // depths of layer 0 (slot 0)
    Append(source.bakedTail, Sequence(200, v));  // depths of layer 2 (slot 1)
    for (int s = 0; s < 3; ++s)                  // deltas: layer 0, layer 2, the virtual part
      Append(source.bakedTail, Sequence(1000 * (s + 1), 2 * v * n));
    Append(source.bakedTail, Sequence(300, v));  // follow factors of the one torso slot
    source.bakedTail.push_back(1);               // one depth slot more:
    source.bakedTail.push_back(1);               // slot 1 again, from layer 2's part
    Append(source.bakedTail, Sequence(400, v));
    FaceRigModel* m = Load(WriteFaceModel(source));
    ASSERT_NE(m, nullptr) << FaceRigGetError();
    ASSERT_EQ(m->setD.slotCount, 3);
    EXPECT_TRUE(HoldsSequence(m->setBLayer0, 100, v));
    // The additional entry names slot 1 again and is read last, so its values from 400 replace the
    // ones from 200.
    EXPECT_TRUE(HoldsSequence(m->setBLayer2, 400, v));
    for (int s = 0; s < 3; ++s) EXPECT_TRUE(HoldsSequence(m->setD.slots[s], 1000 * (s + 1), 2 * v * n)) << s;
    EXPECT_TRUE(HoldsSequence(m->setC.slots[0], 300, v));
    FreeFaceRigModel(m);

    // A depth slot number past the slot count, and a tail that ends early.
    for (std::uint32_t last : {2u, 0xFFFFFFFFu}) {
      FaceModelSource bad = source;
      // Dropping the last four values leaves the slot number as the final word, which the next
      // line overwrites.
      bad.bakedTail.resize(bad.bakedTail.size() - v);
      // There are two depth slots, so 2 is the first number past the end. 0xFFFFFFFF would be -1
      // if taken as signed and must not pass as a small number.
      bad.bakedTail.back() = last;
      EXPECT_EQ(Load(WriteFaceModel(bad)), nullptr);
      EXPECT_EQ(FaceRigGetError(), kFaceRigBadData);
    }
    FaceModelSource shortTail = source;
    // A single missing word is enough: the last depth slot then has three of its four values, and
    // the whole model is refused.
    shortTail.bakedTail.pop_back();
    EXPECT_EQ(Load(WriteFaceModel(shortTail)), nullptr);
    EXPECT_EQ(FaceRigGetError(), kFaceRigBadData);
  }
}

}  // namespace
