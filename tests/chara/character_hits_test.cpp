// Hits between characters: the damage formula, the refusals and immunities of
// a hit on offer, the received-hit record of a frame (sums, the reaction that
// outranks), its application (hit points, status damage, armour, guard and
// parry, defeats, knock-back, slow-down) and the attacker's results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "chara/character.h"
#include "chara/state_fixture.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "stage/stage_hooks.h"

namespace {

using chara_test::MemoryReady;

// A character whose state changes, voices and requests are recorded instead
// of played: the reaction choice is what these tests look at.
class HitChara : public CCharacter {
 public:
  bool PlayVoice(int kind, int priority, int) override {
    voices.push_back(kind * 100 + priority);
    return true;
  }
  void ChangeState(int state, int sub, CameraManager*, int, int) override {
    work_.state = state;
    work_.subState = sub;
    states.push_back(state * 100 + sub);
  }
  bool HasStateMotion(int, int) const override { return hasMotions; }
  bool SetNeutral() override {
    ++neutral;
    return true;
  }
  bool RequestAttack(int input) override {
    requests.push_back(input);
    return false;
  }
  void SpawnCharacterEffect(int kind) override { effects.push_back(kind); }

  void Prepare(int kind, float hp, float defence) {
    Init();
    SetKind(kind);
    maxHitPoints_ = hp;
    parts_[0].maximum.Set(hp);
    parts_[0].current.Set(hp);
    defence_ = defence;
    attack_ = 100.0f;
    work_.state = 0;
    work_.stance = 1;
    work_.timerFloats[1] = 10000.0f;
    receivedHits_.reactionKind = -1;
    damageScale_ = 1.0f;
    skillGaugeMax_ = 100.0f;
    skillGauge_ = 0.0f;
    specialGauge_ = 0.0f;
    for (std::int8_t& b : statusCounters_) b = 0;
    statusBits_[0] = statusBits_[1] = 0;
    guard_ = TimedBuff{};
    for (float& a : work_.stickAngles) a = kNoStickAngle;
  }
  void SetAttack(float a) { attack_ = a; }
  void SetStateWords(int s, int sub) {
    work_.state = s;
    work_.subState = sub;
  }
  void SetInvulnerable(float t) { work_.invulnerableTimer = t; }
  void SetNoKnockUp(int on) { work_.noKnockUp = static_cast<std::uint8_t>(on); }
  void SetStick(int i, float a) { work_.stickAngles[i] = a; }
  void SetPoiseWords(float poise, float max) {
    poise_ = poise;
    poiseMax_ = max;
    work_.poiseScale = 1.0f;
  }
  void SetStatusBitOn(int n) { SetStatusBit(n); }
  void SetArmour(int code) { combat_.armourCode = code; }
  void SetStatusChances(const float (&c)[6]) { std::memcpy(combat_.statusChances, c, sizeof c); }
  void SetThreshold(int n, float t) { work_.statusThresholds[n] = t; }
  void SetImmunity(int n, float t) { work_.statusImmunity[n] = t; }
  void SetStatusDamage(float d) { work_.statusDamage = d; }
  void SetDamageScaleValue(float v) { damageScale_ = v; }
  void SetGuardTime(float t) { guard_.time = t; }
  void SetKnockBackNow(const Vec4& v) { work_.knockBack = v; }
  float MoveFactor() const { return work_.moveFactor; }
  int SlowFlag() const { return work_.slowDownFlag; }
  float PoiseBreak() const { return work_.poiseBreakTimer; }
  bool Parried() const { return work_.parryMark != 0; }
  void SetPullFlag(int on) { sm_.pullFlag = static_cast<std::uint8_t>(on); }
  void SetDefence(float d) { defence_ = d; }
  void SetActionNumber(int n) { actionNumber_ = n; }
  ReceivedHitRecord& Record() { return receivedHits_; }

