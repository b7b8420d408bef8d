// A running attack's timeline, on an attack table written by the character
// data writer: melee sub-hit times and lives, hit shapes, charged power,
// build-up windows, the shot aim cone, hit-stop and impulse events, timed
// windows, hold records, moves to a point, and the motion record's events
// (warps, charge, no-knock-up, fades, flags, gauge snapshots, material modes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "chara/chara_data.h"
#include "chara/chara_tables.h"
#include "chara/character.h"
#include "chara/hit_stop.h"
#include "chara/fake_world.h"
#include "chara/state_fixture.h"
#include "core/name_hash.h"
#include "lib/chara_data_writer.h"
#include "stage/attack.h"
#include "stage/quest_state.h"
#include "stage/shot.h"

namespace {

using chara_test::Bits;
using chara_test::MemoryReady;

class TimelineChara : public CCharacter {
 public:
  void Prepare(const CharaData* data) {
    Init();
    SetCharaData(data);
    maxHitPoints_ = 100.0f;
    parts_[0].current.Set(100.0f);
    attack_ = 50.0f;
    poiseMax_ = 50.0f;
    work_.poiseScale = 1.0f;
    work_.stance = 1;
  }
  void Run(int hit, int sub = 1) {
    hitData_ = &charaData_->attack.hits[hit];
    work_.state = 3;
    work_.subState = sub;
  }
  // The running attack's chain record is of attack kind `kind`.
  void SetRunningKind(int kind) {
    combat_.currentChain = 0;
    combat_.chains[0].kind = kind;
    combat_.chains[0].active = 1;
  }
  void SetFrames(float previous, float current) {
    previousMotionFrame_ = previous;
    currentMotionFrame_ = current;
  }
  void SetCharge(int state, int released, float kept, float gauge) {
    chargeState_ = state;
    sm_.releasedChargeLevel = released;
    sm_.keptChargeValue = kept;
    combat_.chargeGauge = gauge;
  }
  void SetSpecial(float v) { specialGauge_ = v; }
  float ImpulseDecay() const { return work_.impulseDecay; }
  bool NoKnockUp() const { return work_.noKnockUp != 0; }
  void LockOnTo(CCast* target) { work_.lockOnTarget = target; }
  void SetAttackEntry(const std::int32_t* entry) { currentAttack_ = entry; }
  void Hold(int button, float timer, int fired) {
    sm_.holdAccumulators[button] = timer;
    combat_.holdFired[button] = fired;
  }
  void ClearRequests() { work_.requestBits = 0; }
};

using Words = std::vector<std::int32_t>;

// A melee entry: start, end, sub-hits, interval, power (tenths), reaction,
// shape range.
Words Melee(float start, float end, int hits, float interval, int power, int firstShape = 0, int lastShape = 0) {
  Words w(28, 0);
  w[3] = Bits(start);
  w[4] = Bits(end);
  w[5] = hits;
  w[6] = Bits(interval);
  w[7] = power;
  w[10] = 2;
  w[14] = Bits(100.0f);  // knock-back z
  w[17] = w[18] = -1;
  w[19] = w[20] = -1;
  w[24] = firstShape;
  w[25] = lastShape;
  return w;
}

Words Shape(int type, float radius, float height, int angle) {
  Words w(22, 0);
  w[3] = type;
  w[4] = -1;
  w[9] = Bits(radius);
  w[10] = Bits(height);
  w[11] = angle;
  w[14] = -1;
  return w;
}

Words Window(int kind, float start, float end, std::vector<float> values) {
  Words w(16, 0);
  w[3] = kind;
  w[4] = Bits(start);
  w[5] = Bits(end);
  for (std::size_t i = 0; i < values.size(); ++i) w[6 + i] = Bits(values[i]);
  return w;
}

Words Shot(int cone, float aimLimit, int first, int last) {
  Words w(45, 0);
  w[3] = Bits(5.0f);
  w[4] = -1;
  w[12] = Bits(1.0f);  // straight ahead
  w[34] = Bits(aimLimit);
  w[37] = cone;
  w[39] = first;
  w[40] = last;
  w[41] = w[42] = -1;
  return w;
}

// A shot entry with its flight and attack, fired at frame 5 from the body
// frame 60 up and 40 ahead at 24 units a frame: flight effect 1, life 40,
// ends on contact, carries its attack, power 12 tenths, two hits re-armed
// every 3 frames, reaction 2, knock (0, 20, 60) x 0.8; projectile 0 and
// burst 0.
Words FlyingShot() {
  Words w = Shot(0, 0.0f, 0, 0);
  w[7] = Bits(60.0f);
  w[8] = Bits(40.0f);
  w[12] = Bits(24.0f);
  w[14] = 1;
  w[15] = Bits(40.0f);
  w[17] = w[18] = 1;
  w[19] = 12;
  w[20] = 2;
  w[21] = Bits(3.0f);
  w[25] = 2;
  w[28] = Bits(20.0f);
  w[29] = Bits(60.0f);
  w[30] = Bits(0.8f);
  w[31] = w[32] = w[33] = -1;
  w[41] = w[42] = 0;
  return w;
}

Words Impulse(float frame, float x, float z, float decay) {
  Words w(8, 0);
  w[3] = Bits(frame);
  w[4] = Bits(x);
  w[6] = Bits(z);
  w[7] = Bits(decay);
  return w;
}

class AttackTimeline : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    data = std::make_unique<CharaData>();
    ClearCharaData(data.get());
    tools::AttackTableSource src;
    // Attack 0: two melee entries (a ball and a sector), a build-up window,
    // an armour window, a not-hittable window, speed factor, two impulses
    // and a hit-stop event.
    tools::HitDataSource a;
    a.lists[kHitDataShapeList] = tools::ListRecords(
        88, {Shape(0, 30.0f, 0.0f, 0), Shape(1, 40.0f, 25.0f, 90), Shape(2, 10.0f, 0.0f, 0)});
    a.lists[kHitDataMeleeList] = tools::ListRecords(
        112, {Melee(10, 19, 2, 5, 20, 0, 0), Melee(30, 30, 1, 0, 10, 1, 1), Melee(40, 41, 1, 0, 10, 7, 9)});
    a.lists[kHitDataTimedWindowList] = tools::ListRecords(
        64, {Window(8, 0, -1, {2.0f, 1.5f, 4.0f}), Window(8, 0, -1, {7.0f, 1.0f, 1.0f}),
             Window(7, 50, 60, {2.0f, 1.0f}), Window(0, 70, 80, {}), Window(4, 90, 95, {0.5f})});
    a.lists[kHitDataImpulseList] = tools::ListRecords(32, {Impulse(10, 0, 8, 0.9f), Impulse(20, 0, 4, 0.5f)});
    a.lists[kHitDataHitStopList] = tools::ListRecords(24, {{0, 0, 0, Bits(10.0f), Bits(16.0f), Bits(0.1f)}});
    src.hits.push_back(a);
    // Attack 1: shots toward a locked-on target, with a wide and a narrow
    // cone, and one whose projectile range is negative.
    tools::HitDataSource b;
    b.lists[kHitDataProjectileList] = tools::ListRecords(60, {Words(15, 0)});
    b.lists[kHitDataShotEntryList] = tools::ListRecords(
        180, {Shot(45, 0.0f, 0, 0), Shot(20, 0.0f, 0, 0), Shot(45, 0.0f, -1, 0)});
    src.hits.push_back(b);
    // Attack 2: a move to a point ahead of itself at frame 10, a move to the
    // target snapped to the ground at 30, a hold record of the attack's own
    // button. Attack 3: a hold record that does not keep the motion in step.
    tools::HitDataSource c;
    c.lists[kHitDataTimedWindowList] = tools::ListRecords(
        64, {Window(6, 10, 20, {0.0f, 0.0f, 0.0f, 100.0f, 0.0f}), Window(6, 30, 40, {1.0f, 0.0f, 0.0f, 0.0f, 1.0f})});
    c.lists[kHitDataHoldList] = tools::ListRecords(36, {{0, 0, 0, Bits(5.0f), Bits(25.0f), Bits(12.0f), 4, 0, 0}});
    src.hits.push_back(c);
    tools::HitDataSource d;
    d.lists[kHitDataHoldList] = tools::ListRecords(36, {{0, 0, 0, Bits(5.0f), Bits(25.0f), Bits(12.0f), 2, 1, 0}});
    src.hits.push_back(d);
    // Attack 4: sub-hit counts from the data far past what a pass can walk,
    // one entry's hits a hair apart, the other's all at one time.
    tools::HitDataSource e;
    e.lists[kHitDataShapeList] = tools::ListRecords(88, {Shape(0, 30.0f, 0.0f, 0)});
    e.lists[kHitDataMeleeList] = tools::ListRecords(
        112, {Melee(5, 6, 100000000, 1e-4f, 10), Melee(20, 21, 0x7fffffff, 0.0f, 10), Melee(30, 31, 3, 2.0f, 10)});
    src.hits.push_back(e);
    // Attack 5: hit conditions. Each record's end is the start of the first
    // kind-4 record from it on (the loader's rule): indices 0-5 want a target
    // named "en01_00", index 5 also the attacker at full hit points.
    tools::HitDataSource f;
    f.lists[kHitDataChainList] = tools::ListRecords(
        36, {{0, 0, 0, 2, 2, 1, static_cast<std::int32_t>(NameHash("en01_00")), 0, 0}, {8, 0, 5, -1, 4, 0, 0, 0, 0}});
    src.hits.push_back(f);
    // Attack 6: a shot that flies, a capsule projectile, a burst of 80.
    tools::HitDataSource g;
    Words projectile(15, 0), burst(34, 0);
    projectile[3] = 2;
    projectile[4] = Bits(20.0f);
    projectile[5] = Bits(40.0f);
    projectile[11] = Bits(30.0f);
    burst[3] = 72;
    burst[4] = 1;
    burst[5] = Bits(20.0f);
    burst[6] = 5;
    burst[7] = 1;
    burst[23] = Bits(80.0f);
    g.lists[kHitDataProjectileList] = tools::ListRecords(60, {projectile});
    g.lists[kHitDataSecondShotList] = tools::ListRecords(136, {burst});
    g.lists[kHitDataShotEntryList] = tools::ListRecords(180, {FlyingShot()});
    src.hits.push_back(g);
    bytes = tools::WriteAttackTable(src);
    ASSERT_TRUE(LoadAttackTable(&data->attack, bytes.data(), bytes.size(), "test"));
    chara.Prepare(data.get());
    chara.Run(0);
  }
  void TearDown() override {
    chara.Release();
    ResetHitStop();
    SetOnlineFlag(false);
  }

  std::unique_ptr<CharaData> data;
  Bytes bytes;
  TimelineChara chara;
};

