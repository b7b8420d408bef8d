// The road to the second demo quest in the running game, drawn on OpenGL at
// 640 by 360: the demo story slot (the first quest cleared) loaded as the
// title loads it, the story menu's first scene and its second quest, the
// leader picked alone in the character select, the quest's opening scene read
// through. On the harbour the barrier fades in across the quay (one frame
// held against a golden image), stands and goes after twenty seconds; the
// three item areas' pickups fly to the leader and clear the quest; the story
// scene records the clear and asks to save. While it stands, a walk into it
// and along its face keeps the leader in the camera's picture and on the
// barrier's near side.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "chara/character.h"
#include "core/name_hash.h"
#include "core/timer.h"
#include "flow/save_files.h"
#include "graphics/ccamera.h"
#include "graphics/game_shader_constants.h"
#include "graphics/model_object.h"
#include "flow/story_scene.h"
#include "gamedata/game_vars.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "gfx/golden_support.h"
#include "graphics/screen_fade.h"
#include "hud/quest_banners.h"
#include "hud/quest_counters.h"
#include "hud/result_flow.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/field_object_ctrl.h"
#include "stage/item_ctrl.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "storymenu/chara_select_screen.h"
#include "support/game_harness.h"
#include "support/quest_road.h"
#include "support/story_menu_script.h"
#include "sysmenu/now_loading_screen.h"
#include "ui/notify_window.h"

