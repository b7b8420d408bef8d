// The gallery window on the demo gallery layouts: the menu's results, the
// sound test with no, one and many heard tracks, the album's "???" rows, its
// notices and its paging, the tutorial list's page, and the list movement
// every list shares (as tables).
#include "sysmenu/gallery_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/pad_layer.h"
#include "gamedata/story_unlocks.h"
#include "gamedata/text_tables.h"
#include "support/notify_script.h"
#include "ui/common_ui.h"
#include "ui/demo_ui_data.h"
#include "ui/layout_fixture.h"
#include "ui/notify_window.h"
#include "sound/sound_layer.h"

namespace {

// ---- list movement ----

struct MoveCase {
  const char* what;
  // The row is the cursor's place within the visible part, so the first entry shown is cursor
  // minus row: {20, 9, 5, 3} shows entries 2 to 10.
  GalleryListPos before;
  char op;  // u up, d down, b page back, o page on, h hover (arg row)
  int arg;
  int cursor, row;
  // The expected return value: false when the position stays as it was, as for a hover on the
  // cursor's own row or a page on from the last entry.
  bool moved;
};

// Paging shifts the first shown entry by the visible count, clamps it, and keeps the row. From
// {20, 9, 12, 5} the top 7 would become -2, so it stops at 0 and the cursor lands on 0 + 5. From
// {30, 9, 25, 2} the top goes from 23 to 14 and the cursor to 16. Once the top cannot move, the
// cursor itself jumps to the first or last entry.
TEST(GalleryList, MovementAsATable) {
  // {count, visible, cursor, row}
  const MoveCase cases[] = {
      {"up in the middle", {20, 9, 5, 3}, 'u', 0, 4, 2, true},
      {"up at the top row scrolls", {20, 9, 5, 0}, 'u', 0, 4, 0, true},
      {"up from the first wraps to the last", {20, 9, 0, 0}, 'u', 0, 19, 8, true},
      {"up from the first of a short list", {4, 9, 0, 0}, 'u', 0, 3, 3, true},
      {"down in the middle", {20, 9, 5, 3}, 'd', 0, 6, 4, true},
      {"down at the last row scrolls", {20, 9, 10, 8}, 'd', 0, 11, 8, true},
      {"down from the last wraps to the first", {20, 9, 19, 8}, 'd', 0, 0, 0, true},
      {"hover another row", {20, 9, 5, 3}, 'h', 6, 8, 6, true},
      {"hover the cursor row", {20, 9, 5, 3}, 'h', 3, 5, 3, false},
      {"rows past the end are not reachable", {4, 9, 1, 1}, 'h', 5, 1, 1, false},
      {"page back to the first page keeps the row", {20, 9, 12, 5}, 'b', 0, 5, 5, true},
      {"page back from the first page", {20, 9, 4, 4}, 'b', 0, 0, 0, true},
      {"page back at the very start", {20, 9, 0, 0}, 'b', 0, 0, 0, false},
      {"page back a whole page", {30, 9, 25, 2}, 'b', 0, 16, 2, true},
      {"page on a whole page", {30, 9, 3, 3}, 'o', 0, 12, 3, true},
      {"page on stops at the last top", {20, 9, 5, 3}, 'o', 0, 14, 3, true},
      {"page on the last page: the last entry in row 8", {20, 9, 14, 3}, 'o', 0, 19, 8, true},
      {"page on at the very end", {20, 9, 19, 8}, 'o', 0, 19, 8, false},
      {"page on a short list", {4, 9, 1, 1}, 'o', 0, 3, 3, true},
  };
  for (const MoveCase& c : cases) {
    // The movements change the position in place, so each case works on a copy and the table stays
    // constant.
    GalleryListPos p = c.before;
    bool moved = false;
    switch (c.op) {
      case 'u': moved = p.Up(); break;
      case 'd': moved = p.Down(); break;
      case 'b': moved = p.PageBack(); break;
      case 'o': moved = p.PageOn(); break;
      // Hover is the one movement that takes the case's argument, a visible row and not an entry
      // index.
      default: moved = p.Hover(c.arg); break;
    }
    EXPECT_EQ(p.cursor, c.cursor) << c.what;
    EXPECT_EQ(p.row, c.row) << c.what;
    EXPECT_EQ(moved, c.moved) << c.what;
    // Holds for lists shorter than the visible part too, where the row has to follow the cursor
    // exactly.
    EXPECT_GE(p.Top(), 0) << c.what;
  }
}

// One drag of the scroll rectangle: its position along the track from 0 to 1, and the list
// position that must result.
struct DragCase {
  const char* what;
  GalleryListPos before;
  // Chooses the method under test: DragCursor for the tutorial list, DragTop for the others.
  bool tutorial;
  float position, nudge;
  int cursor, row;
};

// A drag picks a new first entry and keeps the row. With 40 entries and 9 visible the top ranges
// from 0 to 31; half way gives 15.5, which is cut to 15, so row 2 puts the cursor on 17. The
// tutorial list gets its range as the argument 8, which is 17 - 9: at the end, top 8 and row 0
// give cursor 8.
TEST(GalleryList, DraggingTheScrollRectangleAsATable) {
  const DragCase cases[] = {
      {"album to the top", {40, 9, 20, 4}, false, 0.0f, 0.005f, 4, 4},
      {"album half way", {40, 9, 2, 2}, false, 0.5f, 0.005f, 17, 2},
      {"album to the bottom", {40, 9, 2, 2}, false, 1.0f, 0.005f, 33, 2},
      {"sound test nudge", {26, 6, 0, 0}, false, 0.25f, 0.009f, 5, 0},
      {"a list that fits does not drag", {5, 6, 2, 2}, false, 0.9f, 0.009f, 2, 2},
      {"tutorial list start", {17, 9, 10, 3}, true, 0.0f, 0.009f, 3, 3},
      {"tutorial list end", {17, 9, 0, 0}, true, 1.0f, 0.009f, 8, 0},
  };
  for (const DragCase& c : cases) {
    GalleryListPos p = c.before;
    if (c.tutorial)
      p.DragCursor(c.position, c.nudge, 8);
    else
      p.DragTop(c.position, c.nudge);
    EXPECT_EQ(p.cursor, c.cursor) << c.what;
    EXPECT_EQ(p.row, c.row) << c.what;
    // The last page must not run past the list. The maximum covers lists that fit: 5 entries with
    // 6 visible keep top 0, and 0 + 6 is compared with 6 instead of 5.
    EXPECT_LE(p.Top() + p.visible, std::max(p.count, p.visible)) << c.what;
  }
}

// ---- the window ----

const char* const kVars =
    "pair 2 bgm001 0\npair 2 bgm002 0\npair 2 bgm003 0\npair 2 bgm004 0\npair 2 bgm005 0\npair 2 bgm006 0\n"
    "pair 2 bgm007 0\npair 2 bgm008 0\nbit 1 adv_s000 0\nbit 1 adv_s010 0\nbit 1 adv_g000 0\nbit 1 adv_x001 0\n";
// The name adv_s010 stands twice to show that the album lists a name once. The row adv_x001, the
// only one ending in 0, is the one the album must leave out.
const char* const kEvents =
    "adv_s000 10 0 0 1 1\nadv_s010 2 0 0 1 1\nadv_s010 2 1 0 1 1\nadv_g000 4 0 1 1 1\nadv_x001 5 0 1 1 0\n";

// Fixture that puts the shared gallery object on the demo layouts with small tables of its own.
// Tests act through the one-frame helpers, so input, motions and notices advance together.
class GalleryUiTest : public GameDataTest {
 protected:
  // The order matters: variables, events and texts come first, then the render device, then the
  // layout archive, and the gallery is loaded last from the bound archive. One test also calls
  // this by hand between its cases.
  void SetUp() override {
    GameDataTest::SetUp();
    InstallVars(kVars);
    InstallEvents(kEvents);
    InitTextTables();
    std::vector<TextSource> cues, titles, help, names;
    // Cue and title go in at the same index, with names that match the eight bgm pairs among the
    // variables.
    for (int i = 1; i <= 8; ++i) {
      char cue[16];
      std::snprintf(cue, sizeof cue, "bgm%03d", i);
      cues.push_back({"SOUND_CUE", cue});
      titles.push_back({"SOUND_TITLE", std::string("Track ") + cue});
    }
    // Each of these texts equals its own key, so a test can tell from the help window's text which
    // key was asked for.
    for (const char* key : {"GALLERYMENU_TOP", "GALLERY_SOUND_BOT", "GALLERY_ALBUM_BOT", "GALLERY_TUTO_BOT",
                            "GALLERY_SOUND_PLAY", "GALLERY_SOUND_STOP"})
      help.push_back({key, key});
    // Three rows share one key; the menu is expected to show the row that matches its cursor.
    for (int i = 0; i < 3; ++i) help.push_back({"GALLERYMENU_BOT", "entry " + std::to_string(i)});
    // Two rows per event name: the second row of adv_s000 is the notice expected when the unseen
    // event is confirmed.
    names = {{"adv_s000", "Prologue"},
             {"adv_s000", "Seen at the start"},
             {"adv_g000", "Backstage"},
             {"adv_g000", "Opens with a pair"}};
    // The built bytes stay in a fixture member, so the pointers installed below remain valid until
    // TearDown clears the tables.
    tables_ = {BuildTextTable(cues), BuildTextTable(titles), BuildTextTable(help), BuildTextTable(names)};
    ASSERT_TRUE(InstallTextTable(kTextSoundCue, tables_[0].data(), static_cast<int>(tables_[0].size())));
    ASSERT_TRUE(InstallTextTable(kTextSoundText, tables_[1].data(), static_cast<int>(tables_[1].size())));
    ASSERT_TRUE(InstallTextTable(kTextHelp, tables_[2].data(), static_cast<int>(tables_[2].size())));
    ASSERT_TRUE(InstallTextTable(kTextName, tables_[3].data(), static_cast<int>(tables_[3].size())));
    // Pad state, scene requests and music are global and outlive a test, so they are put back to a
    // known start.
    ResetPadLayer();
    ClearAdvRequests();
    StopCurrentBgm(0);

    SetRenderBackendForTest(gfx::BackendKind::Recording);
    SetBackBufferSize(960, 544);
    ASSERT_EQ(CreateRenderDevice(), 0);
    ASSERT_TRUE(pool_.MakeBuffDefault(1));
    area_ = GetMemoryAreaManager().GetArea("GALLERY_TEST");
    cat_ = pool_.GetCat("GALLERY");
    const Bytes& image = demo_ui::Archive("gallery_ui.cat");
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(CatLoadFromMemory("gallery_ui.cat", cat_, area_, image.data(), image.size()));
    ASSERT_TRUE(CatBindUiModels(cat_));
    gallery_ = GetGalleryUi();
    gallery_->Init();
    gallery_->Load(cat_);
  }
  // Undoes the setup from the user down: the gallery lets go before the pool that holds its
  // archive, and the pool before its memory area and the render device.
  void TearDown() override {
    gallery_->Release();
    pool_.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("GALLERY_TEST");
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
    ResetPadLayer();
    ClearTextTables();
    StopCurrentBgm(0);
    GameDataTest::TearDown();
  }
  // One frame of the scene: the page's input, then the window's motions.
  template <typename Input>
  int Frame(Input input, ButtonMask pressed = 0, ButtonMask repeat = 0) {
    // Confirm and cancel are given as pressed, list movement as repeat; the tests keep the two
    // masks apart.
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    const int result = input();
    // Cleared right after the page has read it, so one press counts for one frame and cannot reach
    // the next.
    GetPadState()->pressed = GetPadState()->repeat = 0;
    gallery_->Animate();
    gallery_->Update(1.0f);
    notify_.Tick();
    return result;
  }
  // The four helpers differ just in the input method they hand to Frame; called without buttons,
  // each passes one idle frame on its page.
  int Menu(ButtonMask pressed = 0, ButtonMask repeat = 0) {
    return Frame([&] { return gallery_->MenuInput(); }, pressed, repeat);
  }
  int Sound(ButtonMask pressed = 0, ButtonMask repeat = 0) {
    return Frame([&] { return gallery_->SoundTestInput(); }, pressed, repeat);
  }
  int Album(ButtonMask pressed = 0, ButtonMask repeat = 0) {
    return Frame([&] { return gallery_->AlbumInput(); }, pressed, repeat);
  }
  int Tutorial(ButtonMask pressed = 0, ButtonMask repeat = 0) {
    return Frame([&] { return gallery_->TutorialListInput(); }, pressed, repeat);
  }
  // Runs frames without page input until the motion is current. The check comes before each frame,
  // so a motion already current costs none, and after 200 frames the result is false instead of an
  // endless loop.
  bool RunToMotion(int motion) {
    for (int i = 0; i < 200 && !gallery_->IsMotion(motion); ++i) Frame([] { return 0; });
    return gallery_->IsMotion(motion);
  }
  // Opens the window and enters the entry's page; its idle motion is current.
  void Enter(int entry, int expected) {
    gallery_->Open();
    ASSERT_TRUE(RunToMotion(CGalleryUI::kMotionMenuSound));
    // Three steps are enough to pass through all three entries, since the cursor wraps.
    for (int i = 0; i < 3 && gallery_->MenuCursor() != entry; ++i) Menu(0, kButtonDown);
    ASSERT_EQ(gallery_->MenuCursor(), entry);
    ASSERT_EQ(Menu(kButtonCross), expected);
  }
  // Both ends are included: Hear(1, 6) marks bgm001 to bgm006.
  void Hear(int first, int last) {
    for (int n = first; n <= last; ++n) {
      char cue[16];
      std::snprintf(cue, sizeof cue, "bgm%03d", n);
      MarkBgmHeard(cue);
    }
  }

