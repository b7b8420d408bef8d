// Shots through the pool, with a fake owner, fake targets answered through
// the character hooks, and either the fixed box or a small field.
#include "stage/shot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "lib/field_data_writer.h"
#include "stage/attack.h"
#include "stage/field_ctrl.h"
#include "stage/shot_spawn.h"
#include "stage_fixture.h"

namespace {

// The hooks are given plain functions, so the fake characters sit in globals. They point at casts
// local to a test, which is why SetUp resets both before each one.
CCast* g_party = nullptr;
std::vector<CCast*> g_enemies;

CCast* Party(int slot) { return slot == 0 ? g_party : nullptr; }
int EnemyCount() { return static_cast<int>(g_enemies.size()); }
CCast* Enemy(int id) { return id >= 0 && id < EnemyCount() ? g_enemies[static_cast<std::size_t>(id)] : nullptr; }

class ShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StageMemoryReady());
    ASSERT_TRUE(ShotPoolAlloc());
    ASSERT_TRUE(attacks.Init(8));
    owner.SetKind(kCastPlayer);
    attacks.SetOwner(&owner);
    ShotCharacterHooks hooks;
    hooks.partyCast = Party;
    hooks.enemyCount = EnemyCount;
    hooks.enemyCast = Enemy;
    SetShotCharacterHooks(hooks);
    g_party = nullptr;
    g_enemies.clear();
  }
  // The shots hold attack objects taken from `attacks`, so the pool is freed before the controller
  // is released. Empty hooks then replace the fakes.
  void TearDown() override {
    ShotPoolFree();
    attacks.Release();
    SetShotCharacterHooks({});
  }
  // A shot at `from` flying along `velocity` (units per frame).
  ShotParams Params(const Vec4& from, const Vec4& velocity) {
    ShotParams p;
    p.position = from;
    // Splits the velocity into a unit direction and a speed, so {10, -20, 0} becomes a speed of
    // about 22.36. A zero velocity would divide by zero; callers must pass a moving shot.
    const float speed = std::sqrt(Vec3LengthSq(velocity));
    p.direction = Vec4{velocity.x / speed, velocity.y / speed, velocity.z / speed, 0};
    p.speed = speed;
    return p;
  }
  // Indexes pool slots, not live shots. A reference kept from here shows whatever shot later takes
  // the same slot.
  ShotRecord& Shot(int i = 0) { return GetShotPool()[i]; }

  CCast owner;
  CAtkCtrl attacks;
};

TEST_F(ShotTest, FliesCarryingItsAttackAndEndsWithItsLife) {
  ShotParams p = Params(Vec4{0, 100, 0, 1}, Vec4{10, 0, 0, 0});
  p.life = 5;
  p.attack.basePower = 80;
  ShotPoolAdd(&owner, &attacks, p, nullptr, 2.0f);
  ASSERT_EQ(GetLiveShotCount(), 1);
  ShotRecord& s = Shot();
  ASSERT_NE(s.attack, nullptr);
  // Power is in tenths and multiplied by the scale given to ShotPoolAdd: 80 * 0.1 * 2 = 16.
  EXPECT_FLOAT_EQ(s.attack->GetPower(), 80 * 0.1f * 2.0f);
  // Yaw is measured from +z towards +x, so a shot along +x is turned by pi/2.
  EXPECT_FLOAT_EQ(s.rotation.y, std::atan2(1.0f, 0.0f));
  for (int i = 0; i < 3; ++i) ShotPoolUpdate(1.0f);
  EXPECT_FLOAT_EQ(s.position.x, 30.0f);
  EXPECT_FLOAT_EQ(s.attack->GetPosition()->x, 30.0f) << "the attack object follows";
  // Updates four and five use up the life of 5. The record is inactive at once, but the live count
  // is read only after one more update.
  ShotPoolUpdate(1.0f);
  ShotPoolUpdate(1.0f);
  EXPECT_EQ(s.active, 0) << "life used up, no burst";
  ShotPoolUpdate(1.0f);
  EXPECT_EQ(GetLiveShotCount(), 0);
}

