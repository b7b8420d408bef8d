/*
 * Checks that instance trees take exactly the memory counted for them, refuse data they cannot
 * play, keep time, carry and nest their children, and record draws. Each test describes records,
 * builds them through the fixture, steps the tree and then reads the runtime's own state: root
 * counters, node copies, elements and result counts. Elements of type 3 nodes are counted under
 * kFxResultKindB, those of type 4 under kFxResultKindD and group elements under kFxResultKindA.
 * Times in the root and the elements are integers, 10000 to a unit.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effect/fx_tree_fixture.h"
#include "effect/machinery/fx_random.h"
#include "lib/fx_writer.h"

namespace {

using fx_tree_fixture::Emission;
using fx_tree_fixture::Node;
using fx_tree_fixture::Tree;

// A length of 0 sets no end: the effect then plays until its nodes finish, or for ever if one of
// them is endless.
fx_tools::Effect OneNode(const fx_tools::Record& r, std::uint32_t length = 0) {
  fx_tools::Effect e;
  e.length = length;
  e.root.children.push_back(r);
  return e;
}

// With the default count and interval this emits one element a unit, each living 3 units. One
// element is alive after the first update, two after the second and three from the third on; the
// expected counts below rest on this.
Emission Endless() {
  Emission m;
  m.interval_endless = true;
  m.life = 3;
  return m;
}

// Random effect trees of every buildable type, with disabled nodes and
// modifier children among them.
class TreeGenerator {
 public:
  // The seed alone fixes the sequence, so the seed printed by a failed assertion rebuilds the same
  // tree.
  explicit TreeGenerator(std::uint32_t seed) { random_.Seed(seed); }

  fx_tools::Record Make(int depth, bool allow_nested) {
    // Without nesting the pick stops at 5, so the default case cannot be reached. The inner effect
    // is generated that way and therefore cannot refer to itself.
    const std::uint32_t pick = random_.Below(allow_nested ? 7 : 6);
    switch (pick) {
      case 0:
      case 1: return Group(depth, allow_nested);
      case 2:
      case 3: {
        const std::uint32_t kinds[3] = {2, 3, 4};
        return Node(kinds[random_.Below(3)], RandomEmission());
      }
      case 4: return fx_tree_fixture::Type5(1 + random_.Below(20), random_.Below(3) == 0);
      case 5: {
        fx_tools::Record m;
        m.type = 13;
        return m;
      }
      // One reference in four names an effect that the host does not have, so trees with an
      // unresolved nested record are covered too.
      default: return fx_tree_fixture::Nested(random_.Below(4) ? "inner" : "missing");
    }
  }
  fx_tools::Record Group(int depth, bool allow_nested) {
    fx_tools::Record g = Node(0, RandomEmission());
    // Top-level records start at depth 1, so groups at depths 1 and 2 get up to three children and
    // groups at depth 3 get none. This is what ends the recursion between Make and Group.
    const std::uint32_t n = depth > 2 ? 0 : random_.Below(4);
    for (std::uint32_t i = 0; i < n; ++i) g.children.push_back(Make(depth + 1, allow_nested));
    return g;
  }
  // The ranges are small so that bursts, gaps and lives run out within the 60 updates of the test,
  // and they include values that leave a node nothing to emit, such as a count of 0 or no key
  // loops.
  Emission RandomEmission() {
    Emission m;
    m.enable = random_.Below(8) != 0;
    m.life = 1 + static_cast<std::int32_t>(random_.Below(12));
    m.life_spread = static_cast<std::int32_t>(random_.Below(3));
    m.delay = static_cast<std::int32_t>(random_.Below(3));
    m.delay_spread = static_cast<std::int32_t>(random_.Below(2));
    m.count = random_.Below(4);
    m.burst = 1 + random_.Below(3);
    m.bursts = 1 + random_.Below(3);
    m.gap = random_.Below(3);
    m.gap_spread = random_.Below(2);
    m.interval = 0.25f * float(1 + random_.Below(4));
    m.interval_endless = random_.Below(5) == 0;
    m.loop = random_.Below(4) == 0;
    // A third of the emissions come here, but drawing 0 keys leaves the list empty and the record
    // in interval mode. Otherwise there are one or two keys, at times 0 and 0.3, with 0 to 2
    // elements each.
    if (random_.Below(3) == 0) {
      m.key_endless = random_.Below(4) == 0;
      m.key_loops = random_.Below(3);
      const std::uint32_t keys = random_.Below(3);
      for (std::uint32_t k = 0; k < keys; ++k) m.keys.push_back({0, 0, 0, float(random_.Below(3)), 0.3f * float(k)});
    }
    return m;
  }

 private:
  FxRandom random_{};
};

// Building takes its memory out of what the counting pass reserved, so a remainder of 0 in both
// counters means that the two passes agree on every record. The updates and the restart that
// follow check no values; they run the tree over that memory.
TEST(FxTreeCounting, GeneratedTreesTakeExactlyWhatTheCountingPassReserved) {
  int built = 0;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    TreeGenerator gen(seed);
    fx_tools::Effect inner;
    for (int i = 0; i < 2; ++i) inner.root.children.push_back(gen.Make(1, false));
    fx_tools::Effect top;
    top.names[kFxNestedNames] = {"inner", "missing"};
    // The seed also spreads the settings: seed 12, for example, is sorted by element, has length
    // 30 and so ends halfway through the updates, and holds a single top-level record.
    top.element_sort = seed % 3 == 0;
    top.length = seed % 4 == 0 ? 30 : 0;
    const std::uint32_t n = 1 + seed % 4;
    for (std::uint32_t i = 0; i < n; ++i) top.root.children.push_back(gen.Make(1, true));
    for (bool threaded : {false, true}) {
      Tree tree;
      tree.AddNested("inner", inner);
      // A generated tree may be refused, which is no failure here. The count of built trees keeps
      // the test from passing on refusals alone: of the 120 attempts, 60 seeds built threaded and
      // not, at least 41 have to succeed.
      if (!tree.Build(top, threaded)) continue;
      ++built;
      ASSERT_EQ(tree.root()->node_bytes_left, 0u) << "seed " << seed;
      ASSERT_EQ(tree.root()->second_bytes_left, 0u) << "seed " << seed;
      for (int f = 0; f < 60; ++f) tree.Update(1.0f);
      FxRestartInstanceTree(&tree.context);
      for (int f = 0; f < 5; ++f) tree.Update(0.5f);
    }
  }
  EXPECT_GT(built, 40);
}

// Each case puts a node with nothing to play in front of an endless type 3 sibling. The idle node
// must need no bytes beyond those counted and must report itself finished, and the sibling must
// play undisturbed.
TEST(FxTreeCounting, DisabledNodesTakeNothingAndStayFinished) {
  Emission off = Endless();
  off.enable = false;
  Emission no_count = Endless();
  no_count.count = 0;
  Emission no_keys = Endless();
  no_keys.keys = {{0, 0, 0, 1, 0}};
  no_keys.key_loops = 0;  // key mode with no loop: nothing to hold
  fx_tools::Record childless = Node(0, Endless());
  struct Case {
    const char* what;
    fx_tools::Record record;
  } cases[] = {{"enable clear", Node(3, off)},
               {"count per emission 0", Node(4, no_count)},
               {"key loops 0", Node(3, no_keys)},
               {"group without children", childless}};
  for (const Case& c : cases) {
    fx_tools::Effect e;
    e.root.children = {c.record, Node(3, Endless())};
    Tree tree;
    ASSERT_TRUE(tree.Build(e)) << c.what;
    EXPECT_EQ(tree.root()->node_bytes_left, 0u) << c.what;
    tree.Update(1.0f);
    // The idle record still has its entry in the root's list, ahead of the sibling, and answers
    // through the same table of operations. Where the idle node is of type 3 as well, the count of
    // 1 below also shows that it emitted nothing.
    const FxNodeEntry& entry = tree.root()->nodes->entries[0];
    EXPECT_TRUE(entry.ops->finished(entry.node, entry.record)) << c.what;
    EXPECT_EQ(tree.results[kFxResultKindB], 1u) << c.what << ": the sibling plays";
  }
}

// Every emission in the list has to be refused in three places: on a drawn node at the top, on a
// group, and on a child whose duration its group asks for.
TEST(FxTreeCounting, UnplayableTimingAndTooManyNodesAreRefused) {
  // In key mode the life is also the period over which the keys are spread, so a life of 0 leaves
  // no period. In interval mode a life of 0 is accepted, as a later test shows.
  Emission key_life0;
  key_life0.life = 0;
  key_life0.keys = {{0, 0, 0, 1, 0}};
  Emission short_interval = Endless();
  // At 10000 ticks a unit this is a tenth of a tick, so time would never advance from one emission
  // to the next.
  short_interval.interval = 0.00001f;
  Emission no_period = Endless();
  // A burst of 0 followed by a gap of 0 gives a period of no length.
  no_period.burst = 0;
  no_period.gap = 0;
  // Values whose tick arithmetic would overflow or never end.
  Emission negative_burst = Endless();
  negative_burst.burst = 0xFFFFFFFFu;  // -1 with no gap: the burst would never close
  Emission huge_spread = Endless();
  huge_spread.delay_spread = std::int32_t(0x80000000u);
  Emission long_life = Endless();
  // 300000 units are 3000000000 ticks, more than a signed 32-bit integer holds. The interval of a
  // million units below is larger still.
  long_life.life = 300000;
  Emission long_interval = Endless();
  long_interval.interval = 1.0e6f;
  Emission nan_key = key_life0;
  nan_key.life = 10;
  nan_key.keys = {{0, 0, 0, std::nanf(""), 0}};
  Emission huge_key_time = nan_key;
  huge_key_time.keys = {{0, 0, 0, 1, 1.0e9f}};
  for (const Emission& m : {key_life0, short_interval, no_period, negative_burst, huge_spread, long_life, long_interval,
                            nan_key, huge_key_time}) {
    Tree tree;
    EXPECT_FALSE(tree.Build(OneNode(Node(3, m))));
    // A group works out its duration before it sizes itself, and one taking
    // its children's duration reads theirs first: neither may act on such values.
    fx_tools::Record group = Node(0, m);
    group.children.push_back(Node(3, Endless()));
    Tree grouped;
    EXPECT_FALSE(grouped.Build(OneNode(group)));
    fx_tools::Record by_children = Node(0, Endless());
    by_children.words[kFxChildrenDurationMode] = 1;
    by_children.children.push_back(Node(3, m));
    Tree summed;
    EXPECT_FALSE(summed.Build(OneNode(by_children)));
  }
  // 2^24 elements a key times 2^16 loops is 2^40, whose low 32 bits are all 0. A wrapped product
  // would look like a node with nothing to hold and would be accepted.
  Emission lots = nan_key;
  lots.keys = {{0, 0, 0, 16777216.0f, 0}};
  lots.key_loops = 0x10000;
  Tree wrapping;
  EXPECT_FALSE(wrapping.Build(OneNode(Node(3, lots)))) << "loops x keys beyond 32 bits do not wrap to a small count";
  fx_tools::Effect prewarm = OneNode(Node(3, Endless()));
  // One past the limit is refused, while a small value on the same effect builds, so the refusal
  // comes from the pre-warm and not from the rest of the data.
  prewarm.prewarm = kFxMaxPrewarm + 1;
  Tree too_long;
  EXPECT_FALSE(too_long.Build(prewarm));
  prewarm.prewarm = 2;
  Tree short_enough;
  EXPECT_TRUE(short_enough.Build(prewarm));
  // A second build on the same context must fail without touching the tree that is already there,
  // which the next update and the check after it confirm.
  EXPECT_FALSE(FxBuildInstanceTree(false, &short_enough.context)) << "one tree per opened effect";
  short_enough.Update(1.0f);
  EXPECT_FALSE(short_enough.Finished()) << "the first tree still plays";
  fx_tools::Effect many;
  // Both sides of the limit are tried: 1024 records are refused, and after one is removed the same
  // fixture object builds, since Build closes the refused context first.
  for (int i = 0; i < 1024; ++i) many.root.children.push_back(Node(4, Endless()));
  Tree tree;
  EXPECT_FALSE(tree.Build(many)) << "1024 node records below the root";
  many.root.children.pop_back();
  EXPECT_TRUE(tree.Build(many)) << "1023 fit";
}

// Fields that pass the timing check but whose products or sums leave 32 bits:
// they saturate (and are refused where too large) instead of wrapping small.
TEST(FxTreeCounting, LargeProductsOfFieldsDoNotWrap) {
  // count x bursts is 2^32 at 2^20 bursts: a wrapped emission limit stopped
  // the copy after one burst.
  for (std::uint32_t bursts : {(1u << 20) - 1, 1u << 20}) {
    Emission m;
    m.count = 4096;
    m.burst = 1;
    m.bursts = bursts;
    m.life = 10;
    Tree tree;
    ASSERT_TRUE(tree.Build(OneNode(Node(3, m))));
    // One emission of 4096 elements falls in each unit, and with a life of 10 none dies within
    // five updates, so 5 x 4096 = 20480 must be alive. The burst count just below 2^20 stays under
    // 2^32 and shows the same result without any overflow in play.
    std::uint32_t live = 0;
    for (int f = 0; f < 5; ++f) live = tree.Update(1.0f)[kFxResultKindB];
    EXPECT_EQ(live, 5u * 4096u) << bursts << " bursts";
  }
  // A group spanning all its bursts: bursts x elements per burst is 2^64 at
  // 2^31 bursts, which wrapped to a count the build took.
  for (std::uint32_t bursts : {(1u << 31) - 1, 1u << 31}) {
    Emission m;
    m.count = 1u << 20;
    m.burst = 1;
    m.bursts = bursts;
    // A burst of one unit holds 8192 emissions of 2^20 elements, which makes 2^33 elements a
    // burst; times 2^31 bursts that is the 2^64 named above.
    m.interval = 1.0f / 8192.0f;
    m.life = 1;
    fx_tools::Record group = Node(0, m);
    group.children.push_back(Node(3, Endless()));
    Tree tree;
    EXPECT_FALSE(tree.Build(OneNode(group))) << bursts << " bursts";
  }
  // A negative life is no duration, not one of nearly 2^32 units.
  for (std::int32_t life : {5, -5}) {
    Emission m;
    m.life = life;
    m.burst = 1;
    const fx_tools::Record r = Node(3, m);
    // The two functions are called directly on a record laid out by hand: each word is copied to
    // its byte offset in a zeroed block and the size goes into the word at offset 4. With one
    // emission at time 0, the duration equals the life.
    std::vector<std::uint8_t> record(2048, 0);
    for (const auto& [at, v] : r.words) std::memcpy(record.data() + at, &v, 4);
    const std::uint32_t size = 2048;
    std::memcpy(record.data() + 4, &size, 4);
    const FxEmissionFields& f = *FxFindEmissionFields(3);
    EXPECT_EQ(FxEmissionDuration(record.data(), size, record.data(), f), life > 0 ? 5u : 0u) << life;
    EXPECT_EQ(FxLifeSpan(record.data(), f), life > 0 ? 5u : 0u) << life;
  }
}

// The end has to be passed, not just reached: after 60 updates the elapsed time is 600000, equal
// to the length, and the effect still plays. The 61st update takes it beyond.
TEST(FxTreeTiming, LengthSixtyEndsOnUpdateSixtyOne) {
  Tree tree;
  ASSERT_TRUE(tree.Build(OneNode(Node(3, Endless()), 60)));
  for (int f = 1; f <= 60; ++f) {
    tree.Update(1.0f);
    ASSERT_FALSE(tree.Finished()) << "update " << f;
  }
  tree.Update(1.0f);
  EXPECT_TRUE(tree.Finished());
  EXPECT_EQ(tree.root()->elapsed, 610000);
}

TEST(FxTreeTiming, PrewarmRunsOnTheFirstUpdateAfterABuildOrRestart) {
  struct Case {
    std::uint8_t stepped;
    // The passes counter runs on over a restart. Stepped, the first update makes 30 pre-warm
    // passes and its own, 31 in all; it then reads 32, 34 after the step back and forth, and 65
    // after the restart and one more update, which is 2 x 31 + 3. Unstepped, the pre-warm adds no
    // passes and the same sequence reads 1, 2, 4 and 5.
    std::uint64_t passes;
  } cases[] = {{1, 31}, {0, 1}};
  for (const Case& c : cases) {
    fx_tools::Effect e = OneNode(Node(3, Endless()));
    e.prewarm = 30;
    e.prewarm_stepped[0] = c.stepped;
    Tree tree;
    ASSERT_TRUE(tree.Build(e));
    tree.Update(1.0f);
    EXPECT_EQ(tree.root()->passes, c.passes) << int(c.stepped);
    EXPECT_EQ(tree.root()->elapsed, 10000) << "the pre-warm is not counted";
    tree.Update(1.0f);
    EXPECT_EQ(tree.root()->passes, c.passes + 1);
    // A step back to 0 is no restart.
    tree.Update(-2.0f);
    tree.Update(1.0f);
    EXPECT_EQ(tree.root()->passes, c.passes + 3);
    FxRestartInstanceTree(&tree.context);
    tree.Update(1.0f);
    EXPECT_EQ(tree.root()->passes, 2 * c.passes + 3);
  }
}

// Key times are fractions of the life: with a life of 10, the keys at 0 and 0.5 fire at units 0
// and 5, and the second loop fires at 10 and 15. Update f covers the unit that starts at f - 1, so
// they show on updates 1, 6, 11 and 16. Each loop emits 3 + 2 elements, 10 in all.
TEST(FxTreeTiming, KeysFireOncePerPassOfThePeriod) {
  Emission m;
  m.life = 10;
  m.key_loops = 2;
  m.keys = {{0, 0, 0, 3, 0.0f}, {0, 0, 0, 2, 0.5f}};
  Tree tree;
  ASSERT_TRUE(tree.Build(OneNode(Node(3, m))));
  auto* node = tree.Node<FxDrawNodeCore>(0);
  std::vector<int> frames;
  std::uint32_t before = 0;
  for (int f = 1; f <= 25; ++f) {
    tree.Update(1.0f);
    // The spawned counter is a running total that dying elements do not lower, so a change marks
    // an update that emitted.
    if (node->copies[0].spawned != before) frames.push_back(f);
    before = node->copies[0].spawned;
  }
  EXPECT_EQ(frames, (std::vector<int>{1, 6, 11, 16}));
  EXPECT_EQ(node->copies[0].spawned, 10u);
  EXPECT_TRUE(FxCopyDone(node->copies[0], node->draw.record, *FxFindEmissionFields(3)));
}

TEST(FxTreeTiming, IntervalBurstsAndElementLives) {
  struct Case {
    const char* what;
    Emission m;
    int frames;
    std::uint32_t spawned;
  };
  // A burst of 2 units at an interval of 0.5 makes four emissions, and the gap of 1 puts the next
  // burst 3 units after the start of the last. Four updates therefore see 0, 0.5, 1.0, 1.5, 3.0
  // and 3.5, six in all, and the three bursts together make 12.
  Emission burst;
  burst.burst = 2;
  burst.interval = 0.5f;
  burst.bursts = 3;
  burst.gap = 1;
  burst.life = 20;
  Emission two_per = burst;
  two_per.count = 2;
  const Case cases[] = {{"one burst: at 0, 0.5, 1.0 and 1.5", burst, 2, 4},
                        {"the gap holds the next burst back", burst, 3, 4},
                        {"the second burst opens after the gap, at 3.0 and 3.5", burst, 4, 6},
                        {"all bursts", burst, 20, 12},
                        {"two per emission", two_per, 2, 8}};
  for (const Case& c : cases) {
    Tree tree;
    ASSERT_TRUE(tree.Build(OneNode(Node(3, c.m)))) << c.what;
    for (int f = 0; f < c.frames; ++f) tree.Update(1.0f);
    EXPECT_EQ(tree.Node<FxDrawNodeCore>(0)->copies[0].spawned, c.spawned) << c.what;
  }
  // Interval mode takes a life of 0 where key mode refuses it, because the emission period does
  // not depend on the life here.
  Emission zero_life = Endless();
  zero_life.life = 0;
  Tree tree;
  ASSERT_TRUE(tree.Build(OneNode(Node(4, zero_life))));
  tree.Update(1.0f);
  EXPECT_EQ(tree.Node<FxDrawNodeCore>(0)->draw.elements[0].life, 10000) << "life 0 lives one unit";
}

TEST(FxTreeTiming, PausedStepsEmitNothingAndEndlessEffectsRunForHours) {
  Tree tree;
  ASSERT_TRUE(tree.Build(OneNode(Node(3, Endless()))));
  // This step is 0.0005 of a tick and comes to no time at all, so even the emission due at time 0
  // must wait.
  tree.Update(0.00000005f);
  EXPECT_EQ(tree.Node<FxDrawNodeCore>(0)->copies[0].spawned, 0u);
  EXPECT_EQ(tree.root()->elapsed, 0);
  // 300000 updates bring the elapsed time to 3000000000, past the range of a signed 32-bit
  // integer, so the counter has to be wider. An endless node must also hold steady at three living
  // elements over the whole run.
  for (int f = 0; f < 300000; ++f) tree.Update(1.0f);
  EXPECT_EQ(tree.root()->elapsed, 3000000000LL);
  EXPECT_FALSE(tree.Finished());
  EXPECT_EQ(tree.results[kFxResultKindB], 3u) << "three elements of life 3 alive";
}

TEST(FxTreeTiming, StopPlaysOutAndResumeGoesOn) {
  Tree tree;
  ASSERT_TRUE(tree.Build(OneNode(Node(3, Endless()))));
  for (int f = 0; f < 5; ++f) tree.Update(1.0f);
  // Stopping ends emission but leaves the living elements alone, so the tree finishes only when
  // the youngest has lived out its life.
  FxStopInstanceTree(&tree.context);
  const std::uint32_t spawned = tree.Node<FxDrawNodeCore>(0)->copies[0].spawned;
  int frames = 0;
  // The bound keeps a tree that never finishes from hanging the test; the assertion after the loop
  // then reports it.
  while (!tree.Finished() && frames < 20) {
    tree.Update(1.0f);
    ++frames;
  }
  EXPECT_TRUE(tree.Finished());
  EXPECT_EQ(tree.Node<FxDrawNodeCore>(0)->copies[0].spawned, spawned) << "no emission while stopping";
  EXPECT_LE(frames, 4) << "the last elements live out their life of 3";
  // Resuming must undo the finished state at once, before any update, and the next update must
  // emit again.
  FxResumeInstanceTree(&tree.context);
  EXPECT_FALSE(tree.Finished());
  tree.Update(1.0f);
  EXPECT_GT(tree.Node<FxDrawNodeCore>(0)->copies[0].spawned, spawned);
}

// The single key gives the group two elements, and the child gets one copy for each of them, a
// slot whose parent is that element's block. The child itself is endless, so the tree can only
// finish if the copies retire along with the elements that carry them.
TEST(FxTreeGroups, GroupElementsCarryTheirChildrensCopies) {
  Emission g;
  g.life = 4;
  g.key_loops = 1;
  g.keys = {{0, 0, 0, 2, 0.0f}};
  fx_tools::Record group = Node(0, g);
  group.children.push_back(Node(3, Endless()));
  Tree tree;
  ASSERT_TRUE(tree.Build(OneNode(group)));
  auto* node = tree.Node<FxGroupNode>(0);
  auto* child = static_cast<FxDrawNodeCore*>(node->children->entries[0].node);
  ASSERT_EQ(child->draw.slot_capacity, 2u) << "one copy per group element";
  tree.Update(1.0f);
  tree.Update(1.0f);
  EXPECT_EQ(tree.results[kFxResultKindA], 2u);
  EXPECT_EQ(child->draw.slots_in_use, 2);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(child->draw.slots[s].parent, &node->elements[s].block) << s;
    EXPECT_GT(child->draw.slots[s].live, 0u) << s;
  }
  // Starts at 2 for the two updates already made above.
  int frames = 2;
  while (!tree.Finished() && frames < 30) {
    tree.Update(1.0f);
    ++frames;
  }
  EXPECT_TRUE(tree.Finished()) << "the group's elements die and their children's copies retire";
  EXPECT_EQ(tree.results[kFxResultKindB], 0u);
}

TEST(FxTreeGroups, ChildrenArePlacedOnTheElementsThatCarryThem) {
  // Frames born on a sphere and rising; each carries two quads whose own
  // offset is 0, so every quad sits on its frame and moves with it.
  const fx_tools::Effect e = fx_tools::ParseEffectText(R"(length 0
record 0
  name 0x20 root
  record 0
    name 0x20 frames
    set life 4
    set shape_mode 1
    set shape_size 1 1 1
    set translate_mode 3
    set translate_velocity 0 1 0
    set scale_mode 1
    emit 0x108 0x110 0.0 3
    word 0x100 1
    word 0xA4 1
    record 3
      name 0x20 quads
      word 0xD8 1
      set scale_mode 1
      set translate_mode 1
      set life 4
      emit 0x210 0x218 0.0 2
      word 0x208 1
      word 0x11C 1
    end
  end
end
)");
  Tree tree;
  ASSERT_TRUE(tree.Build(e));
  auto* group = tree.Node<FxGroupNode>(0);
  ASSERT_NE(group->children, nullptr);
  auto* quads = static_cast<FxDrawNodeCore*>(group->children->entries[0].node);
  float first_y = 0.0f;
  for (int frame = 0; frame < 3; ++frame) {
    tree.Update(0.5f);
    // Three frames carry two quads each. Nothing dies during the test, as 1.5 units pass and both
    // lives are 4, so live[0] stays the same quad from the first step to the last.
    ASSERT_EQ(quads->draw.live_count, 6u) << frame;
    for (std::uint32_t i = 0; i < quads->draw.live_count; ++i) {
      // The live list holds indices into the element array. A slot owns the half-open index range
      // from first to end, so the slot whose range contains the index tells which frame carries
      // the quad.
      const std::int32_t element = quads->draw.live[i];
      const FxElementRecord& quad = quads->draw.elements[element];
      const FxParentSlot* slot = nullptr;
      for (std::int32_t s = 0; s < quads->draw.slots_in_use; ++s)
        if (std::uint32_t(element) >= quads->draw.slots[s].first && std::uint32_t(element) < quads->draw.slots[s].end)
          slot = &quads->draw.slots[s];
      ASSERT_NE(slot, nullptr);
      const auto* frame_block = static_cast<const FxParentColourBlock*>(slot->parent);
      for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(quad.position[k], frame_block->transform.translate[k]) << "frame " << frame << " quad " << i;
    }
    const float* p = quads->draw.elements[quads->draw.live[0]].position;
    EXPECT_GT(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 0.01f) << "a frame on the sphere, not the origin";
    if (frame == 0) first_y = p[1];
  }
  // The first height is taken after 0.5 units and the last after 1.5, so a velocity of 1 raises
  // the quad by 1.
  EXPECT_NEAR(quads->draw.elements[quads->draw.live[0]].position[1] - first_y, 1.0f, 1e-4f) << "rising 1 a unit";
}

TEST(FxTreeGroups, AGroupCarryingNoNodeEndsWithItsEffect) {
  // Its only child is a modifier: there is nothing to carry, and an endless
  // effect still ends when its drawn sibling does.
  Emission g;
  g.life = 4;
  fx_tools::Record group = Node(0, g);
  fx_tools::Record modifier;
  modifier.type = 13;
  group.children.push_back(modifier);
  Emission once;
  once.life = 3;
  fx_tools::Effect e = OneNode(group);
  e.root.children.push_back(Node(3, once));
  Tree tree;
  ASSERT_TRUE(tree.Build(e));
  // The sibling emits at 0 and 1 with a life of 3 and is done soon after unit 4, so 60 updates
  // leave ample room; the bound only stops an endless loop.
  int frames = 0;
  while (!tree.Finished() && frames < 60) {
    tree.Update(1.0f);
    ++frames;
  }
  EXPECT_TRUE(tree.Finished());
}

// In files of either name width: the nested record's name is 8-bit in both.
TEST(FxTreeNested, NestedEffectsPlayInTheirContainer) {
  fx_tools::Effect inner;
  inner.root.children = {Node(3, Endless()), Node(4, Endless())};
  struct Case {
    const char* what;
    bool below_group;
    const char* name;
    std::uint32_t copies;  // of each nested node
    bool wide;
  } cases[] = {{"top level", false, "inner", 1, false},
               {"below a group of two", true, "inner", 2, false},
               {"a missing name", false, "missing", 0, false},
               {"top level, 16-bit names", false, "inner", 1, true},
               {"below a group of two, 16-bit names", true, "inner", 2, true},
               {"a missing name, 16-bit names", false, "missing", 0, true}};
  for (const Case& c : cases) {
    fx_tools::Effect top;
    top.wide_names = c.wide;
    top.names[kFxNestedNames] = {"inner", "missing"};
    top.length = 10;
    fx_tools::Record nested = fx_tree_fixture::Nested(c.name);
    if (c.below_group) {
      Emission g;
      // Longer than the container's length of 10, so the group's own elements cannot be what ends
      // the nested nodes.
      g.life = 20;
      g.keys = {{0, 0, 0, 2, 0.0f}};
      fx_tools::Record group = Node(0, g);
      group.children.push_back(nested);
      top.root.children = {group, Node(4, Endless())};
    } else {
      top.root.children = {nested, Node(4, Endless())};
    }
    Tree tree;
    tree.AddNested("inner", inner);
    ASSERT_TRUE(tree.Build(top)) << c.what;
    EXPECT_EQ(tree.root()->node_bytes_left, 0u) << c.what;
    tree.Update(1.0f);
    tree.Update(1.0f);
    // Every endless node holds two elements a copy after two updates.
    EXPECT_EQ(tree.results[kFxResultKindB], 2 * c.copies) << c.what;
    EXPECT_EQ(tree.results[kFxResultKindD], 2 * (c.copies + 1)) << c.what;
    // With the two updates above this makes 12, past the length of 10.
    for (int f = 0; f < 10; ++f) tree.Update(1.0f);
    EXPECT_TRUE(tree.Finished()) << c.what << ": the container's length ends them";
  }
}

TEST(FxTreeNested, DurationIsTheLongestOfTheNestedRootChildren) {
  Emission forty;
  // Two emissions, at 0 and 1, the second living 39 units, end at 40. The endless child beside it
  // has no duration to offer and must not hide this one.
  forty.burst = 2;
  forty.life = 39;
  fx_tools::Effect inner;
  inner.root.children = {Node(3, Endless()), Node(4, forty)};
  fx_tools::Effect top;
  top.names[kFxNestedNames] = {"inner"};
  top.root.children = {fx_tree_fixture::Nested("inner"), Node(4, Endless())};
  Tree tree;
  tree.AddNested("inner", inner);
  ASSERT_TRUE(tree.Build(top));
  // A build context filled by hand from the opened data is enough to ask for a record's duration
  // without building again.
  FxBuildContext b{};
  b.parse = &tree.context;
  b.blob = static_cast<const std::uint8_t*>(tree.context.top.blob);
  b.blob_size = tree.context.top.size;
  EXPECT_EQ(FxRecordDuration(tree.root()->nodes->entries[0].record, &b), 40u);
}

// A chain of effects "level1".."level<levels>" below the top one: every level
// holds `fan_out` nested records naming the next (below a group that takes its
// children's duration with `in_group`), the last one `leaf` node.
void AddNestingChain(Tree& tree, fx_tools::Effect* top, int levels, int fan_out, bool in_group,
                     const fx_tools::Record& leaf) {
  // Makes levels + 1 effects: level 0 goes to the caller as the top one, the others to the host
  // under their names. The tree must be built after this call, so that the names can be found.
  for (int level = 0; level <= levels; ++level) {
    fx_tools::Effect e;
    e.length = 0;
    if (level == levels) {
      e.root.children = {leaf};
    } else {
      const std::string next = "level" + std::to_string(level + 1);
      e.names[kFxNestedNames] = {next};
      std::vector<fx_tools::Record> nested(fan_out, fx_tree_fixture::Nested(next));
      if (in_group) {
        fx_tools::Record group = Node(0, Endless());
        group.words[kFxChildrenDurationMode] = 1;
        group.children = nested;
        e.root.children = {group};
      } else {
        e.root.children = nested;
      }
    }
    if (level == 0)
      *top = e;
    else
      tree.AddNested("level" + std::to_string(level), e);
  }
}

// Nested records multiply with each level. A fan-out of two over eight levels makes 2 + 4 + ... +
// 256 = 510 nested records and 256 leaves, 766 nodes, which fits below 1024; a ninth level makes
// 1022 + 512 = 1534, which does not. Each endless leaf holds two elements after two updates, hence
// 2 x 256.
TEST(FxTreeNested, FanOutsOfNestedRecordsAreRefusedBeforeTheirCountExplodes) {
  struct Case {
    const char* what;
    int levels, fan_out;
    bool plays;
    std::uint32_t elements;  // of the endless leaves after two updates
  } cases[] = {{"a chain of single references as deep as nesting goes", kFxMaxNestingDepth, 1, true, 2},
               {"a fan-out of two over eight levels (766 nodes)", 8, 2, true, 2 * 256},
               {"a fan-out of two over nine levels (1534 nodes)", 9, 2, false, 0},
               {"a fan-out of four over sixteen levels (4^16 leaves)", kFxMaxNestingDepth, 4, false, 0}};
  for (const Case& c : cases) {
    Tree tree;
    fx_tools::Effect top;
    AddNestingChain(tree, &top, c.levels, c.fan_out, false, Node(4, Endless()));
    ASSERT_EQ(tree.Build(top), c.plays) << c.what;
    if (!c.plays) continue;
    tree.Update(1.0f);
    tree.Update(1.0f);
    EXPECT_EQ(tree.results[kFxResultKindD], c.elements) << c.what;
  }

  // The duration of a group that takes its children's walks the same records
  // (every leaf with a duration, so no child ends the walk early).
  Tree tree;
  fx_tools::Effect top;
  AddNestingChain(tree, &top, kFxMaxNestingDepth, 4, true, Node(4, Emission{}));
  EXPECT_FALSE(tree.Build(top));
  // The refused build left the effect open, so its records can still be walked from here.
  FxBuildContext b{};
  b.parse = &tree.context;
  b.blob = static_cast<const std::uint8_t*>(tree.context.top.blob);
  b.blob_size = tree.context.top.size;
  const std::uint8_t* root = b.blob + FxEffectRootOffset(b.blob, b.blob_size);
  // Children are given as offsets from the start of the data, with 0 for none. The first child of
  // the root is the group that takes its children's duration.
  const std::uint32_t group = FxRecordChild(b.blob, b.blob_size, static_cast<std::uint32_t>(root - b.blob), 0);
  ASSERT_NE(group, 0u);
  // A duration of 0 could also mean that there is none, so the refused mark is what shows that the
  // walk gave up.
  EXPECT_EQ(FxRecordDuration(b.blob + group, &b), 0u);
  EXPECT_EQ(b.refused, 1);
}

TEST(FxTreeType5, LivesItsLifetimeAndRecordsOneRequestPerDraw) {
  Tree tree;
  ASSERT_TRUE(tree.Build(OneNode(fx_tree_fixture::Type5(10))));
  int finished_at = 0;
  for (int f = 1; f <= 14 && !finished_at; ++f) {
    tree.Update(1.0f);
    if (tree.Finished()) finished_at = f;
  }
  EXPECT_EQ(finished_at, 11) << "remaining 0 after the 10th update, -1 after the 11th";

  // Each recording hands the time since the last one over with one request,
  // and whether the node was updated or restarted since: the pass reads
  // them from the block.
  ASSERT_TRUE(tree.Build(OneNode(fx_tree_fixture::Type5(10))));
  FxPassBuffer& buffer = tree.context.buffers[0];
  // Records one draw into an emptied buffer and returns the block that its request points to.
  // Recording also uses up the time and the flags it hands over, so every call changes what the
  // next one reports, and the order of the calls below matters.
  const auto record = [&]() -> const FxType5Block* {
    FxRecordContext r{};
    buffer.count = 0;
    FxRootRecord(tree.root(), &r, &buffer, nullptr);
    EXPECT_EQ(r.pass.commands - tree.root()->requests, 1);
    EXPECT_EQ(tree.root()->requests[0].kind, kFxRequestGpuElements);
    EXPECT_EQ(buffer.count, 1u);
    EXPECT_EQ(buffer.passes[0].kind, kFxPassGpuElements);
    return static_cast<const FxType5Block*>(tree.root()->requests[0].payload);
  };
  EXPECT_EQ(record()->restarted, 1) << "a new node starts from its first state";
  tree.Update(1.0f);
  tree.Update(0.5f);
  struct Draw {
    float time;
    std::uint8_t updated, restarted;
  };
  // The two updates add up to 1.0 + 0.5 = 1.5 for the first draw; the second draw has no update
  // before it and gets a time of 0 and clear flags.
  const Draw draws[] = {{1.5f, 1, 0}, {0.0f, 0, 0}};
  for (const Draw& d : draws) {
    const FxType5Block* block = record();
    EXPECT_FLOAT_EQ(block->time, d.time);
    EXPECT_EQ(block->updated, d.updated) << d.time;
    EXPECT_EQ(block->restarted, d.restarted) << d.time;
  }
  FxRestartInstanceTree(&tree.context);
  tree.Update(1.0f);
  const FxType5Block* block = record();
  EXPECT_EQ(block->restarted, 1) << "the restart reaches the pass";
  EXPECT_EQ(block->updated, 1);
  EXPECT_EQ(record()->restarted, 0) << "once";

  // A host texture is named with a leading '@' in either name width.
  for (bool wide : {false, true}) {
    fx_tools::Record r = fx_tree_fixture::Type5(10);
    r.names[64] = "@backbuffer0";
    fx_tools::Effect e = OneNode(r);
    e.wide_names = wide;
    Tree named;
    ASSERT_TRUE(named.Build(e)) << wide;
    const auto* node = named.Node<FxType5Node>(0);
    EXPECT_EQ(node->host_texture, 1) << wide;
    const auto* name = static_cast<const std::uint8_t*>(node->texture_name);
    // The '@' is dropped from the stored name. With 16-bit names each character takes two bytes,
    // so the byte after 'b' is 0 rather than 'a'.
    EXPECT_EQ(name[0], 'b') << wide;
    EXPECT_EQ(name[1], wide ? 0 : 'a') << wide;
  }
}

TEST(FxTreeType5, WorldIsTheInstancePlacementScaledRowsThenPosition) {
  Tree tree;
  ASSERT_TRUE(tree.Build(OneNode(fx_tree_fixture::Type5(10))));
  // A quarter turn about z, moved to (3, 4, 5), at twice the size.
  const float placement[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  // The fixture's Update fixes the scale at 1, so the runtime is called directly with 2. The three
  // axis rows double, (0, 1, 0) becoming (0, 2, 0), while the position row stays at (3, 4, 5).
  FxUpdateInstanceTree(tree.results, FxUpdateRecord{1.0f, 2.0f, placement, nullptr, nullptr, nullptr, nullptr},
                       &tree.context);
  const float expected[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 3, 4, 5, 1};
  const auto* node = tree.Node<FxType5Node>(0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(node->draw.world[i], expected[i], 1e-5f) << i;
  EXPECT_FLOAT_EQ(node->draw.scale, 2.0f);
}

TEST(FxTreeRecord, RequestsBecomePassesInBothOrders) {
  for (std::uint8_t sort : {0, 1}) {
    fx_tools::Effect e = OneNode(Node(3, Endless()));
    e.root.children.push_back(Node(4, Endless()));
    e.element_sort = sort;
    Tree tree;
    ASSERT_TRUE(tree.Build(e));
    tree.Update(1.0f);
    tree.Update(1.0f);
    // The payload says how many bytes of vertices the tree may need; the test supplies that memory
    // itself and passes the same size as the capacity.
    auto* payload = static_cast<FxVertexPayload*>(tree.context.vertex_item->payload);
    std::vector<std::uint8_t> vertices(payload->size);
    FxRecordContext r{};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The camera is copied into the context, but the view is only pointed at, so the matrix has to
    // outlive the recording.
    std::memcpy(r.pass.camera, identity, sizeof identity);
    r.pass.view = identity;
    r.pass.vertices = vertices.data();
    r.pass.capacity = payload->size;
    FxPassBuffer& buffer = tree.context.buffers[0];
    buffer.count = 0;
    buffer.element_count = 0;
    FxRootRecord(tree.root(), &r, &buffer, nullptr);
    const std::uint32_t requests = static_cast<std::uint32_t>(r.pass.commands - tree.root()->requests);
    // Two endless nodes hold two elements each after two updates: unsorted that is 2 requests,
    // sorted 4.
    EXPECT_EQ(requests, sort ? 4u : 2u) << "one request a node, or one an element when sorted";
    EXPECT_GE(buffer.count, 1u) << int(sort);
    EXPECT_GT(r.pass.used, 0u);
  }
}

}  // namespace
