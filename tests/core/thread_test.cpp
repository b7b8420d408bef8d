/*
 * Exercises locks, events, the clock, the thread table and the worker pool against real threads
 * and real time. Thread table tests create an entry, hold its thread on an event, probe it with
 * ThreadJoin, then release and join it. Pool tests do the same through a shared gate: jobs count
 * themselves as started, block until the gate opens, then return a value the join must deliver.
 * Job and wait records live on the test's stack, so a thread has to be joined before its record
 * goes out of scope.
 */
#include "core/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "core/timer.h"
#include "platform/system/sys_thread.h"
#include "support/log_capture.h"

namespace {

TEST(CMutex, RecursiveTryAndForeignUnlock) {
  CMutex m;
  ASSERT_TRUE(m.Lock());
  // The owner now holds the mutex twice, so it takes two unlocks before another thread can get it.
  ASSERT_TRUE(m.TryLock());  // recursive
  // Starts as the opposite of the expected answer, so the check cannot pass unless the other
  // thread really stored a result.
  bool other_got_it = true;
  std::thread([&] { other_got_it = m.TryLock(); }).join();
  EXPECT_FALSE(other_got_it);

  // An unlock from a thread that does not hold it is refused and logged, not fatal.
  LogResetErrorCount();
  bool foreign_unlock = true;
  std::thread([&] { foreign_unlock = m.Unlock(); }).join();
  EXPECT_FALSE(foreign_unlock);
  EXPECT_EQ(LogErrorCount(), 1u);

  EXPECT_TRUE(m.Unlock());
  EXPECT_TRUE(m.HeldByCaller());  // still held once
  EXPECT_TRUE(m.Unlock());
  EXPECT_FALSE(m.HeldByCaller());
  EXPECT_FALSE(m.Unlock());  // not held any more

  // Only after the second unlock can another thread take the mutex. It must also release it
  // itself, since an unlock from this thread would be refused.
  std::thread([&] {
    other_got_it = m.TryLock();
    if (other_got_it) m.Unlock();
  }).join();
  EXPECT_TRUE(other_got_it);
}

TEST(CEventFlg, ManualResetAndCrossThreadWake) {
  CEventFlg e;
  EXPECT_FALSE(e.Wait(0));  // never created
  ASSERT_TRUE(e.Create());
  EXPECT_FALSE(e.Wait(0));
  EXPECT_FALSE(e.Wait(5));
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_TRUE(e.Wait(-1));  // manual reset: stays set
  e.Reset();
  EXPECT_FALSE(e.Wait(0));

  // The Reset above matters: with the event still set, the wait below would return without needing
  // this thread. The delay makes it likely that the waiter is already asleep when Set comes, but
  // either order passes because the event stays set.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    e.Set();
  });
  EXPECT_TRUE(e.Wait(-1));
  setter.join();
  e.Close();
  EXPECT_FALSE(e.IsCreated());
}

TEST(SysEvent, AutoResetReleasesOneWait) {
  // With false the event resets itself: the first successful wait consumes the signal, so the
  // second finds nothing.
  platform::SysEvent e(false);
  e.Set();
  EXPECT_TRUE(e.Wait(0));
  EXPECT_FALSE(e.Wait(0));
}

TEST(Clock, MicroTimeIsMonotonicAndSleepsTakeTime) {
  const uint64_t a = MicroTime();
  platform::SysSleepMs(3);
  const uint64_t b = MicroTime();
  // MicroTime counts microseconds, so 3 ms is 3000. The upper bound is loose to tolerate a busy
  // machine, and it also catches a clock that ran backwards, because the unsigned difference would
  // wrap to a huge number.
  EXPECT_GE(b - a, 3000u);
  EXPECT_LT(b - a, 2000000u);
}

int32_t ReturnSeven(void*) { return 7; }

// Shared between a test and its thread. The thread fills name before it waits, and the test reads
// it only after a successful join, so the field needs no lock.
struct NamedWait {
  CEventFlg release;
  char name[32] = {};
};

int32_t RecordNameAndWait(void* p) {
  auto* w = static_cast<NamedWait*>(p);
  pthread_getname_np(pthread_self(), w->name, sizeof w->name);
  w->release.Wait(-1);
  return 0;
}

