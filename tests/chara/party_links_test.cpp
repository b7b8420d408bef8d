// Online link groups from the slots' category bits and near masks, and the
// support effects an action releases on the party.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chara/combat_words.h"
#include "chara/party/party_links.h"
#include "chara/party/story_playable.h"

namespace {

// Near-mask bits between two slots at 600 (bit k) and 1000 (bit 4+k) units.
std::uint32_t Near(int k) { return 1u << k; }
std::uint32_t Middle(int k) { return 1u << (4 + k); }

LinkTables Tables(int local, std::initializer_list<std::uint32_t> bits, std::initializer_list<std::uint32_t> near,
                  std::initializer_list<float> charge) {
  LinkTables t;
  t.local = local;
  int i = 0;
  for (std::uint32_t b : bits) t.active[i] = true, t.bits[i++] = b;
  i = 0;
  for (std::uint32_t n : near) t.near[i++] = n;
  i = 0;
  for (float c : charge) t.charge[i++] = c;
  return t;
}

TEST(PartyLinks, NearBandsBySquaredDistance) {
  const struct {
    float q;
    std::uint32_t bit;
  } cases[] = {{0.0f, 0x4},         {359999.0f, 0x4},    {360000.0f, 0x40}, {999999.0f, 0x40},
               {1000000.0f, 0x400}, {3239999.0f, 0x400}, {3240000.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(NearBitAt(2, c.q), c.bit) << c.q;
  EXPECT_EQ(NearBitAt(4, 0.0f), 0u);
}

TEST(PartyLinks, GroupsLevelsAndRefusals) {
  const struct {
    std::string what;
    LinkTables t;
    int level[4];
    float bonus[4];
    std::uint32_t localBits;
    bool forcedLocal;
  } cases[] = {
      // A-B and B-C within 600, A-C apart: the merge joins all three.
      {"chain of three",
       Tables(0, {0x2, 0x2, 0x2}, {Near(1), Near(0) | Near(2), Near(1)}, {10, 20, 30}),
       {4, 4, 4, 0},
       {60, 60, 60, 0},
       0x2 | (0x7u << 8),
       false},
      {"alone and ready", Tables(1, {0, 0x2}, {0, 0}, {0, 5}), {0, 2, 0, 0}, {}, 0x2 | 0x8 | (0x2u << 8), false},
      {"ready partner at 800", Tables(0, {0, 0x2}, {Middle(1), Middle(0)}, {}), {1, 2, 0, 0}, {}, 0, false},
      {"ready partner at 500", Tables(0, {0, 0x2}, {Near(1), Near(0)}, {}), {2, 2, 0, 0}, {}, 0, false},
      {"four ready",
       Tables(3, {0x2, 0x2, 0x2, 0x2}, {0xE, 0xD, 0xB, 0x7}, {1, 2, 3, 4}),
       {5, 5, 5, 5},
       {10, 10, 10, 10},
       0x2 | (0xFu << 8),
       false},
      // Slot 1 already in its link action: the ready local player is refused.
      {"group already linking",
       Tables(0, {0x2, 0x6}, {Near(1), Near(0) | Near(1)}, {10, 20}),
       {0, 0, 0, 0},
       {},
       0x2 | 0x10 | (0x3u << 8),
       true},
  };
  for (const auto& c : cases) {
    const LinkOutcome o = ResolvePartyLinks(c.t);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(o.level[j], c.level[j]) << c.what << " slot " << j;
      if (o.keep[j]) {
        EXPECT_FLOAT_EQ(o.bonus[j], c.bonus[j]) << c.what << " slot " << j;
      }
      EXPECT_EQ(o.keep[j], c.bonus[j] > 0.0f) << c.what << " slot " << j;
    }
    EXPECT_EQ(o.bits[c.t.local], c.localBits) << c.what;
    EXPECT_EQ(o.forced[c.t.local], c.forcedLocal) << c.what;
  }
}

TEST(PartyLinks, AttemptsAgainstALinkSetPairExclusionsAndTheWaitingLeaderIsFaced) {
  // Slot 0 attempts (0x1) while slot 1 links (0x4): neither may link with
  // the other from now on.
  LinkOutcome o = ResolvePartyLinks(Tables(2, {0x1, 0x4, 0}, {Near(1), Near(0), 0}, {}));
  EXPECT_EQ(o.bits[0], 0x1u | (1u << 13));
  EXPECT_EQ(o.bits[1], 0x4u | (1u << 12));
  // Excluded pairs do not group.
  o = ResolvePartyLinks(Tables(0, {0x2 | (1u << 13), 0x2}, {Near(1), Near(0)}, {}));
  EXPECT_EQ(o.level[0], 2);
  EXPECT_EQ(o.level[1], 2);
  // A ready member waiting (0x8) leads: the others face it.
  o = ResolvePartyLinks(Tables(0, {0x2, 0x2 | 0x8}, {Near(1), Near(0)}, {1, 1}));
  EXPECT_EQ(o.leader[0], 1);
  EXPECT_EQ(o.leader[1], -1) << "the leader follows no one";
  // Inactive slots take no part.
  LinkTables t = Tables(0, {0x2, 0x2}, {Near(1), Near(0)}, {});
  t.active[1] = false;
  EXPECT_EQ(ResolvePartyLinks(t).level[0], 2);
}

// Characters with a maximum and hit points the test sets directly.
class Member : public CStoryPlayable {
 public:
  void Set(float max, float hp, float gauge, float x) {
    Init();
    maxHitPoints_ = max;
    SetPartMaximum(0, max);
    SetHitPoints(hp);
    SetSpecialGauge(gauge);
    SetPosition(Vec4(x, 0, 0, 0));
    own_.despawned = hp <= 0.0f ? 1 : 0;
  }
};

ItemEffectRecord Effect(float heal, float gain, int area, int radius) {
  ItemEffectRecord e{};
  e.healRate = heal;
  e.gaugeGain = gain;
  e.areaFlag = area;
  e.radius = radius;
  return e;
}

TEST(SupportEffects, ReviveHealAndRange) {
  Member m[3];
  CStoryPlayable* targets[4] = {&m[0], &m[1], &m[2], nullptr};
  const struct {
    const char* what;
    float snapshot;
    float downHp, upHp, farHp;
  } cases[] = {{"gauge 30", 30.0f, 600.0f, 1000.0f, 0.0f}, {"gauge 60", 60.0f, 1000.0f, 1000.0f, 0.0f}};
  for (const auto& c : cases) {
    m[0].Set(1000, 500, 80, 0);  // the caster
    m[1].Set(1000, 0, 0, 200);   // down, in range
    m[2].Set(1000, 0, 0, 900);   // down, out of range
    ApplySupportEffect(&m[0], Effect(0, 0, 1, 500), c.snapshot, targets, 4);
    EXPECT_FLOAT_EQ(m[1].GetHitPoints(), c.downHp) << c.what;
    EXPECT_FALSE(m[1].IsOutOfPlay()) << c.what;
    EXPECT_FLOAT_EQ(m[0].GetHitPoints(), std::min(1000.0f, 500.0f + c.snapshot * 20.0f)) << c.what;
    EXPECT_FLOAT_EQ(m[2].GetHitPoints(), c.farHp) << c.what;
    EXPECT_FLOAT_EQ(m[0].GetSpecialGauge(), 0.0f) << c.what << ": the caster's gauge is spent";
  }

  // A plain heal skips defeated targets and leaves the caster's gauge.
  m[0].Set(1000, 500, 40, 0);
  m[1].Set(1000, 0, 0, 100);
  m[2].Set(1000, 200, 10, 100);
  ApplySupportEffect(&m[0], Effect(0.25f, 0.1f, 0, 500), 40.0f, targets, 4);
  EXPECT_FLOAT_EQ(m[0].GetHitPoints(), 750.0f);
  EXPECT_FLOAT_EQ(m[0].GetSpecialGauge(), 50.0f);
  EXPECT_FLOAT_EQ(m[1].GetHitPoints(), 0.0f);
  EXPECT_FLOAT_EQ(m[2].GetHitPoints(), 450.0f);
  EXPECT_FLOAT_EQ(m[2].GetSpecialGauge(), 20.0f);
}

TEST(SupportEffects, OfflineTheCasterAloneAndBuffsStart) {
  Member m[2];
  m[0].Set(1000, 100, 0, 0);
  m[1].Set(1000, 100, 0, 0);
  ItemEffectRecord e = Effect(0.5f, 0, 1, 0);
  e.buffs[1][0] = 1.5f;
  e.buffs[1][1] = 300.0f;
  ApplyOfflineSupportEffect(&m[0], e);
  EXPECT_FLOAT_EQ(m[0].GetHitPoints(), 600.0f) << "healed without the range test, area flag or not";
  EXPECT_FLOAT_EQ(m[0].GetBuffTime(1), 300.0f);
  EXPECT_FLOAT_EQ(m[1].GetHitPoints(), 100.0f);
}

// A member that keeps the character effects it is asked to show.
class Shown : public Member {
 public:
  void SpawnCharacterEffect(int kind) override { kinds.push_back(kind); }
  std::vector<int> kinds;
};

TEST(SupportEffects, TheEffectShownIsTheFirstThatApplies) {
  const struct {
    const char* what;
    float heal, gain;
    int buff;  // the buff (0-3) with a time, -1 none
    float guard;
    std::vector<int> kinds;
  } cases[] = {
      {"heal before all", 0.1f, 0.2f, 0, 30.0f, {0}}, {"gauge gain", 0.0f, 0.1f, 1, 0.0f, {6}},
      {"gauge loss", 0.0f, -0.1f, -1, 0.0f, {6}},     {"first buff", 0.0f, 0.0f, 0, 30.0f, {7}},
      {"second buff", 0.0f, 0.0f, 1, 0.0f, {8}},      {"third buff", 0.0f, 0.0f, 2, 30.0f, {9}},
      {"fourth buff", 0.0f, 0.0f, 3, 0.0f, {11}},     {"guard alone", 0.0f, 0.0f, -1, 30.0f, {10}},
      {"nothing", 0.0f, 0.0f, -1, 0.0f, {}},
  };
  for (const auto& c : cases) {
    Shown m;
    m.Set(1000, 100, 50, 0);
    ItemEffectRecord e = Effect(c.heal, c.gain, 0, 0);
    if (c.buff >= 0) {
      e.buffs[c.buff][0] = 1.2f;
      e.buffs[c.buff][1] = 60.0f;
    }
    e.guardTime = c.guard;
    ApplyOfflineSupportEffect(&m, e);
    EXPECT_EQ(m.kinds, c.kinds) << c.what;
    EXPECT_FLOAT_EQ(m.GetSpecialGauge(), 50.0f + c.gain * 100.0f) << c.what;
    if (c.buff >= 0) {
      EXPECT_FLOAT_EQ(m.GetBuffTime(c.buff), 60.0f) << c.what;
    }
  }
  // A buff with a value but no time is not started and shows nothing.
  Shown m;
  m.Set(1000, 100, 0, 0);
  ItemEffectRecord e = Effect(0, 0, 0, 0);
  e.buffs[2][0] = 1.5f;
  ApplyOfflineSupportEffect(&m, e);
  EXPECT_TRUE(m.kinds.empty());
  EXPECT_FLOAT_EQ(m.GetBuffTime(2), 0.0f);
}

}  // namespace
