// The first demo quest reached from the title by a recorded player and
// replayed with its per-frame state hashes: STORY, a new game, the prologue,
// the story menu, the quest chosen through its lists; then on the stage
// "n00" walks where the stick points from the view, jumps, guards, walks into
// the first enemy's area, locks on to the enemy that comes and flicks the
// lock to its other target point, switches to its partner "n01" (who runs in
// a dash where "n00" walks) and back. The picture of the switch under way
// shows the incoming member in the hand-off's flash, and the quest HUD
// (field map, support gauges) is held against a golden image.
//
// To record the road again after an intended change of the title, the story
// menu, the quest or the characters:
//   GAME_UPDATE_RECORDING=1 ctest --test-dir build/asan -R QuestReplayGame
// The recorder reads the game's state to steer its keys, as a player watches
// the screen; the replay feeds only the recorded input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "chara/character.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/enemy/enemy_scene.h"
#include "chara/party/party.h"
#include "chara/party/party_member.h"
#include "chara/party/story_playable.h"
#include "core/name_hash.h"
#include "gfx/golden_support.h"
#include "graphics/ccamera.h"
#include "input/input_recording.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/event_ctrl.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/quest_road.h"
#include "support/story_menu_script.h"

namespace {

using namespace quest_road;

constexpr int kWidth = 640, kHeight = 360;
// Where the first enemy's scene waits for the leader (along z).
constexpr float kFirstEnemyArea = 600.0f;
// Pictures: passes after play began (the HUD) and after the switch began
// (between the swap at 12 and the end at 52).
constexpr int kHudShotPass = 120, kSwitchShotPass = 24;
// Passes the recording runs on after the leader is back.
constexpr int kTail = 30;
// The HUD's field map (left edge, bottom) at the top right and the support
// gauges (right edge, top) at the bottom left.
constexpr int kMapBox[2] = {540, 112};
constexpr int kGaugeBox[2] = {240, 236};
constexpr int kMapMiddle[4] = {578, 50, 606, 80};

const std::uint32_t kLeader = NameHash("n00");
const std::uint32_t kPartner = NameHash("n01");
const std::uint32_t kGrunt = NameHash("en01_00");

void RecordTheRoad(const std::string& path) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(RecordIntoTheFirstQuest(game, *in, path));

  Bot p(game, *in);
  // Away from the view, then a jump and a guard.
  const Vec4 start = *Controlled()->GetPosition();
  p.Key(kKeyW, true);
  ASSERT_TRUE(p.Until("walked 150 units", [&] { return Horizontal(*Controlled()->GetPosition(), start) > 150.0f; }));
  p.Key(kKeyW, false);
  ASSERT_TRUE(p.Until("standing", Neutral));
  ASSERT_TRUE(p.Tap(kKeyK));
  ASSERT_TRUE(p.Until("in the air", [] { return Controlled()->GetStance() != 1; }));
  ASSERT_TRUE(p.Until("landed", Neutral));
  p.Key(kKeyR, true);
  ASSERT_TRUE(p.Until("guarding", [] { return Controlled()->IsInState(10, -1); }));
  ASSERT_TRUE(p.Frames(20));
  p.Key(kKeyR, false);
  ASSERT_TRUE(p.Until("standing", Neutral));

  // Into the first enemy's area until it stands, then L1 held locks on.
  ASSERT_TRUE(p.Until(
      "the first enemy", [] { return !Standing(kGrunt).empty(); },
      [&](int) {
        const Vec4 at = *Controlled()->GetPosition();
        p.StickToward(std::atan2(0.0f - at.x, kFirstEnemyArea - at.z));
      }));
  p.StickFree();
  ASSERT_TRUE(p.Until("standing", Neutral));
  p.Key(kKeyQ, true);
  ASSERT_TRUE(p.Until("locked on", [] { return LockedOn(); }));
  p.Key(kKeyQ, false);
  ASSERT_TRUE(p.Frames(4));
  // A right-stick flick moves the lock to the other point.
  int first = -1, now = -1;
  ASSERT_TRUE(LockedOn(&first));
  for (int key : {kKeyPad8, kKeyPad5, kKeyPad4, kKeyPad6}) {
    ASSERT_TRUE(p.Tap(key, 3));
    ASSERT_TRUE(p.Frames(4));
    if (LockedOn(&now) && now != first) break;
  }
  ASSERT_NE(now, first) << "no flick moved the lock";

