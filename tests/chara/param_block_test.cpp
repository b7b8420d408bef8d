// Parameter blocks (a character's parts and target points): the check of a
// whole block, the accessors' index checks, the built-in blocks, and what a
// character answers from them (part counts and values, linked gauges,
// required parts, target points and their conditions).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/log.h"
#include "chara/chara_data.h"
#include "chara/character.h"
#include "chara/param_block.h"
#include "core/heap.h"
#include "core/name_hash.h"
#include "core/region.h"
#include "lib/chara_data_writer.h"

namespace {

using tools::ParamBonePoint;
using tools::ParamCondition;
using tools::ParamEntrySource;
using tools::ParamHitShape;
using tools::ParamRecordSource;
using tools::ParamVector;
using tools::ParamWords;

// Overwrites four bytes at byte offset `at` in the machine's own byte order. memcpy lets the
// offset be unaligned. There is no range check, so `at` + 4 must not pass the end of `b`.
void PokeI32(Bytes& b, std::size_t at, std::int32_t v) { std::memcpy(&b[at], &v, 4); }

// The block most tests here share. Index and id differ on purpose: the entry at index 1 has id 7,
// so a lookup that mixes the two up shows. Only the first entry has a required record, and only
// the second a point.
Bytes TwoParts() {
  ParamEntrySource body{
      0, {ParamHitShape(0, "hips", 60.0f), ParamHitShape(1, "thorax", 40.0f), ParamWords(kParamRequired, {1})}};
  ParamEntrySource horn{7, {ParamHitShape(5, "head", 20.0f), ParamVector(kParamPoint, 0, 30, 0)}};
  return tools::WriteParamBlock({body, horn});
}

// Saves the log level and turns logging off for the test, then puts the level back in TearDown so
// that later tests log as before.
class ParamBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    level = LogGetLevel();
    LogSetLevel(LogLevel::Off);
  }
  void TearDown() override { LogSetLevel(level); }
  LogLevel level = LogLevel::Warn;
};

TEST_F(ParamBlockTest, AccessorsWalkAWrittenBlock) {
  const Bytes b = TwoParts();
  ASSERT_TRUE(ValidateParamBlock(b.data(), b.size(), "test", "PARTS"));
  EXPECT_EQ(ParamBlockCount(b.data()), 2);
  const std::uint8_t* horn = ParamBlockEntry(b.data(), 1);
  ASSERT_NE(horn, nullptr);
  EXPECT_EQ(ParamEntryId(horn), 7);
  EXPECT_EQ(ParamBlockEntry(b.data(), 2), nullptr);
  EXPECT_EQ(ParamBlockEntry(b.data(), -1), nullptr);
  EXPECT_EQ(ParamBlockEntry(nullptr, 0), nullptr);
  const std::uint8_t* body = ParamBlockEntry(b.data(), 0);
  // Counting and finding by kind skip records of other kinds. The last argument of the find is the
  // place among records of that kind, so 1 is the "thorax" shape and 2 is already past the end.
  EXPECT_EQ(ParamRecordCountKind(body, kParamHitShape), 2);
  EXPECT_EQ(ParamReadInt(ParamRecordFindKind(body, kParamHitShape, 1)), 1);
  EXPECT_EQ(ParamRecordFindKind(body, kParamHitShape, 2), nullptr);
  EXPECT_EQ(ParamRecordChild(body, 3), nullptr);
  const std::uint8_t* shape = ParamRecordChild(body, 0);
  // The writer makes a hit shape of two sub-records: the bone point at 0 and a record holding the
  // size at 1.
  ASSERT_EQ(ParamRecordSubCount(shape), 2);
  const std::uint8_t* point = ParamBlockSubRecord(shape, 0);
  EXPECT_EQ(ParamRecordKind(point), kParamBonePoint);
  // The bone's name is stored as its hash in the second word of the bone point. Words are signed,
  // so the value is cast back to NameKey before comparing.
  EXPECT_EQ(static_cast<NameKey>(ParamReadInt1(point)), NameHash("hips"));
  EXPECT_FLOAT_EQ(ParamReadFloat(ParamBlockSubRecord(shape, 1), 0), 60.0f);
  EXPECT_EQ(ParamBlockSubRecord(shape, 2), nullptr);
  EXPECT_EQ(ParamBlockSubRecord(shape, -1), nullptr);
  const Vec4 v = ParamReadVec(ParamRecordFindKind(horn, kParamPoint, 0));
  EXPECT_FLOAT_EQ(v.y, 30.0f);
  // A word index outside the record's data reads as 0 and not as an error, so a caller cannot tell
  // an absent word from a stored 0.
  EXPECT_EQ(ParamReadWord(shape, 37), 0);
  EXPECT_EQ(ParamReadWord(shape, -1), 0);
}

