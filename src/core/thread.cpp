/*
 * Wraps the platform's events, recursive mutexes and threads, and keeps every engine thread in one
 * locked table. ThreadCreate finds a slot, builds an operating-system thread or a pool job and
 * starts it; ThreadJoin waits by slot and frees the object once it has finished. The table owns
 * the thread objects, so callers hold only slot numbers. A join that times out leaves the slot
 * taken and can be repeated.
 */
#include "core/thread.h"

#include <mutex>
#include <new>

#include "base/log.h"
#include "platform/system/sys_thread.h"

// ---------------------------------------------------------------- wait objects

CEventFlg::CEventFlg() = default;
// Defined here because the unique_ptr needs the complete SysEvent type to delete it, and the
// header only declares that type.
CEventFlg::~CEventFlg() = default;

bool CEventFlg::Create() {
  event_ = std::make_unique<platform::SysEvent>(true);
  event_->Reset();
  return true;
}

void CEventFlg::Close() { event_.reset(); }

void CEventFlg::Set() {
  if (event_) event_->Set();
}

void CEventFlg::Reset() {
  if (event_) event_->Reset();
}

bool CEventFlg::Wait(int32_t timeout_ms) {
  // Returns at once even for a timeout of -1, with the same false as a timeout.
  if (!event_) {
    LOG_ERROR("thread", "wait on an event flag that was not created");
    return false;
  }
  return event_->Wait(timeout_ms);
}

CMutex::CMutex() : mutex_(std::make_unique<platform::SysRecursiveMutex>()) {}
CMutex::~CMutex() = default;
bool CMutex::Lock() { return mutex_->Lock(); }
bool CMutex::TryLock() { return mutex_->TryLock(); }
bool CMutex::Unlock() { return mutex_->Unlock(); }
bool CMutex::HeldByCaller() const { return mutex_->HeldByCaller(); }

// --------------------------------------------------------------------- threads

struct CThread_OS::Impl {
  platform::SysThread thread;
};

CThread_OS::CThread_OS() : impl_(std::make_unique<Impl>()) {}
CThread_OS::~CThread_OS() = default;

int CThread_OS::Start(ThreadEntry entry, void* argument, int, int, size_t stack_size, const char* name) {
  return impl_->thread.Start(entry, argument, stack_size, name) ? 0 : -1;
}

int CThread_OS::Join(int32_t*, int32_t timeout_ms) {
  if (!impl_->thread.Started()) return 1;
  return impl_->thread.Join(timeout_ms) == 1 ? 1 : 0;
}

int CThread_User::Start(ThreadEntry entry, void* argument, int, int, size_t, const char*) {
  // The pool keeps a pointer to this record until the job ends, so the object must live that long;
  // ThreadJoin deletes it only after Join reports the end.
  completion_ = {};
  job_ = WorkerPoolSubmit(entry, argument, &completion_);
  return job_ >= 0 ? 0 : -1;
}

int CThread_User::Join(int32_t* result, int32_t timeout_ms) {
  if (!WorkerPoolWait(job_, &completion_, timeout_ms)) return 0;
  // With a negative job index the wait succeeds at once, and the caller's result stays untouched.
  if (result && job_ >= 0) *result = completion_.result;
  return 1;
}

// ---------------------------------------------------------------- thread table
// Threads are created and joined from the first thread, the frame threads and the
// load thread, so the slot search, the cursor and the slot writes share one lock.
// The lock is never held while a join waits.

namespace {
struct ThreadTable {
  std::mutex lock;
  CThread* slots[kThreadTableSize] = {};
  bool joining[kThreadTableSize] = {};
  int cursor = 0;
};

ThreadTable& Table() {
  static ThreadTable table;
  return table;
}
}  // namespace

// Used by the worker pool start: the cursor starts over at slot 0.
void ThreadTableResetCursor() {
  ThreadTable& t = Table();
  std::lock_guard lock(t.lock);
  t.cursor = 0;
}

ThreadSlot ThreadCreate(int kind, ThreadEntry entry, void* argument, int priority, int core, size_t stack_size,
                        const char* name) {
  if (kind != kThreadKindOs && kind != kThreadKindPoolJob) {
    LOG_ERROR("thread", "unknown thread kind %d", kind);
    return -1;
  }
  ThreadTable& t = Table();
  std::lock_guard lock(t.lock);
  int tries = 0;
  // The search starts at the slot handed out last, not at 0. With slots 0 to 2 taken, the cursor
  // at 2 and slot 0 then freed, the next thread gets slot 3. After 512 taken slots in a row the
  // table is full.
  while (t.slots[t.cursor]) {
    t.cursor = (t.cursor + 1) % kThreadTableSize;
    if (++tries >= kThreadTableSize) {
      LOG_ERROR("thread", "thread table full, cannot create \"%s\"", name ? name : "");
      return -1;
    }
  }
  CThread* thread = kind == kThreadKindOs ? static_cast<CThread*>(new (std::nothrow) CThread_OS)
                                          : static_cast<CThread*>(new (std::nothrow) CThread_User);
  if (!thread) return -1;
  const int slot = t.cursor;
  t.slots[slot] = thread;
  // Starting a pool job takes the pool's job mutex while the table lock is held, so code that
  // holds the job mutex must not call into the table.
  if (thread->Start(entry, argument, priority, core, stack_size, name) != 0) {
    t.slots[slot] = nullptr;
    delete thread;
    return -1;
  }
  return slot;
}

ThreadSlot ThreadCreateDefault(int kind, ThreadEntry entry, void* argument, const char* name) {
  return ThreadCreate(kind, entry, argument, 6, 0, 0x10000, name);
}

int ThreadJoin(ThreadSlot slot, int32_t* result, int32_t timeout_ms) {
  if (slot < 0 || slot >= kThreadTableSize) return -1;
  ThreadTable& t = Table();
  CThread* thread;
  {
    std::lock_guard lock(t.lock);
    thread = t.slots[slot];
    if (!thread) return -1;
    if (t.joining[slot]) return 0;
    // The mark keeps a second joiner from waiting on, or deleting, the same object while this one
    // waits without the lock.
    t.joining[slot] = true;
  }
  const int finished = thread->Join(result, timeout_ms) == 1;
  std::lock_guard lock(t.lock);
  t.joining[slot] = false;
  if (finished) {
    t.slots[slot] = nullptr;
    delete thread;
  }
  return finished;
}

bool ThreadJoinAtShutdown(ThreadSlot slot, const char* what) {
  // An empty or out-of-range slot gives -1 and so counts as ended too; only 0 is recorded as left
  // running.
  if (ThreadJoin(slot, nullptr, platform::SysShutdownJoinMs()) != 0) return true;
  platform::SysMarkThreadLeftRunning(what);
  return false;
}

int ThreadTableUsedCount() {
  ThreadTable& t = Table();
  std::lock_guard lock(t.lock);
  int n = 0;
  for (CThread* p : t.slots) n += p != nullptr;
  return n;
}
