// The adventure message window and its small windows on the layouts the demo
// data ships (data_src/ui/layouts/adv_*.layout, written with the layout
// writer), on the recording device: the reveal at each text speed and frame
// step, the page's end by confirm, skip, skip-read and auto, hiding and
// showing again, the pictures the plate, indicator and location windows
// show, and cut-down layouts and cats for what may be missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "adv/adv_talk_ui.h"
#include "adv/adv_windows.h"
#include "asset/cat_archive.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "core/timer.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/font_asset.h"
#include "lib/layout_writer.h"
#include "support/log_capture.h"
#include "system/csystem.h"

namespace {

constexpr std::uint32_t kConfirm = 0x400;
const std::string kRed = std::string("\x07") + "cff0000ff";

std::string DemoLayout(const char* file) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/data_src/ui/layouts/" + file);
  EXPECT_TRUE(in) << file;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Without(std::string text, const std::string& line) {
  const auto at = text.find(line);
  EXPECT_NE(at, std::string::npos) << line;
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at + 1);
  return text;
}

const char* const kDemoFiles[] = {"adv_talk.layout", "adv_name.layout",   "adv_cur.layout", "adv_sframe.layout",
                                  "adv_auto.layout", "adv_bg_win.layout", "adv_live.layout"};

// A cat of layout sources; `withTextures` false leaves the texture entries out.
Bytes BuildCat(const std::vector<std::string>& sources, bool withTextures = true) {
  CatWriter cat;
  for (const std::string& text : sources) {
    const tools::LayoutSource source = tools::ParseLayoutSource(text, "test");
    const tools::LayoutFiles files = tools::WriteLayout(source, tools::kIpaGothicPath);
    if (withTextures) {
      tools::AddLayoutToCat(cat, files, source);
      continue;
    }
    cat.Add(kCatModels, source.name, files.model);
    for (const auto& [name, bytes] : files.motions) cat.Add(kCatMotions, name, bytes);
    for (const auto& [name, bytes] : files.materials) cat.Add(kCatRawData, name, bytes);
  }
  return cat.Build();
}

std::vector<std::string> DemoSources() {
  std::vector<std::string> out;
  for (const char* f : kDemoFiles) out.push_back(DemoLayout(f));
  return out;
}

class AdvWindowTest : public ::testing::Test {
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
    ASSERT_TRUE(pool_.MakeBuffDefault(3));
    cat_ = LoadCat("ADV", DemoSources());
    ASSERT_NE(cat_, nullptr);
    SetFrameStep(1.0f);
    talk_.Init();
    talk_.Load(cat_, "TALK");
  }
  void TearDown() override {
    talk_.Release();
    SetFrameStep(1.0f);
    pool_.ReleaseAll();
    for (const std::string& area : areas_) GetMemoryAreaManager().DestroyArea(area.c_str());
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    if (ownsHeap_) {
      MemoryMapRelease();
      CMemory::HeapRelease();
    }
  }
  // Each cat in an area of its own.
  CatSlot* LoadCat(const char* name, const std::vector<std::string>& sources, bool withTextures = true) {
    images_.push_back(BuildCat(sources, withTextures));
    areas_.push_back(std::string("ADV_TEST_") + name);
    MemoryArea* area = GetMemoryAreaManager().GetArea(areas_.back().c_str());
    CatSlot* slot = pool_.GetCat(name);
    if (!slot || !CatLoadFromMemory("adv_test.cat", slot, area, images_.back().data(), images_.back().size()) ||
        !CatBindUiModels(slot))
      return nullptr;
    return slot;
  }
  // One frame of the window set: update, animate.
  void Frame(CMenuBaseUi& w) {
    w.Update(GetFrameStep());
    w.Animate();
  }
  int FramesUntil(CMenuBaseUi& w, const std::function<bool()>& done, int limit = 400) {
    for (int n = 1; n <= limit; ++n) {
      Frame(w);
      if (done()) return n;
    }
    return -1;
  }
  // Presents `text` and runs until the window is fully open, with the reveal
  // held back by a long interval.
  void OpenWith(const std::string& text) {
    talk_.SetRevealInterval(1000.0f);
    talk_.QueueText(text.c_str());
    ASSERT_GT(FramesUntil(talk_, [&] { return talk_.IsLoopMotion(); }), 0);
  }
  // Shows the whole text and runs until the cursor loops.
  void Complete() {
    talk_.StopReveal();
    talk_.Cursor().In();
    ASSERT_GT(FramesUntil(talk_, [&] { return talk_.Cursor().IsLoopMotion(); }), 0);
  }

  bool ownsHeap_ = false;
  std::vector<Bytes> images_;
  std::vector<std::string> areas_;
  CCatAsset pool_;
  CatSlot* cat_ = nullptr;
  CAdvTalkUi talk_;
};

