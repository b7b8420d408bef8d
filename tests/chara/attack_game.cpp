// The demo player's ground combo in the running game: two characters built
// from the demo resource set, one attacking and one standing as its target.
// The attacker plays the three blows of its attack table one after another;
// the melee entries of each blow spawn their attack objects at their frames,
// and each live object is offered to the target the way the stage's attack
// pass offers one whose shape touches (the characters' hit volumes are not
// in the stage's shape test yet). The target's hit points, its reactions and
// knock-back, the attacker's combo count, combo damage and damage total
// follow the demo tables.
// On the demo stage, the pad's attack button runs the leader's combo: each
// press inside the running blow's cancel window starts the next blow, and the
// blows land on the first enemy through the stage's own hit pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "chara/chara_resources.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/party/story_playable.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "core/task.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "platform/input/scripted_input.h"
#include "stage/attack.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/shot.h"
#include "stage/stage_phases.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "support/game_harness.h"
#include "support/stage_parent.h"
#include "support/quest_party.h"
#include "chara/chara_game_start.h"

namespace {

CharaBuildRecord Leader() {
  CharaBuildRecord b{};
  b.key = static_cast<std::int32_t>(NameHash("n00"));
  b.last = kCharaSetPlayer;
  b.table2 = static_cast<std::int32_t>(NameHash("h0"));
  b.weapon = static_cast<std::int32_t>(NameHash("wp_n00"));
  return b;
}

class Fighter : public CStoryPlayable {
 public:
  bool Build(CharaResourceSet* resources, int kind, const Vec4& at, float yaw) {
    const CatSlot* costume = resources->pool.GetCat("MAINMDL");
    CKmd_Toon* model = CatFindModel(costume, "BODY", 0);
    CTexture* texture = CatFindTexture(costume, "BODY", 0);
    if (!model || !texture) return false;
    Init();
    const std::int32_t variants[3] = {0, 0, 1};
    if (!CreateModelSlots(3, nullptr, 0, variants)) return false;
    ModelSetup setup;
    InitModelSetup(&setup);
    setup.slot = GetMainModelSlot();
    setup.model = model;
    setup.textures = texture;
    if (!CreateModel(setup)) return false;
    SetCharaData(&resources->data);
    SetUp(0, nullptr, nullptr);
    SetKind(kind);
    SetPosition(at);
    SetRotation(Vec4(0, yaw, 0, 0));
    Spawn();
    SetStance(1);
    return true;
  }
  std::vector<int> reactions;
};

TEST(AttackGame, TheGroundComboHitsAStandingTarget) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartAtTitleWithLoaderIdle(game));
  const int set = RequestCharaResources(Leader());
  ASSERT_GE(set, 0);
  ASSERT_TRUE(game.RunUntil("the character loaded", [] { return LoaderIdle(); }));
  CharaResourceSet* resources = GetCharaSet(set);
  ASSERT_NE(resources, nullptr);
  {
    Fighter attacker, target;
    ASSERT_TRUE(attacker.Build(resources, kCastPlayer, Vec4(0, 0, 0, 1), 0.0f));
    ASSERT_TRUE(target.Build(resources, kCastEnemy, Vec4(0, 0, 90, 1), 3.1415927f));
    // A target that outlives the combo, so that every blow's reaction shows.
    const float hp = 1000.0f;
    target.SetMaxHitPoints(hp);
    target.SetPartMaximum(0, hp);
    target.SetPartGauge(0, hp);

    // One frame: both update, then every live attack object of the attacker
    // is offered to the target.
    std::vector<std::pair<int, int>> reactions;
    float push = 0.0f;
    auto frame = [&] {
      attacker.Update(1.0f);
      attacker.UpdateModels(1.0f);
      attacker.ApplyPoses();
      CAtkCtrl& ctrl = attacker.GetAtkCtrl();
      for (int i = 0; i < CCharacter::kAttackCapacity; ++i) {
        CAtkObj* o = ctrl.GetPoolEntry(i);
        if (o && o->IsAlive()) o->OnHit(target, *target.GetPosition(), 1);
      }
      target.Update(1.0f);
      if (target.GetKnockBack().z > push) push = target.GetKnockBack().z;
      target.UpdateModels(1.0f);
      target.ApplyPoses();
      if (target.GetState() == 6 || target.GetState() == 7) {
        const std::pair<int, int> r(target.GetState(), target.GetSubState());
        if (reactions.empty() || reactions.back() != r) reactions.push_back(r);
      }
    };

    // The three blows: powers 10, 8 (two sub-hits) and 16 tenths of the
    // attack; the finisher asks for reaction 2 and break power.
    const float attack = attacker.GetAttackPower(1);
    const float defence = target.GetDefencePower();
    float expected = 0.0f;
    int hits = 0;
    for (const auto& [entry, power, subHits] : {std::tuple{0, 10, 1}, std::tuple{1, 8, 2}, std::tuple{2, 16, 1}}) {
      attacker.PlayActionByIndex(131 + entry, 0);
      ASSERT_EQ(attacker.GetState(), 3) << entry;
      for (int f = 0; f < 24; ++f) frame();
      expected += subHits * ComputeDamage(attack * power * 0.1f, defence, false, 1.0f, -1, -1, -1);
      hits += subHits;
      EXPECT_EQ(attacker.GetAtkCtrl().GetComboCount(), static_cast<std::uint32_t>(hits)) << entry;
    }
    EXPECT_FLOAT_EQ(target.GetHitPoints(), hp - expected);
    EXPECT_FLOAT_EQ(attacker.GetAtkCtrl().GetTotalDamage(), expected);
    EXPECT_FLOAT_EQ(attacker.GetAtkCtrl().GetComboDamage(), expected);
    EXPECT_EQ(attacker.GetAttackResult().hitCount, hits);
    EXPECT_EQ(attacker.GetAttackResult().hitFlag, 1);
    // The first blows' light reaction from the front (6, 2), the finisher's
    // heavy one (6, 14).
    EXPECT_EQ(reactions, (std::vector<std::pair<int, int>>{{6, 2}, {6, 14}}));
    // The finisher pushed the target away along the attacker's facing (the
    // stage commits the move; here only the push is seen).
    EXPECT_GT(push, 1.0f);

    attacker.Despawn(0);
    target.Despawn(0);
    target.Release();
    attacker.Release();
  }
  ReleaseCharaSet(set);
  EXPECT_EQ(game.Finish(), 0);
}