TEST(ThreadTable, OsThreadPollsTimedJoinsAndCarriesItsName) {
  NamedWait w;
  w.release.Create();
  ThreadSlot s = ThreadCreateDefault(kThreadKindOs, RecordNameAndWait, &w, "LoadThread");
  ASSERT_GE(s, 0);
  // ThreadJoin answers 0 while the thread still runs and keeps the slot, 1 once it has ended and
  // the slot is freed, and -1 for a slot that holds nothing. The steps below walk through all
  // three.
  EXPECT_EQ(ThreadJoin(s, nullptr, 0), 0);
  const uint64_t t0 = MicroTime();
  EXPECT_EQ(ThreadJoin(s, nullptr, 20), 0);
  EXPECT_GE(MicroTime() - t0, 15000u);  // the timeout is in milliseconds
  w.release.Set();
  EXPECT_EQ(ThreadJoin(s, nullptr, -1), 1);
  EXPECT_STREQ(w.name, "LoadThread");
  EXPECT_EQ(ThreadJoin(s, nullptr, -1), -1);
}

TEST(ThreadTable, ShutdownJoinGivesUpAfterItsBoundAndRecordsTheThreadLeft) {
  NamedWait w;
  w.release.Create();
  ThreadSlot s = ThreadCreateDefault(kThreadKindOs, RecordNameAndWait, &w, "Stuck");
  ASSERT_GE(s, 0);
  // Shortens the shutdown bound to 50 ms so the test does not wait long; it is set back to 0
  // before the checks. The 40000 microsecond floor below leaves some slack under those 50 ms.
  platform::SysSetShutdownJoinMsForTest(50);
  LogCapture log;
  const uint64_t t0 = MicroTime();
  EXPECT_FALSE(ThreadJoinAtShutdown(s, "the stuck thread"));
  const uint64_t waited = MicroTime() - t0;
  platform::SysSetShutdownJoinMsForTest(0);
  EXPECT_GE(waited, 40000u);
  EXPECT_LT(waited, 5000000u);
  EXPECT_TRUE(platform::SysThreadsLeftRunning());
  EXPECT_TRUE(log.Has(LogLevel::Error, {"the stuck thread", "left running"})) << log.All();
  w.release.Set();
  // The join that gave up left the slot in place, so the same slot can be joined once the thread
  // is released. This also ends the thread's use of w before w is destroyed.
  EXPECT_TRUE(ThreadJoinAtShutdown(s, "the released thread"));
}

TEST(ThreadTable, FullTableRefusesAndJoinFreesSlots) {
  // Entries already in use count against the capacity, so the expected number of new threads is
  // the table size minus this.
  const int before = ThreadTableUsedCount();
  std::vector<ThreadSlot> slots;
  for (;;) {
    ThreadSlot s = ThreadCreate(kThreadKindOs, ReturnSeven, nullptr, 6, 0, 0x10000, "filler");
    if (s < 0) break;
    slots.push_back(s);
    // Stops the loop if the table never refuses; otherwise it would create threads without end.
    ASSERT_LE(static_cast<int>(slots.size()), kThreadTableSize);
  }
  EXPECT_EQ(static_cast<int>(slots.size()) + before, kThreadTableSize);
  EXPECT_EQ(ThreadTableUsedCount(), kThreadTableSize);
  EXPECT_EQ(ThreadCreateDefault(kThreadKindOs, ReturnSeven, nullptr, "extra"), -1);
  EXPECT_EQ(ThreadTableUsedCount(), kThreadTableSize);

  // A marker unlike the 7 the threads return, so a join that wrote the result would show.
  int32_t result = 123;
  for (ThreadSlot s : slots) ASSERT_EQ(ThreadJoin(s, &result, -1), 1);
  EXPECT_EQ(result, 123);  // operating-system threads do not write the result
  EXPECT_EQ(ThreadTableUsedCount(), before);
  // A freed slot is empty; a join on it, or outside the table, is refused.
  for (ThreadSlot s : {slots.front(), -1, kThreadTableSize}) EXPECT_EQ(ThreadJoin(s, nullptr, 0), -1) << s;
  EXPECT_EQ(ThreadCreate(7, ReturnSeven, nullptr, 6, 0, 0, "bad kind"), -1);
}

