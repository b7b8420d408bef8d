// The demo quest's leader at the far quay wall of the harbour: the ground
// holds all along the field's walls, and a leader that walks up to the wall
// and stands there locking on and attacking keeps its feet on the quay while
// the camera keeps looking at it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chara/chara_world.h"
#include "chara/party/party.h"
#include "chara/party/party_member.h"
#include "chara/party/story_playable.h"
#include "graphics/camera/camera_manager.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "chara/chara_game_start.h"

namespace {

using chara_game::Pad;

float Distance(const Vec4& a, const Vec4& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

TEST(LeaderCameraGame, TheLeaderStaysOnTheQuayAndInViewAtTheFarWall) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartDemoQuestPlay(game, *in, false));
  CStoryPlayable* leader = PartyGetLocalMember()->GetForm(0);
  ASSERT_NE(leader, nullptr);
  ASSERT_TRUE(game.RunUntil("the leader on the ground", [leader] { return leader->GetStance() == 1; }));

  // Ground everywhere along the four walls, from the foot of each wall to a
  // cell and a half in (the canal crossing the side walls lies lower).
  const CharaWorldQueries& world = GetCharaWorldQueries();
  struct Wall {
    const char* name;
    float x, z, inX, inZ, alongX, alongZ;
  };
  const Wall walls[] = {{"far", 0, 1600, 0, -1, 1, 0},
                        {"near", 0, -1600, 0, 1, 1, 0},
                        {"right", 1600, 0, -1, 0, 0, 1},
                        {"left", -1600, 0, 1, 0, 0, 1}};
  int holes = 0;
  std::string first;
  for (const Wall& wall : walls)
    for (float in = 5; in <= 150; in += 29)
      for (float along = -1590; along <= 1590; along += 53) {
        const Vec4 at(wall.x + wall.inX * in + wall.alongX * along, 5, wall.z + wall.inZ * in + wall.alongZ * along, 1);
        const float ground = world.groundHeightAt(at, nullptr, true);
        if (ground >= -150.0f && ground <= 100.0f) continue;
        if (holes++ == 0)
          first = std::string(wall.name) + " wall at " + std::to_string(at.x) + ", " + std::to_string(at.z) + ": " +
                  std::to_string(ground);
      }
  EXPECT_EQ(holes, 0) << "first: " << first;

  // The leader starts facing the far wall: the stick walks it there.
  std::uint32_t packet = 0;
  Pad(*in, 32767, 0, &packet);
  ASSERT_TRUE(game.RunUntil("the leader at the far wall", [leader] { return leader->GetPosition()->z > 1500.0f; }));
  Pad(*in, 0, 0, &packet);

  // Locked on and attacking there while the grunt fights: the feet stay on
  // the quay and the camera's target stays by the leader.
  CameraManager* camera = leader->GetCameraManager();
  ASSERT_NE(camera, nullptr);
  float lowest = 0, farthest = 0;
  for (int press = 0; press < 24; ++press) {
    Pad(*in, 0, kPadLeftShoulder | ((press & 1) ? kPadX : 0), &packet);
    ASSERT_TRUE(game.RunFrames(6));
    const Vec4 at = *leader->GetPosition();
    lowest = std::fmin(lowest, at.y);
    farthest = std::fmax(farthest, Distance(camera->GetLastTarget(), at));
  }
  Pad(*in, 0, 0, &packet);
  EXPECT_GT(lowest, -5.0f) << "the leader sank through the quay";
  EXPECT_LT(farthest, 400.0f) << "the camera lost the leader";
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
