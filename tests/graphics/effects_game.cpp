// The effect host in the running game: the quest stage's effect-set sequence
// on the demo sets through the load queue, an effect following a bone of the
// demo figure, a display-mode change with the sets loaded (the instances are
// released and made again), and the end of the stage leaving every set slot
// and instance slot free.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/effect_sets.h"
#include "asset/load_queue.h"
#include "core/memory_area.h"
#include "core/scene.h"
#include "cwindow.h"
#include "effect/fx_cache.h"
#include "effect/fx_parse.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/field_effects.h"
#include "graphics/model_object.h"
#include "lib/demo_generators.h"
#include "lib/demo_manifest.h"
#include "platform/input/scripted_input.h"
#include "stage/cast.h"
#include "support/game_harness.h"
#include "support/log_capture.h"

namespace {

// A stage object whose model is the demo figure.
class FigureCast : public CCast {
 public:
  explicit FigureCast(ModelObject* figure) : figure_(figure) {}
  void GetModelNodeMatrix(Mat44& out, int model, int node) const override {
    if (model == 0) figure_->CopyNodeWorldMatrix(node, &out);
  }

 private:
  ModelObject* figure_;
};

// The demo sets' effects with their preload counts: act 4 + 2 + 8 + 4 + 2,
// 2 for each of the three timing and nesting effects, of the five quad and
// point-sprite effects, of the soft and the screen-copy quads, of the four
// oriented-quad effects, of the ribbons and of the two model-mesh effects,
// figure 2 + 4 + 2 (the GPU particles).
struct DemoEffect {
  int number;
  int preload;
};
constexpr DemoEffect kDemoEffects[] = {{72, 4}, {60, 2}, {1, 8},  {2, 4},  {10, 2}, {20, 2},  {21, 2}, {22, 2}, {40, 2},
                                       {41, 2}, {42, 2}, {43, 2}, {44, 2}, {53, 2}, {54, 2},  {45, 2}, {46, 2}, {47, 2},
                                       {48, 2}, {49, 2}, {50, 2}, {51, 2}, {52, 2}, {500, 2}, {501, 4}};

// What the runtime can play of the demo effects: the preloads that make an
// instance, and the names of those it refuses (an effect whose node kinds the
// runtime does not build has nothing to play; the host leaves its slots free).
struct Playable {
  int preloads = 0;
  std::vector<std::string> refused;
};
Playable PlayableDemoEffects() {
  Playable p;
  for (const DemoEffect& e : kDemoEffects) {
    const std::string name = "BM_EFF_" + std::to_string(e.number);
    FxInstance* in = FxCreateInstance({name.c_str(), nullptr});
    if (in) {
      p.preloads += e.preload;
    } else {
      p.refused.push_back(name);
    }
    FxReleaseInstance(in);
  }
  return p;
}
// Error lines that do not name a refused effect.
int OtherErrors(const LogCapture& log, const Playable& p) {
  int n = 0;
  for (const LogCapture::Line& line : log.Lines()) {
    if (line.level < LogLevel::Warn) continue;
    bool named = false;
    for (const std::string& name : p.refused) named = named || line.text.find(name) != std::string::npos;
    n += !named;
  }
  return n;
}

TEST(EffectsGame, StageSequenceOnTheDemoSets) {
  const char* source = std::getenv("GAME_TEST_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  ScopedScriptedInput in;
  GameHarness game;
  RegisterCoreDemoGenerators();
  BuildDemoData(std::string(source) + "/data_src", game.work_dir());
  ASSERT_EQ(game.Start(), 0);
  ASSERT_TRUE(
      game.RunUntil("the title with the loader idle", [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }));
  CVo3Ctrl* host = GetVo3Ctrl();
  ASSERT_TRUE(host->initialised());
  EXPECT_EQ(host->ReleaseDeviceResources(), -1) << "no set in use yet";
  LogCapture log;

  // The stage's start-up steps.
  const NameKey figure_set = NameHash("figure");
  BeginStageEffects();
  EXPECT_EQ(AddPartyEffectSet(figure_set), 1);
  EXPECT_EQ(AddPartyEffectSet(0), 1);
  RequestStageEffectSets();
  LoadEnemyEffectSets();
  EXPECT_EQ(host->SlotsInUse(), 2);
  EXPECT_EQ(AssetGroupSubKey(figure_set), NameHash("fig"));
  ASSERT_TRUE(game.RunUntil("the effect sets loaded", [] { return LoaderIdle(); }));
  RegisterStageEffects();
  EXPECT_EQ(EffectInstancePool::EffectDataCount(), static_cast<int>(std::size(kDemoEffects)));
  EXPECT_EQ(EffectInstancePool::TextureCount(), 6);
  EXPECT_EQ(EffectInstancePool::ModelCount(), 3);
  EXPECT_NE(EffectInstancePool::FindTexture("aura"), nullptr);
  EXPECT_NE(EffectInstancePool::FindTexture("aura")->current, nullptr);
  EXPECT_NE(EffectInstancePool::FindModel("shell"), nullptr);
  const Playable playable = PlayableDemoEffects();
  EXPECT_LE(playable.refused.size(), 2u) << "only the strip and the model ring may wait for their node kinds";
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), playable.preloads);