TEST_F(ShotTest, HitShapeKindsGiveSpheresOrCapsules) {
  // Kinds 2 and 4 are capsules between the offsets; every other kind,
  // including the ones the data does not name, a sphere.
  const struct { int kind, shape; } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}, {-1, 0}};
  for (const auto& c : cases) {
    ShotParams p = Params(Vec4{0, 100, 0, 1}, Vec4{1, 0, 0, 0});
    p.shape.kind = c.kind;
    p.shape.hitRadius = 30;
    p.shape.offsetB = Vec4{0, 40, 0, 1};
    ShotPoolAdd(&owner, &attacks, p, nullptr, 1.0f);
    ASSERT_NE(Shot().attack, nullptr) << c.kind;
    EXPECT_EQ(Shot().attack->GetShapeKind(), c.shape) << c.kind;
    // Ends the shot and runs both pools once, so that the next case again finds its shot in slot
    // 0.
    ShotPoolEndOwner(&owner);
    ShotPoolUpdate(1.0f);
    attacks.Update(1.0f);
  }
}

// Each case crosses a boundary in a single update: 3090 + 20 passes the side, and 10 - 20 passes
// the floor. With gravity the floor bounce gives x 10 * 0.8 = 8 and y 20 * 0.6 = 12. The expected
// velocities contain no fall speed, even where gravity is on.
TEST_F(ShotTest, FixedBoxStopsOrBouncesAndGravityDampsFloorBounces) {
  struct Case {
    const char* what;
    Vec4 from, velocity;
    int gravity, endOnContact;
    bool ended;
    Vec4 velocityAfter;
  } cases[] = {
      {"stops at the +x side", {3090, 100, 0, 1}, {20, 0, 0, 0}, 0, 1, true, {}},
      {"bounces off the -z side undamped", {0, 100, -3090, 1}, {0, 0, -20, 0}, 1, 0, false, {0, 0, 20, 0}},
      {"floor bounce with gravity keeps 0.8 and 0.6", {0, 10, 0, 1}, {10, -20, 0, 0}, 1, 0, false, {8, 12, 0, 0}},
      {"floor bounce without gravity is a mirror", {0, 10, 0, 1}, {10, -20, 0, 0}, 0, 0, false, {10, 20, 0, 0}},
  };
  for (const Case& c : cases) {
    ShotParams p = Params(c.from, c.velocity);
    p.gravity = c.gravity;
    p.endOnContact = c.endOnContact;
    ShotPoolAdd(&owner, &attacks, p, nullptr, 1.0f);
    ShotRecord& s = Shot();
    ShotPoolUpdate(1.0f);
    EXPECT_EQ(s.active == 0, c.ended) << c.what;
    // An ended case has no expected velocity; its entry is left at zero.
    if (!c.ended) {
      EXPECT_NEAR(s.velocity.x, c.velocityAfter.x, 1e-4f) << c.what;
      EXPECT_NEAR(s.velocity.y, c.velocityAfter.y, 1e-4f) << c.what;
      EXPECT_NEAR(s.velocity.z, c.velocityAfter.z, 1e-4f) << c.what;
    }
    ShotPoolEndOwner(&owner);
    ShotPoolUpdate(1.0f);
    ASSERT_EQ(GetLiveShotCount(), 0) << c.what;
  }
}