namespace {

// Left out of the barrier's frame (left, top, right, bottom on the 640 by 360
// screen): the leader's face and the map's goal marker, which stand a few
// shades apart from run to run with the same frames run.
constexpr int kUnsteady[2][4] = {{305, 150, 335, 185}, {580, 8, 606, 46}};

std::vector<std::uint32_t> WithoutUnsteady(std::vector<std::uint32_t> frame) {
  for (const auto& r : kUnsteady)
    for (int y = r[1]; y < r[3]; ++y)
      for (int x = r[0]; x < r[2]; ++x) frame[static_cast<std::size_t>(y) * 640 + x] = 0xFF000000u;
  return frame;
}

// The quest's one minute runs on the calendar clock; held still, a slow run
// does not outlast it.
std::atomic<std::int64_t> g_now{300000};
std::int64_t FakeClock() { return g_now.load(); }

const std::filesystem::path kTestDir = std::filesystem::current_path();

// The stage's count-down has sounded its last tick: play begins a few dozen
// passes later.
bool CountdownEnding() {
  return IsStageBuilt() && GetStageState() == kStageStateRunning && GetQuestBannerSet().countdown.cuePlayed[2];
}

// A wait's condition that also has the passes draw only while `near` holds,
// from a few passes before a picture taken once the wait is over.
std::function<bool()> DrawingNear(GameHarness& game, std::function<bool()> near, std::function<bool()> done) {
  return [&game, near = std::move(near), done = std::move(done)] {
    game.SkipDrawing(!near());
    return done();
  };
}

// From the demo story slot into the second quest's play, the passes drawing
// from the count-down's last tick on.
void EnterTheSecondQuest(GameHarness& game, ScriptedInput& in) {
  ASSERT_TRUE(StartInStoryOnSave(game));
  game.SkipDrawing(true);
  SetCalendarClock(FakeClock);

  // The first scene's second cut: the quest the first one's clear opened. It
  // names no party, so the character select follows: the cursor's leader,
  // the next character as partner, and yes.
  ASSERT_TRUE(RunToStoryMenuBar(game, in));
  const int quest = FindQuestIndex(NameHash("act_s002"));
  ASSERT_GE(quest, 0);
  ASSERT_TRUE(ChooseStoryQuest(game, in, 0, 1));
  EXPECT_EQ(GetQuestIndex(), quest);
  CharaSelectScreen* select = GetStoryCharaSelect();
  auto picking = [select](int state) {
    return [select, state] {
      return select->GetState() == state && select->Window().GetState() == CChaslUI_Win::kInput &&
             !select->Stand().IsChanging();
    };
  };
  ASSERT_TRUE(game.RunUntil("the leader's pick", picking(1)));
  ASSERT_TRUE(TapStoryKey(game, in, kKeyK));
  ASSERT_TRUE(game.RunUntil("the partner's pick", picking(5)));
  ASSERT_TRUE(TapStoryKey(game, in, kKeyRight));
  ASSERT_TRUE(game.RunUntil("the partner's pick", picking(5)));
  ASSERT_TRUE(TapStoryKey(game, in, kKeyK));
  ASSERT_TRUE(game.RunUntil("the question", [] { return NotifyWinGetView().state == 3; }));
  ASSERT_EQ(NotifyWinGetView().defaultButton, 1) << "it starts on yes";
  ASSERT_TRUE(TapStoryKey(game, in, kKeyK));

  // The passes draw from the count-down's last tick on.
  auto playBegun = [] {
    return IsStageBuilt() && GetStageState() == kStageStateRunning && GetStagePhase() == kPhasePlay &&
           GetStageFade().IsIdle() && !GetNowLoadingScreen()->IsActive() && IsScreenFadeClear();
  };
  ASSERT_TRUE(RunUntilReading(game, in, "the stage's play begun", DrawingNear(game, CountdownEnding, playBegun)));
}

TEST(GimmickRoadGame, TheBarrierStandsAndGoesAndThePickupsClearTheSecondQuest) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_NO_FATAL_FAILURE(EnterTheSecondQuest(game, *in));
  EXPECT_EQ(GetQuestTimeLimitSeconds(), 60);
  CFieldObjectCtrl& objects = GetStageFieldObjectCtrl();
  ASSERT_EQ(objects.GetLiveCount(), 3);
  CObjectBase* barrier = objects.GetObject(0);
  ASSERT_TRUE(barrier->IsBarrier());
  // It came out at the stage's first event check and faded in during the
  // count-down. The frame is taken as play begins, as the other stage
  // goldens are, before the leader's face first blinks.
  ASSERT_TRUE(game.RunFrames(2));
  ASSERT_TRUE(barrier->IsActive());
  ASSERT_EQ(barrier->GetAnimState(), kGimmickAnimLoop);
  ASSERT_TRUE(game.DrawWhile(false)) << "the pictured pass was drawn without the passes before it";
  const std::vector<std::uint32_t> standing = PresentedFrame();
  // A point of the slab's upper right part, away from the leader in front of
  // its middle, on the screen of the draw's camera.
  const CCastCtrl* drawn = GetCastList(1);
  ASSERT_TRUE(drawn && drawn->GetCamera());
  Mat44 view, projection, viewProjection;
  drawn->GetCamera()->GetViewMatrix(view);
  drawn->GetCamera()->GetProjectionMatrix(projection);
  Mat44Multiply(viewProjection, view, projection);
  Vec4 uv;
  ProjectPointToScreenUV(uv, viewProjection, Vec4(150, 150, -900, 1));
  ASSERT_TRUE(uv.x > 0.05f && uv.x < 0.95f && uv.y > 0.05f && uv.y < 0.95f) << uv.x << ", " << uv.y;
  const int px = static_cast<int>(uv.x * 640), py = static_cast<int>(uv.y * 360);
  auto block = [&](const std::vector<std::uint32_t>& frame) {
    int sum[3] = {0, 0, 0};
    for (int y = py - 2; y <= py + 2; ++y)
      for (int x = px - 2; x <= px + 2; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += (frame[static_cast<std::size_t>(y * 640 + x)] >> (16 - 8 * c)) & 0xFF;
    return std::vector<int>{sum[0] / 25, sum[1] / 25, sum[2] / 25};
  };
  const std::vector<int> slab = block(standing);
  EXPECT_EQ(golden::Check("gimmick_road_barrier", WithoutUnsteady(standing), 640, 360), "");
  const std::vector<std::uint8_t> rgba = golden::ToRgba(standing);
  EXPECT_NE(stbi_write_png((kTestDir / "gimmick_road_barrier.png").c_str(), 640, 360, 4, rgba.data(), 640 * 4), 0);

  // Gone after twenty seconds of play and its out animation; the same point
  // of the screen shows the quay behind it.
  // The passes of its out animation draw.
  auto goingOut = [&] { return barrier->GetAnimState() == kGimmickAnimOut; };
  auto barrierGone = [&] {
    return !barrier->IsActive() && barrier->GetAnimState() == kGimmickAnimOut &&
           barrier->GetModel(0, -1)->IsMatAnimFinished();
  };
  ASSERT_TRUE(game.RunUntil("the barrier gone", DrawingNear(game, goingOut, barrierGone)));
  EXPECT_EQ(GetHudNoticeId(), 12) << "the barrier's end notice";
  ASSERT_TRUE(game.RunFrames(2));
  ASSERT_TRUE(game.DrawWhile(false)) << "the pictured pass was drawn without the passes before it";
  const std::vector<std::uint32_t> gone = PresentedFrame();
  ASSERT_EQ(gone.size(), standing.size());
  const std::vector<int> quay = block(gone);
  const int difference = std::abs(slab[0] - quay[0]) + std::abs(slab[1] - quay[1]) + std::abs(slab[2] - quay[2]);
  EXPECT_GT(difference, 60) << "the slab (" << slab[0] << ", " << slab[1] << ", " << slab[2] << ") against the quay ("
                            << quay[0] << ", " << quay[1] << ", " << quay[2] << ") at " << px << ", " << py;

  // Into each item area: its pickup flies to the leader and counts.
  CCharacter* leader = GetLocalPlayerCharacter();
  ASSERT_NE(leader, nullptr);
  const Vec4 areas[3] = {Vec4(-300, 0, -600, 0), Vec4(300, 0, -600, 0), Vec4(0, 0, -300, 0)};
  for (int i = 0; i < 3; ++i) {
    leader->SetPosition(areas[i]);
    ASSERT_TRUE(game.RunUntil("pickup " + std::to_string(i) + " counted",
                              [&] { return GetEventCtrl().GetIndexCounter(0) == i + 1; }));
  }
  // The result pages wait for the player: confirm, two passes down and two
  // up, while they run.
  int resultPass = 0;
  ASSERT_TRUE(game.RunUntil(
      "the save question",
      [] {
        const NotifyWinView v = NotifyWinGetView();
        return v.kind == kNotifyYesNo && v.state == 3 && !IsStageBuilt();
      },
      [&](int) {
        resultPass = GetResultFlowState() != kResultFlowIdle ? resultPass + 1 : 0;
        in->SetKey(kKeyK, (resultPass & 2) != 0);
      }));
  in->SetKey(kKeyK, false);
  EXPECT_EQ(GetQuestOutcome(), kQuestCleared);
  EXPECT_EQ(GetGameVar("Quest_Clear"), 1) << "the clear is recorded before the question";
  SetCalendarClock(nullptr);
  EXPECT_EQ(game.Finish(), 0);
}

// Along the barrier while it stands: pushed into its middle, back, along its
// face both ways and into it near each end. On every pass the camera keeps
// the leader on the picture with its eye out of the walls (the barrier's
// among them), and the slab holds the leader on its near side.
TEST(GimmickRoadGame, TheCameraKeepsTheLeaderInViewAlongTheStandingBarrier) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_NO_FATAL_FAILURE(EnterTheSecondQuest(game, *in));
  game.SkipDrawing(true);
  CObjectBase* barrier = GetStageFieldObjectCtrl().GetObject(0);
  ASSERT_TRUE(barrier && barrier->IsBarrier() && barrier->IsActive());
  CCharacter* leader = quest_road::Controlled();
  ASSERT_NE(leader, nullptr);
  ASSERT_GT(leader->GetPosition()->z, -700.0f) << "the leader starts on the barrier's near side";

