/*
 * Wraps pthreads, condition variables, a recursive mutex and the POSIX clocks. A new thread runs
 * through a trampoline that leaves its exit code in a heap record, which a successful Join reads
 * and frees. Events pair a flag with a condition variable, so a Set that comes before the Wait is
 * not lost. The microsecond clock and the absolute sleep both use CLOCK_MONOTONIC, so a time from
 * one can be handed to the other. A thread that outlives its shutdown wait is recorded in an
 * atomic flag.
 */
#include "platform/system/sys_thread.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <SDL.h>

#include "base/log.h"

namespace platform {

namespace {
// 64-bit code and the sanitizers need far more stack than the sizes the game asks
// for, so small requests are raised to this floor.
constexpr size_t kMinimumStack = 512 * 1024;

// Expects a non-negative ms. Both nanosecond parts are below one second, so a single carry is
// enough: 2500 ms after 10 s 700000000 ns gives 12 s 1200000000 ns, carried to 13 s 200000000 ns.
timespec AbsoluteTimeAfterMs(clockid_t clock, int32_t ms) {
  timespec t{};
  clock_gettime(clock, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}
}  // namespace

// Shared by the starter and the new thread without a lock: the thread writes exit_code before it
// ends, and Join reads it only after the thread was joined. The name size is the Linux limit for
// thread names, 15 characters and a terminator.
struct SysThread::Launch {
  ThreadFunction entry;
  void* argument;
  char name[16];
  int32_t exit_code = 0;
};

static void* ThreadTrampoline(void* p) {
  auto* launch = static_cast<SysThread::Launch*>(p);
  if (launch->name[0]) pthread_setname_np(pthread_self(), launch->name);
  launch->exit_code = launch->entry(launch->argument);
  // SDL keeps per-thread data (its error text, for one) for threads it did not
  // create, and frees it only when asked: a thread of ours that called into
  // SDL (the load thread opens the sound device) would leave it behind.
  SDL_TLSCleanup();
  return nullptr;
}

SysThread::~SysThread() {
  if (started_) {
    pthread_detach(static_cast<pthread_t>(handle_));
    // The launch record belongs to the thread from here on; it is small and the
    // situation (a thread never joined) only arises at process end.
  } else {
    delete launch_;
  }
}

bool SysThread::Start(ThreadFunction entry, void* argument, size_t stack_size, const char* name) {
  if (started_ || !entry) return false;
  delete launch_;
  launch_ = new Launch{entry, argument, {}, 0};
  // The record starts zeroed, so copying at most 15 characters leaves the terminator in place.
  if (name) std::strncpy(launch_->name, name, sizeof launch_->name - 1);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  size_t stack = stack_size < kMinimumStack ? kMinimumStack : stack_size;
  pthread_attr_setstacksize(&attr, stack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, ThreadTrampoline, launch_);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    LOG_ERROR("thread", "cannot start thread \"%s\": %s", name ? name : "", std::strerror(rc));
    delete launch_;
    launch_ = nullptr;
    return false;
  }
  handle_ = static_cast<unsigned long>(thread);
  started_ = true;
  return true;
}

int SysThread::Join(int32_t timeout_ms, int32_t* exit_code) {
  if (!started_) return -1;
  pthread_t thread = static_cast<pthread_t>(handle_);
  int rc;
  if (timeout_ms < 0) {
    rc = pthread_join(thread, nullptr);
  } else if (timeout_ms == 0) {
    rc = pthread_tryjoin_np(thread, nullptr);
  } else {
    // The timed join takes an absolute CLOCK_REALTIME deadline, not a duration.
    timespec until = AbsoluteTimeAfterMs(CLOCK_REALTIME, timeout_ms);
    rc = pthread_timedjoin_np(thread, nullptr, &until);
  }
  // The try form reports EBUSY and the timed form ETIMEDOUT for a thread still running. started_
  // stays set, so Join can be called again.
  if (rc == EBUSY || rc == ETIMEDOUT) return 0;
  if (rc != 0) {
    LOG_ERROR("thread", "join failed: %s", std::strerror(rc));
    return -1;
  }
  started_ = false;
  // The exit code must be copied out before the record is deleted.
  if (exit_code) *exit_code = launch_->exit_code;
  delete launch_;
  launch_ = nullptr;
  return 1;
}

struct SysEvent::State {
  std::mutex mutex;
  std::condition_variable changed;
  bool manual_reset;
  bool signalled = false;
};

SysEvent::SysEvent(bool manual_reset) : state_(new State) { state_->manual_reset = manual_reset; }
SysEvent::~SysEvent() = default;

void SysEvent::Set() {
  {
    // Changing the flag under the mutex keeps a waiter from testing it, finding it clear and then
    // sleeping through the notification.
    std::lock_guard lock(state_->mutex);
    state_->signalled = true;
  }
  // Waking one waiter is enough for auto-reset, since the first one through clears the flag for
  // the rest.
  if (state_->manual_reset)
    state_->changed.notify_all();
  else
    state_->changed.notify_one();
}

void SysEvent::Reset() {
  std::lock_guard lock(state_->mutex);
  state_->signalled = false;
}

bool SysEvent::Wait(int32_t timeout_ms) {
  std::unique_lock lock(state_->mutex);
  auto ready = [this] { return state_->signalled; };
  if (timeout_ms < 0) {
    state_->changed.wait(lock, ready);
  } else if (!state_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready)) {
    return false;
  }
  // Still under the lock that saw the flag set, so one Set lets one waiter through. Sets are not
  // counted: two before a Wait release only one.
  if (!state_->manual_reset) state_->signalled = false;
  return true;
}

