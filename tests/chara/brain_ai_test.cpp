// The computer brains: threat and target choice, the sense word and its
// distance bands, lock-on upkeep within the engage distance, the behaviours,
// and the scripted brain's conditions, follow-up triggers, decisions and air
// recovery over AI blocks written by the character data writer; in a small
// world, an enemy walking up to a party member and attacking it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chara/brain/brain.h"
#include "chara/chara_tables.h"
#include "chara/fake_world.h"
#include "chara/state_fixture.h"
#include "core/random.h"
#include "core/timer.h"
#include "graphics/ccamera.h"
#include "lib/chara_data_writer.h"

namespace {

using namespace chara_test;

// Used only as a yaw in radians, to start the small-world enemy with its back to the target.
constexpr float kPi = 3.14159265f;
// Masks for TestRequestBits. Tests clear the request word before the step they examine, so a bit
// found set was raised by that step and is not left over from an earlier one.
constexpr std::int32_t kRequestMoveBit = 0x1, kRequestTurnBit = 0x2, kRequestLockBit = 0x4, kRequestJumpBit = 0x20;

// The party and camera the brains see.
struct TestSides {
  // Seat and activity are held apart, so a test can leave a character in its slot while the slot
  // reports inactive, as the threat choice test does with slot 1.
  CCharacter* slots[4] = {};
  bool active[4] = {};
  CCamera* camera = nullptr;
  // Returned as the nearest enemy whatever position is asked about. Tests of a player-side brain
  // place the character themselves.
  CCharacter* enemy = nullptr;
};
// Global because the query table below is made of lambdas at namespace scope, which have no
// fixture to capture. The fixture resets it in SetUp and again in TearDown.
TestSides g_sides;

// An index outside 0 to 3 answers inactive or null instead of reading past the arrays.
const AiWorldQueries kTestQueries = {
    [](int i) { return i >= 0 && i < 4 && g_sides.active[i]; },
    [](int i) { return i >= 0 && i < 4 ? g_sides.slots[i] : nullptr; },
    [] { return g_sides.camera; },
    [](const Vec4&) { return g_sides.enemy; },
};

// A brain whose protected words a test may set.
class TestScriptAI : public CScriptAI {
 public:
  // Lets Decide or ScriptStep run on chosen flags without staging them in the world. A later Sense
  // or Look works the flags out afresh from the bodies.
  void SetSense(std::int32_t flags) { sense_ = flags; }
  void SetBehaviour(std::int32_t b) { behaviour_ = b; }
  void SetAirRecoverClock(float t) { airRecoverClock_ = t; }
};

// One way out of a running entry: the key to go to and its two triggers. A zeroed trigger counts
// as blank, so the other one decides alone; with both blank the follow-up does not fire.
struct FollowUp {
  int next;
  AiCondition first, second;
};

// Builds one script record from zero. The lists are copied without a length check, so callers must
// stay within the record's arrays; there are three follow-up slots.
AiEntryRecord Entry(int key, int action, std::vector<AiCondition> conditions = {},
                    std::vector<FollowUp> followUps = {}) {
  AiEntryRecord e{};
  e.key = key;
  e.action = action;
  for (std::size_t i = 0; i < conditions.size(); ++i) e.conditions[i] = conditions[i];
  // Unused follow-up slots keep key -1 and zeroed triggers, so they do not fire. A test may also
  // pass -1 itself with a real trigger: that follow-up does fire, but leads to no entry.
  for (int i = 0; i < 3; ++i) e.next[i] = -1;
  for (std::size_t i = 0; i < followUps.size(); ++i) {
    e.next[i] = followUps[i].next;
    e.triggers[i][0] = followUps[i].first;
    e.triggers[i][1] = followUps[i].second;
  }
  return e;
}

// Every level thinks every 10 frames near (band 0) and recovers in the air
// with the given chance.
AiLevelRecord Level(int airChance) {
  AiLevelRecord r{};
  // The leading 10 is what the type 6 cases in ConditionsByType rely on: an attack 10 frames old
  // still counts as new, one of 11 does not.
  const std::int32_t think[] = {10, 20, 30, 40, 5, 6, 7, 8, 50, 60, 0};
  for (int i = 0; i < 11; ++i) r.words[AiLevelRecord::kGroundThink + i] = think[i];
  r.words[AiLevelRecord::kAirRecoverChance] = airChance;
  return r;
}

// Serialises the entries as the data writer would, so the tests go through the real loader. The
// distances 250, 500 and 900 become the band limits that the positions in the tests are chosen
// around.
Bytes WriteScript(const std::vector<AiEntryRecord>& entries, int airChance = 0, std::int32_t version = 101) {
  tools::AiBlockSource s;
  s.version = version;
  s.header = tools::AiDistanceHeader({250, 500, 900});
  // Every level gets the same record, so the level a test selects changes neither the think
  // intervals nor the air recovery chance.
  for (int i = 0; i < kAiRecords; ++i) s.rules.push_back(tools::AiLevelRecordBytes(Level(airChance)));
  for (const AiEntryRecord& e : entries) s.records.push_back(tools::AiEntryRecordBytes(e));
  return tools::WriteAiBlock(s);
}

class ScriptBrain : public StateFixture {
 protected:
  // Leaves an enemy at z 100 facing +z and one active party member at z 300: 200 apart, straight
  // ahead, inside both the near band and the near engage distance of 250. Many tests count on this
  // layout.
  void SetUp() override {
    StateFixture::SetUp();
    SetFrameStep(1.0f);
    // Both random sources are seeded, so target picks, pause lengths and chance rolls repeat from
    // run to run.
    GameSrand(7);
    GetRandomGen().Seed(7);
    // Attack entry 0 (action 131) plays row 41.
    tools::AttackTableSource attacks;
    tools::HitDataSource hit;
    hit.lists[0] = tools::ListRecords(
        40, {{0, 0, Bits(0.0f), 41, 0, Bits(-2.0f), Bits(-2.0f), Bits(-2.0f), Bits(-2.0f), Bits(-2.0f)}});
    attacks.hits.push_back(hit);
    // Written into a member, not a local, so the bytes outlive SetUp along with the table loaded
    // from them.
    attackBytes = tools::WriteAttackTable(attacks);
    ASSERT_TRUE(LoadAttackTable(&data->attack, attackBytes.data(), attackBytes.size(), "test"));

    chara.ResetStats(0);
    chara.SetKind(kCastEnemy);
    chara.SetStanceWord(1);
    chara.SetHitPoints(100.0f);
    chara.SetBodyHeight(160.0f);
    chara.SetPosition(Vec4(0, 0, 100, 1));
    chara.SetRotation(Vec4(0, 0, 0, 0));
    chara.SetEffectiveStep(1.0f);

    // All three are made ready as living party members, but only hero is seated here. A test that
    // wants more candidates calls Seat itself, and an unseated one serves as an outsider.
    for (auto* h : {&hero, &second, &third}) {
      h->Init();
      h->SetKind(kCastPlayer);
      h->ResetStats(0);
      h->SetHitPoints(100.0f);
      h->SetSpawned(1);
    }
    hero.SetPosition(Vec4(0, 0, 300, 1));
    g_sides = TestSides{};
    Seat(0, &hero);
    SetAiWorldQueries(&kTestQueries);

    brain.Init();
    // Ties body and brain both ways: chara.Update runs the brain, and locking the body onto
    // someone also sets the brain's target.
    chara.SetBrain(&brain);
  }
  void TearDown() override {
    // The queries and the brain pointer are withdrawn before the base teardown, so nothing global
    // is left pointing at members of a finished test.
    SetAiWorldQueries(nullptr);
    g_sides = TestSides{};
    chara.SetBrain(nullptr);
    StateFixture::TearDown();
  }