TEST_F(AdvWindowTest, TheDemoLayoutsCarryTheJointsAndMotionsTheWindowsUse) {
  EXPECT_GE(talk_.TextAnchor().joint, 0);
  EXPECT_GE(talk_.PlateJoint(), 0);
  EXPECT_GE(talk_.CursorJoint(), 0);
  for (CMenuBaseUi* w : {static_cast<CMenuBaseUi*>(&talk_), static_cast<CMenuBaseUi*>(&talk_.Plate()),
                         static_cast<CMenuBaseUi*>(&talk_.Cursor()), static_cast<CMenuBaseUi*>(&talk_.Frame())}) {
    ASSERT_NE(w->GetLayoutModel(0), nullptr);
    for (int id = 0; id < 3; ++id) {
      ASSERT_NE(w->GetMotionEntry(id), nullptr);
      EXPECT_NE(w->GetMotionEntry(id)->motion, nullptr) << id;
      EXPECT_NE(w->GetMotionEntry(id)->material, nullptr) << id;
    }
    EXPECT_EQ(w->GetMotionEntry(3), nullptr);
    EXPECT_EQ(w->GetMotionEntry(-1), nullptr);
    EXPECT_EQ(w->GetMotionEntry(1)->loop, true);
    EXPECT_EQ(w->GetMotionEntry(0)->followUp, 1);
  }
  CAdvGakuyaUi live;
  live.Init();
  live.Load(cat_, "LIVE");
  EXPECT_GE(live.Anchor().joint, 0);
  live.Release();
}

// Frames per character: a character is added when the timer, restarted at
// the interval and lowered by the frame step, goes below 0.
TEST_F(AdvWindowTest, RevealTimingFollowsTheIntervalAndTheFrameStep) {
  struct Case {
    float interval, step;
    int framesPerChar;
  } const cases[] = {
      {7, 1, 8}, {7, 2, 4}, {7, 3, 3},  // text speed 0
      {3, 1, 4}, {3, 2, 2}, {3, 3, 2},  // text speed 1
      {0, 1, 2}, {0, 2, 1}, {0, 3, 1},  // text speed 2: interval 0 is 1 frame
  };
  for (const Case& c : cases) {
    CAdvTalkUi w;
    w.Init();
    w.Load(cat_, "TALK");
    SetFrameStep(c.step);
    w.SetRevealInterval(c.interval);
    w.QueueText(
        "ab\x82\xa0"
        "c");
    Frame(w);  // presented; the reveal starts on the next frame
    ASSERT_EQ(w.GetTotalCount(), 4);
    for (int ch = 1; ch <= 4; ++ch) {
      for (int f = 1; f < c.framesPerChar; ++f) Frame(w);
      EXPECT_EQ(w.GetRevealedCount(), ch - 1) << c.interval << "/" << c.step << " char " << ch;
      EXPECT_FALSE(w.Cursor().IsPlaying());
      Frame(w);
      EXPECT_EQ(w.GetRevealedCount(), ch) << c.interval << "/" << c.step << " char " << ch;
    }
    EXPECT_TRUE(w.Cursor().IsPlaying());  // opened with the last character
    EXPECT_LT(w.GetRevealTimer(), 0.0f);
    w.Release();
  }
  // A message without a visible character opens the cursor at the first expiry.
  SetFrameStep(1.0f);
  talk_.SetRevealInterval(3);
  talk_.QueueText(("\n" + kRed + "\n").c_str());
  Frame(talk_);
  for (int f = 1; f < 4; ++f) Frame(talk_);
  EXPECT_FALSE(talk_.Cursor().IsPlaying());
  Frame(talk_);
  EXPECT_TRUE(talk_.Cursor().IsPlaying());
  // A paused reveal does not move.
  talk_.QueueText("abc");
  Frame(talk_);
  talk_.SetRevealPaused(true);
  for (int f = 0; f < 20; ++f) Frame(talk_);
  EXPECT_EQ(talk_.GetRevealedCount(), 0);
}

