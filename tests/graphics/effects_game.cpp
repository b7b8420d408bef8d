// The effect host in the running game: the quest stage's effect-set sequence
// on the demo sets through the load queue, an effect following a bone of the
// demo figure, every demo effect played and drawn in both effect passes on
// OpenGL (one frame against a golden image), display-mode changes with the
// sets loaded (the instances are released and made again), and the end of the
// stage leaving every set slot and instance slot free and no device object
// behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/effect_sets.h"
#include "asset/load_queue.h"
#include "core/memory_area.h"
#include "core/scene.h"
#include "core/task.h"
#include "core/task_internal.h"
#include "cwindow.h"
#include "effect/fx_cache.h"
#include "effect/fx_gpu_pass.h"
#include "effect/fx_parse.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_tree.h"
#include "gfx/golden_support.h"
#include "graphics/ccamera.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/effect_pool.h"
#include "graphics/field_effects.h"
#include "graphics/model_object.h"
#include "lib/effect_set_writer.h"
#include "platform/gfx/device.h"
#include "platform/input/scripted_input.h"
#include "stage/cast.h"
#include "support/game_harness.h"
#include "support/log_capture.h"
#include "support/title_notice.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/title_menu.h"
#include "system/csystem.h"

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

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The demo sets as the data builder makes them: every effect-set source that
// the effect manifest names, with its effects, textures and models.
struct DemoSets {
  std::vector<tools::EffectSetEffect> effects;
  int textures = 0;
  int models = 0;
  int preloads = 0;
};
DemoSets ReadDemoSets(const std::string& source) {
  const std::string dir = source + "/data_src/effect/";
  DemoSets sets;
  std::istringstream manifest(ReadText(dir + "manifest.txt"));
  for (std::string line; std::getline(manifest, line);) {
    std::istringstream words(line);
    std::string file, out, generator, set_source;
    if (!(words >> file >> out >> generator >> set_source) || file != "file" || generator != "effect-set") continue;
    const tools::EffectSetContent desc = tools::ParseEffectSetSource(ReadText(dir + set_source), dir);
    sets.effects.insert(sets.effects.end(), desc.effects.begin(), desc.effects.end());
    sets.textures += static_cast<int>(desc.textures.size());
    sets.models += static_cast<int>(desc.models.size());
  }
  for (const tools::EffectSetEffect& e : sets.effects) sets.preloads += e.preload;
  return sets;
}
std::string EffectName(int number) { return "BM_EFF_" + std::to_string(number); }

// Every demo effect of the registered sets opens and plays in the runtime.
void ExpectEveryEffectPlays(const DemoSets& sets) {
  for (const tools::EffectSetEffect& e : sets.effects) {
    const std::string name = EffectName(e.number);
    EXPECT_NE(EffectInstancePool::FindEffectData(name.c_str()), nullptr) << name << " registered";
    FxInstance* in = FxCreateInstance({name.c_str(), nullptr});
    EXPECT_NE(in, nullptr) << name << " plays";
    FxReleaseInstance(in);
  }
}

// The stage's start-up steps on the common set and the demo figure's.
void StartStageEffects() {
  BeginStageEffects();
  EXPECT_EQ(AddPartyEffectSet(NameHash("figure")), 1);
  EXPECT_EQ(AddPartyEffectSet(0), 1);
  RequestStageEffectSets();
  LoadEnemyEffectSets();
}

// The stage's effect calls as its task would make them: the update on
// "MainThread" in update pass 2, both effect passes on "DispThread" in the
// last draw pass (the game target cleared first, so that only effects show).
// An update waits until the frame of the one before has been drawn and stops
// at a limit: each update's picture is the same in every run, whichever of
// the two threads takes the frame-data mutex first.
struct Painter {
  CCamera camera;
  std::atomic<int> limit{0};
  std::atomic<int> updates{0};
  std::atomic<bool> drawn{true};
  std::atomic<int> drawn_at{-1};  // the updates the last drawn frame showed
  std::atomic<std::uint32_t> gpu_elements{0}, draws_3d{0}, draws_2d{0};
  std::mutex seen_lock;
  std::set<int> seen;  // effects on the draw list of a drawn frame