  // Seating null empties the slot and marks it inactive in one step, which is how tests remove the
  // party.
  void Seat(int slot, CCharacter* c) {
    g_sides.slots[slot] = c;
    g_sides.active[slot] = c != nullptr;
  }
  // Writes, loads and installs a script at level 1, then resets the brain, so clocks, entry and
  // target start afresh. nearEngage picks the engage distance: 250 when true, 500 when false.
  void Use(const std::vector<AiEntryRecord>& entries, int airChance = 0, bool nearEngage = true) {
    // The bytes stay in a member so that they last as long as the block loaded from them.
    script = WriteScript(entries, airChance);
    ASSERT_TRUE(LoadAiBlock(&block, script.data(), script.size(), "test"));
    brain.SetScript(&block, 1, nearEngage);
    brain.Reset();
  }
  // Target and senses as a frame would leave them before planning.
  void Look() {
    // UpdateTarget comes first because it chooses the target and refreshes direction and distance,
    // which the senses are then judged by. It also counts as one frame: the time on target grows
    // and threat decays by 0.03.
    brain.UpdateTarget(1.0f);
    brain.Sense();
  }
  // Measured on the ground plane; height is left out, as in the brain's own horizontal distance.
  float Distance() const {
    const Vec4& a = *hero.GetPosition();
    const Vec4& b = *chara.GetPosition();
    return std::hypot(a.x - b.x, a.z - b.z);
  }

  Bytes attackBytes, script;
  AiBlock block{};
  TestScriptAI brain;
  StateTestCharacter hero, second, third;
};

// ---- threat and targets ----

TEST_F(ScriptBrain, ThreatIsClampedDecaysAndCountsOnlyPartyAttackers) {
  Use({});
  Seat(1, &second);
  // Running total held between 0 and 150: 0 + 100 = 100, then 200 is cut to 150, then -50 is
  // raised to 0, then 0 + 30 = 30.
  const struct {
    int amount;
    float expected;
  } hits[] = {{100, 100.0f}, {100, 150.0f}, {-200, 0.0f}, {30, 30.0f}};
  for (const auto& h : hits) {
    brain.AddThreat(h.amount, &second);
    EXPECT_FLOAT_EQ(brain.GetThreat(1), h.expected) << h.amount;
  }
  // Not a party member, or no attacker (an empty slot holds none either).
  brain.AddThreat(50, &third);
  brain.AddThreat(50, nullptr);
  for (int i : {0, 2, 3}) EXPECT_EQ(brain.GetThreat(i), 0.0f) << i;
  EXPECT_FLOAT_EQ(brain.GetThreat(1), 30.0f);

  // The exchange block: integers in, truncated out.
  const std::int32_t in[4] = {10, 150, 0, 7};
  brain.SetThreatBlock(in);
  brain.UpdateTarget(1.0f);
  std::int32_t out[4];
  brain.GetThreatBlock(out);
  // One update takes 0.03 from each slot before the values are truncated: 9.97 gives 9, 149.97
  // gives 149 and 6.97 gives 6, while 0 stays at 0 instead of going negative.
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[1], 149);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 6);

  // 0.03 a call whatever the step: 150 lasts about 5000 calls.
  for (float step : {1.0f, 7.0f}) {
    const std::int32_t full[4] = {150, 150, 150, 150};
    brain.SetThreatBlock(full);
    // 4990 calls take 149.7 and leave about 0.3; the tolerance absorbs float error built up over
    // the calls. The 20 calls that follow would take 0.6, more than is left, so the value must
    // stop at exactly 0.
    for (int i = 0; i < 4990; ++i) brain.UpdateTarget(step);
    EXPECT_GT(brain.GetThreat(0), 0.0f) << step;
    EXPECT_NEAR(brain.GetThreat(0), 0.3f, 0.05f) << step;
    for (int i = 0; i < 20; ++i) brain.UpdateTarget(step);
    EXPECT_EQ(brain.GetThreat(0), 0.0f) << step;
  }
}

TEST_F(ScriptBrain, EnemyPicksAmongSlotsThatReachedTheBestThreatSoFar) {
  Use({});
  Seat(1, &second);
  Seat(2, &third);
  // 10, 5, 20: slot 0 joins the list, slot 1 does not reach 10, slot 2
  // raises the best; the list stays {0, 2}.
  const std::int32_t threat[4] = {10, 5, 20, 0};
  int picks[3] = {};
  for (int trial = 0; trial < 200; ++trial) {
    // Threat is written again in each trial because UpdateTarget decays it, and the target is
    // cleared because a held one would be kept for 1200 frames and no new pick would be made.
    brain.SetThreatBlock(threat);
    brain.SetTarget(nullptr);
    brain.UpdateTarget(1.0f);
    for (int i = 0; i < 3; ++i) picks[i] += brain.GetTarget() == g_sides.slots[i];
  }
  EXPECT_EQ(picks[1], 0);
  // An even choice gives about 100 of 200 to each slot; 60 is a loose floor that still catches a
  // choice leaning heavily to one side.
  EXPECT_GT(picks[0], 60);
  EXPECT_GT(picks[2], 60);
  EXPECT_EQ(picks[0] + picks[2], 200);

  // A slot whose character is down or not active is passed over.
  const std::int32_t low[4] = {0, 0, 100, 0};
  // Slot 2 has by far the highest threat but its character is down, and slot 1 is switched off, so
  // the choice must fall on slot 0 although its threat is 0.
  third.SetHitPoints(0.0f);
  g_sides.active[1] = false;
  for (int trial = 0; trial < 20; ++trial) {
    brain.SetThreatBlock(low);
    brain.SetTarget(nullptr);
    brain.UpdateTarget(1.0f);
    EXPECT_EQ(brain.GetTarget(), &hero);
  }
}

TEST_F(ScriptBrain, TargetIsKeptFor1200FramesThenChosenAgain) {
  Use({});
  Seat(1, &second);
  // Locking the body on is enough to hand the brain its target, as the next check confirms; the
  // choice by threat is bypassed.
  chara.SetLockOnTarget(&hero, 0);
  ASSERT_EQ(brain.GetTarget(), &hero);
  const std::int32_t favourSecond[4] = {0, 150, 0, 0};
  brain.SetThreatBlock(favourSecond);
  // 100 updates of 10 frames bring the clock to 1000. The step of 300 then starts below 1200, so
  // the target is still kept on that call even though the clock ends at 1300. The choice reopens
  // on the next call.
  for (int i = 0; i < 100; ++i) {
    brain.UpdateTarget(10.0f);
    ASSERT_EQ(brain.GetTarget(), &hero) << i;
  }
  brain.UpdateTarget(300.0f);
  EXPECT_EQ(brain.GetTarget(), &hero) << "kept while the time was below 1200";
  EXPECT_GE(brain.GetTimeOnTarget(), 1200.0f);
  // Chosen again every frame (by chance between the two slots) until the
  // choice changes; the clock starts over with the new target.
  int frames = 0;
  // Slot 0 joins the list with threat 0 and slot 1 raises the best, so each frame may pick either
  // one. The cap of 100 frames only stops an endless loop if the choice never changes.
  while (brain.GetTarget() == &hero && frames < 100) {
    brain.UpdateTarget(1.0f);
    ++frames;
  }
  EXPECT_EQ(brain.GetTarget(), &second);
  EXPECT_EQ(brain.GetTimeOnTarget(), 0.0f);
  CCast* locked = nullptr;
  chara.GetLockOn(&locked, nullptr);
  EXPECT_EQ(locked, &second) << "the body is pointed at the new target";
}