TEST(ThreadTable, CreationsFromSeveralThreadsTakeDistinctSlots) {
  constexpr int kThreads = 4, kEach = 60;
  // Each creator appends only to its own vector, and the vectors are read after the creators are
  // joined, so no lock is needed. No slot is joined before the check, so a number seen twice means
  // two live entries shared it.
  std::vector<ThreadSlot> made[kThreads];
  std::vector<std::thread> creators;
  for (int t = 0; t < kThreads; ++t)
    creators.emplace_back([&made, t] {
      for (int i = 0; i < kEach; ++i) made[t].push_back(ThreadCreateDefault(kThreadKindOs, ReturnSeven, nullptr, "c"));
    });
  for (auto& c : creators) c.join();
  std::vector<bool> seen(kThreadTableSize, false);
  for (auto& list : made)
    for (ThreadSlot s : list) {
      ASSERT_GE(s, 0);
      EXPECT_FALSE(seen[s]) << "slot " << s << " handed out twice";
      seen[s] = true;
    }
  for (auto& list : made)
    for (ThreadSlot s : list) EXPECT_EQ(ThreadJoin(s, nullptr, -1), 1);
}

// ----------------------------------------------------------------- worker pool

struct Gate {
  CEventFlg open;
  // Atomic because several workers increment it while the test thread polls it.
  std::atomic<int> started{0};
  Gate() { open.Create(); }
};

struct GatedJob {
  Gate* gate;
  int32_t value;
};

int32_t WaitAtGate(void* p) {
  auto* job = static_cast<GatedJob*>(p);
  job->gate->started.fetch_add(1);
  job->gate->open.Wait(-1);
  return job->value;
}

class WorkerPool : public ::testing::Test {
 protected:
  void SetUp() override { WorkerPoolStart(); }
  // The gate opens before the stop because a test that failed early may leave workers blocked on
  // it, and stopping waits for running jobs.
  void TearDown() override {
    gate_.open.Set();
    WorkerPoolStop();
  }
  // Waits up to 5 seconds for n jobs to enter the gate, then demands exactly n, so a surplus
  // already counted fails too.
  void WaitStarted(int n) {
    const uint64_t until = MicroTime() + 5000000;
    while (gate_.started.load() < n && MicroTime() < until) platform::SysSleepMs(1);
    ASSERT_EQ(gate_.started.load(), n);
  }
  Gate gate_;
};

TEST_F(WorkerPool, PollingJoinKeepsSlotUntilJobEnds) {
  GatedJob job{&gate_, 42};
  ThreadSlot s = ThreadCreateDefault(kThreadKindPoolJob, WaitAtGate, &job, "job");
  ASSERT_GE(s, 0);
  WaitStarted(1);
  int32_t result = 0;
  EXPECT_EQ(ThreadJoin(s, &result, 0), 0);
  EXPECT_EQ(ThreadJoin(s, &result, 2), 0);
  gate_.open.Set();
  EXPECT_EQ(ThreadJoin(s, &result, -1), 1);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(ThreadJoin(s, &result, 0), -1);  // slot freed
}

TEST_F(WorkerPool, SixtyFourJobsAtMostAndResultsSurviveSlotReuse) {
  std::vector<GatedJob> jobs(kWorkerJobCount + 1);
  std::vector<ThreadSlot> slots;
  for (int i = 0; i < kWorkerJobCount; ++i) {
    jobs[i] = {&gate_, 1000 + i};
    slots.push_back(ThreadCreateDefault(kThreadKindPoolJob, WaitAtGate, &jobs[i], nullptr));
    ASSERT_GE(slots.back(), 0) << i;
  }
  // The refused creation below must give back any table entry it took, so the count has to stay
  // the same.
  const int used = ThreadTableUsedCount();
  jobs[kWorkerJobCount] = {&gate_, 0};
  EXPECT_EQ(ThreadCreateDefault(kThreadKindPoolJob, WaitAtGate, &jobs[kWorkerJobCount], nullptr), -1);
  EXPECT_EQ(ThreadTableUsedCount(), used);
  WaitStarted(kWorkerCount);  // one running job per worker, the rest queued
  gate_.open.Set();
  // Join the last ones first: by then their job slots may already serve new jobs.
  GatedJob later{&gate_, 5};
  ThreadSlot late = -1;
  for (int i = kWorkerJobCount - 1; i >= 0; --i) {
    int32_t result = -99;
    ASSERT_EQ(ThreadJoin(slots[i], &result, -1), 1);
    EXPECT_EQ(result, 1000 + i);
    // Halfway through, a new job enters the pool while results of lower-numbered jobs are still
    // uncollected. Its value 5 lies outside the 1000 + i range, so a result overwritten by slot
    // reuse would be noticed.
    if (i == kWorkerJobCount / 2) late = ThreadCreateDefault(kThreadKindPoolJob, WaitAtGate, &later, nullptr);
  }
  int32_t result = 0;
  ASSERT_EQ(ThreadJoin(late, &result, -1), 1);
  EXPECT_EQ(result, 5);
}

