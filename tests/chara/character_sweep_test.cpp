// A character's moves through a small stage: walls that stop or deflect the
// body, steps, slopes and ledges under it, a ceiling over it, and the square
// without a stage.
#include <gtest/gtest.h>

#include <cmath>

#include "chara/fake_world.h"
#include "chara/state_fixture.h"

namespace {

using namespace chara_test;

class CharacterSweep : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    chara.SetBodyRadius(50.0f);
    chara.SetBodyHeight(160.0f);
    chara.SetStanceWord(1);
    chara.SetShownWord(1);
    chara.SetEffectiveStep(1.0f);
  }
  // One move from `from` toward `to`; the resolved position.
  Vec4 Move(const Vec4& from, const Vec4& to) {
    chara.SetPosition(from);
    chara.SetPendingStance(0);
    chara.SetPositionWithCollision(to);
    return *chara.GetPosition();
  }
  std::uint32_t Sweep(const Vec4& from, const Vec4& to, Vec4* out, float lift = 5.0f) {
    SweepQuery q;
    InitSweepQuery(&q);
    SetSweepQuery(&q, from, to, &chara, 50.0f, 1, 0, 0, lift);
    return chara.SweepMove(q, out, nullptr, nullptr, 0, nullptr, true);
  }
  FakeWorld world;
};

TEST_F(CharacterSweep, WallsStopSlideAndCloseCorners) {
  struct Case {
    const char* what;
    Vec4 from, to, expect;
    bool wall;
  };
  const Case cases[] = {
      {"straight into the wall stops at the radius", Vec4(900, 0, 2500, 0), Vec4(980, 0, 2500, 0),
       Vec4(950, 0, 2500, 0), true},
      // 80 x 40 move: 55.9 made before the wall, the rest times |cos| slides along +z.
      {"slanted into the wall slides along it", Vec4(900, 0, 2500, 0), Vec4(980, 0, 2540, 0),
       Vec4(950, 0, 2525.0f + (89.4427f - 55.9017f) * 0.894427f, 0), true},
      {"along the wall nothing is hit", Vec4(940, 0, 2500, 0), Vec4(940, 0, 2600, 0), Vec4(940, 0, 2600, 0), false},
      {"into the concave corner stays at the start", Vec4(900, 0, 2800, 0), Vec4(980, 0, 2880, 0),
       Vec4(900, 0, 2800, 0), true},
      {"the wall ends: past its end nothing stops", Vec4(900, 0, 3100, 0), Vec4(980, 0, 3100, 0), Vec4(980, 0, 3100, 0),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec4 out;
    const std::uint32_t flags = Sweep(c.from, c.to, &out);
    EXPECT_EQ((flags & kFieldHitWall) != 0, c.wall);
    EXPECT_NEAR(out.x, c.expect.x, 0.01f);
    EXPECT_NEAR(out.y, c.expect.y, 0.01f);
    EXPECT_NEAR(out.z, c.expect.z, 0.01f);
    EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z));
  }
}