TEST_F(AdvWindowTest, TheRevealedPrefixKeepsTheEscapesBeforeItsCharacters) {
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1};
  talk_.QueueColour(colour);
  talk_.SetRevealInterval(0);
  talk_.QueueText(("a" + kRed + "bc").c_str());
  Frame(talk_);
  EXPECT_FLOAT_EQ(talk_.GetColour()[2], 0.75f);
  char buffer[304];
  EXPECT_STREQ(talk_.GetDrawnText(buffer, sizeof buffer), "");
  for (int f = 0; f < 4; ++f) Frame(talk_);
  EXPECT_EQ(talk_.GetRevealedCount(), 2);
  EXPECT_EQ(std::string(talk_.GetDrawnText(buffer, sizeof buffer)), "a" + kRed + "b");
  talk_.StopReveal();
  EXPECT_EQ(std::string(talk_.GetDrawnText(buffer, sizeof buffer)), "a" + kRed + "bc");
}

TEST_F(AdvWindowTest, ConfirmShowsTheWholeTextThenASecondConfirmEndsThePage) {
  talk_.QueueText("confirm me");
  Frame(talk_);
  EXPECT_EQ(talk_.HandleInput(kConfirm), -1);  // still opening: ignored
  EXPECT_GE(talk_.GetRevealTimer(), 0.0f);
  OpenWith("confirm me");
  EXPECT_EQ(talk_.HandleInput(0), -1);
  EXPECT_GE(talk_.GetRevealTimer(), 0.0f);
  EXPECT_EQ(talk_.HandleInput(kConfirm), -1);
  EXPECT_LT(talk_.GetRevealTimer(), 0.0f);
  EXPECT_TRUE(talk_.Cursor().IsPlaying());
  char buffer[304];
  EXPECT_STREQ(talk_.GetDrawnText(buffer, sizeof buffer), "confirm me");
  EXPECT_EQ(talk_.HandleInput(0), -1);
  EXPECT_EQ(talk_.HandleInput(kConfirm), 0);
  EXPECT_TRUE(talk_.Cursor().IsMotion(kUiMotionOut));
  EXPECT_EQ(talk_.HandleInput(kConfirm), -1);  // nothing left to end
}

TEST_F(AdvWindowTest, SkipModesEndThePageOnConsecutiveFramesWithoutInput) {
  struct Case {
    bool skip, skipRead, lineRead;
    bool ends;
  } const cases[] = {
      {true, false, false, true},
      {false, true, true, true},
      {false, true, false, false},  // skip-read passes over read lines only
      {false, false, true, false},
  };
  for (const Case& c : cases) {
    talk_.Release();
    talk_.Init();
    talk_.Load(cat_, "TALK");
    talk_.SetSkipMode(c.skip);
    talk_.SetSkipReadMode(c.skipRead);
    talk_.SetLineRead(c.lineRead);
    OpenWith("skip");
    EXPECT_EQ(talk_.HandleInput(0), -1);
    EXPECT_EQ(talk_.GetRevealTimer() < 0.0f, c.ends);
    EXPECT_EQ(talk_.Cursor().IsPlaying(), c.ends);
    Frame(talk_);
    EXPECT_EQ(talk_.HandleInput(0), c.ends ? 0 : -1) << c.skip << c.skipRead << c.lineRead;
  }
  // A hidden cursor takes no input.
  CAdvCursorUi hidden;
  hidden.Init();
  hidden.Load(cat_, "CUR");
  hidden.SetSkipMode(true);
  EXPECT_EQ(hidden.HandleInput(kConfirm), -1);
  hidden.Release();
}