  std::vector<Bytes> tables_;
  CCatAsset pool_;
  MemoryArea* area_ = nullptr;
  CatSlot* cat_ = nullptr;
  CGalleryUI* gallery_ = nullptr;
  NotifyScript notify_;
};

TEST_F(GalleryUiTest, MenuResultsAndLeaving) {
  gallery_->Open();
  EXPECT_STREQ(GetCurrentBgmName(), "bgm001");
  EXPECT_EQ(Menu(kButtonCross), CGalleryUI::kMenuNone) << "the In plays first";
  ASSERT_TRUE(RunToMotion(CGalleryUI::kMotionMenuSound));
  struct Case {
    ButtonMask repeat;
    int cursor, motion;
  };
  // The steps build on each other: down from 0 to 1, 2 and back to 0, then up from 0 to 2. The
  // idle motion is always the cursor plus one.
  for (const Case c :
       {Case{kButtonDown, 1, 2}, Case{kButtonDown, 2, 3}, Case{kButtonDown, 0, 1}, Case{kButtonUp, 2, 3}}) {
    EXPECT_EQ(Menu(0, c.repeat), CGalleryUI::kMenuNone);
    EXPECT_EQ(gallery_->MenuCursor(), c.cursor);
    EXPECT_TRUE(gallery_->IsMotion(c.motion));
    EXPECT_STREQ(GetHelpWinUi()->GetText(1), ("entry " + std::to_string(c.cursor)).c_str());
  }
  EXPECT_EQ(Menu(kButtonCircle), CGalleryUI::kMenuLeave);
}

TEST_F(GalleryUiTest, EachEntryEntersItsPageAndReturnsToItsIdle) {
  struct Case {
    int entry, result, idle, menuIdle;
  };
  const Case cases[] = {{0, CGalleryUI::kMenuSound, CGalleryUI::kMotionSoundIdle, 1},
                        {1, CGalleryUI::kMenuAlbum, CGalleryUI::kMotionAlbumIdle, 2},
                        {2, CGalleryUI::kMenuTutorial, CGalleryUI::kMotionTutorialIdle, 3}};
  // Each round opens the window anew. Enter waits for the sound entry's idle, so the third round,
  // which starts from the album entry's idle, also shows that Open begins at the first entry
  // again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Enter(c.entry, c.result);
    ASSERT_TRUE(RunToMotion(c.idle));
    int left = 0;
    switch (c.entry) {
      case 0: left = Sound(kButtonCircle); break;
      case 1: left = Album(kButtonCircle); break;
      default: left = Tutorial(kButtonCircle); break;
    }
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(gallery_->IsCursorShown());
    EXPECT_TRUE(RunToMotion(c.menuIdle)) << "the page's Out hands back to the menu";
  }
}

