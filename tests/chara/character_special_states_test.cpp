// The two states with their own per-frame steps: the special two partners
// play together (state 8), led by the character the camera follows, and the
// form change of the event state (state 9).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chara/chara_tables.h"
#include "chara/hit_stop.h"
#include "chara/state_fixture.h"
#include "graphics/camera/camera_manager.h"
#include "lib/chara_data_writer.h"
#include "sound/positional_sound.h"
#include "stage/focus_blur.h"

namespace {

using namespace chara_test;

std::vector<SoundCueId> g_cues;
void RecordCue(SoundCueId id, std::int32_t, const Vec3*, bool) { g_cues.push_back(id); }

constexpr SoundCueId kEntranceCue = 0x300d0;

// A body that keeps the effects it spawns and stops instead of asking the
// effect host.
class SpecialCharacter : public StateTestCharacter {
 public:
  EffectHandle SpawnEffect(int effect, const Vec4& position, const Vec4* rotation, const Vec4*) override {
    spawned.push_back({effect, position, rotation ? *rotation : Vec4(0, 0, 0, 0)});
    return 500 + effect;
  }
  void StopEffect(EffectHandle handle, int) override { stopped.push_back(handle); }
  struct Spawned {
    int effect;
    Vec4 position, rotation;
  };
  std::vector<Spawned> spawned;
  std::vector<EffectHandle> stopped;
};

// A melee entry of the running attack whose window ends at `end`.
std::vector<std::int32_t> Melee(float end) {
  std::vector<std::int32_t> w(28, 0);
  w[3] = Bits(0.0f);
  w[4] = Bits(end);
  w[17] = w[18] = w[19] = w[20] = -1;
  w[24] = w[25] = -1;
  return w;
}

class SpecialStates : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    BuildBody(lead);
    BuildBody(mate);
    for (SpecialCharacter* c : {&lead, &mate}) {
      c->ResetStats(0);
      c->SetHitPoints(100.0f);
      c->SetStanceWord(1);
      c->SetKind(kCastPlayer);
    }
    lead.partner = &mate;
    mate.partner = &lead;
    camera.Init();
    camera.SetFollowTarget(&lead, 0);
    lead.SetCameraManager(&camera);
    mate.SetCameraManager(&camera);
    for (int sub = 0; sub <= 10; ++sub) SetStateMotion(8, sub, true);
    // Attack 0 hits until frame 30, attack 1 until 12 and 20.
    tools::AttackTableSource src;
    tools::HitDataSource a, b;
    a.lists[kHitDataMeleeList] = tools::ListRecords(112, {Melee(30.0f)});
    b.lists[kHitDataMeleeList] = tools::ListRecords(112, {Melee(12.0f), Melee(20.0f)});
    src.hits = {a, b};
    attackBytes = tools::WriteAttackTable(src);
    ASSERT_TRUE(LoadAttackTable(&data->attack, attackBytes.data(), attackBytes.size(), "test"));
    g_cues.clear();
    SetPositionalSoundObserver(RecordCue);
  }
  void TearDown() override {
    SetPositionalSoundObserver(nullptr);
    ResetHitStop();
    EndFocusBlur();
    camera.Release();
    mate.Release();
    lead.Release();
    StateFixture::TearDown();
  }
  static void Put(SpecialCharacter& c, int sub, bool ended, float subTime = 0.0f) {
    c.ChangeState(8, sub, nullptr, -1, 0);
    c.SetMotionEndedLatch(ended ? 1 : 0);
    c.SetStateTimes(subTime, subTime);
  }
  // (8, sub) holds while its motion runs and goes to neutral once it ended.
  static void ExpectLeavesOnceEnded(SpecialCharacter& c, int sub) {
    Put(c, sub, false);
    c.UpdateState();
    EXPECT_TRUE(c.IsInState(8, sub));
    Put(c, sub, true);
    c.UpdateState();
    EXPECT_TRUE(c.IsInState(0, 0));
  }

  SpecialCharacter lead, mate;
  CameraManager camera;
  Bytes attackBytes;
};

