// The demo quest's leader "n00" in the running game: once play begins it
// stands on the ground at the quest's start point; told to walk, it leaves
// the spot along its facing with its feet on the same ground, and told
// nothing more it comes back to neutral and stays where it stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "chara/brain/brain.h"
#include "chara/character.h"
#include "chara/party/party.h"
#include "platform/input/scripted_input.h"
#include "stage/event_ctrl.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"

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

TEST(LeaderWalkGame, TheLeaderStandsAtItsStartWalksOnTheGroundAndStops) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartInStory(0);
  ASSERT_EQ(game.Start(), 0);

  ASSERT_TRUE(PlayStoryQuest(game, *in, 0, 0));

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

  const float yaw = leader->GetRotation()->y;
  const Vec4 ahead(std::sin(yaw), 0.0f, std::cos(yaw), 0.0f);
  WalkBrain walk(ahead);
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
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
