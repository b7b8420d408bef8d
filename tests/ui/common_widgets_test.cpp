/*
 * Checks the shared menu widgets without a running game, by their states, node matrices and
 * counted text draws. The widget tests publish demo archives, wait for the loader and build the
 * common widgets. They then step them as a scene does, an early update followed by the animation
 * that gives the draw its matrices. The scroll bar's range arithmetic is checked on a bare bar
 * without archives. The unlock notices run on a fake record reached through a global pointer, with
 * a pad that holds cross, so their windows close without a player.
 */
#include "ui/common_ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "asset/cat_archive.h"
#include "core/name_hash.h"
#include "gamedata/text_tables.h"
#include "graphics/ctexture.h"
#include "graphics/model_object.h"
#include "ui/demo_ui_data.h"
#include "ui/general_ui.h"
#include "ui/notify_window.h"
#include "ui/text_sink.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_text_utils.h"
#include "lib/gamedata_tables.h"
#include "ui_data.h"

namespace {

// The widgets on the demo data's "COMMON", "QUEST" and "2DBG" archives.
class CommonWidgetsTest : public ::testing::Test {
 protected:
  // The order matters: the groups are set up and the archives published before the loads are
  // requested, and the widgets are built after the loader is idle because they take their layouts
  // and textures from the loaded archives.
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    UiGroupSetup();
    const std::pair<const char*, const char*> archives[] = {
        {"COMMON", "common.cat"}, {"COMTEX", "comtex.cat"}, {"QUEST", "quest.cat"}, {"2DBG", "2dbg.cat"}};
    for (const auto& [key, file] : archives) {
      // An empty demo archive stops the test here under its file name, instead of showing up later
      // as a widget without a layout.
      ASSERT_FALSE(demo_ui::Archive(file).empty()) << file;
      data.Add("UI", key, std::string("ui/") + file, demo_ui::Archive(file));
    }
    ASSERT_TRUE(data.Publish());
    LoadCommonUiAssets();
    LoadQuestUiAsset();
    Load2dBgUiAsset();
    ASSERT_TRUE(WaitLoaderIdle());
    SetupUiCamera();
    UpdateUiCamera();
    // The matrices are kept for the tests that call a widget's Draw directly, which takes them as
    // arguments.
    GetUiViewMatrix(view);
    GetUiProjMatrix(proj);
    GetCommonUi()->Init();
    GetCommonUi()->Load();
  }
  // The widgets go before the groups whose textures they show, and the loader is drained in
  // between so that no load is still running when the groups are torn down.
  void TearDown() override {
    GetCommonUi()->Release();
    ReleaseUiCamera();
    WaitLoaderIdle();
    UiGroupTeardown();
  }
  // One frame of the overlay: early update, then the main update's animation.
  static void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      GetCommonUi()->Update(1.0f);
      GetCommonUi()->Animate();
    }
  }
  // Gives the world height of a named part of the first layout. A missing model or part gives
  // -9999, so a renamed part fails the comparison instead of reading through a bad index.
  static float NodeY(const CMenuBaseUi& w, const char* part) {
    const ModelObject* m = w.GetLayoutModel(0);
    const int node = m ? m->FindNode(part) : -1;
    return node >= 0 ? m->GetNodeWorldMatrix(node)->r[3].y : -9999.0f;
  }
  // Reads the first element of the part's world matrix, which is its x scale while the part is not
  // rotated. A hidden part gives 0, so a missing one gives -1 to stay distinct from it.
  static float NodeScaleX(const CMenuBaseUi& w, const char* part) {
    const ModelObject* m = w.GetLayoutModel(0);
    const int node = m ? m->FindNode(part) : -1;
    return node >= 0 ? (*m->GetNodeWorldMatrix(node))(0, 0) : -1.0f;
  }

  // Members are destroyed in reverse order, so the device outlives the data root declared after
  // it.
  RecordingDevice device;
  UiDataRoot data;
  Mat44 view, proj;
};

