#include "gamedata/save_requests.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/file_table.h"
#include "gamedata/save_files.h"
#include "gamedata/text_tables.h"
#include "gamedata_fixture.h"
#include "support/temp_dir.h"
#include "ui/common_ui.h"
#include "ui/notify_window.h"

namespace fs = std::filesystem;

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
  // Steps until `step` answers true; the steps taken, or -1 past the bound.
  static int Drive(const std::function<bool()>& step, int bound = 200) {
    for (int i = 1; i <= bound; ++i)
      if (step()) return i;
    return -1;
  }
  // The save folder becomes a plain file: every write fails.
  void BreakSaveFolder() {
    fs::remove_all(root_ / "savedata");
    std::ofstream(root_ / "savedata") << "x";
  }
  std::unique_ptr<ScopedTempDir> dir_;
  fs::path root_;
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
    RequestSystemSave(c.system);
    const int steps = Drive(PollSaveRequests);
    ASSERT_GT(steps, 0) << c.what;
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
  RequestSystemSave(-7);
  EXPECT_EQ(GetPendingSystemSave(), -1);
}

TEST_F(SaveRequestsTest, AFailedWriteEndsTheRequestButIsNotPassedOffAsWritten) {
  BreakSaveFolder();
  for (const bool game : {true, false}) {
    NotifyWinSetText("");
    NotifyWinOpen(kNotifyNotice);
    if (game)
      RequestGameSave();
    else
      RequestSystemSave(kSysSaveWhole);
    ASSERT_GT(Drive(PollSaveRequests), 0) << game;
    EXPECT_TRUE(DidSaveRequestsFail()) << game;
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
  NotifyWinSetText("");
  NotifyWinOpen(kNotifyNotice);
  EXPECT_TRUE(StepSaveConfirm());
  EXPECT_TRUE(StepSaveConfirmTimed());
  EXPECT_STREQ(NotifyWinLastText(), "");
}

TEST_F(SaveRequestsTest, ADeclinedConfirmationKeepsTheRequestsAndAsksAgain) {
  RequestGameSave();
  RequestSystemSave(kSysSaveSettings);
  for (int round = 0; round < 2; ++round) {
    // No one answers yes: the question closes declined.
    ASSERT_GT(Drive(StepSaveConfirm), 0) << round;
    EXPECT_TRUE(IsGameSavePending()) << round;
    EXPECT_EQ(GetPendingSystemSave(), kSysSaveSettings) << round;
  }
  EXPECT_FALSE(fs::exists(File(0)));
  EXPECT_FALSE(GetSaveIcon()->IsShown());
}

TEST_F(SaveRequestsTest, APromptDeclinedRequestsNothing) {
  StartSaveConfirmPrompt();
  EXPECT_FALSE(IsSaveConfirmPromptIdle());
  ASSERT_GT(Drive([] {
              StepSaveMachines();
              return IsSaveConfirmPromptIdle();
            }),
            0);
  EXPECT_FALSE(IsGameSavePending());
  EXPECT_EQ(GetPendingSystemSave(), -1);
  EXPECT_TRUE(fs::is_empty(root_ / "savedata"));
}

// The watch saves its part of the system record only when that part changed.
TEST_F(SaveRequestsTest, TheWatchSavesOnlyAChangedPart) {
  InstallVars("bit 2 Other 0\nbit 2 CheatMuteki 0\nbit 1 CheatHenshin 0\nbit 2 CheatSkill 0\n");
  struct Case {
    const char* what;
    int32_t kind;
    std::function<void()> change;
    bool saves;
  };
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
    OpenGalleryEntry(1);
    fs::remove_all(root_ / "savedata");
    fs::create_directories(root_ / "savedata");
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
  SysSaveWatchBegin(kSysSaveGallery);
  OpenGalleryEntry(8);
  SysSaveWatchCheck();
  EXPECT_FALSE(IsSysSaveWatchIdle());
}

TEST_F(SaveRequestsTest, ResetAndClearDropEverythingPending) {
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