  // The slab's near face and its ends (x -200..200, z -920..-880).
  constexpr float kNearFace = -880.0f, kEnd = 200.0f;
  int passes = 0, standingPasses = 0, faults = 0;
  float deepest = 0.0f, deepestX = 0.0f;
  std::string firstFault;
  auto observe = [&] {
    ++passes;
    if (!barrier->IsActive()) return;
    ++standingPasses;
    const Vec4 at = *leader->GetPosition();
    if (std::fabs(at.x) < kEnd && at.z < deepest) {
      deepest = at.z;
      deepestX = at.x;
    }
    quest_road::LeaderView view;
    std::string fault;
    if (!quest_road::LookAtTheLeader(&view))
      fault = "no camera";
    else if (!view.onScreen)
      fault = "the target point at " + std::to_string(view.u) + ", " + std::to_string(view.v) + " of the picture";
    else if (view.eyeBehindWall)
      fault = "a wall between the target and the eye";
    else if (view.eyeAboveCeiling)
      fault = "a ceiling between the target and the eye";
    else if (view.eyeUnderFloor)
      fault = "the eye under the floor";
    if (fault.empty()) return;
    if (faults++ == 0)
      firstFault = fault + ", the leader at " + std::to_string(at.x) + ", " + std::to_string(at.z) + ", the eye at " +
                   std::to_string(view.eye.x) + ", " + std::to_string(view.eye.y) + ", " + std::to_string(view.eye.z);
  };
  quest_road::Bot bot(game, *in);
  auto steer = [&](float x, float z) {
    const Vec4 at = *leader->GetPosition();
    bot.StickToward(std::atan2(x - at.x, z - at.z));
  };
  // Held into the slab for a count of passes: it stops the leader, so there
  // is no state to wait on.
  auto push = [&](float x, float z, int n) {
    return bot.Frames(n, [&, x, z](int) {
      observe();
      steer(x, z);
    });
  };
  // Back from the slab onto the open quay.
  auto back = [&](float x) {
    return game.RunUntil(
        "the leader back from the barrier", [&] { return leader->GetPosition()->z > -700.0f; },
        [&, x](int) {
          observe();
          steer(x, -500);
        },
        60.0);
  };
  // Along its face, slanted into it, until the leader is `x` along.
  auto along = [&](float x) {
    return game.RunUntil(
        "the leader along the barrier to " + std::to_string(x),
        [&, x] { return x > 0 ? leader->GetPosition()->x > x : leader->GetPosition()->x < x; },
        [&, x](int) {
          observe();
          steer(x > 0 ? 1000.0f : -1000.0f, -900.0f);
        },
        60.0);
  };
  // The stick let go until the leader stands: running along the face, it
  // would carry on past the slab's end before it turns into it.
  auto halt = [&] {
    bot.StickFree();
    return game.RunUntil(
        "the leader standing", quest_road::Neutral, [&](int) { observe(); }, 60.0);
  };
  // Into the face until the leader's body meets it.
  auto touch = [&] {
    const float x = leader->GetPosition()->x;
    return game.RunUntil(
        "the leader at the barrier", [&] { return leader->GetPosition()->z < kNearFace + 60.0f; },
        [&, x](int) {
          observe();
          steer(x, -1200);
        },
        60.0);
  };
  ASSERT_TRUE(push(0, -1200, 90));
  ASSERT_TRUE(back(0));
  ASSERT_TRUE(touch());
  ASSERT_TRUE(push(0, -1200, 30));
  // Along the face, slanted into it, to near each end, and stopped there.
  ASSERT_TRUE(along(100));
  ASSERT_TRUE(halt());
  ASSERT_TRUE(along(-100));
  ASSERT_TRUE(halt());
  ASSERT_TRUE(back(0));
  bot.StickFree();
  observe();
  ASSERT_TRUE(barrier->IsActive()) << "the walk ended while the barrier stood";
  EXPECT_EQ(standingPasses, passes);
  EXPECT_EQ(faults, 0) << "first: " << firstFault;
  // Its near face stops the leader's body a little in front of it.
  EXPECT_LT(deepest, kNearFace + 80.0f) << "the walk reached the slab";
  EXPECT_GT(deepest, kNearFace) << "the leader got into the slab at x " << deepestX;
  SetCalendarClock(nullptr);
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
