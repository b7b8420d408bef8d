// The stage's two cast lists: registration, the draw copy, the depth sort and
// the contact, post and attack passes, and the auto-target cone search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/ccamera.h"
#include "lib/hit_part_writer.h"
#include "stage/attack.h"
#include "stage/cast_list.h"
#include "stage/stage_fixture.h"

namespace {

// A camera whose view matrix a test chooses (the sort keys on its row 3).
class KeyCamera : public CCamera {
 public:
  // The rest of the view stays the identity, so a test sets the sort key through this row alone.
  // With (0, 0, 1, 0) the key is simply the position's z.
  explicit KeyCamera(const Vec4& row3) { Mat44SetIdentity(view_), view_.r[3] = row3; }
  void GetViewMatrix(Mat44& out) const override { out = view_; }

 private:
  Mat44 view_;
};

// Records the post pass of each cast in a shared log.
class Logged : public FakeBody {
 public:
  Logged(std::int32_t kind, std::vector<const CCast*>* log) : FakeBody(kind), log_(log) {}
  // Logs without calling the base, so a pending position that is committed during the pass must
  // have been committed by the list and not by this method.
  void PostPass() override { log_->push_back(this); }

 private:
  std::vector<const CCast*>* log_;
};

// Logs every push (which cast, by how much) in a shared log.
struct Push {
  int cast;
  float dx, dy, dz;
  // Compares bits and not values, because the passes must agree exactly: 0 and -0 count as
  // different, and a NaN equals another with the same bits.
  bool operator==(const Push& o) const {
    return cast == o.cast && std::memcmp(&dx, &o.dx, sizeof(float)) == 0 &&
           std::memcmp(&dy, &o.dy, sizeof(float)) == 0 && std::memcmp(&dz, &o.dz, sizeof(float)) == 0;
  }
};

class Pushed : public FakeBody {
 public:
  Pushed(std::int32_t kind, int parts, int id, std::vector<Push>* log) : FakeBody(kind, parts), id_(id), log_(log) {}
  // Logs first and then really moves the cast, so later pairs in the same pass meet the moved
  // position, as they do with an ordinary body.
  void Translate(Vec4 d) override {
    log_->push_back({id_, d.x, d.y, d.z});
    FakeBody::Translate(d);
  }

 private:
  int id_;
  std::vector<Push>* log_;
};

// A crowd of casts of every kind, shape and push setting, drawn from a seed
// so that two copies of it are alike to the bit.
struct Crowd {
  // Held by pointer so that a cast keeps its address while the vector grows; the lists store raw
  // pointers to these casts.
  std::vector<std::unique_ptr<Pushed>> casts;
  std::vector<int> order;  // registration order; some casts twice
  // Every cast holds the address of this vector, so a Crowd has to stay where it was built. Moving
  // it would leave the casts logging into the old object.
  std::vector<Push> pushes;

