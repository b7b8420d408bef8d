// The room page's command menu and player windows on the layouts the demo
// data ships (data_src/ui/layouts/room_menu.layout, player_win.layout and
// room_ok.layout, room_status.layout): which choices keep the menu on
// screen, long names scrolling, the selector skipping empty slots, removing a
// member (never oneself), the ready mark's sound only while the room shows,
// and the status sheet's values and pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "asset/cat_archive.h"
#include "core/heap.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "system/csystem.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/font_asset.h"
#include "lib/layout_writer.h"
#include "net/room_command_menu.h"
#include "net/room_player_windows.h"
#include "net/room_stage.h"
#include "net/room_status.h"
#include "support/demo_layouts.h"
#include "gamedata/play_state.h"
#include "gamedata/text_tables.h"
#include "lib/gamedata_tables.h"

namespace {

// In these tests the direction bits reach Frame() through its repeat argument, while kConfirm and
// kBack go through trigger. A press passed in the other argument is a different input.
constexpr std::uint32_t kNone = 0, kRight = 0x8, kLeft = 0x20, kBack = 0x200, kConfirm = 0x400;
constexpr std::uint32_t kDown = 0x10;
// Compared with last_cue(), which reads -1 once clear_last_cue() has run and nothing has sounded
// since. kCueCancel is also the cue expected for a successful kick and for a ready mark, not just
// for backing out.
constexpr int kCueBuzzer = 12, kCueCursor = 32, kCueCancel = 36;
using Windows = net::RoomPlayerWindows;

// The room group's layouts as the demo archive holds them.
// The archive is the same for every test, and drawing and encoding its sheets
// is the larger part of a test's set-up, so it is built once; each test loads
// its own copy.
const Bytes& RoomCat() {
  static const Bytes cat = BuildDemoLayoutCat(
      {"player_win.layout", "room_ok.layout", "room_menu.layout", "room_status.layout", "room_pos.layout"});
  return cat;
}

// Members by slot: a character (-1 none) and a name.
class FakeMembers final : public net::RoomMemberView {
 public:
  int CharaOf(int slot) const override { return chara[slot]; }
  // Returns the length with the terminator counted, so 20 letters give 21, and 0 for an empty
  // slot, whose buffer stays untouched. The buffer must have room for the name plus one unit.
  int WideNameOf(int slot, char16_t* buffer) const override {
    if (chara[slot] < 0) return 0;
    const std::u16string& n = names[slot];
    for (std::size_t i = 0; i < n.size(); ++i) buffer[i] = n[i];
    buffer[n.size()] = 0;
    return static_cast<int>(n.size()) + 1;
  }
  int LocalSlot() const override { return local; }
  // Only records the slot. The member stays in chara, so a kicked slot still counts as occupied
  // until a test empties it.
  void Kick(int slot) override { kicked.push_back(slot); }

  int chara[4] = {-1, -1, -1, -1};
  std::u16string names[4];
  int local = 0;
  std::vector<int> kicked;
};

// Consecutive letters make the scroll offset readable from the first character shown: a name
// starting with 'd' has moved by 3.
std::u16string Letters(int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(u'a' + i));
  return s;
}

class RoomPlayerWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The heap is process-wide and may already be up, so the fixture notes whether it started it,
    // and TearDown releases it only in that case.
    owns_heap_ = !CMemory::HeapReady();
    if (owns_heap_) {
      ASSERT_TRUE(CMemory::HeapInit());
      ASSERT_TRUE(MemoryInit());
    }
    // The backend has to be chosen before CreateRenderDevice(), which creates the device the
    // layouts are drawn on.
    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    ASSERT_EQ(CreateRenderDevice(), 0);
    ASSERT_TRUE(pool_.MakeBuffDefault(3));
    // A writable copy of the shared archive, held in a member so that the bytes last as long as
    // the loaded cat does.
    image_ = RoomCat();
    MemoryArea* area = GetMemoryAreaManager().GetArea(kArea);
    cat_ = pool_.GetCat("ROOM");
    ASSERT_TRUE(cat_ && CatLoadFromMemory("room_test.cat", cat_, area, image_.data(), image_.size()) &&
                CatBindUiModels(cat_));
    windows_.Setup();
    windows_.Load(cat_);
    windows_.Reset();
  }
  // Undoes SetUp from the top down: the windows go before the pool holding their cat, the pool
  // before the memory area it was loaded into, and the heap last.
  void TearDown() override {
    windows_.Release();
    pool_.ReleaseAll();
    GetMemoryAreaManager().DestroyArea(kArea);
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    if (owns_heap_) {
      MemoryMapRelease();
      CMemory::HeapRelease();
    }
  }
  void Frame(std::uint32_t trigger = kNone, std::uint32_t repeat = kNone) { windows_.Frame(trigger, repeat, 1.0f); }
  // The condition is tested after each frame, so at least one frame runs and success gives 1 or
  // more. Running out of frames gives -1, which is why callers assert a result above 0.
  int FramesUntil(const std::function<bool()>& done, int limit = 200) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (done()) return n;
    }
    return -1;
  }
  std::u16string Shown(int slot) const { return windows_.window(slot).window.name_text(); }
  // Members come in and their windows settle in their loop.
  void Join(int slot, int chara, std::u16string name) {
    // Changing the fake is enough to join: the windows pick the member up from the view during the
    // next frames.
    members_.chara[slot] = chara;
    members_.names[slot] = std::move(name);
    ASSERT_GT(FramesUntil([&] { return windows_.window(slot).window.IsPhase(1); }), 0);
  }

  static constexpr const char* kArea = "ROOM_WINDOWS_TEST";
  bool owns_heap_ = false;
  Bytes image_;
  CCatAsset pool_;
  CatSlot* cat_ = nullptr;
  // Declared before windows_, which takes its address, so the view is constructed first and
  // destroyed last.
  FakeMembers members_;
  Windows windows_{&members_};
};

using RoomMenuOnLayoutTest = RoomPlayerWindowsTest;

// Runs the first item and the host item through the same steps. Both report a result one above
// their index, so item 0 gives 1, but only the host item leaves the buttons active.
TEST_F(RoomMenuOnLayoutTest, TheHostItemKeepsItsButtonTheOthersLeave) {
  for (const int item : {0, net::RoomCommandMenu::kHostItem}) {
    SCOPED_TRACE(item);
    net::RoomCommandMenu menu;
    menu.Init();
    menu.Load(cat_, /*host=*/true);
    menu.Open();
    auto frame = [&](std::uint32_t trigger, std::uint32_t repeat) {
      menu.Update(1.0f);
      menu.Step(trigger, repeat);
    };
    frame(kNone, kNone);
    // Each repeated Down moves one item, so pressing it item times from the top lands on the
    // wanted one; item 0 needs none.
    for (int i = 0; i < item; ++i) frame(kNone, kDown);
    frame(kConfirm, kNone);
    int frames = 0;
    while (!menu.IsFinished() && frames < 200) {
      frame(kNone, kNone);
      ++frames;
    }
    ASSERT_TRUE(menu.IsFinished());
    EXPECT_EQ(menu.GetResult(), item + 1);
    // Pressing plays the button's press first: not over in the next frame.
    EXPECT_GT(frames, 5);
    for (int b = 0; b < net::RoomCommandMenu::kButtonCount; ++b) {
      EXPECT_EQ(menu.button(b).IsActive(), item == net::RoomCommandMenu::kHostItem) << b;
    }
    // The pressed host button must be back in its loop, the same phase 1 that Join() waits for on
    // the windows.
    if (item == net::RoomCommandMenu::kHostItem) {
      EXPECT_TRUE(menu.button(item).IsPhase(1));
    }
    menu.Release();
  }
}

TEST_F(RoomPlayerWindowsTest, LongNamesScrollShortOnesStay) {
  Join(0, 3, Letters(25));
  Join(1, 4, Letters(20));
  // Back to a known start: the timers run from the reset selection.
  windows_.ResetSelection();
  // The 25-character name: 120 frames at the start, 60 at each next place,
  // places 0 to 4, then back to 0 (the wrap comes at length - 20 = 6 with
  // the terminator counted).
  std::vector<std::pair<int, int>> shifts;  // frame, first letter's place
  // Last offset seen, so that a shift is logged only in the frame where the first letter changes.
  int position = 0;
  for (int f = 1; f <= 500; ++f) {
    Frame();
    const int now = Shown(0)[0] - u'a';
    if (now != position) {
      shifts.emplace_back(f, now);
      position = now;
    }
    // Twenty characters are shown at most.
    ASSERT_LE(Shown(0).size(), 20u);
    // Twenty characters count 21 with the terminator: the timer runs, but
    // every shift wraps back to the start.
    ASSERT_EQ(Shown(1), Letters(20));
  }
  // The first shift comes in frame 121, after the 120-frame wait, and the rest 61 frames apart:
  // 121 + 61 = 182, and so on to 426. Offset 5 shows letters 'f' to 'y', the last twenty; the next
  // step would be 6, where the name wraps to 0.
  const std::vector<std::pair<int, int>> expected = {{121, 1}, {182, 2}, {243, 3}, {304, 4}, {365, 5}, {426, 0}};
  // Checked before the resize, which would otherwise pad a short list with zero pairs. The resize
  // then drops shifts after the first wrap.
  ASSERT_GE(shifts.size(), expected.size());
  shifts.resize(expected.size());
  EXPECT_EQ(shifts, expected);
  EXPECT_EQ(windows_.present_count(), 2);
}