TEST_F(GalleryUiTest, SoundTestWithNoOneOrManyHeardTracks) {
  struct Case {
    int heard;
    int unlocked;
    int cursorAfterDown;
  };
  for (const Case c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{6, 6, 1}}) {
    SCOPED_TRACE(c.heard);
    // Heard tracks would carry over to the next case, so the fixture is rebuilt by hand. The calls
    // stay paired: this TearDown answers the framework's SetUp, and the framework's TearDown
    // answers the last SetUp here.
    TearDown();
    SetUp();
    if (c.heard) Hear(1, c.heard);
    Enter(0, CGalleryUI::kMenuSound);
    EXPECT_EQ(gallery_->UnlockedSoundCount(), c.unlocked);
    EXPECT_EQ(gallery_->SoundList().visible, std::min(c.unlocked, 6));
    EXPECT_STREQ(GetCurrentBgmName(), "") << "the menu music stops";
    ASSERT_TRUE(RunToMotion(CGalleryUI::kMotionSoundIdle));
    Sound(0, kButtonDown);
    EXPECT_EQ(gallery_->SoundList().cursor, c.cursorAfterDown) << "movement only with more than one track";
    EXPECT_EQ(Sound(kButtonCross), 0);
    // Expected even with no heard track: the page still changes its motion and help text, though
    // there is no cue to look up, which is why the music checks below are guarded.
    EXPECT_TRUE(gallery_->IsMotion(CGalleryUI::kMotionSoundPlaying));
    EXPECT_STREQ(GetHelpWinUi()->GetText(0), "GALLERY_SOUND_PLAY");
    if (c.unlocked) {
      const char* playing = gallery_->UnlockedSound(gallery_->SoundList().cursor)->cue;
      EXPECT_STREQ(GetCurrentBgmName(), playing);
      // Confirming the track that plays stops it and returns to idle.
      Sound(kButtonCross);
      EXPECT_STREQ(GetCurrentBgmName(), "");
      EXPECT_TRUE(gallery_->IsMotion(CGalleryUI::kMotionSoundIdle));
      EXPECT_STREQ(GetHelpWinUi()->GetText(0), "GALLERY_SOUND_STOP");
    }
    // Leaving is tried from both states: from the playing motion when nothing was heard, from idle
    // in the other cases.
    EXPECT_EQ(Sound(kButtonCircle), 1);
    EXPECT_STREQ(GetCurrentBgmName(), "bgm001") << "the menu music returns";
  }
}