TEST_F(SpecialStates, TheOpeningPlacesThePartnerAndFreezesTheOthers) {
  const float yaw = 1.5707964f;
  lead.SetPosition(Vec4(100, 0, 50, 1));
  lead.SetRotation(Vec4(0, yaw, 0, 0));
  mate.SetPosition(Vec4(-900, 0, -900, 1));
  mate.ChangeState(0, 0, nullptr, -1, 0);
  Put(lead, 0, false);
  lead.UpdateState();

  EXPECT_TRUE(lead.IsFocusBlurOn());
  EXPECT_EQ(GetFocusBlurCast(), &lead);
  EXPECT_TRUE(IsHitStopActive());
  EXPECT_TRUE(IsHitStopExcluded(&lead));
  EXPECT_TRUE(IsHitStopExcluded(&mate));
  EXPECT_EQ(lead.voices, std::vector<int>{2525});
  // The partner stands 200 units to the leader's left, facing as it does.
  EXPECT_TRUE(mate.IsInState(8, 1));
  const Vec4& at = *mate.GetPosition();
  EXPECT_NEAR(at.x, 100.0f, 1e-3f);
  EXPECT_NEAR(at.z, 250.0f, 1e-3f);
  EXPECT_FLOAT_EQ(mate.GetRotation()->y, yaw);
  EXPECT_FLOAT_EQ(mate.GetThinkBlockTimer(), 9000.0f);
  EXPECT_FALSE(lead.TestStateBit(kCastPushable));
  EXPECT_FALSE(mate.TestStateBit(kCastPushable));
  EXPECT_EQ(camera.GetSecondTarget(), &mate);
  EXPECT_EQ(g_cues, std::vector<SoundCueId>{kEntranceCue});

  // The opening is started once; it waits 45 frames before the blow.
  lead.UpdateState();
  EXPECT_EQ(lead.voices.size(), 1u);
  EXPECT_EQ(g_cues.size(), 1u);
  EXPECT_TRUE(lead.IsInState(8, 0));
  lead.SetStateTimes(46.0f, 46.0f);
  lead.UpdateState();
  EXPECT_TRUE(lead.IsInState(8, 2));
  EXPECT_TRUE(mate.IsInState(8, 2));
}

TEST_F(SpecialStates, TheBlowWaitsForBothMotionsThenRunsUntilItsWindowsEnd) {
  lead.SetPosition(Vec4(0, 0, 0, 1));
  mate.SetPosition(Vec4(-200, 0, 0, 1));
  lead.StartFocusBlur();
  struct Case {
    bool blur, ended, mateEnded;
    bool moves;
  };
  const Case cases[] = {
      {true, true, false, false}, {true, false, true, false}, {false, true, true, false}, {true, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.blur << c.ended << c.mateEnded);
    if (c.blur != lead.IsFocusBlurOn()) c.blur ? lead.StartFocusBlur() : lead.EndFocusBlur();
    Put(lead, 2, c.ended);
    Put(mate, 2, c.mateEnded);
    lead.UpdateState();
    EXPECT_EQ(lead.IsInState(8, 3), c.moves);
    EXPECT_EQ(mate.IsInState(8, 3), c.moves);
  }

  // Once (8, 3) has ended the blow starts between the two and the freeze
  // ends.
  StartHitStop(&lead, 0.0f, 150.0f);
  lead.SetRotation(Vec4(0, 0.5f, 0, 0));
  mate.SetPosition(Vec4(-400, 0, 80, 1));
  Put(lead, 3, true);
  lead.UpdateState();
  EXPECT_TRUE(lead.IsInState(8, 4));
  EXPECT_TRUE(mate.IsInState(8, 4));
  EXPECT_FALSE(IsHitStopActive());
  ASSERT_EQ(lead.spawned.size(), 1u);
  EXPECT_EQ(lead.spawned[0].effect, 77);
  EXPECT_FLOAT_EQ(lead.spawned[0].rotation.y, 0.5f);
  EXPECT_EQ(lead.GetPairedSpecialEffect(), 577);
  // The effect sits halfway to the partner's place beside the leader.
  const Vec4& place = *mate.GetPosition();
  EXPECT_NEAR(place.x, -200.0f * std::cos(0.5f), 1e-3f);
  EXPECT_NEAR(lead.spawned[0].position.x, place.x * 0.5f, 1e-3f);
  EXPECT_NEAR(lead.spawned[0].position.z, place.z * 0.5f, 1e-3f);

  // (8, 4) runs while a window of the blow still ends later, pulling the
  // camera's eye back.
  struct Step {
    float time;
    bool done;
  };
  for (const Step& s : {Step{10.0f, false}, Step{29.0f, false}, Step{30.0f, true}}) {
    SCOPED_TRACE(s.time);
    Put(lead, 4, false, s.time);
    Put(mate, 4, false);
    lead.SetRunningAttack(nullptr, &data->attack.hits[0]);
    lead.UpdateState();
    EXPECT_EQ(lead.IsInState(8, 5), s.done);
    EXPECT_EQ(mate.IsInState(8, 5), s.done);
    EXPECT_NE(camera.GetRequests() & CameraManager::kEyeOffset, 0u);
  }

  // Both leave on their own once their closing motions end: the leader
  // stops the blow's effect, the partner gives the camera back.
  ExpectLeavesOnceEnded(lead, 5);
  EXPECT_TRUE(lead.TestStateBit(kCastPushable));
  EXPECT_EQ(lead.stopped, std::vector<EffectHandle>{577});
  EXPECT_EQ(lead.GetPairedSpecialEffect(), -1);
  EXPECT_FALSE(lead.IsFocusBlurOn()) << "leaving the state ends the focus blur";
  EXPECT_EQ(GetFocusBlurCast(), nullptr);
  camera.SetSecondTarget(&mate, 0);
  mate.ClearStateBit(kCastPushable);
  g_cues.clear();
  ExpectLeavesOnceEnded(mate, 5);
  EXPECT_TRUE(mate.TestStateBit(kCastPushable));
  EXPECT_EQ(camera.GetSecondTarget(), nullptr);
  EXPECT_EQ(g_cues, std::vector<SoundCueId>{kEntranceCue});
}

