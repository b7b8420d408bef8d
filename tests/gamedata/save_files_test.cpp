/*
 * Runs the real save and load steps against files in a temporary folder and checks the bytes on
 * disk as well as the records in memory. A test starts a step, a worker job polls it until it
 * gives a result, and the step is then ended before the next one starts. The slot screen is
 * replaced by one that answers at once with the slot the test chose. Story slots and the system
 * file share one layout, a 0x8000-byte header followed by the payload, and many tests damage a
 * good file at known offsets to see how loading reacts.
 */
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "base/log.h"
#include "core/thread.h"
#include "core/timer.h"
#include "gamedata/key_bindings.h"
#include "flow/save_files.h"
#include "gamedata/text_tables.h"
#include "gamedata_fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "sysmenu/save_load_screen.h"
#include "ui/notify_window.h"

namespace fs = std::filesystem;

namespace {
// Lowers the process's file-size limit for its lifetime; writes past it fail
// with an error instead of raising a signal.
class FileSizeLimit {
 public:
  // SIGXFSZ has to be ignored before the limit drops, because its default action ends the process.
  // Only the soft limit is lowered; the hard limit stays, so the destructor is allowed to raise
  // the soft one again.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  // The limit goes back up before the old handler returns, so no write can meet the low limit with
  // the signal active again.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};
}  // namespace

namespace {
// Polls the installed save or load step to its end as a job of the engine's
// worker pool (the save steps run off the first thread) and gives its result.
struct StepJob {
  // Zero means the step is still running; any other value is its final result.
  int result = 0;
  int polls = 0;
  std::function<void(int poll)> afterPoll;  // on the worker, after each poll
  static int32_t Run(void* argument) {
    auto* job = static_cast<StepJob*>(argument);
    // The cap keeps a step that never finishes from hanging the test. In that case result stays 0,
    // which matches none of the expected outcomes.
    while (job->result == 0 && job->polls < 1000) {
      job->result = PollSaveStep();
      ++job->polls;
      if (job->afterPoll) job->afterPoll(job->polls);
    }
    return job->result;
  }
};

// The worker gets pointers to job and completion, which live on this stack frame, so the wait must
// come before the return. EndSaveStep also follows the wait, when no poll can be under way.
StepJob RunStepJob(std::function<void(int poll)> afterPoll = {}) {
  StepJob job;
  job.afterPoll = std::move(afterPoll);
  WorkerJobCompletion completion;
  const int index = WorkerPoolSubmit(StepJob::Run, &job, &completion);
  EXPECT_GE(index, 0);
  EXPECT_EQ(WorkerPoolWait(index, &completion, -1), 1);
  EndSaveStep();
  return job;
}

int RunSteps() { return RunStepJob().result; }

// Counts the game-save writes that failed, as the save step reports each.
struct FailedWrites {
  // The hook is a plain function pointer, so the object passes itself as the user argument. The
  // hook must be removed again before the object goes away.
  FailedWrites() { LogSetHook(&Hook, this); }
  ~FailedWrites() { LogSetHook(nullptr, nullptr); }
  static void Hook(LogLevel level, const char* tag, const char* message, void* user) {
    // rfind with start position 0 can match only at the beginning, so this is a prefix test on the
    // message.
    if (level == LogLevel::Error && std::string(tag) == "gamedata" &&
        std::string(message).rfind("game save to slot", 0) == 0)
      ++static_cast<FailedWrites*>(user)->count;
  }
  // Atomic because the save step logs from a worker thread while the test reads the count from its
  // own.
  std::atomic<int> count{0};
};

// A file that cannot be opened gives an empty vector, not an error.
std::vector<char> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& p, const std::vector<char>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Copied with memcpy because the offset into a char buffer promises no alignment for an int32_t.
int32_t WordAt(const std::vector<char>& bytes, size_t offset) {
  int32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}
}  // namespace

// The slot screen as the save flow sees it, answered at once by the test: it
// takes the rows and closes with the slot the test chose (-1: cancelled).
struct ChoosingScreen {
  // Static because the screen operations are plain function pointers without an object to carry
  // state. SetUp puts the choice back to -1 for each test.
  static inline int chosen = -1;
  static inline SaveSlotInfo rows[kSaveSlotCount] = {};
  static void Take(const SaveSlotInfo* infos, int count) {
    // Bounded by the array as well as by count, so a longer list cannot write past rows.
    for (int i = 0; i < count && i < kSaveSlotCount; ++i) rows[i] = infos[i];
  }
  static const SaveLoadScreenOps* Ops() {
    static const SaveLoadScreenOps ops{[](int) {},
                                       [](const SaveSlotInfo* infos, int count) {
                                         Take(infos, count);
                                         return true;
                                       },
                                       [] { return true; }, Take, [] { return chosen; }};
    return &ops;
  }
};

class SaveFilesTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    WorkerPoolStart();
    dir_ = std::make_unique<ScopedTempDir>();  // the save folder hangs off the working folder
    root_ = dir_->path();
    fs::create_directories(root_ / "savedata");
    ResetSaveSteps();
    FileTableInit();
    InitTextTables();
    ChoosingScreen::chosen = -1;
    SetSaveLoadScreenOps(ChoosingScreen::Ops());
  }
  void TearDown() override {
    SetSaveLoadScreenOps(&kSaveLoadScreenOps);
    ClearTextTables();
    dir_.reset();
    WorkerPoolStop();
    GameDataTest::TearDown();
  }
  // The path is built separately from the save code, so a test can inspect or damage the file
  // directly. Index 50 is the system file.
  fs::path Slot(int i) const {
    char name[32];
    GetSaveFileName(i, name, sizeof name);
    return root_ / "savedata" / name;
  }
  int SaveSlot(int slot) {
    SetCurrentSlot(slot);
    StartGameSave();
    return RunSteps();
  }
  // The slot is not passed to the load; it reaches it through the screen's answer, as a player's
  // choice would.
  int LoadSlot(int slot) {
    ChoosingScreen::chosen = slot;
    StartSlotLoad(1);
    return RunSteps();
  }
  std::unique_ptr<ScopedTempDir> dir_;
  fs::path root_;
};