  Crowd(unsigned seed, int count, float side, const HitPartTable* table) {
    // All draws come from this one generator, so adding or reordering a draw changes every later
    // value. Two crowds still match, since both run the same constructor with the same seed.
    std::mt19937 rng(seed);
    const auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // Enemies are listed twice and so come up in two draws of six.
    const std::int32_t kinds[] = {kCastPlayer, kCastEnemy, kCastEnemy, kCastGimmick, kCastItem, kCastAttack};
    for (int i = 0; i < count; ++i) {
      auto c = std::make_unique<Pushed>(kinds[pick(6)], 1 + pick(3), i, &pushes);
      c->shapes = 1 + pick(2);
      // One cast in ten gets kind 3 or 4 and the others 0 to 2. Kind 4 has no contact volume, so
      // the crowd also holds casts that can touch nothing.
      c->SetShapeKind(pick(10) == 0 ? 3 + pick(2) : pick(3));
      c->SetBodyRadius(uni(10, 60));
      c->SetBodyHeight(uni(40, 200));
      c->SetFanAngle(uni(0.3f, 6.0f));
      c->SetRotation(Vec4(0, uni(-7, 7), 0, 0));
      c->SetPushStrength(uni(0, 100));
      c->SetPushWeight(uni(0, 100));
      // About a quarter of the casts stand up to 100 above or below the ground, so height has to
      // count in the contact test. A side of 0 puts x and z of every cast at 0.
      Vec4 at(uni(0, side), pick(4) == 0 ? uni(-100, 100) : 0.0f, uni(0, side), 0);
      // A few stand exactly on another's spot.
      if (i > 0 && pick(8) == 0) at = *casts[static_cast<std::size_t>(pick(i))]->GetPosition();
      c->SetPosition(at);
      // The following draws are independent, so one cast may be rigid, unpushable and outside the
      // contact pass at once.
      if (pick(6) == 0) c->SetStateBit(kCastRigid);
      if (pick(6) == 0) c->ClearStateBit(kCastPushable);
      if (pick(12) == 0) c->ClearStateBit(kCastContacts);
      if (pick(12) == 0) c->ClearStateBit(kCastActive);
      if (pick(12) == 0) c->ClearStateBit(kCastContactTest);
      if (pick(5) == 0) {
        // Table shapes: a guarded sphere at a fixed spot and a part whose
        // bone is missing.
        c->table = table;
        // Gauge 3 is the one that the guarded shape's condition names, with the value 1. Drawing 0
        // or 1 makes the table casts differ in it.
        c->gauges[3] = static_cast<float>(pick(2));
      }
      casts.push_back(std::move(c));
      order.push_back(i);
      // The repeated cast may be any earlier one or the one just added, so a cast can also meet
      // itself as a pair.
      if (pick(16) == 0) order.push_back(pick(i + 1));
    }
  }
  // A crowd of 128 casts with repeats asks for more than the 128 entries of the list, so the tail
  // is dropped. That happens alike for two crowds of the same seed.
  void Register() {
    for (int i : order) RegisterLiveCast(casts[static_cast<std::size_t>(i)].get());
  }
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
    // The origin is a local of the test body and is already gone here, so the pointer must not
    // survive into the next test.
    SetConeSearchOrigin(nullptr);
  }
  // List 0 is the one casts register in each frame; list 1 is the copy that drawing uses.
  CCastCtrl& live() { return *GetCastList(0); }
  CCastCtrl& copy() { return *GetCastList(1); }
};

TEST_F(CastLists, RegistrationIsPerFrameAndTheDrawCopyTakesIt) {
  // Two more than the list holds. The vector gets its full size at once, so the registered
  // addresses stay valid.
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
  // A null registration takes no entry, so the count below stays at 2.
  RegisterLiveCast(nullptr);
  MakeDrawCopy();
  ASSERT_EQ(copy().GetListCount(), 2);
  EXPECT_EQ(copy().GetEntry(0), copy().GetEntry(1));
}

TEST_F(CastLists, DepthSortIsStableAndKeysOnTheViewRow3) {
  KeyCamera camera(Vec4(0, 0, 1, 0));  // key = z
  SetCastListsCamera(&camera);
  // The repeated depths test the ties: casts 1 and 4 share depth 1, and casts 0, 2 and 5 share
  // depth 5. A sort that is not stable could swap them.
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
  // The key -9 is now the smallest, so cast 5 has to come first. The live list is empty after the
  // copy; the count of 6 shows that the refresh did not copy it over again.
  casts[5].SetPosition(Vec4(0, 0, -9, 0));
  RefreshFrozenLists(&camera);
  EXPECT_EQ(copy().GetEntry(0), &casts[5]);
  EXPECT_EQ(copy().GetListCount(), 6);
}

TEST_F(CastLists, ContactPassPushesBodiesButKeepsThemOffGimmicks) {
  FakeBody player(kCastPlayer), enemy(kCastEnemy), gimmick(kCastGimmick), idle(kCastEnemy);
  // The other three each stand 80 from the player on different sides, near enough to touch if
  // tested. The player and the enemy must end at least 100 apart, which is twice the default
  // radius of 50.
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
  // Empties the live list, so that the post pass meets only the two logging casts.
  MakeDrawCopy();
  a.Translate(Vec4(7, 0, 0, 0));
  RegisterLiveCast(&a);
  RegisterLiveCast(&b);
  live().PostPass();
  EXPECT_EQ(a.GetPosition()->x, 7.0f) << "the pending position is committed";
  EXPECT_EQ(log, (std::vector<const CCast*>{&a, &b}));
}