TEST_F(ParamBlockTest, BuiltInBlocks) {
  const ParamBlockRef parts = DefaultPartsBlock(), targets = DefaultTargetBlock();
  ASSERT_TRUE(ValidateParamBlock(parts.data, parts.size, "test", "PARTS"));
  ASSERT_TRUE(ValidateParamBlock(targets.data, targets.size, "test", "TARGET"));
  ASSERT_EQ(ParamBlockCount(parts.data), 1);
  const std::uint8_t* part = ParamBlockEntry(parts.data, 0);
  EXPECT_EQ(ParamEntryId(part), 0);
  const std::uint8_t* shape = ParamRecordFindKind(part, kParamHitShape, 0);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(ParamReadInt(shape), 0);
  EXPECT_EQ(static_cast<NameKey>(ParamReadInt1(ParamBlockSubRecord(shape, 0))), NameHash("ido"));
  // Two levels down: the shape's bone point has a sub-record of its own, whose first word is 2.
  EXPECT_EQ(ParamReadInt(ParamBlockSubRecord(ParamBlockSubRecord(shape, 0), 0)), 2);
  EXPECT_FLOAT_EQ(ParamReadFloat(ParamBlockSubRecord(shape, 1), 0), 70.0f);
  EXPECT_EQ(ParamRecordCountKind(part, kParamPoint), 1);
  ASSERT_EQ(ParamBlockCount(targets.data), 1);
  const std::uint8_t* target = ParamRecordChild(ParamBlockEntry(targets.data, 0), 0);
  EXPECT_EQ(ParamRecordKind(target), kParamBonePoint);
  EXPECT_EQ(static_cast<NameKey>(ParamReadInt1(target)), NameHash("ido"));
}

// Starts from a block that passes and damages one word at a time, so each refusal can be put down
// to that word alone.
TEST_F(ParamBlockTest, MalformedBlocksAreRefused) {
  const Bytes good = TwoParts();
  const std::size_t entry0 = 12;  // after the count and two offsets
  std::int32_t child0;
  std::memcpy(&child0, &good[entry0 + kParamEntryChildOffset], 4);
  // A child offset counts from the start of its entry, not of the block, so the two are added to
  // find the first record of the first entry.
  const std::size_t record0 = entry0 + static_cast<std::size_t>(child0);
  struct Case {
    const char* what;
    std::size_t at;
    std::int32_t value;
  };
  // In a record, the sub-record count is at byte 8, the data offset at 12 and the first sub-record
  // offset at 16. The large counts also try the arithmetic: 0x40000000 entry offsets of 4 bytes
  // make 2^32 bytes, which wraps to 0 in 32 bits and would then seem to fit.
  const Case cases[] = {
      {"negative entry count", 0, -1},
      {"entry count past the block", 0, 0x40000000},
      {"entry outside", 4, static_cast<std::int32_t>(good.size())},
      {"negative entry offset", 4, -12},
      {"misaligned entry", 4, 13},
      {"negative child count", entry0 + kParamEntryCountOffset, -1},
      {"huge child count", entry0 + kParamEntryCountOffset, 0x7fffffff},
      {"child outside", entry0 + kParamEntryChildOffset, 1 << 30},
      {"misaligned child", entry0 + kParamEntryChildOffset, child0 + 2},
      {"negative sub-record count", record0 + 8, -1},
      {"sub-records past the block", record0 + 8, 1 << 28},
      {"sub-record outside", record0 + 16, 1 << 24},
      {"data area outside", record0 + 12, static_cast<std::int32_t>(good.size())},
      {"negative data offset", record0 + 12, -4},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    PokeI32(b, c.at, c.value);
    EXPECT_FALSE(ValidateParamBlock(b.data(), b.size(), "test", "PARTS")) << c.what;
  }
  // The cuts leave nothing, half of the count word, part of the block, and all but the last word.
  // The last one needs the check to follow the data to its very end.
  for (std::size_t cut : {std::size_t{0}, std::size_t{2}, std::size_t{40}, good.size() - 4})
    EXPECT_FALSE(ValidateParamBlock(good.data(), cut, "test", "PARTS")) << cut;
  EXPECT_FALSE(ValidateParamBlock(nullptr, 16, "test", "PARTS"));
  // A sub-record that points back at its own record is checked once and read
  // only as deep as each reader goes.
  Bytes loop = good;
  // Sub-record offsets count from their own record, so 0 names the record itself. Code that walks
  // sub-records without a depth limit would not end on such a block, though it passes the check.
  PokeI32(loop, record0 + 16, 0);
  EXPECT_TRUE(ValidateParamBlock(loop.data(), loop.size(), "test", "PARTS"));
  EXPECT_EQ(ParamBlockSubRecord(ParamRecordChild(ParamBlockEntry(loop.data(), 0), 0), 0),
            ParamRecordChild(ParamBlockEntry(loop.data(), 0), 0));
}

