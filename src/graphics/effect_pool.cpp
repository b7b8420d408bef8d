/*
 * Runs a fixed set of effect instances on top of the effect runtime and answers its requests for
 * memory, textures and data. Init carves the pool's tables from arena 0; data and textures are
 * then registered by name, Preload creates instances for a key, and Start picks an idle one and
 * links it into the live list. Each frame Update advances the live slots and builds the sorted
 * draw list, from which the two draw passes take their own slots. A finished effect leaves the
 * live list but keeps its instance for the next Start, until the slot is released.
 */
#include "graphics/effect_pool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "graphics/effect_depth_copy.h"
#include "graphics/effect_screen_copy.h"
#include "effect/fx_runtime_core.h"

namespace {

constexpr int kEffectDataTableSize = 1024;
constexpr int kTextureTableSize = 1024;
constexpr int kModelTableSize = 256;
constexpr std::uint32_t kFrameBufferBytes = 1u << 20;
// Free instance slots and free texture records wait in their own tables under this name with key
// 0, so taking one is a plain lookup.
constexpr const char* kFreeName = "Empty";

// The host's copies of the scene that effects sample; they live and go together.
std::array<EffectCopySlot*, 2> SceneCopies() { return {&EffectDepthCopy::Slot(), &EffectScreenCopy::Slot()}; }

struct PoolState {
  bool ready = false;
  EffectArena arenas[kEffectArenaCount];
  int current_arena = 0;
  EffectInstanceSlot* slots = nullptr;
  EffectInstanceSlot** draw_list = nullptr;
  int draw_count = 0;
  // Running slots, newest first; a slot is in this list exactly while its running flag is set.
  EffectInstanceSlot* live = nullptr;
  EffectNameTable instances, effect_data, textures, models;
  EffectTextureRecord* texture_records = nullptr;
  std::uint8_t* frame_buffers[2] = {};
  std::uint32_t frame_used = 0;
  int swap = 0;
  const std::int32_t* prewarm = nullptr;
  EffectInstanceCallback callback = nullptr;
  float light_direction[3];
  float light_colour[3];
  float ambient[3];
  float fog[8];
  // Indexed by a slot's pass: 0 takes the 3D camera, 1 the 2D camera.
  EffectCameraSet cameras[2];
  gfx::Texture* game_target = nullptr;
  gfx::Texture* game_depth = nullptr;
};
PoolState g_pool;

// Decimal text of a preload index, the name an instance is filed under.
struct IndexName {
  char text[16];
  explicit IndexName(int i) { std::snprintf(text, sizeof text, "%d", i); }
};

// A handle is a plain slot index. This tests only the range, so a handle stays valid after its
// effect ends; callers that care test running or allocated.
bool ValidHandle(EffectHandle h) { return g_pool.slots && h >= 0 && h < kEffectSlotCount; }

// Wipes the links and the instance pointer too, so the slot must be unlinked and its instance
// released beforehand.
void InitSlot(EffectInstanceSlot* s, int index) {
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->index = index;
  s->speed = 1.0f;
  s->arena = -1;
  Mat44SetIdentity(s->placement);
}

// Goes to the front, so an effect started by a callback inside Update waits for the next Update.
void Link(EffectInstanceSlot* s) {
  s->previous = nullptr;
  s->next = g_pool.live;
  if (g_pool.live) g_pool.live->previous = s;
  g_pool.live = s;
}

void Unlink(EffectInstanceSlot* s) {
  if (s->previous) s->previous->next = s->next;
  if (s->next) s->next->previous = s->previous;
  if (g_pool.live == s) g_pool.live = s->next;
  s->next = s->previous = nullptr;
}

// Ends a running slot at once; its preloaded instance stays for the next start.
void EndSlot(EffectInstanceSlot* s) {
  if (s->running) Unlink(s);
  s->running = 0;
}

// The name entry goes first, while effect_key and preload_index still tell what it is filed under;
// InitSlot then wipes them. Removal is by value because preloading a key twice files equal names.
void ReleaseSlot(EffectInstanceSlot* s) {
  const IndexName name(s->preload_index);
  g_pool.instances.RemoveValue(static_cast<std::uint32_t>(s->effect_key), name.text, s);
  EndSlot(s);
  if (s->instance) FxReleaseInstance(s->instance);
  InitSlot(s, s->index);
  g_pool.instances.Insert(0, kFreeName, s);
}

void* TableMemory(int n) {
  return EffectInstancePool::ArenaAlloc(static_cast<std::uint32_t>(EffectNameTable::MemoryBytes(n)), 0, 16, 0);
}

// Host answers to the runtime's requests.
void HostHeapAlloc(FxHeapAllocRequest* r) {
  // The size is rounded up to a multiple of the alignment: 20 bytes at 16 become 32. Arena -1
  // means the selected one.
  std::uint32_t size = r->size;
  if (r->alignment > 0) size = (size + r->alignment - 1) / r->alignment * r->alignment;
  r->result = EffectInstancePool::ArenaAlloc(size, 0, r->alignment, -1);
}
void HostHeapFree(FxHeapFreeRequest* r) { EffectInstancePool::ArenaFree(r->pointer); }
void HostTextureAcquire(FxTextureRequest* r) {
  EffectTextureRecord* record = EffectInstancePool::FindTexture(r->name);
  r->record = record;
  if (record) r->texture = record->current;
}
void HostNothing(FxTextureRequest*) {}
void HostEffectData(FxDataRequest* r) {
  r->data = EffectInstancePool::FindEffectData(r->name);
  r->size = EffectInstancePool::FindEffectDataId(r->name);
}
void HostModel(FxDataRequest* r) {
  r->data = EffectInstancePool::FindModel(r->name);
  r->size = EffectInstancePool::FindModelId(r->name);
}
void HostDataNothing(FxDataRequest*) {}
// The runtime's shader pack holder: filled once the boot has loaded the two
// FXRT cats, and read by the runtime at every program request.
void HostInitHook(FxInitHookRequest* r) {
  r->address = FxGetShaderPackHolder();
  r->size = sizeof(FxShaderPackHolder);
}
void HostShutdownHook(FxInitHookRequest*) {}
// Looked up again at draw time, so an override shows on instances that acquired the record
// earlier.
void HostDrawTexture(FxDrawTextureRequest* r) {
  const auto* record = static_cast<const EffectTextureRecord*>(r->record);
  if (record && record->current) r->texture = record->current;
}

void EnvironmentDefaults() {
  const float dir[3] = {-1, -1, 0.2f}, colour[3] = {0.6f, 0.6f, 0.2f}, ambient[3] = {0.2f, 0.2f, 0.2f};
  const float fog[8] = {0, 0, 0, 0, 0, 10000.0f, 0, 1.0f};
  std::memcpy(g_pool.light_direction, dir, sizeof dir);
  std::memcpy(g_pool.light_colour, colour, sizeof colour);
  std::memcpy(g_pool.ambient, ambient, sizeof ambient);
  std::memcpy(g_pool.fog, fog, sizeof fog);
}

void Set3(float* out, float a, float b, float c) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
}