  // L1 and circle: the partner comes in, and runs in a dash where "n00"
  // walks; then back.
  ASSERT_TRUE(p.WithL1(kKeyL));
  ASSERT_TRUE(p.Until("the partner in play", [] { return LeaderIs(kPartner) && Neutral(); }));
  p.Key(kKeyS, true);
  ASSERT_TRUE(p.Until("dashing", [] { return Controlled()->IsInState(2, 1); }));
  ASSERT_TRUE(p.Frames(20));
  p.Key(kKeyS, false);
  ASSERT_TRUE(p.Until("standing", Neutral));
  ASSERT_TRUE(p.WithL1(kKeyL));
  ASSERT_TRUE(p.Until("the leader in play again", [] { return LeaderIs(kLeader) && Neutral(); }));
  ASSERT_TRUE(p.Frames(kTail));
  ASSERT_EQ(game.Finish(), 0);
}

// What the replay saw, frame by frame.
struct Seen {
  int playFrame = -1;
  // The walk: where it began and the view then; how far along the view it went.
  int walkFrame = -1;
  Vec4 walkFrom{}, view{};
  float walkAlong = 0.0f;
  bool walkMeasured = false;
  bool jumped = false, landed = false, guarded = false;
  int enemyFrame = -1;
  bool lockedOnEnemy = false;
  std::set<int> lockPoints;
  int switchFrame = -1, switchBackFrame = -1;
  bool partnerDashed = false, leaderAgain = false;
  std::vector<std::uint32_t> hudShot, switchShot;
  // Passes whose picture was wanted but not drawn.
  int undrawnShots = 0;
};

// Only the passes of play before the HUD's picture and the few before the
// switch's draw.
void Observe(GameHarness& game, int frame, Seen* s) {
  CCharacter* c = Controlled();
  if (!c) return;
  if (s->playFrame < 0) s->playFrame = frame;
  // The HUD's picture is the same only when every pass of play before it was
  // drawn.
  const bool hudWindow = s->hudShot.empty();
  const bool hudView = frame == s->playFrame + kHudShotPass;
  const std::uint32_t who = c->GetCharaHash();
  if (who == kLeader) {
    if (s->walkFrame < 0 && c->GetState() == 1) {
      s->walkFrame = frame;
      s->walkFrom = *c->GetPosition();
      const float yaw = ViewYaw();
      s->view = Vec4(std::sin(yaw), 0, std::cos(yaw), 0);
    }
    if (s->walkFrame >= 0 && !s->walkMeasured && Horizontal(*c->GetPosition(), s->walkFrom) > 100.0f) {
      const Vec4& p = *c->GetPosition();
      s->walkAlong = ((p.x - s->walkFrom.x) * s->view.x + (p.z - s->walkFrom.z) * s->view.z) /
                     Horizontal(p, s->walkFrom);
      s->walkMeasured = true;
    }
    s->jumped = s->jumped || c->GetStance() == 2;
    s->landed = s->landed || (s->jumped && c->GetStance() == 1);
    s->guarded = s->guarded || c->IsInState(10, -1);
  }
  if (s->enemyFrame < 0 && !Standing(kGrunt).empty()) s->enemyFrame = frame;
  CCast* target = nullptr;
  int point = -1;
  if (c->GetLockOn(&target, &point) && target) {
    const std::vector<CPlayableCharacter*> grunts = Standing(kGrunt);
    const bool enemy = !grunts.empty() && static_cast<CCast*>(grunts[0]) == target;
    s->lockedOnEnemy = s->lockedOnEnemy || enemy;
    if (enemy) s->lockPoints.insert(point);
  }
  const PartySlot* slot = PartyLocalSlot();
  if (slot->switching && s->switchFrame < 0) s->switchFrame = frame;
  const bool switchWindow = s->switchFrame >= 0 && s->switchShot.empty() &&
                            frame >= s->switchFrame + kSwitchShotPass - GameHarness::kDrawnBeforePicture;
  const bool switchView = s->switchFrame >= 0 && frame == s->switchFrame + kSwitchShotPass;
  s->partnerDashed = s->partnerDashed || (who == kPartner && c->IsInState(2, 1));
  if (s->partnerDashed && slot->switching && s->switchBackFrame < 0) s->switchBackFrame = frame;
  s->leaderAgain = s->switchBackFrame >= 0 && !slot->switching && who == kLeader;
  if (game.DrawWhile(hudWindow || switchWindow)) {
    if (hudView) s->hudShot = PresentedFrame();
    if (switchView) s->switchShot = PresentedFrame();
  } else {
    s->undrawnShots += (hudView ? 1 : 0) + (switchView ? 1 : 0);
  }
}