// The parts and targets of a character come from memory the regions give.
bool MemoryReady() {
  // The static runs the setup once per process and keeps the result, a failure included. When the
  // heap is already up, MemoryInit is not called again.
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

// Keeps a log of the option calls, so a test can see how often a mesh was switched and not just
// its last state.
class PartsCharacter : public CCharacter {
 public:
  // Part options as a body with meshes to switch keeps them.
  std::vector<std::pair<int, int>> optionSets;
  int options[8] = {};
  // The call is logged before the range check, so an option outside 0 to 7 still shows in
  // optionSets though no value is kept for it.
  void SetPartOption(int option, int value) override {
    optionSets.push_back({option, value});
    if (option >= 0 && option < 8) options[option] = value;
  }
  int GetPartOption(int option) const override { return option >= 0 && option < 8 ? options[option] : 0; }
  void SetState12(bool on) {
    if (on)
      SetStateBit(12);
    else
      ClearStateBit(12);
  }
};

class CharacterPartsTest : public ParamBlockTest {
 protected:
  // The base runs first so that the log level is already saved if the memory assertion ends the
  // setup early. The position has different x and z values, so a point that leaves it out or swaps
  // them fails.
  void SetUp() override {
    ParamBlockTest::SetUp();
    ASSERT_TRUE(MemoryReady());
    data = std::make_unique<CharaData>();
    ClearCharaData(data.get());
    chara.SetPosition(Vec4(10.0f, 0.0f, -5.0f, 1.0f));
  }
  // A null argument leaves that block as ClearCharaData set it. The character reads the caller's
  // bytes in place, so they must outlive its use. Calling this again, as the required parts test
  // does, moves the same character to a new block.
  void Use(const Bytes* parts, const Bytes* targets) {
    if (parts) data->parts = {parts->data(), static_cast<std::uint32_t>(parts->size())};
    if (targets) data->targets = {targets->data(), static_cast<std::uint32_t>(targets->size())};
    chara.SetCharaData(data.get());
    chara.BindParts();
    chara.LinkParts();
  }
  std::unique_ptr<CharaData> data;
  PartsCharacter chara;
};

TEST_F(CharacterPartsTest, CountsWithAndWithoutData) {
  // Without any data the character still reports one part and one target, but has no values for
  // them, and evaluating the target fails and leaves `out` as it was.
  EXPECT_EQ(chara.GetPartCount(), 1);
  EXPECT_EQ(chara.GetTargetCount(), 1);
  EXPECT_EQ(chara.CountPartValues(0), 0);
  Vec4 out(1, 2, 3, 4);
  EXPECT_FALSE(chara.EvalTargetPoint(0, out));
  EXPECT_EQ(out.x, 1.0f);
  const Bytes parts = TwoParts();
  Use(&parts, nullptr);
  EXPECT_EQ(chara.GetPartCount(), 2);
  EXPECT_EQ(chara.CountPartValues(0), 2);
  EXPECT_EQ(chara.GetPartValue(0, 1), 1);
  EXPECT_EQ(chara.GetPartValue(1, 0), 5);
  EXPECT_EQ(chara.GetPartValue(1, 4), 0);
  EXPECT_TRUE(chara.IsRequiredPart(0));
  EXPECT_FALSE(chara.IsRequiredPart(1));
  // The built-in target: the bone point of "ido", here at the position.
  EXPECT_EQ(chara.GetTargetCount(), 1);
  EXPECT_TRUE(chara.EvalTargetPoint(0, out));
  EXPECT_FLOAT_EQ(out.x, 10.0f);
  // The part point of part 1 is its offset from the position.
  EXPECT_TRUE(chara.GetPartPoint(1, out));
  EXPECT_FLOAT_EQ(out.y, 30.0f);
  EXPECT_FLOAT_EQ(out.z, -5.0f);
  // The character reads through its data pointer at each question, so this shows without binding
  // again. An emptied block counts as no parts, unlike a character with no data at all, which
  // answers 1.
  data->parts = {};
  data->targets = {};
  EXPECT_EQ(chara.GetPartCount(), 0);
  EXPECT_EQ(chara.GetTargetCount(), 0);
}

TEST_F(CharacterPartsTest, TargetPointsTakeTheLastPointFound) {
  // Every entry has id 0, so the tests below name them by index.
  const Bytes targets = tools::WriteParamBlock({
      {0, {ParamBonePoint("head", 2), ParamVector(kParamPoint, 0, 5, 0)}},
      // Part 1 broken: the conditional group's point; else nothing at all.
      {0, {ParamCondition(0, 1, {ParamVector(kParamPoint, 0, 9, 0)})}},
      // State bit 12 set: the group is skipped once an earlier child gave a point.
      {0, {ParamVector(kParamPoint, 1, 0, 0), ParamCondition(2, 1, {ParamVector(kParamPoint, 0, 0, 7)})}},
      {0, {ParamCondition(9, 0, {ParamVector(kParamPoint, 0, 0, 7)}), ParamWords(kParamIdLink, {3})}},
  });
  const Bytes parts = TwoParts();
  Use(&parts, &targets);
  chara.SetPartMaximum(0, 100.0f);
  chara.SetPartMaximum(1, 50.0f);
  chara.SetPartGauge(0, 100.0f);
  chara.SetPartGauge(1, 50.0f);
  struct Case {
    int entry;
    bool partBroken;
    bool found;
    Vec4 expected;
  };
  // Each expected point is the position (10, 0, -5) plus an offset. Entry 0 finds the bone point
  // first, then (0, 5, 0) replaces it, giving y = 5. Entry 2 keeps its first point, x = 10 + 1, as
  // its group is skipped. Entry 3 has an unknown condition 9 and so no point, and entry 4 is past
  // the end.
  const Case cases[] = {
      {0, false, true, Vec4(10, 5, -5, 1)},    {1, false, false, Vec4(-1, -1, -1, -1)},
      {1, true, true, Vec4(10, 9, -5, 1)},     {2, false, true, Vec4(11, 0, -5, 1)},
      {3, false, false, Vec4(-1, -1, -1, -1)}, {4, false, false, Vec4(-1, -1, -1, -1)},
  };
  chara.SetState12(true);
  for (const Case& c : cases) {
    // A gauge of 0 is what makes a part broken. It is set for every case, so none depends on the
    // one before.
    chara.SetPartGauge(1, c.partBroken ? 0.0f : 50.0f);
    // The -1 values show that a failed evaluation leaves the output untouched.
    Vec4 out(-1, -1, -1, -1);
    EXPECT_EQ(chara.EvalTargetPoint(c.entry, out), c.found) << c.entry;
    EXPECT_FLOAT_EQ(out.x, c.expected.x) << c.entry;
    EXPECT_FLOAT_EQ(out.y, c.expected.y) << c.entry;
    EXPECT_FLOAT_EQ(out.z, c.expected.z) << c.entry;
  }
  std::int32_t id = -1;
  EXPECT_TRUE(chara.GetTargetPartId(3, &id));
  EXPECT_EQ(id, 3);
  EXPECT_FALSE(chara.GetTargetPartId(0, &id));
  // The cameras' questions: the part a target point hangs on, and its gauge.
  std::uint32_t key = 0;
  // The key is the id in the target's link record, given whether or not such a part exists.
  // FindGauge then turns an id into a part index: 7 is at index 1, while 3 names no part here and
  // gives -1.
  EXPECT_TRUE(chara.GetPointGaugeKey(3, &key));
  EXPECT_EQ(key, 3u);
  EXPECT_FALSE(chara.GetPointGaugeKey(0, &key));
  EXPECT_EQ(chara.FindGauge(7), 1);
  EXPECT_EQ(chara.FindGauge(0), 0);
  EXPECT_EQ(chara.FindGauge(3), -1);
}

// A link names the other part by id, not index: ids 10 to 13 are at indices 0 to 3.
TEST_F(CharacterPartsTest, LinkedPartsShareOneGaugeAndLoopsAreNotMade) {
  // Parts 1 and 2 both link to each other (a loop), part 3 to itself, part 0 takes a factor.
  const auto link = [](std::int32_t id) { return ParamWords(kParamMaximum, {}, {ParamWords(kParamIdLink, {id})}); };
  // The writer takes whole words, so the float's bits are copied into an integer unchanged; a cast
  // would store 2.
  const float factor = 2.5f;
  std::int32_t factorWord;
  std::memcpy(&factorWord, &factor, 4);
  const Bytes parts = tools::WriteParamBlock(
      {{10, {ParamWords(kParamMaximum, {factorWord})}}, {11, {link(12)}}, {12, {link(11)}}, {13, {link(13)}}});
  // Refused links are reported as errors. The count has to rise even though the fixture has turned
  // logging off.
  const unsigned errors = LogErrorCount();
  Use(&parts, nullptr);
  EXPECT_GT(LogErrorCount(), errors);
  chara.SetPartMaximum(0, 10.0f);
  // The factor in the part's maximum record scales what is set: 10 * 2.5 = 25.
  EXPECT_FLOAT_EQ(chara.GetPartMaximum(0), 25.0f);
  // Part 1 links to part 2 first, so the link back from part 2 is the one refused and part 2 keeps
  // its own gauge. Setting part 2 therefore also sets what part 1 reads.
  chara.SetPartMaximum(2, 40.0f);
  chara.SetPartGauge(2, 40.0f);
  // Part 1's gauge is part 2's: damage to either shows on both.
  chara.SetPartGauge(1, 15.0f);
  EXPECT_FLOAT_EQ(chara.GetGauge(2), 15.0f);
  EXPECT_FLOAT_EQ(chara.GetPartMaximum(1), 40.0f);
  // Part 3's link to itself is dropped, so it works as a part with a gauge of its own.
  chara.SetPartGauge(3, 8.0f);
  EXPECT_FLOAT_EQ(chara.GetGauge(3), 8.0f);
}

// With mode 1 a gauge of 0 is enough to count as broken. With mode 0 the part break flag must also
// be clear, and mode 2 does not count at all. RestoreBrokenParts refills modes 1 and 2 but leaves
// mode 0 at 0.
TEST_F(CharacterPartsTest, RequiredPartsBreakByTheirMode) {
  const auto required = [](std::int32_t flag, std::int32_t mode) {
    ParamRecordSource r = ParamWords(kParamRequired, {mode});
    // Clearing the flag makes the record one without data, so its mode word is ignored. The "no
    // data" case writes mode 1 yet must behave as mode 0, both in the answer and in not being
    // restored.
    r.dataFlag = flag;
    return r;
  };
  struct Case {
    const char* what;
    std::int32_t flag, mode;
    bool broken, partBreakFlag;
    bool expected;
    bool restored;
  };
  const Case cases[] = {
      {"mode 1, broken", 1, 1, true, false, true, true},
      {"mode 1, flag set", 1, 1, true, true, true, true},
      {"mode 0, flag clear", 1, 0, true, false, true, false},
      {"mode 0, flag set", 1, 0, true, true, false, false},
      {"no data: mode 0", 0, 1, true, true, false, false},
      {"alive", 1, 1, false, false, false, false},
      {"mode 2", 1, 2, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Part 0 has no required record and stays whole, so the answer rests on part 1 alone.
    const Bytes parts = tools::WriteParamBlock({{0, {}}, {4, {required(c.flag, c.mode)}}});
    Use(&parts, nullptr);
    chara.SetPartMaximum(0, 100.0f);
    chara.SetPartGauge(0, 100.0f);
    chara.SetPartMaximum(1, 30.0f);
    chara.SetPartGauge(1, c.broken ? 0.0f : 30.0f);
    chara.SetPartBrokenFlag(c.partBreakFlag ? 1 : 0);
    EXPECT_EQ(chara.AreRequiredPartsBroken(), c.expected);
    chara.RestoreBrokenParts();
    // A restored part goes back to its maximum of 30. A part that was not broken still has its 30,
    // whatever the mode.
    EXPECT_FLOAT_EQ(chara.GetGauge(1), c.restored || !c.broken ? 30.0f : 0.0f);
  }
}

TEST_F(CharacterPartsTest, BrokenPartsSwitchTheirMeshOnceAndPlaceTheirEffects) {
  // An effect hung on a bone: the slot, offset, rotation and scale are sub-records of the bone
  // point, not of the effect itself.
  const ParamRecordSource onBone = ParamWords(
      kParamEffect, {77},
      {ParamRecordSource{kParamBonePoint,
                         1,
                         {0, static_cast<std::int32_t>(NameHash("head"))},
                         {ParamWords(kParamModelSlot, {3}), ParamVector(kParamPoint, 1, 2, 3),
                          ParamVector(kParamSecondVector, 4, 5, 6), ParamVector(kParamScale, 2, 2, 2)}}});
  const ParamRecordSource atPoint = ParamWords(kParamEffect, {78},
                                               {ParamVector(kParamPoint, 0, 50, 0), ParamVector(kParamScale, 3, 3, 3)});
  // It has a second vector but neither a bone point nor a point, so there is nowhere to place it.
  ParamRecordSource unplaced = ParamWords(kParamEffect, {79}, {ParamVector(kParamSecondVector, 1, 1, 1)});
  const Bytes parts = tools::WriteParamBlock(
      {{0, {}},
       {9,
        {ParamWords(kParamMeshSwitch, {0, 5}), ParamWords(kParamEventEffects, {1}, {onBone, unplaced}),
         ParamWords(kParamEventEffects, {0}, {atPoint})}}});
  Use(&parts, nullptr);
  // Of the six calls only the first, fourth and sixth change the state, so the option is set three
  // times: 1, 0, 1. Repeating a state must not switch the mesh again.
  for (const bool broken : {true, true, true, false, false, true}) chara.SetPartBroken(1, broken);
  EXPECT_EQ(chara.optionSets, (std::vector<std::pair<int, int>>{{5, 1}, {5, 0}, {5, 1}}));
  chara.SetPartBroken(0, true);  // no switch on part 0
  EXPECT_EQ(chara.optionSets.size(), 3u);

  const std::uint8_t* events = ParamRecordFindKind(ParamBlockEntry(parts.data(), 1), kParamEventEffects, 0);
  EffectSpawnRequest request;
  // The point becomes the offset and the second vector the rotation offset, each kept apart from
  // the position because the effect is meant to follow a node.
  ASSERT_TRUE(chara.PlacePartEffect(ParamBlockSubRecord(events, 0), &request));
  EXPECT_EQ(request.model, 3);
  EXPECT_EQ(request.node, -1);  // no model: the bone is not found
  EXPECT_FLOAT_EQ(request.offset.z, 3.0f);
  EXPECT_FLOAT_EQ(request.rotation_offset.y, 5.0f);
  EXPECT_FLOAT_EQ(request.scale.x, 2.0f);
  EffectSpawnRequest none;
  EXPECT_FALSE(chara.PlacePartEffect(ParamBlockSubRecord(events, 1), &none));
  const std::uint8_t* restored = ParamRecordFindKind(ParamBlockEntry(parts.data(), 1), kParamEventEffects, 1);
  EffectSpawnRequest point;
  // A point directly under the effect gives a position instead: the character's y of 0 plus 50.
  // With no bone point there is no model slot, so `model` stays -1.
  ASSERT_TRUE(chara.PlacePartEffect(ParamBlockSubRecord(restored, 0), &point));
  EXPECT_FLOAT_EQ(point.position.y, 50.0f);
  EXPECT_FLOAT_EQ(point.scale.z, 3.0f);
  EXPECT_EQ(point.model, -1);
}

}  // namespace
