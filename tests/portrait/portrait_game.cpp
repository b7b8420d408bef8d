// The demo portrait in the running game on OpenGL: its asset comes through the
// load queue, a holder builds it, and a draw pass puts it into the game target
// every frame, before and after a display-mode change resets the device; and
// the holder animates it as its owner would, so that it blinks and sways.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "core/config.h"
#include "core/scene.h"
#include "core/task.h"
#include "core/task_internal.h"
#include "cwindow.h"
#include "flow/asset_groups.h"
#include "gfx/golden_support.h"
#include "graphics/screen_fade.h"
#include "platform/gfx/device.h"
#include "portrait/facerig/facerig.h"
#include "portrait/facerig/facerig_anim.h"
#include "portrait/portrait_system.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "sysmenu/title_menu.h"
#include "system/csystem.h"

namespace {

PortraitHolder g_holder;

// Last draw pass of a task that runs after every scene: the portrait alone.
int32_t DrawPortrait(CTask*) {
  GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearStencil, 0xFF3050A0u, 1.0f, 0);
  if (!g_holder.model) return 0;
  const int h = GetPortraitDeviceInfo().screenHeight;
  PortraitSetDrawMode();
  PortraitDraw(&g_holder, 0, 0, h, h);
  PortraitRestoreRenderState();
  return 0;
}

CTask* StartPainterTask() {
  CTask* task = FrameProcessTree(GetRootTask(), nullptr, nullptr);
  if (!task) return nullptr;
  task->SetPostDraw(DrawPortrait);
  task->SetPriority(kSystemTaskPriority - 1);
  CTask* pool = TaskTreeAccess::Pool();
  for (int i = 0; i < kTaskPoolSize; ++i)
    if (TaskTreeAccess::InUse(&pool[i])) TaskTreeAccess::Live(&pool[i]) = TaskTreeAccess::Pending(&pool[i]);
  return task;
}

// A face clock the test moves by 16 ms before each pass.
std::uint32_t g_faceMs = 0;
std::uint32_t FakeFaceClock() { return g_faceMs; }

// Pixels that differ between two frames inside and outside the boxes.
struct Difference {
  int inside = 0, outside = 0;
};
struct Box {
  int x0, y0, x1, y1;
};
Difference Compare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int w,
                   const std::vector<Box>& boxes) {
  Difference d;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    const int x = static_cast<int>(i) % w, y = static_cast<int>(i) / w;
    bool in = false;
    for (const Box& box : boxes) in = in || (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1);
    ++(in ? d.inside : d.outside);
  }
  return d;
}

// The game on a 640 by 360 window with the demo data, at the title menu; then
// the demo portrait's asset comes through the temporary load cat and
// `g_holder` is built from it: *loaded is what `PortraitLoad` answered.
void StartWithDemoPortrait(GameHarness& game, int* loaded, const char* portrait = "MP02") {
  game.UseWindowDevice();
  game.WriteConfig("[screen_param]\nscreen_size=0\nscreen_type=0\n");  // 640 by 360
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  // The boot, the title and the portrait's load draw nothing: the pictures
  // are read from the portrait's frames.
  game.SkipDrawing(true);
  ASSERT_EQ(game.Start(), 0) << "no OpenGL 3.3 context on the offscreen window";
  // The title fades in once its add-on notice is over.
  ASSERT_TRUE(RunToTitleMenu(game));

  const AssetDirEntry* entry = FindAssetEntryStr("ADV", portrait, "POSE00", nullptr, 0);
  ASSERT_NE(entry, nullptr);
  bool queued = false;
  ASSERT_TRUE(game.RunUntil(
      "the portrait asset in the temporary load cat",
      [&] { return queued && LoaderIdle() && CatIsLoaded(GetLoadTempCat()); },
      [&](int) {
        if (!queued) queued = QueueLoadTemp(entry);
      }));
  // Between passes the frame threads wait: the holder is built as its owner
  // would build it in an update pass.
  std::int32_t modelSize = 0, texSize = 0;
  const void* model = CatFindParamData(GetLoadTempCat(), "MODEL", 0, &modelSize);
  const void* tex = CatFindParamData(GetLoadTempCat(), "TEX", 0, &texSize);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(tex, nullptr);
  PortraitClear(&g_holder);
  *loaded = PortraitLoad(&g_holder, model, static_cast<std::size_t>(modelSize), tex, static_cast<std::size_t>(texSize),
                         0);
  ReleaseLoadTemp();
  game.SkipDrawing(false);
}

}  // namespace

TEST(PortraitGame, DemoPortraitDrawsIntoTheGameTargetBeforeAndAfterADeviceReset) {
  GameHarness game;
  int loaded = 0;
  ASSERT_NO_FATAL_FAILURE(StartWithDemoPortrait(game, &loaded));
  ASSERT_EQ(loaded, 8);

  CTask* painter = StartPainterTask();
  ASSERT_NE(painter, nullptr);
  // The title window's loop moves with the frames the start took: it stays
  // out of this picture.
  GetTitleMenu()->Window().SetLayoutVisible(0, false);
  ASSERT_TRUE(game.RunFrames(3));
  EXPECT_EQ(GetPortraitDeviceInfo().screenWidth, 640);
  EXPECT_EQ(GetPortraitDeviceInfo().screenHeight, 360);
  EXPECT_EQ(golden::Check("portrait_game", PresentedFrame(), 640, 360), "");

  // The same mode again still resets the device: the engine restarts, the
  // holder's model and managed pictures stay.
  DisplayModeRequest request{};
  request.width = 640;
  request.height = 360;
  request.screen_type = kScreenTypeWindow;
  ASSERT_TRUE(RequestDisplayModeChange(request));
  ASSERT_TRUE(game.RunUntil("the mode change done", [] { return !IsDisplayModeChanging(); }));
  ASSERT_TRUE(game.RunFrames(3));
  EXPECT_EQ(golden::Check("portrait_game", PresentedFrame(), 640, 360), "") << "after the reset";

  painter->Kill();
  ASSERT_TRUE(game.RunFrames(1));
  PortraitRelease(&g_holder);
  EXPECT_EQ(game.Finish(), 0);
}

