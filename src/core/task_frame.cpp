// The frame hand-off: the run list, the two frame threads and their passes.
#include <atomic>

#include "base/log.h"
#include "core/task.h"
#include "core/task_internal.h"
#include "core/thread.h"

namespace {

using A = TaskTreeAccess;

// The pool reuses nodes, so a pointer alone cannot tell whether a callback earlier in the frame
// freed the task and another took its place. EntryAlive compares the serial for that reason.
struct RunEntry {
  CTask* task;
  uint32_t serial;  // the node's creation serial when the list was built
};

RunEntry g_run_list[kTaskPoolSize];
// Relaxed access is enough during a frame: RunFrame writes the count while it holds both frame
// mutexes, and each frame thread reads it under its own.
std::atomic<int> g_run_count{0};

CEventFlg g_main_go, g_main_done, g_disp_go, g_disp_done;
CMutex g_main_frame_mutex, g_disp_frame_mutex, g_frame_data_mutex;
ThreadSlot g_main_slot = -1, g_disp_slot = -1;
// Drawing needs both this switch and g_boot_loaded to be non-zero; StartFrameThreads clears the
// two of them.
std::atomic<uint8_t> g_draw_enabled{0};
std::atomic<uint8_t> g_boot_loaded{0};
std::atomic<uint8_t> g_stop{0};
bool g_threads_running = false;  // first thread only
FrameDrawHooks g_draw_hooks = {};

void RunHook(void (*hook)()) {
  if (hook) hook();
}

// The entry still names the node it was built from (not freed, not re-created).
bool EntryAlive(const RunEntry& e) { return A::InUse(e.task) && A::Serial(e.task) == e.serial; }

void Append(CTask* t, int& count) {
  if (count < kTaskPoolSize) g_run_list[count++] = {t, A::Serial(t)};
}

// Walks depth first, a parent before its children. A node whose pending update switch is off drops
// out with its whole subtree, even where a child is enabled, but the walk goes on to its siblings.
void CollectTasks(CTask* node, int& count, int depth) {
  // The pool holds 32 nodes: a deeper or longer walk means a corrupted chain.
  for (int guard = 0; node && guard < kTaskPoolSize && depth < kTaskPoolSize; ++guard) {
    if (A::InUse(node) && A::Load(A::Pending(node).update_enabled) != 0) {
      Append(node, count);
      if (CTask* child = A::Pending(node).first_child) CollectTasks(child, count, depth + 1);
    }
    node = A::Pending(node).next_sibling;
  }
}

void BuildTaskRunList() {
  int count = 0;
  for (RunEntry& e : g_run_list) e = {nullptr, 0};
  CTask* root = A::Root();
  if (root && A::InUse(root) && A::Load(A::Pending(root).update_enabled) != 0) {
    Append(root, count);
    if (CTask* child = A::Pending(root).first_child) CollectTasks(child, count, 1);
  }
  // The exchange rule decides the run order of equal priorities; keep it as is.
  for (int j = 0; j < count; ++j) {
    // Sorts by ascending priority, so the lowest value runs first. The exchange is not stable:
    // A(2) B(2) C(1) becomes C B A, because the first pass swaps A with C and leaves A behind B. A
    // stable sort would give C A B.
    for (int i = count - 1; i >= j; --i) {
      if (A::Pending(g_run_list[j].task).priority > A::Pending(g_run_list[i].task).priority) {
        RunEntry tmp = g_run_list[j];
        g_run_list[j] = g_run_list[i];
        g_run_list[i] = tmp;
      }
    }
  }
  g_run_count.store(count, std::memory_order_relaxed);
}

void RunPreFrame() {
  for (int i = 0; i < g_run_count.load(std::memory_order_relaxed); ++i) {
    const RunEntry& e = g_run_list[i];
    // Tested again for each entry, since the pre_frame of an earlier task may have freed this one.
    if (!EntryAlive(e)) continue;
    // A task created between frames has no live set of its own yet (a reused
    // node still holds the old task's callbacks): it is committed now, as the
    // root is, so it runs its own callbacks from this frame on.
    if (A::Load(A::Uncommitted(e.task)) != 0) {
      A::Live(e.task) = A::Pending(e.task);
      A::Store(A::Uncommitted(e.task), 0);
      if (TaskCallback f = A::Live(e.task).pre_frame) f(e.task);
      continue;
    }
    // Callbacks and switches changed between frames fall back to the live set;
    // the links stay as they are, so a kill or a creation between frames is
    // never half undone (a freed node left in a chain, its followers cut off).
    TaskCallbackSet& pending = A::Pending(e.task);
    CTask* const first_child = pending.first_child;
    CTask* const next_sibling = pending.next_sibling;
    CTask* const parent = pending.parent;
    // The fallback comes before the callback, so what pre_frame changes in its own pending set
    // survives until RunPostFrame commits it.
    pending = A::Live(e.task);
    pending.first_child = first_child;
    pending.next_sibling = next_sibling;
    pending.parent = parent;
    if (TaskCallback f = A::Live(e.task).pre_frame) f(e.task);
  }
}

void RunPostFrame() {
  for (int i = 0; i < g_run_count.load(std::memory_order_relaxed); ++i) {
    const RunEntry& e = g_run_list[i];
    if (!EntryAlive(e)) continue;
    if (TaskCallback f = A::Live(e.task).post_frame) f(e.task);
    // Counts each frame the task was listed and still alive at this point, with or without a
    // post_frame callback.
    A::CountFrame(e.task);
  }
  CTask* pool = A::Pool();
  // Commits the whole pool rather than the run list, so that tasks created during the frame, or
  // left out because their updates are off, also get their live set.
  for (int i = 0; i < kTaskPoolSize; ++i) {
    if (!A::InUse(&pool[i])) continue;
    A::Live(&pool[i]) = A::Pending(&pool[i]);
    A::Store(A::Uncommitted(&pool[i]), 0);
  }
}

// A pending switch of 0 stops the task within the same frame, while switching on has to wait until
// the live set holds 1. With pending 1 and live 0 the task is still skipped.
bool UpdateRuns(const RunEntry& e) {
  return EntryAlive(e) && A::Load(A::Pending(e.task).update_enabled) != 0 && A::Live(e.task).update_enabled == 1;
}

bool DrawRuns(const RunEntry& e) {
  return EntryAlive(e) && A::Load(A::Pending(e.task).draw_enabled) != 0 && A::Live(e.task).draw_enabled == 1;
}

// The first pass runs without the frame data mutex and may overlap drawing. The second holds it,
// so update2 callbacks and the draw callbacks exclude each other.
void RunUpdatePasses() {
  for (int i = 0; i < g_run_count.load(std::memory_order_relaxed); ++i) {
    const RunEntry& e = g_run_list[i];
    if (!UpdateRuns(e)) continue;
    if (TaskCallback f = A::Live(e.task).update1) f(e.task);
  }
  CMutexLock data(g_frame_data_mutex);
  for (int i = 0; i < g_run_count.load(std::memory_order_relaxed); ++i) {
    const RunEntry& e = g_run_list[i];
    if (!UpdateRuns(e)) continue;
    if (TaskCallback f = A::Live(e.task).update2) f(e.task);
  }
}

// The member pointer selects which draw callback to run. DrawRuns is asked again in each pass, so
// a task switched off during draw1 is already skipped in draw2.
void RunDrawCallbacks(TaskCallback TaskCallbackSet::*word) {
  for (int i = 0; i < g_run_count.load(std::memory_order_relaxed); ++i) {
    const RunEntry& e = g_run_list[i];
    if (!DrawRuns(e)) continue;
    if (TaskCallback f = A::Live(e.task).*word) f(e.task);
  }
}

void RunDrawPass() {
  {
    CMutexLock data(g_frame_data_mutex);
    // Either early return leaves the function, so afterDraw is skipped along with the other hooks.
    if (g_draw_enabled.load(std::memory_order_acquire) == 0) return;
    if (g_boot_loaded.load(std::memory_order_acquire) == 0) return;
    RunHook(g_draw_hooks.beforeDraw);
    RunDrawCallbacks(&TaskCallbackSet::draw1);
    RunHook(g_draw_hooks.beforeScenePass);
    RunDrawCallbacks(&TaskCallbackSet::draw2);
    RunHook(g_draw_hooks.beforeOverlayPass);
    RunDrawCallbacks(&TaskCallbackSet::draw3);
    RunDrawCallbacks(&TaskCallbackSet::draw4);
  }
  // Runs after the data mutex is released, so update2 callbacks need not wait for this hook and
  // may run beside it.
  RunHook(g_draw_hooks.afterDraw);
}

struct FrameThread {
  CEventFlg* go;
  CEventFlg* done;
  CMutex* frame_mutex;
  void (*passes)();
};

FrameThread g_main_thread{&g_main_go, &g_main_done, &g_main_frame_mutex, RunUpdatePasses};
FrameThread g_disp_thread{&g_disp_go, &g_disp_done, &g_disp_frame_mutex, RunDrawPass};

// Body of both frame threads; the argument decides which flags, mutex and passes are used. Each go
// signal yields one run of the passes and one done signal, except at a stop, which returns without
// setting done.
int32_t FrameThreadMain(void* argument) {
  FrameThread* self = static_cast<FrameThread*>(argument);
  for (;;) {
    self->go->Wait(-1);
    // The flag stays set until reset; without this the next Wait would return at once and the
    // passes would run again unasked.
    self->go->Reset();
    if (g_stop.load(std::memory_order_acquire) == 1) return 0;
    {
      CMutexLock lock(*self->frame_mutex);
      self->passes();
    }
    self->done->Set();
  }
}

}  // namespace

