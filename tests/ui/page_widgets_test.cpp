/*
 * Drives the page arrows and a message window through a whole life: hidden, opening, looping,
 * closing and hidden again. The fixture publishes three demo archives, loads the common and setup
 * assets from them and lets the loader finish before a test touches a widget. The arrows are
 * stepped with Update and judged by their state and the hash of the playing motion's name. The
 * window is stepped with Tick and drawn after each step, so that a counting sink shows in which
 * motion its text appears.
 */
#include "ui/page_widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/name_hash.h"
#include "ui/demo_ui_data.h"
#include "ui/text_sink.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui_data.h"

namespace {

class PageWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    UiGroupSetup();
    // A missing archive fails here by name; a fatal failure in SetUp keeps the test body from
    // running, though TearDown still runs.
    for (const char* file : {"common.cat", "setup.cat", "comtex.cat"}) ASSERT_FALSE(demo_ui::Archive(file).empty());
    data.Add("UI", "COMMON", "ui/common.cat", demo_ui::Archive("common.cat"));
    data.Add("UI", "COMTEX", "ui/comtex.cat", demo_ui::Archive("comtex.cat"));
    data.Add("UI", "SETUP", "ui/setup.cat", demo_ui::Archive("setup.cat"));
    ASSERT_TRUE(data.Publish());
    LoadCommonUiAssets();
    LoadSetupUiAsset();
    ASSERT_TRUE(WaitLoaderIdle());
    SetupUiCamera();
    UpdateUiCamera();
  }
  void TearDown() override {
    ReleaseUiCamera();
    WaitLoaderIdle();
    UiGroupTeardown();
  }
  // Updates until the state is `state` (at most `limit` calls); the calls made.
  static int UpdateUntil(CPageYazirusi& a, int state, int limit = 200) {
    int n = 0;
    // The state is tested before each update, so arrows already in the wanted state give 0. A
    // result below the limit proves the state was reached, which is why callers compare with the
    // limit.
    while (a.GetState() != state && n < limit) {
      a.Update(1.0f);
      ++n;
    }
    return n;
  }

  RecordingDevice device;
  UiDataRoot data;
};

TEST_F(PageWidgetsTest, ArrowsOpenLoopFlashAndClose) {
  CPageYazirusi arrows;
  arrows.Init();
  arrows.Load();
  ASSERT_EQ(arrows.GetLayoutCount(), 1);
  arrows.Close();
  EXPECT_EQ(arrows.GetState(), CPageYazirusi::kHidden) << "closing hidden arrows does nothing";

  ASSERT_TRUE(arrows.In());
  EXPECT_EQ(arrows.GetPlayingName(), NameHash("SETUP_PAGE_YAZI_IN"));
  EXPECT_FALSE(arrows.In()) << "only from hidden";
  EXPECT_EQ(arrows.GetState(), CPageYazirusi::kOpening);
  const int opening = UpdateUntil(arrows, CPageYazirusi::kLooping);
  EXPECT_GT(opening, 5) << "the opening motion plays out first";
  EXPECT_LT(opening, 200);
  EXPECT_TRUE(arrows.IsLayoutVisible(0));
  EXPECT_EQ(arrows.GetPlayingName(), NameHash("SETUP_PAGE_YAZI_LP"));
  EXPECT_EQ(UpdateUntil(arrows, CPageYazirusi::kHidden, 300), 300) << "the loop does not end";

  // The right flash has no YAZI in its name, unlike the left one. The comparison is by hash of the
  // whole name, so the two cannot be built from one pattern.
  const struct {
    bool left;
    const char* motion;
  } flashes[] = {{true, "SETUP_PAGE_YAZI_LEFT_ON"}, {false, "SETUP_PAGE_RIGHT_ON"}};
  for (const auto& f : flashes) {
    ASSERT_TRUE(arrows.Flash(f.left));
    EXPECT_EQ(arrows.GetState(), CPageYazirusi::kFlashing);
    EXPECT_EQ(arrows.GetPlayingName(), NameHash(f.motion)) << f.motion;
    EXPECT_LT(UpdateUntil(arrows, CPageYazirusi::kLooping), 200) << f.motion;
    EXPECT_EQ(arrows.GetPlayingName(), NameHash("SETUP_PAGE_YAZI_LP"));
  }

  arrows.Close();
  EXPECT_EQ(arrows.GetState(), CPageYazirusi::kClosing);
  EXPECT_EQ(arrows.GetPlayingName(), NameHash("SETUP_PAGE_YAZI_OUT"));
  EXPECT_LT(UpdateUntil(arrows, CPageYazirusi::kHidden), 200);

  // A flash while hidden shows the arrows again.
  ASSERT_TRUE(arrows.Flash(false));
  EXPECT_EQ(arrows.GetState(), CPageYazirusi::kFlashing);
  EXPECT_LT(UpdateUntil(arrows, CPageYazirusi::kLooping), 200);
  arrows.Release();
}