TEST_F(CommonWidgetsTest, LoadBuildsEveryWidgetFromTheCommonGroup) {
  EXPECT_TRUE(GetCommonUi()->IsLoaded());
  EXPECT_TRUE(NotifyWinIsLoaded());
  for (int w = 0; w < 2; ++w) {
    GeneralUIBase* window = NotifyWinGetWindow(w);
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < window->ModelCount(); ++i) {
      ASSERT_NE(window->GetModel(i), nullptr);
      EXPECT_TRUE(window->GetModel(i)->IsLoaded()) << w << " " << i;
    }
    for (int k = 0; k < window->MotionCount(); ++k) EXPECT_NE(window->GetMotion(k), nullptr) << w << " " << k;
  }
  // These pointers are used again after Release at the end of the test: releasing empties the
  // widgets but leaves the objects themselves in place.
  const CMenuBaseUi* widgets[] = {GetHelpWinUi(), GetMenuTitleUi(), GetSlideBUi(), GetSaveIcon(), GetSaveLoadUi()};
  for (const CMenuBaseUi* w : widgets) EXPECT_EQ(w->GetLayoutCount(), 1);
  for (const char* part : {"j_help_win_up", "j_help_win_down", "font_00", "font_01"})
    EXPECT_GE(GetHelpWinUi()->FindPartByName(0, part), 0) << part;

  // The title bar shows the set of the title it opens with.
  GetMenuTitleUi()->Open(5);
  // The texture set is compared by address: the bar has to show the shared title set itself, not
  // an equal one.
  EXPECT_EQ(GetMenuTitleUi()->GetLayoutModel(0)->TextureSet(), GetCommonTitleSet(5));
  EXPECT_TRUE(GetMenuTitleUi()->IsMotion(kUiMotionIn));
  EXPECT_FALSE(GetMenuTitleUi()->In()) << "already opening";
  Frame();
  GetSaveLoadUi()->Update(1.0f);  // the save/load screen steps its window
  GetSaveLoadUi()->Animate();
  Vec4 slot, scroll;
  ASSERT_TRUE(GetSaveLoadUi()->GetSlotPosition(slot, 2));
  // Slot 2 is two rows below the first: 160 - 2 * 30 = 100. Slots count from 0, so 9 is the last
  // and 10 is refused below.
  EXPECT_FLOAT_EQ(slot.y, 100.0f);  // ten rows 30 apart from 160 down
  EXPECT_FALSE(GetSaveLoadUi()->GetSlotPosition(slot, 10));
  ASSERT_TRUE(GetSaveLoadUi()->GetScrollPosition(scroll));
  EXPECT_FLOAT_EQ(scroll.x, 330.0f);

  // TearDown releases the common widgets a second time, so Release has to accept widgets that are
  // already empty.
  GetCommonUi()->Release();
  EXPECT_FALSE(NotifyWinIsLoaded());
  for (const CMenuBaseUi* w : widgets) EXPECT_EQ(w->GetLayoutCount(), 0);
}

TEST_F(CommonWidgetsTest, BackgroundFadesInOverTwelveCallsAndOutOverTen) {
  C2dBg bg;
  // The variant is chosen before Load, which picks the matching texture of the archive.
  bg.Setup(1);
  bg.Load();
  ASSERT_EQ(bg.GetLayoutCount(), 1);
  EXPECT_EQ(bg.GetLayoutModel(0)->TextureSet(), CatFindTexture(Get2dBgUiAsset(), "2DBG", 1)) << "variant 1";
  EXPECT_FALSE(bg.IsLayoutVisible(0));
  bg.Update(1.0f);
  EXPECT_TRUE(bg.IsClosed()) << "nothing moves while hidden";

  ASSERT_TRUE(bg.In());
  std::vector<int> states;
  for (int i = 0; i < 12; ++i) {
    // If the fade were scaled by the frame step, 2.5 per call would end it on the fifth call (12 /
    // 2.5 = 4.8) and the list of states below would differ.
    bg.Update(2.5f);  // the steps are per call, whatever the frame step
    states.push_back(bg.GetFadeState());
  }
  // State 1 is fading in and 2 is fully shown, reached by the twelfth call itself rather than the
  // one after it.
  EXPECT_EQ(states, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2}));
  EXPECT_FLOAT_EQ(bg.GetAlpha(), 1.0f);
  EXPECT_TRUE(bg.IsLayoutVisible(0));
  EXPECT_TRUE(bg.IsOpened());

  ASSERT_TRUE(bg.Out());
  EXPECT_TRUE(bg.IsOpened()) << "fading out still counts as opened";
  states.clear();
  for (int i = 0; i < 10; ++i) {
    bg.Update(1.0f);
    states.push_back(bg.GetFadeState());
  }
  // State 3 is fading out and 0 is closed, so nine calls stay in the fade and the tenth ends it.
  EXPECT_EQ(states, (std::vector<int>{3, 3, 3, 3, 3, 3, 3, 3, 3, 0}));
  EXPECT_TRUE(bg.IsClosed());
  EXPECT_FALSE(bg.IsOpened());

  // One update leaves the fade partly done, so HideNow is tested on a background in motion: it
  // must drop the alpha to 0 at once, without running the fade out.
  bg.In();
  bg.Update(1.0f);
  bg.HideNow();
  EXPECT_TRUE(bg.IsClosed());
  EXPECT_FLOAT_EQ(bg.GetAlpha(), 0.0f);

  C2dBg first;
  first.Setup(0);
  first.Load();
  EXPECT_EQ(first.GetLayoutModel(0)->TextureSet(), CatFindTexture(Get2dBgUiAsset(), "2DBG", 0));
  // Both backgrounds point at textures inside the archive, so they are released before the archive
  // is.
  first.Release();
  bg.Release();
  Release2dBgUiAsset();
}