  void Restart() {
    drawn_at = -1;
    gpu_elements = draws_3d = draws_2d = 0;
    std::lock_guard<std::mutex> lock(seen_lock);
    seen.clear();
  }
  std::string Describe() {
    std::ostringstream out;
    out << "updates " << updates << " of " << limit << ", drawn at " << drawn_at << ", GPU elements " << gpu_elements
        << ", draws " << draws_3d << " and " << draws_2d << ", effects seen:";
    std::lock_guard<std::mutex> lock(seen_lock);
    for (int e : seen) out << " " << e;
    return out.str();
  }
  bool Shows(int update, const std::vector<int>& effects) {
    if (drawn_at < update || gpu_elements == 0 || draws_3d == 0 || draws_2d == 0) return false;
    std::lock_guard<std::mutex> lock(seen_lock);
    for (int e : effects)
      if (!seen.count(e)) return false;
    return true;
  }
};
Painter* g_painter = nullptr;

int32_t PainterUpdate(CTask*) {
  Painter& p = *g_painter;
  if (!p.drawn || p.updates >= p.limit) return 0;
  UpdateFieldEffects(0, 1.0f, &p.camera);
  ++p.updates;
  p.drawn = false;
  return 0;
}

int32_t PainterDraw3D(CTask*) {
  Painter& p = *g_painter;
  GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF182028u, 1.0f, 0);
  {
    std::lock_guard<std::mutex> lock(p.seen_lock);
    for (int i = 0; i < EffectInstancePool::DrawCount(); ++i)
      p.seen.insert(EffectInstancePool::DrawListAt(i)->effect_key);
  }
  FxResetDrawCounters();
  DrawFieldEffects3D();
  p.gpu_elements += FxGetFrameStats()->update[3];
  p.draws_3d += FxGetFrameStats()->draw_calls;
  return 0;
}

int32_t PainterDraw2D(CTask*) {
  Painter& p = *g_painter;
  FxResetDrawCounters();
  DrawFieldEffects2D();
  p.draws_2d += FxGetFrameStats()->draw_calls;
  p.drawn_at = p.updates.load();
  p.drawn = true;
  return 0;
}

CTask* StartPainterTask() {
  CTask* task = FrameProcessTree(GetRootTask(), PainterUpdate, nullptr);
  if (!task) return nullptr;
  task->SetDraw(PainterDraw3D);
  task->SetPostDraw(PainterDraw2D);
  task->SetPriority(kSystemTaskPriority - 1);
  CTask* pool = TaskTreeAccess::Pool();
  for (int i = 0; i < kTaskPoolSize; ++i)
    if (TaskTreeAccess::InUse(&pool[i])) TaskTreeAccess::Live(&pool[i]) = TaskTreeAccess::Pending(&pool[i]);
  return task;
}

// Every demo effect once, the 3D ones on a grid in front of the camera, the
// 2D ones spread over the virtual screen; the effect numbers started.
std::vector<int> SpawnEveryEffect(CVo3Ctrl* host, const DemoSets& sets) {
  std::vector<int> started;
  int grid = 0, flat = 0;
  for (const tools::EffectSetEffect& e : sets.effects) {
    EffectSpawnRequest r;
    r.effect = e.number;
    if (e.pass2d) {
      r.position = Vec4(-240.0f + 240.0f * static_cast<float>(flat % 3), 150.0f - 150.0f * (flat / 3), 0, 1);
      r.scale = Vec4(40, 40, 40, 1);
      ++flat;
    } else {
      r.position = Vec4(-7.5f + 2.5f * static_cast<float>(grid % 7), 0.0f, 2.0f - 3.0f * (grid / 7), 1);
      ++grid;
    }
    EXPECT_GE(host->Spawn(r), 0) << EffectName(e.number);
    started.push_back(e.number);
  }
  return started;
}

