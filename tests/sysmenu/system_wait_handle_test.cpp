/*
 * Checks a handle that opens a gallery entry and stays busy until the resulting system save is
 * over. The fixture gives every test its own save folder and reset save state. Tests start the
 * handle, step the save machines and poll, then check its idle state and the file on disk.
 */
#include "sysmenu/system_wait_handle.h"

#include <filesystem>
#include <memory>

#include "core/file_table.h"
#include "gamedata/gamedata_fixture.h"
#include "flow/save_files.h"
#include "flow/save_requests.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

class SystemWaitHandleTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    dir_ = std::make_unique<ScopedTempDir>();
    fs::create_directories(fs::path(dir_->path()) / "savedata");
    FileTableInit();
    ResetSaveSteps();
    ResetSaveRequests();
    handle_.Reset();
  }
  void TearDown() override {
    ClearSaveRequests();
    dir_.reset();
    GameDataTest::TearDown();
  }
  // Frames of the overlay's save machines and of a screen polling the handle.
  int FramesUntilIdle() {
    // Saves step before the poll, so a save ending in this frame can be seen at once. Counting
    // starts at 1; -1 means still busy after 100 frames.
    for (int frame = 1; frame <= 100; ++frame) {
      StepSaveMachines();
      handle_.Poll();
      if (handle_.IsIdle()) return frame;
    }
    return -1;
  }
  bool SystemFileWritten() const {
    char name[32];
    GetSaveFileName(kSystemFileIndex, name, sizeof name);
    return fs::exists(fs::path(dir_->path()) / "savedata" / name);
  }
  std::unique_ptr<ScopedTempDir> dir_;
  SystemWaitHandle handle_;
};

TEST_F(SystemWaitHandleTest, MarksTheEntryAndStaysBusyUntilItsSaveIsOver) {
  EXPECT_TRUE(handle_.IsIdle());
  handle_.Poll();
  EXPECT_TRUE(handle_.IsIdle());

  handle_.Start(4);
  EXPECT_FALSE(handle_.IsIdle());
  EXPECT_TRUE(IsGalleryEntryOpen(4));
  EXPECT_FALSE(IsSysSaveWatchIdle());
  // A second start while busy is ignored, also for another entry.
  handle_.Start(9);
  EXPECT_EQ(handle_.GetIndex(), 4);
  EXPECT_FALSE(IsGalleryEntryOpen(9));

  handle_.Poll();
  EXPECT_FALSE(handle_.IsIdle());  // the save has not run yet
  // Needs at least two frames, and a timeout's -1 fails here too.
  EXPECT_GT(FramesUntilIdle(), 1);
  EXPECT_TRUE(SystemFileWritten());
}

TEST_F(SystemWaitHandleTest, AnEntrySeenBeforeSavesNothing) {
  OpenGalleryEntry(6);
  handle_.Start(6);
  // Busy even with no save requested; the first Poll ends it.
  EXPECT_TRUE(handle_.IsBusy());
  EXPECT_TRUE(IsSysSaveWatchIdle());
  handle_.Poll();
  EXPECT_TRUE(handle_.IsIdle());
  EXPECT_FALSE(SystemFileWritten());
}

TEST_F(SystemWaitHandleTest, ResetDropsABusyHandle) {
  handle_.Start(2);
  // Nothing is polled or stepped in between, so Reset does not wait for the save.
  handle_.Reset();
  EXPECT_TRUE(handle_.IsIdle());
  EXPECT_EQ(handle_.GetIndex(), 0);
}
