#include "asset/load_queue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/loader.h"
#include "asset/scene_loader_task.h"
#include "base/log.h"
#include "core/async_reader.h"
#include "core/memory_area.h"
#include "core/thread.h"
#include "core/timer.h"
#include "graphics/cshader_bank.h"
#include "graphics/ctexture.h"

namespace {

LoadRequest g_queue[kLoadQueueSize];
CMutex g_mutex;
CEventFlg g_wake;  // set by pushes and stops; the idle thread sleeps on it
std::atomic<bool> g_idle{true};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_drain{false};
std::atomic<int> g_failures{0};
// Loads that end between frames, or a held queue: the thread steps only while
// the gate is open.
std::atomic<bool> g_between_frames{false};
std::atomic<bool> g_held{false};
std::atomic<bool> g_gate_open{false};
ThreadSlot g_thread = -1;
MemoryArea* g_loadArea = nullptr;
void (*g_release_temporary)() = nullptr;

constexpr int kDrainGraceMs = 10000;
std::atomic<int> g_drainGraceForTest{0};

template <class T>
T Param(const LoadRequest* r, int i) {
  return reinterpret_cast<T>(r->p[i]);
}
int IntParam(const LoadRequest* r, int i) { return static_cast<int>(reinterpret_cast<std::intptr_t>(r->p[i])); }

// ---- step functions ----

// The loader's part of every file request: on the first step the loader is reset
// and `start` points it at the file (false ends the request as failed); later
// steps step it. Answers 0 while busy, else the loader's result (1 or -1).
template <typename Start>
int StepLoader(LoadRequest* r, Start start) {
  CLoader& loader = GetLoader();
  if (r->stepCounter != 0) return loader.Step();
  loader.Reset();
  if (!start(loader)) return -1;
  r->stepCounter = 1;
  return 0;
}

// A whole file by path (p0); `use` takes its bytes once read, false fails the request.
template <typename Use>
void StepWholeFile(LoadRequest* r, Use use) {
  int rc = StepLoader(r, [r](CLoader& loader) {
    loader.SetPath(Param<const char*>(r, 0));
    return true;
  });
  if (rc == 0) return;
  CLoader& loader = GetLoader();
  if (rc > 0 && !use(loader.GetData(), loader.GetSize(), loader.Path())) rc = -1;
  EndLoadRequest(r, rc);
}

void StepReadFile(LoadRequest* r) {
  const int rc = StepLoader(r, [r](CLoader& loader) {
    loader.SetPath(Param<const char*>(r, 0));
    if (r->p[1]) loader.SetBuffer(r->p[1], IntParam(r, 2));
    return true;
  });
  if (rc == 0) return;
  if (rc > 0 && r->p[3]) *Param<std::int32_t*>(r, 3) = GetLoader().GetSize();
  EndLoadRequest(r, rc);
}

void StepReadAlloc(LoadRequest* r) {
  const int rc = StepLoader(r, [r](CLoader& loader) {
    loader.SetPath(Param<const char*>(r, 0));
    loader.SetAllocator(Param<SeekAllocator*>(r, 1));
    return true;
  });
  if (rc == 0) return;
  if (rc > 0) {
    if (r->p[2]) *Param<void**>(r, 2) = GetLoader().GetData();
    if (r->p[3]) *Param<std::int32_t*>(r, 3) = GetLoader().GetSize();
  }
  EndLoadRequest(r, rc);
}

void StepCall(LoadRequest* r) {
  if (auto f = reinterpret_cast<void (*)()>(r->p[0])) f();
  EndLoadRequest(r);
}

enum class Binding { kNone, kBind, kUiModels };

void StepCat(LoadRequest* r, Binding binding) {
  auto* slot = Param<CatSlot*>(r, 1);
  auto* area = Param<MemoryArea*>(r, 2);
  const int rc = StepLoader(r, [&](CLoader& loader) {
    loader.SetEntryPath(Param<const AssetDirEntry*>(r, 0));
    loader.SetCat(slot, area);
    if (binding != Binding::kNone) SetLoadArea(area);
    return true;
  });
  if (rc == 0) return;
  if (rc > 0 && binding == Binding::kBind) CatBind(slot);
  if (rc > 0 && binding == Binding::kUiModels) CatBindUiModels(slot);
  if (binding != Binding::kNone) SetLoadArea(nullptr);
  EndLoadRequest(r, rc);
}
void StepLoadCat(LoadRequest* r) { StepCat(r, Binding::kNone); }
void StepLoadCatBind(LoadRequest* r) { StepCat(r, Binding::kBind); }
void StepLoadCatGroup(LoadRequest* r) { StepCat(r, Binding::kUiModels); }

void StepNameTable(LoadRequest* r) {
  StepWholeFile(r, [](const void* data, std::int32_t size, const char* path) {
    return MergeFnmTable(data, static_cast<std::size_t>(size), nullptr, path);
  });
}

void StepShaders(LoadRequest* r) {
  int rc = StepLoader(r, [](CLoader& loader) {
    const AssetDirEntry* entry = FindAssetEntryStr("SHADER", "MAIN", nullptr, nullptr, 0);
    if (!entry) {
      LOG_ERROR("loader", "no shader pack (SHADER, MAIN) in the asset directory");
      return false;
    }
    loader.SetEntryPath(entry);
    return true;
  });
  if (rc == 0) return;
  if (rc > 0) {
    // A refused pack or a bank that cannot be built fails the request, so the
    // boot flow sees it. The drawing thread makes the new bank current itself.
    CLoader& loader = GetLoader();
    if (!CopyShaderPack(loader.GetData(), static_cast<std::int32_t>(loader.GetSize())) ||
        !GetShaderBankControl()->CreateShaders())
      rc = -1;
  }
  EndLoadRequest(r, rc);
}

void StepTexture(LoadRequest* r) {
  // The set keeps its own copy: the loader's buffer is reused by the next request.
  StepWholeFile(r, [r](const void* data, std::int32_t size, const char* path) {
    return !r->p[1] || Param<CTexture*>(r, 1)->LoadInMemoryCopy(data, static_cast<std::uint32_t>(size), path) >= 0;
  });
}

struct LoadKindEntry {
  LoadStepFunction step;
  bool parameterless;
};

// The queue's own kinds; 5, 12 and 13 do no work and stay empty, the others
// are registered by the subsystems that own them.
LoadKindEntry g_kinds[kLoadRequestKinds] = {
    {StepReadFile, false},     // 0
    {StepReadAlloc, false},    // 1
    {StepCall, false},         // 2
    {StepLoadCat, false},      // 3
    {StepLoadCatBind, false},  // 4
    {},
    {},
    {},
    {},
    {},                      // 5-9
    {StepNameTable, false},  // 10
    {StepShaders, true},     // 11
    {},
    {},                    // 12-13
    {},                    // 14
    {StepTexture, false},  // 15
    {},                    // 16
    {},
    {},                         // 17-18
    {StepLoadCatGroup, false},  // 19
};

bool Push(int kind, void* p0, void* p1, void* p2, void* p3, bool parameterless) {
  if (kind < 0 || kind >= kLoadRequestKinds) {
    LOG_ERROR("loader", "unknown load request kind %d", kind);
    return false;
  }
  bool pushed = false;
  {
    CMutexLock lock(g_mutex);
    LoadRequest* slot = nullptr;
    for (auto& r : g_queue) {
      if (!r.step) {
        slot = &r;
        break;
      }
    }
    if (!slot) {
      LOG_ERROR("loader", "load queue full (%d requests); kind %d dropped", kLoadQueueSize, kind);
      return false;
    }
    slot->stepCounter = 0;
    slot->result = 0;
    // A kind that the push operation used does not take leaves the slot empty.
    if (g_kinds[kind].parameterless == parameterless) {
      slot->step = g_kinds[kind].step;
      slot->p[0] = p0;
      slot->p[1] = p1;
      slot->p[2] = p2;
      slot->p[3] = p3;
      pushed = slot->step != nullptr;
    }
    g_idle.store(false, std::memory_order_release);
  }
  g_wake.Set();
  return pushed;
}

// One step of the head request; true when the head ended (or was empty).
bool StepHead() {
  LoadRequest& head = g_queue[0];
  if (head.step) head.step(&head);
  if (head.step) return false;
  if (head.result < 0) g_failures.fetch_add(1, std::memory_order_relaxed);
  std::memmove(&g_queue[0], &g_queue[1], sizeof(LoadRequest) * (kLoadQueueSize - 1));
  g_queue[kLoadQueueSize - 1] = LoadRequest{};
  g_idle.store(g_queue[0].step == nullptr, std::memory_order_release);
  return true;
}

bool GateClosed() {
  return (g_held.load(std::memory_order_acquire) || g_between_frames.load(std::memory_order_acquire)) &&
         !g_gate_open.load(std::memory_order_acquire) && !g_drain.load(std::memory_order_acquire);
}

std::int32_t LoadThreadMain(void*) {
  for (;;) {
    if (g_stop.load(std::memory_order_acquire)) break;
    g_mutex.Lock();
    // The gate is read under the mutex that RunLoadsToIdle closes it under, so
    // no step starts after it has closed.
    if (GateClosed()) {
      g_mutex.Unlock();
      g_wake.Reset();
      // Checked again after the reset: an opening between the two is not missed.
      if (GateClosed() && !g_stop.load()) g_wake.Wait(100);
      continue;
    }
    const bool ended = StepHead();
    const bool idle = g_idle.load(std::memory_order_acquire);
    g_mutex.Unlock();
    if (g_drain.load(std::memory_order_acquire) && idle) break;
    if (idle) {
      // Nothing to do: sleep until a push or a stop instead of spinning a core.
      g_wake.Reset();
      if (LoaderIdle() && !g_stop.load() && !g_drain.load()) g_wake.Wait(100);
    } else if (!ended) {
      // The head waits for a file job on the worker pool: give the core away briefly.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  return 0;
}

}  // namespace

void RegisterLoadKind(int kind, LoadStepFunction step, bool parameterless) {
  if (kind < 0 || kind >= kLoadRequestKinds) {
    LOG_ERROR("loader", "load kind %d cannot be registered", kind);
    return;
  }
  CMutexLock lock(g_mutex);
  g_kinds[kind] = {step, parameterless};
}

void SetLoadThreadStopRelease(void (*release)()) { g_release_temporary = release; }

void EndLoadRequest(LoadRequest* request, std::int32_t result) {
  if (!request) return;
  request->result = result < 0 ? -1 : 1;
  request->step = nullptr;
}

bool QueueLoadRequest(int kind, void* p0, void* p1, void* p2, void* p3) { return Push(kind, p0, p1, p2, p3, false); }
bool QueueLoadRequestKind(int kind) { return Push(kind, nullptr, nullptr, nullptr, nullptr, true); }

bool QueueReadFile(const char* path, void* buffer, int capacity, std::int32_t* outSize) {
  return QueueLoadRequest(kLoadReadFile, const_cast<char*>(path), buffer,
                          reinterpret_cast<void*>(static_cast<std::intptr_t>(capacity)), outSize);
}

bool QueueReadAssetFile(const char* group, const char* key, void* buffer, int capacity) {
  const AssetDirEntry* entry = FindAssetEntryStr(group, key, nullptr, nullptr, 0);
  return entry && QueueReadFile(entry->fullPath, buffer, capacity, nullptr);
}

bool QueueLoadKind1(const char* path, SeekAllocator* allocator, void** outData, std::int32_t* outSize) {
  return QueueLoadRequest(kLoadReadAlloc, const_cast<char*>(path), allocator, outData, outSize);
}

bool QueueLoaderCall(void (*function)()) {
  return QueueLoadRequest(kLoadCall, reinterpret_cast<void*>(function), nullptr, nullptr, nullptr);
}

bool QueueLoadCat(const AssetDirEntry* entry, CatSlot* slot, MemoryArea* area, void* second) {
  if (!entry) return false;
  return QueueLoadRequest(kLoadCat, const_cast<AssetDirEntry*>(entry), slot, area, second);
}

bool QueueLoadCatEntry(const AssetDirEntry* entry, CatSlot* slot, const char* areaName, void* p3) {
  return QueueLoadCatEntry2(entry, slot, GetMemoryAreaManager().GetArea(areaName), p3);
}

bool QueueLoadCatEntry2(const AssetDirEntry* entry, CatSlot* slot, MemoryArea* area, void* p3) {
  return QueueLoadRequest(kLoadCatBind, const_cast<AssetDirEntry*>(entry), slot, area, p3);
}

bool QueueLoadCatGroup(const AssetDirEntry* entry, CatSlot* slot, const char* areaName, void* p3) {
  return QueueLoadRequest(kLoadCatGroup, const_cast<AssetDirEntry*>(entry), slot,
                          GetMemoryAreaManager().GetArea(areaName), p3);
}

bool QueueLoadTexture(const char* path, CTexture* textureSet) {
  return QueueLoadRequest(kLoadTexture, const_cast<char*>(path), textureSet, nullptr, nullptr);
}

bool QueueShaderLoad() { return QueueLoadRequestKind(kLoadShaders); }

bool QueueNameTableLoad(const char* path) {
  return QueueLoadRequest(kLoadNameTable, const_cast<char*>(path), nullptr, nullptr, nullptr);
}

int CancelLoadRequestsFor(const void* target) {
  if (!target) return 0;
  const auto names = [target](const LoadRequest& r) {
    return r.step && (r.p[0] == target || r.p[1] == target || r.p[2] == target || r.p[3] == target);
  };
  for (;;) {
    {
      CMutexLock lock(g_mutex);
      // The thread steps the head under this mutex: a head that names the target
      // may have a read in flight, so it is left to end. Without a running
      // thread nothing is in flight and the head goes too.
      // A held queue whose gate is closed has nothing in flight either.
      const bool threadRuns = g_thread >= 0 && !g_stop.load(std::memory_order_acquire) && !GateClosed();
      if (!(threadRuns && names(g_queue[0]))) {
        int kept = 0, dropped = 0;
        for (int i = 0; i < kLoadQueueSize; ++i) {
          if (names(g_queue[i])) {
            ++dropped;
            continue;
          }
          if (kept != i) g_queue[kept] = g_queue[i];
          ++kept;
        }
        for (int i = kept; i < kLoadQueueSize; ++i) g_queue[i] = LoadRequest{};
        g_idle.store(g_queue[0].step == nullptr, std::memory_order_release);
        return dropped;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool LoaderIdle() { return g_idle.load(std::memory_order_acquire); }
bool LoaderIdleAndScreenReady() { return LoaderIdle() && IsLoadingScreenReady(); }
int LoaderFailureCount() { return g_failures.load(std::memory_order_relaxed); }

void StartLoadThread() {
  {
    CMutexLock lock(g_mutex);
    for (auto& r : g_queue) r = LoadRequest{};
  }
  LoadingIconStart();
  g_idle.store(true);
  AssetDirectoryInit();
  g_stop.store(false);
  g_drain.store(false);
  g_failures.store(0);
  if (g_thread >= 0) return;
  if (!g_wake.IsCreated()) g_wake.Create();
  g_thread = ThreadCreate(kThreadKindOs, LoadThreadMain, nullptr, 6, 0, 0x80000, "LoadThread");
  if (g_thread < 0) LOG_ERROR("loader", "cannot start the load thread");
}

void StopLoadQueue() {
  if (g_thread < 0) return;
  g_drain.store(true, std::memory_order_release);
  g_wake.Set();
  const int graceMs = g_drainGraceForTest.load() > 0 ? g_drainGraceForTest.load() : kDrainGraceMs;
  if (ThreadJoin(g_thread, nullptr, graceMs) == 0) {
    LOG_ERROR("loader", "the load queue did not drain within %d ms; stopping it", graceMs);
    g_stop.store(true, std::memory_order_release);
    g_wake.Set();
    ThreadJoinAtShutdown(g_thread, "the load thread");
  }
  g_thread = -1;
  // The head may have stopped in the middle of a file: its read must end before
  // the memory it writes into is freed by the teardown that follows.
  AsyncReaderAbandon();
}

void SetLoadQueueDrainGraceForTest(int ms) { g_drainGraceForTest.store(ms); }

void StopLoadThread() {
  g_stop.store(true, std::memory_order_release);
  if (g_thread >= 0) {
    g_wake.Set();
    ThreadJoinAtShutdown(g_thread, "the load thread");
    g_thread = -1;
  }
  AsyncReaderAbandon();  // a read of the head's file may still be under way
  LoadingIconStop();
  AssetDirectoryRelease();
  if (g_release_temporary) g_release_temporary();
}

bool LoadThreadRunning() { return g_thread >= 0; }

void SetLoadsBetweenFrames(bool on) {
  g_between_frames.store(on, std::memory_order_release);
  if (!on && g_wake.IsCreated()) g_wake.Set();
}

bool LoadsBetweenFrames() { return g_between_frames.load(std::memory_order_acquire); }

bool RunLoadsBetweenFrames(int timeout_ms) {
  if (!LoadsBetweenFrames() || g_held.load(std::memory_order_acquire)) return true;
  return RunLoadsToIdle(timeout_ms);
}

void SetLoadQueueHeld(bool held) {
  g_held.store(held, std::memory_order_release);
  if (!held && g_wake.IsCreated()) g_wake.Set();
}

bool RunLoadsToIdle(int timeout_ms) {
  if (g_thread < 0 || LoaderIdle()) return true;
  g_gate_open.store(true, std::memory_order_release);
  g_wake.Set();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!LoaderIdle() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  {
    CMutexLock lock(g_mutex);
    g_gate_open.store(false, std::memory_order_release);
  }
  if (LoaderIdle()) return true;
  LOG_ERROR("loader", "the queued loads did not finish within %d ms", timeout_ms);
  return false;
}

void BeginLoadPhase() { SetFrameRateMode(0); }
void EndLoadPhase() { SetFrameRateMode(0); }

void SetLoadArea(MemoryArea* area) { g_loadArea = area; }
MemoryArea* GetLoadArea() { return g_loadArea; }
