// The effect windows beside the adventure portraits, on the recording device
// with the eleven effect layouts the demo data ships (four copies each):
// what each copy loads, the idle and busy copies of a kind, the double speed
// of the third kind, and a copy stopped before its motion has ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adv/adv_effect_ui.h"
#include "adv/adv_portrait.h"
#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "core/timer.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/font_asset.h"
#include "lib/layout_writer.h"
#include "system/csystem.h"

namespace {

std::string DemoLayout(int kind) {
  char file[64];
  std::snprintf(file, sizeof file, "/data_src/ui/layouts/adv_eff_%02d.layout", kind);
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + file);
  EXPECT_TRUE(in) << file;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes BuildCat(const std::vector<std::string>& sources) {
  CatWriter cat;
  for (const std::string& text : sources) {
    const tools::LayoutSource source = tools::ParseLayoutSource(text, "test");
    tools::AddLayoutToCat(cat, tools::WriteLayout(source, tools::kIpaGothicPath), source);
  }
  return cat.Build();
}

class AdvEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ownsHeap_ = !CMemory::HeapReady();
    if (ownsHeap_) {
      ASSERT_TRUE(CMemory::HeapInit());
      ASSERT_TRUE(MemoryInit());
    }
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    ASSERT_EQ(CreateRenderDevice(), 0);
    SetFrameStep(1.0f);
    pool_.Init();
  }
  void TearDown() override {
    pool_.Release();
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    if (ownsHeap_) {
      MemoryMapRelease();
      CMemory::HeapRelease();
    }
  }
  // Loads the cat as the load queue would, then builds the windows.
  void Build(const std::vector<std::string>& sources) {
    image_ = BuildCat(sources);
    ASSERT_TRUE(CatLoadFromMemory("adveff.cat", pool_.GetCat(),
                                  GetMemoryAreaManager().GetArea(AdvEffectPool::kAreaName), image_.data(),
                                  image_.size()));
    pool_.Build();
  }
  void BuildDemo() {
    std::vector<std::string> sources;
    for (int k = 0; k < AdvEffectPool::kKinds; ++k) sources.push_back(DemoLayout(k));
    Build(sources);
  }
  static int FramesUntilDone(CAdvEffectUi& w) {
    for (int n = 1; n <= 400; ++n) {
      w.Update(GetFrameStep());
      w.Animate();
      if (w.IsMotionDone()) return n;
    }
    return -1;
  }

  bool ownsHeap_ = false;
  Bytes image_;
  AdvEffectPool pool_;
};

TEST_F(AdvEffectTest, EachCopyLoadsItsOwnOccurrenceWithTheKindsMotionAndAnchor) {
  BuildDemo();
  struct Anchor {
    float x, y;
  } const anchors[AdvEffectPool::kKinds] = {{160, 170}, {0, 0},     {0, 0},     {160, 170}, {0, 0},    {0, 0},
                                            {0, 0},     {160, 170}, {160, 170}, {120, 160}, {160, 170}};
  for (int k = 0; k < AdvEffectPool::kKinds; ++k) {
    for (int c = 0; c < AdvEffectPool::kCopies; ++c) {
      CAdvEffectUi& w = pool_.Window(k, c);
      ASSERT_NE(w.GetLayoutModel(0), nullptr) << k << "/" << c;
      EXPECT_FALSE(w.IsLayoutVisible(0));
      ASSERT_NE(w.GetMotionEntry(0), nullptr);
      EXPECT_NE(w.GetMotionEntry(0)->motion, nullptr) << k;
      EXPECT_FALSE(w.GetMotionEntry(0)->loop);
      EXPECT_EQ(w.GetMotionEntry(0)->followUp, -1);
      EXPECT_EQ(w.GetMotionEntry(0)->material != nullptr, k != 6)
          << k << ": only the sixth kind has no material motion";
      EXPECT_EQ(w.GetMotionEntry(1), nullptr);
      EXPECT_EQ(w.IsFullSpeed(), k == 2);
      float x = -1, y = -1;
      w.AnchorOffset(&x, &y);
      EXPECT_EQ(x, anchors[k].x) << k;
      EXPECT_EQ(y, anchors[k].y) << k;
    }
    // Four copies, four model instances.
    EXPECT_NE(pool_.Window(k, 0).GetLayoutModel(0)->Model(), pool_.Window(k, 3).GetLayoutModel(0)->Model()) << k;
  }
}

