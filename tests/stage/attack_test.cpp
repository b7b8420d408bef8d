// Attack objects and their controller (spawn, pool, modes, combo and damage
// caps, drain, the hit callback), the damage record and the slow motion.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "stage/attack.h"
#include "stage/cast_list.h"
#include "stage/damage_ctrl.h"
#include "stage/slow_motion.h"
#include "stage/stage_fixture.h"

namespace {

// Tests how attacks are spawned, aged, offered to targets and accounted for, using fake bodies in
// place of characters. This builder gives a plain sphere attack in which every optional effect is
// switched off, so a test changes just the fields it is about. The controller owns a fixed pool of
// attack objects; its update ages them, and the pass over the cast list then offers the live ones
// to the registered targets. Accepted hits flow back into the controller's combo, value and damage
// totals. The damage record and slow motion are driven directly, without the pass.
AttackParams Sphere(float radius, float life, std::int32_t mode, std::int32_t hits) {
  AttackParams p;
  p.shapeKind = 0;
  p.radius = p.radiusFactor = radius;
  p.fanAngle = p.height = 0;
  p.position = Vec4(0, 60, 0, 0);
  p.actionId = 3;
  p.reserved = -1;
  p.reactionKind = p.fromOwner = 0;
  p.mode = mode;
  p.flags = 0;
  p.power = p.power2 = p.power3 = 10;
  p.critRate = 0;
  for (float& v : p.statusValues) v = 0;
  p.knockValue = 0;
  p.knockRelative = p.knockKind = 0;
  p.value = 1.5f;
  p.blurDuration = 0;
  p.blurValue2 = p.blurValue4 = 0;
  p.blurStrength = 0;
  p.life = life;
  p.dealtValue = p.takenValue1 = p.takenValue2 = 0;
  p.hitsLeft = hits;
  p.hitEffect1 = p.hitEffect2 = -1;
  p.hitSound = nullptr;
  p.hitSoundSet = nullptr;
  p.hitTag = 0;
  p.conditionIndex = -1;
  p.conditionTable = nullptr;
  p.boneA = p.boneB = 0;
  return p;
}

// Sets up one player-owned controller with a pool of 20 and a combo window of 90 frames. The
// members are destroyed after TearDown, ctrl before owner, so the owner pointers inside ctrl never
// outlive the body they point to.
class Attacks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StageMemoryReady());
    SetFrameStep(1.0f);
    ASSERT_TRUE(InitCastLists(128, 128));
    owner.SetPosition(Vec4(0, 0, 0, 0));
    ASSERT_TRUE(ctrl.Init(20));
    ctrl.SetOwner(&owner);
    ctrl.SetOwnerCharacter(&owner);
    ctrl.SetComboWindow(90.0f);
  }
  void TearDown() override { ReleaseCastLists(); }

  // The attack pass of one frame over the targets.
  void Frame(std::initializer_list<FakeBody*> targets) {
    MakeDrawCopy();
    for (FakeBody* t : targets) {
      t->SetShapeKind(0);
      RegisterLiveCast(t);
    }
    // Attacks age before they are offered. An attack of life 1 is thus already at 0 in its first
    // pass and still hits, and the following update kills it before the next pass.
    ctrl.Update(1.0f);
    GetCastList(0)->AttackPass();
  }

  FakeBody owner{kCastPlayer};
  CAtkCtrl ctrl;
};

TEST_F(Attacks, PoolRefusesWhenFullAndFreesDeadEntriesAtTheNextUpdate) {
  std::vector<CAtkObj*> spawned;
  for (int i = 0; i < 20; ++i) {
    CAtkObj* o = nullptr;
    ASSERT_TRUE(ctrl.Spawn(Sphere(10, i == 0 ? 1.0f : 50.0f, kAttackCounted, 1), &o));
    spawned.push_back(o);
  }
  // The pointer starts out non-null so that the clearing can be seen; it is compared but never
  // followed.
  CAtkObj* o = reinterpret_cast<CAtkObj*>(&owner);
  EXPECT_FALSE(ctrl.Spawn(Sphere(10, 5, 1, 1), &o));
  EXPECT_EQ(o, nullptr) << "the out pointer is cleared on failure";
  EXPECT_EQ(spawned[0]->GetKind(), kCastAttack);
  EXPECT_EQ(spawned[0]->GetOwner(), &owner);
  EXPECT_EQ(spawned[0]->GetController(), &ctrl);
  EXPECT_EQ(spawned[0]->GetSerial(), 0u) << "owner kind 0, counter 0";
  EXPECT_EQ(spawned[1]->GetSerial(), 1u);

  // Life 1: offered in the frame it reaches 0, dead the frame after.
  ctrl.Update(1.0f);
  EXPECT_TRUE(spawned[0]->IsAlive());
  ctrl.Update(1.0f);
  EXPECT_FALSE(spawned[0]->IsAlive());
  EXPECT_FALSE(ctrl.Spawn(Sphere(10, 5, 1, 1), nullptr)) << "dead but still listed";
  ctrl.Update(1.0f);
  EXPECT_TRUE(ctrl.Spawn(Sphere(10, 5, 1, 1), &o)) << "freed by the update";
  EXPECT_EQ(o, spawned[0]);
}