// Mode 1 ends the slot at once, mode 0 does so only for effects on the prewarm list, and other
// modes ask the runtime to stop. After a request the slot stays live until Update finds the
// instance finished. Protected slots ignore the call unless `force` is set.
void ApplyStop(EffectInstanceSlot* s, std::uint8_t mode, std::uint8_t force) {
  if (!s->allocated || (s->protect && !force)) return;
  if (mode == 1 || (mode == 0 && EffectInstancePool::IsPrewarm(s->effect_key))) {
    EndSlot(s);
    return;
  }
  if (s->instance) s->instance->stop_request = 1;
}

// Both passes read the same draw list and take the slots whose pass matches, so Update must have
// built it first. The shared scene parameters are rewritten for each pass because the camera
// differs.
void DrawPass(int pass) {
  float* d = g_pool.light_direction;
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (length < 1e-6f) {
    Set3(d, 1, 0, 0);
  } else {
    Set3(d, d[0] / length, d[1] / length, d[2] / length);
  }
  FxSceneParams* scene = FxGetSceneParams();
  const EffectCameraSet& camera = g_pool.cameras[pass];
  std::memcpy(scene->light_direction, d, sizeof scene->light_direction);
  std::memcpy(scene->ambient_colour, g_pool.ambient, sizeof scene->ambient_colour);
  std::memcpy(scene->light_colour, g_pool.light_colour, sizeof scene->light_colour);
  Set3(scene->fog_colour, 0.0f, 0.5f, 1.0f);
  scene->fog[0] = g_pool.fog[6];
  scene->fog[1] = g_pool.fog[7];
  scene->view = camera.view;
  scene->projection = camera.projection;
  scene->near_plane = camera.near_plane;
  scene->far_plane = camera.far_plane;
  scene->fov_degrees = camera.fov * 180.0f / 3.14f;
  FxBeginFrame();
  for (int i = 0; i < g_pool.draw_count; ++i) {
    EffectInstanceSlot* s = g_pool.draw_list[i];
    if (s->pass != pass || (s->flags & kEffectHidden)) continue;
    EffectInstancePool::DrawOne(s);
  }
  FxEndFrame();
}

}  // namespace