TEST_F(CommonWidgetsTest, HelpBarOpensIntoItsLoopAndDrawsItsCopiedTextsOnlyThere) {
  layout_test::CountingTextSink sink;
  CHelpWinUi* help = GetHelpWinUi();
  char upper[32] = "Choose a page";
  help->Open(upper, "Cross: back", 960.0f, 960.0f);
  // Overwriting the caller's buffer shows that the bar keeps its own copy: the text read back
  // below must still be the old one.
  std::strcpy(upper, "changed");
  EXPECT_TRUE(help->IsMotion(kUiMotionLoop)) << "straight into its loop";
  EXPECT_FALSE(help->In());
  EXPECT_STREQ(help->GetText(0), "Choose a page");
  Frame();
  help->Draw(view, proj);
  EXPECT_EQ(sink.draws, 2) << "both lines";

  help->HideUpperLine();
  Frame();
  EXPECT_NEAR(NodeScaleX(*help, "j_help_win_up"), 0.0f, 1e-6f);
  EXPECT_NEAR(NodeScaleX(*help, "font_00"), 0.0f, 1e-6f) << "the text's part goes with its line";
  EXPECT_NEAR(NodeScaleX(*help, "j_help_win_down"), 1.0f, 1e-6f);
  EXPECT_STREQ(help->GetText(0), "Choose a page") << "a hidden line keeps its text";
  help->ShowUpperLine();
  Frame();
  EXPECT_NEAR(NodeScaleX(*help, "j_help_win_up"), 1.0f, 1e-6f);

  ASSERT_TRUE(help->Out());
  EXPECT_TRUE(help->IsMotion(kUiMotionOut));
  // The counter is cleared after the closing motion starts, so that it counts just the draw made
  // while closing.
  sink.draws = 0;
  Frame();
  help->Draw(view, proj);
  EXPECT_EQ(sink.draws, 0) << "no text while closing";
  // Resetting the motions also drops the texts: GetText then gives null, not an empty string.
  help->ResetMotions();
  EXPECT_EQ(help->GetText(0), nullptr);
}

