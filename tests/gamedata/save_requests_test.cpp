/*
 * Checks how requested saves reach the disk: requests that a poll writes, a yes-or-no question put
 * before them, a prompt that raises requests itself, and a watch that saves the system record when
 * one part of it changed. The work is spread over many calls, so the tests call a step function
 * repeatedly and tick the notify window in between, which is where button presses enter. Results
 * are read from the files in a scratch savedata folder and from the pending, failure, icon and
 * window state.
 */
#include "flow/save_requests.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/file_table.h"
#include "core/timer.h"
#include "flow/save_files.h"
#include "gamedata/text_tables.h"
#include "gamedata_fixture.h"
#include "support/notify_script.h"
#include "support/temp_dir.h"
#include "ui/common_ui.h"
#include "ui/notify_window.h"

namespace fs = std::filesystem;

// Gives each test an empty savedata folder, slot 0 and cleared save state, since the requests, the
// icon and the window live outside the test object and would carry over.
class SaveRequestsTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    dir_ = std::make_unique<ScopedTempDir>();
    root_ = dir_->path();
    fs::create_directories(root_ / "savedata");
    ResetSaveSteps();
    FileTableInit();
    InitTextTables();
    ResetSaveRequests();
    GetSaveIcon()->Hide();
    SetCurrentSlot(0);
  }
  void TearDown() override {
    ClearSaveRequests();
    ClearTextTables();
    dir_.reset();
    GameDataTest::TearDown();
  }
  fs::path File(int index) const {
    char name[32];
    GetSaveFileName(index, name, sizeof name);
    return root_ / "savedata" / name;
  }
  // Steps until `step` answers true, ticking the notify window after each
  // step with `buttons` pressed; the steps taken, or -1 past the bound.
  int Drive(const std::function<bool()>& step, ButtonMask buttons = 0, int bound = 200) {
    // Counting starts at 1, so a step that answers true on its first call returns 1 with no tick
    // at all, and callers can take anything above 0 as finished.
    for (int i = 1; i <= bound; ++i) {
      if (step()) return i;
      notify_.Tick(buttons);
    }
    return -1;
  }
  // The save folder becomes a plain file: every write fails.
  void BreakSaveFolder() {
    fs::remove_all(root_ / "savedata");
    std::ofstream(root_ / "savedata") << "x";
  }
  std::unique_ptr<ScopedTempDir> dir_;
  fs::path root_;
  NotifyScript notify_;
};

TEST_F(SaveRequestsTest, PollWritesWhatIsPendingInOrder) {
  struct Case {
    const char* what;
    bool game;
    int32_t system;
    bool gameFile, systemFile;
  };
  const Case cases[] = {
      {"nothing pending", false, -1, false, false},
      {"game only", true, -1, true, false},
      {"system only", false, kSysSaveSettings, false, true},
      {"game then system", true, kSysSaveWhole, true, true},
  };
  for (const Case& c : cases) {
    fs::remove_all(root_ / "savedata");
    fs::create_directories(root_ / "savedata");
    if (c.game) RequestGameSave();
    // A kind of -1 asks for nothing, so the game-only row can go through the same call.
    RequestSystemSave(c.system);
    const int steps = Drive(PollSaveRequests);
    ASSERT_GT(steps, 0) << c.what;
    // With nothing to write the very first poll must answer true, hence exactly one step.
    if (!c.game && c.system < 0) {
      EXPECT_EQ(steps, 1) << c.what;
    }
    EXPECT_EQ(fs::exists(File(0)), c.gameFile) << c.what;
    EXPECT_EQ(fs::exists(File(kSystemFileIndex)), c.systemFile) << c.what;
    EXPECT_FALSE(IsGameSavePending()) << c.what;
    EXPECT_EQ(GetPendingSystemSave(), -1) << c.what;
    EXPECT_FALSE(DidSaveRequestsFail()) << c.what;
    // Served: the next poll has nothing to do.
    EXPECT_TRUE(PollSaveRequests()) << c.what;
  }
}