TEST_F(CharacterSweep, GroundUnderTheBody) {
  struct Case {
    const char* what;
    Vec4 from, to;
    float y;
    bool ground;
  };
  const Case cases[] = {
      {"level floor", Vec4(0, 0, 500, 0), Vec4(20, 0, 500, 0), 0.0f, true},
      {"short of the step the floor under the body holds", Vec4(440, 0, 500, 0), Vec4(470, 0, 500, 0), 0.0f, true},
      {"onto the step of 4 (probes from the step height)", Vec4(490, 0, 500, 0), Vec4(520, 0, 500, 0), 4.0f, true},
      {"floor one unit below the feet is snapped to", Vec4(0, 0.9f, 500, 0), Vec4(20, 0.9f, 500, 0), 0.0f, true},
      {"floor more than one unit below is not", Vec4(0, 1.5f, 500, 0), Vec4(20, 1.5f, 500, 0), 1.5f, false},
      {"a rise is not grounded by the floor it leaves", Vec4(0, 0, 500, 0), Vec4(0, 30, 500, 0), 30.0f, false},
      {"far past the drop the body keeps its height", Vec4(1600, 4, 500, 0), Vec4(1640, 4, 500, 0), 4.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Vec4 out;
    const std::uint32_t flags = Sweep(c.from, c.to, &out);
    EXPECT_EQ((flags & kFieldHitGround) != 0, c.ground);
    EXPECT_NEAR(out.y, c.y, 0.001f);
  }
}

TEST_F(CharacterSweep, EdgeProbesPushTheBodyBack) {
  // Walking west toward the end of the floor at x = -1000: the probes on the
  // open side find nothing and push the target back, 0.2 of each offset.
  Vec4 out;
  Sweep(Vec4(-980, 0, 500, 0), Vec4(-1000, 0, 500, 0), &out);
  // Probes at (-1, 0) and both (-0.707, +-0.707) fall off: 0.2 x 49.5 x (1 + 0.707 + 0.707).
  EXPECT_NEAR(out.x, -1000.0f + 0.2f * 49.5f * (1.0f + 2.0f * 0.707f), 0.01f);
  EXPECT_NEAR(out.z, 500.0f, 0.01f);
}

TEST_F(CharacterSweep, CeilingKeepsTheBodyUnderIt) {
  Vec4 out;
  const std::uint32_t flags = Sweep(Vec4(1000, 100, 3500, 0), Vec4(1000, 120, 3500, 0), &out);
  ASSERT_TRUE(flags & kFieldHitCeiling);
  // The body's reach (its height plus 30) stays 0.5 below the ceiling.
  EXPECT_FLOAT_EQ(out.y + 160.0f + 30.0f, 250.0f - 0.5f);
  // Outside the ceiling's area the same jump is free.
  EXPECT_FALSE(Sweep(Vec4(0, 100, 3500, 0), Vec4(0, 120, 3500, 0), &out) & kFieldHitCeiling);
}

TEST_F(CharacterSweep, MoveWithCollisionOnTheStage) {
  // A paused character does not move at all.
  chara.SetEffectiveStep(0.0f);
  EXPECT_FLOAT_EQ(Move(Vec4(0, 0, 500, 0), Vec4(100, 0, 500, 0)).x, 0.0f);
  EXPECT_EQ(chara.GetPendingStance(), 0);
  chara.SetEffectiveStep(1.0f);

  // A blocked move shorter than sqrt 5 keeps the position exactly; a longer
  // one goes as far as the wall allows.
  EXPECT_FLOAT_EQ(Move(Vec4(949, 0, 2500, 0), Vec4(951, 0, 2500, 0)).x, 949.0f);
  EXPECT_FLOAT_EQ(Move(Vec4(947, 0, 2500, 0), Vec4(951, 0, 2500, 0)).x, 950.0f);

  // Jumping up from the floor never reports ground.
  Move(Vec4(0, 0, 500, 0), Vec4(10, 20, 500, 0));
  EXPECT_EQ(chara.GetPendingStance(), 2);
  Move(Vec4(0, 0, 500, 0), Vec4(10, 0, 500, 0));
  EXPECT_EQ(chara.GetPendingStance(), 1);
}

TEST_F(CharacterSweep, WalkingOffSlopesAndDrops) {
  struct Case {
    const char* what;
    Vec4 from, to;
    int stance;
    float y;
  };
  const Case cases[] = {
      // 40 units over a 30-degree slope, starting a little above it: the
      // 60-degree snap puts the feet on it.
      {"off onto a gentle slope stays on it", Vec4(560, -30, 1500, 0), Vec4(600, -30, 1500, 0), 1, -57.735f},
      {"off a drop steeper than 60 degrees leaves the ground", Vec4(1560, 4, 500, 0), Vec4(1600, 4, 500, 0), 2, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Vec4 p = Move(c.from, c.to);
    EXPECT_EQ(chara.GetPendingStance(), c.stance);
    EXPECT_NEAR(p.y, c.y, 0.01f);
  }
  // A character in the air is not snapped down.
  chara.SetStanceWord(2);
  EXPECT_FLOAT_EQ(Move(Vec4(560, -30, 1500, 0), Vec4(600, -30, 1500, 0)).y, -30.0f);
  EXPECT_EQ(chara.GetPendingStance(), 2);
}

TEST_F(CharacterSweep, StandingStillProbesFivePoints) {
  struct Case {
    float x;
    int stance;
  };
  // The floor ends at x = -1000; the body's radius is 50.
  const Case cases[] = {{-900, 1}, {-1030, 1}, {-1060, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Move(Vec4(c.x, 0, 500, 0), Vec4(c.x, 0, 500, 0));
    EXPECT_EQ(chara.GetPendingStance(), c.stance);
  }
}

TEST_F(CharacterSweep, WithoutAStageTheSquareAndTheFloorPlane) {
  world.casts = false;
  struct Case {
    Vec4 from, to, expect;
    int stance;
  };
  const Case cases[] = {
      {Vec4(3000, 0, 0, 0), Vec4(4000, 0, 0, 0), Vec4(3100, 0, 0, 0), 1},
      {Vec4(0, 0, -3000, 0), Vec4(0, 0, -3500, 0), Vec4(0, 0, -3100, 0), 1},
      {Vec4(0, 10, 0, 0), Vec4(5, -20, 0, 0), Vec4(5, 0, 0, 0), 1},
      {Vec4(0, 10, 0, 0), Vec4(5, 5, 0, 0), Vec4(5, 5, 0, 0), 2},
      {Vec4(0, 0, 0, 0), Vec4(0, 30, 0, 0), Vec4(0, 30, 0, 0), 2},
  };
  for (const Case& c : cases) {
    const Vec4 p = Move(c.from, c.to);
    EXPECT_FLOAT_EQ(p.x, c.expect.x);
    EXPECT_FLOAT_EQ(p.y, c.expect.y);
    EXPECT_FLOAT_EQ(p.z, c.expect.z);
    EXPECT_EQ(chara.GetPendingStance(), c.stance);
  }
  // The clamp reports the blocked bit (so a short blocked move stays put).
  EXPECT_FLOAT_EQ(Move(Vec4(3099, 0, 0, 0), Vec4(3101, 0, 0, 0)).x, 3100.0f);
}

TEST_F(CharacterSweep, GroundContactAndHeightWithoutAFloor) {
  SweepQuery q;
  InitSweepQuery(&q);
  SetSweepQuery(&q, Vec4(0, 50, 500, 0), Vec4(0, -50, 500, 0), nullptr, 50.0f, 1, 0, 0, 0.0f);
  Vec4 point, normal;
  std::uint32_t attribute = 0;
  ASSERT_TRUE(chara.SweepGroundContact(q, &point, &normal, &attribute, true) & kFieldHitGround);
  EXPECT_FLOAT_EQ(point.y, 0.0f);
  EXPECT_FLOAT_EQ(normal.y, 1.0f);  // normalised
  world.collision = false;
  EXPECT_EQ(chara.SweepGroundContact(q, &point, &normal, nullptr, true), 0u);
  world.ground = false;
  int groundAttribute = 5;
  EXPECT_EQ(chara.GroundHeightBelow(Vec4(0, 10, 500, 0), &groundAttribute, true), -3.4028235e38f);
  EXPECT_EQ(groundAttribute, 0);
  EXPECT_EQ(chara.SweepGroundContact(q, &point, nullptr, nullptr, true), 0u);
}

}  // namespace