TEST_F(CastLists, ContactPassSkipsOnlyPairsThatCannotTouch) {
  tools::HitPartSource guarded;
  guarded.entries = {tools::HitShape(0, {tools::HitGaugeCondition(3, 1), tools::HitRadius(40)})};
  tools::HitPartSource boned;
  boned.entries = {tools::HitShape(1, {tools::HitPoint("head"), tools::HitRadius(30)})};
  const Bytes bytes = tools::WriteHitPartTable({guarded, boned});
  // The table only points into bytes, so bytes must stay alive and unchanged as long as a cast
  // uses the table.
  const HitPartTable table{bytes.data(), static_cast<std::uint32_t>(bytes.size())};
  ASSERT_TRUE(ValidateHitPartTable(table));

  // One crowd to compare: its seed, the number of casts and the side of the square they stand in.
  // The scene with side 0 puts twelve casts on one spot, where pushes have no natural direction.
  struct Scene {
    unsigned seed;
    int casts;
    float side;
  };
  // From packed (nearly every body touches several) to sparse, at the sizes
  // of a quest's crowd and of a full list.
  const Scene scenes[] = {{1, 34, 300}, {2, 34, 500}, {3, 128, 600}, {4, 128, 1500}, {5, 128, 4000}, {6, 12, 0}};
  for (const Scene& sc : scenes) {
    SCOPED_TRACE(testing::Message() << "seed " << sc.seed << ", " << sc.casts << " casts over " << sc.side);
    // Twin crowds: one goes through the pass that tests all pairs, the other through the pass that
    // may skip some. A skipped pair that would have pushed shows up as a difference in the logs.
    Crowd all(sc.seed, sc.casts, sc.side, &table), broad(sc.seed, sc.casts, sc.side, &table);
    // Three passes, each on the positions the last one left.
    for (int pass = 0; pass < 3; ++pass) {
      // The copy empties the live list before each crowd registers, so the two crowds never meet
      // each other.
      MakeDrawCopy();
      all.Register();
      live().ContactPassAllPairs();
      MakeDrawCopy();
      broad.Register();
      live().ContactPass();
    }
    // Without this check two empty logs would compare equal and prove nothing.
    EXPECT_GT(all.pushes.size(), 10u) << "a crowd that pushes";
    // Must stop the test on a mismatch, because the loop below indexes both logs with the same k.
    ASSERT_EQ(broad.pushes.size(), all.pushes.size());
    for (std::size_t k = 0; k < all.pushes.size(); ++k)
      ASSERT_TRUE(broad.pushes[k] == all.pushes[k]) << "push " << k << " of cast " << all.pushes[k].cast;
    for (std::size_t i = 0; i < all.casts.size(); ++i) {
      const Vec4 &p = *all.casts[i]->GetPendingPosition(), &q = *broad.casts[i]->GetPendingPosition();
      ASSERT_EQ(std::memcmp(&p, &q, sizeof(Vec4)), 0) << "cast " << i;
    }
  }
}

TEST_F(CastLists, ContactBoundsHoldEveryVolume) {
  // Two capsules whose axes pass each other at 90 apart; radii 40 + 40 miss,
  // 40 + 51 touch. Their midpoints are far apart, their ends are not.
  FakeBody a(kCastPlayer), b(kCastEnemy);
  // Two upright capsules 1000 tall, the second raised by 900. With radius 40 the axes run from 40
  // to 960 and from 940 to 1860, so they share a stretch of height and the nearest distance is the
  // 90 between them in x. The midpoints are 900 apart in height, so a bound built on the midpoint
  // alone would have to be large.
  for (FakeBody* c : {&a, &b}) c->SetShapeKind(1), c->SetBodyHeight(1000);
  a.SetBodyRadius(40);
  a.SetPosition(Vec4(0, 0, 0, 0));
  b.SetPosition(Vec4(90, 900, 0, 0));
  for (const float rb : {40.0f, 51.0f}) {
    b.SetBodyRadius(rb);
    // Set again after the radius, since SetPosition places the capsule ends from it.
    b.SetPosition(Vec4(90, 900, 0, 0));
    HitVolume va, vb;
    ASSERT_TRUE(BuildCastVolume(&va, a, 0, 0, true));
    ASSERT_TRUE(BuildCastVolume(&vb, b, 0, 0, true));
    const bool touch = ShapePairTest(1, 1, va, vb, nullptr) > 0;
    EXPECT_EQ(touch, rb > 50);
    // The bound is checked one way only. A touching pair must never be called apart, but a pair
    // that misses, as with 40 + 40 against 90, may still go to the full test.
    if (touch) EXPECT_FALSE(ContactBoundsApart(CastContactBound(a), CastContactBound(b)));
  }
  b.SetPosition(Vec4(2000, 0, 0, 0));
  EXPECT_TRUE(ContactBoundsApart(CastContactBound(a), CastContactBound(b)));
  // No volume: nothing to push. A non-finite position: always tested.
  b.SetShapeKind(4);
  EXPECT_EQ(CastContactBound(b).state, ContactBound::kEmpty);
  EXPECT_TRUE(ContactBoundsApart(CastContactBound(a), CastContactBound(b)));
  b.SetShapeKind(0);
  // A NaN position gives no usable bound, so the pair is never skipped on the strength of it.
  b.SetPosition(Vec4(NAN, 0, 0, 0));
  EXPECT_EQ(CastContactBound(b).state, ContactBound::kUnbounded);
  EXPECT_FALSE(ContactBoundsApart(CastContactBound(a), CastContactBound(b)));
}

