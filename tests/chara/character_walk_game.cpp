// The demo figure under a scripted brain in a small stage, frame after frame
// with the whole update, the stage's commit of its move, the post pass and
// the animate pass: it walks up a step, slides along a wall, dashes, makes a
// dashing action whose move is its motion's root bone, jumps off a ledge,
// lands on the floor below and comes back to neutral. Every frame's position,
// state and stance match the recorded run in tests/recordings to the bit;
// with GAME_TEST_RECORD_WALK set to a file name the run is written there
// instead (after an intended change of the movement).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chara/chara_data.h"
#include "chara/fake_world.h"
#include "chara/party/story_playable.h"
#include "core/heap.h"
#include "core/region.h"
#include "core/timer.h"
#include "graphics/kmd/ckmd_base.h"
#include "graphics/kmd/ckmo.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "lib/kmd_writer.h"

namespace {

using chara_test::FakeWorld;

// The player body whose brain is a script: its commands are issued in the
// update's think step, where a brain issues them.
class ScriptedFigure : public CStoryPlayable {
 public:
  void Think() override {
    CStoryPlayable::Think();
    if (script) script();
  }
  // The figure has no parameter table: it walks at the default speed.
  void UseDefaultMoveSpeed() { moveSpeed_ = 24.0f; }
  std::function<void()> script;
};

struct Frame {
  Vec4 position;
  int state, sub, stance;
};

std::vector<Frame> RunScript() {
  Bytes modelBytes = tools::WriteKmd(tools::DemoFigureModel());
  Bytes idleBytes = tools::WriteKmo(tools::DemoFigureMotion("idle"));
  Bytes dashBytes = tools::WriteKmo(tools::DemoFigureMotion("dash"));
  CKmd_Toon model;
  CKmo idle, dash;
  EXPECT_EQ(model.LoadInPlace(modelBytes.data(), modelBytes.size(), "figure"), 0);
  EXPECT_EQ(idle.LoadInPlace(idleBytes.data(), idleBytes.size(), "idle"), 0);
  EXPECT_EQ(dash.LoadInPlace(dashBytes.data(), dashBytes.size(), "dash"), 0);
  // Every row of neutral, walk, dash, jump, fall and landing plays the idle
  // motion once (looping where the state loops).
  auto data = std::make_unique<CharaData>();
  ClearCharaData(data.get());
  data->motionLookup.motions[0][0] = &idle;
  for (int row = 0; row <= 17; ++row) {
    ActionRow& r = data->action.rows[row];
    r.links[0] = 0;
    // The jump's crouch (row 10) is over after 4 frames.
    const float play[4] = {0.0f, row == 10 ? 4.0f : -1.0f, 1.0f, 4.0f};
    std::memcpy(&r.words[1], play, sizeof play);
  }
  // The dashing action (the first of state 11) plays the dash motion once:
  // its root bone runs 192 units forward in 24 frames.
  data->motionLookup.motions[0][1] = &dash;
  ActionRow& dashing = data->action.rows[46];
  dashing.links[0] = 1;
  const float once[4] = {0.0f, -1.0f, 1.0f, 0.0f};
  std::memcpy(&dashing.words[1], once, sizeof once);
  ScriptedFigure chara;
  chara.Init();
  const std::int32_t variants[3] = {0, 0, 1};
  chara.CreateModelSlots(3, nullptr, 0, variants);
  ModelSetup setup;
  InitModelSetup(&setup);
  setup.slot = 2;
  setup.model = &model;
  chara.CreateModel(setup);
  chara.GetModel(2, -1)->PlayMotion(&idle, true);
  // The root bone's motion is the character's own move, not the model's.
  chara.SetReferenceNode(2, chara.FindBoneByName(2, "j_root"));
  chara.Setup(nullptr);
  chara.SetCharaData(data.get());
  chara.SetKind(kCastPlayer);
  chara.SetBodyRadius(50.0f);
  chara.SetBodyHeight(160.0f);
  chara.SetPosition(Vec4(350, 0, 800, 0));
  chara.SetRotation(Vec4(0, 1.5707964f, 0, 0));
  chara.SetDesiredFacing(Vec4(0, 1.5707964f, 0, 0));
  chara.Spawn();
  chara.UseDefaultMoveSpeed();
  chara.SetShown(1);
  // Entered into neutral as a party places its members.
  chara.EnterState(0, 0);

  std::vector<Frame> frames;
  auto run = [&](int n, std::function<void()> command) {
    chara.script = std::move(command);
    for (int i = 0; i < n; ++i) {
      chara.Update(1.0f);
      chara.UpdateModels(1.0f);
      chara.ApplyPoses();
      chara.CommitPendingPosition();
      chara.PostPass();
      chara.Animate();
      frames.push_back({*chara.GetPosition(), chara.GetState(), chara.GetSubState(), chara.GetStance()});
    }
    chara.script = nullptr;
  };
  const Vec4 east(1, 0, 0, 0), northEast(0.7071068f, 0, 0.7071068f, 0);
  run(12, [&] { chara.RequestMove(east); });       // up the step of 4
  run(16, [&] { chara.RequestMove(northEast); });  // into the wall at z 950, then along it
  run(1, [&] { chara.RequestDash(); });
  run(24, [&] { chara.RequestMove(east); });  // the dash toward the drop at x 1500
  run(40, nullptr);                           // the dash stops
  run(1, [&] { chara.RequestStateEleven(0); });
  run(40, nullptr);  // the root bone carries it on, then neutral
  run(1, [&] { chara.RequestJump(); });
  run(240, nullptr);  // the jump, the fall, the landing below
  chara.Release();
  return frames;
}

std::string RecordingPath() {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  return (std::filesystem::path(root ? root : ".") / "tests/recordings/character_walk.txt").string();
}

std::uint32_t Bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// One line a frame: x, y and z as the bits of the floats, then the state,
// sub-state and stance.
void WriteRecording(const std::string& path, const std::vector<Frame>& frames) {
  std::ofstream out(path);
  out << std::hex;
  for (const Frame& f : frames)
    out << Bits(f.position.x) << ' ' << Bits(f.position.y) << ' ' << Bits(f.position.z) << ' ' << std::dec << f.state
        << ' ' << f.sub << ' ' << f.stance << std::hex << '\n';
}

struct Recorded {
  std::uint32_t x, y, z;
  int state, sub, stance;
};

std::vector<Recorded> ReadRecording(const std::string& path) {
  std::ifstream in(path);
  std::vector<Recorded> frames;
  Recorded r;
  while (in >> std::hex >> r.x >> r.y >> r.z >> std::dec >> r.state >> r.sub >> r.stance) frames.push_back(r);
  return frames;
}

TEST(CharacterWalkGame, AScriptedWalkThroughTheStageMatchesTheRecordedRun) {
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  ASSERT_TRUE(memory);
  SetFrameStep(1.0f);
  FakeWorld world;
  const std::vector<Frame> frames = RunScript();
  if (const char* record = std::getenv("GAME_TEST_RECORD_WALK")) {
    WriteRecording(record, frames);
    GTEST_SKIP() << "recorded to " << record;
  }
  bool onStep = false, slid = false, airborne = false, dashed = false, jumped = false;
  float lowest = 0.0f, rootDash = 0.0f;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    onStep = onStep || (f.position.y == 4.0f && f.stance == 1 && f.position.x < 1500.0f);
    if (f.position.z > 900.0f + 0.01f) ADD_FAILURE() << "through the wall at z " << f.position.z;
    slid = slid || (f.position.z >= 899.9f && f.position.x > 800.0f && f.position.x < 1400.0f);
    dashed = dashed || f.state == 2;
    airborne = airborne || f.stance == 2;
    jumped = jumped || (f.state == 4 && f.sub == 1);
    lowest = std::fmin(lowest, f.position.y);
    if (i > 0 && f.state == 11) rootDash += f.position.x - frames[i - 1].position.x;
  }
  EXPECT_TRUE(onStep) << "stood on the step";
  EXPECT_TRUE(slid) << "slid along the wall";
  EXPECT_TRUE(dashed);
  // The root bone runs 8 units a frame; the frames of the action carry the
  // figure east by about its 192 units.
  EXPECT_GT(rootDash, 150.0f) << "the dashing action moved by its root bone";
  EXPECT_TRUE(airborne);
  EXPECT_TRUE(jumped) << "the jump took off";
  const Frame& last = frames.back();
  EXPECT_GT(last.position.x, 1500.0f) << "past the ledge";
  EXPECT_FLOAT_EQ(last.position.y, -300.0f) << "on the floor below";
  EXPECT_GE(lowest, -300.0f) << "never below it";
  EXPECT_EQ(last.stance, 1);
  EXPECT_EQ(last.state, 0) << "back in neutral";

  // The update is deterministic: the run matches the recorded one frame by
  // frame, to the bit.
  const std::vector<Recorded> recorded = ReadRecording(RecordingPath());
  ASSERT_EQ(recorded.size(), frames.size()) << RecordingPath();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    const Recorded& r = recorded[i];
    ASSERT_TRUE(Bits(f.position.x) == r.x && Bits(f.position.y) == r.y && Bits(f.position.z) == r.z)
        << "frame " << i << " at (" << f.position.x << ", " << f.position.y << ", " << f.position.z << ")";
    ASSERT_EQ(f.state, r.state) << "frame " << i;
    ASSERT_EQ(f.sub, r.sub) << "frame " << i;
    ASSERT_EQ(f.stance, r.stance) << "frame " << i;
  }
}

}  // namespace