TEST_F(ScriptBrain, DefeatedOrMissingCandidatesLeaveNoTarget) {
  Use({});
  Look();
  // Reference values taken while a target exists: 200 away along +z. The cases below compare
  // against them after the target is gone.
  const Vec4 direction = brain.GetDirectionToTarget();
  const float distance = brain.GetHorizontalDistance();
  EXPECT_FLOAT_EQ(distance, 200.0f);
  EXPECT_FLOAT_EQ(direction.z, 1.0f);

  struct Case {
    const char* name;
    std::function<void()> setup;
  };
  const Case cases[] = {
      {"the only member is down: slot 0's character is picked and dropped", [&] { hero.SetHitPoints(0.0f); }},
      {"no party at all", [&] { Seat(0, nullptr); }},
      {"a kind that chooses nobody", [&] { chara.SetKind(3); }},
      {"a player-side brain without enemies", [&] { chara.SetKind(kCastPlayer); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    // Hero moves to 500 along x, where refreshed vectors would read distance 500 and z 0. Seeing
    // the old 200 and 1 shows that nothing was recomputed without a target.
    hero.SetPosition(Vec4(500, 0, 100, 1));
    brain.SetTarget(nullptr);
    brain.UpdateTarget(1.0f);
    EXPECT_EQ(brain.GetTarget(), nullptr);
    EXPECT_EQ(brain.GetTargetCharacter(), nullptr);
    // The vectors keep their last values.
    EXPECT_FLOAT_EQ(brain.GetDirectionToTarget().z, direction.z);
    EXPECT_FLOAT_EQ(brain.GetHorizontalDistance(), distance);
    // Undoes whichever change the case made, so each case differs from the normal set-up in one
    // thing only.
    hero.SetHitPoints(100.0f);
    Seat(0, &hero);
    chara.SetKind(kCastEnemy);
  }
  // A player-side brain takes the nearest enemy the enemy side names.
  chara.SetKind(kCastPlayer);
  g_sides.enemy = &second;
  second.SetPosition(Vec4(0, 0, -100, 1));
  brain.UpdateTarget(1.0f);
  EXPECT_EQ(brain.GetTarget(), &second);
  // The named enemy stands at z -100 and the body at z 100, so the direction points along -z.
  EXPECT_FLOAT_EQ(brain.GetDirectionToTarget().z, -1.0f);
}

// ---- senses ----

TEST_F(ScriptBrain, DistanceBandsKeepTheirValueBeyondTheVeryFarLimit) {
  brain.Reset();  // the limits of Init: 350, 650, 1000, 3000 and range 10000
  // The order of the rows matters, since the band carries over. 5000 after 2000 still reports band
  // 3 but without a band bit; after 349 the same 5000 reports band 0. A distance equal to a limit
  // belongs to the next band: 650 is band 2.
  const struct {
    float distance;
    int band;
    std::int32_t flags;  // of the band and range bits
  } cases[] = {
      {100, 0, kAiSenseBand0 | kAiSenseInRange},
      {500, 1, kAiSenseBand1 | kAiSenseInRange},
      {800, 2, kAiSenseBand2 | kAiSenseInRange},
      {2000, 3, kAiSenseBand3 | kAiSenseInRange},
      {5000, 3, kAiSenseInRange},
      {20000, 3, 0},
      {349, 0, kAiSenseBand0 | kAiSenseInRange},
      {5000, 0, kAiSenseInRange},
      {650, 2, kAiSenseBand2 | kAiSenseInRange},
  };
  const std::int32_t mask = 0x3F;
  for (const auto& c : cases) {
    // Placed along x at the enemy's own z of 100, so the x value is the exact horizontal distance.
    hero.SetPosition(Vec4(c.distance, 0, 100, 1));
    Look();
    EXPECT_EQ(brain.GetDistanceBand(), c.band) << c.distance;
    EXPECT_EQ(brain.GetSenseFlags() & mask, c.flags) << c.distance;
  }
}

TEST_F(ScriptBrain, SenseFlagsFromHeightStatesAndCamera) {
  brain.Reset();
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::int32_t expected;  // of the bits below
  };
  // Leaves out the low six bits, which the distance band tests check, and the bit 0x80000, so each
  // case can compare the remaining bits for equality.
  const std::int32_t mask = 0xFFFFC0 & ~0x80000;
  // With a body height of 160 the level zone reaches 80 up or down: 80 exactly is still level, 81
  // is above and -81 below.
  const Case cases[] = {
      {"level", [] {}, 0},
      {"above: more than half the body height", [&] { hero.SetPosition(Vec4(0, 81, 300, 1)); }, kAiSenseTargetAbove},
      {"just within half the height", [&] { hero.SetPosition(Vec4(0, 80, 300, 1)); }, 0},
      {"below", [&] { hero.SetPosition(Vec4(0, -81, 300, 1)); }, kAiSenseTargetBelow},
      {"in the air", [&] { chara.SetStanceWord(2); }, kAiSenseAir},
      {"knocked down", [&] { chara.SetStateWords(6, 36, 0); }, kAiSenseReaction | kAiSenseDown},
      {"getting up", [&] { chara.SetStateWords(6, 40, 0); }, kAiSenseReaction | kAiSenseGettingUp},
      {"other reaction", [&] { chara.SetStateWords(6, 2, 0); }, kAiSenseReaction},
      {"jump rising", [&] { chara.SetStateWords(4, 1, 0); }, kAiSenseJumpRising},
      {"jump falling", [&] { chara.SetStateWords(4, 3, 0); }, kAiSenseJumpFalling},
      {"target down", [&] { hero.SetStateWords(6, 39, 0); }, kAiSenseTargetDown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    Look();
    EXPECT_EQ(brain.GetSenseFlags() & mask, c.expected);
    // Positions, state words and stance go back to neutral after every case, so flags from one do
    // not show up in the next.
    hero.SetPosition(Vec4(0, 0, 300, 1));
    hero.SetStateWords(0, 0, 0);
    chara.SetStateWords(0, 0, 0);
    chara.SetStanceWord(1);
  }
  // A defeated target is dropped by the target choice; handed in directly it
  // shows in the senses.
  hero.SetHitPoints(0.0f);
  // Sense is called without UpdateTarget here, because UpdateTarget would drop the defeated target
  // before its flag could be seen.
  brain.SetTarget(&hero);
  brain.Sense();
  EXPECT_TRUE(brain.HasSense(kAiSenseTargetDefeated));
  // The target is defeated but not in a down state, so only one of the two bits is set. HasSense
  // needs the whole mask, not just part of it.
  EXPECT_FALSE(brain.HasSense(kAiSenseTargetDefeated | kAiSenseTargetDown)) << "all bits of the mask";

  // In front of the active camera: the eye behind the body looking along +z.
  CCamera camera;
  g_sides.camera = &camera;
  const struct {
    Vec4 eye;
    bool inView;
  } views[] = {{Vec4(0, 0, -400, 1), true}, {Vec4(0, 0, 600, 1), false}};
  // Both fighters, at z 100 and z 300, lie ahead of the eye at -400 and behind the eye at 600;
  // only the eye's position changes the answer.
  for (const auto& v : views) {
    camera.SetEye(v.eye);
    camera.SetAngles(Vec4(0, 0, 0, 0));
    brain.Sense();
    EXPECT_EQ(brain.HasSense(kAiSenseInView), v.inView) << v.eye.z;
  }
}

// ---- engage distance and lock-on ----

TEST_F(ScriptBrain, ScriptSetsBandsEngageDistanceAndKeepsLevelsInRange) {
  for (bool nearEngage : {true, false}) {
    Use({}, 0, nearEngage);
    EXPECT_FLOAT_EQ(brain.GetEngageDistance(), nearEngage ? 250.0f : 500.0f);
  }
  // Near 250, mid 500, far 900, very far 1800, range 100900.
  const struct {
    // Upper limits are exclusive: 1799 still has the band 3 bit and 1800 has none, while exactly
    // 100900 is already out of range.
    float distance;
    std::int32_t flags;
  } cases[] = {{240, kAiSenseBand0 | kAiSenseInRange},
               {260, kAiSenseBand1 | kAiSenseInRange},
               {899, kAiSenseBand2 | kAiSenseInRange},
               {1799, kAiSenseBand3 | kAiSenseInRange},
               {1800, kAiSenseInRange},
               {100900, 0}};
  for (const auto& c : cases) {
    hero.SetPosition(Vec4(c.distance, 0, 100, 1));
    Look();
    EXPECT_EQ(brain.GetSenseFlags() & 0x3F, c.flags) << c.distance;
  }
  // Levels are held to 1 to 100, so a value from outside that range still selects a valid level.
  const struct {
    int level, kept;
  } levels[] = {{-5, 1}, {0, 1}, {1, 1}, {37, 37}, {100, 100}, {101, 100}, {100000, 100}};
  for (const auto& l : levels) {
    brain.SetScript(&block, l.level, true);
    EXPECT_EQ(brain.GetLevel(), l.kept) << l.level;
  }
}

TEST_F(ScriptBrain, BodyStaysLockedOnWithinTheEngageDistanceOnly) {
  Use({});
  // The enemy stands at z 100 and the engage distance is 250, so 349 is 249 away and holds the
  // lock, while 351 is 251 away and loses it. The last row comes back inside to show that the lock
  // is regained.
  const struct {
    float z;
    bool locked;
  } frames[] = {{300, true}, {349, true}, {351, false}, {600, false}, {200, true}};
  for (const auto& f : frames) {
    hero.SetPosition(Vec4(0, 0, f.z, 1));  // 100 from the enemy's z
    brain.Update(1.0f);
    CCast* locked = nullptr;
    EXPECT_EQ(chara.GetLockOn(&locked, nullptr), f.locked) << f.z;
    // Beyond the engage distance the target is released and forgotten
    // every frame; the next frame chooses again.
    EXPECT_EQ(brain.GetTarget(), f.locked ? &hero : nullptr) << f.z;
  }
}

// ---- behaviours ----

TEST_F(ScriptBrain, FacingAlternatesWithPausesExceptInTheFarBands) {
  Use({});
  std::vector<std::pair<int, float>> runs;  // behaviour and how long it ran
  int turns = 0;
  for (int frame = 0; frame < 600; ++frame) {
    chara.ClearRequests();
    const int before = brain.GetBehaviour();
    brain.Update(1.0f);
    turns += chara.TestRequestBits(kRequestTurnBit);
    // Read just after the behaviour switched, the clock still holds the time of the behaviour that
    // ended, which is why it is stored with the earlier one.
    if (brain.GetBehaviour() != before) runs.push_back({before, brain.GetBehaviourTime()});
  }
  ASSERT_GE(runs.size(), 6u);
  // Starts at the second run because each is compared with the one before it, so the first run's
  // length goes unchecked.
  for (std::size_t i = 1; i < runs.size(); ++i) {
    EXPECT_NE(runs[i].first, runs[i - 1].first) << "face and pause alternate";
    if (runs[i].first == kAiPause) {
      EXPECT_GE(runs[i].second, 16.0f);
      EXPECT_LE(runs[i].second, 92.0f);
    } else {
      EXPECT_LE(runs[i].second, 62.0f);
    }
  }
  EXPECT_GT(turns, 0);
  // Band 2: facing does nothing, not even pausing.
  hero.SetPosition(Vec4(0, 0, 100 + 600, 1));
  // The target is now 600 away, between 500 and 900. The reset makes the brain start over in
  // facing, so a pause left from the first part cannot affect this loop.
  brain.Reset();
  for (int frame = 0; frame < 200; ++frame) {
    chara.ClearRequests();
    brain.Update(1.0f);
    EXPECT_EQ(brain.GetBehaviour(), kAiFaceTarget);
    EXPECT_FALSE(chara.TestRequestBits(kRequestTurnBit));
  }
}

TEST_F(ScriptBrain, ChaseMovesTowardTheTargetAndJumpsWhenStuck) {
  Use({});
  hero.SetPosition(Vec4(300, 0, 100, 1));
  brain.SetBehaviour(kAiChase);
  for (int frame = 0; frame < 8; ++frame) {
    // Cleared each frame so the move and jump bits tested below belong to this update alone.
    chara.ClearRequests();
    brain.Update(1.0f);
    EXPECT_EQ(brain.GetBehaviour(), kAiChase);
    EXPECT_TRUE(chara.TestRequestBits(kRequestMoveBit));
    EXPECT_FLOAT_EQ(chara.GetMoveInput().x, 1.0f);
    // The body has not moved from where the chase began: from its fifth
    // frame on it jumps.
    EXPECT_EQ(chara.TestRequestBits(kRequestJumpBit), frame >= 5) << frame;
    // The body is put back to neutral after each frame, so a jump that was asked for does not
    // change how the next frame is judged.
    chara.SetStateWords(0, 0, 0);
  }
  // A body that moves more than its speed a frame does not jump.
  brain.SetBehaviour(kAiFaceTarget);
  // One update in another behaviour separates the two chases, so the second begins with its own
  // clock and starting point instead of those of the stuck body.
  brain.Update(1.0f);
  brain.SetBehaviour(kAiChase);
  for (int frame = 0; frame < 8; ++frame) {
    chara.ClearRequests();
    brain.Update(1.0f);
    EXPECT_FALSE(chara.TestRequestBits(kRequestJumpBit)) << frame;
    const Vec4 p = *chara.GetPosition();
    // The 30 units go along z although the target lies mostly along x: what prevents the jump is
    // having moved at all, not having come closer.
    chara.SetPosition(Vec4(p.x, p.y, p.z + 30.0f, 1.0f));
  }
  // While attacking the chase waits with its clock at 0.
  chara.PlayActionByIndex(131, 0);
  ASSERT_EQ(chara.GetState(), 3);
  for (int frame = 0; frame < 3; ++frame) {
    chara.ClearRequests();
    brain.Act();
    // The clock is set to 0 while the attack lasts and the frame's step of 1 is added afterwards,
    // so it reads 1 on every pass instead of growing.
    EXPECT_EQ(brain.GetBehaviourTime(), 1.0f);
    EXPECT_FALSE(chara.TestRequestBits(kRequestMoveBit));
  }
  // Above the body at the top of a jump: jump again toward it.
  chara.SetStateWords(4, 3, 0);
  // 200 above is well past the half body height of 80, so the target counts as above. Target and
  // senses must be refreshed before Act, which does not do so itself.
  hero.SetPosition(Vec4(300, 200, 100, 1));
  brain.UpdateTarget(1.0f);
  brain.Sense();
  chara.ClearRequests();
  brain.Act();
  EXPECT_TRUE(chara.TestRequestBits(kRequestJumpBit));
}

TEST_F(ScriptBrain, AttackAndAirRecoveryLastAsLongAsTheirStates) {
  Use({});
  Look();
  chara.PlayActionByIndex(131, 0);
  brain.SetBehaviour(kAiAttack);
  chara.ClearRequests();
  brain.Act();
  EXPECT_EQ(brain.GetBehaviour(), kAiAttack);
  EXPECT_TRUE(chara.TestRequestBits(kRequestLockBit)) << "locks on every frame while attacking";
  // Leaving the attack state by hand ends the attack behaviour on the next Act, which falls back
  // to facing with a new time limit.
  chara.SetStateWords(0, 0, 0);
  brain.Act();
  EXPECT_EQ(brain.GetBehaviour(), kAiFaceTarget);
  EXPECT_LE(brain.GetBehaviourLimit(), 60.0f);

  Look();
  chara.SetStateWords(5, 0, 0);
  brain.SetBehaviour(kAiAirRecover);
  chara.ClearRequests();
  brain.Act();
  EXPECT_EQ(brain.GetBehaviour(), kAiAirRecover);
  EXPECT_TRUE(chara.TestRequestBits(kRequestMoveBit));
  // Air recovery is tied to state 5 in the same way: any move out of it, here into a falling jump,
  // returns the brain to facing.
  chara.SetStateWords(4, 3, 0);
  brain.Act();
  EXPECT_EQ(brain.GetBehaviour(), kAiFaceTarget);
}

// ---- the scripted brain ----

TEST_F(ScriptBrain, ConditionsByType) {
  FakeWorld world;
  Use({});
  // Part index 1 carries id 7. Conditions 21 and 22 name the part by id, while SetPartGauge takes
  // the index.
  const Bytes parts = tools::WriteParamBlock({{0, {}}, {7, {}}});
  data->parts = {parts.data(), static_cast<std::uint32_t>(parts.size())};
  chara.BindParts();
  chara.SetPartGauge(1, 10.0f);
  // Both stand at height 50, so they are level with each other while the enemy is 50 above the
  // floor, as the type 20 cases need.
  chara.SetPosition(Vec4(0, 50, 100, 1));
  hero.SetPosition(Vec4(0, 50, 300, 1));

  struct Case {
    AiCondition condition;
    std::function<void()> setup;
    bool expected;
    // Distance and level index are handed to TestCondition, not measured. The defaults of 150 and
    // 3 fall inside the ranges of the type 14 and 15 cases; rows that override them step just
    // outside.
    int distance = 150, levelIndex = 3;
    bool asFollowUp = false;
  };
  const std::function<void()> none = [] {};
  // Type 16 passes only when the entry is tested as a follow-up. Type 17 compares its number with
  // whether a target exists. Type 20 passes when the height lies outside its range: at 50, 10 to
  // 40 passes and 10 to 100 fails. Type 22 is not simply the opposite of 21, since the unknown
  // part 99 fails both. Types with no meaning, 23 and -1, fail.
  const Case cases[] = {
      {{0, 0, 0}, none, true},
      {{1, 0, 0}, none, true},
      {{2, 0, 0}, none, false},
      {{1, 0, 0}, [&] { hero.SetPosition(Vec4(0, 300, 300, 1)); }, false},
      {{2, 0, 0}, [&] { hero.SetPosition(Vec4(0, -300, 300, 1)); }, true},
      {{3, 40, 60}, [&] { chara.SetHitPoints(50.0f); }, true},
      {{3, 51, 100}, [&] { chara.SetHitPoints(50.0f); }, false},
      {{4, 3, 0}, [&] { chara.SetHitSeries(3, 0.0f); }, true},
      {{4, 4, 0}, [&] { chara.SetHitSeries(3, 0.0f); }, false},
      {{5, 0, 0}, [&] { hero.SetStateWords(3, 0, 0); }, true},
      {{5, 0, 0}, none, false},
      {{5, 0, 0}, [&] { Seat(0, nullptr); }, false},
      // Attacking for no longer than the think interval (10 near).
      {{6, 0, 0}, [&] { hero.SetStateWords(3, 0, 0), hero.SetStateTimes(40.0f, 10.0f); }, true},
      {{6, 0, 0}, [&] { hero.SetStateWords(3, 0, 0), hero.SetStateTimes(40.0f, 11.0f); }, false},
      {{7, 0, 0}, none, false},
      {{8, 0, 0}, none, false},
      {{9, 0, 0}, [&] { chara.SetStateWords(5, 0, 0); }, true},
      {{9, 0, 0}, none, false},
      {{10, 0, 0}, [&] { chara.SetShownWord(1); }, true},
      {{11, 0, 0}, [&] { chara.SetShownWord(1); }, false},
      {{11, 0, 0}, [&] { chara.SetShownWord(0); }, true},
      {{12, 2, 0}, [&] { chara.SetElapsedStage(7201.0f); }, true},
      {{12, 2, 0}, [&] { chara.SetElapsedStage(7200.9f); }, false},
      {{14, 100, 200}, none, true},
      {{14, 100, 200}, none, false, 201},
      {{15, 2, 4}, none, true},
      {{15, 2, 4}, none, false, 150, 5},
      {{16, 0, 0}, none, false},
      {{16, 0, 0}, none, true, 150, 3, true},
      {{17, 1, 0}, none, true},
      {{17, 0, 0}, none, false},
      {{17, 0, 0}, [&] { Seat(0, nullptr); }, true},
      // Bearing of the lock-on target: straight ahead is 0 degrees.
      {{18, -10, 10}, none, true},
      {{18, 80, 100}, none, false},
      {{18, 80, 100}, [&] { hero.SetPosition(Vec4(200, 50, 100, 1)); }, true},
      {{18, -100, -80}, [&] { hero.SetPosition(Vec4(-200, 50, 100, 1)); }, true},
      // Behind: 180 degrees, one bound past half a turn.
      {{18, 170, 190}, [&] { hero.SetPosition(Vec4(0, 50, -100, 1)); }, true},
      {{18, -10, 10}, [&] { Seat(0, nullptr); }, false},
      {{19, 1, 0}, [&] { chara.SetStateBit(12); }, true},
      {{19, 0, 0}, [&] { chara.SetStateBit(12); }, false},
      {{19, 0, 0}, none, true},
      // 50 above the floor.
      {{20, 60, 1000}, none, true},
      {{20, 10, 40}, none, true},
      {{20, 10, 100}, none, false},
      {{21, 7, 0}, none, true},
      {{22, 7, 0}, none, false},
      {{21, 7, 0}, [&] { chara.SetPartGauge(1, 0.0f); }, false},
      {{22, 7, 0}, [&] { chara.SetPartGauge(1, 0.0f); }, true},
      {{21, 99, 0}, none, false},
      {{22, 99, 0}, none, false},
      {{23, 0, 0}, none, false},
      {{-1, 0, 0}, none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("condition " + std::to_string(c.condition.type) + " a " + std::to_string(c.condition.a));
    c.setup();
    // Clearing the target makes Look choose again, so a case that empties the party is tested with
    // no target instead of the previous one.
    brain.SetTarget(nullptr);
    Look();
    EXPECT_EQ(brain.TestCondition(c.condition, c.asFollowUp, c.distance, c.levelIndex), c.expected);
    // Everything a case may have touched is restored here, including the seat, so the rows can be
    // read and reordered independently.
    chara.SetHitPoints(100.0f);
    chara.SetHitSeries(0, 100.0f);
    chara.SetStateWords(0, 0, 0);
    chara.SetShownWord(1);
    chara.SetElapsedStage(0.0f);
    chara.ClearStateBit(12);
    chara.SetPartGauge(1, 10.0f);
    hero.SetStateWords(0, 0, 0);
    hero.SetPosition(Vec4(0, 50, 300, 1));
    Seat(0, &hero);
  }
  // The chance: 100 always passes, 0 never.
  for (int i = 0; i < 50; ++i) {
    // Repeated 50 times because a single roll could come out right by luck.
    EXPECT_TRUE(brain.TestCondition({13, 100, 0}, false, 0, 0));
    EXPECT_FALSE(brain.TestCondition({13, 0, 0}, false, 0, 0));
  }
}

TEST_F(ScriptBrain, FollowUpTriggersByType) {
  FakeWorld world;
  chara.SetPosition(Vec4(0, 50, 100, 1));
  struct Case {
    AiCondition trigger;
    std::function<void()> setup;
    // Script steps of one frame run before the check. Type 1 with 10 needs them: after 9 the
    // entry's clock is short, after 10 the trigger fires. Most other types are judged on the spot.
    int steps;
    int expected;  // FindFollowUp: 0 fired, -2 not
  };
  const std::function<void()> none = [] {};
  // Moves the target (or empties the party) and looks again.
  const auto at = [&](float x, float z) {
    // The coordinates are captured by value because the returned function runs after this call has
    // ended.
    return [&, x, z] {
      hero.SetPosition(Vec4(x, 50, z, 1));
      brain.SetTarget(nullptr);
      Look();
    };
  };
  const std::function<void()> noParty = [&] {
    Seat(0, nullptr);
    brain.SetTarget(nullptr);
    Look();
  };
  // From z 100, a hero at z 300 is 200 away and one at z 500 is 400 away, on either side of the
  // 300 that types 2 and 3 use. With no party, type 2 fails, while type 3 passes with 0 and fails
  // with 300. Type 9 passes outside its range, as condition 20 does.
  const Case cases[] = {
      {{1, 10, 0}, none, 9, -2},
      {{1, 10, 0}, none, 10, 0},
      {{2, 300, 0}, at(0, 300), 1, 0},
      {{2, 300, 0}, at(0, 500), 1, -2},
      {{2, 300, 0}, noParty, 1, -2},
      {{3, 300, 0}, at(0, 500), 1, 0},
      {{3, 300, 0}, at(0, 300), 1, -2},
      {{3, 0, 0}, noParty, 1, 0},
      {{3, 300, 0}, noParty, 1, -2},
      {{4, 0, 0}, none, 0, -2},
      {{4, 0, 0}, [&] { chara.GetModel(2, -1)->SetMotionFrame(39.0f); }, 0, 0},
      {{5, 100, 0}, none, 0, 0},
      {{5, 0, 0}, none, 0, -2},
      {{6, 0, 0}, [&] { chara.SetUsesMotionYaw(1); }, 0, 0},
      {{6, 0, 0}, none, 0, -2},
      {{7, 80, 100}, [&] { chara.ReleaseLockOn(); }, 0, 0},
      {{7, -10, 10}, none, 0, 0},
      {{7, 80, 100}, none, 0, -2},
      {{8, 0, 0}, none, 0, 0},
      {{8, 0, 0}, [&] { chara.SetStanceWord(2); }, 0, -2},
      {{9, 60, 1000}, none, 0, 0},
      {{9, 10, 100}, none, 0, -2},
      {{0, 0, 0}, none, 0, -2},
      {{10, 0, 0}, none, 0, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("trigger " + std::to_string(c.trigger.type) + " a " + std::to_string(c.trigger.a) + " steps " +
                 std::to_string(c.steps));
    // The running entry plays row 41 (a 40-frame motion in state 0); the
    // follow-up leads to no entry.
    Use({Entry(1, 41, {{16, 0, 0}}, {{-1, c.trigger, {0, 0, 0}}})});
    hero.SetPosition(Vec4(0, 50, 300, 1));
    Look();
    // Started directly, because the entry's only condition is type 16 and a scan would refuse it.
    // Use has just reset the brain, so the entry's clock begins at 0.
    brain.StartEntry(1);
    ASSERT_EQ(brain.GetCurrentKey(), 1);
    ASSERT_EQ(chara.GetActionNumber(), 41);
    c.setup();
    // Out of state 0 the script step only moves the clocks until a
    // follow-up fires.
    chara.SetStateWords(1, 0, 0);
    for (int i = 0; i < c.steps; ++i) brain.ScriptStep(1.0f);
    EXPECT_EQ(brain.FindFollowUp(), c.expected);
    chara.SetStanceWord(1);
    chara.SetUsesMotionYaw(0);
    Seat(0, &hero);
  }
  // Both triggers of a follow-up must pass; the second is tried only after
  // the first passed.
  Use({Entry(1, 1, {}, {{-1, {5, 100, 0}, {5, 0, 0}}, {-1, {0, 0, 0}, {5, 100, 0}}})});
  Look();
  brain.StartEntry(1);
  // Follow-up 0 passes its first trigger with chance 100 but fails the second with chance 0.
  // Follow-up 1 has a blank first trigger and a second with chance 100, so it fires and its index
  // is returned.
  EXPECT_EQ(brain.FindFollowUp(), 1);
  // Without a running entry there is nothing to follow.
  brain.Reset();
  EXPECT_EQ(brain.FindFollowUp(), -1);
}

class ScriptDecisions : public ScriptBrain {
 protected:
  // 7: idle, always; 1: walk with two follow-ups after a0 and a1 frames to
  // the attack (2) and the walk back (3), both only as follow-ups.
  void UseWalk(int a0, int a1, int next0 = 2) {
    // Entry 7 is written first and has no conditions, so a scan lands on it. Entries 2 and 3 carry
    // condition 16 and can be reached only through the walk's follow-ups.
    Use({Entry(7, 0), Entry(1, 3, {}, {{next0, {1, a0, 0}, {}}, {3, {1, a1, 0}, {}}}), Entry(2, 131, {{16, 0, 0}}),
         Entry(3, 4, {{16, 0, 0}})});
    Look();
    brain.StartEntry(1);
    // Playing the entry's action and setting the behaviour that goes with it are separate steps. A
    // walk action gives the chase behaviour.
    brain.SetBehaviourFromEntry();
    ASSERT_EQ(chara.GetState(), 1);
    ASSERT_EQ(brain.GetBehaviour(), kAiChase);
  }
  // Script steps until the running key changes; its new key.
  int RunUntilChange(int frames) {
    // Stops early once another entry takes over. A return of 1 means the walk was still running
    // when the frames ran out. Look runs each time because ScriptStep does not refresh target or
    // senses.
    for (int i = 0; i < frames && brain.GetCurrentKey() == 1; ++i) {
      Look();
      brain.ScriptStep(1.0f);
    }
    return brain.GetCurrentKey();
  }
};

TEST_F(ScriptDecisions, FollowUpsLeadOnAndTheScanStandsIn) {
  // The clock trace for a trigger at 5: the first four steps leave it at 4 and the walk goes on,
  // then the fifth lets it fire. In the second row the follow-up at 5 wins over the earlier-listed
  // one at 10 because it is ready first.
  const struct {
    const char* name;
    int a0, a1, next0;
    int status;  // set on the body, -1 none
    int key, action, behaviour;
  } cases[] = {
      {"both fire together: the first wins", 5, 5, 2, -1, 2, 131, kAiAttack},
      {"the second fires first", 10, 5, 2, -1, 3, 4, kAiChase},
      {"a next key with no entry: the general scan", 5, 50, 9, -1, 7, 0, kAiFaceTarget},
      {"status 2 blocks follow-ups, not the scan", 5, 50, 2, 2, 7, 0, kAiFaceTarget},
      {"status 3 too", 5, 50, 2, 3, 7, 0, kAiFaceTarget},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseWalk(c.a0, c.a1, c.next0);
    if (c.status >= 0) chara.SetStatus(c.status);
    EXPECT_EQ(RunUntilChange(4), 1) << "nothing fires before its time";
    EXPECT_EQ(RunUntilChange(10), c.key);
    EXPECT_EQ(chara.GetActionNumber(), c.action);
    EXPECT_EQ(brain.GetBehaviour(), c.behaviour);
    // A status left set would block the follow-ups of the next case.
    chara.ClearStatuses();
    chara.SetStateWords(0, 0, 0);
  }
  // Only-as-follow-up entries never come out of the scan.
  UseWalk(5, 5);
  // The two calls differ only in whether the entry is tested as a follow-up, which is what turns
  // refusal into acceptance for condition 16.
  EXPECT_FALSE(brain.CheckEntry(2, true, false, true));
  EXPECT_TRUE(brain.CheckEntry(2, true, true, true));
  EXPECT_EQ(brain.FindFirstEntry(), 7);
}

TEST_F(ScriptDecisions, AnEntryWithoutFiringFollowUpsRunsUntilItsActionIsLeft) {
  Use({Entry(7, 0, {{17, 1, 0}}), Entry(1, 3, {}, {{2, {0, 0, 0}, {0, 0, 0}}})});
  Look();
  brain.StartEntry(1);
  for (int frame = 0; frame < 30; ++frame) {
    brain.Update(1.0f);
    ASSERT_EQ(brain.GetCurrentKey(), 1) << frame;
    EXPECT_EQ(brain.FindFollowUp(), -2) << "type-0 triggers never fire";
    // The body keeps walking: the walk is held by the brain's move request.
    chara.SetStateWords(1, 0, 0);
  }
  // The body returns to neutral (another action): the entry is dropped and
  // the next decision scans all entries.
  chara.PlayActionByIndex(0, 0);
  chara.SetStateWords(0, 0, 0);
  // The body now plays action 0 while the running entry asked for 3. The mismatch drops the entry,
  // and the same update already starts entry 7.
  brain.Update(1.0f);
  EXPECT_EQ(brain.GetCurrentKey(), 7);
}

TEST_F(ScriptDecisions, ChaseEndsWhenTheSecondFollowUpFires) {
  Use({Entry(1, 3, {}, {{-1, {5, 0, 0}, {}}, {-1, {5, 100, 0}, {}}})});
  Look();
  brain.StartEntry(1);
  brain.SetBehaviourFromEntry();
  ASSERT_EQ(brain.GetBehaviour(), kAiChase);
  // The first follow-up has chance 0, so readiness must come from the one at index 1. Act then
  // ends the chase by itself; no script step runs and no new entry is started.
  EXPECT_TRUE(brain.IsFollowUpOneReady());
  brain.Act();
  EXPECT_EQ(brain.GetBehaviour(), kAiFaceTarget);
}

TEST_F(ScriptDecisions, ActionsThatCannotStartAreNotChosen) {
  // Row 20 maps to no state; the appearance pose lets nothing start before
  // its motion ends; part-break reactions (0, 3) to (0, 5) let nothing start.
  Use({Entry(5, 20), Entry(6, 3)});
  Look();
  EXPECT_FALSE(brain.CanStartAction(20));
  // Entry 5 comes first and has no conditions, yet it is passed over because its action cannot
  // start. The scan goes on to the next entry instead of giving up.
  EXPECT_EQ(brain.FindFirstEntry(), 6);
  for (int sub : {3, 4, 5}) {
    chara.SetStateWords(0, sub, 0);
    EXPECT_FALSE(brain.CanStartAction(3)) << sub;
  }
  chara.PlayActionByIndex(41, 0);  // a 40-frame motion
  chara.SetStateWords(0, 6, 0);
  EXPECT_FALSE(brain.CanStartAction(3));
  // Frame 39 is the last of the 40-frame motion and already counts as its end, so the same state
  // now lets the action start.
  chara.GetModel(2, -1)->SetMotionFrame(39.0f);
  EXPECT_TRUE(brain.CanStartAction(3));
}

TEST_F(ScriptDecisions, AirRecoveryIsTriedOncePerSixtyFrames) {
  struct Case {
    float clock, sinceHit;
    bool defeated;
    int chance;
    bool recovers;
    float clockAfter;
  };
  // The clock must be over 60, so 61 tries and 60 does not. A recent hit or no hit points refuses
  // before the try and leaves the clock alone. A failed chance still counts as a try and sets it
  // back to 0, as the last row shows.
  const Case cases[] = {
      {61, 20, false, 100, true, 0},  {60, 20, false, 100, false, 60}, {61, 10, false, 100, false, 61},
      {61, 20, true, 100, false, 61}, {61, 20, false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clock) + " " + std::to_string(c.sinceHit) + " " + std::to_string(c.chance));
    Use({Entry(1, 3)}, c.chance);
    Look();
    brain.StartEntry(1);
    chara.SetHitSeries(0, c.sinceHit);
    chara.SetHitPoints(c.defeated ? 0.0f : 100.0f);
    // The flags are set by hand and Decide is called directly, so the body need not really be in
    // the air or in a reaction.
    brain.SetSense(kAiSenseCanAirDash | kAiSenseReaction);
    brain.SetAirRecoverClock(c.clock);
    chara.ClearRequests();
    brain.Decide();
    EXPECT_EQ(brain.GetAirRecoverClock(), c.clockAfter);
    EXPECT_EQ(brain.GetBehaviour() == kAiAirRecover, c.recovers);
    // A negative entry means that starting the recovery abandoned the running script entry. When
    // no recovery starts, an entry is still current.
    EXPECT_EQ(brain.GetCurrentEntry() < 0, c.recovers);
    chara.SetHitPoints(100.0f);
  }
  // Tried on each frame's decision, the clock restarts at most once per 60
  // frames even when the chance fails.
  Use({Entry(1, 3)}, 0);
  chara.SetHitSeries(0, 100.0f);
  int tries = 0;
  for (int frame = 0; frame < 240; ++frame) {
    brain.SetAirRecoverClock(brain.GetAirRecoverClock() + 1.0f);
    brain.SetSense(kAiSenseCanAirDash | kAiSenseReaction);
    brain.Decide();
    // A clock at exactly 0 after Decide marks a try, since one frame was added just before.
    tries += brain.GetAirRecoverClock() == 0.0f;
  }
  // The clock passes 60 on its 61st frame and restarts, so tries fall on frames 61, 122 and 183;
  // the next would be 244, after the loop ends.
  EXPECT_EQ(tries, 3);

  // A body in its reaction takes no other decision, yet the frame's script
  // step still tries the recovery.
  Use({Entry(1, 3)}, 100);
  Look();
  brain.StartEntry(1);
  chara.SetStateWords(6, 1, 0);
  brain.SetSense(kAiSenseCanAirDash | kAiSenseReaction);
  // Confirms that ordinary decisions are closed to this body, so the recovery below can only come
  // from the separate attempt in ScriptStep.
  ASSERT_FALSE(brain.ReadyToDecide());
  brain.SetAirRecoverClock(61.0f);
  brain.ScriptStep(1.0f);
  EXPECT_EQ(brain.GetBehaviour(), kAiAirRecover);
  EXPECT_EQ(brain.GetAirRecoverClock(), 0.0f);
  EXPECT_LT(brain.GetCurrentEntry(), 0);
}

TEST_F(ScriptBrain, AZeroBlockOnlyFacesItsTarget) {
  // Written with version 100 instead of the usual 101. The load still succeeds, but the brain
  // behaves as if the script were empty, even though entry 1 is in the bytes.
  const Bytes other = WriteScript({Entry(1, 3)}, 0, 100);
  ASSERT_TRUE(LoadAiBlock(&block, other.data(), other.size(), "test"));
  brain.SetScript(&block, 1, true);
  brain.Reset();
  // With an engage distance of 0 the target is always too far to hold, which is why no lock may
  // appear in the loop.
  EXPECT_EQ(brain.GetEngageDistance(), 0.0f);
  const int action = chara.GetActionNumber();
  std::set<int> behaviours;
  for (int frame = 0; frame < 300; ++frame) {
    brain.Update(1.0f);
    behaviours.insert(brain.GetBehaviour());
    EXPECT_FALSE(chara.GetLockOn(nullptr, nullptr)) << frame;
    EXPECT_EQ(brain.GetCurrentEntry(), -1);
  }
  // Compared as a whole set: both behaviours must have occurred within the 300 frames, and no
  // third one.
  EXPECT_EQ(behaviours, (std::set<int>{kAiFaceTarget, kAiPause}));
  EXPECT_EQ(chara.GetActionNumber(), action) << "no action was played";
}

TEST_F(ScriptBrain, ABodyThatCannotThinkIsLeftAlone) {
  Use({Entry(1, 3, {{17, 1, 0}})});
  // Each set-up has a matching undo, so one cause is tested at a time and the final update runs
  // with none in force.
  struct Case {
    const char* name;
    std::function<void()> setup, undo;
  };
  const Case cases[] = {
      {"remote", [&] { brain.SetRemote(1); }, [&] { brain.SetRemote(0); }},
      {"think lock", [&] { chara.SetThinkLock(1); }, [&] { chara.SetThinkLock(0); }},
      {"alternate update", [&] { chara.SetAltUpdateFlag(1); }, [&] { chara.SetAltUpdateFlag(0); }},
      {"no hit points", [&] { chara.SetHitPoints(0.0f); }, [&] { chara.SetHitPoints(100.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    brain.Update(1.0f);
    EXPECT_EQ(brain.GetTarget(), nullptr);
    EXPECT_EQ(brain.GetCurrentEntry(), -1);
    c.undo();
  }
  brain.Update(1.0f);
  // With every block lifted, a single update finds a target and starts the entry, which shows that
  // the earlier inaction came from the blocks and not from the script.
  EXPECT_EQ(brain.GetCurrentKey(), 1);
}

// ---- a small world ----

TEST_F(ScriptBrain, EnemyWalksUpToAPartyMemberAndAttacks) {
  FakeWorld world;
  // Attack within 200; otherwise walk toward a target until it is within 200.
  Use({Entry(10, 131, {{14, 0, 200}}), Entry(1, 3, {{17, 1, 0}}, {{10, {2, 200, 0}, {}}})});
  chara.SetPosition(Vec4(0, 0, 100, 1));
  chara.SetRotation(Vec4(0, kPi, 0, 0));  // facing away
  // The start is about 854 away (300 across, 800 ahead), so the enemy has to turn round and walk
  // before the 200 of the attack entry can be met.
  hero.SetPosition(Vec4(300, 0, 900, 1));
  float previous = Distance();
  bool walked = false;
  int frame = 0;
  for (; frame < 200 && chara.GetState() != 3; ++frame) {
    // One world frame in order: the update runs the brain and the body, the pending position is
    // then committed, and the post pass follows. Distance is read after the commit, so it reflects
    // this frame's movement.
    chara.Update(1.0f);
    chara.CommitPendingPosition();
    chara.PostPass();
    if (chara.GetState() == 1) {
      walked = true;
      EXPECT_LT(Distance(), previous) << frame;
    }
    previous = Distance();
  }
  EXPECT_TRUE(walked);
  ASSERT_EQ(chara.GetState(), 3) << "attacking after " << frame << " frames";
  EXPECT_EQ(chara.GetActionNumber(), 131);
  EXPECT_EQ(brain.GetCurrentKey(), 10);
  EXPECT_EQ(brain.GetBehaviour(), kAiAttack);
  // The attack is decided within 200; the extra 30 allows for the body moving on while it starts.
  EXPECT_LE(Distance(), 230.0f);
  CCast* locked = nullptr;
  EXPECT_TRUE(chara.GetLockOn(&locked, nullptr));
  EXPECT_EQ(locked, &hero);
  // Facing the target.
  EXPECT_NEAR(
      chara.GetRotation()->y,
      std::atan2(hero.GetPosition()->x - chara.GetPosition()->x, hero.GetPosition()->z - chara.GetPosition()->z),
      0.05f);
}

}  // namespace