TEST(PortraitGame, TheDemoPortraitBlinksAndSwaysThroughItsHolder) {
  GameHarness game;
  int loaded = 0;
  ASSERT_NO_FATAL_FAILURE(StartWithDemoPortrait(game, &loaded));
  ASSERT_GT(loaded, 0);
  g_faceMs = 0;
  SetFaceClockSource(FakeFaceClock);
  FaceAnimClockStart();
  CTask* painter = StartPainterTask();
  ASSERT_NE(painter, nullptr);
  GetTitleMenu()->Window().SetLayoutVisible(0, false);

  // Between passes, as the portrait's owner would in its update pass: the
  // clock moves on and the holder animates; the first blink begins at once.
  // The passes draw only up to the two pictures, from a few before each.
  constexpr std::uint32_t kClosedMs = 112, kOpenMs = 1200;
  constexpr std::uint32_t kDrawnMs = 16 * (GameHarness::kDrawnBeforePicture - 1);
  bool started = false;
  auto animate = [&](int) {
    g_faceMs += 16;
    game.SkipDrawing(!((g_faceMs + kDrawnMs >= kClosedMs && g_faceMs <= kClosedMs) ||
                       (g_faceMs + kDrawnMs >= kOpenMs && g_faceMs <= kOpenMs)));
    FaceAnimClockTick();
    if (!started) PortraitAdvanceClock(&g_holder);
    started = true;
    std::int32_t x = 0, y = 0, w = 360, h = 360;
    PortraitAnimate(&g_holder, &x, &y, &w, &h);
  };
  auto until = [&](std::uint32_t ms) { return [ms] { return g_faceMs >= ms; }; };
  // 112 ms: 96 ms into the blink, every kind of blink has the lids down.
  ASSERT_TRUE(game.RunUntil("the lids closing", until(kClosedMs), animate));
  ASSERT_TRUE(game.DrawWhile(false)) << "the passes before the closed lids were drawn";
  const std::vector<std::uint32_t> closed = PresentedFrame();
  // 1200 ms: every first blink is over and the next cannot have begun.
  ASSERT_TRUE(game.RunUntil("the lids open again", until(kOpenMs), animate));
  ASSERT_TRUE(game.DrawWhile(false)) << "the passes before the open lids were drawn";
  const std::vector<std::uint32_t> open = PresentedFrame();
  ASSERT_TRUE(game.RunUntil("120 frames of the face clock", until(1920), animate));

  // The portrait covers 140..500 in x; eye 0 sits near (356, 169), eye 1 near
  // (284, 169).
  const Difference d = Compare(closed, open, 640, {{254, 150, 314, 190}, {326, 150, 386, 190}});
  EXPECT_GT(d.inside, 40) << "the lids moved";
  EXPECT_GT(d.outside, 40) << "the head and the breathing face moved";
  float angles[3];
  FaceRigGetHeadAngles(g_holder.model, angles);
  EXPECT_NE(angles[1], 0.0f) << "the head sways";

  painter->Kill();
  ASSERT_TRUE(game.RunFrames(1));
  SetFaceClockSource(nullptr);
  PortraitRelease(&g_holder);
  EXPECT_EQ(game.Finish(), 0);
}

namespace {

// Pixels of the harbour girl's red ribbon: strongly red, little green (her
// lips and blush are paler).
int RibbonPixels(const std::vector<std::uint32_t>& px) {
  int n = 0;
  for (std::uint32_t p : px) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    n += r > 120 && g < 50 && b < 80 ? 1 : 0;
  }
  return n;
}

}  // namespace

TEST(PortraitGame, APartSwitchedOffIsNotDrawn) {
  GameHarness game;
  int loaded = 0;
  ASSERT_NO_FATAL_FAILURE(StartWithDemoPortrait(game, &loaded, "MP01"));
  ASSERT_GT(loaded, 0);
  CTask* painter = StartPainterTask();
  ASSERT_NE(painter, nullptr);
  GetTitleMenu()->Window().SetLayoutVisible(0, false);

  // The ribbon (layer 35) is off as the model comes.
  std::int32_t shown = -1;
  ASSERT_EQ(FaceRigPartInfo(g_holder.model, 35, 0, &shown), 1);
  EXPECT_EQ(shown, 0);
  ASSERT_TRUE(game.RunFrames(3));
  EXPECT_EQ(RibbonPixels(PresentedFrame()), 0);

  PortraitShowPart(&g_holder, 35, 1);
  ASSERT_TRUE(game.RunFrames(3));
  EXPECT_GT(RibbonPixels(PresentedFrame()), 100) << "the ribbon switched on";

  PortraitShowPart(&g_holder, 35, 0);
  ASSERT_TRUE(game.RunFrames(3));
  EXPECT_EQ(RibbonPixels(PresentedFrame()), 0) << "the ribbon switched off again";

  painter->Kill();
  ASSERT_TRUE(game.RunFrames(1));
  PortraitRelease(&g_holder);
  EXPECT_EQ(game.Finish(), 0);
}
