// The adventure background window, the scene's shake and zoom, the picture
// slots and the character layer window, on the recording device with the
// layouts the demo data ships (data_src/ui/layouts): shake offsets by type,
// period and decay, zooms to a target and back, the background's placement,
// scroll and shake, and picture requests against the asset directory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adv/adv_background.h"
#include "adv/adv_chr2d_ui.h"
#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/random.h"
#include "core/region.h"
#include "core/timer.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/fnm_writer.h"
#include "lib/font_asset.h"
#include "lib/layout_writer.h"
#include "system/csystem.h"

namespace {

// Reads a layout source below GAME_TEST_SOURCE_DIR, or below the working directory when that is
// unset. A missing file is recorded as a failure, but the function goes on and returns an empty
// string, because a fatal assertion cannot be used in a function that returns a value.
std::string DemoLayout(const char* file) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/data_src/ui/layouts/" + file);
  EXPECT_TRUE(in) << file;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the layout tools in memory: each source text is parsed, written as a layout and added to
// one archive, so the tests need no prebuilt file.
Bytes BuildCat(const std::vector<std::string>& sources) {
  CatWriter cat;
  for (const std::string& text : sources) {
    const tools::LayoutSource source = tools::ParseLayoutSource(text, "test");
    tools::AddLayoutToCat(cat, tools::WriteLayout(source, tools::kIpaGothicPath), source);
  }
  return cat.Build();
}

float OffsetY(const AdvScreenFx& fx) {
  Vec4 v;
  fx.GetShakeOffset(v);
  return v.y;
}

// Offsets after each update: the first update flips the start offset.
std::vector<Vec4> ShakeSteps(AdvScreenFx& fx, int steps) {
  std::vector<Vec4> out;
  for (int i = 0; i < steps; ++i) {
    fx.Update();
    Vec4 v;
    fx.GetShakeOffset(v);
    out.push_back(v);
  }
  return out;
}

// The frame step is global state that the effects count time with, so it is set back to 1 on both
// sides of each test.
class AdvScreenFxTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFrameStep(1.0f); }
  void TearDown() override { SetFrameStep(1.0f); }
  AdvScreenFx fx_;
};

// Trace of the first case: the offset starts at 4, flips to -4 at update 1, is held at update 2
// and flips again at 3 and 5; update 7 finds the 6 frames used up and gives 0. With decay 0.5 each
// flip also halves, so 8 runs -4, 2, -1, 0.5.
TEST_F(AdvScreenFxTest, ShakeOffsetsByTypePeriodAndDecay) {
  struct Case {
    const char* what;
    int type;
    float amplitude, frames;
    int period;
    float decay;
    std::vector<float> x, y;  // offsets after updates 1, 2, ...
  } const cases[] = {
      {"vertical, period 2", 0, 4, 6, 2, 0, {0, 0, 0, 0, 0, 0, 0}, {-4, -4, 4, 4, -4, -4, 0}},
      {"horizontal, every step", 1, 3, 3, 0, 0, {-3, 3, -3, 0}, {0, 0, 0, 0}},
      {"vertical, halving at each flip", 0, 8, 4, 1, 0.5f, {0, 0, 0, 0, 0}, {-4, 2, -1, 0.5f, 0}},
      {"unknown type", 5, 4, 3, 2, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    fx_.StartShake(c.type, c.amplitude, c.frames, c.period, c.decay);
    EXPECT_TRUE(fx_.IsShaking()) << c.what;
    const std::vector<Vec4> got = ShakeSteps(fx_, static_cast<int>(c.y.size()));
    for (std::size_t i = 0; i < c.y.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i].x, c.x[i]) << c.what << " step " << i + 1;
      EXPECT_FLOAT_EQ(got[i].y, c.y[i]) << c.what << " step " << i + 1;
    }
    EXPECT_FALSE(fx_.IsShaking()) << c.what << ": over once its frames have run";
  }
}

TEST_F(AdvScreenFxTest, ShakeTimeCountsFramesAndANewShakeReplacesTheOld) {
  SetFrameStep(2.0f);
  fx_.StartShake(0, 4, 6, 2, 0);
  ShakeSteps(fx_, 3);  // 6 frames at 2 a step
  EXPECT_TRUE(fx_.IsShaking());
  // With exactly 6 frames used up the shake still counts as running; the update after that ends
  // it.
  ShakeSteps(fx_, 1);
  EXPECT_FALSE(fx_.IsShaking());
  EXPECT_EQ(OffsetY(fx_), 0.0f);

  SetFrameStep(1.0f);
  fx_.StartShake(0, 4, 100, 2, 0);
  ShakeSteps(fx_, 3);
  // Replaces a vertical shake that is still running: the y of 0 below shows that nothing of it is
  // left, and x is the new start of 2 flipped once.
  fx_.StartShake(1, 2, 2, 0, 0);
  const std::vector<Vec4> got = ShakeSteps(fx_, 1);
  EXPECT_FLOAT_EQ(got[0].x, -2.0f);
  EXPECT_FLOAT_EQ(got[0].y, 0.0f);
}