  // The demo figure, posed, and an effect on one of its bones.
  const AssetDirEntry* entry = FindAssetEntryStr("FIGURE", "MAIN", "", "", 0);
  ASSERT_NE(entry, nullptr);
  CCatAsset pool;
  pool.MakeBuffDefault(1);
  CatSlot* slot = pool.GetCat("FIGURE");
  ASSERT_TRUE(QueueLoadCatEntry(entry, slot, "EFFECT_FIGURE_TEST", nullptr));
  ASSERT_TRUE(game.RunUntil("the figure cat bound", [&] { return LoaderIdle() && CatIsLoaded(slot) && slot->bound; }));
  CKmd_Toon* model = CatFindModel(slot, "FIGURE", 0);
  ASSERT_NE(model, nullptr);
  ModelObject figure;
  figure.Create(model, CatFindTexture(slot, "FIGURE", 0), model->GetNodeCount(), true);
  figure.PlayMotion(CatFindMotion(slot, "WALK", 0), true);
  for (int i = 0; i < 6; ++i) {
    figure.EvaluateMotion(1);
    figure.ApplyPose();
  }
  const int foot = figure.FindNode("j_foot_l");
  ASSERT_GE(foot, 0);
  FigureCast cast(&figure);
  EffectSpawnRequest aura;
  aura.owner = &cast;
  aura.effect = 500;
  aura.model = 0;
  aura.node = foot;
  aura.offset = Vec4(0, 10, 0, 1);
  aura.scale = Vec4(2, 2, 2, 1);
  const EffectHandle h = host->Spawn(aura);
  ASSERT_GE(h, 0);
  EXPECT_EQ(EffectInstancePool::GetSlot(h)->arena, 1) << "instances live in arena 1";
  EffectSpawnRequest burst;
  burst.effect = 72;
  burst.position = Vec4(100, 0, -50, 1);
  const EffectHandle fixed = host->Spawn(burst);
  ASSERT_GE(fixed, 0);
  EXPECT_EQ(host->Spawn(EffectSpawnRequest{}), -1) << "effect 0 is in no set";
  UpdateFieldEffects(0, 1.0f, nullptr);
  Mat44 node;
  ASSERT_TRUE(figure.CopyNodeWorldMatrix(foot, &node));
  const Mat44& placed = EffectInstancePool::GetSlot(h)->placement;
  Vec4 lift;
  Vec3TransformNormal(lift, Vec4(0, 10, 0, 0), node);
  EXPECT_NEAR(placed.r[3].x, node.r[3].x + lift.x, 1e-3f);
  EXPECT_NEAR(placed.r[3].y, node.r[3].y + lift.y, 1e-3f);
  EXPECT_NEAR(placed.r[0].x, 2.0f * node.r[0].x, 1e-4f) << "scaled by the spawn's scale";
  EXPECT_EQ(EffectInstancePool::GetSlot(fixed)->placement.r[3].x, 100.0f);
  EXPECT_TRUE(host->IsEffectPlaying(500));

  // A display-mode change with the sets loaded: instances end and are made anew.
  DisplayModeRequest request{};
  request.width = 640;
  request.height = 360;
  request.screen_type = kScreenTypeWindow;
  ASSERT_TRUE(RequestDisplayModeChange(request));
  ASSERT_TRUE(game.RunUntil("the mode change started", [] { return IsDisplayModeChanging(); }));
  ASSERT_TRUE(game.RunUntil("the mode change done", [] { return !IsDisplayModeChanging(); }));
  EXPECT_TRUE(host->IsFinished(h));
  EXPECT_FALSE(host->IsEffectPlaying(500));
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), playable.preloads);
  EXPECT_EQ(EffectInstancePool::TextureCount(), 6);
  EXPECT_GE(host->Spawn(aura), 0);

  // The end of the quest.
  EndStageScreenEffects();
  EndStageEffects();
  EXPECT_EQ(host->SlotsInUse(), 0);
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), 0);
  EXPECT_EQ(EffectInstancePool::FreeSlotCount(), kEffectSlotCount);
  EXPECT_FALSE(GetEffectCatPool().AnyCatLoaded());
  EXPECT_EQ(OtherErrors(log, playable), 0) << log.All();

  figure.Release();
  pool.ReleaseAll();
  GetMemoryAreaManager().DestroyArea("EFFECT_FIGURE_TEST");
  EXPECT_EQ(game.Finish(), 0);
}

