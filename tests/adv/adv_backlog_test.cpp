// The adventure back-log on the recording device with the layouts the demo
// data ships (data_src/ui/layouts/adv_log*.layout, scroll and sound icon), the
// demo data's rectangles of screen 17, the sound engine on its offline mixer
// and the game data's back-log store: opening on 1, 5 and 100 pages, moving by
// pad, by row hover, by the arrows and by the bar, replaying voices on the two
// handles, closing, and the name line and joints that may be missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adv/adv_backlog.h"
#include "asset/cat_archive.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "gamedata/pad_layer.h"
#include "gamedata/runtime_area.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/font_asset.h"
#include "lib/layout_writer.h"
#include "platform/input/scripted_input.h"
#include "sound/sound_fixture.h"
#include "support/log_capture.h"
#include "system/csystem.h"
#include "ui/demo_ui_data.h"
#include "ui/menu_rect_format.h"
#include "ui/named_rect_table.h"

namespace {

constexpr ButtonMask kConfirm = 0x400, kCancel = 0x200, kUp = 0x4, kDown = 0x10;

std::string DemoLayout(const char* file) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/data_src/ui/layouts/" + file);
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

std::string PageText(int i) { return "page " + std::to_string(i); }

class AdvBackLogTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ownsHeap_ = !CMemory::HeapReady();
    if (ownsHeap_) {
      ASSERT_TRUE(CMemory::HeapInit());
      ASSERT_TRUE(MemoryInit());
    }
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    ASSERT_EQ(CreateRenderDevice(), 0);
    ASSERT_TRUE(pool_.MakeBuffDefault(3));
    advCat_ = LoadCat("ADV", {DemoLayout("adv_log.layout"), DemoLayout("adv_log_sl.layout"),
                              DemoLayout("adv_log_up.layout"), DemoLayout("adv_log_down.layout")});
    commonCat_ = LoadCat("COMMON", {DemoLayout("scroll.layout"), DemoLayout("sound_icon.layout")});
    ASSERT_NE(advCat_, nullptr);
    ASSERT_NE(commonCat_, nullptr);
    Load(4, "ADV", Sheet("v%03d", 3, 0.5f));

    PointerView view;
    view.clientWidth = view.backBufferWidth = view.displayModeWidth = 1920;
    view.clientHeight = view.backBufferHeight = view.displayModeHeight = 1080;
    OverridePointerView(&view);
    InputInit();
    MouseInit();
    const Bytes& rects = demo_ui::Archive("menu_rect.dat");
    ASSERT_FALSE(rects.empty());
    rectWords_.assign((rects.size() + 7) / 8, 0);
    std::memcpy(rectWords_.data(), rects.data(), rects.size());
    GetNamedRectTable()->Init();
    ASSERT_TRUE(GetNamedRectTable()->Attach(rectWords_.data(), rects.size(), "menu_rect.dat"));

    ClearRunTimeArea();
    ResetPadLayer();
    SetInputMenuMode(0);
    log_.Init();
    log_.Load(advCat_, "LOG");
    log_.LoadCommonParts(commonCat_);
  }
  void TearDown() override {
    log_.Release();
    GetNamedRectTable()->Detach();
    InputShutdown();
    OverridePointerView(nullptr);
    pool_.ReleaseAll();
    for (const std::string& area : areas_) GetMemoryAreaManager().DestroyArea(area.c_str());
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    if (ownsHeap_) {
      MemoryMapRelease();
      CMemory::HeapRelease();
    }
    SoundTest::TearDown();
  }
  CatSlot* LoadCat(const char* name, const std::vector<std::string>& sources) {
    images_.push_back(BuildCat(sources));
    areas_.push_back(std::string("BACKLOG_TEST_") + name);
    CatSlot* slot = pool_.GetCat(name);
    if (!slot ||
        !CatLoadFromMemory("backlog_test.cat", slot, GetMemoryAreaManager().GetArea(areas_.back().c_str()),
                           images_.back().data(), images_.back().size()) ||
        !CatBindUiModels(slot))
      return nullptr;
    return slot;
  }
  static void AddPages(int n, const std::vector<std::string>& voices = {}) {
    for (int i = 0; i < n; ++i) {
      const std::string voice = i < static_cast<int>(voices.size()) ? voices[i] : "";
      AddBackLogEntry(PageText(i).c_str(), i % 2 ? "" : "Vasl", voice.c_str(), 0);
    }
  }
  // One frame as the adventure controller runs it: input, update, animate,
  // then the pointer's track. `x`, `y` are UI units (origin at the centre, y up).
  void Frame(ButtonMask pressed = 0, ButtonMask repeat = 0, float x = -470, float y = 260, bool button = false) {
    in_->SetMouseButton(0, button);
    SetPointerPosition(static_cast<int>((x + 480.0f) * kMenuRectSpaceWidth / 960.0f),
                       static_cast<int>((272.0f - y) * kMenuRectSpaceHeight / 544.0f));
    PollFrameInput(1.0f);
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat | pressed;
    log_.Update(1.0f);
    log_.Animate();
    GetNamedRectTable()->TrackPointer();
  }
  void Open() {
    log_.In();
    for (int i = 0; i < 100 && !log_.IsLoopMotion(); ++i) Frame();
    ASSERT_TRUE(log_.IsLoopMotion());
  }
  void ExpectRowsShow(int top) {
    for (int i = 0; i < CAdvBackLogUi::kRows && top + i < log_.GetCount(); ++i)
      EXPECT_EQ(std::string(log_.Row(i).GetText()), PageText(top + i)) << "row " << i;
  }
  int SelectedRow() {
    int selected = -1;
    for (int i = 0; i < CAdvBackLogUi::kRows; ++i)
      if (log_.Row(i).GetState() == CBkLogSelWinUi::kSelected) {
        EXPECT_EQ(selected, -1) << "two rows selected";
        selected = i;
      }
    return selected;
  }

  bool ownsHeap_ = false;
  std::vector<Bytes> images_;
  std::vector<std::string> areas_;
  std::vector<std::uint64_t> rectWords_;
  CCatAsset pool_;
  CatSlot* advCat_ = nullptr;
  CatSlot* commonCat_ = nullptr;
  ScopedScriptedInput in_;
  CAdvBackLogUi log_;
};