TEST(EffectsGame, StageSequenceOnTheDemoSets) {
  const char* source = std::getenv("GAME_TEST_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  // The title mounts the add-ons one load at a time, the loader idle between
  // them: the asset directory is read only once the title waits in its menu.
  ASSERT_TRUE(RunToTitleMenu(game));
  CVo3Ctrl* host = GetVo3Ctrl();
  ASSERT_TRUE(host->initialised());
  EXPECT_EQ(host->ReleaseDeviceResources(), -1) << "no set in use yet";
  LogCapture log;
  const DemoSets sets = ReadDemoSets(source);

  // The stage's start-up steps.
  const NameKey figure_set = NameHash("figure");
  StartStageEffects();
  EXPECT_EQ(host->SlotsInUse(), 2);
  EXPECT_EQ(AssetGroupSubKey(figure_set), NameHash("fig"));
  ASSERT_TRUE(game.RunUntil("the effect sets loaded", [] { return LoaderIdle(); }));
  RegisterStageEffects();
  EXPECT_EQ(EffectInstancePool::EffectDataCount(), static_cast<int>(sets.effects.size()));
  EXPECT_EQ(EffectInstancePool::TextureCount(), sets.textures);
  EXPECT_EQ(EffectInstancePool::ModelCount(), sets.models);
  EXPECT_NE(EffectInstancePool::FindTexture("aura"), nullptr);
  EXPECT_NE(EffectInstancePool::FindTexture("aura")->current, nullptr);
  EXPECT_NE(EffectInstancePool::FindModel("shell"), nullptr);
  ExpectEveryEffectPlays(sets);
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), sets.preloads);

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
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), sets.preloads);
  EXPECT_EQ(EffectInstancePool::TextureCount(), sets.textures);
  EXPECT_GE(host->Spawn(aura), 0);

  // The end of the quest.
  EndStageScreenEffects();
  EndStageEffects();
  EXPECT_EQ(host->SlotsInUse(), 0);
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), 0);
  EXPECT_EQ(EffectInstancePool::FreeSlotCount(), kEffectSlotCount);
  EXPECT_FALSE(GetEffectCatPool().AnyCatLoaded());
  EXPECT_EQ(log.Count(LogLevel::Warn), 0) << log.All();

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
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  ASSERT_EQ(game.Start(), 0);
  // The title mounts the add-ons one load at a time, the loader idle between
  // them: the asset directory is read only once the title waits in its menu.
  ASSERT_TRUE(RunToTitleMenu(game));
  ASSERT_TRUE(FxIsInitialised());
  FxRenderContext* render = FxGetRenderContext();
  ASSERT_NE(render, nullptr);
  LogCapture log;
  const DemoSets sets = ReadDemoSets(source);

  StartStageEffects();
  ASSERT_TRUE(game.RunUntil("the effect sets loaded", [] { return LoaderIdle(); }));
  RegisterStageEffects();
  ASSERT_EQ(EffectInstancePool::EffectDataCount(), static_cast<int>(sets.effects.size()));
  ExpectEveryEffectPlays(sets);
  // The preloaded instances hold their models; the opens below add none for good.
  const std::size_t models_held = FxRingCount(FxCacheList(FxCacheKind::Model));

  int models = 0, nested = 0, textures = 0;
  for (const tools::EffectSetEffect& e : sets.effects) {
    const std::string name = EffectName(e.number);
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
  EXPECT_GE(textures, static_cast<int>(sets.effects.size()));
  FxCacheSweep(FxCacheKind::Model);
  FxCacheSweep(FxCacheKind::Effect);
  EXPECT_EQ(FxRingCount(FxCacheList(FxCacheKind::Model)), models_held);
  EXPECT_EQ(log.Count(LogLevel::Warn), 0) << log.All();

  EndStageEffects();
  EXPECT_EQ(game.Finish(), 0);
}

