// The demo figure in the running game: its cat loads and binds through the load
// queue, then the figure is posed, animated and drawn on the game's device with
// no error logged; everything is given back at the end (the leak check sees
// what is not).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "core/scene.h"
#include "graphics/ccamera.h"
#include "graphics/model_object.h"
#include "graphics/shader_selection.h"
#include "platform/gfx/device.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "system/csystem.h"

namespace {

struct Errors {
  Errors() { LogSetHook(&Hook, this); }
  ~Errors() { LogSetHook(nullptr, nullptr); }
  static void Hook(LogLevel level, const char*, const char* message, void* user) {
    auto* self = static_cast<Errors*>(user);
    if (level != LogLevel::Error || !self->counting) return;
    ++self->count;
    self->last = message;
  }
  bool counting = false;
  int count = 0;
  std::string last;
};

TEST(FigureGame, TheFigureCatLoadsPosesAndDraws) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  ASSERT_TRUE(
      game.RunUntil("the title with the loader idle", [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }));

  Errors errors;
  errors.counting = true;
  const AssetDirEntry* entry = FindAssetEntryStr("FIGURE", "MAIN", "", "", 0);
  ASSERT_NE(entry, nullptr);
  CCatAsset pool;
  pool.MakeBuffDefault(1);
  CatSlot* slot = pool.GetCat("FIGURE");
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(QueueLoadCatEntry(entry, slot, "FIGURE_TEST", nullptr));
  ASSERT_TRUE(game.RunUntil("the figure cat bound", [&] { return LoaderIdle() && CatIsLoaded(slot) && slot->bound; }));

  CKmd_Toon* model = CatFindModel(slot, "FIGURE", 0);
  CTexture* texture = CatFindTexture(slot, "FIGURE", 0);
  CKmo* walk = CatFindMotion(slot, "WALK", 0);
  CKmo* idle = CatFindMotion(slot, "IDLE", 0);
  CKcm* orbit = CatFindCameraMotionByHash(slot, NameHash("ORBIT"), 0);
  std::int32_t scrollSize = 0;
  void* scroll = CatFindRawData(slot, "FIGURE_SCROLL", 0, &scrollSize);
  ASSERT_TRUE(model && texture && walk && idle && orbit && scroll);
  ASSERT_TRUE(model->IsLoaded());
  EXPECT_EQ(model->GetNodeCount(), 60);
  EXPECT_EQ(walk->GetTrackCount(), 60);
  EXPECT_TRUE(orbit->IsLoaded());
  EXPECT_EQ(texture->GetCount(), 1);

  // Pose: idle, then a cross-fade into the walk, with the camera motion running.
  ModelObject figure;
  figure.Create(model, texture, model->GetNodeCount(), true);
  figure.BindMatAnim();
  ASSERT_TRUE(figure.PlayMatAnim(scroll, static_cast<std::size_t>(scrollSize), 1.0f, 0, -1));
  figure.PlayMotion(idle, true);
  Mat44 cameraTracks[3];
  orbit->SetOutput(cameraTracks, 3);
  MotionPlayParams fade;
  fade.blendFrames = 8;
  fade.loop = true;
  for (int frame = 0; frame < 20; ++frame) {
    if (frame == 5) figure.PlayMotionEx(walk, fade);
    figure.EvaluateMotion(1);
    figure.ApplyPose();
    figure.ResetLocalMatrices();
    figure.AdvanceMatAnim(1);
    figure.StoreMatAnimFrame();
    orbit->Update();
  }
  EXPECT_EQ(figure.Channel().blendFrom, nullptr);  // the cross-fade is over
  EXPECT_NEAR(figure.GetMotionFrame(), 15.0f, 1e-4f);
  Mat44 foot;
  ASSERT_TRUE(figure.CopyNodeWorldMatrix(figure.FindNode("j_foot_l"), &foot));
  // At rest the left foot stands at (9, 7, 0); mid-walk it has swung away.
  EXPECT_GT(std::fabs(foot.r[3].z) + std::fabs(foot.r[3].y - 7.0f), 5.0f);

  // Draw between two passes, while the frame threads wait.
  Mat44 view, proj, world;
  orbit->BuildView(view);
  orbit->BuildProjection(proj);
  Mat44SetIdentity(world);
  ModelObject::DrawArgs args;
  args.view = &view;
  args.projection = &proj;
  args.world = &world;
  SetCurrentTint(ColorRGBA(1, 1, 1, 1));
  GetRenderDevice()->TakeRecording();
  ASSERT_TRUE(figure.Draw(args));
  ASSERT_TRUE(figure.DrawOutline(args));
  int draws = 0;
  for (const std::string& call : GetRenderDevice()->TakeRecording()) draws += call.rfind("DrawIndexed", 0) == 0;
  EXPECT_EQ(draws, 4);  // two palette ranges, in the normal pass and in the outline pass
  EXPECT_EQ(errors.count, 0) << errors.last;

  figure.Release();
  pool.ReleaseAll();
  GetMemoryAreaManager().DestroyArea("FIGURE_TEST");
  errors.counting = false;
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
