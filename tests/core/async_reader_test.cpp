#include "core/async_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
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

// Keeps every pool worker busy until released, so that a job queued meanwhile
// cannot run.
class PoolHold {
 public:
  PoolHold() {
    for (ThreadSlot& s : slots_) s = ThreadCreateDefault(kThreadKindPoolJob, &Hold, this, "Hold");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (entered_.load() < kWorkerCount && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PoolHold() { Release(); }
  bool holding() const { return entered_.load() == kWorkerCount; }
  void Release() {
    released_ = true;
    for (ThreadSlot& s : slots_) {
      if (s >= 0) ThreadJoin(s, nullptr, -1);
      s = -1;
    }
  }

 private:
  static std::int32_t Hold(void* self) {
    auto* hold = static_cast<PoolHold*>(self);
    hold->entered_.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hold->released_.load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
  }
  ThreadSlot slots_[kWorkerCount];
  std::atomic<int> entered_{0};
  std::atomic<bool> released_{false};
};

// The open runs as a worker job: the caller is answered "busy" until a worker
// has tried the file, and only then learns that it is missing.
TEST_F(AsyncReaderTest, MissingFileFailsOnlyOnceItsOpenJobHasRun) {
  const std::string missing = dir / "missing";
  PoolHold hold;
  ASSERT_TRUE(hold.holding());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AsyncOpen(missing.c_str()), 0) << i;
  EXPECT_EQ(AsyncReaderState(), 2);  // waiting for the open job
  hold.Release();
  EXPECT_EQ(Drive([&] { return AsyncOpen(missing.c_str()); }), -1);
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
  // Workers start a job as soon as it is queued, so the read is held in the
  // queue: the close is asked while it is certainly still pending.
  PoolHold hold;
  ASSERT_TRUE(hold.holding());
  int r = 0;
  while ((r = AsyncReadAt(path.c_str(), buf.data(), static_cast<int>(buf.size()), 0)) == 0 && AsyncReaderState() != 5) {
  }
  ASSERT_EQ(r, 0);
  EXPECT_EQ(AsyncClose(path.c_str()), 0) << "the pending read goes first";
  hold.Release();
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
