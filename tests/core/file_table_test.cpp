/*
 * Checks a small table of open files and the save images written and read with it. The save tests
 * pass SaveRequest records and then look at return codes, raw bytes on disk and leftover temporary
 * files, so a failed write can be told from a damaged save. The table tests cover which paths may
 * be opened, how many entries exist, and how bad slots and overlong names are refused. The table
 * has to be initialised before the first call and shut down afterwards, which the fixture does
 * around each test.
 */
#include "core/file_table.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "../asset/asset_test_util.h"
#include "core/byte_reader.h"
#include "lib/save_image_writer.h"
#include "support/log_capture.h"

namespace {

class FileTableTest : public ::testing::Test {
 protected:
  void SetUp() override { FileTableInit(); }
  void TearDown() override { FileTableShutdown(); }
  ScratchDir dir;
};

std::uint32_t WordAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  // A failed read is recorded without stopping the caller, because a fatal assertion cannot be
  // used in a function that returns a value.
  EXPECT_TRUE(ReadU32At(b.data(), b.size(), at, v));
  return v;
}

TEST_F(FileTableTest, SaveImageRoundTripStampsTheHeader) {
  const std::string path = dir / "slot00.sav";
  std::vector<std::uint8_t> payload(100);
  // The product wraps at 256 (37 * 7 = 259 is stored as 3), yet all 100 bytes differ, so a shifted
  // or swapped byte shows up in the comparison.
  for (int i = 0; i < 100; ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  SaveFileHeader header{};
  std::strcpy(header.title, "Chapter 1");
  SaveRequest w{path.c_str(), payload.data(), 100, &header, 0};
  ASSERT_EQ(SaveImageWrite(&w), 0);

  const auto file = ReadWholeFile(path);
  // 32768 bytes of the image are not payload; the 100 payload bytes make up the rest.
  ASSERT_EQ(file.size(), 32868u);
  EXPECT_EQ(WordAt(file, 9216), 100u);
  EXPECT_EQ(WordAt(file, 9220), 1u);
  EXPECT_GE(WordAt(file, 9224), 2020u);  // the year of the write
  EXPECT_EQ(WordAt(file, 9248), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(file.data()), "Chapter 1");
  EXPECT_EQ(header.payloadLength, 100);  // the caller sees the stamp
  EXPECT_FALSE(FileExists((path + ".tmp").c_str()));

  // Header only: the header arrives, the payload buffer is not touched.
  std::vector<std::uint8_t> back(100, 0xEE);
  SaveFileHeader readHeader{};
  SaveRequest h{path.c_str(), back.data(), 100, &readHeader, kSaveImageHeaderOnly};
  ASSERT_EQ(SaveImageRead(&h), 0);
  EXPECT_STREQ(readHeader.title, "Chapter 1");
  // The write stamped the caller's header, so this comparison covers the length and date fields as
  // well as the title.
  EXPECT_EQ(std::memcmp(&readHeader, &header, sizeof header), 0);
  EXPECT_EQ(back, std::vector<std::uint8_t>(100, 0xEE));

  SaveRequest r{path.c_str(), back.data(), 100, nullptr, 0};
  ASSERT_EQ(SaveImageRead(&r), 0);
  EXPECT_EQ(back, payload);

  // A longer buffer gets the stored bytes and zeros after them.
  std::vector<std::uint8_t> longer(150, 0xEE);
  // Asking for 150 bytes of a 100-byte payload succeeds; index 120 lies in the part that must be
  // zero instead of the old 0xEE.
  SaveRequest l{path.c_str(), longer.data(), 150, nullptr, 0};
  ASSERT_EQ(SaveImageRead(&l), 0);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), longer.begin()));
  EXPECT_EQ(longer[120], 0);
}

TEST_F(FileTableTest, ToolWriterAndGameReaderAgree) {
  const std::string path = dir / "tool.sav";
  const Bytes payload = {1, 2, 3, 4, 5};
  WriteFile(path, BuildSaveImage("T", "D", payload, {2026, 12, 14, 8, 30, 0}));
  SaveFileHeader header{};
  std::vector<std::uint8_t> back(5);
  SaveRequest r{path.c_str(), back.data(), 5, &header, 0};
  ASSERT_EQ(SaveImageRead(&r), 0);
  EXPECT_EQ(Bytes(back.begin(), back.end()), payload);
  EXPECT_STREQ(header.description, "D");
  EXPECT_EQ(header.dateTime[0], 2026);
  EXPECT_EQ(header.dateTime[5], 0);
}