// The draw thread reads the hooks during its pass without a lock, so call this between frames.
void SetFrameDrawHooks(const FrameDrawHooks& hooks) { g_draw_hooks = hooks; }
void SetFrameDrawEnabled(uint8_t on) { g_draw_enabled.store(on, std::memory_order_release); }
bool IsFrameDrawEnabled() { return g_draw_enabled.load(std::memory_order_acquire) != 0; }
void SetBootLoaded(uint8_t on) { g_boot_loaded.store(on, std::memory_order_release); }
bool IsBootLoaded() { return g_boot_loaded.load(std::memory_order_acquire) != 0; }
CMutex& GetFrameDataMutex() { return g_frame_data_mutex; }
bool FrameThreadsRunning() { return g_threads_running; }

// Runs one frame and returns when both threads have finished it. The pre-frame and post-frame
// callbacks run on the calling thread, with both frame mutexes held so that neither pass can
// overlap them.
void RunFrame() {
  if (!g_threads_running) {
    LOG_ERROR("task", "frame hand-off without frame threads");
    return;
  }
  g_main_frame_mutex.Lock();
  g_disp_frame_mutex.Lock();
  BuildTaskRunList();
  RunPreFrame();
  g_main_frame_mutex.Unlock();
  g_disp_frame_mutex.Unlock();

  // Both threads are released before either is waited for, so the update and draw passes run side
  // by side.
  g_main_go.Set();
  g_disp_go.Set();
  g_main_done.Wait(-1);
  g_main_done.Reset();
  g_disp_done.Wait(-1);
  g_disp_done.Reset();

  g_main_frame_mutex.Lock();
  g_disp_frame_mutex.Lock();
  RunPostFrame();
  g_main_frame_mutex.Unlock();
  g_disp_frame_mutex.Unlock();
}