TEST_F(AdvScreenFxTest, DiagonalShakeTakesItsSignsFromTheSharedGenerator) {
  for (std::uint32_t seed : {1u, 2u, 77u, 1234u}) {
    // A second generator with the same seed predicts the draws: the x sign first, then y, an even
    // number meaning plus. The mask drops only the top bit and so leaves the parity alone.
    RandomGen copy;
    copy.Seed(seed);
    const float sx = (copy.Next32() & 0x7FFFFFFFu) % 2 == 0 ? 1.0f : -1.0f;
    const float sy = (copy.Next32() & 0x7FFFFFFFu) % 2 == 0 ? 1.0f : -1.0f;
    // Seeded right before StartShake, which draws both signs: the offset is read below before any
    // update.
    GetRandomGen().Seed(seed);
    fx_.StartShake(2, 4, 10, 0, 0);
    Vec4 start;
    fx_.GetShakeOffset(start);
    // Each axis gets 4 / sqrt(2), about 2.83, so the diagonal offset is 4 long.
    const float leg = 4.0f / std::sqrt(2.0f);
    EXPECT_NEAR(start.x, sx * leg, 1e-5f) << seed;
    EXPECT_NEAR(start.y, sy * leg, 1e-5f) << seed;
    const std::vector<Vec4> got = ShakeSteps(fx_, 1);  // both flip
    EXPECT_NEAR(got[0].x, -sx * leg, 1e-5f) << seed;
    EXPECT_NEAR(got[0].y, -sy * leg, 1e-5f) << seed;
  }
}

TEST_F(AdvScreenFxTest, ZoomToATargetHoldsItAndReturnsFromIt) {
  // A 0-frame zoom reaches its target at the next update and holds it.
  fx_.ZoomTo(0.5f, 0);
  EXPECT_TRUE(AdvBgZoomIsActive(fx_));
  fx_.Update();
  EXPECT_FLOAT_EQ(fx_.ZoomFactor(), 0.5f);
  EXPECT_EQ(fx_.GetZoomMode(), AdvScreenFx::kZoomHold);
  fx_.Update();
  EXPECT_TRUE(fx_.IsZooming());
  // ... and a 0-frame reset ends the zoom at the next update.
  fx_.ZoomReset(0);
  fx_.Update();
  EXPECT_FLOAT_EQ(fx_.ZoomFactor(), 1.0f);
  EXPECT_FALSE(fx_.IsZooming());
  EXPECT_EQ(fx_.GetZoomMode(), AdvScreenFx::kZoomNone);

  // Halfway through a reset the factor starts from the previous target, not
  // from the factor reached.
  fx_.ZoomTo(2.0f, 30);
  for (int i = 0; i < 15; ++i) fx_.Update();
  // Fifteen of 30 frames cover half the way from 1 to 2.
  EXPECT_NEAR(fx_.ZoomFactor(), 1.5f, 1e-5f);
  fx_.ZoomReset(30);
  // The jump from 1.5 to 2 shows at once, without an update; the reset then takes 1/30 off per
  // step.
  EXPECT_FLOAT_EQ(fx_.ZoomFactor(), 2.0f);
  fx_.Update();
  EXPECT_NEAR(fx_.ZoomFactor(), 2.0f - 1.0f / 30.0f, 1e-5f);
  for (int i = 1; i < 29; ++i) fx_.Update();
  EXPECT_TRUE(fx_.IsZooming());
  fx_.Update();
  EXPECT_FLOAT_EQ(fx_.ZoomFactor(), 1.0f);
  EXPECT_FALSE(fx_.IsZooming());

  // A zoom follows the frame step.
  SetFrameStep(3.0f);
  fx_.ZoomTo(4.0f, 30);
  for (int i = 0; i < 5; ++i) fx_.Update();
  // Five updates of step 3 are 15 of 30 frames: 1 + (4 - 1) / 2 = 2.5.
  EXPECT_NEAR(fx_.ZoomFactor(), 2.5f, 1e-5f);
  for (int i = 0; i < 5; ++i) fx_.Update();
  EXPECT_FLOAT_EQ(fx_.ZoomFactor(), 4.0f);
  EXPECT_EQ(fx_.GetZoomMode(), AdvScreenFx::kZoomHold);
}