TEST_F(Attacks, CountedAndPersistentModesSpendTheirHitsDifferently) {
  FakeBody a(kCastEnemy), b(kCastEnemy);
  CAtkObj* o = nullptr;
  ASSERT_TRUE(ctrl.Spawn(Sphere(30, 10, kAttackCounted, 1), &o));
  Frame({&a, &b});
  EXPECT_EQ(a.hits + b.hits, 1) << "a single counted hit; no second in the same pass";
  EXPECT_FALSE(o->IsAlive());

  ctrl.Reset(true);
  ASSERT_TRUE(ctrl.Spawn(Sphere(30, 10, kAttackPersistent, 0), &o));
  Frame({&a, &b});
  EXPECT_EQ(a.hits + b.hits, 1) << "hitsLeft 0 never hits";

  // The earlier object with no hits left is still around but adds nothing. Three frames over two
  // targets give 6, on top of the 1 from the counted attack.
  ASSERT_TRUE(ctrl.Spawn(Sphere(30, 10, kAttackPersistent, 1), &o));
  for (int f = 0; f < 3; ++f) Frame({&a, &b});
  EXPECT_EQ(a.hits + b.hits, 1 + 6) << "persistent: every target, every frame (the target's record stops repeats)";
  EXPECT_TRUE(o->IsAlive());

  // A refused hit changes nothing on the attacker.
  ctrl.Reset(true);
  a.accept = false;
  ASSERT_TRUE(ctrl.Spawn(Sphere(30, 10, kAttackCounted, 1), &o));
  Frame({&a});
  // A counted attack with one hit would have died had this hit been accepted, so being alive shows
  // that the hit was not spent.
  EXPECT_TRUE(o->IsAlive());
  EXPECT_EQ(ctrl.GetComboCount(), 0u);
}

TEST_F(Attacks, AnObjectIsOfferedUntilItsLifeIsUsedUpAndNotInTheFrameItDies) {
  // The target keeps no record of what hit it, as when its damage record
  // dropped the attack in its own update before the pass: every offer lands.
  for (const auto& [life, offers] : {std::pair{1.0f, 1}, std::pair{1.5f, 1}, std::pair{2.0f, 2}, std::pair{3.5f, 3}}) {
    SCOPED_TRACE(life);
    ctrl.Reset(true);
    FakeBody target(kCastEnemy);
    CAtkObj* o = nullptr;
    ASSERT_TRUE(ctrl.Spawn(Sphere(30, life, kAttackPersistent, 1), &o));
    // Six frames are more than the longest case needs, so each object is dead by the end.
    for (int f = 0; f < 6; ++f) Frame({&target});
    EXPECT_EQ(target.hits, offers);
    EXPECT_FALSE(o->IsAlive());
  }
}

TEST_F(Attacks, HitsCountComboAndValuePerPartAndSaturate) {
  FakeBody target(kCastEnemy, 3);
  target.shapes = 1;
  CAtkObj* o = nullptr;
  ASSERT_TRUE(ctrl.Spawn(Sphere(30, 10, kAttackCounted, 5), &o));
  Frame({&target});
  // Seven has the lowest three bits set, one for each of the target's three parts.
  EXPECT_EQ(target.lastBits, 7);
  EXPECT_EQ(ctrl.GetComboCount(), 3u);
  // The total comes to 9.0, six times the 1.5 that Sphere puts into value, although three parts
  // were hit.
  EXPECT_FLOAT_EQ(ctrl.GetValueTotal(), 6 * 1.5f);
  EXPECT_EQ(o->GetHitsLeft(), 4) << "one counted hit for three parts";

  ctrl.SetComboCount(9998);
  ctrl.AddCombo(3);
  EXPECT_EQ(ctrl.GetComboCount(), 9999u);
  // Plain 32-bit addition of this amount to 9999 would wrap round to 9998, so the limit has to
  // hold against the overflow as well.
  ctrl.AddCombo(0xffffffffu);
  EXPECT_EQ(ctrl.GetComboCount(), 9999u) << "no wrap";
  ctrl.Update(1.0f);
  EXPECT_EQ(ctrl.GetMaxCombo(), 9999u);

  o->AddDamageToOwner(9999990.0f);
  // The sum would be 10000010, past the limit of 9999999. Both the combo's damage and the overall
  // damage stop there.
  o->AddDamageToOwner(20.0f);
  EXPECT_FLOAT_EQ(ctrl.GetComboDamage(), 9999999.0f);
  EXPECT_FLOAT_EQ(ctrl.GetTotalDamage(), 9999999.0f);
}

