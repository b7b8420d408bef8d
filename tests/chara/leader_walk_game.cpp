// The demo quest's leader "n00" in the running game: once play begins it
// stands on the ground at the quest's start point; told to walk, it leaves
// the spot along its facing with its feet on the same ground, and told
// nothing more it comes back to neutral and stays where it stopped. Drawn on
// OpenGL at 640 by 360, the leader is on screen near the middle before and
// after the walk, and the view has followed it over the scenery.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "chara/brain/brain.h"
#include "chara/character.h"
#include "chara/party/party.h"
#include "graphics/camera/camera_manager.h"
#include "hud/quest_banners.h"
#include "platform/input/scripted_input.h"
#include "stage/event_ctrl.h"
#include "support/game_harness.h"
#include "chara/chara_game_start.h"

namespace {

// A brain that asks for a walk toward one direction every time it thinks,
// as the pad brain does while the stick is held.
class WalkBrain : public CBrainBase {
 public:
  explicit WalkBrain(const Vec4& direction) : direction_(direction) {}
  void Update(float) override {
    if (owner_) owner_->RequestMove(direction_);
  }
  bool IsAutomatic() const override { return false; }

 private:
  Vec4 direction_;
};

// The leader's own pad brain is given back whatever the test's outcome,
// before the stage releases the leader.
struct BrainOn {
  BrainOn(CCharacter* c, CBrainBase* b) : chara(c), previous(c->GetBrain()) { chara->SetBrain(b); }
  ~BrainOn() { chara->SetBrain(previous); }
  CCharacter* chara;
  CBrainBase* previous;
};

float Horizontal(const Vec4& a, const Vec4& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The camera's eye and target the same as in the pass before: a picture of
// the leader and one without it then differ only by the leader.
::testing::AssertionResult RunUntilTheViewRests(GameHarness& game) {
  Vec4 eye(0, 0, 0, 0), target(0, 0, 0, 0);
  return game.RunUntil("the view at rest", [&] {
    const CameraManager* camera = GetCameraManager();
    if (!camera) return false;
    const bool rest = std::memcmp(&eye, &camera->GetLastEye(), sizeof eye) == 0 &&
                      std::memcmp(&target, &camera->GetLastTarget(), sizeof target) == 0;
    eye = camera->GetLastEye();
    target = camera->GetLastTarget();
    return rest;
  });
}

TEST(LeaderWalkGame, TheLeaderStandsAtItsStartWalksOnTheGroundAndStops) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartDemoQuestPlay(game, *in, true));

  CCharacter* leader = GetLocalPlayerCast();
  ASSERT_NE(leader, nullptr);
  Vec4 start, facing;
  ASSERT_TRUE(GetEventCtrl().FindStartTransform(&start, &facing));
  ASSERT_TRUE(game.RunUntil("the leader on the ground", [leader] { return leader->GetStance() == 1; }));
  const Vec4 standing = *leader->GetPosition();
  EXPECT_NEAR(standing.x, start.x, 0.01f) << "at the start point";
  EXPECT_NEAR(standing.z, start.z, 0.01f) << "at the start point";
  EXPECT_TRUE(std::isfinite(standing.y));
  ASSERT_TRUE(game.RunFrames(10));
  EXPECT_EQ(leader->GetStance(), 1) << "it stays standing";
  EXPECT_EQ(std::memcmp(leader->GetPosition(), &standing, sizeof(float) * 3), 0) << "it stands still";

  // The START banner over the middle of the picture has gone.
  ASSERT_TRUE(game.RunUntil("the start banner gone", IsStartBannerIdle));
  // The passes up to the pictures draw.
  game.SkipDrawing(false);
  ASSERT_TRUE(RunUntilTheViewRests(game));
  chara_game::Shot before;
  ASSERT_TRUE(chara_game::TakeShot(game, leader, &before));
  EXPECT_TRUE(chara_game::StandsNearTheMiddle(before)) << "the leader drawn at its start";

  const float yaw = leader->GetRotation()->y;
  const Vec4 ahead(std::sin(yaw), 0.0f, std::cos(yaw), 0.0f);
  WalkBrain walk(ahead);
  // The passes from the walk to the picture after it draw: the picture is the
  // same only when the passes of the walk were drawn.
  game.SkipDrawing(false);
  {
    BrainOn on(leader, &walk);
    ASSERT_TRUE(game.RunUntil("the leader walking", [leader] { return leader->GetState() == 1; }));
    ASSERT_TRUE(game.RunUntil("the leader 100 units along",
                              [leader, standing] { return Horizontal(*leader->GetPosition(), standing) > 100.0f; }))
        << "at (" << leader->GetPosition()->x << ", " << leader->GetPosition()->y << ", " << leader->GetPosition()->z
        << ") in state " << leader->GetState();
  }
  const Vec4 walked = *leader->GetPosition();
  const Vec4 along(walked.x - standing.x, 0.0f, walked.z - standing.z, 0.0f);
  EXPECT_GT((along.x * ahead.x + along.z * ahead.z) / Horizontal(walked, standing), 0.99f) << "along its facing";
  EXPECT_EQ(leader->GetStance(), 1) << "still on the ground";
  EXPECT_NEAR(walked.y, standing.y, 1.0f) << "on the same floor";

  ASSERT_TRUE(game.RunUntil("back in neutral", [leader] { return leader->GetState() == 0; }));
  ASSERT_TRUE(game.RunFrames(30));
  const Vec4 stopped = *leader->GetPosition();
  ASSERT_TRUE(game.RunFrames(10));
  EXPECT_EQ(std::memcmp(leader->GetPosition(), &stopped, sizeof(float) * 3), 0) << "it stays where it stopped";
  EXPECT_EQ(leader->GetStance(), 1);

  ASSERT_TRUE(RunUntilTheViewRests(game));
  chara_game::Shot after;
  ASSERT_TRUE(chara_game::TakeShot(game, leader, &after));
  EXPECT_TRUE(chara_game::StandsNearTheMiddle(after)) << "the leader drawn where it stopped";
  const chara_game::Box scenery = chara_game::Difference(before.hidden, after.hidden);
  EXPECT_GT(scenery.changed, 2000) << "the view followed the leader over the scenery";
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
