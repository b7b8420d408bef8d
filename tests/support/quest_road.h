#pragma once
// What a recorded player of the first quest reads on the stage and the keys
// it presses: the character under control, the standing enemies, the view's
// yaw, and a keyboard player that taps buttons and pushes the left stick
// toward a yaw on the ground. Shared by the whole-game replays that play the
// quest from the title.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "chara/character.h"
#include "chara/enemy/enemy_manager.h"
#include "chara/party/party.h"
#include "chara/party/party_member.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "graphics/game_shader_constants.h"
#include "input/input_recording.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "stage/field_collision.h"
#include "stage/field_ctrl.h"
#include "stage/quest_stage.h"
#include "stage/stage_phases.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "support/title_replay.h"

namespace quest_road {

inline float Horizontal(const Vec4& a, const Vec4& b) { return std::hypot(a.x - b.x, a.z - b.z); }

inline bool InPlay() {
  return IsStageBuilt() && GetStageState() == kStageStateRunning && GetStagePhase() == kPhasePlay;
}

// The character the player controls now (the active form of the active member).
inline CCharacter* Controlled() { return InPlay() ? GetLocalPlayerCast() : nullptr; }

// The live, undefeated enemies of kind `key` (every kind for 0), in slot order.
inline std::vector<CPlayableCharacter*> Standing(std::uint32_t key = 0) {
  std::vector<CPlayableCharacter*> out;
  EnemyManager* m = GetEnemyManager();
  for (int i = 0; m && i < EnemyManager::kSlots; ++i)
    if (m->IsAlive(i) && !m->GetBody(i).IsDefeated() && (key == 0 || m->GetBody(i).GetCharaHash() == key))
      out.push_back(&m->GetBody(i));
  return out;
}

// The view's yaw on the ground (0 looks along +z).
inline float ViewYaw() {
  CCamera* camera = PartyGetActiveCamera();
  if (!camera) return 0.0f;
  Vec4 eye, target;
  camera->GetEye(eye);
  camera->GetTarget(target);
  return std::atan2(target.x - eye.x, target.z - eye.z);
}

// The controlled character is `key`, with no form change or partner switch
// under way.
inline bool LeaderIs(std::uint32_t key) {
  CCharacter* c = Controlled();
  return c && c->GetCharaHash() == key && !PartyGetLocalMember()->IsChangingForm() && !PartyLocalSlot()->switching;
}

// Standing on the ground in neutral.
inline bool Neutral() {
  CCharacter* c = Controlled();
  return c && c->GetState() == 0 && c->GetStance() == 1;
}

// The controlled character's lock-on target point, when it has a target.
inline bool LockedOn(int* point = nullptr) {
  CCharacter* c = Controlled();
  CCast* target = nullptr;
  int p = -1;
  if (!c || !c->GetLockOn(&target, &p) || !target) return false;
  if (point) *point = p;
  return true;
}

// What the picture of a pass of the stage shows of the local character: its
// target point on the picture (fractions of it), whether it stands in the
// picture (its target point, its feet or its head), and the camera's eye as seen from
// its target through the stage's camera sweeps (walls the camera passes
// aside): behind a wall, above a ceiling, under the floor.
struct LeaderView {
  int mode = -1;
  float u = 0, v = 0;
  Vec4 eye, target;
  float floorUnderEye = 0;
  bool onScreen = false, eyeBehindWall = false, eyeAboveCeiling = false, eyeUnderFloor = false;
};

inline bool LookAtTheLeader(LeaderView* out) {
  // In every phase of the running stage: the view mode's pause included.
  CCharacter* c = IsStageBuilt() && GetStageState() == kStageStateRunning ? GetLocalPlayerCast() : nullptr;
  CameraManager* cameras = c ? c->GetCameraManager() : nullptr;
  CameraMode mode{};
  CCamera* camera = cameras ? cameras->GetActiveCamera(&mode) : nullptr;
  if (!camera) return false;
  out->mode = static_cast<int>(mode);
  Mat44 view, projection, viewProjection;
  camera->GetViewMatrix(view);
  camera->GetProjectionMatrix(projection);
  Mat44Multiply(viewProjection, view, projection);
  // The target point first; where the camera's collision has squeezed the
  // eye close and looks over it, the feet or the head.
  const Vec4& at = *c->GetPosition();
  Vec4 points[3] = {at, at, Vec4(at.x, at.y + c->GetScaledBodyHeight(), at.z, 1.0f)};
  c->GetTargetPoint(0, points[0]);
  out->onScreen = false;
  for (int i = 0; i < 3 && !out->onScreen; ++i) {
    Vec4 point = points[i], uv;
    point.w = 1.0f;
    ProjectPointToScreenUV(uv, viewProjection, point);
    if (i == 0) {
      out->u = uv.x;
      out->v = uv.y;
    }
    out->onScreen = uv.x > 0.0f && uv.x < 1.0f && uv.y > 0.0f && uv.y < 1.0f && uv.z > 0.0f && uv.z < 1.0f;
  }
  camera->GetEye(out->eye);
  camera->GetTarget(out->target);
  out->eye.w = out->target.w = 1.0f;
  SweepQuery ray;
  InitSweepQuery(&ray);
  SetSweepQuery(&ray, out->target, out->eye, nullptr, 0.0f, 0, 1, 0, 0.0f);
  Vec4 hit;
  constexpr std::uint32_t kCameraWalls = 0x20800000;
  out->eyeBehindWall = StageWallSweep(ray, &hit, nullptr, nullptr, kCameraWalls, true, true) != 0;
  const CFieldCtrl* field = GetFieldCtrl();
  out->eyeAboveCeiling = field && field->FieldCeilingSweep(ray, &hit, nullptr, true, true) != 0;
  out->floorUnderEye = StageQueryGroundHeight(out->eye, nullptr, true, true);
  out->eyeUnderFloor = out->floorUnderEye > out->eye.y;
  return true;
}

// Keys: the left stick W A S D, square I, cross K, circle L, L1 Q, R1 R, the
// right stick on the number pad.
class Bot {
 public:
  Bot(GameHarness& game, ScriptedInput& in) : game_(game), in_(in) {}