TEST_F(AdvBackLogTest, TheDemoLayoutsCarryEveryJoint) {
  for (int i = 0; i < CAdvBackLogUi::kRows; ++i) {
    EXPECT_GE(log_.RowJoint(i), 0) << i;
    EXPECT_GE(log_.Row(i).NameAnchor().joint, 0);
    EXPECT_GE(log_.Row(i).TextAnchor().joint, 0);
    for (int id = 0; id < 6; ++id) EXPECT_NE(log_.Row(i).GetMotionEntry(id)->motion, nullptr) << id;
  }
  for (int id = 0; id < 5; ++id) {
    EXPECT_NE(log_.UpArrow().GetMotionEntry(id)->motion, nullptr) << id;
    EXPECT_NE(log_.DownArrow().GetMotionEntry(id)->motion, nullptr) << id;
  }
  EXPECT_NE(log_.ScrollBar().GetLayoutModel(0), nullptr);
  ASSERT_NE(log_.SoundIcon().GetLayoutModel(0), nullptr);
  EXPECT_NE(log_.SoundIcon().GetMotionEntry(2)->motion, nullptr);
}

TEST_F(AdvBackLogTest, OpensOnTheNewestPagesWithTheBottomRowSelected) {
  struct Case {
    int pages, cursor, top, selectedRow, upLoop, downLoop;
    float knob;
  } const cases[] = {
      {1, 0, 0, 0, CBkLogCurUpUi::kLoopEnd, CBkLogCurUpUi::kLoopEnd, 1.0f},
      {5, 4, 2, 2, CBkLogCurUpUi::kLoopMore, CBkLogCurUpUi::kLoopEnd, 3.0f / 5.0f},
      {100, 99, 97, 2, CBkLogCurUpUi::kLoopMore, CBkLogCurUpUi::kLoopEnd, 3.0f / 100.0f},
  };
  for (const Case& c : cases) {
    ClearRunTimeArea();
    AddPages(c.pages);
    SetInputMenuMode(3);
    Open();
    EXPECT_EQ(log_.GetCount(), c.pages);
    EXPECT_EQ(log_.GetCursor(), c.cursor) << c.pages;
    EXPECT_EQ(log_.GetTop(), c.top) << c.pages;
    EXPECT_EQ(SelectedRow(), c.selectedRow) << c.pages;
    ExpectRowsShow(c.top);
    EXPECT_EQ(log_.UpArrow().GetCurrentMotion(), c.upLoop) << c.pages;
    EXPECT_EQ(log_.DownArrow().GetCurrentMotion(), c.downLoop) << c.pages;
    EXPECT_EQ(log_.Row(c.selectedRow).GetCurrentMotion(), 2);  // LOOP00
    EXPECT_EQ(GetInputMenuMode(), 1);
    // Page 0 has a speaker, page 1 none: the odd pages show no name.
    EXPECT_EQ(log_.Row(0).GetName() != nullptr, c.top % 2 == 0);
    // Closing gives the menu mode back and ends closed once every part has.
    Frame(kCancel);
    EXPECT_EQ(log_.GetState(), CAdvBackLogUi::kClosing);
    EXPECT_EQ(GetInputMenuMode(), 3);
    for (int i = 0; i < 100 && !log_.IsClosed(); ++i) Frame();
    EXPECT_TRUE(log_.IsClosed()) << c.pages;
  }
}