// The draw of a frame reads the palette the main update handed it, while the
// next frame's early update already runs: a hidden line is hidden in every
// palette handed over, and the early update leaves the handed one alone.
TEST_F(CommonWidgetsTest, AHiddenHelpLineIsHiddenInEveryPaletteTheDrawReads) {
  CHelpWinUi* help = GetHelpWinUi();
  const ModelObject* m = help->GetLayoutModel(0);
  ASSERT_NE(m, nullptr);
  const int up = help->FindPartByName(0, "j_help_win_up");
  const int down = help->FindPartByName(0, "j_help_win_down");
  const int nodes = m->GetNodeCount();
  ASSERT_GE(up, 0);
  ASSERT_GE(down, 0);
  // The palette entry of a part scaled to nothing has no axes left.
  auto drawnScale = [&](int node) { return std::fabs(m->GetWorkingMatrices()[node](0, 0)); };
  // Copies the 16 floats of each node's matrix. Keeping the pointer instead would compare the
  // palette with itself and never see a change.
  auto handedPalette = [&] {
    const float* p = m->GetWorkingMatrices()->data();
    return std::vector<float>(p, p + 16 * nodes);
  };

  // Opened, then the line hidden, in one scene update (as the title does).
  help->Open(nullptr, "Cross: back", 960.0f, 960.0f);
  // Nothing is animated between opening and hiding, so the first palette handed over must already
  // have the line scaled away; otherwise it would flash for one frame.
  help->HideUpperLine();
  GetCommonUi()->Animate();
  EXPECT_LT(drawnScale(up), 1e-6f) << "the frame the bar opens";
  EXPECT_NEAR(drawnScale(down), 1.0f, 1e-6f);

  struct Step {
    const char* what;
    // Null for the steps that just let the motion already running carry on, such as the loop or
    // the closed state.
    bool (*start)(CHelpWinUi*);  // a motion started after the early update
  };
  const Step steps[] = {
      {"looping", nullptr},       {"closing", [](CHelpWinUi* h) { return h->Out(); }},
      {"closed", nullptr},        {"opening again", [](CHelpWinUi* h) { return h->In(); }},
      {"looping again", nullptr},
  };
  for (const Step& s : steps) {
    for (int f = 0; f < 160; ++f) {
      // Taken before the early update, which may compute the next pose but must not write into the
      // matrices a draw may still be reading.
      const std::vector<float> handed = handedPalette();
      GetCommonUi()->Update(1.0f);
      EXPECT_EQ(handedPalette(), handed) << s.what << " frame " << f << ": the early update changed the drawn palette";
      // The motion starts between the early update and the animation, where a scene would start
      // it. This is the frame in which a new motion could bring the hidden line back.
      if (f == 0 && s.start) {
        EXPECT_TRUE(s.start(help)) << s.what;
      }
      GetCommonUi()->Animate();
      EXPECT_LT(drawnScale(up), 1e-6f) << s.what << " frame " << f;
      // Stops at the first bad frame, since the remaining ones of the 5 * 160 would most likely
      // repeat the same failure.
      if (::testing::Test::HasFailure()) return;
    }
  }
  help->ShowUpperLine();
  GetCommonUi()->Animate();
  EXPECT_NEAR(drawnScale(up), 1.0f, 1e-6f) << "shown in the next frame drawn";
}

TEST_F(CommonWidgetsTest, HelpBarSqueezesTheUpperLineTo650AndTheLowerTo950) {
  layout_test::CountingTextSink sink;
  // Text widths at scale 1, measured through the fit against a width of 1.
  auto width = [](const std::string& t) { return 1.0f / FitTextScale(t.c_str(), 1.0f, 1.0f); };
  // The medium text is grown to at least 800 wide and must stay below 950, so it is squeezed on
  // the upper line but not on the lower. At a width of 810, for example, the fits would be 650 /
  // 810 = 0.802 and 1.
  std::string medium = "M", wide;
  while (width(medium) < 800.0f) medium += "M";
  ASSERT_LT(width(medium), 950.0f);
  // Doubled, the text is too wide for both lines, which shows that each line is fitted against its
  // own limit.
  wide = medium + medium;
  CHelpWinUi* help = GetHelpWinUi();
  const struct {
    std::string upper, lower;
    float upperFit, lowerFit;
  } cases[] = {
      {"short", "short", 1.0f, 1.0f},
      {medium, medium, 650.0f / width(medium), 1.0f},
      {wide, wide, 650.0f / width(wide), 950.0f / width(wide)},
  };
  for (const auto& c : cases) {
    help->Open(c.upper.c_str(), c.lower.c_str(), 960.0f, 960.0f);
    Frame();
    help->Draw(view, proj);
    EXPECT_NEAR(help->GetLastFit(0), c.upperFit, 1e-4f) << c.upper.size();
    EXPECT_NEAR(help->GetLastFit(1), c.lowerFit, 1e-4f) << c.lower.size();
  }
}