TEST_F(ShotTest, AgainstTheFieldUpwardShotsPassFloorsDownwardOnesStop) {
  // A floor at y 0 over x, z 0 to 1000 with its height grid.
  tools::CollisionMeshSource floor;
  floor.cellSizeX = floor.cellSizeZ = 200;
  tools::CollisionTriangleSource t;
  t.flags = 0x10000000;
  // The two triangles share the diagonal from (0, 0) to (1000, 1000) and are wound the same way,
  // so both normals point to +y. Reversing one would turn half the floor over.
  t.v = {0, 0, 0, 0, 0, 1000, 1000, 0, 1000};
  floor.triangles.push_back(t);
  t.v = {0, 0, 0, 1000, 0, 1000, 1000, 0, 0};
  floor.triangles.push_back(t);
  const Bytes mesh = tools::WriteCollisionMesh(floor);
  tools::HeightGridSource g;
  g.cellSizeX = g.cellSizeZ = 100;
  // Ten by ten cells of 100 cover the same 1000 by 1000 area as the triangles.
  g.layers = {{0, 0, 10, 10, std::vector<std::uint16_t>(100, 0), std::vector<std::uint8_t>(100, 1)}};
  const Bytes grid = tools::WriteHeightGrid(g);
  // The bytes are copied into 32-bit words to give them 4-byte alignment, with the size rounded up
  // so a partial last word fits. The vectors are declared before the field and so outlive it.
  std::vector<std::uint32_t> meshImage((mesh.size() + 3) / 4), gridImage((grid.size() + 3) / 4);
  std::memcpy(meshImage.data(), mesh.data(), mesh.size());
  std::memcpy(gridImage.data(), grid.data(), grid.size());
  GetCollisionMeshSet().Init(32);
  CFieldCtrl field;
  CField part;
  ASSERT_TRUE(field.Init(1));
  part.Init();
  field.AddAt(&part, 0);
  part.SetWorldMatrix(Mat44Identity());
  ASSERT_GE(field.RegisterStageMesh(kFieldSweepFloor, meshImage.data(), mesh.size(), "floor_G"), 0);
  ASSERT_TRUE(field.BindStageGrid(gridImage.data(), grid.size(), "floor_I"));
  ShotPoolSetField(&field);

  // Rises from -50 to 50 in one update, right through the floor at 0. The second shot makes the
  // same crossing downwards, so only the direction differs.
  ShotParams up = Params(Vec4{500, -50, 500, 1}, Vec4{0, 100, 0, 0});
  up.shape.sweepRadius = 10;
  ShotPoolAdd(&owner, &attacks, up, nullptr, 1.0f);
  ShotPoolUpdate(1.0f);
  EXPECT_EQ(Shot().active, 1);
  EXPECT_FLOAT_EQ(Shot().position.y, 50.0f);
  ShotPoolEndOwner(&owner);
  ShotPoolUpdate(1.0f);

  ShotParams down = Params(Vec4{500, 50, 500, 1}, Vec4{0, -100, 0, 0});
  down.shape.sweepRadius = 10;
  ShotPoolAdd(&owner, &attacks, down, nullptr, 1.0f);
  ShotPoolUpdate(1.0f);
  EXPECT_EQ(Shot().active, 0) << "ended on the floor";

  // The pool lets go of the field before it is released, since the field is a local that ends with
  // this test.
  ShotPoolSetField(nullptr);
  field.Release();
  GetCollisionMeshSet().Shutdown();
}

