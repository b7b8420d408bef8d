// The slot screen's list without its window: movement, paging, the questions
// and the cases that only buzz.
#include "sysmenu/save_load_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/file_table.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/pad_layer.h"
#include "gamedata/runtime_area.h"
#include "support/notify_script.h"
#include "support/temp_dir.h"
#include "ui/notify_window.h"

// Plays the slot list frame by frame through the shared pad state and checks cursor, first visible
// row, state and result. A question passes control to the notify window, which NotifyScript ticks;
// the screen reads the answer in its next update after that window is idle. The screen is one
// shared object, so each test opens it from a fresh Init and releases it afterwards. The last test
// replaces the made-up rows with save files written to a temporary folder.
class SaveLoadScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPadLayer();
    screen_.Init();
    // Even indexes hold a save and odd ones are empty. Indexes start at 0 but the texts at 1, so
    // index 2 is "slot 3" and exists.
    for (int i = 0; i < kSaveSlotCount; ++i) {
      SaveSlotInfo& row = rows_[i];
      std::snprintf(row.date, sizeof row.date, "%s", i % 2 ? "NONE" : "2016/03/05  07:08:09");
      std::snprintf(row.description, sizeof row.description, "slot %d", i + 1);
      row.exists = i % 2 == 0;
    }
  }
  // The table tests call SetUp and TearDown for each case, inside the pair the framework runs
  // itself, so both must stand being repeated.
  void TearDown() override {
    screen_.Release();
    ResetPadLayer();
  }
  void OpenList(bool newGames) {
    screen_.SetNewGameAllowed(newGames);
    ASSERT_TRUE(screen_.Open(rows_, kSaveSlotCount));
    // Open does not reach the list at once; up to ten frames without input bring it there.
    for (int i = 0; i < 10 && screen_.GetState() != SaveLoadScreen::kList; ++i) Frame(0, 0);
    ASSERT_EQ(screen_.GetState(), SaveLoadScreen::kList);
  }
  // One frame of the screen with these newly pressed and repeating buttons.
  void Frame(ButtonMask pressed, ButtonMask repeat) {
    // Cursor moves are read from repeat, while cross, square and circle are read from pressed.
    // Both are cleared after the update so that a button lasts exactly one frame.
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    screen_.Update();
    GetPadState()->pressed = 0;
    GetPadState()->repeat = 0;
  }
  // Runs the window until the question is open, answers it with these
  // presses and runs the screen until it has read the answer.
  void Answer(std::initializer_list<ButtonMask> presses) {
    // State 3 is the open question; presses sent earlier would not reach its buttons.
    for (int i = 0; i < 10 && NotifyWinGetView().state != 3; ++i) notify_.Tick();
    ASSERT_EQ(NotifyWinGetView().state, 3);
    notify_.Tick();  // the first open tick puts the default under the cursor
    for (ButtonMask b : presses) notify_.Tick(b);
    for (int i = 0; i < 20 && !NotifyWinIsIdle(); ++i) notify_.Tick();
    ASSERT_TRUE(NotifyWinIsIdle());
    // The window is idle by now, but the screen only acts on the answer in its own update.
    Frame(0, 0);
  }
  SaveLoadScreen& screen_ = *GetSaveLoadScreen();
  SaveSlotInfo rows_[kSaveSlotCount] = {};
  NotifyScript notify_;
};

TEST_F(SaveLoadScreenTest, OpensOnlyWhenClosedAndCaptionsEachSlot) {
  EXPECT_TRUE(screen_.IsClosed());
  OpenList(true);
  // A second Open is refused while the list is up.
  EXPECT_FALSE(screen_.Open(rows_, kSaveSlotCount));
  const std::string caption = screen_.GetRow(0).caption;
  EXPECT_EQ(caption.substr(0, 2), "  ");
  EXPECT_NE(caption.find(" 01    2016/03/05  07:08:09"), std::string::npos) << caption;
  // Index 49 is the last slot: it is captioned 50 and, being odd, has no save.
  EXPECT_NE(std::string(screen_.GetRow(49).caption).find(" 50    NONE"), std::string::npos);
  EXPECT_STREQ(screen_.GetRow(2).description, "slot 3");
  EXPECT_EQ(screen_.GetRow(1).exists, 0);
}

