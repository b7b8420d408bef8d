// The stage's two cast lists: registration, the draw copy, the depth sort and
// the contact, post and attack passes, and the auto-target cone search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/ccamera.h"
#include "stage/attack.h"
#include "stage/cast_list.h"
#include "stage/stage_fixture.h"

namespace {

// A camera whose view matrix a test chooses (the sort keys on its row 3).
class KeyCamera : public CCamera {
 public:
  explicit KeyCamera(const Vec4& row3) { Mat44SetIdentity(view_), view_.r[3] = row3; }
  void GetViewMatrix(Mat44& out) const override { out = view_; }

 private:
  Mat44 view_;
};

// Records the post pass of each cast in a shared log.
class Logged : public FakeBody {
 public:
  Logged(std::int32_t kind, std::vector<const CCast*>* log) : FakeBody(kind), log_(log) {}
  void PostPass() override { log_->push_back(this); }

 private:
  std::vector<const CCast*>* log_;
};

class CastLists : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StageMemoryReady());
    SetFrameStep(1.0f);
    ASSERT_TRUE(InitCastLists(128, 128));
  }
  void TearDown() override {
    ReleaseCastLists();
    SetConeSearchOrigin(nullptr);
  }
  CCastCtrl& live() { return *GetCastList(0); }
  CCastCtrl& copy() { return *GetCastList(1); }
};

TEST_F(CastLists, RegistrationIsPerFrameAndTheDrawCopyTakesIt) {
  std::vector<FakeBody> casts(130);
  for (auto& c : casts) RegisterLiveCast(&c);
  EXPECT_EQ(live().GetListCount(), 128) << "the 129th registration is dropped";
  EXPECT_EQ(live().GetEntry(127), &casts[127]);
  EXPECT_EQ(live().GetEntry(128), nullptr);
  MakeDrawCopy();
  EXPECT_EQ(live().GetListCount(), 0) << "the live list empties at every copy";
  ASSERT_EQ(copy().GetListCount(), 128);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(copy().GetEntry(i), &casts[static_cast<std::size_t>(i)]);

  // A cast registered twice sits in two entries; one that stops registering
  // is gone from the next copy.
  RegisterLiveCast(&casts[0]);
  RegisterLiveCast(&casts[0]);
  RegisterLiveCast(nullptr);
  MakeDrawCopy();
  ASSERT_EQ(copy().GetListCount(), 2);
  EXPECT_EQ(copy().GetEntry(0), copy().GetEntry(1));
}

TEST_F(CastLists, DepthSortIsStableAndKeysOnTheViewRow3) {
  KeyCamera camera(Vec4(0, 0, 1, 0));  // key = z
  SetCastListsCamera(&camera);
  const float zs[] = {5, 1, 5, 3, 1, 5};
  std::vector<FakeBody> casts(6);
  for (std::size_t i = 0; i < casts.size(); ++i) {
    casts[i].SetPosition(Vec4(0, 0, zs[i], 0));
    RegisterLiveCast(&casts[i]);
  }
  live().SortByDepth();
  const int expected[] = {1, 4, 3, 0, 2, 5};  // equal keys in registration order
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(live().GetEntry(i), &casts[static_cast<std::size_t>(expected[i])]) << i;
    EXPECT_EQ(live().GetEntry(i)->GetSortIndex(), i);
  }
  EXPECT_FLOAT_EQ(casts[3].GetSortDepth(), 3.0f);

  // A frozen stage only re-sorts the last copy.
  MakeDrawCopy();
  casts[5].SetPosition(Vec4(0, 0, -9, 0));
  RefreshFrozenLists(&camera);
  EXPECT_EQ(copy().GetEntry(0), &casts[5]);
  EXPECT_EQ(copy().GetListCount(), 6);
}

TEST_F(CastLists, ContactPassPushesBodiesButKeepsThemOffGimmicks) {
  FakeBody player(kCastPlayer), enemy(kCastEnemy), gimmick(kCastGimmick), idle(kCastEnemy);
  player.SetPosition(Vec4(0, 0, 0, 0));
  enemy.SetPosition(Vec4(80, 0, 0, 0));
  gimmick.SetPosition(Vec4(-80, 0, 0, 0));
  idle.SetPosition(Vec4(0, 0, 80, 0));
  idle.ClearStateBit(kCastContacts);
  for (CCast* c : {static_cast<CCast*>(&player), static_cast<CCast*>(&enemy), static_cast<CCast*>(&gimmick),
                   static_cast<CCast*>(&idle)})
    RegisterLiveCast(c);
  live().ContactPass();
  EXPECT_GE(enemy.GetPendingPosition()->x - player.GetPendingPosition()->x, 100 - 1e-3);
  EXPECT_EQ(gimmick.GetPendingPosition()->x, -80.0f) << "neither a body nor a gimmick itself pushes here";
  EXPECT_EQ(idle.GetPendingPosition()->z, 80.0f) << "not in the contact pass";
  EXPECT_EQ(player.GetPosition()->x, 0.0f) << "positions wait for the post pass";

  std::vector<const CCast*> log;
  Logged a(kCastPlayer, &log), b(kCastEnemy, &log);
  MakeDrawCopy();
  a.Translate(Vec4(7, 0, 0, 0));
  RegisterLiveCast(&a);
  RegisterLiveCast(&b);
  live().PostPass();
  EXPECT_EQ(a.GetPosition()->x, 7.0f) << "the pending position is committed";
  EXPECT_EQ(log, (std::vector<const CCast*>{&a, &b}));
}