TEST_F(Attacks, ComboEndsWhenTheWindowRunsOutAndLastDamageLastsOneFrame) {
  ctrl.AddCombo(1);
  ctrl.AddDamage(40);
  // Each hit sets the timer back to 90. After 90 updates it is at 0 and the combo still stands;
  // the update that finds it at 0 ends the combo.
  for (int f = 0; f < 90; ++f) ctrl.Update(1.0f);
  EXPECT_EQ(ctrl.GetComboCount(), 1u) << "90 frames: the timer rests at 0";
  ctrl.AddCombo(1);  // a hit 90 frames later keeps the combo
  EXPECT_EQ(ctrl.GetComboCount(), 2u);
  for (int f = 0; f < 91; ++f) ctrl.Update(1.0f);
  EXPECT_EQ(ctrl.GetComboCount(), 0u) << "91 frames: ended";
  EXPECT_FLOAT_EQ(ctrl.GetLastComboDamage(), 40.0f) << "the ended combo's damage";
  // The combo ends again on this update, now with no damage, and that 0 overwrites the 40. A
  // reader of the last combo's damage therefore has one frame to pick it up.
  ctrl.Update(1.0f);
  EXPECT_FLOAT_EQ(ctrl.GetLastComboDamage(), 0.0f) << "re-ended while the timer rests at 0";
  EXPECT_EQ(ctrl.GetMaxCombo(), 2u);

  ctrl.AddCombo(1);
  ctrl.SetComboHeld(true);
  for (int f = 0; f < 200; ++f) ctrl.Update(1.0f);
  EXPECT_EQ(ctrl.GetComboCount(), 1u) << "a held combo does not run out";

  // Both kinds of reset clear the count, and the partial one is seen to drop the hold too. Only
  // the full one forgets the best combo.
  ctrl.Reset(false);
  EXPECT_EQ(ctrl.GetComboCount(), 0u);
  EXPECT_EQ(ctrl.GetMaxCombo(), 2u) << "a partial reset keeps the best";
  EXPECT_FALSE(ctrl.IsComboHeld());
  ctrl.Reset(true);
  EXPECT_EQ(ctrl.GetMaxCombo(), 0u);
}

TEST_F(Attacks, SerialCounterWrapsAfter65536Spawns) {
  FakeBody enemyOwner(kCastEnemy);
  CAtkCtrl c;
  ASSERT_TRUE(c.Init(1));
  EXPECT_EQ(c.NextSerial(), 0u) << "no owner";
  c.SetOwner(&enemyOwner);
  const std::uint32_t first = c.NextSerial();
  // The owner's kind sits from bit 24 up and the counter below it. An enemy's first serial is
  // therefore 1 << 24 with counter 0, even after the call without an owner.
  EXPECT_EQ(first, 1u << 24);
  // With the first call these make 65536 serials, counters 0 to 65535, so the next one starts
  // over.
  for (int i = 0; i < 65535; ++i) c.NextSerial();
  EXPECT_EQ(c.NextSerial(), first) << "the 65537th serial repeats the first";
}

