// The adventure window set on the recording device with the demo data's
// adventure layouts loaded as the load queue would, the sound engine on its
// offline mixer and a small counted font: binding and releasing every
// window, the reveal interval from the text speed, a message with its read
// mark, the reading modes and their indicator with its sound, hiding and
// showing the message window, the backstage title, and nothing drawn before
// the windows are made visible.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adv/adv_window_set.h"
#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "core/timer.h"
#include "gamedata/runtime_area.h"
#include "gamedata/system_record.h"
#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "graphics/ctexture.h"
#include "graphics/font_fixture.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/font_asset.h"
#include "lib/layout_writer.h"
#include "sound/sound_engine.h"
#include "sound/sound_fixture.h"
#include "system/csystem.h"

namespace {

// The trigger bit these tests give HandleInput to answer a page that does not end by itself.
constexpr std::uint32_t kConfirm = 0x400;

// Reads a layout source below the folder named by the environment variable, or below the working
// directory when it is unset. A file that cannot be opened fails the test but still returns, as an
// empty string.
std::string DemoLayout(const std::string& file) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/data_src/ui/layouts/" + file);
  EXPECT_TRUE(in) << file;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compiles each layout source and adds it, with what the source refers to, to one archive. The
// order of the list is the order in which the layouts go in.
Bytes BuildCat(const std::vector<std::string>& files) {
  CatWriter cat;
  for (const std::string& file : files) {
    const tools::LayoutSource source = tools::ParseLayoutSource(DemoLayout(file), file);
    tools::AddLayoutToCat(cat, tools::WriteLayout(source, tools::kIpaGothicPath), source);
  }
  return cat.Build();
}

// Stands in for the real text drawing and counts characters at four vertices each. The count runs
// on over all draws and is not reset, and icons are left out of it.
class GlyphCounter final : public TextDrawSink {
 public:
  void DrawGlyphQuads(const DeviceTexture*, const Vertex36*, int n) override { glyphs += n / 4; }
  void DrawIcon(const DeviceTexture*, const Vertex36*) override {}
  int glyphs = 0;
};

// Brings up sound, heap, recording device, font and system data before the window set is built,
// because Build relies on all of them. The archives are built once and shared by every test, while
// the window set is made anew for each.
class AdvWindowSetTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // The heap may already be up from elsewhere in the process; it is released in TearDown only if
    // this fixture created it.
    ownsHeap_ = !CMemory::HeapReady();
    if (ownsHeap_) {
      ASSERT_TRUE(CMemory::HeapInit());
      ASSERT_TRUE(MemoryInit());
    }
    // The backend has to be chosen before the device is created, since creation is what reads the
    // choice.
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    ASSERT_EQ(CreateRenderDevice(), 0);
    BuildTestFont(ProportionalFont());
    ReleaseFontTextures();
    GetFontGlyphTextures().Allocate("pages", 1);
    GetFontGlyphTextures().SetEntrySource(&page_, 0);
    // The sink is a member of this fixture, so TearDown takes it out again before the object goes
    // away.
    SetTextDrawSink(&glyphs_);
    SetFrameStep(1.0f);
    ResetSystemArea();
    ClearRunTimeArea();
    // The system bank with the reading modes' sound as its only cue.
    WaveDesc w;
    w.rate = 48000;
    // At 48000 samples a second, 24000 samples make half a second of sound.
    w.samples.assign(24000, 0.25f);
    Load(1, "SYSTEM", BuildAcb(BuildSoundBank({{"sys_auto_skip", 0, 0, 100.0f, 0.0f, false}}), BuildWaveBank({w})));
    // Static, so the layouts are compiled for the first test alone; the fixture keeps pointers to
    // these bytes, which outlive it.
    static const Bytes adv = BuildCat({"adv_talk.layout", "adv_name.layout", "adv_cur.layout", "adv_sframe.layout",
                                       "adv_auto.layout", "adv_bg_win.layout", "adv_live.layout", "adv_log.layout",
                                       "adv_log_sl.layout", "adv_log_up.layout", "adv_log_down.layout",
                                       "adv_bg.layout"});
    static const Bytes effects = [] {
      std::vector<std::string> files;
      for (int k = 0; k < AdvEffectPool::kKinds; ++k) files.push_back("adv_eff_0" + std::to_string(k) + ".layout");
      // The loop writes a 0 before every number, which turns kind 10 into adv_eff_010.layout, so
      // that entry gets its proper name here.
      files[10] = "adv_eff_10.layout";
      return BuildCat(files);
    }();
    adv_ = &adv;
    effects_ = &effects;
    Build();
  }
  void TearDown() override {
    // The windows let go of their textures and memory while the device and the heap still exist;
    // the rest then comes down roughly in the reverse order of SetUp.
    set_.Teardown();
    SetTextDrawSink(nullptr);
    ReleaseFontTextures();
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    if (ownsHeap_) {
      MemoryMapRelease();
      CMemory::HeapRelease();
    }
    SoundTest::TearDown();
  }
  // Init, the two cats as the load queue leaves them, Bind.
  void Build() {
    set_.Init();
    ASSERT_TRUE(CatLoadFromMemory("adv.cat", set_.GetCat(), GetMemoryAreaManager().GetArea(AdvWindowSet::kAreaName),
                                  adv_->data(), adv_->size()));
    ASSERT_TRUE(CatLoadFromMemory("adveff.cat", set_.Effects().GetCat(),
                                  GetMemoryAreaManager().GetArea(AdvEffectPool::kAreaName), effects_->data(),
                                  effects_->size()));
    // Bind looks for the layouts in the two archives, so both must be in memory by now.
    set_.Bind();
  }
  // One frame; the input step only when an answer is asked for.
  void Frame(std::uint32_t trigger = 0, int* answer = nullptr) {
    // Input comes last, so an answer is judged on the state that this frame's update and animation
    // have produced.
    set_.Update(GetFrameStep());
    set_.Animate(nullptr);
    if (answer) *answer = set_.HandleInput(trigger);
  }
  // Runs a frame before the first test of the condition, so the result is at least 1 even when it
  // already held. A result of -1 means the limit was reached, which callers check with a
  // greater-than-0 assertion.
  template <typename F>
  int FramesUntil(F done, int limit = 400) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (done()) return n;
    }
    return -1;
  }
  // With the default row and id of -1 the message has no place in the read marks and counts as
  // unread.
  static AdvMessage Message(const char* text, int row = -1, int id = -1) {
    AdvMessage m;
    m.text = text;
    m.plate = 0;
    m.speaker = "Vasl";
    m.voice = "v_001";
    m.readRow = row;
    m.messageId = id;
    return m;
  }

  bool ownsHeap_ = false;
  const Bytes* adv_ = nullptr;
  const Bytes* effects_ = nullptr;
  DeviceTexture page_;
  GlyphCounter glyphs_;
  AdvWindowSet set_;
};