TEST_F(GalleryUiTest, AlbumListsCountedEventsOnceAndReplaysOnlySeenOnes) {
  Enter(1, CGalleryUI::kMenuAlbum);
  // Counted events in table order, each name once; "adv_x001" does not count.
  ASSERT_EQ(gallery_->AlbumCount(), 3);
  EXPECT_STREQ(gallery_->Album(0).name, "adv_s000");
  EXPECT_STREQ(gallery_->Album(1).name, "adv_s010");
  EXPECT_STREQ(gallery_->Album(2).name, "adv_g000");
  // The album keeps its own replay kind, 9, for a scene whose table row has kind 4; the next check
  // makes sure the table itself was not rewritten.
  EXPECT_EQ(gallery_->Album(2).replayKind, 9);
  EXPECT_EQ(FindEvent("adv_g000")->triggerKind, 4) << "the shared event table keeps its kind";
  ASSERT_TRUE(RunToMotion(CGalleryUI::kMotionAlbumIdle));
  // An unseen event shows its notice and stays.
  EXPECT_EQ(Album(kButtonCross), CGalleryUI::kAlbumStay);
  EXPECT_FALSE(NotifyWinIsIdle());
  EXPECT_STREQ(NotifyWinLastText(), "Seen at the start");
  // -1 means that no scene was requested.
  EXPECT_EQ(GetAdvRequestKind(), -1);
  // The notice is given time to reach the state in which it takes a button; the limit keeps a
  // stuck notice from hanging the test.
  for (int i = 0; i < 60 && NotifyWinGetView().state != 3; ++i) Album();
  // The button goes straight to the notice script and not through Frame, so the album's input does
  // not run with it and cannot confirm the event again.
  notify_.Tick(kButtonCross);
  for (int i = 0; i < 60 && !NotifyWinIsIdle(); ++i) Album();
  ASSERT_TRUE(NotifyWinIsIdle());
  // The cursor cannot reach the rows past the end.
  Album(0, kButtonDown);
  Album(0, kButtonDown);
  Album(0, kButtonDown);
  EXPECT_EQ(gallery_->AlbumList().cursor, 0) << "down from the last wraps to the first";
  // A seen backstage scene replays as kind 9.
  SetGameVar("adv_g000", 1);
  // Up from entry 0 wraps to entry 2, which is adv_g000, the event just marked as seen.
  Album(0, kButtonUp);
  ASSERT_EQ(gallery_->AlbumList().cursor, 2);
  // A named track has to be playing first, or the stop for the replay could not be told from
  // silence.
  PlayBgm("bgm001", 0);
  EXPECT_EQ(Album(kButtonCross), CGalleryUI::kAlbumReplay);
  EXPECT_EQ(GetAdvRequestKind(), 9);
  EXPECT_STREQ(GetAdvRequestName(), "adv_g000");
  EXPECT_STREQ(GetCurrentBgmName(), "") << "the music stops for the replay";
  gallery_->ReturnToAlbum();
  EXPECT_STREQ(GetCurrentBgmName(), "bgm001");
  EXPECT_STREQ(GetHelpWinUi()->GetText(1), "GALLERY_ALBUM_BOT");
}