// The first live, undefeated enemy.
CPlayableCharacter* FirstEnemy() {
  EnemyManager* m = GetEnemyManager();
  for (int i = 0; m && i < EnemyManager::kSlots; ++i)
    if (m->IsAlive(i) && !m->GetBody(i).IsDefeated()) return &m->GetBody(i);
  return nullptr;
}

TEST(AttackGame, ThePadRunsTheLeadersComboIntoAnEnemy) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartAtTitleWithLoaderIdle(game));
  const int quest = FindQuestIndex(NameHash("act_s001"));
  ASSERT_GE(quest, 0);
  SetQuestIndex(quest);
  FormQuestParty(GetQuestIndex());
  CTask* parent = StartTask(GetRootTask(), stage_parent::Main, nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(
      game.RunUntil("play begun", [] { return GetStageState() == kStageStateRunning && GetStagePhase() == 1; }));
  CCharacter* leader = GetLocalPlayerCharacter();
  ASSERT_NE(leader, nullptr);
  ASSERT_EQ(leader->GetCharaHash(), NameHash("n00"));
  // Walked into its area, the first enemy comes.
  leader->SetPosition(Vec4(0, 0, 600, 1));
  ASSERT_TRUE(game.RunUntil("the first enemy", [] { return FirstEnemy() != nullptr; }));
  CPlayableCharacter* enemy = FirstEnemy();
  ASSERT_TRUE(game.RunUntil("the leader standing", [leader] { return leader->IsInState(0, -1); }));

  // The leader stands within reach of the enemy, facing it.
  const float yaw = leader->GetRotation()->y;
  const Vec4 at = *enemy->GetPosition();
  leader->SetPosition(Vec4(at.x - 80.0f * std::sin(yaw), at.y, at.z - 80.0f * std::cos(yaw), 1));
  // An enemy that outlives the combo, so that every blow can land.
  const float hp = 1000.0f;
  enemy->SetMaxHitPoints(hp);
  enemy->SetPartMaximum(0, hp);
  enemy->SetPartGauge(0, hp);

  // The attack button tapped (down two frames, up four) until the third
  // blow starts. The blows seen in the attack state, in order, the enemy's
  // hit points when each began, and whether the leader left the attack state
  // between them.
  std::vector<int> blows;
  std::vector<float> hpAtBlow;
  bool leftBetween = false;
  std::uint32_t packet = 0;
  auto watch = [&] {
    if (leader->GetState() == 3) {
      if (blows.empty() || blows.back() != leader->GetActionNumber()) {
        blows.push_back(leader->GetActionNumber());
        hpAtBlow.push_back(enemy->GetHitPoints());
      }
    } else if (!blows.empty() && blows.back() != 133) {
      leftBetween = true;
    }
  };
  auto tap = [&](int frame) {
    watch();
    PadDeviceState pad;
    const bool third = !blows.empty() && blows.back() == 133;
    pad.buttons = !third && frame % 6 < 2 ? kPadX : 0;
    pad.packet = ++packet;
    in->ConnectPad(pad);
  };
  ASSERT_TRUE(game.RunUntil(
      "the third blow", [&] { return !blows.empty() && blows.back() == 133; }, tap));
  ASSERT_TRUE(game.RunUntil(
      "the combo over", [&] { return leader->GetState() != 3; }, [&](int) { watch(); }));
  EXPECT_EQ(blows, (std::vector<int>{131, 132, 133}));
  EXPECT_FALSE(leftBetween) << "each blow follows the last without a return to neutral";
  // Each blow took hit points off the enemy through the stage's hit pass.
  ASSERT_EQ(hpAtBlow.size(), 3u);
  EXPECT_FLOAT_EQ(hpAtBlow[0], hp);
  EXPECT_LT(hpAtBlow[1], hpAtBlow[0]) << "the first blow";
  EXPECT_LT(hpAtBlow[2], hpAtBlow[1]) << "the second blow";
  EXPECT_LT(enemy->GetHitPoints(), hpAtBlow[2]) << "the finisher";
  // Four sub-hits (one, two, one), each landing once: none is offered again
  // in the frame its life runs out.
  EXPECT_EQ(leader->GetAttackResult().hitCount, 4);
  // The combo counts every part a sub-hit touches: three of them reach the
  // grunt's horn as well as its body.
  EXPECT_EQ(leader->GetAtkCtrl().GetComboCount(), 7u);

  parent->Kill();
  ASSERT_TRUE(game.RunUntil("the stage torn down", [] { return !IsStageBuilt(); }));
  EXPECT_EQ(game.Finish(), 0);
}

