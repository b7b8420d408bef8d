#pragma once
// The frame task tree. Every piece of per-frame game logic is a task: a node of
// one fixed pool of 32, linked under a single root. Once per main-loop pass,
// RunFrame lists the tasks that run this frame (depth-first, then sorted by
// priority), runs their pre-frame callbacks, hands the list to "MainThread"
// (update passes 1 and 2) and "DispThread" (draw passes 1 to 4), waits for both,
// runs the post-frame callbacks and commits every change tasks made meanwhile.
//
// Every setter, creation and kill writes a node's pending set; the passes read
// the live set, which takes the pending values at the end of the frame. So a task
// created during a frame runs from the next frame on. Between frames, callbacks
// and switches set outside a frame fall back to the live set at the next frame's
// start, but links (parent, children, siblings) keep their pending values: a kill
// or a creation between frames holds, and a task created between frames is
// committed at the next frame's start and runs from that frame on.
#include <cstdint>

class CTask;
class CMutex;

// Result ignored.
using TaskCallback = int32_t (*)(CTask* task);

constexpr int kTaskPoolSize = 32;
constexpr int kTaskParamBytes = 64;
constexpr int32_t kTaskDefaultPriority = 32;

struct TaskCallbackSet {
  TaskCallback pre_frame = nullptr;  // first thread, before the hand-off
  TaskCallback update1 = nullptr;    // "MainThread", alongside the draw passes
  TaskCallback update2 = nullptr;    // "MainThread", under the frame-data mutex
  TaskCallback draw1 = nullptr;      // "DispThread" ...
  TaskCallback draw2 = nullptr;
  TaskCallback draw3 = nullptr;  // no setter: unused by the game
  TaskCallback draw4 = nullptr;
  TaskCallback post_frame = nullptr;  // first thread, after the hand-off
  TaskCallback exit = nullptr;        // whoever kills the task
  CTask* first_child = nullptr;
  CTask* next_sibling = nullptr;
  CTask* parent = nullptr;
  int32_t update_enabled = 0;
  int32_t draw_enabled = 0;
  int32_t priority = 0;  // run order, ascending
};

class CTask {
 public:
  CTask() = default;
  virtual ~CTask();
  CTask(const CTask&) = delete;
  CTask& operator=(const CTask&) = delete;

  // Pending-set setters; each returns the task.
  CTask* SetPreFrame(TaskCallback f);
  CTask* SetEarlyUpdate(TaskCallback f);
  CTask* SetMain(TaskCallback f);
  CTask* SetPreDraw(TaskCallback f);
  CTask* SetDraw(TaskCallback f);
  CTask* SetPostDraw(TaskCallback f);
  CTask* SetPostFrame(TaskCallback f);
  CTask* SetExit(TaskCallback f);
  CTask* SetUpdateEnabled(bool on);  // off also skips the whole subtree
  CTask* SetDrawEnabled(bool on);
  void SetPriority(int32_t priority);

  // Ends the subtree (deepest first, later siblings first), then this task's exit
  // callback (the live one), then unlinks it from its parent.
  void Kill();
  // Ends every child subtree; the task itself stays.
  void KillChildren();
  // Writes value into the parent's child-signal word; nothing for the root.
  void SignalParent(int32_t value);

  int32_t GetFrameCount() const { return frame_count_; }
  int32_t GetWork() const { return work_; }
  void SetWork(int32_t work) { work_ = work; }
  int32_t GetChildSignal() const { return child_signal_; }
  void ClearChildSignal() { child_signal_ = 0; }
  void* GetParams() { return params_; }
  // The parameter block's first words, as StartTask stores them.
  int32_t GetParamWord(int index) const;
  CTask* GetFirstChild() const { return pending_.first_child; }
  CTask* GetParent() const { return pending_.parent; }
  CTask* GetNextSibling() const { return pending_.next_sibling; }
  int32_t GetPriority() const { return pending_.priority; }
  bool InUse() const;

  // The task's own state (a scene's steps, counters and tables), made on first
  // use and destroyed when the task ends, after its exit callback, so that a
  // scene keeps nothing in file globals between two runs. One type per task.
  template <class T>
  T& State() {
    if (!state_) {
      state_ = new T();
      state_free_ = [](void* p) { delete static_cast<T*>(p); };
    }
    return *static_cast<T*>(state_);
  }
  bool HasState() const { return state_ != nullptr; }

 private:
  friend struct TaskTreeAccess;
  friend CTask* FrameProcessTree(CTask* parent, TaskCallback main, TaskCallback early);
  static void KillSubtree(CTask* node);
  void FreeState();

  TaskCallbackSet live_;
  TaskCallbackSet pending_;
  int32_t work_ = 0;
  int32_t child_signal_ = 0;
  int32_t frame_count_ = 0;
  int32_t in_use_ = 0;
  uint32_t serial_ = 0;      // changes at every creation: a reused node is not its old run-list entry
  int32_t uncommitted_ = 0;  // created since the last commit: its live set is still an old task's
  alignas(8) unsigned char params_[kTaskParamBytes] = {};
  void* state_ = nullptr;
  void (*state_free_)(void*) = nullptr;
};

// Takes the lowest free node, or answers null when all 32 are in use. Update pass
// 2 and 1 callbacks as given, priority 32, update and draw enabled, appended to the
// end of the parent's child chain. Safe to call from several threads at once.
CTask* FrameProcessTree(CTask* parent, TaskCallback main, TaskCallback early);
// Creates the tree's root (callback as update pass 1), committed at once.
CTask* CreateRootTask(TaskCallback early);
// A child with a copy of the 64-byte parameter block (when given).
CTask* CreateChildTask(CTask* parent, TaskCallback main, TaskCallback early, const void* params);
// A child whose parameter block starts with the four words p0-p3.
CTask* StartTask(CTask* parent, TaskCallback main, TaskCallback early, int32_t p0 = 0, int32_t p1 = 0, int32_t p2 = 0,
                 int32_t p3 = 0);

CTask* GetRootTask();
int TaskPoolUsedCount();
// Frees every node without running exit callbacks; root none, run list empty.
void TaskPoolReset();

// The frame hand-off; first thread only, between StartFrameThreads and StopFrameThreads.
void RunFrame();
// Creates the four events and the two frame threads and resets the pool.
void StartFrameThreads();
// Stops and joins both frame threads (after the tree has been killed).
void StopFrameThreads();
bool FrameThreadsRunning();
// The byte that lets the draw passes run; 0 after StartFrameThreads.
void SetFrameDrawEnabled(uint8_t on);
bool IsFrameDrawEnabled();
// The boot scene's byte: until the boot data is loaded the draw passes skip
// drawing, as with the shell's byte above. 0 after StartFrameThreads.
void SetBootLoaded(uint8_t on);
bool IsBootLoaded();
// The device steps around the draw passes, registered by the drawing layer; a
// step left null does nothing. Each runs on "DispThread" under the frame-data
// mutex, only in frames that draw.
struct FrameDrawHooks {
  void (*beforeDraw)();         // before draw pass 1
  void (*beforeScenePass)();    // between passes 1 and 2: frame target, clear, scene shaders
  void (*beforeOverlayPass)();  // between passes 2 and 3
  void (*afterDraw)();          // after the mutex is let go
};
void SetFrameDrawHooks(const FrameDrawHooks& hooks);
// Serialises update pass 2 with the draw passes; code of other threads that
// touches frame data takes it too.
CMutex& GetFrameDataMutex();
