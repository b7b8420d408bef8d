// What the save data sets up for a quest, in the running game from the story
// menu. The cheat switches the player turned on in the system record reach
// the party's characters when the quest creates them ("CheatExe", 4, starts
// the leader with a full special gauge). The accessory placement the setup
// screen's editor keeps in the form data moves the leader's accessory to its
// joint: the demo story's face accessory is put in the left hand, at twice
// its size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "chara/chara_data.h"
#include "chara/chara_resources.h"
#include "chara/character.h"
#include "chara/party/party.h"
#include "chara/party/party_member.h"
#include "chara/party/story_playable.h"
#include "chara/body/attach_points.h"
#include "gamedata/game_record.h"
#include "gamedata/system_record.h"
#include "gfx/golden_support.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"

namespace {

TEST(QuestSetupGame, TheCheatSwitchesOnReachTheLeaderAtTheQuestsStart) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartInStory(0);
  ASSERT_EQ(game.Start(), 0);
  // A new game clears the switches: they are turned on at the story menu.
  ASSERT_TRUE(RunToStoryMenuBar(game, *in));
  SetCheatSwitch(4, 1);
  SetCheatSwitch(5, 0);
  ASSERT_TRUE(PlayStoryQuest(game, *in, 0, 0));
  CCharacter* leader = GetLocalPlayerCast();
  ASSERT_NE(leader, nullptr);
  EXPECT_TRUE(leader->TestFlagB(4));
  EXPECT_FALSE(leader->TestFlagB(5));
  EXPECT_FLOAT_EQ(leader->GetSpecialGauge(), 100.0f);
  SetCheatSwitch(4, 0);
  EXPECT_EQ(game.Finish(), 0);
}

int AttachPointOf(const char* bone) {
  for (int p = 1; p < kAttachPointCount; ++p)
    if (std::strcmp(GetAttachPointBoneName(p), bone) == 0) return p;
  return -1;
}

TEST(QuestSetupGame, ThePlacedAccessoryIsWornAtItsJointInTheQuest) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.UseWindowDevice();
  game.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
  ASSERT_TRUE(PutDemoStorySave(game, 0));
  game.StartInStory(0);
  ASSERT_EQ(game.Start(), 0);
  game.SkipDrawing(true);
  // The story menu has the demo story's records.
  ASSERT_TRUE(RunToStoryMenuBar(game, *in));
  CharaSaveRecord* record = GetCharaSaveRecord(0);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->formA.accessoryKeys[0], 0) << "the demo story's first character wears a face accessory";
  constexpr int kLeftHand = 17;
  ASSERT_STREQ(PosInfoBoneName(kLeftHand), "hand_L");
  const AccessoryPlacement placed{kLeftHand, {0, 0, 0}, {0, 0, 0}, {200, 200, 200}};
  std::memcpy(record->formA.colours[0], &placed, sizeof placed);
  ASSERT_TRUE(PlayStoryQuest(game, *in, 0, 0));

  PartyMember* member = PartyGetLocalMember();
  ASSERT_NE(member, nullptr);
  CStoryPlayable* leader = member->GetForm(0);
  ASSERT_NE(leader, nullptr);
  ASSERT_GE(leader->GetAccessoryCount(), 1);
  const DisplayModelRecord& accessory = leader->GetAccessoryRecord(0);
  ASSERT_NE(accessory.model, nullptr);
  const int hand = AttachPointOf("hand_L");
  ASSERT_GT(hand, 0);
  EXPECT_EQ(accessory.attachPoint, hand);
  EXPECT_FLOAT_EQ(accessory.scale.x, 2.0f);
  // The demo story's second accessory, after an empty slot, is worn too, at
  // its archive's placement.
  EXPECT_GE(leader->GetAccessoryCount(), 4);
  if (leader->GetAccessoryCount() >= 4) EXPECT_NE(leader->GetAccessoryRecord(3).model, nullptr);
  ASSERT_TRUE(game.RunFrames(2));
  // Drawn where the hand is.
  Mat44 joint;
  ASSERT_TRUE(leader->GetAttachPointMatrix(hand, &joint));
  EXPECT_NEAR(accessory.world.r[3].x, joint.r[3].x, 0.5f);
  EXPECT_NEAR(accessory.world.r[3].y, joint.r[3].y, 0.5f);
  EXPECT_NEAR(accessory.world.r[3].z, joint.r[3].z, 0.5f);
  // GAME_TEST_SHOT_DIR keeps the picture for a look.
  if (const char* dir = std::getenv("GAME_TEST_SHOT_DIR")) {
    game.SkipDrawing(false);
    ASSERT_TRUE(game.RunFrames(GameHarness::kDrawnBeforePicture + 1));
    const std::vector<std::uint32_t> shot = PresentedFrame();
    const std::vector<std::uint8_t> rgba = golden::ToRgba(shot);
    stbi_write_png((std::string(dir) + "/quest_accessory_in_hand.png").c_str(), 640, 360, 4, rgba.data(), 640 * 4);
  }
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