TEST_F(Attacks, DrainHealsTheOwnerAndTheCallbackSeesTheHit) {
  // The hook lambdas capture nothing and can reach only statics. Those keep their contents if the
  // test is repeated in one process, hence the clearing.
  static std::vector<float> healed;
  static std::vector<const CCast*> reacted;
  static int callbacks;
  healed.clear();
  reacted.clear();
  callbacks = 0;
  StageCharacterHooks hooks;
  hooks.filterCharacter = AnyCharacter;
  hooks.drainPercent = [](CCast*) { return 10.0f; };
  // An amount sent to a gauge other than 0 is stored as -1, which fails the check for 25 below.
  hooks.addGauge = [](CCast*, float amount, std::int32_t gauge) { healed.push_back(gauge == 0 ? amount : -1); };
  hooks.onHitTarget = [](CCast*, CCast* target) { reacted.push_back(target); };
  StageHooksScope scope(hooks);
  ctrl.SetHitCallback([](CCast* o, CCast* t, CAtkObj* a) {
    ++callbacks;
    EXPECT_EQ(o->GetKind(), kCastPlayer);
    EXPECT_EQ(t->GetKind(), kCastEnemy);
    EXPECT_EQ(a->GetKind(), kCastAttack);
  });

  FakeBody target(kCastEnemy), crate(kCastField);
  target.lastDamage = 250;
  // Two counted hits are enough to reach both the enemy and the crate in a single pass.
  ASSERT_TRUE(ctrl.Spawn(Sphere(30, 10, kAttackCounted, 2), nullptr));
  Frame({&target, &crate});
  ASSERT_EQ(healed.size(), 1u) << "a target reporting 0 damage heals nothing";
  EXPECT_NEAR(healed[0], 25.0f, 1e-4) << "10 percent of 250";
  EXPECT_EQ(reacted, (std::vector<const CCast*>{&target})) << "only a character target gets the reaction";
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(crate.hits, 1) << "a field part is still hit";
}

TEST_F(Attacks, HitSoundComesFromTheMaterialTableFirst) {
  const std::int32_t sound[] = {0x30007};
  const std::int32_t materials[] = {0x30009, 0x3000a};
  AttackParams p = Sphere(10, 5, 1, 1);
  CAtkObj* o = nullptr;
  ASSERT_TRUE(ctrl.Spawn(p, &o));
  EXPECT_EQ(o->GetHitSoundId(), -1);
  p.hitSound = sound;
  ASSERT_TRUE(ctrl.Spawn(p, &o));
  EXPECT_EQ(o->GetHitSoundId(), 0x30007);
  p.hitSoundSet = materials;
  ASSERT_TRUE(ctrl.Spawn(p, &o));
  // The material table wins over the single sound, and without a field its first entry is used,
  // not 0x3000a.
  EXPECT_EQ(o->GetHitSoundId(), 0x30009) << "no field: the no-material entry";
}

TEST_F(Attacks, DamageRecordKeepsAttacksWhileTheyMayNotHitAgain) {
  FakeBody player(kCastPlayer), enemy(kCastEnemy), stranger(kCastPlayer);
  player.SetId(2);
  stranger.SetId(7);  // no player slot
  CAtkCtrl pc, ec, sc;
  ASSERT_TRUE(pc.Init(2));
  ASSERT_TRUE(ec.Init(2));
  ASSERT_TRUE(sc.Init(2));
  pc.SetOwner(&player);
  ec.SetOwner(&enemy);
  sc.SetOwner(&stranger);
  // The stranger is of the player kind as well, so both controllers would otherwise begin with the
  // same serial 0.
  sc.NextSerial();  // a serial apart from the player's first
  CAtkObj *fromPlayer, *fromEnemy, *fromStranger, *persistent;
  ASSERT_TRUE(pc.Spawn(Sphere(10, 5, kAttackCounted, 1), &fromPlayer));
  ASSERT_TRUE(ec.Spawn(Sphere(10, 5, kAttackCounted, 1), &fromEnemy));
  ASSERT_TRUE(sc.Spawn(Sphere(10, 5, kAttackCounted, 1), &fromStranger));
  ASSERT_TRUE(ec.Spawn(Sphere(10, 2, kAttackPersistent, 1), &persistent));

  CDamageCtrl record;
  ASSERT_TRUE(record.Init(8));
  for (CAtkObj* o : {fromPlayer, fromEnemy, fromStranger, persistent}) record.Add(o);
  // One update takes off one frame: B goes from 2 to 1 and A from 0.5 to 0 rather than to -0.5.
  // The second update brings B to 0, and the player's attack is dropped.
  record.SetCooldownB(2, 2.0f);
  record.SetCooldownA(2, 0.5f);
  record.SetCooldownB(7, 9.0f);  // outside the slots: ignored
  EXPECT_EQ(record.GetCooldownB(7), 0.0f);
  EXPECT_TRUE(record.WasHitBy(*fromPlayer));

  record.Update();
  EXPECT_TRUE(record.WasHitBy(*fromPlayer)) << "its player's cooldown B still runs";
  EXPECT_FALSE(record.WasHitBy(*fromEnemy)) << "a counted enemy attack drops at the next update";
  EXPECT_FALSE(record.WasHitBy(*fromStranger)) << "an owner outside slots 0-3 has no cooldown";
  EXPECT_TRUE(record.WasHitBy(*persistent)) << "persistent: kept while it lives";
  EXPECT_FLOAT_EQ(record.GetCooldownA(2), 0.0f) << "clamped at 0";
  EXPECT_FLOAT_EQ(record.GetCooldownB(2), 1.0f);

  record.Update();
  EXPECT_FALSE(record.WasHitBy(*fromPlayer)) << "cooldown over";
  persistent->SetAlive(false);
  record.Update();
  EXPECT_FALSE(record.WasHitBy(*persistent));
  EXPECT_EQ(record.GetLiveCount(), 0);
  record.ClearRecord();
}

