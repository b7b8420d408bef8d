// The demo player's ground combo in the running game: two characters built
// from the demo resource set, one attacking and one standing as its target.
// The attacker plays the three blows of its attack table one after another;
// the melee entries of each blow spawn their attack objects at their frames,
// and each live object is offered to the target the way the stage's attack
// pass offers one whose shape touches (the characters' hit volumes are not
// in the stage's shape test yet). The target's hit points, its reactions and
// knock-back, the attacker's combo count, combo damage and damage total
// follow the demo tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "chara/chara_resources.h"
#include "chara/party/story_playable.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "platform/input/scripted_input.h"
#include "stage/attack.h"
#include "support/game_harness.h"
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

}  // namespace
