// A character's gauges, buffs, statuses and clocks: part gauges and their
// caps, the skill and special gauges with their blocking counters, status
// admission and immunity, the per-frame status step, poise refill and
// regeneration, and the special gauge's drain in the transformed form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chara/state_fixture.h"
#include "core/timer.h"

namespace {

using namespace chara_test;

class CharacterGauges : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    chara.ResetStats(0);
    for (int p = 0; p < 3; ++p) chara.SetPartMax(p, 100.0f);
    chara.SetHitPoints(100.0f);
    chara.SetStanceWord(1);
    chara.SetEffectiveStep(1.0f);
  }
};

TEST_F(CharacterGauges, PartGaugesCapUndyingAndLinks) {
  // A part's own maximum is 300, but additions stop at the maximum hit points.
  chara.SetPartMax(1, 300.0f);
  chara.SetPartGauge(1, 90.0f);
  chara.AddToPartGauge(1, 50.0f);
  EXPECT_FLOAT_EQ(chara.GetGauge(1), 100.0f);
  chara.AddToPartGauge(1, -500.0f);
  EXPECT_FLOAT_EQ(chara.GetGauge(1), 0.0f);
  // Undying: a blow larger than the hit points leaves 1; a small heal of a
  // body below 1 also gives 1.
  chara.SetUndying(1);
  chara.AddToPartGauge(0, -500.0f);
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 1.0f);
  chara.SetPartGauge(0, 0.2f);
  chara.AddToPartGauge(0, 0.3f);
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 1.0f);
  chara.SetUndying(0);
  // Two parts on one gauge show one value, whichever is set.
  chara.LinkPart(2, 1);
  chara.SetPartGauge(2, 42.0f);
  EXPECT_FLOAT_EQ(chara.GetGauge(1), 42.0f);
  chara.SetPartGauge(1, 7.0f);
  EXPECT_FLOAT_EQ(chara.GetGauge(2), 7.0f);
  // Hit points set above the maximum are cut to it.
  chara.CCharacter::SetHitPoints(250.0f);
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 100.0f);
  EXPECT_TRUE(chara.IsHitPointsFull());
  chara.SetHitPoints(25.0f);
  EXPECT_FLOAT_EQ(chara.GetHitPointPercent(), 25.0f);
}

TEST_F(CharacterGauges, SkillAndSpecialGauges) {
  chara.SetSkillMax(200.0f);
  chara.SetSkillGauge(150.0f);
  EXPECT_FLOAT_EQ(chara.GetSkillGauge(), 100.0f) << "the cap of a set is 100, not the maximum";
  chara.AddSkillGauge(500.0f);
  EXPECT_FLOAT_EQ(chara.GetSkillGauge(), 200.0f) << "an addition stops at the maximum";
  // Counter 11 blocks gains of skill, counter 12 gains of special; losses pass.
  chara.SetStatusCounter(11, 1);
  chara.AddSkillGauge(-50.0f);
  chara.AddSkillGauge(30.0f);
  EXPECT_FLOAT_EQ(chara.GetSkillGauge(), 150.0f);
  chara.SetSpecialGauge(40.0f);
  chara.SetStatusCounter(12, 1);
  chara.AddSpecialGauge(30.0f);
  chara.AddSpecialGauge(-10.0f);
  EXPECT_FLOAT_EQ(chara.GetSpecialGauge(), 30.0f);
  chara.SetStatusCounter(12, 0);
  chara.AddSpecialGauge(300.0f);
  EXPECT_FLOAT_EQ(chara.GetSpecialGauge(), 100.0f);
  chara.SetSpecialGauge(-5.0f);
  EXPECT_FLOAT_EQ(chara.GetSpecialGauge(), 0.0f);
}

