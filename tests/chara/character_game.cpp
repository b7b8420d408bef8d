// A character of the class chain built from the demo figure in the running
// game: its body model comes from the figure cat through a model set-up
// record, it spawns, and frames of update, animate and draw advance its idle
// motion while it stays where it was put. Everything is given back at the end
// (the leak check sees what is not).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "chara/party/story_playable.h"
#include "core/memory_area.h"
#include "core/scene.h"
#include "graphics/model_object.h"
#include "graphics/model_setup.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "chara/chara_game_start.h"

namespace {

struct Errors {
  Errors() { LogSetHook(&Hook, this); }
  ~Errors() { LogSetHook(nullptr, nullptr); }
  static void Hook(LogLevel level, const char*, const char* message, void* user) {
    auto* self = static_cast<Errors*>(user);
    if (level != LogLevel::Error) return;
    ++self->count;
    self->last = message;
  }
  int count = 0;
  std::string last;
};

TEST(CharacterGame, AFigureCharacterStandsIdleThroughItsFrames) {
  ScopedScriptedInput in;
  GameHarness game;
  ASSERT_TRUE(chara_game::StartAtTitleWithLoaderIdle(game));

  Errors errors;
  const AssetDirEntry* entry = FindAssetEntryStr("FIGURE", "MAIN", "", "", 0);
  ASSERT_NE(entry, nullptr);
  CCatAsset pool;
  pool.MakeBuffDefault(1);
  CatSlot* slot = pool.GetCat("FIGURE");
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(QueueLoadCatEntry(entry, slot, "CHARA_TEST", nullptr));
  ASSERT_TRUE(game.RunUntil("the figure cat bound", [&] { return LoaderIdle() && CatIsLoaded(slot) && slot->bound; }));
  CKmd_Toon* model = CatFindModel(slot, "FIGURE", 0);
  CTexture* texture = CatFindTexture(slot, "FIGURE", 0);
  CKmo* idle = CatFindMotion(slot, "IDLE", 0);
  ASSERT_TRUE(model && texture && idle);

  {
    CStoryPlayable chara;
    chara.Init();
    const std::int32_t variants[3] = {0, 0, 1};
    ASSERT_TRUE(chara.CreateModelSlots(3, nullptr, 0, variants));
    ModelSetup setup;
    InitModelSetup(&setup);
    setup.slot = chara.GetMainModelSlot();
    setup.model = model;
    setup.textures = texture;
    ASSERT_TRUE(chara.CreateModel(setup));
    ModelObject* body = chara.GetModel(2, -1);
    ASSERT_NE(body, nullptr);
    body->PlayMotion(idle, true);
    chara.Setup(nullptr);
    const Vec4 start(120.0f, 0.0f, -40.0f, 0.0f);
    chara.SetPosition(start);
    chara.Spawn();
    ASSERT_EQ(chara.GetSpawnedFlag(), 1);
    EXPECT_EQ(chara.GetState(), -1) << "a figure without an action table enters no state";
    // Without an action table no action sets the speed its models play at.
    chara.SetMotionSpeed(1.0f);

    Mat44 view, projection;
    Mat44SetIdentity(view);
    Mat44SetIdentity(projection);
    const float firstFrame = body->GetMotionFrame();
    for (int frame = 0; frame < 12; ++frame) {
      chara.Update(1.0f);
      chara.CommitPendingPosition();
      chara.UpdateModels(1.0f);
      chara.ApplyPoses();
      chara.Animate();
      chara.Draw(view, projection);
    }
    EXPECT_GT(chara.GetMainMotionFrame(), firstFrame) << "the idle motion advances";
    EXPECT_FLOAT_EQ(chara.GetPosition()->x, start.x);
    EXPECT_FLOAT_EQ(chara.GetPosition()->z, start.z) << "an idle character stays in place";
    chara.Despawn(0);
    chara.Release();
  }
  EXPECT_EQ(errors.count, 0) << errors.last;
  pool.ReleaseAll();
  GetMemoryAreaManager().DestroyArea("CHARA_TEST");
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
