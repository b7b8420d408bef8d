#include "core/task.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/thread.h"
#include "core/timer.h"
#include "platform/system/sys_thread.h"

namespace {

// ------------------------------------------------------------------ recorder

struct Call {
  int label;
  std::string phase;
  std::thread::id thread;
  std::string thread_name;
};

std::mutex g_calls_lock;
std::vector<Call> g_calls;

int Label(CTask* t) { return t->GetParamWord(0); }

void Record(CTask* t, const char* phase) {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::lock_guard lock(g_calls_lock);
  g_calls.push_back({Label(t), phase, std::this_thread::get_id(), name});
}

std::vector<int> LabelsOf(const std::string& phase) {
  std::lock_guard lock(g_calls_lock);
  std::vector<int> out;
  for (const Call& c : g_calls)
    if (c.phase == phase) out.push_back(c.label);
  return out;
}

void ClearCalls() {
  std::lock_guard lock(g_calls_lock);
  g_calls.clear();
}

int32_t OnPre(CTask* t) {
  Record(t, "pre");
  return 0;
}
int32_t OnUpdate1(CTask* t) {
  Record(t, "update1");
  return 0;
}
int32_t OnUpdate2(CTask* t) {
  Record(t, "update2");
  return 0;
}
int32_t OnDraw1(CTask* t) {
  Record(t, "draw1");
  return 0;
}
int32_t OnDraw2(CTask* t) {
  Record(t, "draw2");
  return 0;
}
int32_t OnDraw4(CTask* t) {
  Record(t, "draw4");
  return 0;
}
int32_t OnPost(CTask* t) {
  Record(t, "post");
  return 0;
}
int32_t OnExit(CTask* t) {
  Record(t, "exit");
  return 0;
}

// The tree is built by the root's first update (as the game does): changes made
// on the first thread between frames to a listed node are overwritten.
void (*g_builder)(CTask* root) = nullptr;

int32_t RootEarly(CTask* root) {
  if (root->GetWork() == 0 && g_builder) g_builder(root);
  root->SetWork(1);
  return 0;
}

class TaskTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearCalls();
    StartFrameThreads();
    SetFrameDrawEnabled(1);
    SetBootLoaded(1);
  }
  void TearDown() override {
    if (CTask* root = GetRootTask()) root->Kill();
    StopFrameThreads();
    g_builder = nullptr;
  }
  CTask* MakeRoot(void (*builder)(CTask*)) {
    g_builder = builder;
    CTask* root = CreateRootTask(RootEarly);
    *static_cast<int32_t*>(root->GetParams()) = 0;
    return root;
  }
};

// -------------------------------------------------------------- run order

struct Node {
  int label, parent, priority;
};
std::vector<Node> g_shape;

void BuildShape(CTask* root) {
  std::map<int, CTask*> made{{0, root}};
  root->SetMain(OnUpdate2);
  for (const Node& n : g_shape) {
    if (n.label == 0) {
      root->SetPriority(n.priority);
      continue;
    }
    CTask* t = StartTask(made.at(n.parent), OnUpdate2, nullptr, n.label);
    ASSERT_NE(t, nullptr);
    t->SetPriority(n.priority);
    made[n.label] = t;
  }
}