TEST_F(GalleryUiTest, TutorialListCancelClosesThePageFirst) {
  Enter(2, CGalleryUI::kMenuTutorial);
  ASSERT_TRUE(RunToMotion(CGalleryUI::kMotionTutorialIdle));
  Tutorial(0, kButtonDown);
  Tutorial(0, kButtonDown);
  EXPECT_EQ(gallery_->TutorialList().cursor, 2);
  EXPECT_EQ(Tutorial(kButtonCross), 0);
  EXPECT_FALSE(gallery_->Pages().IsClosed());
  EXPECT_EQ(gallery_->Pages().Page(), 2);
  // Idle frames let the page's opening run before the cancel; the same number later covers its
  // closing.
  for (int i = 0; i < 12; ++i) Tutorial();
  EXPECT_EQ(Tutorial(kButtonCircle), 0) << "the first cancel closes the page";
  for (int i = 0; i < 12; ++i) Tutorial();
  EXPECT_TRUE(gallery_->Pages().IsClosed());
  // Closing the page must leave the list in its idle motion, since the next cancel is meant for
  // the list.
  EXPECT_TRUE(gallery_->IsMotion(CGalleryUI::kMotionTutorialIdle));
  EXPECT_EQ(Tutorial(kButtonCircle), 1) << "the second leaves the list";
}

}  // namespace