// The windows and slots on the recording device.
class AdvBackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only a heap started here is taken down again in TearDown; one that was ready before belongs
    // to someone else.
    ownsHeap_ = !CMemory::HeapReady();
    if (ownsHeap_) {
      ASSERT_TRUE(CMemory::HeapInit());
      ASSERT_TRUE(MemoryInit());
    }
    // Backend and back-buffer size are set before the device is created; the expected scales and
    // the zoom target's size in the tests rest on 1280 x 720.
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(1280, 720);
    ASSERT_EQ(CreateRenderDevice(), 0);
    ASSERT_TRUE(pool_.MakeBuffDefault(1));
    image_ = BuildCat({DemoLayout("adv_bg.layout"), DemoLayout("adv_auto.layout")});
    cat_ = pool_.GetCat("ADV");
    ASSERT_TRUE(CatLoadFromMemory("adv_test.cat", cat_, GetMemoryAreaManager().GetArea("ADV_BG_TEST"), image_.data(),
                                  image_.size()));
    ASSERT_TRUE(CatBindUiModels(cat_));
    SetFrameStep(1.0f);
  }
  void TearDown() override {
    // Reverse order of the set-up: assets, their area, the device, and the heap last, since the
    // others may still hold memory from it.
    pool_.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("ADV_BG_TEST");
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    SetBackBufferSize(960, 544);
    if (ownsHeap_) {
      MemoryMapRelease();
      CMemory::HeapRelease();
    }
  }
  static Mat44 World(const CMenuBaseUi& w) {
    Mat44 m;
    w.GetWorldMatrix(m);
    return m;
  }

  bool ownsHeap_ = false;
  Bytes image_;
  CCatAsset pool_;
  CatSlot* cat_ = nullptr;
};

TEST_F(AdvBackgroundTest, TheBackgroundCoversTheScreenAndMovesWithTheShake) {
  CAdvBgUi bg;
  bg.Init();
  bg.Load(cat_, "BG");
  ASSERT_NE(bg.GetLayoutModel(0), nullptr);
  bg.UpdateMatrix(nullptr);
  Mat44 m = World(bg);
  EXPECT_FLOAT_EQ(m.r[0].x, 1288.0f / 1280.0f);  // 4 back-buffer pixels to spare on each side
  EXPECT_FLOAT_EQ(m.r[1].y, 728.0f / 720.0f);
  EXPECT_FLOAT_EQ(m.r[3].y, 0.0f);

  AdvScreenFx fx;
  fx.StartShake(0, 4, 10, 2, 0);
  fx.Update();
  bg.UpdateMatrix(&fx);
  m = World(bg);
  EXPECT_FLOAT_EQ(m.r[3].x, 0.0f);
  EXPECT_FLOAT_EQ(m.r[3].y, -4.0f);
  EXPECT_FLOAT_EQ(m.r[3].w, 1.0f);
  // A shake that has ended moves nothing, whatever offset it left.
  fx.StartShake(0, 4, 0, 2, 0);
  fx.Update();
  // Set by hand after the shake has ended, so the result shows that the ended state, and not a
  // zero offset, keeps the matrix still.
  fx.SetShakeOffset(Vec4(9, 9, 9, 0));
  bg.UpdateMatrix(&fx);
  EXPECT_FLOAT_EQ(World(bg).r[3].y, 0.0f);

  // In and Out switch the layout's restart flag, which the next draw uses.
  EXPECT_TRUE(bg.In());
  EXPECT_TRUE(bg.GetRestartFlag(0));
  EXPECT_TRUE(bg.Out());
  EXPECT_FALSE(bg.GetRestartFlag(0));
  EXPECT_EQ(bg.GetMotionEntry(0), nullptr);  // the background has no motions
  bg.Release();
}

TEST_F(AdvBackgroundTest, AScrollingPicturePansFrom160DownTo100BelowAndStays) {
  CAdvBgUi bg;
  bg.Init();
  bg.Load(cat_, "BG");
  AdvPicture picture;
  picture.Init();
  bg.SetPicture(picture, true);
  ASSERT_TRUE(bg.IsScrolling());
  std::vector<float> ys;
  for (int i = 0; i < 200; ++i) {
    // UpdateMatrix alone moves the scroll, one step per call, so 200 calls run past its end.
    bg.UpdateMatrix(nullptr);
    ys.push_back(World(bg).r[3].y);
  }
  const Mat44 m = World(bg);
  EXPECT_FLOAT_EQ(m.r[0].x, 1.0f);  // stretched by 27/17 vertically only
  EXPECT_FLOAT_EQ(m.r[1].y, 1.5882353f);
  EXPECT_FLOAT_EQ(ys[0], 160.0f);
  EXPECT_NEAR(ys[180], -99.99978f, 2e-4f);
  // After 180 steps the position is still a hair above -100; the next step lands on -100 exactly
  // and later ones stay there.
  EXPECT_GT(ys[180], -100.0f);
  EXPECT_FLOAT_EQ(ys[181], -100.0f);
  EXPECT_FLOAT_EQ(ys[199], -100.0f);
  // A still picture ends the scroll.
  bg.SetPicture(picture, false);
  bg.UpdateMatrix(nullptr);
  EXPECT_FALSE(bg.IsScrolling());
  EXPECT_FLOAT_EQ(World(bg).r[3].y, 0.0f);
  EXPECT_FLOAT_EQ(World(bg).r[1].y, 728.0f / 720.0f);
  bg.Release();
  picture.Release();

  // Without a loaded layout a picture changes nothing.
  CAdvBgUi empty;
  empty.Init();
  empty.Load(cat_, "NO_SUCH_LAYOUT");
  // A null archive slot must leave the window just as empty as an unknown layout name.
  empty.Load(nullptr, "BG");
  empty.SetPicture(picture, true);
  EXPECT_FALSE(empty.IsScrolling());
  empty.Release();
}