TEST_F(SpecialStates, TheFollowUpBlowsEndWhenEveryWindowHasEnded) {
  struct Case {
    int sub;
    float time;
    int next;
  };
  // The charged finishers are played alone: no partner is needed.
  lead.partner = nullptr;
  const Case cases[] = {{7, 15.0f, 7}, {8, 20.0f, 10}, {9, 25.0f, 10}, {1, 99.0f, 1}, {6, 99.0f, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    Put(lead, c.sub, true, c.time);
    lead.SetRunningAttack(nullptr, &data->attack.hits[1]);
    lead.UpdateState();
    EXPECT_TRUE(lead.IsInState(8, c.next));
  }
  ExpectLeavesOnceEnded(lead, 10);
}

TEST_F(SpecialStates, WithoutAPartnerTheLeaderWaits) {
  lead.partner = nullptr;
  Put(lead, 0, true, 99.0f);
  lead.UpdateState();
  EXPECT_TRUE(lead.IsInState(8, 0));
  EXPECT_FALSE(lead.IsFocusBlurOn());
  EXPECT_FALSE(IsHitStopActive());
}

TEST_F(SpecialStates, EffectsStopEndsTheFocusBlur) {
  lead.StartFocusBlur();
  lead.StopAllCharacterEffects(0);
  EXPECT_FALSE(lead.IsFocusBlurOn());
  EXPECT_EQ(GetFocusBlurCast(), nullptr);
}

TEST_F(SpecialStates, TheFormChangeFlashesOnceAfterTwoFrames) {
  struct Case {
    float previous, current;
    bool flashes;
  };
  const Case cases[] = {{1.0f, 2.0f, false}, {2.0f, 2.5f, true}, {1.5f, 3.0f, true}, {2.5f, 3.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    lead.ClearGlow();
    lead.SetThinkLock(0);
    lead.SetInvincibleTime(0.0f);
    g_cues.clear();
    lead.ChangeState(9, 6, nullptr, -1, 0);
    lead.SetStateTimes(c.current, c.current);
    lead.SetPreviousSubStateTime(c.previous);
    EXPECT_EQ(lead.UpdateEventState(), -1);
    EXPECT_EQ(lead.IsGlowActive(), c.flashes);
    EXPECT_EQ(lead.GetThinkLock(), c.flashes ? 1 : 0);
    EXPECT_EQ(g_cues.size(), c.flashes ? 1u : 0u);
    EXPECT_TRUE(lead.IsInState(9, 6));
  }
  lead.ChangeState(9, 7, nullptr, -1, 0);
  EXPECT_EQ(lead.UpdateEventState(), -1);
  EXPECT_TRUE(lead.IsInState(0, 0));
}

}  // namespace