TEST_F(AttackTimeline, MeleeSubHitsTheirLivesAndShapes) {
  struct Case {
    float previous, current;
    int entry;
    bool spawned;
    float life;
  };
  // Entry 0: sub-hits at 10 and 15, each (19 + 1 - 10) / 2 frames long.
  // Entry 1: one sub-hit at 30 ending at 31, so a late frame still gives 1.
  const Case cases[] = {{9.5f, 10.5f, 0, true, 4.5f},
                        {14.0f, 15.5f, 0, true, 4.5f},
                        {11.0f, 14.0f, 0, false, 0.0f},
                        {29.95f, 30.95f, 1, true, 1.0f},
                        {10.0f, 10.0f, 0, true, 5.0f}};
  for (const Case& c : cases) {
    chara.Prepare(data.get());
    chara.Run(0);
    chara.SetFrames(c.previous, c.current);
    chara.SpawnMeleeAttacks();
    const CAtkObj* o = chara.GetObjectHandle(10 + c.entry);
    ASSERT_EQ(o != nullptr, c.spawned) << c.previous;
    if (!o) continue;
    EXPECT_FLOAT_EQ(o->GetLife(), c.life) << c.previous;
    EXPECT_EQ(o->GetActionId(), 1);  // the sub-state of the attack
  }
  // Shapes: a ball's height is its radius; a sector's angle is in radians
  // and its height the record's.
  chara.SetFrames(9.5f, 10.5f);
  chara.SpawnMeleeAttacks();
  const CAtkObj* ball = chara.GetObjectHandle(10);
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->GetShapeKind(), 0);
  EXPECT_FLOAT_EQ(ball->GetBodyHeight(), 30.0f);
  chara.SetFrames(29.5f, 30.5f);
  chara.SpawnMeleeAttacks();
  const CAtkObj* sector = chara.GetObjectHandle(11);
  ASSERT_NE(sector, nullptr);
  EXPECT_EQ(sector->GetShapeKind(), 2);
  EXPECT_NEAR(sector->GetFanAngle(), 1.5707963f, 1e-6f);
  EXPECT_FLOAT_EQ(sector->GetBodyHeight(), 25.0f);
  // A shape range past the records picks nothing: no attack.
  chara.SetFrames(39.5f, 40.5f);
  chara.SpawnMeleeAttacks();
  EXPECT_EQ(chara.GetObjectHandle(12), nullptr);
}