// The knob is the visible share of the rows, at least 0.06 and at most 1, and the step spreads the
// rest over the rows that can scroll. 20 rows with 8 visible give 8 / 20 = 0.4 and 0.6 / 12 =
// 0.05; 1 of 100 would give 0.01 and is raised to 0.06. When all rows fit, or there are none, the
// step is 0 and nothing is divided by zero.
TEST(ScrollBarRange, KnobSizeAndStepFromTheRowCounts) {
  const struct {
    int total, visible;
    float knob, step;
  } cases[] = {
      {20, 8, 0.4f, 0.05f}, {100, 1, 0.06f, 0.94f / 99.0f},    {5, 8, 1.0f, 0.0f}, {8, 8, 1.0f, 0.0f},
      {0, 0, 1.0f, 0.0f},   {1000, 10, 0.06f, 0.94f / 990.0f},
  };
  for (const auto& c : cases) {
    CSlideBUi bar;
    bar.Init();
    bar.SetRange(c.total, c.visible);
    EXPECT_NEAR(bar.GetKnobSize(), c.knob, 1e-6f) << c.total << "/" << c.visible;
    EXPECT_NEAR(bar.GetStep(), c.step, 1e-7f) << c.total << "/" << c.visible;
  }
}

// With length 200 the knob is 0.4 * 200 = 80 long, so at row 0 its centre is 100 - 40 = 60. A row
// moves it 0.05 * 200 = 10: row 3 gives 30, and row 12, the last, gives -60, where the knob
// touches the bottom. The upper ends fit half the length minus 125: 100 - 125 = -25 for the track
// and 40 - 125 = -85 for the knob, the latter relative to the knob's own height.
TEST_F(CommonWidgetsTest, ScrollBarPlacesTrackAndKnobByLengthSizeAndRow) {
  CSlideBUi* bar = GetSlideBUi();
  const struct {
    int total, visible, row;
    float length;
    float mainUp, mainDown, knob, knobUp;
  } cases[] = {
      // knob 0.4, step 0.05: the knob 60 below the top, 10 further per row
      {20, 8, 3, 200.0f, -25.0f, 28.0f, 30.0f, -85.0f},
      {20, 8, 12, 200.0f, -25.0f, 28.0f, -60.0f, -85.0f},
      // the whole list shows: the knob fills the bar
      {5, 8, 0, 252.0f, 1.0f, 2.0f, 0.0f, 1.0f},
  };
  ASSERT_TRUE(bar->In());
  for (const auto& c : cases) {
    bar->SetRange(c.total, c.visible);
    bar->SetRow(c.row);
    bar->SetLength(c.length);
    Frame();
    EXPECT_NEAR(NodeY(*bar, "j_main_up"), c.mainUp, 1e-3f) << c.row;
    EXPECT_NEAR(NodeY(*bar, "j_main_down"), c.mainDown, 1e-3f) << c.row;
    EXPECT_NEAR(NodeY(*bar, "j_bar"), c.knob, 1e-3f) << c.row;
    EXPECT_NEAR(NodeY(*bar, "j_bar_up"), c.knob + c.knobUp, 1e-3f) << c.row;
  }
}

// Show returns true just when it starts the icon. A second call while it is shown returns false
// and leaves the motion alone, and after Hide it can start again.
TEST_F(CommonWidgetsTest, SaveIconShowsOnceWithoutRestartingItsMotion) {
  CSaveIcon* icon = GetSaveIcon();
  EXPECT_FALSE(icon->IsShown());
  ASSERT_TRUE(icon->Show());
  EXPECT_TRUE(icon->IsShown());
  EXPECT_FLOAT_EQ(icon->GetPosition().x, 421.0f);
  EXPECT_FLOAT_EQ(icon->GetPosition().y, -192.0f);
  // The motion has to be past frame 0 first, or a restart by the second Show could not be told
  // from no restart.
  Frame(10);
  const float frame = icon->GetLayoutModel(0)->GetMotionFrame();
  EXPECT_GT(frame, 0.0f);
  EXPECT_FALSE(icon->Show());
  EXPECT_FLOAT_EQ(icon->GetLayoutModel(0)->GetMotionFrame(), frame);
  icon->Hide();
  EXPECT_FALSE(icon->IsShown());
  EXPECT_FALSE(icon->IsLayoutVisible(0));
  EXPECT_TRUE(icon->Show());
  icon->Hide();
}