TEST_F(AdvBackLogTest, ThePadMovesTheSelectionAndScrollsAtTheTop) {
  AddPages(5);
  Open();
  struct Step {
    ButtonMask repeat;
    int cursor, top, selectedRow, upMotion, downMotion;
  } const steps[] = {
      // up from the bottom row: the up arrow flashes, the down arrow brightens
      {kUp, 3, 2, 1, 3, CBkLogCurUpUi::kLoopMore},
      {kUp, 2, 2, 0, 3, CBkLogCurUpUi::kLoopMore},
      {kUp, 1, 1, 0, 3, CBkLogCurUpUi::kLoopMore},  // scrolls: the rows are refilled
      {kUp, 0, 0, 0, 3, CBkLogCurUpUi::kLoopMore},
      {kUp, 0, 0, 0, 3, CBkLogCurUpUi::kLoopMore},  // nothing above the first page
      {kDown, 1, 0, 1, CBkLogCurUpUi::kLoopMore, 3},
  };
  for (const Step& s : steps) {
    Frame(0, s.repeat);
    EXPECT_EQ(log_.GetCursor(), s.cursor);
    EXPECT_EQ(log_.GetTop(), s.top);
    EXPECT_EQ(SelectedRow(), s.selectedRow) << s.cursor;
    EXPECT_EQ(log_.UpArrow().GetCurrentMotion(), s.upMotion) << s.cursor;
    EXPECT_EQ(log_.DownArrow().GetCurrentMotion(), s.downMotion) << s.cursor;
    ExpectRowsShow(s.top);
  }
  // At the first page the up arrow goes on to its "list ends" look.
  EXPECT_EQ(log_.UpArrow().GetNext(), CBkLogCurUpUi::kLoopMore);
  for (int i = 0; i < 3; ++i) Frame(0, kUp);
  EXPECT_EQ(log_.UpArrow().GetNext(), CBkLogCurUpUi::kLoopEnd);
  for (int i = 0; i < 30 && log_.UpArrow().GetCurrentMotion() == 3; ++i) Frame();
  EXPECT_EQ(log_.UpArrow().GetCurrentMotion(), CBkLogCurUpUi::kLoopEnd);
  // The selected row loops its own look, the others theirs.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(log_.Row(0).GetCurrentMotion(), 2);
  EXPECT_EQ(log_.Row(1).GetCurrentMotion(), 3);
}

TEST_F(AdvBackLogTest, ThePointerSelectsByHoverArrowsAndTheBar) {
  AddPages(100);
  Open();
  // Resting on the top row selects it without a click.
  Frame(0, 0, -20, 130);
  EXPECT_EQ(log_.GetCursor(), 97);
  Frame(0, 0, -20, 130);
  // A click on the down arrow moves down.
  Frame(0, 0, -20, -212, true);
  Frame(0, 0, -20, -212, false);
  EXPECT_EQ(log_.GetCursor(), 98);
  // Held on the bar: the top follows the height, the selection keeps its row.
  const struct {
    float fraction;
    int top;
  } bars[] = {{0.1f, 10}, {0.5f, 49}, {0.995f, 97}};
  for (const auto& b : bars) {
    const int row = log_.GetCursor() - log_.GetTop();
    Frame(0, 0, 420, 125 - 250 * b.fraction, true);
    EXPECT_EQ(log_.GetTop(), b.top) << b.fraction;
    EXPECT_EQ(log_.GetCursor() - log_.GetTop(), row) << b.fraction;
    ExpectRowsShow(b.top);
  }
  Frame(0, 0, 420, 0, false);
  // A click on the selected row replays its page's voice (none here).
  const int handle = log_.GetHandleIndex();
  const int row = log_.GetCursor() - log_.GetTop();
  const float rowY[3] = {130, 0, -130};
  Frame(0, 0, -20, rowY[row], true);
  Frame(0, 0, -20, rowY[row], false);
  EXPECT_EQ(log_.GetHandleIndex(), 1 - handle);
  EXPECT_EQ(log_.GetPendingVoice(), nullptr);  // taken in the same frame
}