// With slots 0 and 2 taken, Right goes 0 to 2, then passes the empty slot 3 and wraps to 0; Left
// from 0 wraps the other way to 2. Cancelling finishes in the same frame, with no press to wait
// for.
TEST_F(RoomPlayerWindowsTest, TheSelectorSkipsEmptySlotsAndEndsOnCancel) {
  Join(0, 1, u"one");
  Join(2, 2, u"three");
  windows_.BeginSelect(Windows::kView);
  EXPECT_EQ(windows_.GetCursor(), 0);
  EXPECT_TRUE(windows_.window(0).window.IsSelected());
  Frame(kNone, kRight);
  EXPECT_EQ(windows_.GetCursor(), 2) << "slot 1 is empty";
  EXPECT_EQ(windows_.last_cue(), kCueCursor);
  EXPECT_TRUE(windows_.window(2).window.IsSelected());
  EXPECT_FALSE(windows_.window(0).window.IsSelected());
  Frame(kNone, kRight);
  EXPECT_EQ(windows_.GetCursor(), 0) << "past slot 3 back to 0";
  Frame(kNone, kLeft);
  EXPECT_EQ(windows_.GetCursor(), 2);
  Frame(kBack);
  EXPECT_TRUE(windows_.IsFinished());
  EXPECT_EQ(windows_.GetResult(), Windows::kCancelled);
  for (int s = 0; s < 4; ++s) EXPECT_FALSE(windows_.window(s).window.IsSelected()) << s;
}

TEST_F(RoomPlayerWindowsTest, AloneTheCursorDoesNotMoveAndAnEmptyCursorMovesOn) {
  Join(1, 1, u"two");
  windows_.BeginSelect(Windows::kView);
  EXPECT_EQ(windows_.GetCursor(), 1) << "slot 0 is empty";
  // Clears any cue left from before, so that the -1 below proves the Right press itself was
  // silent.
  windows_.clear_last_cue();
  Frame(kNone, kRight);
  EXPECT_EQ(windows_.GetCursor(), 1);
  EXPECT_EQ(windows_.last_cue(), -1) << "with one member nothing moves";
}

// Confirming on the local slot sounds the buzzer and kicks nobody, yet still ends with kChosen.
// The result therefore does not tell whether a member was removed; the cue and the Kick() call do.
TEST_F(RoomPlayerWindowsTest, KickingTakesAnotherMemberButNeverOneself) {
  const struct Case {
    const char* what;
    int moves_right;
    std::vector<int> kicked;
    int cue;
  } cases[] = {
      {"oneself", 0, {}, kCueBuzzer},
      {"the other member", 1, {3}, kCueCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    members_.kicked.clear();
    members_.local = 0;
    Join(0, 1, u"me");
    Join(3, 2, u"other");
    windows_.BeginSelect(Windows::kKick);
    // One step Right from slot 0 reaches slot 3, since 1 and 2 are empty. With no step the cursor
    // stays on the local member.
    for (int i = 0; i < c.moves_right; ++i) Frame(kNone, kRight);
    Frame(kConfirm);
    EXPECT_EQ(windows_.state(), Windows::kConfirmed);
    EXPECT_TRUE(windows_.window(windows_.GetCursor()).window.IsSelected()) << "kept until the press ends";
    ASSERT_GT(FramesUntil([&] { return windows_.IsFinished(); }), 0);
    EXPECT_EQ(windows_.GetResult(), Windows::kChosen);
    EXPECT_EQ(members_.kicked, c.kicked);
    EXPECT_EQ(windows_.last_cue(), c.cue);
    // The cases share one set of windows, so the finished selection is reset before the members
    // join again.
    windows_.Reset();
  }
}

TEST_F(RoomPlayerWindowsTest, TheReadyMarkSoundsOnlyWhileTheRoomShows) {
  Join(0, 1, u"one");
  Join(1, 2, u"two");
  windows_.clear_last_cue();
  // Hiding the room silences the cue only: slot 0 still gets its mark, as the wait below shows for
  // both slots.
  windows_.SetReady(0, true, /*room_visible=*/false);
  EXPECT_EQ(windows_.last_cue(), -1);
  windows_.SetReady(1, true, /*room_visible=*/true);
  EXPECT_EQ(windows_.last_cue(), kCueCancel);
  // Shown once the mark loops.
  EXPECT_FALSE(windows_.IsReadyShown(0));
  ASSERT_GT(FramesUntil([&] { return windows_.IsReadyShown(0) && windows_.IsReadyShown(1); }), 0);
  // A second ready changes nothing; withdrawing takes the mark away.
  windows_.clear_last_cue();
  windows_.SetReady(1, true, true);
  EXPECT_EQ(windows_.last_cue(), -1);
  // Withdrawing takes effect at once, without a frame in between, whereas showing the mark has to
  // wait for its loop.
  windows_.SetReady(1, false, true);
  EXPECT_FALSE(windows_.IsReadyShown(1));
  // A member who leaves takes its ready with it.
  members_.chara[0] = -1;
  // The windows notice the empty slot only when a frame runs, and that same frame clears the ready
  // flag and lowers the count.
  Frame();
  EXPECT_FALSE(windows_.window(0).ready);
  EXPECT_EQ(windows_.present_count(), 1);
}

}  // namespace