TEST_F(AdvWindowSetTest, BindLoadsEveryWindowAndTeardownReleasesThem) {
  // The pointers stay usable after Teardown because the windows are part of the set itself; what
  // is released is their layouts.
  const CMenuBaseUi* windows[] = {
      &set_.Talk(),    &set_.ModeIndicator(), &set_.LocationName(),         &set_.Backstage(),
      &set_.BackLog(), &set_.Background(),    &set_.Effects().Window(10, 3)};
  for (const CMenuBaseUi* w : windows) ASSERT_NE(w->GetLayoutModel(0), nullptr);
  EXPECT_GE(set_.BackLog().RowJoint(2), 0);
  set_.Teardown();
  for (const CMenuBaseUi* w : windows) EXPECT_EQ(w->GetLayoutCount(), 0);
  EXPECT_FALSE(CatIsLoaded(set_.GetCat()));
  // Without the directory entry nothing is queued.
  set_.Init();
  // A freshly initialised directory has no entries, so the request is refused and the loader stays
  // idle.
  AssetDirectoryInit();
  EXPECT_FALSE(set_.RequestLoad());
  EXPECT_TRUE(LoaderIdle());
  AssetDirectoryRelease();
  // The set is bound again after the refused request, so TearDown meets the same state as after
  // the other tests.
  Build();
}

TEST_F(AdvWindowSetTest, TheRevealIntervalFollowsTheTextSpeed) {
  // The frames for one character halve with each step of speed: 8, 4, 2.
  const struct { int speed, framesPerChar; } cases[] = {{0, 8}, {1, 4}, {2, 2}};
  for (const auto& c : cases) {
    set_.Teardown();
    // The speed is changed while the set is down, so that Build takes up the new value.
    SetTextSpeed(c.speed);
    Build();
    set_.ShowMessage(Message("abc"));
    Frame();  // presented
    int frames = 0;
    // Counting starts after the frame that presents the message, so the result is the wait for the
    // first character alone. The limit of 50 keeps a reveal that does not move from hanging the
    // test.
    while (set_.Talk().GetRevealedCount() < 1 && frames < 50) {
      Frame();
      ++frames;
    }
    EXPECT_EQ(frames, c.framesPerChar) << c.speed;
  }
}