// On the demo stage the leader's first skill fires its shot (the skill's
// shot entry, through the stage's shot pool): from 350 units away, facing
// the first enemy, the shot flies to it, hits it through the stage's hit
// pass and bursts.
TEST(AttackGame, TheFirstSkillsShotFliesIntoAnEnemy) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartAtTitleWithLoaderIdle(game));
  const int quest = FindQuestIndex(NameHash("act_s001"));
  ASSERT_GE(quest, 0);
  SetQuestIndex(quest);
  FormQuestParty(GetQuestIndex());
  CTask* parent = StartTask(GetRootTask(), stage_parent::Main, nullptr);
  ASSERT_NE(parent, nullptr);
  ASSERT_TRUE(
      game.RunUntil("play begun", [] { return GetStageState() == kStageStateRunning && GetStagePhase() == 1; }));
  CCharacter* leader = GetLocalPlayerCharacter();
  ASSERT_NE(leader, nullptr);
  leader->SetPosition(Vec4(0, 0, 600, 1));
  ASSERT_TRUE(game.RunUntil("the first enemy", [] { return FirstEnemy() != nullptr; }));
  CPlayableCharacter* enemy = FirstEnemy();
  ASSERT_TRUE(game.RunUntil("the enemy out of its entry pose", [enemy] { return !enemy->IsInState(0, 6); }));
  ASSERT_TRUE(game.RunUntil("the leader standing", [leader] { return leader->IsInState(0, -1); }));
  const float hp = 1000.0f;
  enemy->SetMaxHitPoints(hp);
  enemy->SetPartMaximum(0, hp);
  enemy->SetPartGauge(0, hp);
  const Vec4 at = *enemy->GetPosition();
  const Vec4 from = *leader->GetPosition();
  const float yaw = std::atan2(at.x - from.x, at.z - from.z);
  leader->SetPosition(Vec4(at.x - 350.0f * std::sin(yaw), at.y, at.z - 350.0f * std::cos(yaw), 1));
  leader->SetRotation(Vec4(0, yaw, 0, 0));
  leader->PlayActionByIndex(131 + 5, 0);

  // The leader's shot in the pool: how far it flew, and whether it was used
  // up by a hit and went on into its burst.
  float travel = 0.0f;
  bool hit = false, fired = false;
  auto watch = [&](int) {
    const ShotRecord* pool = GetShotPool();
    for (int i = 0; pool && i < kShotPoolSize; ++i) {
      const ShotRecord& r = pool[i];
      if (!r.active || r.owner != leader) continue;
      fired = true;
      if (r.phase == 0) travel = std::max(travel, (r.initialLife - r.life) * std::sqrt(Vec3LengthSq(r.velocity)));
      if (r.phase == 1 && r.hitCount >= 1) hit = true;
    }
  };
  ASSERT_TRUE(game.RunUntil(
      "the shot's hit", [&] { return hit || (fired && GetLiveShotCount() == 0); }, watch, 60));
  EXPECT_TRUE(hit) << "the shot flew " << travel << " units and hit nothing";
  EXPECT_GT(travel, 100.0f) << "it flew to the enemy";
  EXPECT_LT(enemy->GetHitPoints(), hp) << "the shot's attack took hit points";

  parent->Kill();
  ASSERT_TRUE(game.RunUntil("the stage torn down", [] { return !IsStageBuilt(); }));
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