TEST_F(SaveFilesTest, FileNamesAreOneBased) {
  char name[32];
  // Indexes 0 to 49 are the story slots, 50 is the system file and 51 is refused.
  ASSERT_TRUE(GetSaveFileName(0, name, sizeof name));
  EXPECT_STREQ(name, "qlo_story01.dat");
  ASSERT_TRUE(GetSaveFileName(49, name, sizeof name));
  EXPECT_STREQ(name, "qlo_story50.dat");
  ASSERT_TRUE(GetSaveFileName(50, name, sizeof name));
  EXPECT_STREQ(name, "qlo_sys01.dat");
  EXPECT_FALSE(GetSaveFileName(51, name, sizeof name));
}

TEST_F(SaveFilesTest, StorySlotRoundTripsOnAWorkerThread) {
  InstallVars("int32 1 Progress 0\nint16 1 Small 0\n");
  SetGameVar("Progress", 4242);
  SetGameVar("Small", -9);
  SetCharaLevelExp(2, 37, 5000);
  GetGameRecord()->money = 777;
  // Play time is kept in frames at 60 a second, so this is 3661 seconds, or 1:01:01.
  GetGameRecord()->playTime = 60.0f * 3661;
  ASSERT_EQ(SaveSlot(0), kSaveDone);

  const auto bytes = ReadAll(Slot(0));
  ASSERT_EQ(bytes.size(), 0x8000u + 0x8000u);
  EXPECT_STREQ(bytes.data(), "Vusle + Palorina");
  // The header holds the payload length at 9216, here 0x8000, which together with the header makes
  // the file size checked above.
  EXPECT_EQ(WordAt(bytes, 9216), 0x8000);
  EXPECT_EQ(WordAt(bytes, 9220), 1);
  EXPECT_EQ(WordAt(bytes, 0x8000), 100);  // format number at payload offset 0
  // The description sits at offset 1024 and shows the slot number counted from one.
  EXPECT_EQ(std::strncmp(bytes.data() + 1024, "Save Data  -01-\n", 16), 0);
  EXPECT_FALSE(fs::exists(Slot(0).string() + ".tmp"));

  // The copy is taken before the record is initialised, so the comparison below covers every byte
  // of the record, not just the fields set here.
  const GameRecord saved = *GetGameRecord();
  InitGameRecord(false);
  // Makes sure the old value is really gone, or the check after the load would prove nothing.
  ASSERT_NE(GetGameVar("Progress"), 4242);
  ASSERT_EQ(LoadSlot(0), kSaveDone);
  EXPECT_EQ(std::memcmp(GetGameRecord(), &saved, sizeof saved), 0);
  EXPECT_EQ(GetGameVar("Progress"), 4242);
  EXPECT_EQ(GetGameVar("Small"), -9);
  EXPECT_EQ(GetCurrentSlot(), 0);
}

