#include "flow/addon_notice.h"

#include <string>
#include <vector>

#include "core/task.h"
#include "flow/addon_mount.h"
#include "gamedata/text_tables.h"
#include "gamedata_fixture.h"
#include "support/notify_script.h"
#include "ui/notify_window.h"

// The notice task with its mount child stood in by the test: the test signals
// for the child, so only the notice's own steps run.
class AddOnNoticeTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    InitTextTables();
    texts_ = BuildTextTable({{"DLC_CHECK", "Checking add-ons"}});
    ASSERT_TRUE(InstallTextTable(kTextHelp, texts_.data(), static_cast<int>(texts_.size())));
    ClearAddOnNotices();
    AddOnStateReset();
    root_ = CreateRootTask(nullptr);
  }
  void TearDown() override {
    TaskPoolReset();
    AddOnStateRelease();
    ClearAddOnNotices();
    ClearTextTables();
    GameDataTest::TearDown();
  }
  CTask* Notice() const { return root_->GetFirstChild(); }
  // Runs the notice until its mount child exists, finishes the child, then
  // runs the notice to its end; the texts the windows showed, in order.
  std::vector<std::string> RunNotice() {
    std::vector<std::string> shown;
    std::string last;
    for (int frame = 0; frame < 300 && Notice(); ++frame) {
      CTask* task = Notice();
      if (CTask* mount = task->GetFirstChild()) {
        mount->SignalParent(1);
        mount->Kill();
      }
      AddOnNoticeMain(task);
      notify_.Tick(kButtonCross);  // closes each one-button message
      if (last != NotifyWinLastText()) shown.push_back(last = NotifyWinLastText());
    }
    return shown;
  }
  std::vector<uint8_t> texts_;
  CTask* root_ = nullptr;
  NotifyScript notify_;
};

TEST_F(AddOnNoticeTest, AnnouncesEachNewAddOnOnceAndRunsOncePerRun) {
  AddAddOnNotice("ACTIONPALORINA00", "First add-on");
  AddAddOnNotice("ACTIONPALORINA01", "Second add-on");
  MarkAddOnAnnounced(NameHash("ACTIONPALORINA01"));  // announced by an earlier run

  StartAddOnNotice(root_);
  ASSERT_NE(Notice(), nullptr);
  EXPECT_FALSE(IsAddOnNoticeDone());
  const std::vector<std::string> shown = RunNotice();
  EXPECT_EQ(shown, (std::vector<std::string>{"Checking add-ons", "First add-on"}));
  EXPECT_EQ(Notice(), nullptr);
  EXPECT_TRUE(IsAddOnNoticeDone());
  EXPECT_TRUE(IsAddOnAnnounced(NameHash("ACTIONPALORINA00")));

  // A second start in the same run mounts nothing and is done at once.
  StartAddOnNotice(root_);
  EXPECT_EQ(Notice(), nullptr);
  EXPECT_TRUE(IsAddOnNoticeDone());
}

TEST_F(AddOnNoticeTest, ANewRunAnnouncesNothingAlreadyAnnounced) {
  AddAddOnNotice("ACTIONPALORINA00", "First add-on");
  StartAddOnNotice(root_);
  ASSERT_EQ(RunNotice().size(), 2u);
  // Next run: the announced list came back with the system record.
  AddOnStateRelease();
  AddOnStateReset();
  StartAddOnNotice(root_);
  EXPECT_EQ(RunNotice(), (std::vector<std::string>{"Checking add-ons"}));
  EXPECT_TRUE(IsAddOnNoticeDone());
}