void StartFrameThreads() {
  if (g_threads_running) {
    LOG_WARN("task", "frame threads started twice");
    return;
  }
  SetFrameDrawEnabled(0);
  SetBootLoaded(0);
  g_main_slot = g_disp_slot = -1;
  g_stop.store(0, std::memory_order_release);
  // The flags must exist before the threads do: Wait returns at once on a flag that was not
  // created, and FrameThreadMain does not look at its result.
  for (CEventFlg* e : {&g_main_go, &g_main_done, &g_disp_go, &g_disp_done}) {
    e->Create();
    e->Reset();
  }
  TaskPoolReset();
  g_run_count.store(0, std::memory_order_relaxed);
  for (RunEntry& e : g_run_list) e = {nullptr, 0};
  g_main_slot = ThreadCreate(kThreadKindOs, FrameThreadMain, &g_main_thread, 0, 0x20, 0x80000, "MainThread");
  g_disp_slot = ThreadCreate(kThreadKindOs, FrameThreadMain, &g_disp_thread, 1, 0x20, 0x80000, "DispThread");
  if (g_main_slot < 0 || g_disp_slot < 0) {
    LOG_ERROR("task", "cannot start the frame threads");
    // A half-started pair cannot run frames; stop what did start.
    g_threads_running = true;
    // StopFrameThreads returns early unless the running flag is set, hence the assignment above;
    // it clears the flag again and skips the slot that is still -1.
    StopFrameThreads();
    return;
  }
  g_threads_running = true;
}

void StopFrameThreads() {
  if (!g_threads_running) return;
  // Stored before the go flags are set, so a thread woken by them sees the stop and leaves without
  // running its passes.
  g_stop.store(1, std::memory_order_release);
  g_main_go.Set();
  g_disp_go.Set();
  if (g_main_slot >= 0) ThreadJoinAtShutdown(g_main_slot, "the update frame thread");
  if (g_disp_slot >= 0) ThreadJoinAtShutdown(g_disp_slot, "the draw frame thread");
  g_main_slot = g_disp_slot = -1;
  for (CEventFlg* e : {&g_main_go, &g_main_done, &g_disp_go, &g_disp_done}) e->Close();
  A::Root() = nullptr;
  g_run_count.store(0, std::memory_order_relaxed);
  for (RunEntry& e : g_run_list) e = {nullptr, 0};
  g_threads_running = false;
}
