/*
 * Keeps the task tree in a fixed pool of nodes and handles their creation, linking and killing.
 * Setters and links write a node's pending set, while exit callbacks are taken from the live set.
 * FrameProcessTree claims a free node under a lock, fills it and appends it to its parent, and the
 * other creation calls build on it. Kills end descendants before their parent and release a node's
 * in-use mark last, since creation may claim it right after.
 */
#include "core/task.h"

#include <cstring>
#include <mutex>

#include "base/log.h"
#include "core/task_internal.h"

namespace {
CTask g_pool[kTaskPoolSize];
CTask* g_root = nullptr;
// Creations run on "MainThread" and "DispThread" at the same time; the search for
// a free node and its marking in use must not interleave.
std::mutex g_create_lock;
}  // namespace

CTask* TaskTreeAccess::Pool() { return g_pool; }
CTask*& TaskTreeAccess::Root() { return g_root; }

// Wipes a node without calling its exit, though its State object is still destroyed. The serial is
// left as it is, so it does not return to an old value.
void TaskTreeAccess::ClearNode(CTask* t) {
  t->live_ = TaskCallbackSet{};
  t->pending_ = TaskCallbackSet{};
  t->work_ = 0;
  t->child_signal_ = 0;
  t->frame_count_ = 0;
  Store(t->in_use_, 0);
  std::memset(t->params_, 0, sizeof t->params_);
  t->FreeState();
}

// ------------------------------------------------------------------- setters

CTask* CTask::SetPreFrame(TaskCallback f) {
  pending_.pre_frame = f;
  return this;
}
CTask* CTask::SetEarlyUpdate(TaskCallback f) {
  pending_.update1 = f;
  return this;
}
CTask* CTask::SetMain(TaskCallback f) {
  pending_.update2 = f;
  return this;
}
CTask* CTask::SetPreDraw(TaskCallback f) {
  pending_.draw1 = f;
  return this;
}
// Fills draw pass 2, while SetPreDraw fills pass 1 and SetPostDraw pass 4.
CTask* CTask::SetDraw(TaskCallback f) {
  pending_.draw2 = f;
  return this;
}
CTask* CTask::SetPostDraw(TaskCallback f) {
  pending_.draw4 = f;
  return this;
}
CTask* CTask::SetPostFrame(TaskCallback f) {
  pending_.post_frame = f;
  return this;
}
CTask* CTask::SetExit(TaskCallback f) {
  pending_.exit = f;
  return this;
}

CTask* CTask::SetUpdateEnabled(bool on) {
  TaskTreeAccess::Store(pending_.update_enabled, on ? 1 : 0);
  return this;
}

CTask* CTask::SetDrawEnabled(bool on) {
  TaskTreeAccess::Store(pending_.draw_enabled, on ? 1 : 0);
  return this;
}

void CTask::SetPriority(int32_t priority) { pending_.priority = priority; }

int32_t CTask::GetParamWord(int index) const {
  // Valid indexes are 0 to 15 for the 64-byte block; others read as 0.
  if (index < 0 || index >= kTaskParamBytes / 4) return 0;
  int32_t v;
  std::memcpy(&v, params_ + index * 4, 4);
  return v;
}

bool CTask::InUse() const { return TaskTreeAccess::InUse(this); }

// ------------------------------------------------------------------- creation

CTask* FrameProcessTree(CTask* parent, TaskCallback main, TaskCallback early) {
  CTask* node = nullptr;
  {
    std::lock_guard lock(g_create_lock);
    // Scanning from the start gives the lowest free node, so equal sequences of creations and
    // kills give equal pool indexes.
    for (CTask& t : g_pool) {
      if (!t.InUse()) {
        node = &t;
        // The node is about to be marked in use while its pending set still holds the old task's
        // values. Updates stay off until the new fields are filled in below.
        TaskTreeAccess::Store(TaskTreeAccess::Pending(node).update_enabled, 0);
        std::atomic_ref<uint32_t>(node->serial_).fetch_add(1, std::memory_order_acq_rel);
        TaskTreeAccess::Store(node->in_use_, 1);
        break;
      }
    }
  }
  if (!node) {
    LOG_WARN("task", "task pool full (%d nodes)", kTaskPoolSize);
    return nullptr;
  }
  // The live set is left alone: a node that is reused within a frame is skipped by
  // the passes through its serial, and the commit at the end of the frame replaces
  // the live set anyway. Only its exit goes now (no pass reads it): a kill before
  // that commit must not end the new task with the old task's exit.
  node->live_.exit = nullptr;
  TaskTreeAccess::Store(node->uncommitted_, 1);
  TaskCallbackSet& p = node->pending_;
  p.pre_frame = p.update1 = p.update2 = p.draw1 = p.draw2 = p.draw3 = p.draw4 = p.post_frame = p.exit = nullptr;
  p.first_child = p.next_sibling = nullptr;
  p.parent = parent;
  p.priority = kTaskDefaultPriority;
  p.update2 = main;
  p.update1 = early;
  node->work_ = 0;
  node->child_signal_ = 0;
  node->frame_count_ = 0;
  std::memset(node->params_, 0, sizeof node->params_);
  TaskTreeAccess::Store(p.draw_enabled, 1);
  TaskTreeAccess::Store(p.update_enabled, 1);
  if (parent) {
    CTask** link = &parent->pending_.first_child;
    // The limit stops the walk if the chain loops. An intact chain ends within the pool size, so a
    // link that is still set afterwards means corruption, and the node is given back.
    int steps = 0;
    while (*link && ++steps <= kTaskPoolSize) link = &(*link)->pending_.next_sibling;
    if (*link) {
      LOG_ERROR("task", "child chain longer than the pool: links are corrupted");
      TaskTreeAccess::Store(node->in_use_, 0);
      return nullptr;
    }
    *link = node;
  }
  return node;
}