TEST_F(AdvBackLogTest, VoicesReplayOnAlternatingHandles) {
  AddPages(3, {"v000", "v001", ""});
  Open();
  // The newest page has no voice: the handles stay empty, the icon closed.
  Frame(kConfirm);
  EXPECT_EQ(log_.GetHandleIndex(), 1);
  EXPECT_TRUE(IsSoundHandleEmpty(&log_.Handle(1)));
  EXPECT_FALSE(log_.SoundIcon().IsPlaying());
  // A page with a voice: it plays on the other handle and the icon opens.
  Frame(0, kUp);
  Frame(kConfirm);
  EXPECT_EQ(log_.GetHandleIndex(), 0);
  EXPECT_TRUE(HasSoundHandleVoice(&log_.Handle(0)));
  EXPECT_TRUE(log_.SoundIcon().IsPlaying());
  // A second confirm while it plays stops it at once and starts again on
  // the other handle.
  Frame(kConfirm);
  EXPECT_EQ(log_.GetHandleIndex(), 1);
  EXPECT_FALSE(HasSoundHandleVoice(&log_.Handle(0)));
  EXPECT_TRUE(HasSoundHandleVoice(&log_.Handle(1)));
  // When the voice has ended the icon closes.
  RenderRms(1.0f);
  SoundEngineUpdate();
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_FALSE(log_.SoundIcon().IsInOrLoop());
  // Cancel stops a voice that still plays.
  Frame(kConfirm);
  ASSERT_TRUE(HasSoundHandleVoice(&log_.Handle(0)));
  Frame(kCancel);
  EXPECT_FALSE(HasSoundHandleVoice(&log_.Handle(0)));
  EXPECT_EQ(log_.GetState(), CAdvBackLogUi::kClosing);
}

TEST_F(AdvBackLogTest, AnEmptyStoreOpensWithNothingToSelect) {
  Open();
  EXPECT_EQ(log_.GetCount(), 0);
  Frame(kConfirm);
  Frame(0, kUp | kDown);
  EXPECT_EQ(log_.GetHandleIndex(), 0);
  EXPECT_EQ(log_.GetCursor(), 0);
  Frame(kCancel);
  for (int i = 0; i < 100 && !log_.IsClosed(); ++i) Frame();
  EXPECT_TRUE(log_.IsClosed());
  // Closed, it takes no input and moves nothing.
  Frame(kConfirm);
  EXPECT_EQ(log_.GetHandleIndex(), 0);
}

TEST_F(AdvBackLogTest, TheNameLineIsCutOnACharacterAndMissingJointsAreLogged) {
  // A name of 29 bytes in brackets of two bytes each: 31 bytes would split
  // the closing bracket.
  const std::string open = "\x81\x79", close = "\x81\x7a";
  std::string name = "a";
  for (int i = 0; i < 14; ++i) name += "\x82\xa0";
  char line[64];
  FormatBackLogNameLine(line, sizeof line, open.c_str(), name.c_str(), close.c_str());
  EXPECT_EQ(std::string(line), open + name);
  FormatBackLogNameLine(line, sizeof line, open.c_str(), "ab", close.c_str());
  EXPECT_EQ(std::string(line), open + "ab" + close);
  FormatBackLogNameLine(line, sizeof line, nullptr, "ab", nullptr);
  EXPECT_STREQ(line, "ab");
  FormatBackLogNameLine(line, 4, open.c_str(), "ab", close.c_str());
  EXPECT_EQ(std::string(line), open + "a");
  // A page without a speaker shows no name line.
  AddBackLogEntry("text", "", "", 0);
  log_.Row(0).SetEntry(0);
  EXPECT_EQ(log_.Row(0).GetName(), nullptr);

  LogCapture capture;
  std::string cut = DemoLayout("adv_log.layout");
  cut.erase(cut.find("node j_sl_win_01"),
            cut.find('\n', cut.find("node j_sl_win_01")) + 1 - cut.find("node j_sl_win_01"));
  cut.erase(cut.find("node j_sound"), cut.find('\n', cut.find("node j_sound")) + 1 - cut.find("node j_sound"));
  CatSlot* cat = LoadCat("CUT", {cut, DemoLayout("adv_log_sl.layout"), DemoLayout("adv_log_up.layout"),
                                 DemoLayout("adv_log_down.layout")});
  ASSERT_NE(cat, nullptr);
  CAdvBackLogUi other;
  other.Init();
  other.Load(cat, "LOG");
  other.LoadCommonParts(commonCat_);
  EXPECT_EQ(other.RowJoint(1), -1);
  EXPECT_GE(other.RowJoint(2), 0);
  EXPECT_TRUE(capture.Has(LogLevel::Error, {"j_sl_win_01"}));
  EXPECT_TRUE(capture.Has(LogLevel::Error, {"j_sound"}));
  // It opens, runs and draws without the missing places.
  other.In();
  for (int i = 0; i < 20; ++i) {
    other.Update(1.0f);
    other.Animate();
  }
  Mat44 identity = Mat44Identity();
  other.Draw(identity, identity);
  other.Release();
}

}  // namespace
