// The demo quest's leader "n00" in the running game. Walking, its walk's
// step events take their sound from a ground-sound table, which picks by the
// material of the harbour's floor under the leader: on the stone quay the
// steps sound se005, on the wooden bridge deck se010. Jumping, it calls out,
// and the line it started is followed until it has been spoken.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chara/brain/brain.h"
#include "chara/character.h"
#include "chara/party/party.h"
#include "platform/input/scripted_input.h"
#include "sound/cue_sheets.h"
#include "sound/positional_sound.h"
#include "sound/sound_engine.h"
#include "stage/field_collision.h"
#include "support/game_harness.h"
#include "chara/chara_game_start.h"

namespace {

// Asks for a walk toward one direction every time it thinks.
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

struct BrainOn {
  BrainOn(CCharacter* c, CBrainBase* b) : chara(c), previous(c->GetBrain()) { chara->SetBrain(b); }
  ~BrainOn() { chara->SetBrain(previous); }
  CCharacter* chara;
  CBrainBase* previous;
};

std::vector<SoundCueId> g_heard;
void Heard(SoundCueId id, std::int32_t, const Vec3*, bool) { g_heard.push_back(id); }

struct ObserverOn {
  ObserverOn() {
    g_heard.clear();
    SetPositionalSoundObserver(Heard);
  }
  ~ObserverOn() { SetPositionalSoundObserver(nullptr); }
};

// Walks the leader along `direction` from `from` until `steps` sounds of
// either cue were heard; returns how many of each.
::testing::AssertionResult WalkAndListen(GameHarness& game, CCharacter* leader, const Vec4& from, const Vec4& direction,
                                         SoundCueId stone, SoundCueId wood, int* stoneSteps, int* woodSteps) {
  leader->SetPosition(from);
  // Heard only from where it was put: the passes that settle it there (a
  // landing, a step begun where it stood before) are not counted.
  if (!game.RunFrames(5)) return ::testing::AssertionFailure() << "the game ended";
  WalkBrain walk(direction);
  BrainOn on(leader, &walk);
  ObserverOn listening;
  auto count = [&](SoundCueId id) { return static_cast<int>(std::count(g_heard.begin(), g_heard.end(), id)); };
  auto r = game.RunUntil("four steps heard", [&] { return count(stone) + count(wood) >= 4; });
  *stoneSteps = count(stone);
  *woodSteps = count(wood);
  return r;
}

TEST(LeaderSoundsGame, TheLeadersStepsSoundByTheFloorUnderIt) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartDemoQuestPlay(game, *in, false));
  CCharacter* leader = GetLocalPlayerCast();
  ASSERT_NE(leader, nullptr);
  ASSERT_TRUE(game.RunUntil("the leader on the ground", [leader] { return leader->GetStance() == 1; }));
  const SoundCueId stone = FindCueId("se005", ActionSeSlot());
  const SoundCueId wood = FindCueId("se010", ActionSeSlot());
  ASSERT_GE(stone, 0);
  ASSERT_GE(wood, 0);

  // The quay south of the canal is stone; the bridge deck over it is wood.
  const Vec4 onStone(150.0f, 0.0f, -300.0f, 1.0f), onWood(150.0f, 20.0f, 450.0f, 1.0f);
  ASSERT_EQ(GroundMaterialAt(onStone), 1);
  ASSERT_EQ(GroundMaterialAt(onWood), 2);
  const Vec4 west(-1.0f, 0.0f, 0.0f, 0.0f);
  int stoneSteps = 0, woodSteps = 0;
  ASSERT_TRUE(WalkAndListen(game, leader, onStone, west, stone, wood, &stoneSteps, &woodSteps));
  EXPECT_GE(stoneSteps, 4);
  EXPECT_EQ(woodSteps, 0);
  ASSERT_TRUE(game.RunUntil("back in neutral", [leader] { return leader->GetState() == 0; }));
  ASSERT_TRUE(WalkAndListen(game, leader, onWood, west, stone, wood, &stoneSteps, &woodSteps));
  EXPECT_EQ(stoneSteps, 0);
  EXPECT_GE(woodSteps, 4);
  EXPECT_GT(leader->GetPosition()->x, -200.0f) << "the steps were taken on the bridge";
  EXPECT_EQ(game.Finish(), 0);
}

// A brain that asks for one jump.
class JumpBrain : public CBrainBase {
 public:
  void Update(float) override {
    if (owner_ && !jumped) jumped = owner_->RequestJump();
  }
  bool IsAutomatic() const override { return false; }
  bool jumped = false;
};

TEST(LeaderSoundsGame, TheJumpsCallIsFollowedUntilItEnds) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartDemoQuestPlay(game, *in, false));
  CCharacter* leader = GetLocalPlayerCast();
  ASSERT_NE(leader, nullptr);
  ASSERT_TRUE(game.RunUntil("the leader on the ground", [leader] { return leader->GetStance() == 1; }));
  ASSERT_NE(leader->GetVoicePlayer(), nullptr);
  // A line the quest's start may have begun is let go once spoken.
  ASSERT_TRUE(game.RunUntil("no line held", [leader] { return leader->GetLastVoiceHandle() == -1; }));
  JumpBrain jump;
  {
    BrainOn on(leader, &jump);
    ASSERT_TRUE(game.RunUntil("the jump's call", [leader] { return leader->GetLastVoiceHandle() != -1; }));
  }
  EXPECT_TRUE(jump.jumped);
  EXPECT_TRUE(leader->IsVoicePlaying());
  // The line ends by itself; the character then lets go of it.
  ASSERT_TRUE(game.RunUntil("the call spoken", [leader] { return leader->GetLastVoiceHandle() == -1; }));
  EXPECT_FALSE(leader->IsVoicePlaying());
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