  std::vector<int> voices, states, requests, effects;
  int neutral = 0;
  bool hasMotions = true;
};

struct Hit {
  float power = 100.0f;
  float breakPower = 0.0f;
  int kind = 1;
  int reaction = 0;
  int fromOwner = 0;
  std::uint32_t flags = 0;
  Vec4 knock{0, 0, 0, 0};
  int facing = 0;
  float shake = 0.0f;
  float hitStop = 0.0f;
  float buildUp[6] = {};
  Vec4 position{0, 0, 0, 1};
  float yaw = 0.0f;
};

class CharacterHits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    saved = GetStageCharacterHooks();
    StageCharacterHooks hooks = saved;
    hooks.filterCharacter = [](CCast* c) -> CCast* { return FilterCharacterCast(c); };
    SetStageCharacterHooks(hooks);
    attacker.Prepare(kCastPlayer, 500.0f, 0.0f);
    target.Prepare(kCastEnemy, 1000.0f, 40.0f);
    target.SetPosition(Vec4(0, 0, 200, 1));
  }
  // The target's damage record lists the attacker's objects: it goes first.
  void TearDown() override {
    target.Release();
    attacker.Release();
    UnbindQuestTables();
    SetQuestIndex(0);
    SetStageCharacterHooks(saved);
  }

  CAtkObj* Spawn(const Hit& h, HitChara* by = nullptr) {
    HitChara& owner = by ? *by : attacker;
    AttackParams p;
    std::memset(static_cast<void*>(&p), 0, sizeof p);
    p.position = h.position;
    p.rotation = Vec4(0, h.yaw, 0, 0);
    p.radius = 50.0f;
    p.height = 50.0f;
    p.actionId = h.kind;
    p.reserved = -1;
    p.reactionKind = h.reaction;
    p.fromOwner = h.fromOwner;
    p.mode = 2;
    p.flags = h.flags;
    p.power = h.power;
    p.power2 = h.breakPower;
    for (int i = 0; i < 6; ++i) p.statusValues[i] = h.buildUp[i];
    p.knockVector = h.knock;
    p.knockRelative = h.facing;
    p.life = 10.0f;
    p.takenValue1 = h.shake;
    p.takenValue2 = h.hitStop;
    p.hitsLeft = 1;
    p.hitEffect1 = p.hitEffect2 = -1;
    p.hitTag = -1;
    CAtkObj* o = nullptr;
    EXPECT_TRUE(owner.GetAtkCtrl().Spawn(p, &o));
    return o;
  }
  // Offers the hit as the stage's hit pass does; true when it was taken.
  bool Offer(const Hit& h, int mask = 1, HitChara* to = nullptr) {
    CAtkObj* o = Spawn(h);
    if (!o) return false;
    const std::uint32_t before = attacker.GetAtkCtrl().GetComboCount();
    o->OnHit(to ? *to : target, Vec4(0, 100, 200, 1), mask);
    return attacker.GetAtkCtrl().GetComboCount() != before;
  }
  // A quest table of one quest with the damage rule, made current.
  void UseDamageRule(int rule) {
    quests.assign(4 + sizeof(QuestRecord), 0);
    const std::int32_t one = 1;
    std::memcpy(quests.data(), &one, 4);
    QuestRecord q;
    std::memset(&q, 0, sizeof q);
    q.hitRule = static_cast<std::int16_t>(rule);
    std::memcpy(quests.data() + 4, &q, sizeof q);
    ASSERT_TRUE(BindQuestTable(quests.data(), static_cast<int>(quests.size())));
    SetQuestIndex(0);
  }

  HitChara attacker, target;
  std::vector<std::uint8_t> quests;
  StageCharacterHooks saved;
};