TEST_F(SaveRequestsTest, ALaterSystemRequestReplacesTheEarlierOne) {
  RequestSystemSave(kSysSaveGallery);
  RequestSystemSave(kSysSaveAddOns);
  EXPECT_EQ(GetPendingSystemSave(), kSysSaveAddOns);
  // A negative kind withdraws the pending request and reads back as -1, not as -7.
  RequestSystemSave(-7);
  EXPECT_EQ(GetPendingSystemSave(), -1);
}

TEST_F(SaveRequestsTest, AFailedWriteEndsTheRequestButIsNotPassedOffAsWritten) {
  BreakSaveFolder();
  for (const bool game : {true, false}) {
    // The window's last text and kind could outlive a round, so they are wiped here to make the
    // checks below speak of this failure alone.
    NotifyWinResetForTest();
    if (game)
      RequestGameSave();
    else
      RequestSystemSave(kSysSaveWhole);
    ASSERT_GT(Drive(PollSaveRequests), 0) << game;
    EXPECT_TRUE(DidSaveRequestsFail()) << game;
    EXPECT_EQ(NotifyWinGetView().kind, kNotifyMessage) << game;
    EXPECT_FALSE(IsGameSavePending()) << game;
    EXPECT_EQ(GetPendingSystemSave(), -1) << game;
    // The player is told in a one-button window.
    EXPECT_STRNE(NotifyWinLastText(), "") << game;
  }
  // The next batch that goes through clears the failure.
  fs::remove_all(root_ / "savedata");
  fs::create_directories(root_ / "savedata");
  RequestSystemSave(kSysSaveWhole);
  ASSERT_GT(Drive(PollSaveRequests), 0);
  EXPECT_FALSE(DidSaveRequestsFail());
}

TEST_F(SaveRequestsTest, ConfirmWithNothingPendingAsksNothing) {
  EXPECT_TRUE(StepSaveConfirm());
  EXPECT_TRUE(StepSaveConfirmTimed());
  EXPECT_TRUE(NotifyWinIsIdle());
  EXPECT_STREQ(NotifyWinLastText(), "");
}

TEST_F(SaveRequestsTest, ADeclinedConfirmationKeepsTheRequestsAndAsksAgain) {
  RequestGameSave();
  RequestSystemSave(kSysSaveSettings);
  // The second round shows that a no leaves the confirmation ready to open afresh with both
  // requests still held.
  for (int round = 0; round < 2; ++round) {
    // Circle answers no.
    ASSERT_GT(Drive(StepSaveConfirm, kButtonCircle), 0) << round;
    EXPECT_EQ(NotifyWinGetView().kind, kNotifyYesNo) << round;
    EXPECT_TRUE(IsGameSavePending()) << round;
    EXPECT_EQ(GetPendingSystemSave(), kSysSaveSettings) << round;
  }
  EXPECT_FALSE(fs::exists(File(0)));
  EXPECT_FALSE(GetSaveIcon()->IsShown());
}

// Yes writes the game file, then the system file, under the one question;
// the save icon stays up until the second write is over.
TEST_F(SaveRequestsTest, OneYesWritesGameThenSystemWithTheIconUpThroughout) {
  for (const bool timed : {false, true}) {
    fs::remove_all(root_ / "savedata");
    fs::create_directories(root_ / "savedata");
    RequestGameSave();
    RequestSystemSave(kSysSaveWhole);
    bool gameFirst = true, writing = false, iconDropped = false;
    const auto step = timed ? StepSaveConfirmTimed : StepSaveConfirm;
    const int steps = Drive(
        [&] {
          const bool done = step();
          // Looked at after every step, because at the end both files exist and no longer tell
          // which came first.
          if (fs::exists(File(kSystemFileIndex)) && !fs::exists(File(0))) gameFirst = false;
          writing = writing || !IsGameSavePending();  // the game write has started
          // The final step is left out, as the icon may go down in the very call that answers
          // true.
          if (writing && !done && !GetSaveIcon()->IsShown()) iconDropped = true;
          return done;
        },
        kButtonCross);
    ASSERT_GT(steps, 0) << timed;
    EXPECT_TRUE(gameFirst) << timed;
    EXPECT_FALSE(iconDropped) << timed << ": the icon went down before the last write was over";
    EXPECT_FALSE(GetSaveIcon()->IsShown()) << timed;
    EXPECT_TRUE(fs::exists(File(0))) << timed;
    EXPECT_TRUE(fs::exists(File(kSystemFileIndex))) << timed;
    EXPECT_FALSE(DidSaveRequestsFail()) << timed;
  }
}