TEST_F(SaveFilesTest, SaveWithoutACurrentSlotWritesNothing) {
  // Having no slot to write to is no failure: the step ends as done and creates no file.
  ASSERT_EQ(SaveSlot(-1), kSaveDone);
  EXPECT_TRUE(fs::is_empty(root_ / "savedata"));
}

TEST_F(SaveFilesTest, DamagedOrTruncatedSlotsAreUnreadableAndLeaveTheRecord) {
  ASSERT_EQ(SaveSlot(3), kSaveDone);
  const auto good = ReadAll(Slot(3));
  // Changed after the save, so the memory no longer matches the file. A load that replaced the
  // record before rejecting the file would lose this value.
  GetGameRecord()->money = 31337;
  struct Case {
    const char* what;
    std::vector<char> bytes;
  };
  // The header is whole, but just 1000 of the 0x8000 payload bytes follow it.
  std::vector<char> truncated(good.begin(), good.begin() + 0x8000 + 1000);
  // 20000 bytes end inside the header, which needs 32768.
  std::vector<char> headerOnly(good.begin(), good.begin() + 20000);
  std::vector<char> foreign = good;
  std::memset(foreign.data() + 0x8000, 0x5A, 4);  // format number destroyed
  std::vector<char> wrongLength = good;
  const int32_t len = 12;
  std::memcpy(wrongLength.data() + 9216, &len, 4);
  const Case cases[] = {{"truncated payload", truncated},
                        {"shorter than a header", headerOnly},
                        {"foreign record", foreign},
                        {"bad payload length", wrongLength}};
  for (const Case& c : cases) {
    WriteAll(Slot(3), c.bytes);
    EXPECT_EQ(LoadSlot(3), kSaveSlotUnreadable) << c.what;
    EXPECT_EQ(GetGameRecord()->money, 31337) << c.what;
  }
  fs::remove(Slot(3));
  // A missing file gives the same result as a damaged one, while cancelling on the screen below
  // gives kSaveFailed instead.
  EXPECT_EQ(LoadSlot(3), kSaveSlotUnreadable);
  // No choice on the screen: cancelled.
  ChoosingScreen::chosen = -1;
  StartSlotLoad(1);
  EXPECT_EQ(RunSteps(), kSaveFailed);
}

TEST_F(SaveFilesTest, LoadedOutOfRangeValuesAreClamped) {
  GetCharaSaveRecord(1)->abilities[0] = 20;
  ASSERT_EQ(SaveSlot(1), kSaveDone);
  auto bytes = ReadAll(Slot(1));
  // Skips the header, the part of the record before charas and the whole of character 0, then goes
  // 280 bytes into character 1's record to its first ability.
  const size_t abilities = 0x8000 + offsetof(GameRecord, charas) + sizeof(CharaSaveRecord) + 280;
  const size_t slots = 0x8000 + offsetof(GameRecord, itemSlots);
  bytes[abilities] = static_cast<char>(250);
  bytes[slots] = 90;
  WriteAll(Slot(1), bytes);
  ASSERT_EQ(LoadSlot(1), kSaveDone);
  // The two values are treated differently: the ability of 250 comes back as 20, while the item
  // slot's 90 is not cut to a limit but becomes 0.
  EXPECT_EQ(GetCharaAbility(1, 0), 20);
  EXPECT_EQ(*GetItemSlotCell(0), 0);
}