TEST_F(AdvWindowTest, AutoModeEndsThePageThirtyFramesAfterTheCursorOpened) {
  talk_.SetAutoMode(true);
  talk_.SetVoiceHandle(nullptr);  // no voice: finished
  OpenWith("auto");
  talk_.StopReveal();
  talk_.Cursor().In();
  // While the cursor opens the wait does not grow.
  ASSERT_FALSE(talk_.Cursor().IsLoopMotion());
  EXPECT_EQ(talk_.HandleInput(0), -1);
  EXPECT_EQ(talk_.GetAutoWait(), 0.0f);
  ASSERT_GT(FramesUntil(talk_, [&] { return talk_.Cursor().IsLoopMotion(); }), 0);
  SetFrameStep(2.0f);
  for (int i = 1; i < 15; ++i) {
    EXPECT_EQ(talk_.HandleInput(0), -1) << i;
    EXPECT_FLOAT_EQ(talk_.GetAutoWait(), 2.0f * static_cast<float>(i));
  }
  EXPECT_EQ(talk_.HandleInput(0), 0);
  EXPECT_TRUE(talk_.Cursor().IsMotion(kUiMotionOut));
  talk_.QueueText("next");
  EXPECT_EQ(talk_.GetAutoWait(), 0.0f);
}

TEST_F(AdvWindowTest, HidingWithTheCursorShownBringsItBackOnShowAgain) {
  OpenWith("hide");
  Complete();
  EXPECT_TRUE(talk_.Plate().IsPlaying());
  EXPECT_TRUE(talk_.Frame().IsPlaying());
  talk_.Out();
  EXPECT_FALSE(talk_.IsInOrLoop());
  EXPECT_FALSE(talk_.Cursor().IsInOrLoop());
  EXPECT_FALSE(talk_.Plate().IsInOrLoop());
  EXPECT_FALSE(talk_.Frame().IsInOrLoop());
  ASSERT_GT(FramesUntil(talk_, [&] { return talk_.GetCurrentMotion() == -1; }), 0);
  talk_.ShowAgain();
  EXPECT_TRUE(talk_.IsInOrLoop());
  EXPECT_TRUE(talk_.Cursor().IsInOrLoop());
  EXPECT_TRUE(talk_.Plate().IsInOrLoop());
  // The page then ends as usual.
  ASSERT_GT(FramesUntil(talk_, [&] { return talk_.IsLoopMotion(); }), 0);
  EXPECT_EQ(talk_.HandleInput(kConfirm), 0);
  ASSERT_GT(FramesUntil(talk_, [&] { return talk_.Cursor().GetCurrentMotion() == -1; }), 0);
  // Hidden during the reveal: the cursor stays closed.
  OpenWith("hide again");
  EXPECT_FALSE(talk_.Cursor().IsPlaying());
  talk_.Out();
  talk_.ShowAgain();
  EXPECT_FALSE(talk_.Cursor().IsPlaying());
  // The plate follows the wanted flag while the window is shown.
  talk_.SetPlateWanted(false);
  EXPECT_TRUE(talk_.Plate().IsMotion(kUiMotionOut));
  talk_.SetPlateWanted(true);
  EXPECT_TRUE(talk_.Plate().IsMotion(kUiMotionIn));
}

