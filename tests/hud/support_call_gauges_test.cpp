/*
 * Steps the two support-call slots one update at a time and checks their charge, glow, effects and
 * key prompts. A slot goes from charging through the ready flash to ready; a call takes it through
 * calling and the wait for its effect back to charging. The gauges, the button commands and the
 * game variables are global, so the fixture sets them before each test and puts them back after
 * it. The variables must be installed before the slots' types are stored, and the gauges are reset
 * after that.
 */
#include "hud/support_call_gauges.h"

#include <gtest/gtest.h>

#include "chara/character.h"
#include "core/heap.h"
#include "core/region.h"
#include "core/timer.h"
#include "gamedata/game_vars.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/system_record.h"
#include "hud/action_hud.h"
#include "hud/hud_device_test.h"
#include "stage/quest_state.h"
#include "system/chardware.h"
#include "system/csystem.h"

namespace {

// Gives the gauges two characters of its own to act on. The gauges are a global object that g_
// only refers to, while the characters and the target list die with the fixture, so TearDown takes
// the targets away again.
class SupportCallGaugesTest : public HudDeviceTest {
 protected:
  void SetUp() override {
    // A fatal failure inside the helper would only leave the helper; the wrapper ends this SetUp
    // too.
    ASSERT_NO_FATAL_FAILURE(SetUpDevice());
    SetOnlineFlag(false);
    // Every button is unassigned (-1), so a test sees just the prompts it assigns itself; the old
    // commands are kept for TearDown.
    for (int c = 0; c < kLogicalButtonCount; ++c) {
      savedCommands_[c] = GetButtonCommand(c);
      SetButtonCommand(c, -1);
    }
    // Half the maximum leaves room for a heal to show: kinds 3 and 6 raise the 500 to 650.
    for (CCharacter* c : {&local_, &second_}) {
      c->SetMaxHitPoints(1000);
      c->SetHitPoints(500);
      c->SetSpecialGauge(10);
    }
    targets_ = SupportCallTargets{&local_, &local_, &second_};
    SetSupportCallTargets(&targets_);
    // The slots' types live in the game variables.
    flags_ = FlagBlock(
        "bit 1 bgm007 0\nbit 1 bgm008 0\nbit 1 bgm009 0\nbit 1 bgm010 0\nbit 1 bgm011 0\nbit 1 bgm012 0\n");
    // Three bits for each slot's type, all off. ResetSupportCharas then stores types 1 and 2, for
    // which the table has to be there.
    InstallGameVarTable(flags_.data(), static_cast<int>(flags_.size()));
    ResetSupportCharas();
    g_.Reset();
  }
  void TearDown() override {
    SetSupportCallTargets(nullptr);
    // Writes to the game variables, so it comes before their table is uninstalled.
    ResetSupportCharas();
    UninstallGameVarTable();
    g_.Reset();  // no slot left ready for the next test
    SetOnlineFlag(false);
    for (int c = 0; c < kLogicalButtonCount; ++c) SetButtonCommand(c, savedCommands_[c]);
    TearDownDevice();
  }
  void Updates(int n) {
    for (int i = 0; i < n; ++i) g_.Update();
  }
  // Both slots charged and through the ready flash.
  void Ready() {
    // 1001 updates to charge and 16 for the flash, counted from an empty gauge. Only slot 0 is
    // checked; slot 1 charges alongside it.
    Updates(1001 + 16);
    ASSERT_EQ(g_.Gauge(0).state, kSupportReady);
  }
  SupportCallGauges& g_ = GetSupportCallGauges();
  std::vector<uint8_t> flags_;
  CCharacter local_, second_;
  SupportCallTargets targets_;
  int savedCommands_[kLogicalButtonCount] = {};
};

TEST_F(SupportCallGaugesTest, ChargesFullOnTheThousandAndFirstUpdate) {
  EXPECT_EQ(g_.Gauge(0).type, 1);
  EXPECT_EQ(g_.Gauge(1).type, 2);
  Updates(500);
  // The cover is the part not yet charged: half the cell, half the portrait.
  g_.Update();
  // A cell is 0.25 high and a portrait 64, so half of them is 0.125 and 32. The tolerance is finer
  // than one step of charge (0.00025), so update 501 has to show exactly 500 steps; that one
  // update of delay is why the gauge fills on update 1001 and not 1000.
  EXPECT_NEAR(g_.Gauge(0).cover.v1, 0.125f, 1e-4f);
  EXPECT_NEAR(g_.Gauge(0).coverRect.y1, 391.0f + 32.0f, 0.02f);
  EXPECT_NEAR(g_.Gauge(1).coverRect.y1, 359.0f + 32.0f, 0.02f);
  Updates(499);
  EXPECT_EQ(g_.Gauge(0).state, kSupportCharging);
  EXPECT_FALSE(g_.Call(0)) << "not ready";
  g_.Update();
  EXPECT_EQ(g_.Gauge(0).state, kSupportReadyFlash);
  EXPECT_EQ(g_.Gauge(1).state, kSupportReadyFlash);
  // The flash takes 16 updates; the slot can be called once it is over.
  Updates(15);
  EXPECT_EQ(g_.Gauge(0).state, kSupportReadyFlash);
  EXPECT_FALSE(g_.Call(0));
  g_.Update();
  EXPECT_EQ(g_.Gauge(0).state, kSupportReady);
  EXPECT_NEAR(g_.Gauge(0).blinkB, 1.6f, 1e-5f) << "stops at the top of the flash";
}

TEST_F(SupportCallGaugesTest, GlowBlinksNinetyFramesThenStaysLit) {
  Ready();
  const float top = g_.Gauge(0).blinkB;
  g_.Update();
  EXPECT_NEAR(g_.Gauge(0).blinkA, top + 0.261f, 1e-5f);
  Updates(4);
  EXPECT_NEAR(g_.Gauge(0).blinkA, top + 5 * 0.261f, 1e-4f);
  g_.Update();
  // 1.6 + 6 * 0.261 = 3.166, the first value above pi.
  EXPECT_EQ(g_.Gauge(0).blinkA, 0.0f) << "past pi: back to 0";
  // From 0 a round takes 13 updates, as 12 * 0.261 = 3.132 is still below pi. 83 updates are six
  // rounds and five steps, about 1.305, so the value at count 89 can't be mistaken for the resting
  // one.
  Updates(83);
  EXPECT_EQ(g_.Gauge(0).frameCounter, 89);
  EXPECT_NE(g_.Gauge(0).blinkA, top);
  g_.Update();
  EXPECT_EQ(g_.Gauge(0).frameCounter, 90);
  // Compared exactly: the resting value is set, not reached by adding steps.
  EXPECT_EQ(g_.Gauge(0).blinkA, top);
}

TEST_F(SupportCallGaugesTest, CallRunsTheEffectAndTheGaugeStartsAgain) {
  Ready();
  ASSERT_TRUE(CallSupportChara(0));
  EXPECT_EQ(g_.Gauge(0).state, kSupportCalling);
  EXPECT_FALSE(g_.Gauge(0).effect.active) << "instant";
  EXPECT_FLOAT_EQ(local_.GetBuffValue(0), 1.15f);
  EXPECT_FLOAT_EQ(local_.GetBuffTime(0), 900.0f);
  EXPECT_FALSE(g_.Call(0)) << "calling already";
  // The flash returns the cover: 16 updates, then the effect is over.
  Updates(8);
  EXPECT_EQ(g_.Gauge(0).charge, 0.0f) << "emptied from the flash's top on";
  Updates(8);
  // The effect ended at once, so this state lasts a single update.
  EXPECT_EQ(g_.Gauge(0).state, kSupportWaitEffect);
  g_.Update();
  EXPECT_EQ(g_.Gauge(0).state, kSupportCharging);
  EXPECT_EQ(g_.Gauge(0).frameCounter, 0);
  EXPECT_FALSE(g_.Call(2));
  EXPECT_FALSE(g_.Call(-1));
}

TEST_F(SupportCallGaugesTest, EffectsOfTheSevenKinds) {
  struct Case {
    int type;
    float attack, attackFrames, defence, defenceFrames;
    float hp0, hp1;  // after the call; the second member starts defeated
    float special;
    bool stateFlag;
  };
  const Case cases[] = {
      {1, 1.15f, 900, 0, 0, 500, 0, 10, false},
      {2, 0, 0, 1.15f, 900, 500, 0, 10, false},
      {3, 0, 0, 0, 0, 650, 0, 10, false},
      {4, 0, 0, 0, 0, 500, 0, 30, false},
      {5, 1.1f, 600, 1.1f, 600, 500, 0, 10, false},
      {6, 0, 0, 0, 0, 650, 0, 10, false},
      {7, 0, 0, 0, 0, 500, 0, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // All cases share the same characters, so the buffs, status bit, hit points and gauge of the
    // case before are put back first.
    local_.ClearBuffs();
    local_.ClearStatusBitOnly(8);
    local_.SetHitPoints(500);
    local_.SetSpecialGauge(10);
    second_.SetHitPoints(0);
    g_.Reset();
    // Set after Reset and before charging, in place of the slot's stored type.
    g_.Gauge(0).type = c.type;
    Ready();
    ASSERT_TRUE(g_.Call(0));
    EXPECT_FLOAT_EQ(local_.GetBuffValue(0), c.attack);
    EXPECT_FLOAT_EQ(local_.GetBuffTime(0), c.attackFrames);
    EXPECT_FLOAT_EQ(local_.GetBuffValue(1), c.defence);
    EXPECT_FLOAT_EQ(local_.GetBuffTime(1), c.defenceFrames);
    EXPECT_FLOAT_EQ(local_.GetHitPoints(), c.hp0);
    EXPECT_FLOAT_EQ(second_.GetHitPoints(), c.hp1) << "a defeated member stays defeated";
    EXPECT_FLOAT_EQ(local_.GetSpecialGauge(), c.special);
    // Comes after the buff times are checked, since it takes a frame off them; the status bit of
    // kind 7 is read only after this update.
    local_.UpdateBuffs(1.0f);
    EXPECT_EQ(local_.TestStatusBit(8), c.stateFlag);
  }
}

TEST_F(SupportCallGaugesTest, SecondCallOfAKindReplacesTheBuff) {
  // Slot 1 holds type 2 by default; with type 1 both slots give the same attack buff.
  g_.Gauge(1).type = 1;
  Ready();
  ASSERT_TRUE(g_.Call(0));
  local_.UpdateBuffs(300.0f);
  EXPECT_FLOAT_EQ(local_.GetBuffTime(0), 600.0f);
  ASSERT_TRUE(g_.Call(1));
  EXPECT_FLOAT_EQ(local_.GetBuffValue(0), 1.15f) << "not added";
  // Started again at 900, not added to the 600 left.
  EXPECT_FLOAT_EQ(local_.GetBuffTime(0), 900.0f);
}

TEST_F(SupportCallGaugesTest, NoSupportCharacterOrOnlineRefusesTheCall) {
  g_.Gauge(0).type = 0;
  Ready();
  EXPECT_FALSE(g_.Call(0)) << "nothing could end its effect";
  EXPECT_EQ(g_.Gauge(0).state, kSupportReady);
  g_.Reset();
  SetOnlineFlag(true);
  // More than the 1001 updates that fill a gauge offline.
  Updates(1100);
  EXPECT_EQ(g_.Gauge(0).charge, 0.0f) << "nothing charges online";
  // Forced ready, so that a lack of charge can't be the reason for the refusal.
  g_.Gauge(0).state = kSupportReady;
  EXPECT_FALSE(g_.Call(0));
}

TEST_F(SupportCallGaugesTest, PromptFollowsTheKeyConfiguration) {
  struct Case {
    int combo;
    int pictures;
    SupportRect last;
    float lastU, lastV;    // prompt 4's cell
    float thirdU, thirdV;  // prompt 3's cell (two- and three-part)
  };
  const Case cases[] = {
      {2, 1, {16, 376, 48, 408}, 0.0f, 0.0f, 0, 0},           {10, 1, {16, 376, 48, 408}, 0.5f, 0.5f, 0, 0},
      {13, 3, {16, 377, 48, 409}, 0.5f, 0.75f, 0.0f, 0.375f}, {21, 3, {16, 377, 48, 409}, 0.5f, 0.75f, 0.0f, 0.0f},
      {17, 4, {15, 372, 47, 404}, 0.5f, 0.75f, 0.0f, 0.375f},
  };
  Ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.combo);
    // Without this the button of the case before would still hold action 20.
    for (int k = 0; k < kLogicalButtonCount; ++k) SetButtonCommand(k, -1);
    SetButtonCommand(c.combo, 20);
    g_.Update();
    const SupportCallGauge& g = g_.Gauge(0);
    EXPECT_EQ(g.combo, c.combo);
    EXPECT_EQ(g.promptRect[3].x0, c.last.x0);
    EXPECT_EQ(g.promptRect[3].y0, c.last.y0);
    EXPECT_EQ(g.promptRect[3].y1, c.last.y1);
    EXPECT_FLOAT_EQ(g.prompt[3].u0, c.lastU);
    EXPECT_FLOAT_EQ(g.prompt[3].v0, c.lastV);
    // With a single picture only prompt 4 is used, and the zeros in the table are fillers.
    if (c.pictures > 1) {
      EXPECT_FLOAT_EQ(g.prompt[2].u0, c.thirdU);
      EXPECT_FLOAT_EQ(g.prompt[2].v0, c.thirdV);
    }
    g_.Draw();
    EXPECT_EQ(g_.DrawnPrompts(0), c.pictures);
  }
  // Unassigned: the pictures stay as they were and no prompt is drawn.
  for (int k = 0; k < kLogicalButtonCount; ++k) SetButtonCommand(k, -1);
  g_.Update();
  EXPECT_EQ(g_.Gauge(0).combo, -1);
  // Left from the last case, button 17.
  EXPECT_FLOAT_EQ(g_.Gauge(0).prompt[3].v0, 0.75f);
  g_.Draw();
  EXPECT_EQ(g_.DrawnPrompts(0), 0);
  // Slot 1's prompt follows action 21.
  SetButtonCommand(4, 21);
  g_.Update();
  EXPECT_EQ(g_.Gauge(1).combo, 4);
  EXPECT_EQ(g_.Gauge(1).promptRect[3].x0, 80.0f);
}

TEST_F(SupportCallGaugesTest, PortraitCellOfTheType) {
  g_.Gauge(0).type = 6;
  g_.Update();
  // Column 6 / 4 = 1, row 6 % 4 = 2.
  EXPECT_FLOAT_EQ(g_.Gauge(0).portrait.u0, 0.25f);
  EXPECT_FLOAT_EQ(g_.Gauge(0).portrait.v0, 0.5f);
  EXPECT_FLOAT_EQ(g_.Gauge(0).glow.u0, 0.75f);
  EXPECT_FLOAT_EQ(g_.Gauge(0).flash.v1, 0.25f);
}

}  // namespace