TEST_F(AdvWindowSetTest, AMessageCarriesItsReadMarkAndWhatTheBackLogNeeds) {
  // Marks one line, row 3 id 5, as read. Its neighbour 6 stays unread, and an id or row of -1, id
  // 160 and row 250 count as unread instead of reaching outside the marks.
  MarkLineRead(3, 5);
  const struct {
    int row, id;
    bool read;
  } cases[] = {{3, 5, true}, {3, 6, false}, {3, -1, false}, {3, 160, false}, {-1, 5, false}, {250, 5, false}};
  set_.SetSkipReadMode(true);
  for (const auto& c : cases) {
    set_.ShowMessage(Message("ab", c.row, c.id));
    ASSERT_GT(FramesUntil([&] { return set_.Talk().IsLoopMotion(); }), 0);
    EXPECT_STREQ(set_.GetShownText(), "ab");
    EXPECT_STREQ(set_.GetSpeakerName(), "Vasl");
    EXPECT_STREQ(set_.Talk().GetVoiceName(), "v_001");
    // Skip-read ends a read page without input, within two frames.
    int answer = -1;
    // Stops at the first answer of 0, so the value left tells whether the page ended by itself.
    for (int i = 0; i < 3 && answer != 0; ++i) Frame(0, &answer);
    EXPECT_EQ(answer == 0, c.read) << c.row << "/" << c.id;
    // An unread page is still waiting here and is confirmed by hand, so that the next case starts
    // with no page open.
    for (int i = 0; i < 30 && answer != 0; ++i) Frame(kConfirm, &answer);
    ASSERT_EQ(answer, 0);
  }
}

TEST_F(AdvWindowSetTest, ReadingModesAreStoredAndTheIndicatorShowsThemWithItsSound) {
  // Each setter is paired with the stored byte it must change: auto 0, skip 1, skip-read 2.
  // Turning the mode off again has to clear the same byte.
  const struct {
    void (AdvWindowSet::*set)(bool);
    int byte;
  } modes[] = {{&AdvWindowSet::SetAutoMode, 0}, {&AdvWindowSet::SetSkipMode, 1}, {&AdvWindowSet::SetSkipReadMode, 2}};
  for (const auto& m : modes) {
    (set_.*m.set)(true);
    EXPECT_EQ(GetAdvModeByte(m.byte), 1) << m.byte;
    (set_.*m.set)(false);
    EXPECT_EQ(GetAdvModeByte(m.byte), 0) << m.byte;
  }
  // The picture numbers do not follow the order of the mode bytes: skip shows picture 3 and
  // skip-read picture 2.
  const struct {
    void (AdvWindowSet::*show)();
    int picture;
  } indicators[] = {{&AdvWindowSet::ShowAutoIndicator, 0},
                    {&AdvWindowSet::ShowSkipIndicator, 3},
                    {&AdvWindowSet::ShowSkipReadIndicator, 2}};
  for (const auto& i : indicators) {
    (set_.*i.show)();
    // The engine is updated between the request and the question, so that the cue has been taken
    // up; its id is bank 1, cue 0, the one loaded in SetUp.
    SoundEngineUpdate();
    EXPECT_TRUE(IsCuePlaying(MakeSoundCueId(1, 0))) << i.picture;
    EXPECT_TRUE(set_.ModeIndicator().IsInOrLoop());
    const AdvPictureSets& p = set_.ModeIndicator().Pictures();
    // The window's own set must hold the very texture of the loaded set, so the two are compared
    // by handle and not by content.
    EXPECT_EQ(p.Own().GetTexture(0), p.Loaded()->GetTexture(i.picture)) << i.picture;
    set_.CloseModeIndicator();
    EXPECT_FALSE(set_.ModeIndicator().IsInOrLoop());
    // The cue has to run out before the next round, or the next check would pass on this round's
    // sound.
    RenderRms(1.0f);
    SoundEngineUpdate();
  }
}