struct SysRecursiveMutex::State {
  std::recursive_mutex mutex;
  // Atomic because HeldByCaller reads it without holding the mutex. Relaxed order is enough: a
  // thread can find its own id here only if it stored it itself.
  std::atomic<std::thread::id> owner{};
  int depth = 0;  // touched only by the owner
};

SysRecursiveMutex::SysRecursiveMutex() : state_(new State) {}
SysRecursiveMutex::~SysRecursiveMutex() = default;

bool SysRecursiveMutex::Lock() {
  try {
    state_->mutex.lock();
  } catch (const std::system_error& e) {
    LOG_ERROR("mutex", "lock refused: %s", e.what());
    return false;
  }
  state_->owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  ++state_->depth;
  return true;
}

bool SysRecursiveMutex::TryLock() {
  if (!state_->mutex.try_lock()) return false;
  state_->owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  ++state_->depth;
  return true;
}

bool SysRecursiveMutex::Unlock() {
  // Unlocking a std::recursive_mutex from a thread that does not own it is undefined, so ownership
  // is checked first.
  if (!HeldByCaller()) {
    LOG_ERROR("mutex", "unlock by a thread that does not hold the mutex");
    return false;
  }
  // Done before the unlock, because afterwards another thread may take the mutex and store its own
  // id. After two Locks the first Unlock leaves depth 1 and the owner in place; the second clears
  // it.
  if (--state_->depth == 0) state_->owner.store(std::thread::id(), std::memory_order_relaxed);
  state_->mutex.unlock();
  return true;
}

bool SysRecursiveMutex::HeldByCaller() const {
  return state_->owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

uint64_t SysMicroTime() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // Nanoseconds are cut, not rounded: 3 s and 4567 ns give 3000004.
  return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

void SysSleepMs(uint32_t ms) {
  timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the remaining time back into t, so a sleep broken by a signal resumes with
  // the rest.
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

void SysSleepUntilMicro(uint64_t micro_time) {
  const timespec t{static_cast<time_t>(micro_time / 1000000u), static_cast<long>(micro_time % 1000000u) * 1000L};
  // Returns its error instead of setting errno. The deadline is absolute, so a retry needs no
  // adjustment.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

int64_t SysCalendarSeconds() { return static_cast<int64_t>(::time(nullptr)); }

bool SysToLocalTime(int64_t calendar_seconds, SysLocalTime* out) {
  time_t t = static_cast<time_t>(calendar_seconds);
  tm local{};
  if (!out || !localtime_r(&t, &local)) return false;
  *out = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  return true;
}

namespace {
std::atomic<bool> g_threads_left{false};
std::atomic<int32_t> g_shutdown_join_ms{kShutdownJoinMs};
}  // namespace

int32_t SysShutdownJoinMs() { return g_shutdown_join_ms.load(); }
void SysSetShutdownJoinMsForTest(int32_t ms) { g_shutdown_join_ms.store(ms > 0 ? ms : kShutdownJoinMs); }

void SysMarkThreadLeftRunning(const char* what) {
  LOG_ERROR("thread", "%s did not end within %d ms; it is left running and the program ends without teardown",
            what ? what : "a thread", static_cast<int>(SysShutdownJoinMs()));
  g_threads_left.store(true);
}

bool SysThreadsLeftRunning() { return g_threads_left.load(); }

}  // namespace platform