// Once the player has chosen a slot the load waits one second (in frames of
// the current frame step) before it reads and replaces the record.
TEST_F(SaveFilesTest, SlotLoadReadsOneSecondAfterTheChoice) {
  GetGameRecord()->money = 5;
  ASSERT_EQ(SaveSlot(2), kSaveDone);
  // The file holds 5 and the memory 6, so the first poll after which the record reads 5 is the one
  // that loaded it.
  GetGameRecord()->money = 6;
  ChoosingScreen::chosen = 2;
  StartSlotLoad(1);
  int readAt = -1;
  const StepJob job = RunStepJob([&readAt](int poll) {
    if (readAt < 0 && GetGameRecord()->money == 5) readAt = poll;
  });
  ASSERT_EQ(job.result, kSaveDone);
  // One poll stands for one frame. At 60 frames a second and a frame step of 2, for example, a
  // second is 30 polls.
  const float secondInPolls = GetTargetFpsF() / GetFrameStep();
  ASSERT_GE(secondInPolls, 30.0f);
  EXPECT_GE(readAt, static_cast<int>(secondInPolls)) << "read before a second had passed";
  // The margin of four polls leaves room for the steps around the wait itself.
  EXPECT_LE(readAt, static_cast<int>(secondInPolls) + 4) << "read long after the second";
}

TEST_F(SaveFilesTest, FullDiskKeepsTheOldSlotAndReportsFailureAfterBoundedTries) {
  GetGameRecord()->money = 1;
  ASSERT_EQ(SaveSlot(0), kSaveDone);
  const auto before = ReadAll(Slot(0));
  {
    // Files may not grow past 40,000 bytes: every write of a new image fails
    // part-way, as on a full disk.
    FileSizeLimit full(40000);
    GetGameRecord()->money = 2;
    SetCurrentSlot(0);
    StartGameSave();
    FailedWrites writes;
    const StepJob job = RunStepJob();
    EXPECT_EQ(job.result, kSaveFailed);
    // Fewer than 1000 polls means the step gave up by itself and was not stopped by the job's cap.
    EXPECT_LT(job.polls, 1000);
    // Three writes are tried before the player is told.
    EXPECT_EQ(writes.count.load(), 3);
  }
  // The image is 65,536 bytes, so none of the three writes could finish under the limit, and yet
  // the old slot is unchanged byte for byte.
  EXPECT_EQ(ReadAll(Slot(0)), before);
  EXPECT_STRNE(NotifyWinLastText(), "");
  // With room again the same save goes through.
  GetGameRecord()->money = 3;
  ASSERT_EQ(SaveSlot(0), kSaveDone);
  EXPECT_NE(ReadAll(Slot(0)), before);
}