// A pass walks only the sub-hits of its frame window, and never spawns more
// than the attack pool holds.
TEST_F(AttackTimeline, HugeSubHitCountsSpawnOnlyTheWindowsHits) {
  auto live = [&] {
    int n = 0;
    for (int i = 0; i < CCharacter::kAttackCapacity; ++i)
      if (const CAtkObj* o = chara.GetAtkCtrl().GetPoolEntry(i); o && o->IsAlive()) ++n;
    return n;
  };
  struct Case {
    float previous, current;
    int entry;
    int spawned;
  };
  // Entry 0: 5000 sub-hits fall in [5, 5.5), capped at the pool. Entry 1:
  // every sub-hit at 20, capped likewise. Entry 2: sub-hits at 30, 32, 34; a
  // window over the second only spawns one.
  const Case cases[] = {{5.0f, 5.5f, 0, CCharacter::kAttackCapacity},
                        {19.5f, 20.5f, 1, CCharacter::kAttackCapacity},
                        {31.5f, 32.5f, 2, 1},
                        {40.0f, 41.0f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    chara.Prepare(data.get());
    chara.Run(4);
    chara.SetFrames(c.previous, c.current);
    chara.SpawnMeleeAttacks();
    EXPECT_EQ(live(), c.spawned);
  }
}

TEST_F(AttackTimeline, HitConditionsOfAnAttacksTableAgainstItsTarget) {
  TimelineChara grunt, other;
  grunt.Prepare(data.get());
  other.Prepare(data.get());
  grunt.SetCharaHash(NameHash("en01_00"));
  other.SetCharaHash(NameHash("n00"));
  const void* table = &data->attack.hits[5];
  const struct {
    std::int32_t index;
    const CCharacter* target;
    float hp;
    bool accepted;
  } cases[] = {
      {1, &grunt, 100.0f, true}, {1, &other, 100.0f, false}, {1, nullptr, 100.0f, true}, {3, &other, 100.0f, false},
      {6, &other, 50.0f, true},  {5, &grunt, 99.0f, false},  {5, &grunt, 100.0f, true},  {5, &other, 100.0f, false},
  };
  for (const auto& c : cases) {
    chara.SetHitPoints(c.hp);
    EXPECT_EQ(chara.HitConditionAccepts(table, c.index, c.target), c.accepted) << c.index << " " << c.hp;
  }
  // No table, or one without conditions, accepts every hit.
  EXPECT_TRUE(chara.HitConditionAccepts(nullptr, 1, &other));
  EXPECT_TRUE(chara.HitConditionAccepts(&data->attack.hits[0], 1, &other));
  grunt.Release();
  other.Release();
}

// Condition code 15: a skill attack (kind 4 or 5 of the chain) is running.
TEST_F(AttackTimeline, ConditionFifteenIsARunningSkill) {
  for (const auto& [kind, running, holds] :
       {std::tuple{4, true, true}, std::tuple{5, true, true}, std::tuple{0, true, false}, std::tuple{3, true, false},
        std::tuple{4, false, false}}) {
    chara.Prepare(data.get());
    if (running) chara.Run(0);
    chara.SetRunningKind(kind);
    EXPECT_EQ(chara.EvalConditionCode(15, -1), holds) << kind << " " << running;
  }
}

TEST_F(AttackTimeline, PowerChargeAndBuildUp) {
  struct Case {
    int state, released;
    float kept, gauge, factor;
  };
  const Case cases[] = {{0, 0, 0.0f, 0.0f, 1.0f},     {3, 3, 250.0f, 0.0f, 2.4f}, {3, 3, 50.0f, 0.0f, 0.5f},
                        {3, 0, 999.0f, 320.0f, 3.6f}, {3, 4, 400.0f, 0.0f, 4.8f}, {2, 3, 400.0f, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    chara.Prepare(data.get());
    chara.Run(0);
    chara.SetCharge(c.state, c.released, c.kept, c.gauge);
    EXPECT_FLOAT_EQ(chara.GetChargeFactor(), c.factor) << c.kept;
    CAtkObj* o = nullptr;
    chara.SetFrames(20.0f, 21.0f);
    chara.SpawnMeleeAttack(1, 0, 5.0f, -1, &o);
    ASSERT_NE(o, nullptr);
    // Attack 50 x power 20 / 10 x the charge factor.
    EXPECT_FLOAT_EQ(o->GetPower(), 100.0f * c.factor);
    // Build-up: status 2 gets 1.5 per level (the power 20) + 4; the window
    // for status 7 is skipped.
    EXPECT_FLOAT_EQ(o->GetStatusValues()[2], 34.0f);
    EXPECT_EQ(o->GetHitsLeft(), 2);
  }
}

TEST_F(AttackTimeline, ShotAimCone) {
  chara.Run(1);
  CCast target;
  target.Init();
  const float a = 30.0f * 3.1415927f / 180.0f;
  target.SetPosition(Vec4(1000.0f * std::sin(a), 0.0f, 1000.0f * std::cos(a), 1.0f));
  chara.LockOnTo(&target);
  Vec4 origin, d;
  ASSERT_TRUE(chara.GetShotOrigin(0, &origin, &d));
  EXPECT_NEAR(d.x, std::sin(a), 1e-4f);
  EXPECT_NEAR(d.z, std::cos(a), 1e-4f);
  ASSERT_TRUE(chara.GetShotOrigin(1, &origin, &d));
  EXPECT_NEAR(d.x, 0.0f, 1e-6f);
  EXPECT_NEAR(d.z, 1.0f, 1e-6f);
  EXPECT_FALSE(chara.GetShotOrigin(9, &origin, &d));
  // The shot pass fires nothing for a negative projectile range and stays
  // within the lists; the pool itself is not started here.
  chara.SetFrames(4.5f, 5.5f);
  chara.FireDueShots();
  chara.FireShot(7, -1);
  target.Release();
}

// The shot pass hands a due shot to the stage's pool, which flies it with
// the entry's flight, attack values, projectile shape and burst.
TEST_F(AttackTimeline, ADueShotFliesFromThePoolWithItsEntrysValues) {
  ASSERT_TRUE(ShotPoolAlloc());
  chara.SetPosition(Vec4(100.0f, 0.0f, 0.0f, 1.0f));
  chara.Run(6, 2);
  chara.SetFrames(4.5f, 5.5f);
  chara.FireDueShots();
  ASSERT_EQ(GetLiveShotCount(), 1);
  const ShotRecord& s = GetShotPool()[0];
  EXPECT_EQ(s.owner, &chara);
  EXPECT_FLOAT_EQ(s.position.x, 100.0f);
  EXPECT_FLOAT_EQ(s.position.y, 60.0f);
  EXPECT_FLOAT_EQ(s.position.z, 40.0f);
  EXPECT_FLOAT_EQ(s.velocity.z, 24.0f) << "the direction's length is the speed";
  EXPECT_FLOAT_EQ(s.life, 40.0f);
  EXPECT_EQ(s.effectKey, 1);
  EXPECT_EQ(s.values.basePower, 12);
  EXPECT_EQ(s.values.hitsLeft, 2);
  EXPECT_FLOAT_EQ(s.values.rearmInterval, 3.0f);
  EXPECT_EQ(s.values.reactionKind, 2);
  EXPECT_EQ(s.values.actionId, 2) << "the attack kind of sub-state 2";
  EXPECT_FLOAT_EQ(s.values.knockVector.z, 60.0f);
  EXPECT_FLOAT_EQ(s.values.knockValue, 0.8f);
  EXPECT_EQ(s.hitTag, -1);
  EXPECT_FLOAT_EQ(s.powerScale, chara.GetAttackPower(2));
  EXPECT_EQ(s.shape.kind, 2);
  EXPECT_FLOAT_EQ(s.shape.hitRadius, 40.0f);
  EXPECT_FLOAT_EQ(s.shape.offsetB.z, 30.0f);
  ASSERT_EQ(s.hasBurst, 1);
  EXPECT_EQ(s.burst.effectKey, 72);
  EXPECT_FLOAT_EQ(s.burst.life, 20.0f);
  EXPECT_FLOAT_EQ(s.burst.hitRadius, 80.0f);
  ASSERT_NE(s.attack, nullptr) << "the flight carries its attack";
  EXPECT_FLOAT_EQ(s.attack->GetPower(), 12 * 0.1f * chara.GetAttackPower(2));
  ShotPoolUpdate(1.0f);
  EXPECT_FLOAT_EQ(s.position.z, 64.0f);
  EXPECT_FLOAT_EQ(s.attack->GetPosition()->z, 64.0f);
  // The shot is fired once: the next frames do not reach its time again.
  chara.SetFrames(5.5f, 6.5f);
  chara.FireDueShots();
  EXPECT_EQ(GetLiveShotCount(), 1);
  ShotPoolFree();
}

TEST_F(AttackTimeline, PointEventsAndWindows) {
  // Two impulses: the first reached, the second ahead sets it again with
  // decay 0.
  chara.SetFrames(9.5f, 10.5f);
  chara.ApplyImpulseEvents();
  EXPECT_FLOAT_EQ(chara.GetImpulse().z, 8.0f);
  EXPECT_FLOAT_EQ(chara.ImpulseDecay(), 0.0f);
  // The hit-stop event starts the hit-stop offline only.
  SetOnlineFlag(true);
  chara.StartHitStopEvents();
  EXPECT_FALSE(IsHitStopActive());
  SetOnlineFlag(false);
  chara.StartHitStopEvents();
  EXPECT_TRUE(IsHitStopActive());
  EXPECT_TRUE(IsHitStopExcluded(&chara));
  // Windows: armour 2 between 50 and 60, not hittable 70-80, speed 0.5.
  struct Case {
    float frame;
    int armour;
    bool notHittable;
    float speed;
  };
  const Case cases[] = {
      {55.0f, 2, false, 1.0f}, {75.0f, 0, true, 1.0f}, {92.0f, 0, false, 0.5f}, {5.0f, 0, false, 1.0f}};
  for (const Case& c : cases) {
    chara.SetFrames(c.frame - 1.0f, c.frame);
    chara.UpdateHoldInputs();
    EXPECT_EQ(chara.GetArmourCode(), c.armour) << c.frame;
    EXPECT_EQ(chara.IsNotHittable(1), c.notHittable) << c.frame;
    EXPECT_FLOAT_EQ(chara.GetSpeedFactorWindow(), c.speed) << c.frame;
  }
  // Outside the attack state no window applies.
  chara.Prepare(data.get());
  chara.SetFrames(74.0f, 75.0f);
  EXPECT_FALSE(chara.FindWindow(0));
}

TEST_F(AttackTimeline, HoldRecords) {
  EXPECT_FLOAT_EQ(chara.GetHoldRecordValue(), 99999.0f);
  chara.Run(2);
  EXPECT_FLOAT_EQ(chara.GetHoldRecordValue(), 12.0f);
  // Entering an attack takes the record's threshold instead of 80 frames.
  chara.ChangeState(3, 1, nullptr, -1, 0);
  EXPECT_FLOAT_EQ(chara.GetStateMachineWords().holdThreshold, 12.0f);

  // Where the motion jumps for the running hold: the record's end for a
  // fired hold of the attack's own button, else nowhere.
  struct Case {
    int attack;
    std::int32_t inputKind;
    int button;
    float timer;
    int fired;
    std::uint32_t request;
    float previous;
    float expected;
  };
  const Case cases[] = {
      {2, 2, 0, 20.0f, 1, 0, 14.0f, 25.0f},  // input kind 2 holds the first button
      {2, 2, 0, 20.0f, 0, 0, 14.0f, -1.0f},  // not fired yet
      {2, 3, 0, 20.0f, 1, 0, 14.0f, -1.0f},  // input kind 3 holds the second button
      {2, 3, 1, 20.0f, 1, 0, 14.0f, 25.0f},   {2, 2, 0, 0.0f, 1, 0, 4.5f, -1.0f},  // not held, no hold request
      {2, 2, 0, 0.0f, 1, 0x40, 4.5f, 25.0f},   // held by the request entering the window
      {2, 2, 0, 0.0f, 1, 0x40, 14.0f, -1.0f},  // the request comes after the window opened
      {3, 2, 0, 20.0f, 1, 0, 14.0f, -1.0f},    // the record does not keep the motion in step
  };
  for (const Case& c : cases) {
    chara.Prepare(data.get());
    chara.Run(c.attack);
    const std::int32_t entry[2] = {c.inputKind, 0};
    chara.SetAttackEntry(entry);
    chara.Hold(c.button, c.timer, c.fired);
    chara.ClearRequests();
    chara.SetRequestBits(c.request);
    chara.SetFrames(c.previous, c.previous + 1.0f);
    EXPECT_FLOAT_EQ(chara.GetHoldEndFrame(1.0f), c.expected) << c.attack << " " << c.inputKind << " " << c.button;
    chara.SetAttackEntry(nullptr);
  }
  EXPECT_FLOAT_EQ(chara.GetHoldEndFrame(1.0f), -1.0f);
}

TEST_F(AttackTimeline, MoveToPointWindow) {
  chara.Run(2);
  chara.SetPosition(Vec4(10, 0, 20, 1));
  Vec4 point, offset;
  chara.SetFrames(11.0f, 12.0f);
  EXPECT_FALSE(chara.GetMoveToPointWindow(&point, &offset));  // only the frame the window opens
  chara.SetFrames(9.5f, 10.5f);
  ASSERT_TRUE(chara.GetMoveToPointWindow(&point, &offset));
  EXPECT_FLOAT_EQ(point.z, 20.0f);
  EXPECT_FLOAT_EQ(offset.z, 100.0f);
  // The hold-input step moves the character there (no field: the open ground).
  chara.UpdateHoldInputs();
  EXPECT_FLOAT_EQ(chara.GetPosition()->z, 120.0f);

  // Toward the target: on the ground below it, or at y = 0 without a stage.
  CCast target;
  target.Init();
  target.SetPosition(Vec4(600, 80, 500, 1));
  chara.LockOnTo(&target);
  chara.SetFrames(29.5f, 30.5f);
  ASSERT_TRUE(chara.GetMoveToPointWindow(&point, &offset));
  EXPECT_FLOAT_EQ(point.x, 600.0f);
  EXPECT_FLOAT_EQ(point.y, 0.0f);
  {
    chara_test::FakeWorld world;
    ASSERT_TRUE(chara.GetMoveToPointWindow(&point, &offset));
    EXPECT_FLOAT_EQ(point.y, 4.0f);  // the step of the first lane
  }
  chara.LockOnTo(nullptr);
  ASSERT_TRUE(chara.GetMoveToPointWindow(&point, &offset));
  EXPECT_FLOAT_EQ(point.x, chara.GetPosition()->x);  // no target: its own place
  // Only while attacking.
  chara.Prepare(data.get());
  chara.SetFrames(29.5f, 30.5f);
  EXPECT_FALSE(chara.GetMoveToPointWindow(&point, &offset));
  target.Release();
}

// The motion record's lists in an image of their own.
struct MotionRecord {
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(16, 0);
  ActionEventRecord record{};
  void Put(int list, std::size_t size, const std::vector<Words>& records) {
    record.lists[list].count = static_cast<std::int32_t>(records.size());
    record.lists[list].entries.offset = static_cast<std::uint32_t>(image.size());
    for (const Words& w : records) {
      std::vector<std::uint8_t> r(size, 0);
      std::memcpy(r.data(), w.data(), std::min(size, w.size() * 4));
      image.insert(image.end(), r.begin(), r.end());
    }
  }
};

TEST_F(AttackTimeline, MotionRecordWarpsChargeAndNoKnockUp) {
  MotionRecord m;
  m.Put(kActionWarpList, 28, {{0, Bits(5.0f), 1, 0, 0, 100, 1}, {0, Bits(8.0f), 2, 0, 0, 50, 0}, {0, Bits(9.0f), 0}});
  m.Put(kActionChargeLevelList, 28, {{0, Bits(2.0f), Bits(2.0f), Bits(2.0f), Bits(2.0f), Bits(2.0f), Bits(2.0f)}});
  m.Put(kActionNoKnockUpList, 12, {{0, Bits(3.0f), Bits(6.0f)}});
  chara.SetActionRecord(&m.record, ActionImage{m.image.data(), m.image.size()});
  chara.SetPosition(Vec4(10, 0, 20, 1));
  // Mode 1 without a lock-on target stays put but saves the position.
  chara.SetFrames(4.5f, 5.5f);
  chara.RunWarpEvents();
  EXPECT_FLOAT_EQ(chara.GetPosition()->z, 20.0f);
  chara.UpdateNoKnockUpWindow();
  EXPECT_TRUE(chara.NoKnockUp());
  chara.SetFrames(7.5f, 8.5f);
  chara.RunWarpEvents();  // mode 2: 50 ahead
  EXPECT_FLOAT_EQ(chara.GetPosition()->z, 70.0f);
  chara.UpdateNoKnockUpWindow();
  EXPECT_FALSE(chara.NoKnockUp());
  chara.SetFrames(8.5f, 9.5f);
  chara.RunWarpEvents();  // mode 0: back to the saved position
  EXPECT_FLOAT_EQ(chara.GetPosition()->z, 20.0f);
  // The charge level rises every 2 frames and stops at 5.
  for (int i = 0; i < 20; ++i) chara.UpdateCharge(1.0f);
  EXPECT_EQ(chara.GetChargeLevel(), 5);
}

TEST_F(AttackTimeline, MotionRecordFadesFlagsSnapshotsAndMaterial) {
  MotionRecord m;
  // A fade in at 5 whose end is already reached, a fade out at 10 ending at
  // 20, one that never fires.
  m.Put(kActionFadeList, 16,
        {{0, 1, Bits(5.0f), Bits(5.0f)}, {0, 0, Bits(10.0f), Bits(20.0f)}, {0, 1, Bits(-1.0f), 0}});
  m.Put(kActionFlagList, 20, {{0, 1, Bits(3.0f), 0, 1}, {0, 0, Bits(6.0f), 0, 0}});
  m.Put(kActionGaugeSnapshotList, 60, {{0, Bits(3.0f)}, {0, Bits(3.2f)}});
  m.Put(kActionMaterialList, 16, {{0, Bits(4.0f), 0, 4}});
  chara.SetActionRecord(&m.record, ActionImage{m.image.data(), m.image.size()});

  chara.SetSpecial(40.0f);
  chara.SetFrames(2.5f, 3.5f);
  chara.RunFadeAndFlagEvents();
  EXPECT_TRUE(chara.TestFlagB(8));
  EXPECT_TRUE(chara.TestFlagB(9));
  chara.TakeGaugeSnapshot();
  float gauge = 0.0f;
  const void* snapshot = chara.GetGaugeSnapshot(&gauge);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(static_cast<const std::uint8_t*>(snapshot),
            m.image.data() + m.record.lists[kActionGaugeSnapshotList].entries.offset + 60);
  EXPECT_FLOAT_EQ(gauge, 40.0f);

  chara.SetFrames(4.5f, 5.5f);
  chara.RunFadeAndFlagEvents();
  ASSERT_TRUE(chara.IsGlowActive());
  chara.UpdateGlow();
  chara.UpdateGlow();
  EXPECT_FLOAT_EQ(chara.GetGlowValue(), 1.0f);  // over two frames
  chara.TakeGaugeSnapshot();
  EXPECT_EQ(chara.GetGaugeSnapshot(&gauge), nullptr);
  EXPECT_FLOAT_EQ(gauge, 0.0f);

  chara.SetFrames(5.5f, 6.5f);
  chara.RunFadeAndFlagEvents();
  EXPECT_TRUE(chara.TestFlagB(8));  // set-8 only ever sets
  EXPECT_FALSE(chara.TestFlagB(9));

  chara.SetFrames(9.5f, 10.5f);
  chara.RunFadeAndFlagEvents();  // fade out over 20 - 10.5 frames
  for (int i = 0; i < 9; ++i) chara.UpdateGlow();
  EXPECT_GT(chara.GetGlowValue(), 0.0f);
  chara.UpdateGlow();
  EXPECT_FLOAT_EQ(chara.GetGlowValue(), 0.0f);
  EXPECT_FALSE(chara.IsGlowActive());

  chara.SetFrames(3.5f, 4.5f);
  chara.RunMaterialEvents();
  EXPECT_EQ(chara.GetFadeMode(), 2);  // mode 4 fades the model in
}

TEST_F(AttackTimeline, ChargeRates) {
  struct Case {
    float rate;
    int before;
    float special;
    int state;
    float gauge, specialAfter;
  };
  const Case cases[] = {
      {150.0f, 0, 80.0f, 3, 0.0f, 80.0f},  // above 100: full, the gauge does not rise
      {150.0f, 2, 80.0f, 3, 0.0f, 0.0f},   // charging to full empties the special gauge
      {-1.0f, 0, 10.0f, 1, 30.0f, 10.0f},  // 30 even over a lower special gauge
      {20.0f, 0, 50.0f, 2, 20.0f, 50.0f},  // rises by rate x step up to the special gauge
      {80.0f, 0, 50.0f, 2, 50.0f, 50.0f},
  };
  for (const Case& c : cases) {
    MotionRecord m;
    m.Put(kActionChargeRateList, 8, {{0, Bits(c.rate)}});
    chara.Prepare(data.get());
    chara.SetActionRecord(&m.record, ActionImage{m.image.data(), m.image.size()});
    chara.SetCharge(c.before, 0, 0.0f, 0.0f);
    chara.SetSpecial(c.special);
    chara.UpdateCharge(1.0f);
    EXPECT_EQ(chara.GetChargeState(), c.state) << c.rate;
    EXPECT_FLOAT_EQ(chara.GetChargeGauge(), c.gauge) << c.rate;
    EXPECT_FLOAT_EQ(chara.GetSpecialGauge(), c.specialAfter) << c.rate;
  }
  // Leaving a charging action empties the gauges.
  MotionRecord none;
  chara.SetActionRecord(&none.record, ActionImage{none.image.data(), none.image.size()});
  chara.SetCharge(2, 0, 10.0f, 40.0f);
  chara.SetSpecial(60.0f);
  chara.UpdateCharge(1.0f);
  EXPECT_EQ(chara.GetChargeState(), 0);
  EXPECT_FLOAT_EQ(chara.GetSpecialGauge(), 0.0f);
  EXPECT_FLOAT_EQ(chara.GetChargeGauge(), 0.0f);
}

}  // namespace
