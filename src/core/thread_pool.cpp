// The pool of three worker threads that run short jobs (file reads, background
// work) from a table of 64 jobs. Idle workers sleep on a condition variable
// until a job is queued or the pool stops; waiters sleep until a job ends.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/log.h"
#include "core/thread.h"
#include "platform/system/sys_thread.h"

void ThreadTableResetCursor();

namespace {

enum JobState : int32_t { kJobFree = 0, kJobQueued = 1, kJobRunning = 2 };

struct Job {
  ThreadEntry function = nullptr;
  void* argument = nullptr;
  WorkerJobCompletion* completion = nullptr;
  int32_t state = kJobFree;
  int32_t result = 0;
};

struct Worker {
  ThreadSlot slot = -1;
  std::atomic<int32_t> stop{0};
};

struct Pool {
  std::mutex job_mutex;
  std::condition_variable job_queued;  // a job was queued, or a worker must stop
  std::condition_variable job_ended;   // a job's completion was filled in
  Job jobs[kWorkerJobCount];
  Worker workers[kWorkerCount];
  bool running = false;  // guarded by job_mutex
};

// Never destroyed: a program that ends without stopping the pool leaves its
// workers asleep on the pool's condition variable, which must outlive them.
Pool& GetPool() {
  static Pool* pool = new Pool;
  return *pool;
}

// Takes the lowest-indexed queued job; its index, or -1 when none. The caller
// holds the job mutex.
int WorkerPoolTakeLocked(Pool& p, Job* taken) {
  for (int i = 0; i < kWorkerJobCount; ++i) {
    Job& j = p.jobs[i];
    if (j.state == kJobQueued && j.function) {
      j.state = kJobRunning;
      *taken = j;
      return i;
    }
  }
  return -1;
}

void WorkerPoolFinish(int index, int32_t result) {
  Pool& p = GetPool();
  {
    std::lock_guard<std::mutex> lock(p.job_mutex);
    Job& j = p.jobs[index];
    j.result = result;
    if (j.completion) {
      j.completion->result = result;
      j.completion->done = true;
    }
    j = Job{};
    j.result = result;
  }
  p.job_ended.notify_all();
}

// A job that has been taken always runs to its end, even when the stop comes in
// meanwhile: otherwise its joiner would wait for it forever.
int32_t WorkerMain(void* argument) {
  Worker* self = static_cast<Worker*>(argument);
  Pool& p = GetPool();
  for (;;) {
    Job job;
    int index;
    {
      std::unique_lock<std::mutex> lock(p.job_mutex);
      for (;;) {
        if (self->stop.load(std::memory_order_acquire) != 0) return 0;
        index = WorkerPoolTakeLocked(p, &job);
        if (index >= 0) break;
        p.job_queued.wait(lock);
      }
    }
    WorkerPoolFinish(index, job.function(job.argument));
  }
}

}  // namespace

void WorkerPoolStart() {
  Pool& p = GetPool();
  ThreadTableResetCursor();
  {
    std::lock_guard<std::mutex> lock(p.job_mutex);
    if (p.running) {
      LOG_WARN("thread", "worker pool started twice");
      return;
    }
    for (Job& j : p.jobs) j = Job{};
    p.running = true;
  }
  for (Worker& w : p.workers) {
    w.stop.store(0, std::memory_order_relaxed);
    w.slot = ThreadCreate(kThreadKindOs, WorkerMain, &w, 6, 0, 0x200000, nullptr);
    if (w.slot < 0) LOG_ERROR("thread", "cannot start a pool worker");
  }
}

void WorkerPoolStop() {
  Pool& p = GetPool();
  {
    std::lock_guard<std::mutex> lock(p.job_mutex);
    if (!p.running) return;
    p.running = false;  // no new jobs from here on
    // Set under the mutex, so that no worker can miss it between its check
    // and its wait.
    for (Worker& w : p.workers) w.stop.store(1, std::memory_order_release);
  }
  p.job_queued.notify_all();
  for (Worker& w : p.workers) {
    if (w.slot >= 0 && w.slot < kThreadTableSize) ThreadJoinAtShutdown(w.slot, "a pool worker");
    w.slot = -1;
  }
  std::unique_lock<std::mutex> lock(p.job_mutex);
  int dropped = 0;
  for (Job& j : p.jobs) {
    if (j.state == kJobFree) continue;
    if (j.completion) {
      j.completion->result = -1;
      j.completion->done = true;
    }
    j = Job{};
    ++dropped;
  }
  lock.unlock();
  p.job_ended.notify_all();
  if (dropped) LOG_WARN("thread", "worker pool stopped with %d queued jobs dropped", dropped);
}

bool WorkerPoolRunning() {
  Pool& p = GetPool();
  std::lock_guard<std::mutex> lock(p.job_mutex);
  return p.running;
}

int WorkerPoolSubmit(ThreadEntry entry, void* argument, WorkerJobCompletion* completion) {
  if (!entry) return -1;
  Pool& p = GetPool();
  std::unique_lock<std::mutex> lock(p.job_mutex);
  if (!p.running) {
    LOG_ERROR("thread", "job submitted while the worker pool is stopped");
    return -1;
  }
  for (int i = 0; i < kWorkerJobCount; ++i) {
    Job& j = p.jobs[i];
    if (j.state != kJobFree) continue;
    j = Job{entry, argument, completion, kJobQueued, 0};
    if (completion) *completion = {};
    lock.unlock();
    p.job_queued.notify_one();
    return i;
  }
  return -1;
}

int WorkerPoolWait(int job, const WorkerJobCompletion* completion, int32_t timeout_ms) {
  if (job < 0 || !completion) return 1;
  Pool& p = GetPool();
  std::unique_lock<std::mutex> lock(p.job_mutex);
  if (timeout_ms < 0) {
    p.job_ended.wait(lock, [&] { return completion->done; });
    return 1;
  }
  return p.job_ended.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return completion->done; }) ? 1 : 0;
}