CTask* CreateRootTask(TaskCallback early) {
  CTask* root = FrameProcessTree(nullptr, nullptr, early);
  if (!root) return nullptr;
  std::memset(root->GetParams(), 0, 16);
  // Copying pending to live commits the root at once, so it need not wait for the end of a frame.
  TaskTreeAccess::Live(root) = TaskTreeAccess::Pending(root);
  TaskTreeAccess::Store(TaskTreeAccess::Uncommitted(root), 0);
  g_root = root;
  return root;
}

CTask* CreateChildTask(CTask* parent, TaskCallback main, TaskCallback early, const void* params) {
  CTask* t = FrameProcessTree(parent, main, early);
  // Always copies 64 bytes, so params must point to a full block even when fewer are meaningful.
  if (t && params) std::memcpy(t->GetParams(), params, kTaskParamBytes);
  return t;
}

CTask* StartTask(CTask* parent, TaskCallback main, TaskCallback early, int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
  CTask* t = FrameProcessTree(parent, main, early);
  if (t) {
    const int32_t words[4] = {p0, p1, p2, p3};
    // Fills the first 16 bytes; the other 48 stay zero from creation.
    std::memcpy(t->GetParams(), words, sizeof words);
  }
  return t;
}

CTask* GetRootTask() { return g_root; }

int TaskPoolUsedCount() {
  int n = 0;
  for (const CTask& t : g_pool) n += t.InUse();
  return n;
}

void TaskPoolReset() {
  std::lock_guard lock(g_create_lock);
  for (CTask& t : g_pool) TaskTreeAccess::ClearNode(&t);
  g_root = nullptr;
}

// ----------------------------------------------------------------------- kill

void CTask::KillSubtree(CTask* node) {
  if (!node) return;
  if (CTask* child = node->pending_.first_child) {
    KillSubtree(child);
    node->pending_.first_child = nullptr;
  }
  if (CTask* sibling = node->pending_.next_sibling) {
    KillSubtree(sibling);
    node->pending_.next_sibling = nullptr;
  }
  // Uses the live exit, so one set but not yet committed does not run. It comes before FreeState
  // because the callback may still use State.
  if (node->live_.exit) node->live_.exit(node);
  node->FreeState();
  TaskTreeAccess::Store(node->in_use_, 0);
}

CTask::~CTask() { FreeState(); }

void CTask::FreeState() {
  // Clearing both pointers makes a second call harmless and lets the next task on this node create
  // a State of another type.
  if (state_) state_free_(state_);
  state_ = nullptr;
  state_free_ = nullptr;
}

void CTask::KillChildren() {
  KillSubtree(pending_.first_child);
  pending_.first_child = nullptr;
}

void CTask::Kill() {
  // A second Kill on a free node does nothing. A node already reused counts as in use, so a kept
  // pointer would end the new task.
  if (!InUse()) return;
  KillChildren();
  if (live_.exit) live_.exit(this);
  if (CTask* parent = pending_.parent) {
    // Unlink by identity; the chain keeps its order.
    CTask** link = &parent->pending_.first_child;
    int steps = 0;
    while (*link && *link != this && ++steps <= kTaskPoolSize) link = &(*link)->pending_.next_sibling;
    // Must run before next_sibling is cleared below, or the siblings after this task would be cut
    // off the chain.
    if (*link == this) *link = pending_.next_sibling;
  }
  pending_.next_sibling = nullptr;
  FreeState();
  // Last: from here on another thread may take the node.
  TaskTreeAccess::Store(in_use_, 0);
}

void CTask::SignalParent(int32_t value) {
  // There is one word per parent, so the latest signal wins. The scene manager reads 0 as no
  // signal.
  if (pending_.parent) pending_.parent->child_signal_ = value;
}