TEST_F(TaskTree, RunOrderIsDepthFirstThenSortedByTheExchangeRule) {
  struct Case {
    const char* what;
    std::vector<Node> shape;  // creation order; label 0 is the root
    std::vector<int> order;
  };
  const Case cases[] = {
      {"equal priorities keep the depth-first collection order",
       {{0, -1, 32}, {1, 0, 32}, {11, 1, 32}, {12, 1, 32}, {2, 0, 32}, {21, 2, 32}},
       {0, 1, 11, 12, 2, 21}},
      {"A, B, C at 32, 32, 1 run as C, B, A", {{0, -1, 0}, {1, 0, 32}, {2, 0, 32}, {3, 0, 1}}, {0, 3, 2, 1}},
      {"the root sorts like any other entry", {{0, -1, 32}, {1, 0, 32}, {2, 0, 32}, {3, 0, 1}}, {3, 1, 2, 0}},
      {"a child may run before its parent", {{0, -1, 0}, {1, 0, 5}, {11, 1, 1}, {2, 0, 3}}, {0, 11, 2, 1}},
      {"equal priorities may be exchanged", {{0, -1, 0}, {1, 0, 2}, {2, 0, 1}, {3, 0, 1}}, {0, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    g_shape = c.shape;
    MakeRoot(BuildShape);
    RunFrame();  // the root builds the tree
    ClearCalls();
    RunFrame();
    EXPECT_EQ(LabelsOf("update2"), c.order) << c.what;
  }
}

void BuildWithDisabledBranch(CTask* root) {
  CTask* a = StartTask(root, OnUpdate2, nullptr, 1);
  CTask* a1 = StartTask(a, OnUpdate2, nullptr, 11);
  CTask* b = StartTask(root, OnUpdate2, nullptr, 2);
  for (CTask* t : {a, a1, b}) t->SetPostDraw(OnDraw4);
  a->SetUpdateEnabled(false);  // a1 keeps its own flags set
}

TEST_F(TaskTree, TaskWithUpdateOffIsSkippedWithItsSubtreeInEveryPass) {
  MakeRoot(BuildWithDisabledBranch);
  RunFrame();
  ClearCalls();
  RunFrame();
  EXPECT_EQ(LabelsOf("update2"), std::vector<int>{2});
  EXPECT_EQ(LabelsOf("draw4"), std::vector<int>{2});
}

// -------------------------------------------------------------- pool limits

TEST_F(TaskTree, PoolOfThirtyTwoRefusesFurtherNodes) {
  CTask* root = CreateRootTask(nullptr);
  ASSERT_NE(root, nullptr);
  int made = 1;
  while (StartTask(root, nullptr, nullptr, made)) ++made;
  EXPECT_EQ(made, kTaskPoolSize);
  EXPECT_EQ(TaskPoolUsedCount(), kTaskPoolSize);
  const unsigned char params[kTaskParamBytes] = {1};
  EXPECT_EQ(FrameProcessTree(root, OnUpdate2, nullptr), nullptr);
  EXPECT_EQ(CreateChildTask(root, OnUpdate2, nullptr, params), nullptr);
  EXPECT_EQ(StartTask(root, OnUpdate2, nullptr, 99), nullptr);
  EXPECT_EQ(TaskPoolUsedCount(), kTaskPoolSize);
  int chain = 0;
  for (CTask* c = root->GetFirstChild(); c; c = c->GetNextSibling()) EXPECT_EQ(Label(c), ++chain);
  EXPECT_EQ(chain, kTaskPoolSize - 1);  // the refused creations linked nothing
  // A freed node is taken again, the lowest index first.
  CTask* third = root->GetFirstChild()->GetNextSibling()->GetNextSibling();
  third->Kill();
  EXPECT_EQ(StartTask(root, nullptr, nullptr, 77), third);
}

TEST_F(TaskTree, KillRelinksTheChainInEachPositionAndSignalsReachTheParent) {
  for (int victim = 0; victim < 3; ++victim) {
    TaskPoolReset();
    CTask* root = CreateRootTask(nullptr);
    CTask* kids[3];
    for (int i = 0; i < 3; ++i) kids[i] = StartTask(root, nullptr, nullptr, i + 1);
    StartTask(kids[victim], nullptr, nullptr, 9);  // a grandchild dies with it
    EXPECT_EQ(TaskPoolUsedCount(), 5);
    kids[victim]->Kill();
    EXPECT_EQ(TaskPoolUsedCount(), 3);
    std::vector<int> chain;
    for (CTask* c = root->GetFirstChild(); c; c = c->GetNextSibling()) chain.push_back(Label(c));
    std::vector<int> expected;
    for (int i = 0; i < 3; ++i)
      if (i != victim) expected.push_back(i + 1);
    EXPECT_EQ(chain, expected) << "victim " << victim;
  }
  CTask* root = GetRootTask();
  root->GetFirstChild()->SignalParent(7);
  EXPECT_EQ(root->GetChildSignal(), 7);
  root->ClearChildSignal();
  root->SignalParent(5);  // the root has no parent: nothing happens
  EXPECT_EQ(root->GetChildSignal(), 0);
}

CTask* g_holder = nullptr;
int32_t KillHolderChildren(CTask* root);

void BuildKillFamily(CTask* root) {
  g_holder = StartTask(root, nullptr, nullptr, 100);
  CTask* a = StartTask(g_holder, nullptr, nullptr, 1);
  StartTask(a, nullptr, nullptr, 4)->SetExit(OnExit);  // D under A
  StartTask(g_holder, nullptr, nullptr, 2)->SetExit(OnExit);
  StartTask(g_holder, nullptr, nullptr, 3)->SetExit(OnExit);
  a->SetExit(OnExit);
  root->SetMain(KillHolderChildren);
}

int32_t KillHolderChildren(CTask* root) {
  if (root->GetWork() == 1) g_holder->KillChildren();
  root->SetWork(2);
  return 0;
}

TEST_F(TaskTree, KillChildrenEndsDeepestFirstAndLaterSiblingsFirst) {
  MakeRoot(BuildKillFamily);
  RunFrame();  // build; exits become live at the commit
  RunFrame();  // the root's main pass kills
  EXPECT_EQ(LabelsOf("exit"), (std::vector<int>{4, 3, 2, 1}));
  EXPECT_TRUE(g_holder->InUse());
  EXPECT_EQ(g_holder->GetFirstChild(), nullptr);
  EXPECT_EQ(TaskPoolUsedCount(), 2);
}

// A kill runs the exit callback of the live set: one set in the frame of the
// kill is not yet live and never runs.
int32_t OnExitNew(CTask* t) {
  Record(t, "exit-new");
  return 0;
}
CTask* g_kill_a = nullptr;
CTask* g_kill_b = nullptr;

int32_t ReplaceExitsThenKill(CTask* root) {
  if (root->GetWork() == 1) {
    g_kill_a->SetExit(OnExitNew)->Kill();
    g_kill_b->SetExit(OnExit)->Kill();
  }
  root->SetWork(2);
  return 0;
}

void BuildExitVictims(CTask* root) {
  g_kill_a = StartTask(root, nullptr, nullptr, 1)->SetExit(OnExit);
  g_kill_b = StartTask(root, nullptr, nullptr, 2);  // no exit callback yet
  root->SetMain(ReplaceExitsThenKill);
}

TEST_F(TaskTree, KillRunsTheExitCallbackOfTheLiveSet) {
  MakeRoot(BuildExitVictims);
  RunFrame();  // build; the first exit becomes live at the commit
  RunFrame();  // exits replaced and both killed in one pass
  EXPECT_EQ(LabelsOf("exit"), std::vector<int>{1});
  EXPECT_TRUE(LabelsOf("exit-new").empty());
  EXPECT_EQ(TaskPoolUsedCount(), 1);
}

// Switching a task off in its pending set stops its later callbacks of the same
// frame: the pre-frame callback turns its draws off, update pass 1 its pass 2.
int32_t DrawOffInPreFrame(CTask* t) {
  Record(t, "pre");
  if (t->GetFrameCount() == 1) t->SetDrawEnabled(false);
  return 0;
}

int32_t UpdateOffInPassOne(CTask* t) {
  Record(t, "update1");
  if (t->GetFrameCount() == 1) t->SetUpdateEnabled(false);
  return 0;
}

void BuildSelfDisabling(CTask* root) {
  StartTask(root, OnUpdate2, nullptr, 1)
      ->SetPreFrame(DrawOffInPreFrame)
      ->SetPreDraw(OnDraw1)
      ->SetDraw(OnDraw2)
      ->SetPostDraw(OnDraw4);
  StartTask(root, OnUpdate2, UpdateOffInPassOne, 2)->SetPreDraw(OnDraw1);
}

TEST_F(TaskTree, SwitchingOffInTheFrameStopsTheRestOfThatFrame) {
  MakeRoot(BuildSelfDisabling);
  RunFrame();  // build
  RunFrame();  // first frame of both tasks: everything runs
  EXPECT_EQ(LabelsOf("draw2"), std::vector<int>{1});
  EXPECT_EQ(LabelsOf("update2"), (std::vector<int>{1, 2}));
  ClearCalls();
  RunFrame();  // both switch off
  EXPECT_EQ(LabelsOf("pre"), std::vector<int>{1});
  EXPECT_EQ(LabelsOf("update2"), std::vector<int>{1});
  EXPECT_EQ(LabelsOf("update1"), std::vector<int>{2});
  EXPECT_EQ(LabelsOf("draw1"), std::vector<int>{2});  // its draws are not switched off
  EXPECT_TRUE(LabelsOf("draw2").empty());
  EXPECT_TRUE(LabelsOf("draw4").empty());
  ClearCalls();
  RunFrame();  // committed: task 2 is not listed at all, task 1 never draws
  EXPECT_EQ(LabelsOf("update2"), std::vector<int>{1});
  EXPECT_TRUE(LabelsOf("update1").empty());
  EXPECT_TRUE(LabelsOf("draw1").empty());
}

// Between frames the first thread's changes to a listed task are overwritten by
// the next pre-frame step. Only switching update off holds: the run list is
// built from the pending set before that step, so the task is no longer listed.
CTask* g_overwritten = nullptr;
CTask* g_dropped = nullptr;

void BuildTwoListed(CTask* root) {
  g_overwritten = StartTask(root, OnUpdate2, nullptr, 1)->SetPreDraw(OnDraw1);
  g_dropped = StartTask(root, OnUpdate2, nullptr, 2);
}

TEST_F(TaskTree, ChangesBetweenFramesAreOverwrittenForListedTasks) {
  MakeRoot(BuildTwoListed);
  RunFrame();
  RunFrame();
  g_overwritten->SetDrawEnabled(false)->SetDraw(OnDraw2)->SetMain(nullptr);
  g_dropped->SetUpdateEnabled(false);
  ClearCalls();
  for (int i = 0; i < 3; ++i) RunFrame();
  EXPECT_EQ(LabelsOf("draw1"), (std::vector<int>{1, 1, 1}));
  EXPECT_TRUE(LabelsOf("draw2").empty());
  EXPECT_EQ(LabelsOf("update2"), (std::vector<int>{1, 1, 1}));
}

// A kill or a kill of the children between frames is a change of the tree, not
// of a listed node's callbacks: it holds in the frames that follow, and the
// tasks after the killed one still run and still end with their exits.
CTask* g_first = nullptr;
CTask* g_holder_between = nullptr;

void BuildKilledBetweenFrames(CTask* root) {
  g_first = StartTask(root, OnUpdate2, nullptr, 1);
  g_holder_between = StartTask(root, OnUpdate2, nullptr, 2)->SetExit(OnExit);
  StartTask(g_holder_between, OnUpdate2, nullptr, 3)->SetExit(OnExit);
  StartTask(g_holder_between, OnUpdate2, nullptr, 4)->SetExit(OnExit);
}

TEST_F(TaskTree, KillsBetweenFramesHoldInTheFramesThatFollow) {
  CTask* root = MakeRoot(BuildKilledBetweenFrames);
  RunFrame();
  RunFrame();
  g_first->Kill();                   // the first child of the root
  g_holder_between->KillChildren();  // both children of another task
  EXPECT_EQ(LabelsOf("exit"), (std::vector<int>{4, 3}));
  ClearCalls();
  for (int i = 0; i < 3; ++i) RunFrame();
  EXPECT_EQ(LabelsOf("update2"), (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(root->GetFirstChild(), g_holder_between);
  EXPECT_EQ(g_holder_between->GetFirstChild(), nullptr);
  // The freed nodes are taken again without joining the holder's chain.
  CTask* fresh = StartTask(root, nullptr, nullptr, 5);
  EXPECT_EQ(fresh, g_first);
  EXPECT_EQ(g_holder_between->GetFirstChild(), nullptr);
  fresh->Kill();
  root->Kill();
  EXPECT_EQ(LabelsOf("exit"), std::vector<int>{2});
  EXPECT_EQ(TaskPoolUsedCount(), 0);
}

// A node freed between frames and taken again before the next one: the new
// task runs its own callbacks from that frame on, never the old task's.
int32_t OnReborn(CTask* t) {
  Record(t, "reborn");
  return 0;
}

TEST_F(TaskTree, ANodeTakenAgainBetweenFramesRunsItsOwnCallbacks) {
  CTask* root = MakeRoot(BuildKilledBetweenFrames);
  RunFrame();
  RunFrame();
  g_first->Kill();
  CTask* reborn = StartTask(root, OnReborn, nullptr, 6);
  ASSERT_EQ(reborn, g_first) << "the freed node is the lowest free one";
  ClearCalls();
  for (int i = 0; i < 2; ++i) RunFrame();
  EXPECT_EQ(LabelsOf("reborn"), (std::vector<int>{6, 6}));
  for (int label : LabelsOf("update2")) EXPECT_NE(label, 6) << "the old task's main ran for the new one";
  EXPECT_EQ(reborn->GetFrameCount(), 2);
}

// A node freed and taken again within one frame: the new task, killed before the
// commit, has no exit yet and never runs the old task's.
int32_t KillReuseKill(CTask* root) {
  if (root->GetWork() == 1) {
    g_kill_a->Kill();
    CTask* again = StartTask(root, nullptr, nullptr, 2);
    EXPECT_EQ(again, g_kill_a);
    again->Kill();
  }
  root->SetWork(2);
  return 0;
}

void BuildReusedVictim(CTask* root) {
  g_kill_a = StartTask(root, nullptr, nullptr, 1)->SetExit(OnExit);
  root->SetMain(KillReuseKill);
}

TEST_F(TaskTree, ANodeTakenAgainInTheFrameOfItsKillDoesNotRunTheOldExit) {
  MakeRoot(BuildReusedVictim);
  RunFrame();
  RunFrame();
  EXPECT_EQ(LabelsOf("exit"), std::vector<int>{1});
  EXPECT_EQ(TaskPoolUsedCount(), 1);
}

// ------------------------------------------------------- next-frame changes

int32_t CountingChild(CTask* t) {
  Record(t, ("update2@" + std::to_string(t->GetFrameCount())).c_str());
  return 0;
}

int32_t CreateChildOnce(CTask* root) {
  if (root->GetWork() == 0) StartTask(root, CountingChild, nullptr, 5);
  root->SetWork(1);
  return 0;
}

TEST_F(TaskTree, TaskCreatedDuringAFrameRunsFromTheNextFrame) {
  CTask* root = CreateRootTask(CreateChildOnce);
  RunFrame();
  EXPECT_TRUE(LabelsOf("update2@0").empty());
  RunFrame();
  EXPECT_EQ(LabelsOf("update2@0"), std::vector<int>{5});
  RunFrame();
  EXPECT_EQ(LabelsOf("update2@1"), std::vector<int>{5});
  EXPECT_EQ(root->GetFrameCount(), 3);
}

// A task killed and its node taken again in the same frame: the old callbacks
// must not run on the new task.
CTask* g_victim = nullptr;
std::atomic<int> g_reused{0};

int32_t VictimDraw(CTask* t) {
  if (Label(t) != 1) g_reused.fetch_add(1);
  return 0;
}

int32_t ReplaceVictim(CTask* root) {
  const int frame = root->GetWork();
  if (frame % 2 == 0) {
    // A victim whose draw callbacks are live from the next frame on.
    if (g_victim) g_victim->Kill();
    g_victim = StartTask(root, nullptr, nullptr, 1);
    g_victim->SetPreDraw(VictimDraw)->SetDraw(VictimDraw)->SetPostDraw(VictimDraw);
  } else {
    // Still listed for this frame's draws; its node goes to a new task at once.
    CTask* old = g_victim;
    g_victim->Kill();
    g_victim = StartTask(root, nullptr, nullptr, 2);
    EXPECT_EQ(g_victim, old);  // lowest free node
  }
  root->SetWork(frame + 1);
  return 0;
}

int32_t InstallReplace(CTask* root) {
  if (root->GetFrameCount() == 0) root->SetMain(ReplaceVictim);  // under the frame-data mutex
  return 0;
}

TEST_F(TaskTree, NodeReusedWithinAFrameDoesNotRunTheOldCallbacks) {
  g_reused = 0;
  g_victim = nullptr;
  CreateRootTask(InstallReplace);
  for (int i = 0; i < 100; ++i) RunFrame();
  EXPECT_EQ(g_reused.load(), 0);
}

// ------------------------------------------------------------- frame threads

void BuildAllPhases(CTask* root) {
  StartTask(root, OnUpdate2, OnUpdate1, 1)
      ->SetPreFrame(OnPre)
      ->SetPreDraw(OnDraw1)
      ->SetDraw(OnDraw2)
      ->SetPostDraw(OnDraw4)
      ->SetPostFrame(OnPost);
}

TEST_F(TaskTree, PassesRunOnTheirThreadsInOrder) {
  MakeRoot(BuildAllPhases);
  RunFrame();
  ClearCalls();
  RunFrame();
  std::vector<Call> calls;
  {
    std::lock_guard lock(g_calls_lock);
    calls = g_calls;
  }
  ASSERT_EQ(calls.size(), 7u);
  const auto me = std::this_thread::get_id();
  EXPECT_EQ(calls.front().phase, "pre");
  EXPECT_EQ(calls.front().thread, me);
  EXPECT_EQ(calls.back().phase, "post");
  EXPECT_EQ(calls.back().thread, me);
  std::vector<std::string> main_thread, disp_thread;
  std::thread::id main_id{}, disp_id{};
  for (const Call& c : calls) {
    if (c.thread_name == "MainThread") {
      main_thread.push_back(c.phase);
      main_id = c.thread;
    } else if (c.thread_name == "DispThread") {
      disp_thread.push_back(c.phase);
      disp_id = c.thread;
    }
  }
  EXPECT_EQ(main_thread, (std::vector<std::string>{"update1", "update2"}));
  EXPECT_EQ(disp_thread, (std::vector<std::string>{"draw1", "draw2", "draw4"}));
  EXPECT_NE(main_id, me);
  EXPECT_NE(disp_id, me);
  EXPECT_NE(main_id, disp_id);

  // With drawing off (the shell's byte or the boot's) the draw thread still
  // completes the frame.
  for (int off = 0; off < 2; ++off) {
    SetFrameDrawEnabled(off == 0 ? 0 : 1);
    SetBootLoaded(off == 1 ? 0 : 1);
    ClearCalls();
    RunFrame();
    EXPECT_EQ(LabelsOf("update2"), std::vector<int>{1}) << off;
    EXPECT_TRUE(LabelsOf("draw1").empty()) << off;
    EXPECT_TRUE(LabelsOf("draw4").empty()) << off;
  }
}

std::atomic<bool> g_in_update2{false};
std::atomic<int> g_overlaps{0};
std::atomic<int> g_lock_missing{0};

int32_t SlowUpdate2(CTask*) {
  if (!GetFrameDataMutex().HeldByCaller()) g_lock_missing++;
  g_in_update2 = true;
  platform::SysSleepMs(2);
  g_in_update2 = false;
  return 0;
}

int32_t EarlyWithoutLock(CTask*) {
  if (GetFrameDataMutex().HeldByCaller()) g_lock_missing++;
  return 0;
}

int32_t CheckedDraw(CTask*) {
  if (!GetFrameDataMutex().HeldByCaller()) g_lock_missing++;
  if (g_in_update2) g_overlaps++;
  platform::SysSleepMs(1);
  if (g_in_update2) g_overlaps++;
  return 0;
}

void BuildMutexCheck(CTask* root) {
  StartTask(root, SlowUpdate2, EarlyWithoutLock, 1)
      ->SetPreDraw(CheckedDraw)
      ->SetDraw(CheckedDraw)
      ->SetPostDraw(CheckedDraw);
}

TEST_F(TaskTree, FrameDataMutexKeepsUpdatePassTwoAndDrawsApart) {
  g_overlaps = 0;
  g_lock_missing = 0;
  MakeRoot(BuildMutexCheck);
  for (int i = 0; i < 30; ++i) RunFrame();
  EXPECT_EQ(g_overlaps.load(), 0);
  EXPECT_EQ(g_lock_missing.load(), 0);
}

// Update pass 1 runs alongside the draw passes; both create and kill tasks.
std::atomic<int> g_owner[kTaskPoolSize];
std::atomic<int> g_double_handouts{0};
CTask* g_pool_base = nullptr;

void Churn(CTask* parent, int tag) {
  CTask* made[10];
  for (CTask*& t : made) {
    t = StartTask(parent, nullptr, nullptr, tag);
    if (!t) continue;
    int expected = 0;
    if (!g_owner[t - g_pool_base].compare_exchange_strong(expected, tag)) g_double_handouts++;
  }
  for (CTask* t : made) {
    if (!t) continue;
    g_owner[t - g_pool_base] = 0;
    t->Kill();
  }
}

// Each pass churns for about 2 ms so that the two threads' searches overlap often.
void ChurnFor2Ms(CTask* t, int tag) {
  const uint64_t until = MicroTime() + 2000;
  while (MicroTime() < until) Churn(t, tag);
}
int32_t ChurnInUpdate(CTask* t) {
  ChurnFor2Ms(t, 1);
  return 0;
}
int32_t ChurnInDraw(CTask* t) {
  ChurnFor2Ms(t, 2);
  return 0;
}

void BuildChurn(CTask* root) {
  StartTask(root, nullptr, ChurnInUpdate, 1);
  StartTask(root, nullptr, nullptr, 2)->SetPreDraw(ChurnInDraw);
}

TEST_F(TaskTree, CreationsOnBothFrameThreadsNeverShareANode) {
  for (auto& o : g_owner) o = 0;
  g_double_handouts = 0;
  CTask* root = MakeRoot(BuildChurn);
  g_pool_base = root;  // the root is the pool's first node
  for (int i = 0; i < 100; ++i) RunFrame();
  EXPECT_EQ(g_double_handouts.load(), 0);
  EXPECT_EQ(TaskPoolUsedCount(), 3);
}

}  // namespace

namespace {

struct CountingState {
  static inline int live = 0;
  int frames = 0;
  CountingState() { ++live; }
  ~CountingState() { --live; }
};

int g_exit_saw_frames = -1;

int32_t CountFrames(CTask* t) {
  ++t->State<CountingState>().frames;
  return 0;
}

int32_t ExitReadsState(CTask* t) {
  g_exit_saw_frames = t->State<CountingState>().frames;
  return 0;
}

void BuildStateful(CTask* root) {
  StartTask(root, CountFrames, nullptr, 1)->SetExit(ExitReadsState);
  CTask* parent = StartTask(root, CountFrames, nullptr, 2);
  StartTask(parent, CountFrames, nullptr, 3);
}

}  // namespace

TEST_F(TaskTree, TaskStateLivesAsLongAsItsTaskAndStartsFreshOnAReusedNode) {
  CountingState::live = 0;
  g_exit_saw_frames = -1;
  CTask* root = MakeRoot(BuildStateful);
  RunFrame();  // build
  RunFrame();
  RunFrame();
  ASSERT_EQ(CountingState::live, 3);
  CTask* first = root->GetFirstChild();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->State<CountingState>().frames, 2);

  first->Kill();
  EXPECT_EQ(g_exit_saw_frames, 2) << "the exit callback still sees the state";
  EXPECT_EQ(CountingState::live, 2);
  root->KillChildren();  // a subtree: parent and child
  EXPECT_EQ(CountingState::live, 0);

  CTask* again = StartTask(root, CountFrames, nullptr, 4);
  ASSERT_EQ(again, first) << "the lowest free node is taken again";
  EXPECT_FALSE(again->HasState());
  EXPECT_EQ(again->State<CountingState>().frames, 0);
  TaskPoolReset();
  EXPECT_EQ(CountingState::live, 0) << "a pool reset frees what the nodes held";
}
