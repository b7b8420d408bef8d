// The harbour field of the first demo quest walked by a recorded player from
// the title and replayed with its per-frame state hashes: the leader walks
// along the near quay's canal kerb, into the far walls and along them, along
// the quay's edge to the open sea, up over the platform, pushes into the
// canal's kerbs, onto the bridge and against both of its railings, and last
// walks off the quay into the sea: below -5000 it is brought back above the
// place it last stood on. On every pass of play the replay checks what the
// player sees: the leader stands inside the picture (its target point, feet
// or head; unless it is sinking in the sea), the camera's eye is not behind a
// wall, under a ceiling or under the floor as seen from its target, and the
// leader stays on the quay, out of the canal and inside the field.
//
// To record the walk again after an intended change of the title, the story
// menu, the quest, the field or the characters:
//   GAME_UPDATE_RECORDING=1 ctest --test-dir build/asan -R FieldWalkReplayGame
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chara/character.h"
#include "support/game_harness.h"
#include "support/quest_road.h"

namespace {

using namespace quest_road;

// The canal's kerbs (z), the field's far walls (x and z north), the quay's
// edge to the sea (z) and the water's surface.
constexpr float kNearKerb = 390.0f, kFarKerb = 810.0f, kFarWall = 1600.0f, kQuayEdge = -1600.0f, kWater = -60.0f;

struct Waypoint {
  float x, z;
  const char* what;
};

// Each leg pushes the stick toward its point until the leader is near it or
// a wall has held it still.
const Waypoint kWalk[] = {
    {-700.0f, 330.0f, "to the near kerb"},
    {-700.0f, 700.0f, "into the near kerb"},
    {-1700.0f, 330.0f, "along the kerb into the west wall"},
    {-1700.0f, -1540.0f, "along the west wall to the quay's edge"},
    {1700.0f, -1540.0f, "along the quay's edge into the east wall"},
    {1700.0f, 330.0f, "along the east wall over the platform"},
    {1700.0f, 700.0f, "into the east end of the near kerb"},
    {150.0f, 330.0f, "along the kerb to the bridge"},
    {100.0f, 500.0f, "onto the bridge"},
    {500.0f, 500.0f, "into the bridge's east railing"},
    {-500.0f, 500.0f, "into the bridge's west railing"},
    {0.0f, 0.0f, "back to the start"},
    {-700.0f, -1400.0f, "to the quay's edge"},
};
// Then off the quay, away from the walls.
const Waypoint kIntoTheSea{-700.0f, -2200.0f, "off the quay"};

// Out of play (a pause, a banner) the stick points nowhere in particular.
float YawTo(float x, float z) {
  if (!Controlled()) return 0.0f;
  const Vec4& from = *Controlled()->GetPosition();
  return std::atan2(x - from.x, z - from.z);
}

// A leg ends near its point, once the leader has moved less than 5 units
// over 30 passes (held by a wall or a corner), or after 1500 passes.
::testing::AssertionResult Walk(Bot& p, const Waypoint& w) {
  Vec4 anchor = *Controlled()->GetPosition();
  int passes = 0, total = 0;
  auto r = p.Until(
      w.what,
      [&] {
        CCharacter* c = Controlled();
        if (!c) return false;
        const Vec4& at = *c->GetPosition();
        if (Horizontal(at, Vec4(w.x, 0, w.z, 1)) < 60.0f || ++total >= 1500) return true;
        if (++passes < 30) return false;
        passes = 0;
        const bool held = Horizontal(at, anchor) < 5.0f;
        anchor = at;
        return held;
      },
      [&](int) { p.StickToward(YawTo(w.x, w.z)); }, 120);
  p.StickFree();
  return r;
}

void RecordTheWalk(const std::string& path) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(RecordIntoTheFirstQuest(game, *in, path));
  Bot p(game, *in);
  for (const Waypoint& w : kWalk) ASSERT_TRUE(Walk(p, w));
  ASSERT_TRUE(p.Until(
      "fallen into the sea", [] { return Controlled() && Controlled()->GetPosition()->y < kWater; },
      [&](int) { p.StickToward(YawTo(kIntoTheSea.x, kIntoTheSea.z)); }, 60));
  p.StickFree();
  ASSERT_TRUE(p.Until("back on the quay", [] { return Controlled() && Controlled()->HasFallenOut() && Neutral(); }));
  ASSERT_TRUE(p.Frames(20));
  ASSERT_EQ(game.Finish(), 0);
}

// What the replay saw over the passes of play.
struct Seen {
  int passes = 0;
  int offScreen = 0, eyeBehindWall = 0, eyeAboveCeiling = 0, eyeUnderFloor = 0;
  int firstFault = -1;
  std::string fault;
  // The lowest the leader stood on the field away from the sea.
  float lowestOnField = 1e9f;
  float nearestFarWall = 1e9f;
  bool pushedIntoKerb = false, onBridge = false, onPlatform = false, alongTheEdge = false;
  // The sea: the lowest it sank, the passes under the water, and where it
  // stood once it was brought back.
  float lowestInSea = 1e9f;
  int passesInSea = 0;
  bool fellOut = false, backOnQuay = false;
  Vec4 recovered;
};

void Fault(Seen* s, int frame, int* count, const std::string& what) {
  ++*count;
  if (s->firstFault < 0) {
    s->firstFault = frame;
    s->fault = what;
  }
}