TEST_F(SaveRequestsTest, AnUnansweredTimedQuestionCountsAsYesAfterOneMinute) {
  RequestSystemSave(kSysSaveSettings);
  // One minute in steps: at 60 frames a second and a frame step of 1 this would be 3600.
  const int limit = static_cast<int>(60.0f * GetTargetFpsF() / GetFrameStep());
  int steps = 0;
  bool closedEarly = false;
  while (!StepSaveConfirmTimed() && steps < limit + 100) {
    ++steps;
    // The window may be idle while the question opens and around the time limit, so those steps
    // are skipped; with a limit of 3600 the check covers steps 3 to 3597.
    if (steps > 2 && steps < limit - 2 && NotifyWinIsIdle()) closedEarly = true;
    notify_.Tick();
  }
  EXPECT_FALSE(closedEarly);
  // steps counts the calls that answered false. If the loop stops at its bound, steps equals limit
  // + 100 and the upper check fails.
  EXPECT_GE(steps, limit);
  EXPECT_LT(steps, limit + 100);
  EXPECT_TRUE(fs::exists(File(kSystemFileIndex)));
  EXPECT_EQ(GetPendingSystemSave(), -1);

  // The untimed question waits for its answer however long it takes.
  RequestSystemSave(kSysSaveSettings);
  // This runs past the point where the timed question would have answered itself; every call must
  // still report unfinished.
  for (int i = 0; i < limit + 100; ++i) {
    ASSERT_FALSE(StepSaveConfirm());
    notify_.Tick();
  }
  NotifyWinDismiss();
  EXPECT_GT(Drive(StepSaveConfirm), 0);
  EXPECT_EQ(GetPendingSystemSave(), kSysSaveSettings);  // dismissed: declined
}

TEST_F(SaveRequestsTest, APromptAnsweredYesSavesEverything) {
  // No request is made beforehand: the prompt raises both the game and the system request itself
  // once the answer is yes.
  StartSaveConfirmPrompt();
  ASSERT_GT(Drive(
                [] {
                  StepSaveMachines();
                  return IsSaveConfirmPromptIdle();
                },
                kButtonCross),
            0);
  EXPECT_TRUE(fs::exists(File(0)));
  EXPECT_TRUE(fs::exists(File(kSystemFileIndex)));
  EXPECT_FALSE(GetSaveIcon()->IsShown());
}

TEST_F(SaveRequestsTest, APromptDeclinedRequestsNothing) {
  StartSaveConfirmPrompt();
  EXPECT_FALSE(IsSaveConfirmPromptIdle());
  ASSERT_GT(Drive(
                [] {
                  StepSaveMachines();
                  return IsSaveConfirmPromptIdle();
                },
                kButtonCircle),
            0);
  EXPECT_FALSE(IsGameSavePending());
  EXPECT_EQ(GetPendingSystemSave(), -1);
  EXPECT_TRUE(fs::is_empty(root_ / "savedata"));
}

