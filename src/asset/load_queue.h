#pragma once
// All file loading after start-up goes through one first-in first-out queue of 64
// requests, stepped one step at a time by the thread "LoadThread". Scenes push what
// they need and poll LoaderIdle: when the queue is empty, everything they asked
// for has been read, bound and applied (or has failed, logged, and ended).
#include <cstdint>

struct AssetDirEntry;
struct CatSlot;
struct MemoryArea;
class SeekAllocator;
class CTexture;

struct LoadRequest;
using LoadStepFunction = void (*)(LoadRequest* request);

struct LoadRequest {
  LoadStepFunction step;  // null: an empty slot; a step function ends its request by clearing it
  void* p[4];
  std::int32_t stepCounter;
  std::int32_t result;  // 1 done, -1 failed, as the request ended
};

constexpr int kLoadQueueSize = 64;

enum LoadRequestKind : int {
  kLoadReadFile = 0,
  kLoadReadAlloc = 1,
  kLoadCall = 2,
  kLoadCat = 3,
  kLoadCatBind = 4,
  kLoadCharaResource = 6,
  kLoadLoungeMember = 7,
  kLoadSoundSettings = 8,
  kLoadCueSheet = 9,
  kLoadNameTable = 10,
  kLoadShaders = 11,
  kLoadEffectShaderPack = 12,
  kLoadActionCats = 14,
  kLoadTexture = 15,
  kLoadActionHud = 16,
  kLoadAddOnNameTable = 17,
  kLoadAddOnInfo = 18,
  kLoadCatGroup = 19,
  kLoadRequestKinds = 20,
};

// The step function of each load kind. The queue owns the kinds of its own
// module (file reads, calls, cats, name tables, add-on tables, action cats);
// the subsystem that owns any other kind registers its step from its module
// registration, keeping the kind's number. `parameterless` kinds are pushed
// with QueueLoadRequestKind, the others with QueueLoadRequest. Registering a
// kind again replaces it; a kind nobody registered is refused at push time.
void RegisterLoadKind(int kind, LoadStepFunction step, bool parameterless);

// Ends a request with its result (1 done, -1 failed); the queue pops it.
void EndLoadRequest(LoadRequest* request, std::int32_t result = 1);

// Pushes under the loader mutex into the first empty slot. False, with an error
// logged, when all 64 slots are taken or the kind is unknown. These two are the
// queue's raw form: callers use the typed request function of the kind, owned
// by the kind's subsystem.
bool QueueLoadRequest(int kind, void* p0, void* p1, void* p2, void* p3);
bool QueueLoadRequestKind(int kind);
bool QueueReadFile(const char* path, void* buffer, int capacity, std::int32_t* outSize);
bool QueueReadAssetFile(const char* group, const char* key, void* buffer, int capacity);
bool QueueLoadKind1(const char* path, SeekAllocator* allocator, void** outData, std::int32_t* outSize);
bool QueueLoaderCall(void (*function)());
bool QueueLoadCat(const AssetDirEntry* entry, CatSlot* slot, MemoryArea* area, void* second);
bool QueueLoadCatEntry(const AssetDirEntry* entry, CatSlot* slot, const char* areaName, void* p3);
bool QueueLoadCatEntry2(const AssetDirEntry* entry, CatSlot* slot, MemoryArea* area, void* p3);
bool QueueLoadCatGroup(const AssetDirEntry* entry, CatSlot* slot, const char* areaName, void* p3);
// Kind 15: the texture set copies the file and builds its textures from the copy.
bool QueueLoadTexture(const char* path, CTexture* textureSet);
bool QueueShaderLoad();
// Kind 10: a name table file merged into the file table.
bool QueueNameTableLoad(const char* path);

// For an owner that is about to free what it asked a load to fill: drops every
// request that names `target` among its parameters and has not started, and
// waits for a matching request the thread is working on to end. Answers how
// many were dropped; the others keep their order.
int CancelLoadRequestsFor(const void* target);

bool LoaderIdle();
bool LoaderIdleAndScreenReady();
// Requests that ended with a failure since the load thread started.
int LoaderFailureCount();

void StartLoadThread();
// Lets the queue run empty, then ends the thread. A queue that does not drain
// within a long grace period is stopped instead, so shutdown always ends.
void StopLoadQueue();
// Tests only: the grace period of StopLoadQueue in ms (0: the normal one).
void SetLoadQueueDrainGraceForTest(int ms);
// Ends the thread after its current step; releases the directory and, through
// the registered release, the temporary loads of the asset groups.
void StopLoadThread();
void SetLoadThreadStopRelease(void (*release)());
bool LoadThreadRunning();

// Recorded-input runs and runs on the fixed frame step: the thread steps
// requests only inside RunLoadsToIdle, which the first thread calls between
// frames (RunLoadsBetweenFrames), so each frame sees every load of the frames
// before it ended and none ending meanwhile. Otherwise how many frames a load
// takes, and so everything that moves on while a scene waits for it, follows
// the wall clock. Draining and stopping work as usual.
void SetLoadsBetweenFrames(bool on);
bool LoadsBetweenFrames();
// The first thread's call before each frame: when loads end between frames
// and the queue is not held, lets the queue run empty (as RunLoadsToIdle).
bool RunLoadsBetweenFrames(int timeout_ms);
// While held, the thread steps requests only inside RunLoadsToIdle called by
// the holder; the frames' own call leaves them queued. A test holds the queue
// to see a scene wait frame after frame. Draining and stopping work as usual.
void SetLoadQueueHeld(bool held);
// Lets the thread run until the queue is empty; false (logged) when it is
// not empty within timeout_ms.
bool RunLoadsToIdle(int timeout_ms);

void BeginLoadPhase();
void EndLoadPhase();

// The area that binding code places its data in while a request of kind 4, 14
// or 19 runs on the load thread.
void SetLoadArea(MemoryArea* area);
MemoryArea* GetLoadArea();
