// The demo quest's leader "n00" in the running game, drawn on OpenGL at 640
// by 360: a new game in the first story slot, the story menu chooses the demo
// quest and play begins. The leader stands in its neutral action from its
// action table, the idle's sound event asks the positional sound layer for
// its cue each time the idle passes the event's frame, and the frame shows
// its body: what changes on screen when the leader is hidden is a figure
// taller than wide near the middle of the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "chara/body/facial_controller.h"
#include "chara/chara_data.h"
#include "chara/character.h"
#include "chara/party/story_playable.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/screen_fade.h"
#include "platform/input/scripted_input.h"
#include "sound/positional_sound.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "sysmenu/now_loading_screen.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;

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

struct Box {
  int changed = 0;
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
};

// The HUD's panels in the corners (the support gauges filling, the field
// map's arrows) change between any two frames, so only the middle half of the
// picture, where the leader stands, is compared.
Box Difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  Box box;
  for (int y = 0; y < kHeight; ++y)
    for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
      if (a[i] == b[i]) continue;
      ++box.changed;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  return box;
}

TEST(BodyGame, TheDemoLeaderStandsInItsNeutralActionHeardAndDrawn) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.UseWindowDevice();
  game.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");
  game.StartInStory(0);
  ASSERT_EQ(game.Start(), 0);
  Observer observer;

  ASSERT_TRUE(RunToStoryMenuBar(game, *in));
  ASSERT_TRUE(ChooseStoryQuest(game, *in, 0, 0));
  ASSERT_TRUE(RunUntilReading(game, *in, "the stage counting down", [] {
    return IsStageBuilt() && GetStageState() == kStageStateRunning && GetStagePhase() == kPhaseStart;
  }));
  ASSERT_TRUE(game.RunUntil("play begun, the stage faded in and the loading screen gone", [] {
    return GetStagePhase() == kPhasePlay && GetStageFade().IsIdle() && !GetNowLoadingScreen()->IsActive() &&
           IsScreenFadeClear();
  }));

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
  ASSERT_TRUE(game.RunUntil("the ring wave over", [host] { return !host->IsEffectPlaying(2); }));

  // The frame with the leader, then one with the leader hidden.
  ASSERT_TRUE(game.RunFrames(2));
  const std::vector<std::uint32_t> shown = PresentedFrame();
  ASSERT_EQ(shown.size(), static_cast<std::size_t>(kWidth * kHeight));
  // The hide timer keeps a character out of every draw pass.
  leader->SetHideTimer(1.0e6f);
  ASSERT_TRUE(game.RunFrames(2));
  const std::vector<std::uint32_t> hidden = PresentedFrame();
  leader->SetHideTimer(0.0f);
  ASSERT_EQ(hidden.size(), shown.size());
  const Box box = Difference(shown, hidden);
  EXPECT_GT(box.changed, 400) << "the leader covers part of the picture";
  EXPECT_GT(box.bottom - box.top, box.right - box.left) << "a standing figure: taller than wide";
  EXPECT_LT(box.left, kWidth / 2 + 40);
  EXPECT_GT(box.right, kWidth / 2 - 40);
  ASSERT_TRUE(game.RunFrames(1));
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