// The watch saves its part of the system record only when that part changed.
TEST_F(SaveRequestsTest, TheWatchSavesOnlyAChangedPart) {
  // Other lies in the bank but outside the cheat part, so setting it must trigger a save for
  // kSysSaveBank and none for kSysSaveCheats.
  InstallVars("bit 2 Other 0\nbit 2 CheatMuteki 0\nbit 1 CheatHenshin 0\nbit 2 CheatSkill 0\n");
  struct Case {
    const char* what;
    int32_t kind;
    std::function<void()> change;
    bool saves;
  };
  // Each part is tried with a change inside it and with a change elsewhere or none; the whole
  // record has no outside, so both of its rows save.
  const Case cases[] = {
      {"settings changed", kSysSaveSettings, [] { SetBgmVolumeSetting(40); }, true},
      {"settings, gallery changed", kSysSaveSettings, [] { OpenGalleryEntry(2); }, false},
      {"bank changed", kSysSaveBank, [] { SetGameVar("Other", 1); }, true},
      {"bank, settings changed", kSysSaveBank, [] { SetTextSpeed(2); }, false},
      {"cheat bit changed", kSysSaveCheats, [] { SetCheatAvailable(1, 1); }, true},
      {"cheats, another bank bit changed", kSysSaveCheats, [] { SetGameVar("Other", 1); }, false},
      {"gallery changed", kSysSaveGallery, [] { OpenGalleryEntry(5); }, true},
      {"gallery, entry seen before", kSysSaveGallery, [] { OpenGalleryEntry(1); }, false},
      {"add-ons announced", kSysSaveAddOns, [] { MarkAddOnAnnounced(0x1234); }, true},
      {"add-ons, nothing changed", kSysSaveAddOns, [] {}, false},
      {"whole record", kSysSaveWhole, [] { SetCameraSpeed(2); }, true},
      {"out-of-range kind is the whole record", 9, [] { MarkLineRead(3, 7); }, true},
  };
  for (const Case& c : cases) {
    ResetSystemArea();
    // Entry 1 is opened ahead of the snapshot, so the row that opens it again finds nothing new.
    OpenGalleryEntry(1);
    fs::remove_all(root_ / "savedata");
    fs::create_directories(root_ / "savedata");
    // Order matters: Begin takes the snapshot, the change follows, and Check compares the two. A
    // watch that found a difference stops being idle at once, and the next StepSaveMachines shows
    // the icon.
    SysSaveWatchBegin(c.kind);
    EXPECT_TRUE(IsSysSaveWatchIdle()) << c.what;
    c.change();
    SysSaveWatchCheck();
    EXPECT_EQ(IsSysSaveWatchIdle(), !c.saves) << c.what;
    StepSaveMachines();
    EXPECT_EQ(GetSaveIcon()->IsShown(), c.saves) << c.what;
    ASSERT_GT(Drive([] {
                StepSaveMachines();
                return IsSysSaveWatchIdle();
              }),
              0)
        << c.what;
    EXPECT_FALSE(GetSaveIcon()->IsShown()) << c.what;
    EXPECT_EQ(fs::exists(File(kSystemFileIndex)), c.saves) << c.what;
  }
}

TEST_F(SaveRequestsTest, SaveNowWatchesTheGalleryPart) {
  SaveSysSaveWatchNow();
  EXPECT_TRUE(IsSysSaveWatchIdle());
  OpenGalleryEntry(7);
  SaveSysSaveWatchNow();
  EXPECT_TRUE(IsSysSaveWatchIdle());  // the mark came before the snapshot
  // A separate Begin and Check around the opening of entry 8 does see the change, and the watch is
  // left busy; TearDown clears it.
  SysSaveWatchBegin(kSysSaveGallery);
  OpenGalleryEntry(8);
  SysSaveWatchCheck();
  EXPECT_FALSE(IsSysSaveWatchIdle());
}

TEST_F(SaveRequestsTest, ResetAndClearDropEverythingPending) {
  // Both functions must leave the same empty state, so one body runs with each.
  for (const auto& end : {ResetSaveRequests, ClearSaveRequests}) {
    RequestGameSave();
    RequestSystemSave(kSysSaveBank);
    StartSaveConfirmPrompt();
    SysSaveWatchBegin(kSysSaveSettings);
    SetBgmVolumeSetting(10);
    SysSaveWatchCheck();
    end();
    EXPECT_FALSE(IsGameSavePending());
    EXPECT_EQ(GetPendingSystemSave(), -1);
    EXPECT_TRUE(IsSaveConfirmPromptIdle());
    EXPECT_TRUE(IsSysSaveWatchIdle());
    EXPECT_TRUE(PollSaveRequests());
  }
}
