// The room's turning stage and its stands over a made-up set of place nodes
// (node i at x = 100 i, z = 10 i; direction nodes alike): the places per
// member count, the one-second ease-in of a move, the stick taking the stage
// over and giving it back, the fade before a character is put on, and the
// drawing order.
#include "net/room_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/timer.h"

namespace {

class FakeCharas final : public net::RoomStandCharas {
 public:
  bool Present(int slot) const override { return present[slot]; }
  bool Busy(int slot) const override { return busy[slot]; }
  void PutOn(int slot, float, const Vec4&, float appear_frames) override {
    put.push_back(slot);
    appear = appear_frames;
  }
  bool present[4] = {};
  bool busy[4] = {};
  std::vector<int> put;
  float appear = 0.0f;
};

Vec4 Node(int i) { return Vec4(100.0f * static_cast<float>(i), 0.0f, 10.0f * static_cast<float>(i), 1.0f); }

class RoomStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Vec4 nodes[net::kStandNodes];
    for (int i = 0; i < net::kStandNodes; ++i) nodes[i] = Node(i);
    stage.SetPlaceNodes(nodes);
    stage.ResetStands();
    stage.ResetTurntable();
    fps = GetTargetFpsF();
  }
  void Frames(int n, float stick = 0.0f) {
    for (int i = 0; i < n; ++i) stage.Update(charas, charas, stick, 1.0f);
  }
  // Where a stand is once the stage's turn is taken back out.
  Vec4 Unturned(int slot) const {
    Vec4 out;
    Vec3RotateY(out, stage.stand(slot).position, -stage.yaw());
    return out;
  }

  net::RoomStage stage;
  FakeCharas charas;
  float fps = 60.0f;
};

TEST_F(RoomStageTest, PlacesFollowTheMemberCountAndAMoveEasesInWithinOneSecond) {
  charas.present[0] = charas.present[2] = true;
  Frames(static_cast<int>(fps) + 2);
  EXPECT_GE(stage.transition(), 1.0f);
  EXPECT_NEAR(Unturned(0).x, Node(3).x, 0.01f);
  EXPECT_NEAR(Unturned(2).x, Node(5).x, 0.01f);
  EXPECT_NEAR(Unturned(2).z, Node(5).z, 0.01f);
  // A third member: every stand moves, by t squared, and is there after one second.
  charas.present[3] = true;
  const int half = static_cast<int>(fps / 2.0f);
  Frames(half);
  const float t = stage.transition();
  ASSERT_LT(t, 1.0f);
  EXPECT_NEAR(Unturned(0).x, Node(3).x + (Node(7).x - Node(3).x) * t * t, 0.05f);
  EXPECT_NEAR(Unturned(2).x, Node(5).x + (Node(9).x - Node(5).x) * t * t, 0.05f);
  EXPECT_NEAR(Unturned(3).x, Node(11).x * t * t, 0.05f) << "a newcomer comes from the centre";
  Frames(static_cast<int>(fps) - half + 1);
  EXPECT_NEAR(Unturned(0).x, Node(7).x, 0.01f);
  EXPECT_NEAR(Unturned(2).x, Node(9).x, 0.01f);
  EXPECT_NEAR(Unturned(3).x, Node(11).x, 0.01f);
  EXPECT_EQ(stage.present_count(), 3);
  // Four members: nodes 13 to 19.
  charas.present[1] = true;
  Frames(static_cast<int>(fps) + 1);
  for (int slot = 0; slot < 4; ++slot) EXPECT_NEAR(Unturned(slot).x, Node(13 + 2 * slot).x, 0.01f) << slot;
}

TEST_F(RoomStageTest, TheStickTakesTheStageOverAndTenSecondsLaterItTurnsAlone) {
  charas.present[0] = true;
  const float alone = 6.2831853f / (fps * 15.0f);
  float before = stage.yaw();
  Frames(1);
  EXPECT_NEAR(stage.yaw() - before, alone, 1e-5f);
  // Inside the dead zone the stick does nothing.
  Frames(10, 0.15f);
  EXPECT_TRUE(stage.turning_alone());
  Frames(120, 1.0f);
  const float limit = 15.707964f / (fps * 10.0f);
  EXPECT_FALSE(stage.turning_alone());
  EXPECT_NEAR(stage.spin_speed(), limit, 1e-6f) << "held, the speed reaches its limit";
  // Released: the stage slows to a stop within a second and stays.
  Frames(static_cast<int>(fps) + 1);
  EXPECT_EQ(stage.spin_speed(), 0.0f);
  before = stage.yaw();
  Frames(60);
  EXPECT_NEAR(stage.yaw(), before, 1e-6f);
  EXPECT_FALSE(stage.turning_alone());
  // Ten seconds after the last input it turns alone again.
  const int since = static_cast<int>(fps) + 1 + 60;
  Frames(static_cast<int>(fps * 10.0f) - since + 1);
  EXPECT_TRUE(stage.turning_alone());
  before = stage.yaw();
  Frames(1);
  EXPECT_NEAR(stage.yaw() - before, alone, 1e-5f);
}

TEST_F(RoomStageTest, AStandFadesInThenPutsItsCharacterOnOncePerBuild) {
  charas.present[1] = true;
  charas.busy[1] = true;
  Frames(static_cast<int>(fps) + 1);
  EXPECT_TRUE(stage.stand(1).intro_done);
  Frames(static_cast<int>(fps * 0.2f) + 2);
  EXPECT_FLOAT_EQ(stage.stand(1).fade, 1.0f);
  EXPECT_TRUE(charas.put.empty()) << "a character being built is not put on";
  charas.busy[1] = false;
  Frames(1);
  EXPECT_EQ(charas.put, std::vector<int>{1});
  EXPECT_FLOAT_EQ(charas.appear, fps * 0.5f);
  Frames(30);
  EXPECT_EQ(charas.put.size(), 1u) << "once per placement";
  // Rebuilt: off the stand while busy, on again after.
  charas.busy[1] = true;
  Frames(1);
  EXPECT_FALSE(stage.stand(1).placed);
  charas.busy[1] = false;
  Frames(1);
  EXPECT_EQ(charas.put, (std::vector<int>{1, 1}));
  // A member who leaves and comes back fades in anew.
  charas.present[1] = false;
  Frames(1);
  charas.present[1] = true;
  Frames(1);
  EXPECT_EQ(stage.stand(1).fade, 0.0f);
  EXPECT_FALSE(stage.stand(1).placed);
}

TEST_F(RoomStageTest, StandsAreDrawnFarthestFirstAndNobodyReadsNoPlace) {
  int order[4];
  Frames(3);
  EXPECT_EQ(stage.DrawOrder(order), 0);
  charas.present[0] = charas.present[1] = charas.present[2] = charas.present[3] = true;
  Frames(static_cast<int>(fps) + 1);
  ASSERT_EQ(stage.DrawOrder(order), 4);
  for (int i = 1; i < 4; ++i) EXPECT_LE(stage.stand(order[i - 1]).position.z, stage.stand(order[i]).position.z);
}

}  // namespace