TEST_F(CastLists, AttackPassOffersAttacksToTheOtherSide) {
  FakeBody owner(kCastPlayer), ally(kCastPlayer), enemy(kCastEnemy), item(kCastItem), guarded(kCastEnemy);
  for (FakeBody* c : {&owner, &ally, &enemy, &item, &guarded}) {
    c->SetShapeKind(0);
    c->SetPosition(Vec4(0, 0, 0, 0));
    RegisterLiveCast(c);
  }
  // Cleared after registration, which shows that the attack pass reads the bit itself when it
  // runs.
  guarded.ClearStateBit(kCastHittable);
  CAtkCtrl ctrl;
  ASSERT_TRUE(ctrl.Init(4));
  ctrl.SetOwner(&owner);
  AttackParams p;
  p.shapeKind = 0;
  p.radius = p.radiusFactor = 30;
  p.position = Vec4(0, 60, 0, 0);
  p.mode = kAttackPersistent;
  // Each attack may land one hit, so the enemy's two hits must come from two separate attacks.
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
  // Static so that the hook's lambda can read it without a capture. It outlives the test, hence
  // the clear before use.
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

  // The angle is the full width of the cone, and the threshold is the cosine of half of it: 180
  // gives 0, 0 gives 1 and 360 gives -1. The enemy beside has cosine 0 and still passes at
  // distance 50, ahead of the one at 100. The ally and the item are nearer than both but are not
  // targets.
  EXPECT_EQ(FindTargetInCone(1000, 180, false), &side) << "threshold 0: beside counts, behind not";
  EXPECT_EQ(FindTargetInCone(1000, 90, false), &ahead);
  EXPECT_EQ(FindTargetInCone(1000, 0, false), &ahead) << "threshold 1: exactly ahead";
  // The enemy beside is at distance 50 but outside a cone of 90, and the nearest one inside is at
  // 100.
  EXPECT_EQ(FindTargetInCone(50, 90, false), nullptr) << "out of range";
  EXPECT_EQ(FindTargetInCone(1000, 360, false), &behind) << "the whole circle";

  // A defeated enemy keys at range^2 - 0.1 whatever its distance.
  defeated = {&far};
  // The defeated enemy keys at 1000^2 - 0.1 = 999999.9 and the living one at 100^2 = 10000, so the
  // smaller key wins.
  EXPECT_EQ(FindTargetInCone(1000, 90, false), &ahead) << "a living enemy nearer than the key wins";
  defeated = {&far, &ahead};
  // Both keys are now 999999.9. The first one found is kept on a tie, and far was registered
  // before ahead.
  EXPECT_EQ(FindTargetInCone(1000, 90, false), &far) << "among defeated ones the first in list order";
  defeated = {&ahead};
  // The range is just above 300, so the defeated enemy's key is 90600.9 against 90000 for the
  // living one. The farther enemy wins although the defeated one stands at only 100.
  EXPECT_EQ(FindTargetInCone(301, 90, false), &far) << "key 301^2 - 0.1 loses to 300^2";

  static const CCast* excludedCast = nullptr;
  excludedCast = &ahead;
  // An answer of -1 excludes a cast and 0 leaves it in the search.
  hooks.autoTargetAnswer = [](const CCast* c) { return c == excludedCast ? -1 : 0; };
  StageHooksScope excluded(hooks);
  // With nobody defeated, only the filter can change the result. The cone of 0 leaves just the two
  // enemies straight ahead.
  defeated.clear();
  EXPECT_EQ(FindTargetInCone(1000, 0, true), &far) << "the filter excludes the nearer one";
  EXPECT_EQ(FindTargetInCone(1000, 0, false), &ahead) << "it is asked only with the flag";
}

}  // namespace