namespace {

TEST(RoomStatusValues, LevelDigitsAndProgramScales) {
  const struct {
    // A digit's picture is 28 plus the digit, so 42 gives 32 and 30, and 7 gets a leading zero, 28
    // and 35. Levels are held to 0 through 99: 150 draws as 99 and -3 as 0.
    int level, tens, ones;
  } levels[] = {{7, 28, 35}, {0, 28, 28}, {42, 32, 30}, {99, 37, 37}, {150, 37, 37}, {-3, 28, 28}};
  for (const auto& c : levels) {
    int tens = 0, ones = 0;
    net::LevelDigitPictures(c.level, &tens, &ones);
    EXPECT_EQ(tens, c.tens) << c.level;
    EXPECT_EQ(ones, c.ones) << c.level;
  }
  // Up to 18 letters keep the full 0.53. These 24 are narrowed to the width of 18: 0.53 * 18 / 24
  // = 0.3975.
  EXPECT_FLOAT_EQ(net::ProgramTextScaleX("abcdefghijklmnopqrstuvwx"), 0.3975f);
  EXPECT_FLOAT_EQ(net::ProgramTextScaleX("abcdefghijklmnopqr"), 0.53f);
  EXPECT_FLOAT_EQ(net::ProgramTextScaleX("short"), 0.53f);
}

TEST(RoomStatusValues, ProgramsOutsideTheTableShowNone) {
  // Static because the table is installed by pointer; the bytes stay valid after the test ends.
  static std::vector<std::uint8_t> help;
  help = BuildTextTable({{"EQUIP_NONE", "none"}, {"SETUP_EQUIP_NONE", "-"}});
  ASSERT_TRUE(InstallTextTable(kTextHelp, help.data(), static_cast<int>(help.size())));
  // The two entries differ in text, so this also shows that EQUIP_NONE is the one used for numbers
  // outside the table.
  for (int n : {-1, 100, 255}) EXPECT_STREQ(net::ProgramText(n), "none") << n;
}

TEST(RoomStatusValues, TheSheetReadsThePartySetup) {
  // Zeroed first, then given distinct keys, so a value read from the wrong field shows up in the
  // checks.
  CharaSetupRecord setup{};
  setup.charaId = 4;
  setup.form.weaponKey = 11;
  setup.form.costumeKey = 12;
  setup.form.table2Key = 13;
  setup.form.processorKey = 0;
  setup.form.accessoryKeys[1] = 15;
  setup.programSlots[0] = 1;
  setup.programSlots[5] = 7;
  SetPartySetup(2, setup);
  const net::RoomStatusValues v = net::ComputeRoomStatus(2);
  EXPECT_EQ(v.chara, 4);
  EXPECT_EQ(v.weapon, 11u);
  // Equipment rows: form words 2, 1 and 3.
  EXPECT_EQ(v.equipment[0], 13u);
  EXPECT_EQ(v.equipment[1], 12u);
  EXPECT_EQ(v.equipment[2], 0u);
  EXPECT_EQ(v.accessories[0], 0u);
  EXPECT_EQ(v.accessories[1], 15u);
  // Stored program numbers start at 1 and 0 means an empty slot, so the sheet's values are one
  // lower: 1 becomes 0, 7 becomes 6 and an empty slot -1.
  EXPECT_EQ(v.programs[0], 0);
  EXPECT_EQ(v.programs[1], -1);
  EXPECT_EQ(v.programs[5], 6);
  EXPECT_EQ(v.hp, v.hp_max);
  // The party setup is kept outside the test, so slot 2 is emptied again for whatever runs next.
  ClearPartySetup(2);
}

using RoomStatusSheetTest = RoomPlayerWindowsTest;

// A page change plays on the occurrence the old page was looping, and the other occurrence takes
// over once the new page loops. Confirm switches between pages 1 and 0; Back starts the leaving
// phase, and the screen counts as closed only after that has played out.
TEST_F(RoomStatusSheetTest, PagesFollowTheirOccurrencesAndTheScreenClosesAfterTheOut) {
  net::RoomStatusScreen screen;
  screen.Setup();
  screen.LoadAssets(cat_);
  screen.Open(1);
  const net::CRoomStatus& sheet = screen.sheet();
  EXPECT_EQ(sheet.state(), net::CRoomStatus::kChanging);
  EXPECT_EQ(sheet.page(), 1);
  auto frame = [&](std::uint32_t trigger) {
    screen.Logic(trigger);
    screen.Update(1.0f);
  };
  // Runs no frame if the sheet already loops, and gives up after 100, returning false.
  auto settle = [&] {
    for (int i = 0; i < 100 && sheet.state() != net::CRoomStatus::kLooping; ++i) frame(kNone);
    return sheet.state() == net::CRoomStatus::kLooping;
  };
  ASSERT_TRUE(settle());
  frame(kNone);
  EXPECT_EQ(screen.state(), net::RoomStatusScreen::kRunning);
  // Page 1 after opening loops occurrence 0.
  EXPECT_EQ(sheet.occurrence(), 0);
  screen.Draw();
  frame(kConfirm);
  EXPECT_EQ(sheet.page(), 0);
  EXPECT_EQ(sheet.occurrence(), 0) << "the change to page 0";
  ASSERT_TRUE(settle());
  EXPECT_EQ(sheet.occurrence(), 1) << "page 0 loops occurrence 1";
  frame(kConfirm);
  EXPECT_EQ(sheet.page(), 1);
  EXPECT_EQ(sheet.occurrence(), 1) << "the change to page 1";
  ASSERT_TRUE(settle());
  EXPECT_EQ(sheet.occurrence(), 0);
  frame(kBack);
  EXPECT_EQ(sheet.state(), net::CRoomStatus::kLeaving);
  EXPECT_FALSE(screen.IsClosed());
  for (int i = 0; i < 100 && !screen.IsClosed(); ++i) frame(kNone);
  EXPECT_TRUE(screen.IsClosed());
  EXPECT_EQ(sheet.state(), net::CRoomStatus::kHidden);
  screen.Release();
}

}  // namespace