TEST_F(AdvWindowTest, ThePlateIndicatorAndLocationShowTheirPictures) {
  // The plate: picture 1 for no speaker and for speaker 0, index + 1 after;
  // an index the set does not hold shows picture 1.
  CAdvNameUi& plate = talk_.Plate();
  const CTexture* loaded = plate.Pictures().Loaded();
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetCount(), 4);
  for (int i = 0; i < 4; ++i) ASSERT_NE(loaded->GetTexture(i), nullptr);
  struct PlateCase {
    int index, picture;
  } const plates[] = {{-1, 1}, {0, 1}, {2, 3}, {1, 2}, {3, 1}, {40, 1}};
  for (const PlateCase& c : plates) {
    plate.SetSpeaker(c.index, "x");
    EXPECT_EQ(plate.Pictures().Own().GetTexture(1), loaded->GetTexture(c.picture)) << c.index;
    EXPECT_EQ(plate.Pictures().Own().GetTexture(0), loaded->GetTexture(0));
  }
  // The mode indicator: kinds 0, 1, 2 show pictures 0, 3, 2; others nothing.
  CAdvAutoUi mode;
  mode.Init();
  mode.Load(cat_, "AUTO");
  const CTexture* modes = mode.Pictures().Loaded();
  ASSERT_NE(modes, nullptr);
  struct KindCase {
    int kind, picture;
  } const kinds[] = {{1, 3}, {2, 2}, {0, 0}, {3, 0}, {-1, 0}};
  for (const KindCase& c : kinds) {
    mode.SetVariant(c.kind);
    EXPECT_EQ(mode.Pictures().Own().GetTexture(0), modes->GetTexture(c.picture)) << c.kind;
  }
  EXPECT_EQ(mode.HandleInput(kConfirm), -1);
  mode.Release();
  // The location: kinds 0, 1, 2 show icons 0, 3, 4; a kind above 2 nothing.
  CAdvBgNameUi place;
  place.Init();
  place.Load(cat_, "BG_WIN");
  const CTexture* icons = place.Pictures().Loaded();
  ASSERT_NE(icons, nullptr);
  const KindCase places[] = {{2, 4}, {1, 3}, {5, 3}, {0, 0}};
  for (const KindCase& c : places) {
    place.SetIcon(c.kind);
    EXPECT_EQ(place.Pictures().Own().GetTexture(0), icons->GetTexture(c.picture)) << c.kind;
  }
  for (int i = 1; i < 3; ++i) EXPECT_EQ(place.Pictures().Own().GetTexture(i), icons->GetTexture(i));
  place.Release();
}

TEST_F(AdvWindowTest, TextsAreCutOnCharacterBoundaries) {
  const std::string kanji = "\x82\xa0";
  talk_.QueueText((std::string(299, 'a') + kanji).c_str());
  talk_.QueueSpeaker(1, (std::string(31, 'n') + kanji).c_str());
  talk_.QueueVoiceName((std::string(30, 'v') + kanji).c_str());
  Frame(talk_);
  EXPECT_EQ(std::string(talk_.GetShownText()), std::string(299, 'a'));
  EXPECT_EQ(std::string(talk_.Plate().GetName()), std::string(31, 'n'));
  EXPECT_EQ(talk_.Plate().GetPlateIndex(), 1);
  EXPECT_EQ(std::string(talk_.GetVoiceName()), std::string(30, 'v'));
  // An escape is not split either; a text of 300 bytes is kept whole.
  talk_.QueueText((std::string(295, 'a') + kRed).c_str());
  Frame(talk_);
  EXPECT_EQ(std::string(talk_.GetShownText()), std::string(295, 'a'));
  talk_.QueueText((std::string(290, 'a') + kRed).c_str());
  Frame(talk_);
  EXPECT_EQ(std::string(talk_.GetShownText()), std::string(290, 'a') + kRed);
  talk_.QueueSpeaker(-1, nullptr);
  Frame(talk_);  // nothing queued: the speaker waits for the next text
  talk_.QueueText("x");
  Frame(talk_);
  EXPECT_STREQ(talk_.Plate().GetName(), "");

  CAdvBgNameUi place;
  place.Init();
  place.SetText((std::string(39, 'p') + kanji).c_str());
  EXPECT_EQ(std::string(place.GetText()), std::string(39, 'p'));
  place.SetText(std::string(60, 'q').c_str());
  EXPECT_EQ(std::string(place.GetText()), std::string(40, 'q'));
  CAdvGakuyaUi live;
  live.Init();
  live.Load(cat_, "LIVE");
  live.ShowText(std::string(50, 't').c_str());
  EXPECT_EQ(std::string(live.GetText()), std::string(40, 't'));
  live.Release();
}