TEST_F(ShotTest, HomingTurnsByItsRateTowardsTheTargetOfItsSide) {
  CCast enemy, member;
  enemy.SetKind(kCastEnemy);
  // Without a target point table the shot turns towards the position.
  enemy.SetPosition(Vec4{0, 0, 500, 0});
  member.SetPosition(Vec4{0, 0, -500, 0});
  g_enemies = {&enemy};
  g_party = &member;
  CCast shooter;
  shooter.SetKind(kCastEnemy);
  auto fire = [&](CCast* by, float turnDegrees, float cone) {
    ShotParams p = Params(Vec4{0, 0, 0, 1}, Vec4{10, 0, 0, 0});
    // x is the turn per frame in degrees and z the range; 1000 takes in both targets at distance
    // 500.
    p.homing = Vec4{turnDegrees, 0, 1000, 0};
    p.homingCone = cone;
    p.attackInFlight = 0;
    // Either cast may have fired last, so the shots of both are ended and cleared before slot 0 is
    // read again.
    ShotPoolEndOwner(&owner);
    ShotPoolEndOwner(&shooter);
    ShotPoolUpdate(1.0f);
    ShotPoolAdd(by, &attacks, p, nullptr, 1.0f);
    ShotPoolUpdate(1.0f);
    return Shot().velocity;
  };
  // A player's shot turns 2 degrees towards the enemy at +z.
  Vec4 v = fire(&owner, 2.0f, 180.0f);
  EXPECT_NEAR(std::atan2(v.z, v.x) * 180.0f / 3.14159265f, 2.0f, 0.01f);
  // Homing changes the direction only; the speed stays 10.
  EXPECT_NEAR(std::sqrt(Vec3LengthSq(v)), 10.0f, 1e-3f);
  // An enemy's shot only ever looks for the first party member (-z).
  v = fire(&shooter, 2.0f, 180.0f);
  EXPECT_NEAR(std::atan2(v.z, v.x) * 180.0f / 3.14159265f, -2.0f, 0.01f);
  // No turn rate or no cone: straight on.
  v = fire(&owner, 0.0f, 180.0f);
  EXPECT_EQ(v.z, 0.0f);
  v = fire(&owner, 2.0f, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
  // A large rate never turns past the target direction.
  v = fire(&owner, 170.0f, 180.0f);
  // The target is 90 degrees away, so a rate of 170 stops at 90. The turn is also taken from the
  // position before the move: aimed from x = 10, the velocity's x would be about -0.2.
  EXPECT_NEAR(v.x, 0.0f, 1e-3f);
  EXPECT_NEAR(v.z, 10.0f, 1e-3f);
  ShotPoolEndOwner(&shooter);
  ShotPoolEndOwner(&owner);
}

TEST_F(ShotTest, HitsEndSingleShotsIntoTheirBurstAndRearmPersistentOnes) {
  ShotParams single = Params(Vec4{0, 100, 0, 1}, Vec4{1, 0, 0, 0});
  ShotBurstParams burst;
  burst.life = 3;
  burst.basePower = 40;
  burst.hitsLeft = 2;
  ShotPoolAdd(&owner, &attacks, single, &burst, 1.0f);
  ShotRecord& s = Shot(0);
  CAtkObj* first = s.attack;
  ASSERT_NE(first, nullptr);
  // The shot is found by its attack object. One hit is enough to use up this shot, and its record
  // carries on as the burst with a new attack.
  ShotPoolNotifyHit(first);
  EXPECT_EQ(s.phase, 1) << "used up: the burst started";
  ASSERT_NE(s.attack, nullptr);
  EXPECT_EQ(s.attack->GetMode(), kAttackPersistent);
  // The burst has its own base power: 40 * 0.1 * 1 = 4.
  EXPECT_FLOAT_EQ(s.attack->GetPower(), 4.0f);
  for (int i = 0; i < 3; ++i) ShotPoolUpdate(1.0f);
  EXPECT_EQ(s.active, 0) << "the burst's life ran out";

  ShotParams persistent = Params(Vec4{0, 100, 0, 1}, Vec4{1, 0, 0, 0});
  persistent.life = 100;
  persistent.attack.persistent = 1;
  persistent.attack.hitsLeft = 3;
  persistent.attack.rearmInterval = 4;
  ShotPoolAdd(&owner, &attacks, persistent, nullptr, 1.0f);
  // The finished burst left slot 0 inactive, so the new shot takes it; `s` and `p` now name the
  // same record.
  ShotRecord& p = Shot(0);
  // The serial tells a fresh attack object from the old one even if its address is used again.
  const std::uint32_t serial = p.attack->GetSerial();
  ShotPoolNotifyHit(p.attack);
  EXPECT_EQ(p.phase, 0);
  EXPECT_EQ(p.hitCount, 1);
  EXPECT_EQ(p.rearm, 1);
  ShotPoolNotifyHit(p.attack);
  EXPECT_EQ(p.hitCount, 1) << "hits while re-arming are not counted again";
  // With an interval of 4, three updates keep the old attack and the fourth replaces it.
  for (int i = 0; i < 3; ++i) ShotPoolUpdate(1.0f);
  EXPECT_EQ(p.attack->GetSerial(), serial);
  ShotPoolUpdate(1.0f);
  EXPECT_NE(p.attack->GetSerial(), serial) << "a fresh attack object after the interval";
  EXPECT_EQ(p.rearm, 0);
  // A hit by another attack object is not this shot's.
  CAtkObj other;
  // An attack that belongs to no shot must leave the counts alone.
  ShotPoolNotifyHit(&other);
  EXPECT_EQ(p.hitCount, 1);
}

TEST_F(ShotTest, TheHundredAndFirstShotIsDropped) {
  ShotParams p = Params(Vec4{0, 100, 0, 1}, Vec4{1, 0, 0, 0});
  // Without attacks only the shot pool's own limit is tested, and a life of 1000 keeps shots from
  // expiring meanwhile.
  p.attackInFlight = 0;
  p.life = 1000;
  for (int i = 0; i < kShotPoolSize; ++i) {
    // z marks each shot with its slot number. The extra shot carries 5000, which would show up if
    // it had overwritten one.
    p.position.z = static_cast<float>(i);
    ShotPoolAdd(&owner, &attacks, p, nullptr, 1.0f);
  }
  EXPECT_EQ(GetLiveShotCount(), kShotPoolSize);
  p.position.z = 5000;
  ShotPoolAdd(&owner, &attacks, p, nullptr, 1.0f);
  EXPECT_EQ(GetLiveShotCount(), kShotPoolSize);
  for (int i = 0; i < kShotPoolSize; ++i) EXPECT_EQ(Shot(i).position.z, static_cast<float>(i));
  ShotPoolUpdate(1.0f);
  EXPECT_FLOAT_EQ(Shot(99).position.x, 1.0f) << "every shot still moves";
  ShotPoolEndOwner(&owner);
  ShotPoolUpdate(1.0f);
  EXPECT_EQ(GetLiveShotCount(), 0);
}

TEST(ShotValues, ValueRules) {
  const struct {
    int kind;
    float base, value;
  } kinds[] = {{0, 100, 0}, {1, 100, 25}, {1, 400, 48}, {2, 0, 3}, {6, 0, 48}, {7, 100, 0}};
  for (const auto& k : kinds) EXPECT_FLOAT_EQ(ValueByKind(k.kind, k.base), k.value) << k.kind;
  // From 65536 up the number is a code, and the second argument can change the result; 12.5 lies
  // below and comes back as it is. As a float, 65539.0005 rounds to 65539.
  EXPECT_FLOAT_EQ(ValueByCode(65536.0f, 75.0f), 10.0f);
  EXPECT_FLOAT_EQ(ValueByCode(65536.0f, 750.0f), 14.0f);
  EXPECT_FLOAT_EQ(ValueByCode(65539.0005f, 0.0f), 4.0f);
  EXPECT_FLOAT_EQ(ValueByCode(12.5f, 0.0f), 12.5f);
  // The direction is normalised first: y becomes 0.7071, giving about -1.11. An arc sine would
  // give -0.785.
  const Vec4 r = RotationFromDirection(Vec4{0, 1, 1, 0});
  EXPECT_NEAR(r.x, -0.70710678f * 1.5707964f, 1e-5f) << "the pitch is y x -pi/2, not an arc sine";
  EXPECT_NEAR(r.y, 0.0f, 1e-6f);
}

}  // namespace