TEST_F(FileTableTest, ShortOrMissingImagesAreFailures) {
  const std::string shortPath = dir / "short.sav";
  // 20000 bytes are fewer than the 32768 that come with any payload, so this image cannot be
  // complete.
  WriteFile(shortPath, std::vector<std::uint8_t>(20000, 0x11));
  std::vector<std::uint8_t> payload(64, 0xEE);
  ErrorProbe probe;
  SaveRequest r{shortPath.c_str(), payload.data(), 64, nullptr, 0};
  EXPECT_EQ(SaveImageRead(&r), -1);
  // A failed read still changes the destination, so a caller cannot count on its old contents
  // surviving.
  EXPECT_EQ(payload, std::vector<std::uint8_t>(64, 0));  // zeroed, nothing read
  EXPECT_EQ(probe.errors(), 1);
  EXPECT_NE(probe.last().find("short.sav"), std::string::npos);

  const std::string missing = dir / "missing.sav";
  SaveRequest m{missing.c_str(), payload.data(), 64, nullptr, 0};
  EXPECT_EQ(SaveImageRead(&m), -1);
  EXPECT_EQ(SaveImageDelete(&m), -1);
  EXPECT_FALSE(SaveImageExists(missing.c_str()));
  // A payload length of zero is refused before a file appears at the path.
  SaveRequest zero{missing.c_str(), payload.data(), 0, nullptr, 0};
  EXPECT_EQ(SaveImageWrite(&zero), -1);
  EXPECT_FALSE(SaveImageExists(missing.c_str()));
}

TEST_F(FileTableTest, FailedWriteKeepsThePreviousSave) {
  const std::string path = dir / "slot01.sav";
  std::vector<std::uint8_t> first(32, 0xAA), second(32, 0xBB);
  SaveRequest w1{path.c_str(), first.data(), 32, nullptr, 0};
  ASSERT_EQ(SaveImageWrite(&w1), 0);
  // The temporary file cannot be created (a folder is in its way): the write fails
  // and the old save stays whole.
  ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0700), 0);
  SaveRequest w2{path.c_str(), second.data(), 32, nullptr, 0};
  EXPECT_EQ(SaveImageWrite(&w2), -1);
  // The buffer starts as zeros, so the 0xAA bytes found later must have come from the old file.
  std::vector<std::uint8_t> back(32);
  SaveRequest r{path.c_str(), back.data(), 32, nullptr, 0};
  ASSERT_EQ(SaveImageRead(&r), 0);
  EXPECT_EQ(back, first);
}

TEST_F(FileTableTest, WriteErrorsAreReported) {
  // A file-size limit far below the data: the write fails as on a full disk.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when the size limit is passed; ignoring it turns the
  // event into an ordinary write error.
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lower = saved;
  // Lowering the soft limit alone lets the test raise it again without special rights.
  lower.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lower), 0);
  const std::string path = dir / "full.bin";
  FileSlot slot = FileTableOpenWrite(path.c_str());
  std::vector<std::uint8_t> data(1 << 16, 1);
  // Results are stored and judged after the limit and signal handler are restored. An assertion
  // that returned early here would leave both changed for the tests that follow.
  const int write = slot >= 0 ? FileTableWrite(slot, data.data(), static_cast<int>(data.size())) : 0;
  const int close = slot >= 0 ? FileTableClose(slot) : 0;
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_GE(slot, 0);
  // 65536 bytes against a limit of 4096 must fail, but buffering may delay the error until the
  // close, so a caller has to check both results.
  EXPECT_TRUE(write == -1 || close == -1);
}