  ::testing::AssertionResult Until(const char* what, const std::function<bool()>& done,
                                   const std::function<void(int)>& each = {}, double seconds = 240) {
    return game_.RunUntil(what, done, each, seconds);
  }
  ::testing::AssertionResult Frames(int n, const std::function<void(int)>& each = {}) {
    if (!game_.RunFrames(n, each)) return ::testing::AssertionFailure() << "the game ended";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Tap(int key, int frames = 2) {
    in_.SetKey(key, true);
    if (auto r = Frames(frames); !r) return r;
    in_.SetKey(key, false);
    return Frames(2);
  }
  // `shoulder` (L1 Q or R1 R) held, then `key` pressed with it.
  ::testing::AssertionResult With(int shoulder, int key) {
    in_.SetKey(shoulder, true);
    if (auto r = Frames(2); !r) return r;
    auto r = Tap(key);
    in_.SetKey(shoulder, false);
    if (!r) return r;
    return Frames(2);
  }
  ::testing::AssertionResult WithL1(int key) { return With(kKeyQ, key); }
  void Key(int key, bool down) { in_.SetKey(key, down); }

  // The left stick pushed toward yaw `yaw` on the ground (eight ways).
  void StickToward(float yaw) {
    const float rel = yaw - ViewYaw();
    const float sx = -std::sin(rel), sy = -std::cos(rel);
    in_.SetKey(kKeyW, sy < -0.38f);
    in_.SetKey(kKeyS, sy > 0.38f);
    in_.SetKey(kKeyA, sx < -0.38f);
    in_.SetKey(kKeyD, sx > 0.38f);
  }
  void StickFree() {
    for (int k : {kKeyW, kKeyA, kKeyS, kKeyD}) in_.SetKey(k, false);
  }

 private:
  GameHarness& game_;
  ScriptedInput& in_;
};

// Starts a game recording its input into `path` and plays it from the title
// through STORY, a new game, the prologue and the story menu into the first
// quest, until its leader stands in play.
inline ::testing::AssertionResult RecordIntoTheFirstQuest(GameHarness& game, ScriptedInput& in,
                                                          const std::string& path) {
  if (auto r = PrepareDemoGameAtTitle(game); !r) return r;
  if (!game.RecordInput(path)) return ::testing::AssertionFailure() << "cannot record into " << path;
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  if (auto r = AnswerTitleMessages(game, in); !r) return r;
  if (auto r = EnterStoryFromTitle(game, in, false); !r) return r;
  if (auto r = RunToStoryMenuBar(game, in); !r) return r;
  if (auto r = ChooseStoryQuest(game, in, 0, 0); !r) return r;
  return RunUntilReading(game, in, "play on the stage", [] { return InPlay() && Neutral(); });
}

// Records the road first when GAME_UPDATE_RECORDING is set, then replays the
// recording at `path` from the title with `each` after every frame: every
// frame's state hash repeats. The harness's working folder goes with it, so
// pictures taken on the way are compared after. The replay's passes draw
// nothing until `each` asks for drawing (GameHarness::DrawWhile) a few passes
// before a picture it reads.
inline void ReplayFromTheTitle(const std::string& path, const std::function<void()>& record,
                               const std::function<void(GameHarness&, int)>& each) {
  if (std::getenv("GAME_UPDATE_RECORDING")) {
    ASSERT_NO_FATAL_FAILURE(record());
  }
  recording::InputRecording rec;
  ASSERT_TRUE(recording::LoadRecording(path.c_str(), &rec)) << path;
  GameHarness game;
  ASSERT_TRUE(PrepareDemoGameAtTitle(game));
  ASSERT_TRUE(game.ReplayInput(rec, path));
  ASSERT_EQ(game.Start(), 0);
  game.SkipDrawing(true);
  const ReplayReport report = game.RunReplay(600.0, [&](int frame) { each(game, frame); });
  EXPECT_EQ(report.firstDifferentFrame, -1) << report.reason;
  EXPECT_EQ(report.framesReplayed, static_cast<int>(rec.frames.size()));
  game.Finish();
}

}  // namespace quest_road