// Every demo effect plays in the running game on OpenGL: the sets come
// through the load queue, each effect is spawned and both effect passes draw
// (GPU particles included) until every effect has been drawn; one frame is
// held against a golden image. A display-mode change while they play
// releases and restores them, and they play on. At the end every slot is
// free, no device object of the effects is left, and nothing was logged.
TEST(EffectsGame, EveryDemoEffectPlaysAndDrawsThroughADisplayModeChange) {
  const char* source = std::getenv("GAME_TEST_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  GameHarness game;
  game.UseWindowDevice();
  game.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");  // 640 by 360
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  // The boot and the title draw nothing: the effects' passes draw from their
  // start on.
  game.SkipDrawing(true);
  ASSERT_EQ(game.Start(), 0) << "no OpenGL 3.3 context on the offscreen window";
  // The title faded in (no fade over the picture), its window out of it.
  ASSERT_TRUE(RunToTitleMenu(game));
  GetTitleMenu()->Window().SetLayoutVisible(0, false);
  game.SkipDrawing(false);
  CVo3Ctrl* host = GetVo3Ctrl();
  ASSERT_TRUE(host->initialised());
  gfx::Device* device = GetRenderDevice();
  const std::uint32_t device_objects = device->DefaultPoolCount();
  const DemoSets sets = ReadDemoSets(source);
  ASSERT_FALSE(sets.effects.empty());
  LogCapture log;

  StartStageEffects();
  ASSERT_TRUE(game.RunUntil("the effect sets loaded", [] { return LoaderIdle(); }));
  // A load that kept the queue busy for the indicator's ten frames (a slow,
  // busy machine) shows the loading indicator until the queue has been idle
  // as long; the golden frame is taken without it.
  ASSERT_TRUE(game.RunUntil("the loading indicator hidden", [] { return !GetNowLoadingScreen()->IsActive(); }));
  // The seeds the instances draw come from process-wide counters: the golden
  // frame is the same whichever tests ran before in this process.
  FxResetSeedCounters();
  RegisterStageEffects();
  ExpectEveryEffectPlays(sets);
  ASSERT_EQ(EffectInstancePool::AllocatedCount(), sets.preloads);

  Painter painter;
  g_painter = &painter;
  painter.camera.SetDefaults(CCamera::kViewLookAt, CCamera::kPerspective);
  painter.camera.SetEye(Vec4(0, 6, 14, 1));
  painter.camera.SetTarget(Vec4(0, 0, -1, 1));
  painter.camera.SetNearFar(0.5f, 500.0f);
  painter.camera.Update();
  CTask* task = StartPainterTask();
  ASSERT_NE(task, nullptr);

  // The frame of the second update (one unit of effect time) against the
  // golden image, then on to the 24th, by which every effect has been drawn.
  std::vector<int> started = SpawnEveryEffect(host, sets);
  painter.limit = 2;
  ASSERT_TRUE(game.RunUntil("the frame of the second update drawn", [&] { return painter.drawn_at >= 2; }))
      << painter.Describe();
  EXPECT_EQ(golden::Check("effects_game_demo_sets", PresentedFrame(), 640, 360), "");
  painter.limit = 24;
  ASSERT_TRUE(game.RunUntil("every effect drawn by the 24th update", [&] { return painter.Shows(24, started); }))
      << painter.Describe();

  // A display-mode change while they play: the instances are released and
  // made again, the GPU passes' targets with them; the effects play on.
  DisplayModeRequest request{};
  request.width = 800;
  request.height = 450;
  request.screen_type = kScreenTypeWindow;
  ASSERT_TRUE(RequestDisplayModeChange(request));
  ASSERT_TRUE(game.RunUntil("the mode change started", [] { return IsDisplayModeChanging(); }));
  ASSERT_TRUE(game.RunUntil("the mode change done", [] { return !IsDisplayModeChanging(); }));
  // The runtime is handed the targets the reset made, not the released ones.
  const FxSceneParams* scene = FxGetSceneParams();
  EXPECT_EQ(scene->game_target, GetGameTargetTexture()->texture);
  EXPECT_EQ(scene->game_depth, GetGameDepthTexture()->texture);
  EXPECT_EQ(scene->viewport_width, 800u);
  EXPECT_EQ(scene->viewport_height, 450u);
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), sets.preloads);
  EXPECT_EQ(EffectInstancePool::LiveCount(), 0) << "the playing instances ended with the change";
  painter.Restart();
  started = SpawnEveryEffect(host, sets);
  const int next = painter.updates + 24;
  painter.limit = next;
  ASSERT_TRUE(game.RunUntil("every effect drawn again after the change", [&] { return painter.Shows(next, started); }))
      << painter.Describe();

  // The end of the quest.
  task->Kill();
  ASSERT_TRUE(game.RunFrames(1));
  g_painter = nullptr;
  EndStageScreenEffects();
  EndStageEffects();
  EXPECT_EQ(host->SlotsInUse(), 0);
  EXPECT_EQ(EffectInstancePool::AllocatedCount(), 0);
  EXPECT_EQ(EffectInstancePool::FreeSlotCount(), kEffectSlotCount);
  EXPECT_EQ(FxGpuElementPassesListed(), 0u);
  EXPECT_FALSE(GetEffectCatPool().AnyCatLoaded());
  // The copies of the depth and the picture are the host's, kept from frame to
  // frame until a reset asks for them: let them go so that only the effects'
  // own objects count.
  EffectInstancePool::ReleaseSceneCopies();
  EXPECT_EQ(device->DefaultPoolCount(), device_objects) << "no target or buffer of the effects left";
  EXPECT_EQ(log.Count(LogLevel::Warn), 0) << log.All();
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