void Observe(int frame, Seen* s) {
  CCharacter* c = Controlled();
  if (!c) return;
  ++s->passes;
  const Vec4 at = *c->GetPosition();
  // Every floor the leader can reach on the field is at 0 or above: below
  // it the leader is falling off the quay into the sea, where the camera
  // lets it go.
  const bool inSea = at.z < kQuayEdge || at.y < -1.0f;
  if (inSea) {
    ++s->passesInSea;
    s->lowestInSea = std::fmin(s->lowestInSea, at.y);
  }
  if (at.z > kQuayEdge + 200.0f) s->lowestOnField = std::fmin(s->lowestOnField, at.y);
  s->fellOut = s->fellOut || c->HasFallenOut();
  if (s->fellOut && !s->backOnQuay && at.y > kWater && c->GetStance() == 1) {
    s->backOnQuay = true;
    s->recovered = at;
  }
  s->nearestFarWall = std::fmin(s->nearestFarWall, kFarWall - std::fmax(std::fabs(at.x), at.z));
  s->alongTheEdge = s->alongTheEdge || (at.z < kQuayEdge + 100.0f && at.x > 1000.0f && !inSea);
  s->pushedIntoKerb = s->pushedIntoKerb || (at.z > kNearKerb - 80.0f && std::fabs(at.x) > 300.0f);
  s->onBridge = s->onBridge || (at.z > kNearKerb + 50.0f && at.z < kFarKerb);
  s->onPlatform = s->onPlatform || at.y > 90.0f;

  LeaderView view;
  if (!LookAtTheLeader(&view)) return;
  // Put back from the sea, the leader lands at the quay's edge while the
  // camera, which let it fall, climbs back after it for a few passes.
  if (inSea && s->fellOut) return;
  if (!inSea && !view.onScreen)
    Fault(s, frame, &s->offScreen,
          "the leader's target point at " + std::to_string(view.u) + ", " + std::to_string(view.v) +
              " of the picture, the leader at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " +
              std::to_string(at.z) + ", the eye at " + std::to_string(view.eye.x) + ", " + std::to_string(view.eye.y) +
              ", " + std::to_string(view.eye.z));
  if (view.eyeBehindWall)
    Fault(s, frame, &s->eyeBehindWall, "a wall between the target and the eye at y " + std::to_string(view.eye.y));
  if (view.eyeAboveCeiling) Fault(s, frame, &s->eyeAboveCeiling, "a ceiling between the target and the eye");
  if (view.eyeUnderFloor)
    Fault(s, frame, &s->eyeUnderFloor,
          "the eye at y " + std::to_string(view.eye.y) + " under the floor at " + std::to_string(view.floorUnderEye) +
              ", the leader at " + std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z) +
              (inSea ? " in the sea" : "") + (s->fellOut ? " after the fall-out" : ""));
}

}  // namespace

TEST(FieldWalkReplayGame, TheCameraKeepsTheLeaderInViewAlongEveryWallOfTheHarbour) {
  const std::string path = TestRecordingPath("title_field_walk.rec");
  Seen s;
  ASSERT_NO_FATAL_FAILURE(ReplayFromTheTitle(
      path, [&] { RecordTheWalk(path); }, [&](GameHarness&, int frame) { Observe(frame, &s); }));

  ASSERT_GT(s.passes, 0) << "the quest's play never began";
  EXPECT_TRUE(s.pushedIntoKerb) << "the walk pushed into the near kerb away from the bridge";
  EXPECT_TRUE(s.onBridge);
  EXPECT_TRUE(s.onPlatform) << "the walk went over the raised platform";
  EXPECT_TRUE(s.alongTheEdge) << "the walk went along the quay's edge to the sea";
  EXPECT_LT(s.nearestFarWall, 120.0f) << "the walk reached the far walls";
  // The kerbs and railings hold the leader on the quay and the deck: never
  // down towards the canal's bed (-150) or under its water (-60).
  EXPECT_GT(s.lowestOnField, -1.0f);
  EXPECT_GT(s.nearestFarWall, 0.0f) << "the leader stayed inside the field";
  // Off the quay the leader sank below -5000 and was brought back onto the
  // quay above where it last stood, by the edge it walked off (the ring of
  // its body's ground probes holds it on the edge with its middle up to its
  // radius beyond).
  EXPECT_LT(s.lowestInSea, -5000.0f);
  EXPECT_TRUE(s.fellOut);
  ASSERT_TRUE(s.backOnQuay);
  EXPECT_NEAR(s.recovered.y, 0.0f, 1.0f);
  EXPECT_NEAR(s.recovered.x, -700.0f, 100.0f);
  EXPECT_GT(s.recovered.z, kQuayEdge - 60.0f);
  EXPECT_LT(s.recovered.z, kQuayEdge + 150.0f);
  EXPECT_EQ(s.offScreen, 0) << "first at pass " << s.firstFault << ": " << s.fault;
  EXPECT_EQ(s.eyeBehindWall, 0) << "first at pass " << s.firstFault << ": " << s.fault;
  EXPECT_EQ(s.eyeAboveCeiling, 0) << "first at pass " << s.firstFault << ": " << s.fault;
  EXPECT_EQ(s.eyeUnderFloor, 0) << "first at pass " << s.firstFault << ": " << s.fault;
}