// The backstage title opens only through ShowText, at half the speed of the
// other windows.
TEST_F(AdvWindowTest, TheBackstageTitleOpensOnlyByShowTextAtHalfSpeed) {
  AdvInOutWindow plain;
  plain.Init();
  plain.Load(cat_, "LIVE");
  CAdvGakuyaUi live;
  live.Init();
  live.Load(cat_, "LIVE");
  EXPECT_TRUE(live.In());
  EXPECT_EQ(live.GetCurrentMotion(), -1);
  live.ShowText("title");
  ASSERT_TRUE(plain.In());
  const int normal = FramesUntil(plain, [&] { return plain.IsLoopMotion(); });
  const int half = FramesUntil(live, [&] { return live.IsLoopMotion(); });
  ASSERT_GT(normal, 0);
  EXPECT_NEAR(half, 2 * normal, 2);
  EXPECT_TRUE(live.Out());
  EXPECT_TRUE(live.IsMotion(kUiMotionOut));
  live.Release();
  plain.Release();
}

TEST_F(AdvWindowTest, AMissingJointLeavesItsElementUnplacedAndIsLoggedOnce) {
  std::vector<std::string> sources = DemoSources();
  sources[0] = Without(sources[0], "node j_cur_00");
  CatSlot* cut = LoadCat("CUT", sources);
  ASSERT_NE(cut, nullptr);
  LogCapture log;
  CAdvTalkUi w;
  w.Init();
  w.Load(cut, "TALK");
  EXPECT_EQ(w.CursorJoint(), -1);
  EXPECT_GE(w.PlateJoint(), 0);
  EXPECT_TRUE(log.Has(LogLevel::Error, {"TALK", "j_cur_00"}));
  const int logged = log.Count(LogLevel::Error);
  w.SetRevealInterval(0);
  w.QueueText("a");
  for (int f = 0; f < 60; ++f) Frame(w);
  EXPECT_TRUE(w.Cursor().IsPlaying());          // still works as the page's state
  EXPECT_EQ(w.Cursor().GetPosition().x, 0.0f);  // never placed
  EXPECT_NE(w.Plate().GetPosition().x, 0.0f);
  Mat44 view = Mat44Identity(), proj = Mat44Identity();
  w.Draw(view, proj);
  EXPECT_EQ(log.Count(LogLevel::Error), logged);  // said at the load only
  w.Release();
}

TEST_F(AdvWindowTest, WindowsWithoutTheirPictureSetsCopyNothing) {
  CatSlot* bare = LoadCat("BARE", DemoSources(), false);
  ASSERT_NE(bare, nullptr);
  CAdvTalkUi w;
  w.Init();
  w.Load(bare, "TALK");
  EXPECT_EQ(w.Plate().Pictures().Loaded(), nullptr);
  w.Plate().SetSpeaker(2, "nobody");
  EXPECT_EQ(w.Plate().Pictures().Own().GetTexture(1), nullptr);
  CAdvAutoUi mode;
  mode.Init();
  mode.Load(bare, "AUTO");
  mode.SetVariant(1);
  EXPECT_EQ(mode.Pictures().Own().GetTexture(0), nullptr);
  CAdvBgNameUi place;
  place.Init();
  place.Load(bare, "BG_WIN");
  place.SetIcon(2);
  EXPECT_EQ(place.Pictures().Own().GetTexture(0), nullptr);
  place.Release();
  mode.Release();
  w.Release();
  // No layout at all: the window never opens fully and takes no input.
  CAdvTalkUi none;
  none.Init();
  none.Load(bare, "NO_TALK");
  none.QueueText("a");
  for (int f = 0; f < 60; ++f) Frame(none);
  EXPECT_FALSE(none.IsLoopMotion());
  EXPECT_EQ(none.HandleInput(kConfirm), -1);
  none.Release();
}

}  // namespace
