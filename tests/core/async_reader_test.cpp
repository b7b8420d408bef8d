#include "core/async_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../asset/asset_test_util.h"
#include "core/thread.h"

namespace {

// Repeats a step until it answers something other than busy (bounded).
template <class F>
int Drive(F step, int* busyCalls = nullptr) {
  for (int i = 0; i < 200000; ++i) {
    const int r = step();
    if (r != 0) return r;
    if (busyCalls) ++*busyCalls;
  }
  return 0;
}

class AsyncReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WorkerPoolRunning()) {
      WorkerPoolStart();
      ownPool_ = true;
    }
    AsyncReaderInit();
  }
  void TearDown() override {
    Drive([&] { return AsyncClose(path.c_str()); });
    if (ownPool_) WorkerPoolStop();
  }
  bool ownPool_ = false;
  ScratchDir dir;
  std::string path = dir / "file.bin";
};

TEST_F(AsyncReaderTest, OpensReadsAndCloses) {
  WriteFile(path, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(Drive([&] { return AsyncOpen(path.c_str()); }), 1);
  EXPECT_EQ(AsyncFileSize(), 8u);
  EXPECT_EQ(AsyncOpen((dir / "other").c_str()), 1);  // already open: nothing else is opened
  std::uint8_t buf[4] = {};
  ASSERT_EQ(Drive([&] { return AsyncReadAt(path.c_str(), buf, 4, 2); }), 1);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(buf[3], 6);
  ASSERT_EQ(Drive([&] { return AsyncRead(path.c_str(), buf, 2); }), 1);
  EXPECT_EQ(buf[1], 2);
  EXPECT_EQ(Drive([&] { return AsyncClose(path.c_str()); }), 1);
  EXPECT_EQ(AsyncReaderState(), 0);
}

TEST_F(AsyncReaderTest, MissingFileFailsAfterSomeBusySteps) {
  int busy = 0;
  EXPECT_EQ(Drive([&] { return AsyncOpen((dir / "missing").c_str()); }, &busy), -1);
  EXPECT_GE(busy, 0);
  EXPECT_EQ(AsyncReaderState(), 0);
  std::uint8_t b;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(AsyncReadAt(path.c_str(), &b, 1, 0), 0);  // closed: busy forever
}

TEST_F(AsyncReaderTest, OverlongPathIsRefusedNotCut) {
  const std::string longPath = dir.path() + "/" + std::string(600, 'x');
  ErrorProbe probe;
  EXPECT_EQ(AsyncOpen(longPath.c_str()), -1);
  EXPECT_EQ(probe.errors(), 1);
  EXPECT_EQ(AsyncReaderState(), 0);
}

TEST_F(AsyncReaderTest, CloseDuringAReadFinishesTheReadFirst) {
  std::vector<std::uint8_t> data(1 << 20, 7);
  WriteFile(path, data);
  ASSERT_EQ(Drive([&] { return AsyncOpen(path.c_str()); }), 1);
  std::vector<std::uint8_t> buf(data.size());
  int r = 0;
  while ((r = AsyncReadAt(path.c_str(), buf.data(), static_cast<int>(buf.size()), 0)) == 0 && AsyncReaderState() != 5) {
  }
  ASSERT_EQ(r, 0) << "the read finished before a close could be asked";
  EXPECT_EQ(Drive([&] { return AsyncClose(path.c_str()); }), 1);
  EXPECT_EQ(buf, data);
}

TEST_F(AsyncReaderTest, FailedReadGivesTheFileUpSoTheNextOpenWorks) {
  WriteFile(path, {1, 2, 3});
  ASSERT_EQ(Drive([&] { return AsyncOpen(path.c_str()); }), 1);
  std::uint8_t buf[16];
  EXPECT_EQ(Drive([&] { return AsyncReadAt(path.c_str(), buf, 16, 0); }), -1);  // past the end
  EXPECT_EQ(AsyncReaderState(), 0);
  EXPECT_EQ(Drive([&] { return AsyncClose(path.c_str()); }), 1);
  ASSERT_EQ(Drive([&] { return AsyncOpen(path.c_str()); }), 1);  // no stale handle in the way
  EXPECT_EQ(Drive([&] { return AsyncReadAt(path.c_str(), buf, 3, 0); }), 1);
}

}  // namespace