TEST_F(FileTableTest, OnlyRegularFilesAreOpenedAndRefusalsNameThePath) {
  const std::string folder = dir / "folder.dat";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  struct Case {
    const char* path;
    bool write;
    const char* said;
  };
  const Case cases[] = {
      {folder.c_str(), false, "a folder"},
      {folder.c_str(), true, "a folder"},
      {"/dev/full", true, "a device"},
      {"/dev/zero", false, "a device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.write ? " (write)" : " (read)"));
    // A fresh capture for each row keeps one refusal's message from satisfying the next row.
    LogCapture log;
    EXPECT_EQ(c.write ? FileTableOpenWrite(c.path) : FileTableOpenRead(c.path), -1);
    EXPECT_TRUE(log.Has(LogLevel::Error, {c.path, c.said, "not a regular file"})) << log.All();
  }
  // A missing file is an everyday answer: refused without a word.
  LogCapture log;
  // Cleared first, so that ENOENT must stem from this open.
  errno = 0;
  EXPECT_EQ(FileTableOpenRead((dir / "missing.dat").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(log.Count(LogLevel::Warn), 0) << log.All();
}

TEST_F(FileTableTest, TableLimitsAndBadSlots) {
  const std::string path = dir / "f.bin";
  WriteFile(path, {1, 2, 3});
  FileSlot slots[kFileTableEntries];
  for (auto& s : slots) {
    s = FileTableOpenRead(path.c_str());
    ASSERT_GE(s, 0);
  }
  EXPECT_EQ(FileTableOpenRead(path.c_str()), -1);  // the ninth
  EXPECT_EQ(FileTableSize(slots[3]), 3);
  ASSERT_EQ(FileTableClose(slots[3]), 0);
  // Slot numbers are reused, so a number kept after its close can later refer to a different file.
  EXPECT_EQ(FileTableOpenRead(path.c_str()), slots[3]);  // the lowest free entry again

  std::uint8_t buf[8] = {};
  // One below the range, the first past its end, and one far outside.
  for (int bad : {-1, kFileTableEntries, 100}) {
    EXPECT_EQ(FileTableSize(bad), -1);
    EXPECT_EQ(FileTableRead(bad, buf, 1), -1);
    EXPECT_EQ(FileTableWrite(bad, buf, 1), -1);
    EXPECT_EQ(FileTableClose(bad), -1);
  }
  // From offset 1 the three-byte file has two bytes left, and asking for 8 still counts as
  // success. Offset 3 is the end, where reading zero bytes is a failure. The return value does not
  // tell how many bytes arrived.
  EXPECT_EQ(FileTableReadAt(slots[0], buf, 8, 1), 0);  // a short read is a success
  EXPECT_EQ(buf[0], 2);
  EXPECT_EQ(FileTableReadAt(slots[0], buf, 8, 3), -1);  // nothing left to read
}

TEST_F(FileTableTest, OverlongPathsAreRefusedNotCut) {
  const std::string longName = dir / std::string(130, 'a');
  ErrorProbe probe;
  EXPECT_EQ(FileTableOpenWrite(longName.c_str()), -1);
  EXPECT_EQ(probe.errors(), 1);
  // The cut path must not have been created either.
  EXPECT_FALSE(FileExists(longName.substr(0, kFileTablePathCapacity - 1).c_str()));
  std::vector<std::uint8_t> payload(4, 1);
  // Folder, slash and name come to two characters below the capacity. That fits with its
  // terminator, but four more characters for the temporary name do not.
  const std::string nearLimit = dir / std::string(kFileTablePathCapacity - 3 - dir.path().size(), 'b');
  SaveRequest w{nearLimit.c_str(), payload.data(), 4, nullptr, 0};
  EXPECT_EQ(SaveImageWrite(&w), -1);  // the temporary name would not fit
  // A save is written beside its place under a name four characters longer,
  // so save paths hold at most 123 characters: 123 is written, 124 refused
  // without a file of either name.
  for (const std::size_t length : {std::size_t{123}, std::size_t{124}}) {
    // The extra 1 is the slash between folder and name; the assertion below confirms the sum.
    const std::string path = dir / std::string(length - dir.path().size() - 1, 'c');
    ASSERT_EQ(path.size(), length);
    SaveRequest save{path.c_str(), payload.data(), 4, nullptr, 0};
    EXPECT_EQ(SaveImageWrite(&save), length <= 123 ? 0 : -1) << length;
    EXPECT_EQ(FileExists(path.c_str()), length <= 123) << length;
    EXPECT_FALSE(FileExists((path + ".tmp").c_str())) << length;
  }
}

TEST_F(FileTableTest, BatchReadsHeadersAndReportsEach) {
  const std::string a = dir / "a.sav", missing = dir / "b.sav";
  std::vector<std::uint8_t> payload(8, 3);
  SaveFileHeader h{};
  std::strcpy(h.title, "A");
  SaveRequest w{a.c_str(), payload.data(), 8, &h, 0};
  ASSERT_EQ(SaveImageWrite(&w), 0);
  const char* paths[] = {a.c_str(), missing.c_str()};
  SaveFileHeader headers[2] = {};
  // 5 is neither success nor failure, so the checks prove that both entries were written.
  std::int32_t results[2] = {5, 5};
  SaveBatchRequest batch{paths, headers, results, 2};
  // The batch as a whole succeeds although its second file is missing; callers must look at each
  // result. A count of zero, below, fails the call.
  EXPECT_EQ(SaveImageReadBatch(&batch), 0);
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], -1);
  EXPECT_STREQ(headers[0].title, "A");
  SaveBatchRequest empty{paths, headers, results, 0};
  EXPECT_EQ(SaveImageReadBatch(&empty), -1);
}

}  // namespace