namespace {

using RoomStagePlacesTest = RoomPlayerWindowsTest;

TEST_F(RoomStagePlacesTest, TheStageModelGivesTwentyPlaceNodes) {
  net::RoomStage stage;
  ASSERT_TRUE(stage.ReadPlaces(CatFindModel(cat_, "POS", 0)));
  // The failed reads leave the places from "POS" in use: the positions checked at the end still
  // come from that model.
  EXPECT_FALSE(stage.ReadPlaces(CatFindModel(cat_, "OK", 0))) << "a model without the nodes";
  EXPECT_FALSE(stage.ReadPlaces(nullptr));
  // Two members stand on nodes 3 and 5 of the demo stage.
  struct Two final : net::RoomStandCharas {
    // Slots 0 and 1 are present and not busy, which selects the two-member arrangement; PutOn is
    // ignored because only the places matter here.
    bool Present(int slot) const override { return slot < 2; }
    bool Busy(int) const override { return false; }
    void PutOn(int, float, const Vec4&, float) override {}
  } two;
  stage.ResetStands();
  stage.Update(two, two, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(stage.place(0).x, -70.0f);
  EXPECT_FLOAT_EQ(stage.place(0).z, 40.0f);
  EXPECT_FLOAT_EQ(stage.place(1).x, 70.0f);
}

}  // namespace