TEST_F(CharacterGauges, StatusAdmissionAndImmunity) {
  struct Case {
    int status;
    bool admitted;
    float duration;
  };
  const Case cases[] = {{0, false, 0},   {1, false, 0},   {2, true, 120}, {3, false, 0}, {5, false, 0},
                        {6, true, 1800}, {7, true, 1800}, {8, true, 900}, {9, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    chara.ClearStatuses();
    chara.ApplyStatus(c.status);
    EXPECT_EQ(chara.TestStatusBit(c.status), c.admitted);
    EXPECT_FLOAT_EQ(chara.GetStatusTimer(c.status), c.duration);
  }
  // Status 4 is refused while flag B bit 1 is set, and holds a grounded
  // character in (6, 41) otherwise; ending it lets the character go.
  chara.ClearStatuses();
  chara.SetFlagB(1);
  chara.ApplyStatus(4);
  EXPECT_FALSE(chara.TestStatusBit(4));
  chara.ClearFlagB(1);
  chara.ApplyStatus(4);
  EXPECT_TRUE(chara.IsInState(6, 41));
  chara.CCharacter::ClearStatus(4);
  EXPECT_TRUE(chara.IsInState(0, 0));
  // Ending status 2 starts its immunity whether or not it ran.
  chara.CCharacter::ClearStatus(2);
  EXPECT_FLOAT_EQ(chara.GetStatusImmunity(2), 60.0f);
  // A status number past the ten timers only clears its bit.
  chara.SetStatus(12);
  chara.CCharacter::ClearStatus(12);
  EXPECT_FALSE(chara.TestStatusBit(12));
}

TEST_F(CharacterGauges, StatusTimersAndPeriodicDamage) {
  // A timer that became not a number ends its status like an expired one.
  chara.ClearStatuses();
  chara.SetStatus(6);
  chara.SetStatusTimer(6, std::numeric_limits<float>::quiet_NaN());
  chara.UpdateStatusEffects();
  EXPECT_FALSE(chara.TestStatusBit(6));
  EXPECT_FLOAT_EQ(chara.GetStatusTimer(6), 0.0f);
  // Status 4 counts down only while held in (6, 41).
  chara.SetStatus(4);
  chara.SetStatusTimer(4, 50.0f);
  chara.UpdateStatusEffects();
  EXPECT_FLOAT_EQ(chara.GetStatusTimer(4), 50.0f);
  chara.SetStateWords(6, 41, 0);
  chara.UpdateStatusEffects();
  EXPECT_FLOAT_EQ(chara.GetStatusTimer(4), 49.0f);
  chara.ClearStatuses();
  chara.SetStateWords(0, 0, 0);
  // Poison ticks once per 30 frames for 1% of the maximum, but never takes
  // the last hit point.
  struct Case {
    float hp, damage;
  };
  for (const Case& c : {Case{50.0f, 1.0f}, Case{1.0f, 0.0f}}) {
    SCOPED_TRACE(c.hp);
    chara.SetHitPoints(c.hp);
    const float before = chara.GetStatusDamage();
    chara.SetStatus(0);
    chara.SetStatusTimer(0, 60.5f);
    chara.UpdateStatusEffects();  // 59.5: a 30-frame mark was passed
    chara.UpdateStatusEffects();  // 58.5: none
    EXPECT_FLOAT_EQ(chara.GetStatusDamage() - before, c.damage);
  }
  // A build-up at or below 0 ends its building bit.
  chara.SetBuildingUp(3, 0.0f);
  chara.SetBuildingUp(1, 5.0f);
  chara.UpdateStatusEffects();
  EXPECT_EQ(chara.BuildingBits(), 1u << 1);
}

TEST_F(CharacterGauges, PoiseRefillAndRegeneration) {
  chara.SetPoiseValues(0.0f, 50.0f);
  chara.SetPoiseBreakTimer(100.0f);
  // The last poise point lost: full again on the next frame.
  chara.SetPoiseDelays(500.0f, 500.0f, 0.0001f);
  chara.UpdateTimers();
  EXPECT_FLOAT_EQ(chara.GetPoise(), 50.0f);
  EXPECT_FLOAT_EQ(chara.GetPoiseBreakTimer(), 0.0f);
  // Regeneration of 1% waits for both delays, then comes every 1000 frames.
  chara.SetPoiseValues(10.0f, 50.0f);
  chara.SetPoiseDelays(1000.0f, 0.0f, 0.0f);
  int gains = 0;
  float last = chara.GetPoise();
  for (int frame = 0; frame < 2500; ++frame) {
    chara.UpdateTimers();
    if (chara.GetPoise() != last) ++gains;
    last = chara.GetPoise();
  }
  EXPECT_EQ(gains, 2);
  EXPECT_FLOAT_EQ(chara.GetPoise(), 11.0f);
}

TEST_F(CharacterGauges, ClocksCountByTheEffectiveStep) {
  chara.SetEffectiveStep(0.5f);
  chara.SetHideTimer(1.0f);
  chara.SetHitSeries(3, 59.8f);
  const float spawn = chara.GetSpawnClock();
  chara.UpdateTimers();
  EXPECT_FLOAT_EQ(chara.GetSpawnClock() - spawn, 0.5f);
  EXPECT_FLOAT_EQ(chara.GetHideTimer(), 0.5f);
  EXPECT_EQ(chara.GetHitSeriesCount(), 0) << "the series ends 60 frames after the last hit";
  // A paused character keeps its timers.
  chara.SetEffectiveStep(0.0f);
  chara.UpdateTimers();
  EXPECT_FLOAT_EQ(chara.GetHideTimer(), 0.5f);
}

TEST_F(CharacterGauges, TransformedFormDrainsTheSpecialGauge) {
  chara.queryFlagA = true;
  struct Case {
    std::int8_t halvedDrain;
    float perSecond;
  };
  for (const Case& c : {Case{0, 2.0f}, Case{1, 1.0f}}) {
    SCOPED_TRACE(c.halvedDrain);
    chara.SetStatusCounter(6, c.halvedDrain);
    chara.SetSpecialGauge(50.0f);
    for (int i = 0; i < GetTargetFps(); ++i) chara.UpdateGauges();
    EXPECT_NEAR(chara.GetSpecialGauge(), 50.0f - c.perSecond, 1e-3f);
  }
  // Empty: the next frame asks for state 9.
  chara.SetSpecialGauge(0.01f);
  chara.UpdateGauges();
  EXPECT_EQ(chara.stateNineRequests, 0);
  chara.UpdateGauges();
  EXPECT_EQ(chara.stateNineRequests, 1);
  // A charging attack holds the drain; the full-special switch fills it.
  chara.SetChargeStateWord(2);
  chara.SetSpecialGauge(30.0f);
  chara.UpdateGauges();
  EXPECT_FLOAT_EQ(chara.GetSpecialGauge(), 30.0f);
  chara.SetFlagB(4);
  chara.UpdateGauges();
  EXPECT_FLOAT_EQ(chara.GetSpecialGauge(), 100.0f);
}

}  // namespace
