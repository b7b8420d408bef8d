// The demo quest's leader "n00" in the running game, drawn on OpenGL at 640
// by 360: a new game in the first story slot, the story menu chooses the demo
// quest and play begins. The leader stands in its neutral action from its
// action table, the idle's sound event asks the positional sound layer for
// its cue each time the idle passes the event's frame, and the frame shows
// its body: what changes on screen when the leader is hidden is a figure
// taller than wide near the middle of the picture.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "chara/body/facial_controller.h"
#include "chara/chara_data.h"
#include "chara/character.h"
#include "chara/party/story_playable.h"
#include "graphics/cvo3_ctrl.h"
#include "platform/input/scripted_input.h"
#include "sound/positional_sound.h"
#include "support/game_harness.h"
#include "chara/chara_game_start.h"

namespace {

std::atomic<int> g_idleCues{0};
std::atomic<int> g_otherCues{0};
std::atomic<SoundCueId> g_idleCue{-1};

void Hear(SoundCueId cue, std::int32_t, const Vec3*, bool) {
  if (cue == g_idleCue.load())
    ++g_idleCues;
  else
    ++g_otherCues;
}

struct Observer {
  Observer() { SetPositionalSoundObserver(Hear); }
  ~Observer() { SetPositionalSoundObserver(nullptr); }
};

// The cue of the first sound of the idle's first sound event, as the
// character data resolved it.
SoundCueId IdleCue(const CCharacter& chara) {
  const CharaData* data = chara.GetCharaData();
  if (!data || data->action.refs.s1.empty()) return -1;
  return data->action.refs.s1[0].cue;
}

TEST(BodyGame, TheDemoLeaderStandsInItsNeutralActionHeardAndDrawn) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartDemoQuestPlay(game, *in, true));
  Observer observer;

  CCharacter* leader = GetLocalPlayerCharacter();
  ASSERT_NE(leader, nullptr);
  EXPECT_TRUE(leader->IsInState(0, 0)) << "state " << leader->GetState() << ", " << leader->GetSubState();
  EXPECT_EQ(leader->GetLastActionIndex(), 0) << "the neutral action's row";
  const SoundCueId cue = IdleCue(*leader);
  ASSERT_GE(cue, 0) << "the idle's sound names a cue of the action sound sheet";
  g_idleCue.store(cue);
  g_idleCues.store(0);
  g_otherCues.store(0);
  // The idle passes its event's frame once a loop: two loops, two requests.
  ASSERT_TRUE(game.RunUntil("the idle's sound asked for twice", [] { return g_idleCues.load() >= 2; }));
  EXPECT_TRUE(leader->IsInState(0, 0)) << "the leader stays neutral";
  EXPECT_EQ(g_otherCues.load(), 0) << "the idle plays no other sound";

  // Its full body: head, hair, body and the weapon in its slots, the ribbon
  // through its display record, and a face that blinks.
  const auto* story = dynamic_cast<const CStoryPlayable*>(leader);
  ASSERT_NE(story, nullptr);
  for (int slot : {0, 1, 2, 4}) EXPECT_NE(story->LoadedModel(slot), nullptr) << "model slot " << slot;
  EXPECT_EQ(story->GetAccessoryCount(), 1);
  FacialController* face = leader->GetFacialController();
  ASSERT_NE(face, nullptr);
  ASSERT_TRUE(face->IsActive());
  ASSERT_TRUE(game.RunUntil("the eyes closed in a blink", [face] { return face->GetEyeStage() == 2; }));
  ASSERT_TRUE(game.RunUntil("the eyes open again", [face] { return face->GetEyeStage() == 0; }));

  // The body's character effect of kind 0 is effect 2 (the action set's ring
  // wave) on its upper back.
  CVo3Ctrl* host = GetVo3Ctrl();
  ASSERT_NE(host, nullptr);
  ASSERT_FALSE(host->IsEffectPlaying(2));
  leader->SpawnCharacterEffect(0);
  EXPECT_TRUE(host->IsEffectPlaying(2));
  // The passes up to the picture draw from here on.
  game.SkipDrawing(false);
  ASSERT_TRUE(game.RunUntil("the ring wave over", [host] { return !host->IsEffectPlaying(2); }));

  // The frame with the leader, then one with the leader hidden.
  chara_game::Shot shot;
  ASSERT_TRUE(chara_game::TakeShot(game, leader, &shot));
  EXPECT_TRUE(chara_game::StandsNearTheMiddle(shot));
  ASSERT_TRUE(game.RunFrames(1));
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
