#pragma once
// Threads and wait objects of the engine. Every thread is made in one table of
// 512 slots, either as an operating-system thread (CThread_OS) or as a job on the
// pool of three worker threads (CThread_User), and is joined by its slot.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {
class SysEvent;
class SysRecursiveMutex;
}  // namespace platform

// ---------------------------------------------------------------- wait objects

class CWaitObject {
 public:
  virtual ~CWaitObject() = default;
  virtual bool Create() { return true; }
  virtual void Close() {}
  virtual void Release() {}
};

// A manual-reset event flag: set stays set until reset. Holds no system object
// until Create.
class CEventFlg : public CWaitObject {
 public:
  CEventFlg();
  ~CEventFlg() override;
  bool Create() override;  // a new event, not signalled
  void Close() override;
  bool IsCreated() const { return event_ != nullptr; }
  void Set();
  void Reset();
  // True when the flag is (or becomes) set within the timeout in ms; -1 waits
  // without limit. A flag that was never created never becomes set.
  bool Wait(int32_t timeout_ms);

 private:
  std::unique_ptr<platform::SysEvent> event_;
};

// A recursive mutex that can be tried. Lock and unlock failures are logged and
// answered with false; they never end the program.
class CMutex : public CWaitObject {
 public:
  CMutex();
  ~CMutex() override;
  bool Lock();
  bool TryLock();
  bool Unlock();
  void Release() override { Unlock(); }
  bool HeldByCaller() const;

 private:
  std::unique_ptr<platform::SysRecursiveMutex> mutex_;
};

// Holds a CMutex for a scope.
class CMutexLock {
 public:
  explicit CMutexLock(CMutex& m) : mutex_(m), held_(m.Lock()) {}
  ~CMutexLock() {
    if (held_) mutex_.Unlock();
  }
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

 private:
  CMutex& mutex_;
  bool held_;
};

// --------------------------------------------------------------------- threads

using ThreadEntry = int32_t (*)(void* argument);
using ThreadSlot = int32_t;  // 0-511, or -1

constexpr int kThreadTableSize = 512;
constexpr int kThreadKindOs = 0;
constexpr int kThreadKindPoolJob = 1;
constexpr int kWorkerCount = 3;
constexpr int kWorkerJobCount = 64;

class CThread {
 public:
  virtual ~CThread() = default;
  // 0 on success, non-zero on failure. Priority and core are accepted and not applied.
  virtual int Start(ThreadEntry entry, void* argument, int priority, int core, size_t stack_size, const char* name) = 0;
  // 1 when the thread has finished, 0 while it still runs after the timeout (ms;
  // -1 waits without limit, 0 polls once).
  virtual int Join(int32_t* result, int32_t timeout_ms) = 0;
  virtual int IsPoolJob() const = 0;
};

class CThread_OS : public CThread {
 public:
  CThread_OS();
  ~CThread_OS() override;
  int Start(ThreadEntry entry, void* argument, int priority, int core, size_t stack_size, const char* name) override;
  // Operating-system threads never write the result.
  int Join(int32_t* result, int32_t timeout_ms) override;
  int IsPoolJob() const override { return 0; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Completion of one pool job, kept by the job's thread object so that the result
// survives the job slot being reused by a later job.
struct WorkerJobCompletion {
  bool done = false;
  int32_t result = 0;
};

class CThread_User : public CThread {
 public:
  int Start(ThreadEntry entry, void* argument, int priority, int core, size_t stack_size,
            const char* name) override;  // -1 when all 64 jobs are taken
  int Join(int32_t* result, int32_t timeout_ms) override;
  int IsPoolJob() const override { return 1; }
  int JobIndex() const { return job_; }

 private:
  int job_ = -1;
  WorkerJobCompletion completion_;
};

// Makes a thread of the kind in the next free slot. -1 when every slot is taken,
// the kind is unknown, or the thread cannot start (for a pool job: no free job).
ThreadSlot ThreadCreate(int kind, ThreadEntry entry, void* argument, int priority, int core, size_t stack_size,
                        const char* name);
// Priority 6, core 0, a stack of 0x10000 bytes.
ThreadSlot ThreadCreateDefault(int kind, ThreadEntry entry, void* argument, const char* name);
// -1 for a slot outside 0-511 or an empty one; 1 when the thread finished (the slot
// is free again; a pool job's return value goes to result when given); 0 while it
// still runs (nothing changes). A join already in progress on the slot from
// another thread also answers 0.
int ThreadJoin(ThreadSlot slot, int32_t* result, int32_t timeout_ms);
// Joins at shutdown, waiting at most platform::kShutdownJoinMs: true when the
// thread ended; otherwise it is left running and recorded (named by `what`).
bool ThreadJoinAtShutdown(ThreadSlot slot, const char* what);
// Number of taken slots (diagnostics and tests).
int ThreadTableUsedCount();

// --------------------------------------------------------------- worker pool

void WorkerPoolStart();
// Stops the workers after the jobs they are running; jobs still queued are
// dropped and complete with result -1, so nobody waits for them forever.
void WorkerPoolStop();
bool WorkerPoolRunning();
// Queues entry(argument) in the lowest free job; its index, or -1 when all 64 are
// taken or the pool is not running. The completion record is filled when the job ends.
int WorkerPoolSubmit(ThreadEntry entry, void* argument, WorkerJobCompletion* completion);
// 1 when the job is complete, 0 when the timeout (ms; -1 no limit) passed first.
// A negative job index is complete at once.
int WorkerPoolWait(int job, const WorkerJobCompletion* completion, int32_t timeout_ms);