TEST_F(AdvWindowSetTest, HidingTheMessageWindowKeepsItsPageAndCursor) {
  set_.ShowMessage(Message("ab"));
  ASSERT_GT(FramesUntil([&] { return set_.Talk().IsLoopMotion(); }), 0);
  ASSERT_GT(FramesUntil([&] { return set_.Talk().Cursor().IsLoopMotion(); }), 0);  // the whole text
  set_.HideMessage();
  // Hidden and not shown are separate states: a hidden message can be brought back, while a closed
  // one is merely not shown.
  EXPECT_TRUE(set_.IsMessageHidden());
  EXPECT_FALSE(set_.IsMessageShown());
  EXPECT_FALSE(set_.Talk().Cursor().IsInOrLoop());
  // The closing motion is allowed to finish first, so that the window is brought back from fully
  // hidden and not from halfway.
  ASSERT_GT(FramesUntil([&] { return set_.Talk().IsMotionDone(); }), 0);
  set_.ShowMessageAgain();
  EXPECT_FALSE(set_.IsMessageHidden());
  EXPECT_TRUE(set_.IsMessageShown());
  EXPECT_TRUE(set_.Talk().Cursor().IsInOrLoop());
  EXPECT_STREQ(set_.GetShownText(), "ab");
  // Without a hide before it, showing again changes nothing.
  set_.CloseMessage();
  ASSERT_GT(FramesUntil([&] { return set_.Talk().IsMotionDone(); }), 0);
  set_.ShowMessageAgain();
  EXPECT_FALSE(set_.IsMessageShown());
}

TEST_F(AdvWindowSetTest, ABackstageTitleIsNotReplacedWhileShown) {
  set_.ShowBackstageTitle("first");
  ASSERT_TRUE(set_.Backstage().IsInOrLoop());
  Frame();
  Frame();
  // While the title is opening or looping a new one is ignored: neither the text nor the running
  // motion changes. Closing lifts this at once, without a frame in between.
  set_.ShowBackstageTitle("second");
  EXPECT_STREQ(set_.Backstage().GetText(), "first");
  EXPECT_EQ(set_.Backstage().GetCurrentMotion(), 0);
  set_.CloseBackstage();
  set_.ShowBackstageTitle("second");
  EXPECT_STREQ(set_.Backstage().GetText(), "second");
}

TEST_F(AdvWindowSetTest, NothingIsDrawnBeforeTheWindowsAreMadeVisible) {
  set_.ShowMessage(Message("AB"));
  set_.ShowLocationName("BA", 1);
  // Both windows are fully open before the first draw, so the count of 0 comes from the visibility
  // switch and not from windows still opening.
  ASSERT_GT(FramesUntil([&] { return set_.Talk().IsLoopMotion() && set_.LocationName().IsLoopMotion(); }), 0);
  set_.DrawBackground();
  set_.DrawWindows();
  EXPECT_EQ(glyphs_.glyphs, 0);
  set_.SetWindowsVisible(true);
  set_.DrawBackground();
  set_.DrawWindows();
  // Two characters from each text make the 4; it is a lower bound because the speaker's name may
  // be drawn and counted as well.
  EXPECT_GE(glyphs_.glyphs, 4);  // the message's and the place's characters
}

TEST_F(AdvWindowSetTest, EffectWindowsAndTheBackground) {
  for (int c = 0; c < AdvEffectPool::kCopies; ++c) {
    CAdvEffectUi* w = set_.FindIdleEffectWindow(3);
    ASSERT_NE(w, nullptr);
    // Playing makes the window busy, so the next search has to find another copy. Once all copies
    // of kind 3 are playing the search gives null, while other kinds are unaffected.
    w->PlayOn();
  }
  EXPECT_EQ(set_.FindIdleEffectWindow(3), nullptr);
  EXPECT_EQ(set_.FindIdleEffectWindow(10), &set_.Effects().Window(10, 0));
  // Kinds run from 0 to 10; a number outside that range gives null and does not index the pool.
  EXPECT_EQ(set_.FindIdleEffectWindow(11), nullptr);
  EXPECT_EQ(set_.FindIdleEffectWindow(-1), nullptr);

  // A picture that is merely initialised is enough here, since the test looks at the scrolling and
  // visibility flags and not at pixels. The test releases it itself.
  AdvPicture picture;
  picture.Init();
  set_.ShowBackground(picture, true);
  EXPECT_TRUE(set_.Background().IsScrolling());
  EXPECT_TRUE(set_.Background().GetRestartFlag(0));
  set_.SetBackgroundVisible(false);
  EXPECT_FALSE(set_.Background().IsLayoutVisible(0));
  picture.Release();
}

}  // namespace