TEST_F(AdvBackgroundTest, PicturesAreRequestedByNumberFromTheDirectory) {
  AssetDirectoryInit();
  const Bytes table = BuildFnm({{"UI",
                                 {{{"ADVBG", "0021", ""}, "advbg_0021", "ui/advbg_0021.tex", 0, {}},
                                  {{"ADVMOB", "002", ""}, "advmob_002", "ui/advmob_002.tex", 0, {}}}}});
  ASSERT_TRUE(MergeFnmTable(table.data(), table.size(), nullptr, "test"));
  // Number 21 exists only as a background and 2 only as a mob picture, so the two crossed cases
  // fail if the groups or their key widths (4 and 3 digits) get mixed up.
  struct Case {
    bool mob;
    int n;
    bool found;
  } const cases[] = {{false, 21, true}, {false, 2, false}, {true, 2, true}, {true, 21, false}};
  for (const Case& c : cases) {
    AdvPicture slot;
    slot.Init();
    EXPECT_EQ(c.mob ? slot.RequestMob(c.n) : slot.RequestBackground(c.n), c.found) << c.mob << " " << c.n;
    EXPECT_EQ(slot.number, c.found ? c.n : -1);
    // Freeing the slot drops its load before the loader can write to it.
    slot.Release();
    // Zero cancelled requests shows that Release had already removed the load, which is looked up
    // by the address of `textures`.
    EXPECT_EQ(CancelLoadRequestsFor(&slot.textures), 0);
  }
  AssetDirectoryRelease();
}

TEST_F(AdvBackgroundTest, TheZoomTargetHasTheBackBufferSize) {
  AdvScreenFx fx;
  fx.Init();
  // Init alone creates the target, at the size the fixture gave the back buffer.
  ASSERT_EQ(fx.ZoomTexture().GetCount(), 1);
  EXPECT_EQ(fx.ZoomTexture().GetEntryWidth(0), 1280);
  EXPECT_EQ(fx.ZoomTexture().GetEntryHeight(0), 720);
  EXPECT_FALSE(fx.IsZooming());
  EXPECT_FLOAT_EQ(fx.ZoomFactor(), 1.0f);
  fx.Release();
  EXPECT_EQ(fx.ZoomTexture().GetCount(), 0);
}

TEST_F(AdvBackgroundTest, TheCharacterLayerKeepsItsMotionsAndStaysAtItsPosition) {
  CAdvChr2dUi layer;
  layer.Init();
  layer.Load(cat_, "AUTO");
  for (int id = 0; id < 3; ++id) {
    ASSERT_NE(layer.GetMotionEntry(id), nullptr) << id;
    EXPECT_NE(layer.GetMotionEntry(id)->motion, nullptr) << id;
  }
  // Ids run from 0 to 2 for this layout; one on either side gives null.
  EXPECT_EQ(layer.GetMotionEntry(3), nullptr);
  EXPECT_EQ(layer.GetMotionEntry(-1), nullptr);
  // In answers true but starts nothing, so motion 0 is played by hand below; Out, in contrast,
  // starts motion 2 itself.
  EXPECT_TRUE(layer.In());
  EXPECT_FALSE(layer.IsPlaying());  // opening is its owner's
  ASSERT_TRUE(layer.PlayMotion(0, 0, 1.0f, -1));
  int frames = 0;
  while (layer.GetCurrentMotion() == 0 && frames < 400) {
    layer.Update(1.0f);
    layer.Animate();
    ++frames;
  }
  EXPECT_EQ(layer.GetCurrentMotion(), 1);  // IN runs on into LOOP
  Mat44 m;
  layer.GetWorldMatrix(m);
  EXPECT_FLOAT_EQ(m.r[3].x, 0.0f);
  EXPECT_FLOAT_EQ(m.r[3].y, 0.0f);
  EXPECT_FLOAT_EQ(m.r[0].x, 1.0f);
  EXPECT_TRUE(layer.Out());
  EXPECT_EQ(layer.GetCurrentMotion(), 2);
  layer.Release();
}

}  // namespace