TEST_F(SaveFilesTest, SystemFileRoundTripsAndHoldsTheRecordOnly) {
  // The second column is 2 here and 1 for the variables of the story slot test; this variable is
  // the one that comes back from the system file.
  InstallVars("int32 2 SysVar 0\n");
  ResetSystemArea();
  SetBgmVolumeSetting(40);
  SetBinding(5, 1, 44, 0);
  SetGameVar("SysVar", 99);
  OpenGalleryEntry(3);
  StartSystemSave(0);
  ASSERT_EQ(RunSteps(), kSaveDone);
  const auto bytes = ReadAll(Slot(50));
  ASSERT_EQ(bytes.size(), 0x10000u);
  EXPECT_EQ(WordAt(bytes, 0x8000), 100);
  // The payload is as large as a story slot's although the record is shorter, and the rest must be
  // filled with zeros.
  for (size_t i = 0x8000 + kSystemRecordSize; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(bytes[1024], 0);  // the system file has no description

  ResetSystemArea();
  // Confirms the reset brought the default back, so the 40 read below can come only from the file.
  ASSERT_EQ(GetBgmVolumeSetting(), 100);
  StartSystemLoad();
  ASSERT_EQ(RunSteps(), kSaveDone);
  EXPECT_EQ(GetBgmVolumeSetting(), 40);
  EXPECT_EQ(GetBinding(5, 1, 0), 44);
  EXPECT_EQ(GetGameVar("SysVar"), 99);
  EXPECT_TRUE(IsGalleryEntryOpen(3));
  // After a load the mirror must equal the record itself.
  EXPECT_EQ(std::memcmp(GetSystemRecordMirror(), GetSystemRecord(), kSystemRecordSize), 0);
}

TEST_F(SaveFilesTest, MissingSystemFileFailsSoThatBootWritesAFreshOne) {
  StartSystemLoad();
  EXPECT_EQ(RunSteps(), kSaveFailed);
  // Nothing was there to protect, so the file does not count as kept and the following save may
  // write.
  EXPECT_FALSE(IsSystemFileKept());
  StartSystemSave(0);
  EXPECT_EQ(RunSteps(), kSaveDone);
  EXPECT_TRUE(fs::exists(Slot(50)));
}

TEST_F(SaveFilesTest, UnreadableSystemFileIsSetAsideAndTheNextSaveWritesAFreshOne) {
  SetBgmVolumeSetting(10);
  StartSystemSave(0);
  ASSERT_EQ(RunSteps(), kSaveDone);
  const auto good = ReadAll(Slot(50));
  std::vector<char> damaged = good;
  const int32_t badFormat = -5;
  std::memcpy(damaged.data() + 0x8000, &badFormat, 4);
  struct Case {
    const char* what;
    std::vector<char> bytes;
  };
  // The three cases fail at different depths: 100 bytes do not fill the header, 64 bytes of
  // payload do not fill the record, and the last has full length but a format number of -5.
  const Case cases[] = {{"shorter than its header", std::vector<char>(good.begin(), good.begin() + 100)},
                        {"header without a record", std::vector<char>(good.begin(), good.begin() + 0x8000 + 64)},
                        {"foreign record", damaged}};
  // Each damaged file gets its own name; an earlier one is never replaced.
  const char* asides[] = {".damaged", ".damaged-2", ".damaged-3"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    WriteAll(Slot(50), c.bytes);
    // Clears what the previous round left in the save steps, so each case starts like a fresh run.
    ResetSaveSteps();
    ResetSystemArea();
    StartSystemLoad();
    EXPECT_EQ(RunSteps(), kSaveFailed) << c.what;
    EXPECT_FALSE(IsSystemFileKept()) << c.what;
    // The default of 100 shows that nothing from the rejected file reached the settings, since
    // that file was saved with 10.
    EXPECT_EQ(GetBgmVolumeSetting(), 100) << c.what;
    EXPECT_STRNE(NotifyWinLastText(), "") << c.what;
    const fs::path aside = Slot(50).string() + asides[i];
    EXPECT_EQ(ReadAll(aside), c.bytes) << c.what;
    EXPECT_FALSE(fs::exists(Slot(50))) << c.what;
    // The settings of this run are saved in its place and read back.
    SetBgmVolumeSetting(30);
    StartSystemSave(0);
    EXPECT_EQ(RunSteps(), kSaveDone) << c.what;
    ResetSystemArea();
    StartSystemLoad();
    EXPECT_EQ(RunSteps(), kSaveDone) << c.what;
    EXPECT_EQ(GetBgmVolumeSetting(), 30) << c.what;
    // The fresh save and the load after it must leave the file that was set aside untouched.
    EXPECT_EQ(ReadAll(aside), c.bytes) << c.what;
  }
}

TEST_F(SaveFilesTest, AnUnreadableSystemFileThatCannotBeMovedIsKeptAndNotWrittenOver) {
  StartSystemSave(0);
  ASSERT_EQ(RunSteps(), kSaveDone);
  std::vector<char> bytes = ReadAll(Slot(50));
  bytes.resize(100);
  WriteAll(Slot(50), bytes);
  // Every name it could be kept under is taken.
  WriteAll(Slot(50).string() + ".damaged", {'x'});
  // With .damaged itself this takes 99 names, from the plain one up to -99, so the search for a
  // free one runs out.
  for (int n = 2; n <= 99; ++n) WriteAll(Slot(50).string() + ".damaged-" + std::to_string(n), {'x'});
  ResetSaveSteps();
  StartSystemLoad();
  EXPECT_EQ(RunSteps(), kSaveFailed);
  EXPECT_TRUE(IsSystemFileKept());
  StartSystemSave(0);
  // The kept mark blocks saving: the step reports failure, and the 100 damaged bytes stay as they
  // were.
  EXPECT_EQ(RunSteps(), kSaveFailed);
  EXPECT_EQ(ReadAll(Slot(50)), bytes);
}

TEST_F(SaveFilesTest, ASystemFileThatCannotBeOpenedIsReportedWithItsRealCause) {
  // A folder where the file belongs: it cannot be opened as a file at all,
  // which is neither a short file nor one too large.
  fs::create_directories(Slot(50));
  LogCapture log;
  StartSystemLoad();
  EXPECT_EQ(RunSteps(), kSaveFailed);
  EXPECT_TRUE(IsSystemFileKept());
  // The error has to name both the file and the cause. The two checks after it make sure the size
  // messages were not logged for something that has no file size to judge.
  EXPECT_TRUE(log.Has(LogLevel::Error, {Slot(50).filename().c_str(), "not a regular file"})) << log.All();
  EXPECT_FALSE(log.Has(LogLevel::Debug, {"shorter than"})) << log.All();
  EXPECT_FALSE(log.Has(LogLevel::Debug, {"too large"})) << log.All();
  EXPECT_TRUE(fs::is_directory(Slot(50)));
}

TEST_F(SaveFilesTest, SlotListShowsDatesDescriptionsAndEmptySlots) {
  ASSERT_EQ(SaveSlot(1), kSaveDone);
  // Stamp a known date and a description longer than the list shows.
  auto bytes = ReadAll(Slot(1));
  const int32_t date[6] = {2016, 3, 5, 7, 8, 9};
  // Six 32-bit values, from the year down to the second, stored right after the two words at 9216
  // and 9220.
  std::memcpy(bytes.data() + 9224, date, sizeof date);
  std::memset(bytes.data() + 1024, 'x', 700);
  WriteAll(Slot(1), bytes);
  SlotHeaders headers;
  ReadSlotHeaders(&headers);
  SaveSlotInfo infos[kSaveSlotCount];
  BuildSlotInfos(headers, infos);
  EXPECT_STREQ(infos[1].date, "2016/03/05  07:08:09");
  // Of the 700 characters 511 are shown, the last place being kept for the null. The overlong text
  // also overwrote the null that ended the saved description.
  EXPECT_EQ(std::strlen(infos[1].description), 511u);
  EXPECT_EQ(infos[1].exists, 1);
  EXPECT_STREQ(infos[0].date, "NONE");
  EXPECT_STREQ(infos[0].description, "");
  EXPECT_EQ(infos[0].exists, 0);
  RefreshSlotList();
  // The refreshed list arrives at the screen through Take, which is why it can be read from rows.
  EXPECT_EQ(ChoosingScreen::rows[1].exists, 1);
  EXPECT_TRUE(DeleteSaveSlot(1));
  // The first call removed the file, so the second finds nothing to delete; a negative slot is
  // refused too.
  EXPECT_FALSE(DeleteSaveSlot(1));
  EXPECT_FALSE(DeleteSaveSlot(-1));
}

TEST_F(SaveFilesTest, DescriptionNamesTheLeadingCharacter) {
  TextSource sys[] = {{"SAVE_PLAYTIME", "Time"}, {"SAVE_LEVEL", "Lv"}, {"SAVE_NAME_ST", " ["}, {"SAVE_NAME_ED", "]"}};
  TextSource names[] = {{"n04", "Four"}, {"n07", "Seven"}};
  const auto sysBlock = BuildTextTable({std::begin(sys), std::end(sys)});
  const auto nameBlock = BuildTextTable({std::begin(names), std::end(names)});
  ASSERT_TRUE(InstallTextTable(kTextSystem, sysBlock.data(), static_cast<int>(sysBlock.size())));
  ASSERT_TRUE(InstallTextTable(kTextName, nameBlock.data(), static_cast<int>(nameBlock.size())));
  SetCharaLevelExp(4, 30, 100);
  // Level alone cannot decide between the two, so experience does: 200 beats 100 and character 7
  // is named.
  SetCharaLevelExp(7, 30, 200);  // same level, more experience
  // 2 * 3600 + 3 * 60 + 4 is 7384 seconds, stored as 443,040 frames. The text shows it as 2:03:04,
  // with the hours not padded.
  GetGameRecord()->playTime = 60.0f * (2 * 3600 + 3 * 60 + 4);
  SetCurrentSlot(11);
  char text[512];
  BuildStoryDescription(text, sizeof text);
  // Slot 11 appears as 12, and the brackets around the name come from the text table, not from the
  // code that joins the parts.
  EXPECT_STREQ(text, "Save Data  -12-\nTime: 2:03:04\nLv: 30 [Seven]");
}