// Every effect of the demo sets, as the host registers it, opens in the runtime
// through the host's own callbacks: its blob passes the check, every model and
// nested effect it names resolves, and every texture it acquires exists.
TEST(EffectsGame, EveryRegisteredEffectOpensWithTheHostsCallbacks) {
  const char* source = std::getenv("GAME_TEST_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  ScopedScriptedInput in;
  GameHarness game;
  RegisterCoreDemoGenerators();
  BuildDemoData(std::string(source) + "/data_src", game.work_dir());
  ASSERT_EQ(game.Start(), 0);
  ASSERT_TRUE(
      game.RunUntil("the title with the loader idle", [] { return GetCurrentScene() == kSceneTitle && LoaderIdle(); }));
  ASSERT_TRUE(FxIsInitialised());
  FxRenderContext* render = FxGetRenderContext();
  ASSERT_NE(render, nullptr);
  LogCapture log;

  BeginStageEffects();
  EXPECT_EQ(AddPartyEffectSet(NameHash("figure")), 1);
  EXPECT_EQ(AddPartyEffectSet(0), 1);
  RequestStageEffectSets();
  LoadEnemyEffectSets();
  ASSERT_TRUE(game.RunUntil("the effect sets loaded", [] { return LoaderIdle(); }));
  RegisterStageEffects();
  const int numbers[] = {72, 60, 1,  2,  10, 20, 21, 22, 40, 41, 42,  43, 44,
                         53, 54, 45, 46, 47, 48, 49, 50, 51, 52, 500, 501};
  ASSERT_EQ(EffectInstancePool::EffectDataCount(), static_cast<int>(std::size(numbers)));
  const Playable playable = PlayableDemoEffects();
  // The preloaded instances hold their models; the opens below add none for good.
  const std::size_t models_held = FxRingCount(FxCacheList(FxCacheKind::Model));

  int models = 0, nested = 0, textures = 0;
  for (int number : numbers) {
    const std::string name = "BM_EFF_" + std::to_string(number);
    SCOPED_TRACE(name);
    FxDataRequest request{name.c_str(), nullptr, 0};
    FxGetHostCallbacks().effect_data_acquire(&request);
    ASSERT_NE(request.data, nullptr);
    FxParseContext context{};
    FxOpenEffectData(&context, const_cast<void*>(request.data), request.size, name.c_str());
    ASSERT_TRUE(FxIsOpen(&context));
    for (int step = 0; step < kFxMaxNestingDepth + 1 && FxNextReferenceList(&context) > 0; ++step)
      FxResolveDataReferences(&context);
    FxRingLink* references = FxGetReferenceList(&context);
    for (FxRingLink* l = references->next; l != references; l = l->next) {
      const auto* item = reinterpret_cast<const FxResourceItem*>(l);
      const auto* data = static_cast<const FxDataPayload*>(item->payload);
      EXPECT_NE(data->node, nullptr) << "kind " << item->kind << " resolved";
      EXPECT_EQ(data->refused, 0);
      (item->kind == kFxResourceModel ? models : nested) += 1;
    }
    std::vector<std::uint8_t> work(FxTextureReferenceBytes(&context.top));
    FxWorkArea area{work.data(), work.size()};
    ASSERT_TRUE(FxBuildTextureReferences(FxGetResourceList(&context), &context.top, &area));
    FxRingLink* resources = FxGetResourceList(&context);
    FxCreateGpuResources(render, resources);
    for (FxRingLink* l = resources->next; l != resources; l = l->next) {
      const auto* item = reinterpret_cast<const FxResourceItem*>(l);
      if (item->kind != kFxResourceTexture) continue;
      const auto* texture = static_cast<const FxTexturePayload*>(item->payload);
      if (texture->reserved) continue;  // bound by name at draw time
      EXPECT_NE(texture->resource, nullptr) << "a texture of the set";
      ++textures;
    }
    FxReleaseGpuResources(render, resources);
    FxReleaseDataReferences(&context);
    FxCloseEffectData(&context);
  }
  // The hit nests the sparks and the ring wave, the burst nests the aura; the
  // ring wave, the burst and the two model-mesh effects draw models.
  EXPECT_GE(nested, 3);
  EXPECT_GE(models, 4);
  EXPECT_GE(textures, static_cast<int>(std::size(numbers)));
  FxCacheSweep(FxCacheKind::Model);
  FxCacheSweep(FxCacheKind::Effect);
  EXPECT_EQ(FxRingCount(FxCacheList(FxCacheKind::Model)), models_held);
  EXPECT_EQ(OtherErrors(log, playable), 0) << log.All();

  EndStageEffects();
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