// The values a zero fill would spoil are set afterwards: speed 0, for one, would give a time step
// of 0 in Update.
void InitEffectStartRecord(EffectStartRecord* r) {
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->head.effect_key = -1;
  Set3(r->head.scale, 1, 1, 1);
  Set3(r->head.colour, 1, 1, 1);
  r->head.speed = 1.0f;
}

namespace EffectInstancePool {

// Arenas are detached without releasing instances, so a pool that is running needs Shutdown first.
// The tables all come from arena 0, which has to be large enough for them and must not be reset
// while the pool runs.
bool Init(const EffectPoolConfig& c) {
  PoolState& p = g_pool;
  for (EffectArena& a : p.arenas) a.Detach();
  p.ready = false;
  p.current_arena = 0;
  p.live = nullptr;
  p.draw_count = 0;
  if (!AttachArena(0, 0, c.arena0_base, c.arena0_size, c.arena0_records)) {
    LOG_ERROR("effect", "the effect pool has no memory");
    return false;
  }
  p.slots = static_cast<EffectInstanceSlot*>(ArenaAlloc(sizeof(EffectInstanceSlot) * kEffectSlotCount, 0, 16, 0));
  p.draw_list = static_cast<EffectInstanceSlot**>(ArenaAlloc(sizeof(void*) * kEffectSlotCount, 0, 16, 0));
  void* instance_memory = TableMemory(kEffectSlotCount);
  void* data_memory = TableMemory(kEffectDataTableSize);
  void* texture_memory = TableMemory(kTextureTableSize);
  p.texture_records = static_cast<EffectTextureRecord*>(
      ArenaAlloc(sizeof(EffectTextureRecord) * kTextureTableSize, 0, 16, 0));
  void* model_memory = TableMemory(kModelTableSize);
  auto* frames = static_cast<std::uint8_t*>(ArenaAlloc(2 * kFrameBufferBytes, 0, 16, 0));
  if (!p.slots || !p.draw_list || !instance_memory || !data_memory || !texture_memory || !p.texture_records ||
      !model_memory || !frames) {
    LOG_ERROR("effect", "the effect pool's tables do not fit its %u bytes", c.arena0_size);
    p.slots = nullptr;
    return false;
  }
  std::memset(p.draw_list, 0, sizeof(void*) * kEffectSlotCount);
  p.instances.Init(kEffectSlotCount, instance_memory);
  p.effect_data.Init(kEffectDataTableSize, data_memory);
  p.textures.Init(kTextureTableSize, texture_memory);
  p.models.Init(kModelTableSize, model_memory);
  // Insert files at the front of the bucket, so the last slot filed here is the first one Preload
  // takes.
  for (int i = 0; i < kEffectSlotCount; ++i) {
    InitSlot(&p.slots[i], i);
    p.instances.Insert(0, kFreeName, &p.slots[i]);
  }
  ClearTextures();
  p.frame_buffers[0] = frames;
  p.frame_buffers[1] = frames + kFrameBufferBytes;
  p.frame_used = 0;

  // Set before FxInit, so that requests the runtime makes while starting already reach the pool.
  FxSetHeap0AllocCallback(HostHeapAlloc);
  FxSetHeap0FreeCallback(HostHeapFree);
  FxSetTextureAcquireCallback(HostTextureAcquire);
  FxSetTextureReleaseCallback(HostNothing);
  FxSetEffectDataAcquireCallback(HostEffectData);
  FxSetEffectDataReleaseCallback(HostDataNothing);
  FxSetModelAcquireCallback(HostModel);
  FxSetModelReleaseCallback(HostDataNothing);
  FxSetInitHookCallback(HostInitHook);
  FxSetShutdownHookCallback(HostShutdownHook);
  FxSetDrawTextureCallback(HostDrawTexture);
  FxSetSceneDepthCallback(EffectDepthCopy::Provide);
  FxSetSceneColourCallback(EffectScreenCopy::Provide);
  for (EffectCopySlot* copy : SceneCopies()) copy->Init(c.device);
  if (!FxInit({static_cast<std::uint32_t>(kEffectSlotCount), 0, c.device})) {
    LOG_ERROR("effect", "the effect runtime did not start");
    p.slots = nullptr;
    return false;
  }

  EnvironmentDefaults();
  for (EffectCameraSet& cam : p.cameras) {
    Mat44SetIdentity(cam.view);
    Mat44SetIdentity(cam.projection);
    cam.fov = 0.785398f;
    cam.near_plane = 1.0f;
    cam.far_plane = 10000.0f;
  }
  FxSceneParams* scene = FxGetSceneParams();
  scene->near_plane = 0.1f;
  scene->far_plane = 100.0f;
  scene->fov_degrees = 45.0f;
  Set3(scene->light_direction, 1, 1, 0);
  Set3(scene->light_colour, 0.6f, 0.6f, 0.2f);
  Set3(scene->ambient_colour, 0.2f, 0.2f, 0.2f);
  Set3(scene->fog_colour, 0.0f, 0.5f, 1.0f);
  scene->fog[0] = 0.0f;
  scene->fog[1] = 1.0f;
  SetSceneTargets(c.game_target, c.game_depth, c.back_buffer_width, c.back_buffer_height);
  p.swap = 0;
  p.ready = true;
  return true;
}

void SetSceneTargets(gfx::Texture* game_target, gfx::Texture* game_depth, int back_buffer_width,
                     int back_buffer_height) {
  FxSceneParams* scene = FxGetSceneParams();
  scene->viewport_width = static_cast<std::uint32_t>(back_buffer_width);
  scene->viewport_height = static_cast<std::uint32_t>(back_buffer_height);
  scene->game_target = game_target;
  scene->game_depth = game_depth;
  g_pool.game_target = game_target;
  g_pool.game_depth = game_depth;
}

void ReleaseSceneCopies() {
  for (EffectCopySlot* copy : SceneCopies()) copy->ReleaseDeviceObjects();
}

// Instances go first, while the runtime and its heap still work, then the runtime, then the scene
// copies. The arenas stay attached, so any frees made by FxShutdown still find their block.
void Shutdown() {
  if (!g_pool.slots) return;
  ReleaseAll();
  FxShutdown();
  for (EffectCopySlot* copy : SceneCopies()) copy->Shutdown();
  g_pool.ready = false;
  g_pool.slots = nullptr;
  g_pool.live = nullptr;
  g_pool.draw_count = 0;
}

bool IsReady() { return g_pool.ready; }

// Walks every slot rather than the live list, because idle preloaded slots own an instance as
// well.
void ReleaseAll() {
  if (!g_pool.slots) return;
  for (int i = 0; i < kEffectSlotCount; ++i)
    if (g_pool.slots[i].allocated) ReleaseSlot(&g_pool.slots[i]);
  g_pool.draw_count = 0;
}

// Releases the slots preloaded while that arena was selected. Do this before resetting the arena,
// or memory the runtime still holds for them would be handed out again.
void ReleaseArena(int arena) {
  if (!g_pool.slots) return;
  for (int i = 0; i < kEffectSlotCount; ++i) {
    EffectInstanceSlot* s = &g_pool.slots[i];
    if (s->allocated && s->arena == arena) ReleaseSlot(s);
  }
  // The draw list may name slots just released.
  g_pool.draw_count = 0;
}

// With offset 0 the record table sits at the start of the block itself; with another offset it is
// allocated from arena 0, which must be attached by then.
bool AttachArena(int index, int offset, void* block, std::uint32_t size, std::uint32_t records) {
  const int target = index + offset;
  if (target < 0 || target >= kEffectArenaCount || !block) return false;
  EffectArena& arena = g_pool.arenas[target];
  if (arena.has_memory()) return false;
  EffectBlockRecord* table = nullptr;
  if (offset != 0) {
    table = static_cast<EffectBlockRecord*>(ArenaAlloc(records * sizeof(EffectBlockRecord), 0, 16, 0));
    if (!table) return false;
  }
  return arena.Attach(block, size, records, table);
}

// Later preloads and the runtime's allocations come from the selected arena. The reset happens
// only for the value 1 and drops every block in it.
void SelectArena(int index, std::uint8_t reset) {
  if (index < 0 || index >= kEffectArenaCount) return;
  g_pool.current_arena = index;
  if (reset == 1) g_pool.arenas[index].Reset();
}

void ResetArena(int index, int offset) {
  const int target = index + offset;
  if (target >= 0 && target < kEffectArenaCount) g_pool.arenas[target].Reset();
}

// `index` is added to `arena`, or to the selected arena when `arena` is negative: index 1 and
// arena -1 with arena 2 selected mean arena 3. A number out of range gives null.
void* ArenaAlloc(std::uint32_t size, int index, std::uint32_t alignment, int arena) {
  const int target = index + (arena < 0 ? g_pool.current_arena : arena);
  if (target < 0 || target >= kEffectArenaCount) return nullptr;
  return g_pool.arenas[target].Alloc(size, alignment);
}

bool ArenaFree(void* address) {
  if (!address) return false;
  for (EffectArena& a : g_pool.arenas)
    if (a.has_memory() && a.Holds(address)) return a.Free(address);
  return false;
}

EffectArena* GetArena(int index) { return index >= 0 && index < kEffectArenaCount ? &g_pool.arenas[index] : nullptr; }
int CurrentArena() { return g_pool.current_arena; }

void SetPrewarmList(const std::int32_t* list) { g_pool.prewarm = list; }

bool IsPrewarm(std::int32_t key) {
  if (!g_pool.prewarm) return false;
  for (int i = 0; i < kEffectPrewarmMax && g_pool.prewarm[i] >= 0; ++i)
    if (g_pool.prewarm[i] == key) return true;
  return false;
}

void SetInstanceCallback(EffectInstanceCallback callback) { g_pool.callback = callback; }

// Files the pointer, not a copy, so the data has to outlive its registration. A name already
// present is refused, not replaced; `size` goes into the entry's word.
bool RegisterEffectData(const char* name, std::uint32_t size, const void* data) {
  const std::uint32_t key = EffectNameKey(name);
  if (!name || g_pool.effect_data.FindEntry(key, name)) return false;
  return g_pool.effect_data.Insert(key, name, const_cast<void*>(data), size);
}
bool UnregisterEffectData(const char* name) { return g_pool.effect_data.Remove(EffectNameKey(name), name); }
void ClearEffectData() { g_pool.effect_data.Clear(); }

bool RegisterTexture(const char* name, gfx::Texture* texture) {
  EffectNameTable& t = g_pool.textures;
  // Tested before a record is taken, because a refused Insert later on would leave the record
  // under no name.
  if (!name || !IsEffectNameStorable(name)) {
    LOG_ERROR("effect", "texture name \"%.40s\" refused: longer than 31 characters", name ? name : "");
    return false;
  }
  const std::uint32_t key = EffectNameKey(name);
  if (t.FindEntry(key, name)) return false;
  auto* record = static_cast<EffectTextureRecord*>(t.Find(0, kFreeName));
  if (!record) return false;
  // The table is full of records, free or named, so this entry must go before the Insert below has
  // room.
  t.RemoveValue(0, kFreeName, record);
  record->current = record->own = texture;
  return t.Insert(key, name, record);
}

// The record itself survives under the free name with null textures, so a pointer the runtime
// still holds stays readable.
bool UnregisterTexture(const char* name) {
  EffectNameTable& t = g_pool.textures;
  const std::uint32_t key = EffectNameKey(name);
  auto* record = static_cast<EffectTextureRecord*>(t.Find(key, name));
  if (!record || !t.RemoveValue(key, name, record)) return false;
  record->current = record->own = nullptr;
  return t.Insert(0, kFreeName, record);
}

void ClearTextures() {
  if (!g_pool.texture_records) return;
  g_pool.textures.Clear();
  for (int i = 0; i < kTextureTableSize; ++i) {
    g_pool.texture_records[i] = {nullptr, nullptr};
    g_pool.textures.Insert(0, kFreeName, &g_pool.texture_records[i]);
  }
}

bool OverrideTexture(const char* name, gfx::Texture* texture) {
  EffectTextureRecord* record = FindTexture(name);
  if (!record) return false;
  record->current = texture;
  return true;
}

bool RestoreTexture(const char* name) {
  EffectTextureRecord* record = FindTexture(name);
  if (!record) return false;
  record->current = record->own;
  return true;
}

bool RegisterModel(const char* name, std::uint32_t size, const void* data) {
  const std::uint32_t key = EffectNameKey(name);
  if (!name || g_pool.models.FindEntry(key, name)) return false;
  return g_pool.models.Insert(key, name, const_cast<void*>(data), size);
}
bool UnregisterModel(const char* name) { return g_pool.models.Remove(EffectNameKey(name), name); }
void ClearModels() { g_pool.models.Clear(); }

const void* FindEffectData(const char* name) { return g_pool.effect_data.Find(EffectNameKey(name), name); }
std::uint32_t FindEffectDataId(const char* name) { return g_pool.effect_data.FindWord(EffectNameKey(name), name); }
EffectTextureRecord* FindTexture(const char* name) {
  // The free records wait under this name; they are no texture.
  if (!name || std::strcmp(name, kFreeName) == 0) return nullptr;
  return static_cast<EffectTextureRecord*>(g_pool.textures.Find(EffectNameKey(name), name));
}
const void* FindModel(const char* name) { return g_pool.models.Find(EffectNameKey(name), name); }
std::uint32_t FindModelId(const char* name) { return g_pool.models.FindWord(EffectNameKey(name), name); }
int EffectDataCount() { return g_pool.effect_data.count(); }
// The table's own count includes the free records, so the named ones are counted one by one.
int TextureCount() {
  int n = 0;
  g_pool.textures.ForEach(
      [&n](const EffectNameTable::Entry& e) { n += e.key != 0 || std::strcmp(e.name, kFreeName) != 0; });
  return n;
}
int ModelCount() { return g_pool.models.count(); }

// Files the new slots under the key with the names "0", "1" and so on, which is the order Start
// tries them in. Returns how many were made, fewer than asked when slots run out or the runtime
// refuses one.
int Preload(const EffectPreloadRecord& r) {
  if (!g_pool.slots || !r.name) return 0;
  int made = 0;
  for (int i = 0; i < r.count; ++i) {
    auto* s = static_cast<EffectInstanceSlot*>(g_pool.instances.Find(0, kFreeName));
    if (!s) {
      LOG_ERROR("effect", "preload of \"%.31s\" refused: all %d instance slots are taken", r.name, kEffectSlotCount);
      break;
    }
    g_pool.instances.RemoveValue(0, kFreeName, s);
    s->arena = g_pool.current_arena;
    s->effect_key = r.key;
    s->preload_index = i;
    s->allocated = 1;
    s->pass = r.pass;
    const FxCreateRecord create{r.name, nullptr};
    s->instance = FxCreateInstance(create);
    if (!s->instance) {
      // Without an instance the slot could never run: it goes back free.
      InitSlot(s, s->index);
      g_pool.instances.Insert(0, kFreeName, s);
      break;
    }
    const IndexName name(i);
    g_pool.instances.Insert(static_cast<std::uint32_t>(r.key), name.text, s);
    ++made;
  }
  return made;
}

// Tries the names "0", "1" and so on of the key and takes the first slot not running: with three
// preloaded and "0" busy it is "1". The first missing name ends the search with -1, so an effect
// never preloaded and one fully in use answer alike.
EffectHandle Start(const EffectStartRecord& r) {
  if (!g_pool.slots) return -1;
  EffectInstanceSlot* s = nullptr;
  for (int i = 0;; ++i) {
    const IndexName name(i);
    auto* candidate = static_cast<EffectInstanceSlot*>(
        g_pool.instances.Find(static_cast<std::uint32_t>(r.head.effect_key), name.text));
    if (!candidate) return -1;
    if (!candidate->running) {
      s = candidate;
      break;
    }
  }
  // The instance is reused, so its last run and any stop request left from it have to be cleared.
  FxRestartInstance(s->instance);
  s->instance->stop_request = 0;
  s->running = 1;
  s->start = r.head;
  s->protect = r.protect;
  s->flags = 0;
  s->speed = r.head.speed;
  // The block is copied, so the caller's may go; one that is too long is dropped whole, not cut.
  if (r.user_block && r.user_block_length >= 0 && r.user_block_length <= kEffectUserBlockMax) {
    std::memcpy(s->user_storage, r.user_block, static_cast<std::size_t>(r.user_block_length));
    s->user_block = s->user_storage;
    s->user_block_length = r.user_block_length;
  } else {
    std::memset(s->user_storage, 0, sizeof s->user_storage);
    s->user_block = nullptr;
    s->user_block_length = 0;
  }
  Link(s);
  // Effects on the prewarm list are run two steps of 1.0 at once. The callback goes first so that
  // it can supply a placement matrix for them.
  if (IsPrewarm(r.head.effect_key)) {
    if (g_pool.callback) g_pool.callback(s->index, s);
    if (s->flags & kEffectCallerPlacement) s->instance->caller_matrix = &s->placement;
    s->instance->time_step = 1.0f;
    FxUpdateInstance(s->instance);
    FxUpdateInstance(s->instance);
  }
  return s->index;
}

void Stop(EffectHandle h, std::uint8_t mode, std::uint8_t force) {
  if (!ValidHandle(h)) return;
  ApplyStop(&g_pool.slots[h], mode, force);
}

// `next` is read before the call because an immediate stop unlinks the slot.
void StopAll(std::uint8_t mode, std::uint8_t force) {
  for (EffectInstanceSlot *s = g_pool.live, *next; s; s = next) {
    next = s->next;
    ApplyStop(s, mode, force);
  }
}

void StopByOwner(std::int32_t owner, std::uint8_t mode, std::uint8_t force) {
  for (EffectInstanceSlot *s = g_pool.live, *next; s; s = next) {
    next = s->next;
    if (s->start.owner == owner) ApplyStop(s, mode, force);
  }
}

void StopByEffect(std::int32_t key, std::uint8_t mode, std::uint8_t force) {
  for (EffectInstanceSlot *s = g_pool.live, *next; s; s = next) {
    next = s->next;
    if (s->effect_key == key) ApplyStop(s, mode, force);
  }
}

void SetSpeed(EffectHandle h, float speed) {
  if (ValidHandle(h)) g_pool.slots[h].speed = speed;
}
void ResetSpeed(EffectHandle h) {
  if (ValidHandle(h)) g_pool.slots[h].speed = g_pool.slots[h].start.speed;
}

// Hidden effects are still updated, only not drawn. Start clears the flags, so hiding an idle slot
// would be lost and is ignored.
void Hide(EffectHandle h) {
  if (ValidHandle(h) && g_pool.slots[h].running) g_pool.slots[h].flags |= kEffectHidden;
}
void Show(EffectHandle h) {
  if (ValidHandle(h) && g_pool.slots[h].running) g_pool.slots[h].flags &= ~kEffectHidden;
}

namespace {
template <typename F>
void ForLive(F f) {
  // `f` must not unlink the slot, since the next link is read after it returns.
  for (EffectInstanceSlot* s = g_pool.live; s; s = s->next) f(s);
}
}  // namespace

void HideAll() {
  ForLive([](EffectInstanceSlot* s) { s->flags |= kEffectHidden; });
}
void ShowAll() {
  ForLive([](EffectInstanceSlot* s) { s->flags &= ~kEffectHidden; });
}
void HideProtected() {
  ForLive([](EffectInstanceSlot* s) {
    if (s->protect) s->flags |= kEffectHidden;
  });
}
void ShowProtected() {
  ForLive([](EffectInstanceSlot* s) {
    if (s->protect) s->flags &= ~kEffectHidden;
  });
}
// Touches the slots running now; effects started later run on. Paused ones still get the callback
// and an update, with a time step of 0.
void PauseAll() {
  ForLive([](EffectInstanceSlot* s) { s->flags |= kEffectPaused; });
}
void ResumeAll() {
  ForLive([](EffectInstanceSlot* s) { s->flags &= ~kEffectPaused; });
}

// Replaces position, rotation and scale of the start record. With one_shot 1 it lasts for one
// Update, otherwise until the next Start, which clears the flag; so it is set after Start, not
// before.
void SetPlacementMatrix(EffectHandle h, const Mat44& m, std::uint8_t one_shot) {
  if (!ValidHandle(h)) return;
  EffectInstanceSlot& s = g_pool.slots[h];
  s.placement = m;
  s.flags |= kEffectCallerPlacement;
  s.one_shot = one_shot;
}

bool HasPlacementMatrix(EffectHandle h) {
  return ValidHandle(h) && (g_pool.slots[h].flags & kEffectCallerPlacement) != 0;
}

std::int32_t GetEffectKey(EffectHandle h) {
  if (!ValidHandle(h) || !g_pool.slots[h].allocated) return -1;
  return g_pool.slots[h].effect_key;
}

// An invalid handle counts as finished, so the -1 of a failed Start needs no test of its own.
bool IsFinished(EffectHandle h) { return !ValidHandle(h) || !g_pool.slots[h].allocated || !g_pool.slots[h].running; }

bool IsEffectPlaying(std::int32_t key) {
  for (EffectInstanceSlot* s = g_pool.live; s; s = s->next)
    if (s->effect_key == key) return true;
  return false;
}

EffectInstanceSlot* GetSlot(EffectHandle h) { return ValidHandle(h) ? &g_pool.slots[h] : nullptr; }

int LiveCount() {
  int n = 0;
  for (EffectInstanceSlot* s = g_pool.live; s; s = s->next) ++n;
  return n;
}

int AllocatedCount() {
  if (!g_pool.slots) return 0;
  int n = 0;
  for (int i = 0; i < kEffectSlotCount; ++i) n += g_pool.slots[i].allocated;
  return n;
}

int FreeSlotCount() {
  if (!g_pool.slots) return 0;
  int n = 0;
  g_pool.instances.ForEach(
      [&n](const EffectNameTable::Entry& e) { n += e.key == 0 && !std::strcmp(e.name, kFreeName); });
  return n;
}

// The callback comes first in each round, so its changes to placement, speed or start values count
// this frame. Effects still running enter the draw list, hidden ones included; finished slots
// leave the live list.
void Update(float t) {
  g_pool.draw_count = 0;
  for (EffectInstanceSlot *s = g_pool.live, *next; s; s = next) {
    next = s->next;
    if (g_pool.callback) g_pool.callback(s->index, s);
    FxInstance* in = s->instance;
    if (s->flags & kEffectCallerPlacement) {
      // A one-shot flag is dropped at once, but the matrix pointer stays in the instance through
      // this update; the next one clears it unless a new matrix was set.
      in->caller_matrix = &s->placement;
      if (s->one_shot == 1) s->flags &= ~kEffectCallerPlacement;
    } else {
      std::memcpy(in->placement, s->start.position, sizeof(float) * 3);
      std::memcpy(in->placement + 3, s->start.rotation, sizeof(float) * 3);
      std::memcpy(in->placement + 6, s->start.scale, sizeof(float) * 3);
      in->caller_matrix = nullptr;
    }
    in->time_step = (s->flags & kEffectPaused) ? 0.0f : s->speed * t;
    FxUpdateInstance(in);
    if (!FxIsInstanceFinished(in)) {
      if (g_pool.draw_count < kEffectSlotCount) g_pool.draw_list[g_pool.draw_count++] = s;
    } else {
      Unlink(s);
      s->running = 0;
    }
  }
  // Compared unsigned, so negative draw orders sort behind the positive ones: -1 counts as
  // 4294967295. Slots of equal order may come out either way round.
  std::sort(g_pool.draw_list, g_pool.draw_list + g_pool.draw_count,
            [](const EffectInstanceSlot* a, const EffectInstanceSlot* b) {
              return static_cast<std::uint32_t>(a->start.draw_order) < static_cast<std::uint32_t>(b->start.draw_order);
            });
}

void SwapFrame() {
  for (EffectCopySlot* copy : SceneCopies()) copy->NewFrame();
  g_pool.swap ^= 1;
  g_pool.frame_used = 0;
}
int SwapFlag() { return g_pool.swap; }

void SetCamera3D(const Mat44& view, const Mat44& projection, float near_plane, float far_plane, float fov) {
  g_pool.cameras[0] = {view, projection, fov, near_plane, far_plane};
}
void SetCamera2D(const Mat44& view, const Mat44& projection, float near_plane, float far_plane, float fov) {
  g_pool.cameras[1] = {view, projection, fov, near_plane, far_plane};
}
void SetLightDirection(float x, float y, float z) { Set3(g_pool.light_direction, x, y, z); }
void SetLightColor(float r, float g, float b) { Set3(g_pool.light_colour, r, g, b); }
void SetAmbientColor(float r, float g, float b) { Set3(g_pool.ambient, r, g, b); }
void SetFog(const float fog[8]) { std::memcpy(g_pool.fog, fog, sizeof g_pool.fog); }

void DrawPass0() { DrawPass(0); }
void DrawPass1() { DrawPass(1); }

// The colour is copied from the start record at each draw, so a callback can change it while the
// effect runs.
void DrawOne(EffectInstanceSlot* s) {
  if (!s || !s->instance || (s->flags & kEffectHidden)) return;
  std::memcpy(s->instance->colour, s->start.colour, sizeof s->instance->colour);
  FxDrawInstance(s->instance);
}

void ClearDrawList() { g_pool.draw_count = 0; }
int DrawCount() { return g_pool.draw_count; }
EffectInstanceSlot* DrawListAt(int i) { return i >= 0 && i < g_pool.draw_count ? g_pool.draw_list[i] : nullptr; }

}  // namespace EffectInstancePool