// ---- the unlock announcements, on windows answered by the pad ----

struct FakeRecord {
  // Pairs of the notice's kind and the hash of the key its text is looked up by.
  std::vector<std::pair<std::int32_t, std::uint32_t>> queue;
  int count = -1;  // -1: the queue's size
  int clears = 0;
  bool galleryOpen = false;
  int waitStarts = 0;
  int waitEntry = -1;
  bool waitIdle = false;
};
// The services are plain function pointers and cannot capture, so they reach the test's record
// through this global. They do not check it for null: it is set before they are installed and
// cleared after they are replaced.
FakeRecord* g_record = nullptr;

const CommonUiServices kFakeServices{
    .unlockCount = [] { return g_record->count >= 0 ? g_record->count : static_cast<int>(g_record->queue.size()); },
    .unlockEntry =
        [](int i, std::int32_t* kind, std::uint32_t* key) {
          // Checked against the real queue and not the reported count, so a count set too high
          // gets false for the entries beyond the end.
          if (i < 0 || i >= static_cast<int>(g_record->queue.size())) return false;
          *kind = g_record->queue[static_cast<std::size_t>(i)].first;
          *key = g_record->queue[static_cast<std::size_t>(i)].second;
          return true;
        },
    .clearUnlocks =
        [] {
          ++g_record->clears;
          g_record->queue.clear();
        },
    .isGalleryEntryOpen = [](int n) { return n == 16 && g_record->galleryOpen; },
    .startSystemWait =
        [](int n) {
          ++g_record->waitStarts;
          g_record->waitEntry = n;
        },
    .isSystemWaitIdle = [] { return g_record->waitIdle; },
};

// The texts the notices read: names (table 0), items (6) and tutorial lines (12).
struct NoticeTexts {
  // The table bytes are members so that they live as long as the fixture, whose TearDown clears
  // the installed tables before they are destroyed.
  std::vector<uint8_t> names = BuildTextTable({{"AYA", "Aya"}});
  std::vector<uint8_t> items = BuildTextTable({{"RING", "Ring"}});
  // The lines that start with a space are appended to a name: "Ring" and " can be worn" make "Ring
  // can be worn".
  std::vector<uint8_t> tutorial = BuildTextTable({{"Op_Quest", "A new quest"},
                                                  {"Op_BondAttack", "Bond attack"},
                                                  {"Op_Acce", " can be worn"},
                                                  {"Op_Cos01", " has a new costume"}});
  void Install() {
    InitTextTables();
    ASSERT_TRUE(InstallTextTable(kTextName, names.data(), static_cast<int>(names.size())));
    ASSERT_TRUE(InstallTextTable(kTextBuki, items.data(), static_cast<int>(items.size())));
    ASSERT_TRUE(InstallTextTable(kTextTutorial, tutorial.data(), static_cast<int>(tutorial.size())));
  }
};
// Reports cross on every read, so the windows are answered without the test pressing anything.
ButtonMask Cross() { return kButtonCross; }

class UnlockNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_record = &record;
    previousServices_ = SetCommonUiServices(&kFakeServices);
    texts.Install();
    previousPad_ = SetNotifyWinPadSource(Cross);
    NotifyWinResetForTest();
    seq.Reset();
  }
  void TearDown() override {
    // The previous services go back before the record pointer is cleared, so the fake ones are
    // never installed without a record.
    SetCommonUiServices(previousServices_);
    ClearTextTables();
    SetNotifyWinPadSource(previousPad_);
    NotifyWinResetForTest();
    g_record = nullptr;
  }
  // Frames until the sequence is idle or waits in `stopAt`; the texts of the
  // windows it opened, in order.
  std::vector<std::string> Run(int stopAt = UnlockNoticeSequence::kIdle, int limit = 5000) {
    std::vector<std::string> shown;
    // The limit ends a sequence that hangs. Run then returns the texts seen so far, which is why
    // the callers check the state as well.
    for (int i = 0; i < limit && !seq.IsIdle() && seq.GetState() != stopAt; ++i) {
      // Sampled before the step, so a text is recorded once, on the step that opens its window.
      // The tick comes last so that it cannot change the window between the two checks.
      const bool wasIdle = NotifyWinIsIdle();
      seq.Step();
      if (wasIdle && !NotifyWinIsIdle()) shown.push_back(NotifyWinLastText());
      NotifyWinTick();
    }
    return shown;
  }

  FakeRecord record;
  NoticeTexts texts;
  UnlockNoticeSequence seq;
  const CommonUiServices* previousServices_ = nullptr;
  NotifyWinPadSource previousPad_ = nullptr;
};