// Up and down move by one and wrap at the ends; left and right move by ten and stop there. Ten
// rows are visible, and the list scrolls only as far as the cursor needs: ten downs reach 10 with
// top 1, showing rows 1 to 10.
TEST_F(SaveLoadScreenTest, MovementWrapsAndPages) {
  struct Case {
    const char* what;
    int startCursor;
    std::vector<ButtonMask> moves;
    int cursor, top;
  };
  // In "left pages back" the first right gives cursor 10, top 1, the second 20 and 11, and left
  // returns to 10, now above the top, so top becomes 10. In "up above the top scrolls" the cursor
  // runs 49, 48, 49, 39, 38, and the top follows it down to 38.
  const Case cases[] = {
      {"down within the page", 0, {kButtonDown, kButtonDown}, 2, 0},
      {"down past the tenth row scrolls", 0, std::vector<ButtonMask>(10, kButtonDown), 10, 1},
      {"up on slot 0 wraps to the last page", 0, {kButtonUp}, 49, 40},
      {"down on the last slot wraps to the first page", 0, {kButtonUp, kButtonDown}, 0, 0},
      {"up above the top scrolls", 0, {kButtonUp, kButtonUp, kButtonRight, kButtonLeft, kButtonUp}, 38, 38},
      {"right pages on", 0, {kButtonRight}, 10, 1},
      {"right stops at the last slot", 0, {kButtonUp, kButtonLeft, kButtonRight, kButtonRight}, 49, 40},
      {"left at slot 0 does nothing", 0, {kButtonLeft}, 0, 0},
      {"left not below slot 0", 0, {kButtonDown, kButtonDown, kButtonDown, kButtonLeft}, 0, 0},
      {"left pages back", 0, {kButtonRight, kButtonRight, kButtonLeft}, 10, 10},
  };
  for (const Case& c : cases) {
    // Each case starts from a newly initialised screen, so no cursor or top carries over from the
    // one before.
    SetUp();
    OpenList(true);
    for (ButtonMask m : c.moves) Frame(0, m);
    EXPECT_EQ(screen_.GetCursor(), c.cursor) << c.what;
    EXPECT_EQ(screen_.GetTop(), c.top) << c.what;
    EXPECT_EQ(screen_.GetState(), SaveLoadScreen::kList) << c.what;
    TearDown();
  }
}

TEST_F(SaveLoadScreenTest, AnEmptySlotWithoutNewGamesOnlyBuzzes) {
  OpenList(false);
  Frame(0, kButtonDown);  // slot 2 is empty
  // Makes sure the cursor's slot really is empty, or the presses below would prove nothing.
  ASSERT_EQ(screen_.GetRow(1).exists, 0);
  Frame(kButtonCross, 0);
  EXPECT_EQ(screen_.GetState(), SaveLoadScreen::kList);
  Frame(kButtonSquare, 0);  // nothing to delete either
  EXPECT_EQ(screen_.GetState(), SaveLoadScreen::kList);
}

TEST_F(SaveLoadScreenTest, QuestionsOpenForLoadNewGameAndDelete) {
  struct Case {
    const char* what;
    bool newGames;
    int slot;
    ButtonMask button;
    int32_t state;
  };
  // Loading a save and starting a new game share the state kAskLoad; what differs is whether the
  // slot exists and whether new games are allowed.
  const Case cases[] = {
      {"an existing slot asks to load", false, 0, kButtonCross, SaveLoadScreen::kAskLoad},
      {"an empty slot asks for a new game", true, 1, kButtonCross, SaveLoadScreen::kAskLoad},
      {"an existing slot asks to delete", true, 0, kButtonSquare, SaveLoadScreen::kAskDelete},
  };
  for (const Case& c : cases) {
    SetUp();
    OpenList(c.newGames);
    for (int i = 0; i < c.slot; ++i) Frame(0, kButtonDown);
    Frame(c.button, 0);
    EXPECT_EQ(screen_.GetState(), c.state) << c.what;
    EXPECT_FALSE(screen_.IsClosed()) << c.what;
    // Every question opens with "no" under the cursor, and no keeps the list.
    EXPECT_EQ(NotifyWinGetView().defaultButton, 0) << c.what;
    // A lone cross accepts the default, which is no, so the list returns and the row stays as it
    // was.
    Answer({kButtonCross});
    EXPECT_EQ(screen_.GetState(), SaveLoadScreen::kList) << c.what;
    EXPECT_EQ(screen_.GetRow(c.slot).exists, rows_[c.slot].exists) << c.what;
    TearDown();
  }
}