// The middle of the field map, where the leader's arrow and the party's
// marker stand: their turn and place on the map are not pinned from run to
// run to the pixel; and the stage seen between the gauges, right of the
// partner's icon, whose slanted edge of the platform behind moved by a few
// shades on a loaded machine (left, top, right, bottom). Blacked out in
// every compared picture.
constexpr int kUnsteady[2][4] = {{kMapMiddle[0], kMapMiddle[1], kMapMiddle[2], kMapMiddle[3]}, {112, 268, 200, 299}};
std::vector<std::uint32_t> WithoutMapMiddle(std::vector<std::uint32_t> frame) {
  for (const auto& r : kUnsteady)
    for (int y = r[1]; y < r[3]; ++y)
      for (int x = r[0]; x < r[2]; ++x) frame[static_cast<std::size_t>(y) * kWidth + x] = 0xFF000000u;
  return frame;
}

// Pixels of the switch's orange flash in the middle half of the picture.
int FlashPixels(const std::vector<std::uint32_t>& frame) {
  int n = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x) {
      const std::uint32_t p = frame[static_cast<std::size_t>(y) * kWidth + x];
      const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
      if (r > 200 && g > 90 && g < 190 && b < 90) ++n;
    }
  return n;
}

// The HUD's corners of the play frame: the field map at the top right and
// the support gauges at the bottom left, with the picture of the stage
// blacked out (the leader and the sky move on their own clocks).
std::vector<std::uint32_t> HudOnly(std::vector<std::uint32_t> frame) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool map = x >= kMapBox[0] && y < kMapBox[1];
      const bool gauges = x < kGaugeBox[0] && y >= kGaugeBox[1];
      if (!map && !gauges) frame[static_cast<std::size_t>(y) * kWidth + x] = 0xFF000000u;
    }
  return frame;
}

}  // namespace

TEST(QuestReplayGame, TheQuestIsPlayedFromTheTitleWithTheRecordedHashes) {
  const std::string path = TestRecordingPath("title_quest_road.rec");
  Seen s;
  ASSERT_NO_FATAL_FAILURE(ReplayFromTheTitle(
      path, [&] { RecordTheRoad(path); }, [&](GameHarness& game, int frame) { Observe(game, frame, &s); }));

  ASSERT_GE(s.playFrame, 0) << "the quest's play never began";
  EXPECT_EQ(s.undrawnShots, 0) << "a picture's pass came without the passes before it drawn";
  // "n00" walks where the stick points from the view, jumps, lands and guards.
  ASSERT_TRUE(s.walkMeasured);
  EXPECT_GT(s.walkAlong, 0.9f) << "away from the camera";
  EXPECT_TRUE(s.jumped && s.landed);
  EXPECT_TRUE(s.guarded);
  // The first enemy comes; the lock finds it and a flick moves it between
  // its two target points.
  ASSERT_GE(s.enemyFrame, 0) << "no enemy came";
  EXPECT_TRUE(s.lockedOnEnemy);
  EXPECT_EQ(s.lockPoints.size(), 2u);
  // The partner comes in, dashes, and the leader comes back.
  ASSERT_GE(s.switchFrame, 0) << "no partner switch";
  EXPECT_TRUE(s.partnerDashed);
  EXPECT_TRUE(s.leaderAgain);

  ASSERT_EQ(s.hudShot.size(), static_cast<std::size_t>(kWidth) * kHeight);
  EXPECT_EQ(golden::Check("quest_replay_hud", WithoutMapMiddle(HudOnly(s.hudShot)), kWidth, kHeight,
                          golden::kStagePlayTolerance),
            "");
  // Mid-switch the incoming member stands in the hand-off's orange flash,
  // which plain play (the HUD's frame) never shows.
  ASSERT_EQ(s.switchShot.size(), static_cast<std::size_t>(kWidth) * kHeight);
  EXPECT_GT(FlashPixels(s.switchShot), 3000);
  EXPECT_LT(FlashPixels(s.hudShot), 300);
}