TEST_F(UnlockNoticeTest, EachNoticeIsAOneButtonWindowInQueueOrder) {
  // Kind 1 joins an item name to the wearing line, kind 3 a character name to the costume line,
  // and kind 9 shows the tutorial line of its key. The last key is in none of the tables, and its
  // notice still opens a window, with an empty text.
  record.queue = {{1, NameHash("RING")}, {3, NameHash("AYA")}, {9, NameHash("Op_Quest")}, {2, NameHash("NOBODY")}};
  seq.Start();
  EXPECT_EQ(Run(), (std::vector<std::string>{"Ring can be worn", "Aya has a new costume", "A new quest", ""}));
  EXPECT_TRUE(seq.IsIdle());
  EXPECT_EQ(record.clears, 1) << "emptied after the last window closed";
  EXPECT_EQ(record.waitStarts, 0);

  // An empty queue ends at once, without a window.
  seq.Start();
  EXPECT_TRUE(Run().empty());
  EXPECT_TRUE(seq.IsIdle());
  // Still 1 from the first run: an empty queue is not cleared again.
  EXPECT_EQ(record.clears, 1);
}

TEST_F(UnlockNoticeTest, ACountFromTheSaveBeyondTheQueueIsClamped) {
  for (int i = 0; i < 100; ++i) record.queue.push_back({9, NameHash("Op_Quest")});
  // Far more than the 100 entries queued. The limit of Run leaves 5000 / 100 = 50 frames for each
  // window.
  record.count = 5000;
  seq.Start();
  EXPECT_EQ(Run().size(), 100u);
  EXPECT_TRUE(seq.IsIdle());
}

TEST_F(UnlockNoticeTest, TheBondAttackNoticeOpensTheGalleryEntryThroughTheSystemSave) {
  const struct {
    const char* what;
    bool galleryOpen;
    int waitStarts;
  } cases[] = {{"entry already open: no save", true, 0}, {"entry closed: marked and saved", false, 1}};
  for (const auto& c : cases) {
    // Assigned in place, so the global pointer set in SetUp still refers to this record.
    record = FakeRecord{};
    // The bond attack notice comes first, yet the gallery step must wait until the second window
    // has been shown too.
    record.queue = {{9, NameHash("Op_BondAttack")}, {9, NameHash("Op_Quest")}};
    record.galleryOpen = c.galleryOpen;
    seq.Reset();
    seq.Start();
    EXPECT_EQ(Run(UnlockNoticeSequence::kOpenGallery).size(), 2u) << c.what;
    ASSERT_EQ(seq.GetState(), UnlockNoticeSequence::kOpenGallery) << c.what;
    // The queue is already emptied when the gallery step is reached, before any save starts.
    EXPECT_EQ(record.clears, 1) << c.what;
    // Both cases move on to the waiting state. The entry's own state just decides whether a save
    // is started for it.
    seq.Step();
    EXPECT_EQ(seq.GetState(), UnlockNoticeSequence::kWaitSave) << c.what;
    EXPECT_EQ(record.waitStarts, c.waitStarts) << c.what;
    if (c.waitStarts) {
      EXPECT_EQ(record.waitEntry, 16);
      seq.Step();
      EXPECT_EQ(seq.GetState(), UnlockNoticeSequence::kWaitSave) << "the save still runs";
    }
    // Stands for the end of the save; the next step sees it and returns the sequence to idle.
    record.waitIdle = true;
    seq.Step();
    EXPECT_TRUE(seq.IsIdle()) << c.what;
  }
}

}  // namespace