TEST_F(WorkerPool, StopFinishesRunningJobsAndCompletesQueuedOnes) {
  std::vector<GatedJob> jobs(kWorkerCount + 2);
  std::vector<ThreadSlot> slots;
  for (size_t i = 0; i < jobs.size(); ++i) {
    jobs[i] = {&gate_, static_cast<int32_t>(10 + i)};
    slots.push_back(ThreadCreateDefault(kThreadKindPoolJob, WaitAtGate, &jobs[i], nullptr));
    ASSERT_GE(slots.back(), 0);
  }
  WaitStarted(kWorkerCount);
  // Stopping blocks until the running jobs end, and those wait for the gate that this thread opens
  // below, so the stop needs its own thread.
  std::thread stopper([] { WorkerPoolStop(); });
  while (WorkerPoolRunning()) platform::SysSleepMs(1);
  // The pool already reports itself as not running while its jobs are still held at the gate. The
  // pause gives the stop time to get further before they are released.
  platform::SysSleepMs(5);
  gate_.open.Set();
  stopper.join();
  // Every join comes back: running jobs with their value, queued ones either ran
  // or were dropped with -1.
  for (size_t i = 0; i < slots.size(); ++i) {
    int32_t result = 0;
    ASSERT_EQ(ThreadJoin(slots[i], &result, -1), 1);
    if (i < static_cast<size_t>(kWorkerCount))
      EXPECT_EQ(result, jobs[i].value);
    else
      EXPECT_TRUE(result == jobs[i].value || result == -1) << result;
  }
  // A stopped pool takes no jobs.
  GatedJob after{&gate_, 1};
  EXPECT_EQ(ThreadCreateDefault(kThreadKindPoolJob, WaitAtGate, &after, nullptr), -1);
}

// Context switches of every thread of this process but the caller's.
long OtherThreadsContextSwitches() {
  long total = 0;
  const std::string self = std::to_string(gettid());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // The caller's own sleeping and file reading would add switches that have nothing to do with
    // the workers.
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      // rfind with position 0 tests only the start of the line. Both prefixes are needed, as the
      // second does not begin with the first. A line ending in 12 adds 12, since stol skips the
      // blank after the colon.
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::stol(line.substr(line.find(':') + 1));
    }
  }
  return total;
}

// Idle workers sleep until a job comes: a worker that polled would wake hundreds
// of times in the quarter second.
TEST_F(WorkerPool, IdleWorkersDoNotWakeAndAQueuedJobStartsAtOnce) {
  GatedJob warm{&gate_, 7};
  // With the gate open from the start, the jobs here pass straight through. The first one gets the
  // pool past its startup before the switches are counted.
  gate_.open.Set();
  ThreadSlot s = ThreadCreateDefault(kThreadKindPoolJob, WaitAtGate, &warm, nullptr);
  ASSERT_GE(s, 0);
  int32_t result = 0;
  ASSERT_EQ(ThreadJoin(s, &result, -1), 1);
  const long before = OtherThreadsContextSwitches();
  platform::SysSleepMs(250);
  // The limit covers all other threads together and leaves room for a few stray switches.
  EXPECT_LT(OtherThreadsContextSwitches() - before, 20);
  // A job queued to sleeping workers runs: the join waits for it without polling.
  GatedJob job{&gate_, 9};
  s = ThreadCreateDefault(kThreadKindPoolJob, WaitAtGate, &job, nullptr);
  ASSERT_GE(s, 0);
  // The 10 second limit turns a missed wake-up into a failed check instead of a test that hangs.
  ASSERT_EQ(ThreadJoin(s, &result, 10000), 1);
  EXPECT_EQ(result, 9);
}

}  // namespace
