// A cleared quest's results in the running game on the demo data, drawn on
// OpenGL at 640 by 360, from the title: STORY, a new game in the first slot,
// the story menu's first quest, five defeats of its target and their
// experience reported as the enemies' deaths report them, the result pages (the figures page with its
// reward list held against a golden image) read through, yes to the story
// scene's save question; back at the title the record in memory is wiped and
// the slot loaded again holds the money, items, experience, levels and bond
// the quest gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/name_hash.h"
#include "core/scene.h"
#include "core/timer.h"
#include "flow/save_requests.h"
#include "flow/story_scene.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/inventory.h"
#include "gamedata/play_state.h"
#include "gamedata/runtime_area.h"
#include "gamedata/quest_tables.h"
#include "gfx/golden_support.h"
#include "graphics/screen_fade.h"
#include "hud/result_flow.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/event_ctrl.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "support/title_notice.h"
#include "sysmenu/now_loading_screen.h"
#include "ui/notify_window.h"

namespace {

// The rank emblem (left, top, right, bottom on the 640 by 360 screen) scales
// in on its own clock; its own gpu golden holds it, the road's frame leaves it
// out.
std::vector<std::uint32_t> WithoutRankEmblem(std::vector<std::uint32_t> frame) {
  for (int y = 80; y < 160; ++y)
    for (int x = 280; x < 335; ++x) frame[static_cast<std::size_t>(y) * 640 + x] = 0xFF000000u;
  return frame;
}

// The quest's clock (the clear time on the figures page) held still.
std::atomic<std::int64_t> g_now{400000};
std::int64_t FakeClock() { return g_now.load(); }

// What a save holds of the quest's grants.
struct Holdings {
  int money, items, codes, programs;
  int level[2], experience[2];
  int bond;
  bool operator==(const Holdings&) const = default;
};

Holdings Take() {
  Holdings h{GetMoney(), GetItemCount(1), GetCodeStock(1), GetProgramStock(0), {}, {}, GetPairCounter(0, 1)};
  for (int c = 0; c < 2; ++c) {
    h.level[c] = GetCharaSaveRecord(c)->level;
    h.experience[c] = GetCharaSaveRecord(c)->experience;
  }
  return h;
}

std::ostream& operator<<(std::ostream& out, const Holdings& h) {
  return out << "money " << h.money << ", items " << h.items << ", codes " << h.codes << ", programs " << h.programs
             << ", levels " << h.level[0] << "/" << h.level[1] << ", experience " << h.experience[0] << "/"
             << h.experience[1] << ", bond " << h.bond;
}

TEST(ResultRoadGame, AClearedQuestsResultPagesAreSavedAndLoadAgainFromTheTitle) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(StartDemoGameAtTitle(game));
  SetCalendarClock(FakeClock);
  // Only the figures page's picture is read: the road to it and from it
  // draws nothing.
  game.SkipDrawing(true);

  ASSERT_TRUE(RunToTitleMenu(game));
  ASSERT_TRUE(EnterStoryFromTitle(game, *in, false));
  ASSERT_TRUE(RunToStoryMenuBar(game, *in));
  const Holdings before = Take();
  ASSERT_TRUE(ChooseStoryQuest(game, *in, 0, 0));
  ASSERT_TRUE(RunUntilReading(game, *in, "play begun on the demo quest", [] {
    return IsStageBuilt() && GetStagePhase() == kPhasePlay && GetStageFade().IsIdle() &&
           !GetNowLoadingScreen()->IsActive() && IsScreenFadeClear();
  }));
  ASSERT_EQ(GetQuestIndex(), FindQuestIndex(NameHash("act_s001")));
  // The fight's experience, 150 in all, a level or more for each member,
  // then the boss's defeat, the quest's goal.
  for (int i = 0; i < 5; ++i) AddExperience(30.0f);
  GetEventCtrl().AddDefeat(static_cast<std::int32_t>(NameHash("en50_00")));

  // The figures shown one by one beside the reward list; the rank page then
  // waits for the player.
  ASSERT_TRUE(game.RunUntil("the rank page", [] {
    return GetResultFlowState() == kResultFlowPages && GetQuestResultScreen().step == kResultPageRank;
  }));
  EXPECT_EQ(GetQuestOutcome(), kQuestCleared);
  EXPECT_EQ(GetQuestResultScreen().main.List().QuestRowCount(), 4) << "credits and the three rewards";
  game.SkipDrawing(false);
  ASSERT_TRUE(game.RunFrames(30));
  EXPECT_EQ(golden::Check("result_road_figures", WithoutRankEmblem(PresentedFrame()), 640, 360), "");
  game.SkipDrawing(true);

  // Read through: confirm, two passes down and two up, on every page and
  // message.
  ASSERT_TRUE(ReadResultsToSaveQuestion(game, *in));
  const Holdings after = Take();
  EXPECT_EQ(after.money, before.money + 500) << "the quest's credits";
  EXPECT_EQ(after.items, std::min(before.items + 3, GetItemCarryLimit(1)));
  EXPECT_EQ(after.codes, before.codes + 1);
  EXPECT_EQ(after.programs, before.programs + 1);
  for (int c = 0; c < 2; ++c) EXPECT_GT(after.level[c], before.level[c]) << "member " << c;
  EXPECT_EQ(after.bond, before.bond + 1) << "the pair's bond";

  // Yes: the slot is written.
  ASSERT_TRUE(AnswerYes(game, *in));
  ASSERT_TRUE(RunUntilReading(game, *in, "the menu again", AtStoryMenu));
  EXPECT_FALSE(DidSaveRequestsFail());
  EXPECT_EQ(GetGameVar("act_s001"), 6) << "the best clear rank";

  // Back at the title the record in memory is wiped: what the slot gives
  // back was saved.
  ASSERT_TRUE(LeaveStoryForTheTitle(game, *in));
  ASSERT_TRUE(game.RunUntil("the title", [] { return GetCurrentScene() == kSceneTitle; }));
  ASSERT_TRUE(RunToTitleMenu(game));
  InitGameRecord(false);
  ASSERT_NE(Take(), after);
  ASSERT_TRUE(EnterStoryFromTitle(game, *in, true));
  ASSERT_TRUE(RunToStoryMenuBar(game, *in));
  EXPECT_EQ(GetCurrentSlot(), 0);
  EXPECT_EQ(Take(), after);
  EXPECT_EQ(GetGameVar("act_s001"), 6);
  SetCalendarClock(nullptr);
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
