// The demo figure under a scripted brain in a small stage, frame after frame
// with the whole update, the stage's commit of its move, the post pass and
// the animate pass: it walks up a step, slides along a wall, dashes, jumps
// off a ledge, lands on the floor below and comes back to neutral. The same
// script run twice, each time on a new character, gives the same positions
// to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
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
  CKmd_Toon model;
  CKmo idle;
  EXPECT_EQ(model.LoadInPlace(modelBytes.data(), modelBytes.size(), "figure"), 0);
  EXPECT_EQ(idle.LoadInPlace(idleBytes.data(), idleBytes.size(), "idle"), 0);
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
  run(1, [&] { chara.RequestJump(); });
  run(240, nullptr);  // the jump, the fall, the landing below
  chara.Release();
  return frames;
}

TEST(CharacterWalkGame, AScriptedWalkThroughTheStageRepeatsExactly) {
  static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  ASSERT_TRUE(memory);
  SetFrameStep(1.0f);
  FakeWorld world;
  const std::vector<Frame> first = RunScript();
  bool onStep = false, slid = false, airborne = false, dashed = false, jumped = false;
  float lowest = 0.0f;
  for (const Frame& f : first) {
    onStep = onStep || (f.position.y == 4.0f && f.stance == 1 && f.position.x < 1500.0f);
    if (f.position.z > 900.0f + 0.01f) ADD_FAILURE() << "through the wall at z " << f.position.z;
    slid = slid || (f.position.z >= 899.9f && f.position.x > 800.0f && f.position.x < 1400.0f);
    dashed = dashed || f.state == 2;
    airborne = airborne || f.stance == 2;
    jumped = jumped || (f.state == 4 && f.sub == 1);
    lowest = std::fmin(lowest, f.position.y);
  }
  EXPECT_TRUE(onStep) << "stood on the step";
  EXPECT_TRUE(slid) << "slid along the wall";
  EXPECT_TRUE(dashed);
  EXPECT_TRUE(airborne);
  EXPECT_TRUE(jumped) << "the jump took off";
  const Frame& last = first.back();
  EXPECT_GT(last.position.x, 1500.0f) << "past the ledge";
  EXPECT_FLOAT_EQ(last.position.y, -300.0f) << "on the floor below";
  EXPECT_GE(lowest, -300.0f) << "never below it";
  EXPECT_EQ(last.stance, 1);
  EXPECT_EQ(last.state, 0) << "back in neutral";

  const std::vector<Frame> second = RunScript();
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(std::memcmp(&first[i].position, &second[i].position, sizeof(float) * 3), 0) << "frame " << i;
    EXPECT_EQ(first[i].state, second[i].state) << "frame " << i;
    EXPECT_EQ(first[i].sub, second[i].sub) << "frame " << i;
  }
}

}  // namespace