TEST_F(CastLists, AttackPassOffersAttacksToTheOtherSide) {
  FakeBody owner(kCastPlayer), ally(kCastPlayer), enemy(kCastEnemy), item(kCastItem), guarded(kCastEnemy);
  for (FakeBody* c : {&owner, &ally, &enemy, &item, &guarded}) {
    c->SetShapeKind(0);
    c->SetPosition(Vec4(0, 0, 0, 0));
    RegisterLiveCast(c);
  }
  guarded.ClearStateBit(kCastHittable);
  CAtkCtrl ctrl;
  ASSERT_TRUE(ctrl.Init(4));
  ctrl.SetOwner(&owner);
  AttackParams p;
  p.shapeKind = 0;
  p.radius = p.radiusFactor = 30;
  p.position = Vec4(0, 60, 0, 0);
  p.mode = kAttackPersistent;
  p.hitsLeft = 1;
  p.life = 5;
  p.height = p.fanAngle = p.value = p.blurDuration = 0;
  p.conditionIndex = -1;
  p.conditionTable = nullptr;
  CAtkObj* o = nullptr;
  ASSERT_TRUE(ctrl.Spawn(p, &o));
  CAtkObj* second = nullptr;
  ASSERT_TRUE(ctrl.Spawn(p, &second));
  ctrl.Update(1.0f);  // registers both in the live list
  EXPECT_EQ(live().GetAttackCount(), 2);
  live().AttackPass();
  EXPECT_EQ(enemy.hits, 2) << "each attack hits the enemy";
  EXPECT_EQ(owner.hits + ally.hits + item.hits + guarded.hits, 0) << "owner, owner's kind, kind > 9, unhittable";
  EXPECT_EQ(enemy.lastBits, 1) << "part bits shifted down";

  // The next controller update registers the live attacks again.
  MakeDrawCopy();
  ctrl.Update(1.0f);
  EXPECT_EQ(live().GetAttackCount(), 2);
}

TEST_F(CastLists, ConeSearchFindsTheNearestEnemyAheadAndKeysTheDefeated) {
  StageCharacterHooks hooks;
  hooks.filterCharacter = AnyCharacter;
  static std::vector<const CCast*> defeated;
  defeated.clear();
  hooks.isDefeated = [](const CCast* c) { return std::find(defeated.begin(), defeated.end(), c) != defeated.end(); };
  StageHooksScope scope(hooks);

  FakeBody origin(kCastPlayer), ahead(kCastEnemy), far(kCastEnemy), side(kCastEnemy), behind(kCastEnemy),
      ally(kCastPlayer), thing(kCastItem);
  origin.SetPosition(Vec4(0, 0, 0, 0));  // yaw 0: facing +z
  ahead.SetPosition(Vec4(0, 0, 100, 0));
  far.SetPosition(Vec4(0, 0, 300, 0));
  side.SetPosition(Vec4(50, 0, 0, 0));
  behind.SetPosition(Vec4(0, 0, -20, 0));
  ally.SetPosition(Vec4(0, 0, 10, 0));
  thing.SetPosition(Vec4(0, 0, 5, 0));
  for (FakeBody* c : {&origin, &thing, &ally, &far, &side, &behind, &ahead}) RegisterLiveCast(c);
  MakeDrawCopy();
  SetConeSearchOrigin(&origin);

  EXPECT_EQ(FindTargetInCone(1000, 180, false), &side) << "threshold 0: beside counts, behind not";
  EXPECT_EQ(FindTargetInCone(1000, 90, false), &ahead);
  EXPECT_EQ(FindTargetInCone(1000, 0, false), &ahead) << "threshold 1: exactly ahead";
  EXPECT_EQ(FindTargetInCone(50, 90, false), nullptr) << "out of range";
  EXPECT_EQ(FindTargetInCone(1000, 360, false), &behind) << "the whole circle";

  // A defeated enemy keys at range^2 - 0.1 whatever its distance.
  defeated = {&far};
  EXPECT_EQ(FindTargetInCone(1000, 90, false), &ahead) << "a living enemy nearer than the key wins";
  defeated = {&far, &ahead};
  EXPECT_EQ(FindTargetInCone(1000, 90, false), &far) << "among defeated ones the first in list order";
  defeated = {&ahead};
  EXPECT_EQ(FindTargetInCone(301, 90, false), &far) << "key 301^2 - 0.1 loses to 300^2";

  static const CCast* excludedCast = nullptr;
  excludedCast = &ahead;
  hooks.autoTargetAnswer = [](const CCast* c) { return c == excludedCast ? -1 : 0; };
  StageHooksScope excluded(hooks);
  defeated.clear();
  EXPECT_EQ(FindTargetInCone(1000, 0, true), &far) << "the filter excludes the nearer one";
  EXPECT_EQ(FindTargetInCone(1000, 0, false), &ahead) << "it is asked only with the flag";
}

}  // namespace