TEST_F(PageWidgetsTest, MessageWindowShowsItsTextOnlyWhileItLoops) {
  layout_test::CountingTextSink sink;
  CComMessageWindow w;
  w.Init();
  EXPECT_STREQ(w.GetText(), "none");
  EXPECT_FALSE(w.Close()) << "not shown";
  w.LoadDefault();
  ASSERT_EQ(w.GetLayoutCount(), 1);
  ASSERT_EQ(w.Background().GetLayoutCount(), 1);
  // Of 300 characters 254 stay: too long a text is cut, not refused.
  const std::string longText(300, 'a');
  w.SetText(longText.c_str());
  EXPECT_EQ(std::string(w.GetText()), longText.substr(0, 254));
  w.SetText("Bought.");

  w.Open();
  EXPECT_TRUE(w.IsShown());
  EXPECT_TRUE(w.IsMotion(kUiMotionIn));
  EXPECT_TRUE(w.Background().IsShown());
  std::vector<int> motions;
  std::vector<int> draws;
  for (int i = 0; i < 200 && !w.IsMotion(kUiMotionLoop); ++i) {
    w.Tick();
    sink.draws = 0;
    w.DrawWindow();
    motions.push_back(w.GetCurrentMotion());
    draws.push_back(sink.draws);
  }
  ASSERT_TRUE(w.IsMotion(kUiMotionLoop));
  // The loop above stops once LOOP is current, so the last recorded frame is a LOOP frame and the
  // earlier ones are not. Both sides of the rule are therefore checked: no draws before LOOP, some
  // in it.
  for (std::size_t i = 0; i < motions.size(); ++i)
    EXPECT_EQ(draws[i] > 0, motions[i] == kUiMotionLoop) << "frame " << i;
  w.Open();  // ignored while shown
  EXPECT_TRUE(w.IsMotion(kUiMotionLoop));

  ASSERT_TRUE(w.Close());
  EXPECT_FALSE(w.Close()) << "already closing";
  EXPECT_FALSE(w.Background().IsShown()) << "the background goes at once";
  int frames = 0;
  // Drawing comes before the tick here, so the very first closing frame is checked too.
  for (; frames < 200 && w.IsShown(); ++frames) {
    sink.draws = 0;
    w.DrawWindow();
    EXPECT_EQ(sink.draws, 0) << "no text while closing";
    w.Tick();
  }
  EXPECT_FALSE(w.IsShown());
  EXPECT_GT(frames, 5);

  // Closed right after it opened: OUT plays at once.
  w.Open();
  ASSERT_TRUE(w.IsMotion(kUiMotionIn));
  ASSERT_TRUE(w.Close());
  EXPECT_TRUE(w.IsMotion(kUiMotionOut));
  w.Release();
  EXPECT_FALSE(w.IsShown());
}

}  // namespace