TEST_F(SaveLoadScreenTest, CancelClosesWithoutAResult) {
  OpenList(true);
  Frame(0, kButtonDown);
  Frame(kButtonCircle, 0);
  EXPECT_EQ(screen_.GetState(), SaveLoadScreen::kClosing);
  // Circle only starts the closing; the screen counts as closed some frames later and can then be
  // opened again.
  for (int i = 0; i < 10 && !screen_.IsClosed(); ++i) Frame(0, 0);
  EXPECT_TRUE(screen_.IsClosed());
  EXPECT_EQ(screen_.GetResult(), 0);
  // The save flow reads no slot from a cancelled screen.
  EXPECT_TRUE(screen_.Open(rows_, kSaveSlotCount));
}

TEST_F(SaveLoadScreenTest, YesOnTheLoadQuestionClosesWithTheSlot) {
  OpenList(false);
  Frame(0, kButtonDown);
  Frame(0, kButtonDown);  // slot 3 holds a save
  Frame(kButtonCross, 0);
  // Right moves from the default no to yes, and cross accepts it.
  Answer({kButtonRight, kButtonCross});
  for (int i = 0; i < 10 && !screen_.IsClosed(); ++i) Frame(0, 0);
  EXPECT_TRUE(screen_.IsClosed());
  EXPECT_EQ(screen_.GetResult(), 1);
  EXPECT_EQ(screen_.GetCursor(), 2);
  // The chosen slot is the cursor's index, counted from 0, so slot 3 is reported as 2.
  EXPECT_EQ(kSaveLoadScreenOps.chosen_slot(), 2);
}

// Deleting asks first; yes removes the file and the slot reads "NONE" with
// the cursor still on it.
class SaveLoadDeleteTest : public GameDataTest {
 protected:
  NotifyScript notify_;
};

TEST_F(SaveLoadDeleteTest, YesDeletesTheSlotFileAndTheListShowsItEmpty) {
  ScopedTempDir dir;
  std::filesystem::create_directories(std::filesystem::path(dir.path()) / "savedata");
  FileTableInit();
  ResetSaveSteps();
  // Both slots are saved for real, polling each save up to 100 times. EndSaveStep comes before the
  // assertion, so the step is ended even when the save failed.
  for (int slot : {0, 1}) {
    SetCurrentSlot(slot);
    StartGameSave();
    int result = kSaveBusy;
    for (int i = 0; i < 100 && result == kSaveBusy; ++i) result = PollSaveStep();
    EndSaveStep();
    ASSERT_EQ(result, kSaveDone);
  }
  SlotHeaders headers;
  ReadSlotHeaders(&headers);
  SaveSlotInfo rows[kSaveSlotCount];
  // The rows are built from the headers just read, so exists reflects the files on disk.
  BuildSlotInfos(headers, rows);
  SaveLoadScreen& screen = *GetSaveLoadScreen();
  screen.Init();
  ASSERT_TRUE(screen.Open(rows, kSaveSlotCount));
  // Does the same as Frame in the other fixture, which this one does not inherit.
  auto frame = [&](ButtonMask pressed, ButtonMask repeat) {
    GetPadState()->pressed = pressed;
    GetPadState()->repeat = repeat;
    screen.Update();
    GetPadState()->pressed = GetPadState()->repeat = 0;
  };
  for (int i = 0; i < 5; ++i) frame(0, 0);
  frame(0, kButtonDown);
  // Also shows that the five empty frames were enough to reach the list, since the down press had
  // an effect.
  ASSERT_EQ(screen.GetCursor(), 1);
  frame(kButtonSquare, 0);
  ASSERT_EQ(screen.GetState(), SaveLoadScreen::kAskDelete);
  // The same steps as Answer with right and cross: wait for state 3, one tick for the default,
  // then yes.
  for (int i = 0; i < 10 && NotifyWinGetView().state != 3; ++i) notify_.Tick();
  notify_.Tick();
  notify_.Tick(kButtonRight);
  notify_.Tick(kButtonCross);
  for (int i = 0; i < 20 && !NotifyWinIsIdle(); ++i) notify_.Tick();
  // In this update the screen reads the yes, deletes the file and empties the row.
  frame(0, 0);
  EXPECT_EQ(screen.GetState(), SaveLoadScreen::kList);
  EXPECT_EQ(screen.GetCursor(), 1);
  EXPECT_EQ(screen.GetRow(1).exists, 0);
  EXPECT_NE(std::string(screen.GetRow(1).caption).find("NONE"), std::string::npos);
  // The neighbouring save must survive, which shows that only the slot under the cursor was
  // deleted.
  EXPECT_EQ(screen.GetRow(0).exists, 1);
  char name[32];
  GetSaveFileName(1, name, sizeof name);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.path()) / "savedata" / name));
  // The list is still open here, and the shared screen would otherwise go into the next test that
  // way.
  screen.Release();
}