TEST_F(AdvEffectTest, AKindHandsOutItsIdleCopiesUntilAllFourAreBusy) {
  BuildDemo();
  for (int kind : {-1, 11, 99}) EXPECT_EQ(pool_.FindIdle(kind), nullptr) << kind;
  for (int c = 0; c < AdvEffectPool::kCopies; ++c) {
    CAdvEffectUi* w = pool_.FindIdle(3);
    ASSERT_EQ(w, &pool_.Window(3, c));
    ASSERT_TRUE(w->PlayOn());
    EXPECT_TRUE(w->GetRestartFlag(0));  // switched on at its next draw
  }
  EXPECT_EQ(pool_.FindIdle(3), nullptr);  // a fifth gets none
  EXPECT_EQ(pool_.FindIdle(10), &pool_.Window(10, 0));
  // A copy whose motion has ended is idle again.
  EXPECT_GT(FramesUntilDone(pool_.Window(3, 2)), 0);
  EXPECT_EQ(pool_.FindIdle(3), &pool_.Window(3, 2));
  // ... and so is one stopped before the end of its motion.
  CAdvEffectUi& early = pool_.Window(3, 1);
  early.Update(1.0f);
  early.Animate();
  ASSERT_FALSE(early.IsMotionDone());
  early.Stop();
  EXPECT_TRUE(early.IsMotionDone());
  EXPECT_FALSE(early.IsLayoutVisible(0));
  EXPECT_EQ(pool_.FindIdle(3), &pool_.Window(3, 1));
}

TEST_F(AdvEffectTest, AWindowAPortraitLetsGoOfEarlyIsIdleAgain) {
  BuildDemo();
  AdvPortrait portrait;
  portrait.Init();
  const auto started = [](CAdvEffectUi* w) {
    w->Update(1.0f);
    w->Animate();
    return !w->IsMotionDone();
  };
  // Far more early detaches than a kind has copies: a placement, a detach
  // and a replacement by another window each let the old one go.
  for (int round = 0; round < 3 * AdvEffectPool::kCopies; ++round) {
    CAdvEffectUi* w = pool_.FindIdle(3);
    ASSERT_NE(w, nullptr) << "round " << round;
    portrait.AttachWindow(w);
    ASSERT_TRUE(started(w));
    switch (round % 3) {
      case 0: portrait.PlaceAtSlot(1, 0, 0); break;
      case 1: portrait.AttachWindow(nullptr); break;
      default: {
        CAdvEffectUi* other = pool_.FindIdle(0);
        ASSERT_NE(other, nullptr);
        portrait.AttachWindow(other);
        EXPECT_TRUE(started(other)) << "the new window plays";
        portrait.AttachWindow(nullptr);
        break;
      }
    }
    EXPECT_TRUE(w->IsMotionDone()) << "round " << round;
    EXPECT_FALSE(w->IsLayoutVisible(0));
  }
  // Attached again, the same window plays on.
  CAdvEffectUi* w = pool_.FindIdle(3);
  portrait.AttachWindow(w);
  ASSERT_TRUE(started(w));
  portrait.AttachWindow(w);
  EXPECT_TRUE(started(w));
  portrait.Release();
}

TEST_F(AdvEffectTest, TheThirdKindPlaysItsMotionTwiceAsFast) {
  BuildDemo();
  for (float step : {1.0f, 2.0f}) {
    SetFrameStep(step);
    CAdvEffectUi& slow = pool_.Window(0, 0);
    CAdvEffectUi& fast = pool_.Window(2, 0);
    slow.PlayOn();
    fast.PlayOn();
    const int slowFrames = FramesUntilDone(slow), fastFrames = FramesUntilDone(fast);
    ASSERT_GT(fastFrames, 0);
    // Both "ON" motions are 30 frames long and play at speed 2; the slow
    // kind advances by half the frame time, so it takes twice the updates.
    EXPECT_NEAR(slowFrames, 2 * fastFrames, 2) << step;
    EXPECT_LT(fastFrames, slowFrames) << step;
  }
}

TEST_F(AdvEffectTest, MissingOccurrencesAndAMissingEntryLoadNothing) {
  // A kind written once: copies 1-3 have no model occurrence.
  std::string once = DemoLayout(0);
  once.replace(once.find("models 4"), 8, "models 1");
  Build({once});
  const auto loaded = [](const CAdvEffectUi& w) {
    const ModelObject* m = w.GetLayoutModel(0);
    return m && m->IsLoaded();
  };
  EXPECT_TRUE(loaded(pool_.Window(0, 0)));
  for (int c = 1; c < AdvEffectPool::kCopies; ++c) {
    EXPECT_FALSE(loaded(pool_.Window(0, c))) << c;
    EXPECT_EQ(pool_.Window(0, c).GetMotionEntry(0)->motion, nullptr) << c;
  }
  EXPECT_FALSE(loaded(pool_.Window(5, 0)));  // a kind the cat lacks

  AssetDirectoryInit();
  EXPECT_FALSE(pool_.Request());
  AssetDirectoryRelease();
}

}  // namespace
