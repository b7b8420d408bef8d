#pragma once
// Operating-system threads, wait objects, the monotonic microsecond clock and
// short sleeps: the thin layer the engine's thread table and frame threads sit on.
// Nothing here throws; failures are logged and reported by the result.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

using ThreadFunction = int32_t (*)(void* argument);

// One joinable thread. The name is shown by debuggers (at most 15 characters are kept).
class SysThread {
 public:
  SysThread() = default;
  ~SysThread();  // a thread still running is detached, never killed
  SysThread(const SysThread&) = delete;
  SysThread& operator=(const SysThread&) = delete;

  // Starts entry(argument) on a new thread; false (logged) when the system refuses.
  bool Start(ThreadFunction entry, void* argument, size_t stack_size, const char* name);
  // 1 when the thread has ended (and was joined), 0 when it still runs after the
  // timeout in milliseconds (-1 waits without limit, 0 polls once), -1 when no
  // thread was started or it was joined already.
  int Join(int32_t timeout_ms, int32_t* exit_code = nullptr);
  bool Started() const { return started_; }

  struct Launch;  // what the new thread runs; owned by the thread object

 private:
  unsigned long handle_ = 0;  // pthread_t
  bool started_ = false;
  Launch* launch_ = nullptr;
};

// An event in the manual-reset (stays set until reset) or auto-reset (one waiter
// is released and clears it) flavour.
class SysEvent {
 public:
  explicit SysEvent(bool manual_reset);
  ~SysEvent();
  SysEvent(const SysEvent&) = delete;
  SysEvent& operator=(const SysEvent&) = delete;

  void Set();
  void Reset();
  // True when the event was set within the timeout in milliseconds (-1 = no limit).
  bool Wait(int32_t timeout_ms);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A recursive mutex that can be tried. Errors (a lock the system refuses, an
// unlock by a thread that does not own it) are logged and answered with false.
class SysRecursiveMutex {
 public:
  SysRecursiveMutex();
  ~SysRecursiveMutex();
  SysRecursiveMutex(const SysRecursiveMutex&) = delete;
  SysRecursiveMutex& operator=(const SysRecursiveMutex&) = delete;

  bool Lock();
  bool TryLock();
  bool Unlock();
  // True when the calling thread holds the mutex (any depth).
  bool HeldByCaller() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Monotonic microseconds from an arbitrary origin; only differences mean something.
uint64_t SysMicroTime();
// Sleeps for about the given number of milliseconds (1 ms granularity).
void SysSleepMs(uint32_t ms);
// Sleeps until the monotonic clock of SysMicroTime reaches `micro_time` (at once
// when it has). An absolute wake-up does not drift with how late the sleep began.
void SysSleepUntilMicro(uint64_t micro_time);
// Seconds of the calendar clock (seconds since 1970, UTC).
int64_t SysCalendarSeconds();

struct SysLocalTime {
  int year, month, day, hour, minute, second;  // month 1-12
};
// The calendar time in the local time zone; false when it cannot be converted.
bool SysToLocalTime(int64_t calendar_seconds, SysLocalTime* out);

// Shutdown waits for each thread for a bounded time only. A thread still
// running after that (stuck in a system call) is left behind, and the
// program must then end without its exit-time teardown, which would free
// what that thread still uses.
constexpr int32_t kShutdownJoinMs = 10000;
int32_t SysShutdownJoinMs();                   // kShutdownJoinMs unless a test set another
void SysSetShutdownJoinMsForTest(int32_t ms);  // 0 or less restores it
// Records (and logs, naming `what`) a thread left running.
void SysMarkThreadLeftRunning(const char* what);
bool SysThreadsLeftRunning();

}  // namespace platform