namespace {

// Shot data records as the character data holds them: a shot entry, a
// projectile and a burst, as 32-bit words.
template <std::size_t N>
struct Words {
  std::int32_t w[N] = {};
  // Takes a word index, so a byte offset is divided by 4 (136 becomes word 34). memcpy stores the
  // float's bits unconverted, without breaking aliasing rules.
  void F(int i, float v) { std::memcpy(&w[i], &v, 4); }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(w); }
};

TEST_F(ShotTest, SpawnShotBuildsTheShotFromItsDataAndRefusesWhatIsMissing) {
  Words<45> entry;
  entry.w[14] = 1;             // flight effect
  entry.F(15, 25.0f);          // life
  entry.w[17] = 0;             // bounces
  entry.w[18] = 1;             // attack in flight
  entry.w[19] = 30;            // power, tenths
  entry.w[20] = 3;             // hits
  entry.F(30, std::nanf(""));  // knock value: the default
  entry.F(136 / 4, 2.0f);      // homing turn rate (degrees)
  entry.F(144 / 4, 500.0f);    // homing range
  // The cone is stored as an integer, the turn rate above as a float. Both are in degrees here and
  // in radians in the shot record.
  entry.w[37] = 40;            // homing cone
  entry.w[38] = 1;             // enemies preferred
  Words<15> projectile;
  projectile.w[3] = 2;
  projectile.F(5, 35.0f);
  Words<34> burst;
  burst.w[3] = 72;
  burst.F(5, 12.0f);
  burst.F(23, std::numeric_limits<float>::infinity());  // hit radius: the default

  const Vec4 at{0, 100, 0, 1};
  // Without a projectile record or an attack controller nothing starts.
  SpawnShot(&owner, &attacks, entry.Bytes(), nullptr, at, Vec4{0, 0, 10, 0}, nullptr, nullptr, 0, 5.0f, -1, 0);
  // The projectile is present this time and only the controller is missing, so each refusal is
  // tested on its own.
  SpawnShot(&owner, nullptr, entry.Bytes(), projectile.Bytes(), at, Vec4{0, 0, 10, 0}, nullptr, nullptr, 0, 5.0f, -1,
            0);
  EXPECT_EQ(GetLiveShotCount(), 0);

  // Only index 2 is set, so the value must arrive at the same index of statusValues.
  const float buildUp[6] = {0, 0, 7.5f, 0, 0, 0};
  SpawnShot(&owner, &attacks, entry.Bytes(), projectile.Bytes(), at, Vec4{30, 0, 40, 1}, buildUp, burst.Bytes(), 4,
            5.0f, 9, 0.25f);
  ASSERT_EQ(GetLiveShotCount(), 1);
  const ShotRecord& s = Shot();
  // {30, 0, 40} has length 50, so the shot flies at 50 units per frame; the w of 1 does not count.
  EXPECT_FLOAT_EQ(s.velocity.x, 30.0f) << "the direction's length is the speed";
  EXPECT_FLOAT_EQ(s.velocity.z, 40.0f);
  EXPECT_FLOAT_EQ(s.life, 25.0f);
  EXPECT_EQ(s.endOnContact, 0);
  EXPECT_EQ(s.values.hitsLeft, 3);
  EXPECT_EQ(s.values.actionId, 4);
  EXPECT_FLOAT_EQ(s.values.critRate, 0.25f);
  EXPECT_FLOAT_EQ(s.values.statusValues[2], 7.5f);
  // The NaN in the entry is replaced by the default of 1, just as the burst's infinite hit radius
  // becomes 50 below.
  EXPECT_FLOAT_EQ(s.values.knockValue, 1.0f);
  EXPECT_EQ(s.hitTag, 9);
  EXPECT_FLOAT_EQ(s.powerScale, 5.0f);
  EXPECT_NEAR(s.homing.x, 2.0f * 3.14159265f / 180.0f, 1e-6f);
  EXPECT_NEAR(s.homingCone, 40.0f * 3.14159265f / 180.0f, 1e-6f);
  EXPECT_EQ(s.homingPreference, 1);
  EXPECT_EQ(s.shape.kind, 2);
  EXPECT_FLOAT_EQ(s.shape.hitRadius, 35.0f);
  ASSERT_EQ(s.hasBurst, 1);
  EXPECT_EQ(s.burst.effectKey, 72);
  EXPECT_FLOAT_EQ(s.burst.life, 12.0f);
  EXPECT_FLOAT_EQ(s.burst.hitRadius, 50.0f);
  ASSERT_NE(s.attack, nullptr);
  // The entry's 30 tenths times the power argument: 30 * 0.1 * 5 = 15.
  EXPECT_FLOAT_EQ(s.attack->GetPower(), 30 * 0.1f * 5.0f);

  // A direction of nothing, or not a number, and a power that is not a
  // number: the shot stays where it is, with no power.
  SpawnShot(&owner, &attacks, entry.Bytes(), projectile.Bytes(), at, Vec4{std::nanf(""), 0, 0, 0}, nullptr, nullptr, 0,
            std::nanf(""), -1, 0);
  // The first shot is still alive, so this one is in slot 1. Bad numbers do not refuse the shot;
  // they become zero.
  ASSERT_EQ(GetLiveShotCount(), 2);
  EXPECT_FLOAT_EQ(Shot(1).velocity.x, 0.0f);
  EXPECT_FLOAT_EQ(Shot(1).velocity.z, 0.0f);
  EXPECT_FLOAT_EQ(Shot(1).powerScale, 0.0f);
}

}  // namespace