TEST(ComputeDamage, FormulaTable) {
  struct Case {
    float attack, defence;
    bool critical;
    float multiplier;
    int element, weak, resisted;
    float expected;
  };
  const Case cases[] = {
      {0.0f, 10.0f, false, 1.0f, -1, -1, -1, 0.0f},     // no attack
      {-5.0f, 0.0f, false, 1.0f, -1, -1, -1, 0.0f},     // negative attack
      {10.0f, 50.0f, false, 1.0f, -1, -1, -1, 1.0f},    // below the defence: the floor
      {100.0f, 40.0f, false, 1.0f, -1, -1, -1, 60.0f},  // plain
      {100.0f, 40.0f, true, 1.0f, -1, -1, -1, 120.0f},  // critical doubles
      {100.0f, 0.0f, false, 1.0f, 2, 2, 2, 130.0f},     // weak is tested before resisted
      {100.0f, 0.0f, false, 1.0f, 2, 1, 2, 70.0f},      // resisted
      {100.0f, 0.0f, false, 1.0f, -1, -1, -1, 100.0f},  // no element, none on the target
      {100.0f, 0.0f, false, 0.001f, -1, -1, -1, 1.0f},  // the multiplier's floor
      {100.0f, 0.0f, false, 2.0f, -1, -1, -1, 200.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(ComputeDamage(c.attack, c.defence, c.critical, c.multiplier, c.element, c.weak, c.resisted),
                    c.expected)
        << c.attack << " vs " << c.defence;
}

TEST_F(CharacterHits, RefusedHitsChangeNothing) {
  struct Case {
    const char* why;
    void (*arrange)(HitChara&);
  };
  const Case cases[] = {
      {"invulnerable", [](HitChara& c) { c.SetInvulnerable(5.0f); }},
      {"status 8", [](HitChara& c) { c.SetStatusBitOn(8); }},
      {"paired special", [](HitChara& c) { c.SetStateWords(8, 2); }},
      {"hit lock", [](HitChara& c) { c.SetHitLock(1); }},
      {"flag B bit 1", [](HitChara& c) { c.SetFlagB(1); }},
      {"reaction 6/36", [](HitChara& c) { c.SetStateWords(6, 36); }},
      {"player cooldown", [](HitChara& c) { c.GetDamageCtrl().SetCooldownB(0, 3.0f); }},
      {"guard ability", [](HitChara& c) { c.SetStatusCounter(0, 1); }},
  };
  for (const Case& c : cases) {
    target.Prepare(kCastEnemy, 1000.0f, 40.0f);
    c.arrange(target);
    EXPECT_FALSE(Offer(Hit{})) << c.why;
    EXPECT_EQ(target.GetReceivedHits().hitThisFrame, 0) << c.why;
    EXPECT_FLOAT_EQ(attacker.GetAtkCtrl().GetTotalDamage(), 0.0f) << c.why;
  }
  // One attack object hits a target once while it is listed.
  target.Prepare(kCastEnemy, 1000.0f, 40.0f);
  CAtkObj* o = Spawn(Hit{});
  o->OnHit(target, Vec4(0, 0, 0, 1), 1);
  o->OnHit(target, Vec4(0, 0, 0, 1), 1);
  EXPECT_EQ(attacker.GetAtkCtrl().GetComboCount(), 1u);
  EXPECT_FLOAT_EQ(target.GetReceivedHits().damageSum, 60.0f);
}

TEST_F(CharacterHits, GuardedSpecialMarksTheAttacker) {
  target.SetStatusCounter(0, 1);
  Hit special;
  special.kind = 6;
  EXPECT_FALSE(Offer(special));
  EXPECT_EQ(attacker.GetGuardedBy(), &target);
}

TEST_F(CharacterHits, FrameRecordSumsAndReactionAdmission) {
  // Two hits in one frame: the stronger reaction (kind 2) stays, the sums
  // hold both, the hit point and mask are the second's.
  Hit first;
  first.reaction = 2;
  first.breakPower = 30.0f;
  first.hitStop = 4.0f;
  first.buildUp[2] = 10.0f;
  first.knock = Vec4(0, 0, 500, 0);
  ASSERT_TRUE(Offer(first, 1));
  Hit second;
  second.reaction = 0;
  second.power = 70.0f;
  second.shake = 6.0f;
  second.buildUp[2] = 5.0f;
  CAtkObj* o = Spawn(second);
  o->OnHit(target, Vec4(7, 8, 9, 1), 3);
  EXPECT_EQ(attacker.GetAtkCtrl().GetComboCount(), 3u);
  const ReceivedHitRecord& r = target.GetReceivedHits();
  EXPECT_EQ(r.reactionKind, 2);
  EXPECT_FLOAT_EQ(r.damageSum, 60.0f + 30.0f);
  EXPECT_FLOAT_EQ(r.rawAttackSum, 170.0f);
  EXPECT_FLOAT_EQ(r.breakSum, 30.0f);
  EXPECT_EQ(r.damagingHits, 2);
  EXPECT_FLOAT_EQ(r.hitStop, 4.0f);
  EXPECT_FLOAT_EQ(r.cameraShake, 6.0f);
  EXPECT_FLOAT_EQ(r.statusBuildUp[2], 15.0f);
  EXPECT_FLOAT_EQ(r.hitPoint.x, 7.0f);
  EXPECT_EQ(r.hitMask, 3);
  EXPECT_EQ(r.attacker, &attacker);
  EXPECT_FLOAT_EQ(attacker.GetAtkCtrl().GetTotalDamage(), 90.0f);

  // Level-0 reactions (4, 5, 9) give way to a later kind 0 or 1.
  for (int low : {4, 5, 9}) {
    target.Prepare(kCastEnemy, 1000.0f, 40.0f);
    Hit a;
    a.reaction = low;
    ASSERT_TRUE(Offer(a));
    Hit b;
    b.reaction = 1;
    ASSERT_TRUE(Offer(b));
    EXPECT_EQ(target.GetReceivedHits().reactionKind, 1) << low;
  }
}

TEST_F(CharacterHits, NoDamageAndImmunityCreditNothing) {
  // A hit that raised the sums, then the no-damage switch: the frame's sums
  // fall to 0, and only the damage taken is credited.
  ASSERT_TRUE(Offer(Hit{}));
  target.SetNoDamage(1);
  Hit later;
  later.reaction = 3;
  ASSERT_TRUE(Offer(later));
  const ReceivedHitRecord& r = target.GetReceivedHits();
  EXPECT_FLOAT_EQ(r.damageSum, 0.0f);
  EXPECT_FLOAT_EQ(r.breakSum, 0.0f);
  EXPECT_EQ(r.damagingHits, 0);
  EXPECT_EQ(r.reactionKind, 3);  // still reacts
  EXPECT_FLOAT_EQ(attacker.GetAtkCtrl().GetTotalDamage(), 60.0f);
  // Ability byte 16 halves after the floor of 1.
  target.Prepare(kCastEnemy, 1000.0f, 40.0f);
  target.SetStatusCounter(16, 1);
  Hit weak;
  weak.power = 10.0f;
  ASSERT_TRUE(Offer(weak));
  EXPECT_FLOAT_EQ(target.GetReceivedHits().damageSum, 0.5f);
}

TEST_F(CharacterHits, QuestDamageRules) {
  struct Case {
    int rule, kind;
    std::uint32_t flags;
    int targetKind;
    float damage;
  };
  const Case cases[] = {
      {1, 3, 0, kCastEnemy, 0.0f},  {1, 4, 0, kCastEnemy, 60.0f}, {1, 3, 0, kCastPlayer, 60.0f},
      {2, 4, 0, kCastEnemy, 0.0f},  {2, 5, 0, kCastEnemy, 60.0f}, {3, 2, 1, kCastEnemy, 0.0f},
      {3, 2, 0, kCastEnemy, 60.0f}, {3, 6, 1, kCastEnemy, 60.0f}, {0, 3, 1, kCastEnemy, 60.0f},
  };
  for (const Case& c : cases) {
    UseDamageRule(c.rule);
    target.Prepare(c.targetKind, 1000.0f, 40.0f);
    Hit h;
    h.kind = c.kind;
    h.flags = c.flags;
    h.reaction = 2;
    EXPECT_TRUE(Offer(h)) << c.rule << "/" << c.kind;
    EXPECT_FLOAT_EQ(target.GetReceivedHits().damageSum, c.damage) << c.rule << "/" << c.kind;
    EXPECT_EQ(target.GetReceivedHits().reactionKind, 2) << "an immune hit still reacts";
  }
}

TEST_F(CharacterHits, KnockBackDirectionClassesAndPull) {
  // A light reaction pushed from behind, ahead and either side of the target
  // (facing +z): the direction class.
  struct Case {
    Vec4 knock;
    int cls;
  };
  const Case cases[] = {{Vec4(0, 0, 100, 0), 2},
                        {Vec4(0, 0, -100, 0), 0},
                        {Vec4(100, 0, 0, 0), 1},
                        {Vec4(-100, 0, 0, 0), 3},
                        {Vec4(0.5f, 0, 0.5f, 0), 0}};
  for (const Case& c : cases) {
    target.Prepare(kCastEnemy, 1000.0f, 40.0f);
    Hit h;
    h.knock = c.knock;
    ASSERT_TRUE(Offer(h));
    EXPECT_EQ(target.GetHitDirectionClass(), c.cls) << c.knock.x << "," << c.knock.z;
    EXPECT_FLOAT_EQ(target.GetReceivedHits().knockBackStrength,
                    std::sqrt(c.knock.x * c.knock.x + c.knock.z * c.knock.z) / 100.0f);
  }
  // A heavy reaction pushes away from the attack; with the pull flag the
  // push runs along the attack's axis.
  target.Prepare(kCastEnemy, 1000.0f, 40.0f);
  Hit heavy;
  heavy.reaction = 2;
  heavy.knock = Vec4(0, 10, 100, 0);
  ASSERT_TRUE(Offer(heavy));
  const Vec4 push = target.GetReceivedHits().knockBackVelocity;
  EXPECT_NEAR(push.x, 0.0f, 1e-3f);
  EXPECT_NEAR(push.z, 100.0f, 1e-3f);
  EXPECT_NEAR(push.y, 10.0f, 1e-3f);
  target.Prepare(kCastEnemy, 1000.0f, 40.0f);
  target.SetPosition(Vec4(30, 0, 200, 1));
  target.SetNoKnockUp(1);
  attacker.SetPullFlag(1);
  ASSERT_TRUE(Offer(heavy));
  const Vec4 pulled = target.GetReceivedHits().knockBackVelocity;
  EXPECT_FLOAT_EQ(pulled.y, 0.0f);      // the guard window keeps it flat
  EXPECT_NEAR(pulled.x, -3.0f, 0.05f);  // a tenth of the side offset drawn back
}

TEST_F(CharacterHits, ApplyingDamageAndStatusDamage) {
  // 5 of hit damage with 3 of status damage against 6 hit points deals 5.
  target.Prepare(kCastEnemy, 6.0f, 95.0f);
  Hit h;
  ASSERT_TRUE(Offer(h));  // 100 - 95 = 5
  target.SetStatusDamage(3.0f);
  target.ApplyPendingDamage();
  EXPECT_FLOAT_EQ(target.GetHitPoints(), 1.0f);
  EXPECT_EQ(target.GetReceivedHits().hitThisFrame, 0);
  EXPECT_EQ(target.GetReceivedHits().reactionKind, -1);
  // Status damage that does not kill is added.
  target.Prepare(kCastEnemy, 20.0f, 95.0f);
  ASSERT_TRUE(Offer(h));
  target.SetStatusDamage(3.0f);
  target.ApplyPendingDamage();
  EXPECT_FLOAT_EQ(target.GetHitPoints(), 12.0f);
  // Mask bits beyond the part count are ignored.
  target.Prepare(kCastEnemy, 100.0f, 40.0f);
  ASSERT_TRUE(Offer(h, 0x7FFFFFFE));
  target.ApplyPendingDamage();
  EXPECT_FLOAT_EQ(target.GetHitPoints(), 100.0f);
}

TEST_F(CharacterHits, ReactionModes) {
  struct Case {
    const char* what;
    int armour;
    float breakPower;
    bool countered;  // answered with the recovery counter, no stagger
    bool poiseLost;
  };
  const Case cases[] = {
      {"plain", 0, 60.0f, false, true},
      {"poise holds a small break", 0, 20.0f, true, false},
      {"armour 1", 1, 60.0f, true, false},
      {"armour 2", 2, 60.0f, true, false},
      {"break 9999 against armour 1", 1, 9999.0f, false, true},
      {"armour 2 holds even a break", 2, 9999.0f, true, false},
  };
  for (const Case& c : cases) {
    target.Prepare(kCastEnemy, 1000.0f, 0.0f);
    target.SetPoiseWords(50.0f, 50.0f);
    target.SetArmour(c.armour);
    target.states.clear();
    target.requests.clear();
    Hit h;
    h.reaction = 2;
    h.breakPower = c.breakPower;
    ASSERT_TRUE(Offer(h));
    target.ApplyPendingDamage();
    if (c.countered) {
      EXPECT_TRUE(target.states.empty()) << c.what;
      EXPECT_EQ(target.requests, std::vector<int>{16}) << c.what;
      EXPECT_EQ(target.GetRecoveryCounterFlag(), 1) << c.what;
    } else {
      EXPECT_EQ(target.states, std::vector<int>{614}) << c.what;
      EXPECT_GT(target.PoiseBreak(), 0.0f) << c.what;
    }
    EXPECT_EQ(target.PoiseBreak() > 0.0f, c.poiseLost) << c.what;
  }
}

TEST_F(CharacterHits, GuardAndParry) {
  // A guarding character (its action's no-knock-up window) with a recent
  // stick input parries: no damage, the skill gauge is filled, effect 12.
  target.SetNoKnockUp(1);
  target.SetStick(0, 1.0f);
  Hit h;
  h.reaction = 2;
  ASSERT_TRUE(Offer(h));
  target.ApplyPendingDamage();
  EXPECT_TRUE(target.Parried());
  EXPECT_FLOAT_EQ(target.GetHitPoints(), 1000.0f);
  EXPECT_FLOAT_EQ(target.GetSkillGauge(), 100.0f);
  EXPECT_EQ(target.effects, std::vector<int>{12});
  EXPECT_EQ(target.states, std::vector<int>{649});  // the guard reaction
  // Without stick input a guarded hit still deals 0 with the damage-scale
  // value of construction; with a value of 0 it deals 40 percent.
  target.Prepare(kCastEnemy, 1000.0f, 40.0f);
  target.SetNoKnockUp(1);
  ASSERT_TRUE(Offer(h));
  target.ApplyPendingDamage();
  EXPECT_FLOAT_EQ(target.GetHitPoints(), 1000.0f);
  target.Prepare(kCastEnemy, 1000.0f, 40.0f);
  target.SetNoKnockUp(1);
  target.SetDamageScaleValue(0.0f);
  ASSERT_TRUE(Offer(h));
  target.ApplyPendingDamage();
  EXPECT_FLOAT_EQ(target.GetHitPoints(), 1000.0f - 60.0f * 0.4f);
}

void CountDeath(void* argument, int) { ++*static_cast<int*>(argument); }

TEST_F(CharacterHits, KillingBlowOnAnEnemyIsAnnouncedOnce) {
  std::vector<std::pair<int, Vec4>> numbers;
  static std::vector<std::pair<int, Vec4>>* seen;
  seen = &numbers;
  CharaCombatHooks hooks;
  hooks.showDamageNumber = [](CCharacter*, int d, int, const Vec4& at) { seen->push_back({d, at}); };
  SetCharaCombatHooks(hooks);
  ResetFrameEnemyDefeats();
  int deaths = 0;
  target.Prepare(kCastEnemy, 50.0f, 40.0f);
  target.SetDeathCallback(CountDeath, &deaths);
  Hit h;
  h.reaction = 2;
  ASSERT_TRUE(Offer(h));
  // The attacker learns of the defeat from the pending damage.
  EXPECT_EQ(attacker.GetAttackResult().defeatCount, 1);
  target.ApplyPendingDamage();
  ASSERT_TRUE(Offer(h));
  target.ApplyPendingDamage();
  SetCharaCombatHooks(CharaCombatHooks{});
  EXPECT_TRUE(target.IsDefeated());
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(GetFrameEnemyDefeats(), 1);
  EXPECT_EQ(std::count(target.voices.begin(), target.voices.end(), -1), 1);  // voice 0, priority -1
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[0].first, 60);
  EXPECT_FLOAT_EQ(numbers[0].second.y, 100.0f);  // no part point: 100 above the position
  EXPECT_EQ(target.states.front(), 614);
  EXPECT_EQ(attacker.GetAttackResult().defeatCount, 1);
}

TEST_F(CharacterHits, KnockBackReplacementAndSlowDown) {
  // Already flying: only a longer push or a reversed vertical one replaces it.
  struct Case {
    Vec4 current, incoming;
    bool replaced;
  };
  const Case cases[] = {{Vec4(0, 5, 50, 0), Vec4(0, 5, 20, 0), false},
                        {Vec4(0, 5, 50, 0), Vec4(0, 5, 80, 0), true},
                        {Vec4(0, 5, 50, 0), Vec4(0, -5, 20, 0), true},
                        {Vec4(0, -5, 50, 0), Vec4(0, 5, 20, 0), true}};
  for (const Case& c : cases) {
    target.Prepare(kCastEnemy, 1000.0f, 40.0f);
    target.SetPoiseWords(0.0f, 50.0f);
    target.SetStateWords(6, 18);
    target.SetKnockBackNow(c.current);
    ReceivedHitRecord& r = target.Record();
    r.hitThisFrame = 1;
    r.reactionKind = 2;
    r.knockBackVelocity = c.incoming;
    r.breakSum = 9999.0f;
    target.ApplyPendingDamage();
    const float z = target.GetKnockBack().z;
    EXPECT_FLOAT_EQ(z, c.replaced ? c.incoming.z : c.current.z) << c.incoming.z << " " << c.incoming.y;
  }
  // Reaction kind 10 slows the character to 0.015 for 240 frames.
  target.Prepare(kCastEnemy, 1000.0f, 40.0f);
  target.SetPoiseWords(0.0f, 50.0f);
  Hit slow;
  slow.reaction = 10;
  slow.breakPower = 9999.0f;
  ASSERT_TRUE(Offer(slow));
  target.ApplyPendingDamage();
  EXPECT_FLOAT_EQ(target.GetSlowDownTimer(), 240.0f);
  EXPECT_FLOAT_EQ(target.GetSlowDownFactor(), 0.015f);
  EXPECT_EQ(target.SlowFlag(), 1);
  // A later hit of another kind ends that slow-down.
  ASSERT_TRUE(Offer(Hit{}));
  EXPECT_EQ(target.SlowFlag(), 0);
  EXPECT_FLOAT_EQ(target.GetSlowDownTimer(), 0.0f);
}

TEST_F(CharacterHits, AttackerResults) {
  // Knock-back score by the squared length of the push with y halved: no
  // step of 2.
  struct Case {
    Vec4 knock;
    int score;
  };
  const Case cases[] = {{Vec4(0, 0, 5, 0), 0},  {Vec4(0, 0, 6, 0), 1},   {Vec4(0, 0, 16, 0), 3}, {Vec4(0, 0, 31, 0), 4},
                        {Vec4(0, 0, 46, 0), 5}, {Vec4(0, 100, 0, 0), 5}, {Vec4(0, 0, 61, 0), 6}};
  for (const Case& c : cases) {
    target.Prepare(kCastEnemy, 1000.0f, 40.0f);
    attacker.Prepare(kCastPlayer, 500.0f, 0.0f);
    Hit h;
    h.reaction = 3;
    h.knock = c.knock;
    ASSERT_TRUE(Offer(h));
    EXPECT_EQ(attacker.GetAttackResult().knockBackScore, c.score) << c.knock.y << "," << c.knock.z;
    EXPECT_EQ(attacker.GetAttackResult().hitCount, 1);
    EXPECT_FLOAT_EQ(attacker.GetSpecialGauge(), 0.5f);
  }
  // No special gauge during action 218; nothing at all for a hit on an
  // attack object or item.
  target.Prepare(kCastEnemy, 1000.0f, 40.0f);
  attacker.Prepare(kCastPlayer, 500.0f, 0.0f);
  attacker.SetActionNumber(218);
  ASSERT_TRUE(Offer(Hit{}));
  EXPECT_FLOAT_EQ(attacker.GetSpecialGauge(), 0.0f);
  CAtkObj* o = Spawn(Hit{});
  attacker.OnAttackHit(o, o);
  EXPECT_EQ(attacker.GetAttackResult().hitCount, 1);
  // A seventh defeat is counted but not recorded.
  target.Prepare(kCastEnemy, 1000.0f, 40.0f);
  attacker.Prepare(kCastPlayer, 500.0f, 0.0f);
  std::vector<std::unique_ptr<HitChara>> foes;
  for (int i = 0; i < 7; ++i) {
    foes.push_back(std::make_unique<HitChara>());
    foes.back()->Prepare(kCastEnemy, 10.0f, 0.0f);
    ASSERT_TRUE(Offer(Hit{}, 1, foes.back().get()));
  }
  EXPECT_EQ(attacker.GetAttackResult().defeatCount, 7);
  EXPECT_EQ(attacker.GetAttackResult().defeatedTargets[5], foes[5].get());
  for (auto& f : foes) f->Release();
  // The dealt-hit record gives the attacker its own slow-down next update.
  target.Prepare(kCastEnemy, 1000.0f, 40.0f);
  attacker.Prepare(kCastPlayer, 500.0f, 0.0f);
  Hit stop;
  stop.hitStop = 6.0f;
  ASSERT_TRUE(Offer(stop));
  EXPECT_EQ(attacker.GetDealtHits().dealt, 1);
  attacker.ApplyPendingDamage();
  EXPECT_FLOAT_EQ(attacker.GetSlowDownTimer(), 6.0f);
  EXPECT_FLOAT_EQ(attacker.GetSlowDownFactor(), 0.05f);
  EXPECT_EQ(attacker.GetAttackLanded(), 1);
  EXPECT_EQ(attacker.GetDealtHits().dealt, 0);
}

}  // namespace
