// The demo quest's party in the running game: "n00" (with "g00") leads,
// reached from the title through the story menu. A scripted pad's stick
// walks it away from the camera; L1 and cross change its form into "g00"
// once the special gauge allows, whom the stick sets off in a dash, and a
// second change brings "n00" back, the camera following; the end of the
// quest writes the forms' level and experience into the character's save
// record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chara/party/party.h"
#include "chara/party/party_member.h"
#include "chara/party/story_playable.h"
#include "core/name_hash.h"
#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "graphics/camera/camera_manager.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "chara/chara_game_start.h"

namespace {

float Horizontal(const Vec4& a, const Vec4& b) { return std::hypot(a.x - b.x, a.z - b.z); }

using chara_game::Pad;

TEST(PartyPadGame, ThePadWalksTheLeaderFromTheViewAndItsFormsChangeAndAreWrittenBack) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartDemoQuestPlay(game, *in, false));

  PartyMember* member = PartyGetLocalMember();
  ASSERT_NE(member, nullptr);
  CStoryPlayable* normal = member->GetForm(0);
  CStoryPlayable* transformed = member->GetForm(1);
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(transformed, nullptr) << "the leader comes with its transformed form";
  EXPECT_EQ(normal->GetCharaHash(), NameHash("n00"));
  EXPECT_EQ(transformed->GetCharaHash(), NameHash("g00"));
  ASSERT_TRUE(game.RunUntil("the leader on the ground", [normal] { return normal->GetStance() == 1; }));

  // The stick pushed up walks away from the camera.
  CameraManager* camera = normal->GetCameraManager();
  ASSERT_NE(camera, nullptr);
  Vec4 eye, target;
  camera->GetActiveCamera()->GetEye(eye);
  camera->GetActiveCamera()->GetTarget(target);
  const float viewLength = Horizontal(target, eye);
  ASSERT_GT(viewLength, 0.0f);
  const Vec4 view((target.x - eye.x) / viewLength, 0, (target.z - eye.z) / viewLength, 0);
  const Vec4 standing = *normal->GetPosition();
  std::uint32_t packet = 0;
  Pad(*in, 32767, 0, &packet);
  ASSERT_TRUE(game.RunUntil("the leader 150 units along",
                            [normal, standing] { return Horizontal(*normal->GetPosition(), standing) > 150.0f; }));
  Pad(*in, 0, 0, &packet);
  const Vec4 walked = *normal->GetPosition();
  const float along = ((walked.x - standing.x) * view.x + (walked.z - standing.z) * view.z) /
                      Horizontal(walked, standing);
  EXPECT_GT(along, 0.9f) << "away from the camera";
  ASSERT_TRUE(game.RunUntil("back in neutral", [normal] { return normal->GetState() == 0; }));

  // The jump button leaves the ground and the leader comes down again.
  Pad(*in, 0, kPadA, &packet);
  ASSERT_TRUE(game.RunUntil("in the air", [normal] { return normal->GetStance() != 1; }));
  Pad(*in, 0, 0, &packet);
  ASSERT_TRUE(game.RunUntil("landed", [normal] { return normal->GetStance() == 1 && normal->GetState() == 0; }));
  // R1 held guards; let go, the guard ends.
  Pad(*in, 0, kPadRightShoulder, &packet);
  ASSERT_TRUE(game.RunUntil("guarding", [normal] { return normal->IsInState(10, -1); }));
  Pad(*in, 0, 0, &packet);
  ASSERT_TRUE(game.RunUntil("the guard let go", [normal] { return normal->GetState() == 0; }));

  // L1 held and cross: a form change once the special gauge holds 30. The
  // transformed form takes the leader's place and the camera follows it; a
  // second change brings the normal form back.
  const Vec4 changedAt = *normal->GetPosition();
  normal->SetSpecialGauge(29.0f);
  Pad(*in, 0, kPadLeftShoulder, &packet);
  ASSERT_TRUE(game.RunFrames(2));
  Pad(*in, 0, kPadLeftShoulder | kPadA, &packet);
  ASSERT_TRUE(game.RunFrames(4));
  EXPECT_FALSE(member->IsChangingForm()) << "refused below 30";
  EXPECT_EQ(normal->GetState(), 0);
  Pad(*in, 0, 0, &packet);
  ASSERT_TRUE(game.RunFrames(2));
  normal->SetSpecialGauge(30.0f);
  Pad(*in, 0, kPadLeftShoulder, &packet);
  ASSERT_TRUE(game.RunFrames(2));
  Pad(*in, 0, kPadLeftShoulder | kPadA, &packet);
  ASSERT_TRUE(game.RunUntil("the change under way", [member] { return member->IsChangingForm(); }));
  EXPECT_TRUE(normal->IsInState(9, 6));
  Pad(*in, 0, 0, &packet);
  // The change heals the transformed form; the quest's enemies may claw it
  // soon after, so the full gauge is looked for while the change runs.
  bool healed = false;
  ASSERT_TRUE(game.RunUntil(
      "the change done", [member] { return !member->IsChangingForm(); },
      [&](int) {
        healed = healed || (PartyGetLocalMember()->GetCharacter() == transformed &&
                            transformed->GetHitPoints() == transformed->GetMaxHitPoints());
      }));
  healed = healed || transformed->GetHitPoints() == transformed->GetMaxHitPoints();
  EXPECT_EQ(PartyGetLocalMember()->GetCharacter(), transformed);
  EXPECT_EQ(GetLocalPlayerCast(), transformed);
  EXPECT_EQ(camera->GetFollowTarget(), transformed);
  // Where the leader stood; an enemy closing in may nudge it a few units
  // through the bodies' contact shapes while the change runs.
  EXPECT_LT(Horizontal(*transformed->GetPosition(), changedAt), 10.0f) << "where the leader stood";
  EXPECT_TRUE(healed);
  // "g00" has no walk: the stick that walks "n00" starts its dash.
  bool transformedWalked = false;
  Pad(*in, 32767, 0, &packet);
  ASSERT_TRUE(game.RunUntil(
      "the transformed form dashing", [transformed] { return transformed->IsInState(2, 1); },
      [&](int) { transformedWalked = transformedWalked || transformed->GetState() == 1; }));
  EXPECT_FALSE(transformedWalked);
  Pad(*in, 0, 0, &packet);
  ASSERT_TRUE(game.RunUntil("the dash stopped", [transformed] { return transformed->GetState() == 0; }));
  transformed->ClearLowModeBits();
  transformed->SetModeBitRaw(0);
  ASSERT_TRUE(game.RunUntil("the second change under way", [member] { return member->IsChangingForm(); }));
  ASSERT_TRUE(game.RunUntil("the second change done", [member] { return !member->IsChangingForm(); }));
  EXPECT_EQ(PartyGetLocalMember()->GetCharacter(), normal);
  EXPECT_EQ(camera->GetFollowTarget(), normal);

  // The level and experience of both forms go to the save record of "n00".
  CharaSaveRecord* record = GetCharaSaveRecord(FindCharaId(NameHash("n00")) % kCharaCount);
  ASSERT_NE(record, nullptr);
  record->level = record->experience = -1;
  PartyWriteBackProgress();
  EXPECT_EQ(record->level, transformed->GetLevel());
  EXPECT_EQ(record->experience, transformed->GetExperience());
  EXPECT_GE(record->level, 1);
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