// A record holds other characters' attacks. Released, it lets go of them
// without writing into them: a live attack keeps its place, and the attacks
// of a controller released first (the stage releases the enemies before
// the party) are not touched.
TEST_F(Attacks, AReleasedDamageRecordLeavesTheAttacksItHeld) {
  FakeBody enemy(kCastEnemy);
  CAtkCtrl ec;
  ASSERT_TRUE(ec.Init(2));
  ec.SetOwner(&enemy);
  CAtkObj *claw, *bite;
  ASSERT_TRUE(ec.Spawn(Sphere(10, 5, kAttackCounted, 1), &claw));
  ASSERT_TRUE(ec.Spawn(Sphere(10, 5, kAttackCounted, 1), &bite));
  CDamageCtrl kept, late;
  ASSERT_TRUE(kept.Init(4));
  ASSERT_TRUE(late.Init(4));
  kept.Add(claw);
  late.Add(bite);
  // Add answers the place in the record: claw took 0, so bite gets 1. The same place is kept as
  // bite's id, which is read after this last Add so that a later change would show.
  ASSERT_EQ(kept.Add(bite), 1);
  const std::int32_t placed = bite->GetId();
  kept.Release();
  EXPECT_EQ(kept.GetLiveCount(), 0);
  EXPECT_EQ(bite->GetId(), placed) << "not written into";
  // The attacks go away with their controller here, while late still lists bite. Its release may
  // only forget the pointer, not follow it.
  ec.Release();
  late.Release();
  EXPECT_EQ(late.GetLiveCount(), 0);
}

TEST(SlowMotion, StartsReplacesAndEasesOutOverTheLastFrame) {
  SetFrameStep(1.0f);
  ResetSlowMotion();
  EXPECT_FLOAT_EQ(GetGameTimeScale(), 1.0f);
  StartSlowMotion(30, 0.25f);
  EXPECT_FLOAT_EQ(GetGameTimeScale(), 1.0f) << "changes at the next update";
  UpdateSlowMotion();
  EXPECT_FLOAT_EQ(GetGameTimeScale(), 0.25f);
  // One update has used a frame of the 30, so 29 remain and a request for 10 loses. The later
  // request for 40 is longer than what is left and wins.
  StartSlowMotion(10, 0.5f);
  UpdateSlowMotion();
  EXPECT_FLOAT_EQ(GetGameTimeScale(), 0.25f) << "a shorter request is ignored";
  StartSlowMotion(40, 0.0f);
  UpdateSlowMotion();
  EXPECT_FLOAT_EQ(GetGameTimeScale(), 0.01f) << "a longer one replaces it; factor 0 runs at 0.01";

  ResetSlowMotion();
  SetFrameStep(2.0f);
  StartSlowMotion(1, 0.2f);
  UpdateSlowMotion();
  // The step is 2 and the slow motion has 1 left, so half the frame runs at 0.2 and half at full
  // speed, 0.6 on average. It still counts as active until the next update.
  EXPECT_FLOAT_EQ(GetGameTimeScale(), 0.2f + 0.8f * 1.0f / 2.0f) << "half the last frame at normal speed";
  EXPECT_TRUE(IsSlowMotionActive());
  UpdateSlowMotion();
  EXPECT_FLOAT_EQ(GetGameTimeScale(), 1.0f);
  EXPECT_FALSE(IsSlowMotionActive());

  StartSlowMotion(50, 0.5f);
  UpdateSlowMotion();
  CancelSlowMotion();
  EXPECT_FLOAT_EQ(GetGameTimeScale(), 0.5f) << "the factor holds until the next update";
  UpdateSlowMotion();
  EXPECT_FLOAT_EQ(GetGameTimeScale(), 1.0f);
  // The step and the slow motion are shared by the whole process, so they are put back for the
  // tests that follow.
  SetFrameStep(1.0f);
  ResetSlowMotion();
}

}  // namespace
