/*
 * Hosts the effect runtime, EffectInstancePool, for the game: gives it two memory arenas, feeds it
 * effect sets held in numbered slots and drives it each frame. A slot goes from free to requested,
 * then to queued once its load is accepted; RegisterResources hands its textures, models and
 * effects to the pool when its cat is loaded. Slots and camera values share g_state, so clearing
 * one clears the other. Update steps the pool, PrepareFrame passes on the cameras and swaps the
 * frame, and Draw3D and Draw2D draw the two passes. The pool calls InstanceCallback to place each
 * instance and set its speed.
 */
#include "graphics/cvo3_ctrl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "core/memory_area.h"
#include "core/region.h"
#include "graphics/ccamera.h"
#include "graphics/cshader_bank.h"
#include "graphics/ctexture.h"
#include "graphics/immediate_draw.h"
#include "graphics/render_state_cache.h"
#include "graphics/shader_selection.h"
#include "system/csystem.h"
#include "system/cvsync.h"

const std::int32_t kEffectPrewarmList[] = {72,  60,  386, 408, 425, 446, 448, 467, 469, 487, 489, 505, 525,
                                           527, 551, 552, 571, 572, 591, 592, 611, 612, 716, 739, 103, 108,
                                           143, 144, 269, 286, 289, 306, 300, 320, 336, 361, 368, 373, -1};

namespace {

constexpr int kArena0Records = 8000;
constexpr int kArena1Records = 20000;
constexpr int kEffectRegion0 = 20;
constexpr int kEffectRegion1 = 21;
constexpr std::int32_t kAreaGeneralBytes = 0x600000;
constexpr std::int32_t kAreaTextureBytes = 0x1100000;
// A record is 8 bytes followed by 32 name bytes: the name's length is the word at offset 4 and the
// characters start at offset 8.
constexpr int kTextureIdRecordBytes = 40;
constexpr int kTextureIdNameChars = 32;

// One state for the whole program, not one per controller: constructing or destroying a CVo3Ctrl
// wipes it.
EffectHostState g_state{};
// The hooks and the two sources below are optional and are tested before each call. Without them
// no set is loaded, nodes count as identity and the time scale is 1. ZeroHostState does not touch
// them, so they survive a Shutdown.
EffectSetHooks g_set_hooks;
EffectNodeMatrixSource g_node_matrix = nullptr;
EffectTimeScaleSource g_time_scale = nullptr;

void ZeroHostState() { std::memset(static_cast<void*>(&g_state), 0, sizeof g_state); }

// Right-handed look-at and off-centre orthographic projection, row vectors.
Mat44 LookAtRH(const Vec4& eye, const Vec4& at, const Vec4& up) {
  // The z axis points from the target back to the eye, so the camera looks along -z. The eye must
  // differ from the target and up must not be parallel to the view direction, or a cross product
  // vanishes. For an eye at (0,0,5000), target 0 and up +y, the axes are the world axes and the
  // translation is (0,0,-5000).
  Vec4 z, x, y, d;
  Vec4Sub(d, eye, at);
  Vec3Normalize(z, d);
  Vec3Cross(d, up, z);
  Vec3Normalize(x, d);
  Vec3Cross(y, z, x);
  Mat44 m;
  Mat44FromFloats(m, x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -Vec3Dot(x, eye), -Vec3Dot(y, eye),
                  -Vec3Dot(z, eye), 1);
  return m;
}

// Maps view z of -zn to depth 0 and -zf to depth 1. With planes 1 and 10000, a point at view z
// -5000 gets 4999 / 9999, about 0.5. Each pair of bounds must differ, as their differences are
// divisors.
Mat44 OrthoOffCenterRH(float l, float r, float b, float t, float zn, float zf) {
  Mat44 m;
  Mat44FromFloats(m, 2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zn - zf), 0, (l + r) / (l - r),
                  (t + b) / (b - t), zn / (zn - zf), 1);
  return m;
}

// A name copied out of loaded data: at most `limit` bytes, ended at the first
// zero, and refused (with the set's name in the log) when it does not fit a
// name table.
bool CopyDataName(const std::uint8_t* text, std::uint32_t limit, char* out, const char* what, const char* cat) {
  // One byte more than the capacity and zero-filled, so the text is still terminated for the log
  // when the loop fills the whole capacity.
  char buffer[EffectNameTable::kNameCapacity + 1] = {};
  std::uint32_t n = 0;
  while (n < limit && n < static_cast<std::uint32_t>(EffectNameTable::kNameCapacity) && text[n] != 0) {
    buffer[n] = static_cast<char>(text[n]);
    ++n;
  }
  // Reaching the capacity means there is no room left for the closing zero.
  if (n == 0 || n >= static_cast<std::uint32_t>(EffectNameTable::kNameCapacity)) {
    LOG_ERROR("effect", "%s: %s name \"%.32s\" refused (empty or longer than 31 characters)", cat, what, buffer);
    return false;
  }
  std::memcpy(out, buffer, n + 1);
  return true;
}

// The number in `count` characters of an extra text, leading spaces allowed.
int ParseField(const std::uint8_t* text, int count) {
  // The text is a fixed-width field with no terminator, so count bounds every step. Reading ends
  // at the first character that is not a digit: " 12" gives 12, "7 " gives 7, and a field without
  // digits gives 0.
  int value = 0, sign = 1, i = 0;
  while (i < count && text[i] == ' ') ++i;
  if (i < count && text[i] == '-') {
    sign = -1;
    ++i;
  }
  for (; i < count && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return sign * value;
}

// Characters of an effect entry's extra text: number (0-2), "2D" (4-5), preload count (7-8).
constexpr std::uint32_t kEffectExtraChars = 9;

// The name the entries of an effect number bear: "BM_EFF_" and the number's
// characters; empty for an extra text that holds no number.
void EffectEntryName(const EffectParamEntry& e, char out[16]) {
  out[0] = 0;
  if (!e.extra || e.extra_size < 3) return;
  // Room for three digits and the closing zero. The digits are kept as text, so "012" gives
  // "BM_EFF_012" while " 12" gives "BM_EFF_12".
  char digits[4] = {};
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t c = e.extra[i];
    if (c == ' ' && n == 0) continue;
    if (c == '-' && n == 0) {
      std::snprintf(out, 16, "BM_EFF_-");
      return;
    }
    if (c < '0' || c > '9') break;
    digits[n++] = static_cast<char>(c);
  }
  if (n > 0) std::snprintf(out, 16, "BM_EFF_%s", digits);
}

// Writes the name even when it answers false; the answer tells whether that cat is loaded. Without
// the hook no cat counts as loaded and the register steps skip the slot.
bool SlotCatName(int slot, char* out, int size) {
  EffectSetCatName(slot, out, size);
  return g_set_hooks.is_loaded && g_set_hooks.is_loaded(out);
}

}  // namespace

void SetEffectSetHooks(const EffectSetHooks& hooks) { g_set_hooks = hooks; }
const EffectSetHooks& GetEffectSetHooks() { return g_set_hooks; }
void SetEffectNodeMatrixSource(EffectNodeMatrixSource source) { g_node_matrix = source; }
void SetEffectTimeScaleSource(EffectTimeScaleSource source) { g_time_scale = source; }

EffectHostState& GetEffectHostState() { return g_state; }

// The name depends on the slot alone, so successive sets in one slot use the same cat name.
void EffectSetCatName(int slot, char* out, int size) {
  std::snprintf(out, static_cast<std::size_t>(size), "%s_%d", kEffectSetArea, slot);
}

CVo3Ctrl::CVo3Ctrl() { ZeroHostState(); }
CVo3Ctrl::~CVo3Ctrl() { ZeroHostState(); }

bool CVo3Ctrl::Init() {
  // Cleared first, so after a failed pool start the methods that test the flag do nothing.
  initialised_ = false;
  EffectPoolConfig config{};
  config.device = GetRenderDevice();
  config.game_target = GetGameTargetTexture() ? GetGameTargetTexture()->texture : nullptr;
  config.game_depth = GetGameDepthTexture() ? GetGameDepthTexture()->texture : nullptr;
  config.back_buffer_height = GetScreenHeight();
  config.back_buffer_width = GetScreenWidth();
  config.arena0_base = RegionResetZeroBase(kEffectRegion0);
  config.arena0_size = RegionSize(kEffectRegion0);
  config.arena0_records = kArena0Records;
  if (!EffectInstancePool::Init(config)) return false;
  EffectInstancePool::AttachArena(1, 0, RegionResetZeroBase(kEffectRegion1), RegionSize(kEffectRegion1),
                                  kArena1Records);
  EffectInstancePool::SelectArena(1, 1);
  EffectInstancePool::SetInstanceCallback(InstanceCallback);
  fog_ = EffectFogParams{{0, 0, 0, 0}, 0, 10000.0f, {0, 1.0f}};
  step_ = 0.5f;
  paused_ = 0;
  initialised_ = true;
  // This zeroes g_state, so sets requested before Init are lost. The 2D camera is zeroed too and
  // stays so until Setup2DCamera runs, which RebuildResources does.
  ClearEffectSets();
  EffectInstancePool::SetPrewarmList(kEffectPrewarmList);
  return true;
}

void CVo3Ctrl::Reset() {
  if (!initialised_) return;
  // The instances made in arena 1 live in the memory about to be emptied.
  EffectInstancePool::ReleaseArena(1);
  EffectArena* arena = EffectInstancePool::GetArena(1);
  if (arena) arena->Detach();
  // The region is emptied while the arguments are evaluated, so this must follow the release and
  // the detach.
  EffectInstancePool::AttachArena(1, 0, RegionResetZeroBase(kEffectRegion1), RegionSize(kEffectRegion1),
                                  kArena1Records);
}

void CVo3Ctrl::Shutdown() {
  DestroyArea(kEffectSetArea);
  ZeroHostState();
  EffectInstancePool::Shutdown();
  initialised_ = false;
}

// The camera values go with the slots, so Setup2DCamera has to run again before the 2D pass is
// used.
void CVo3Ctrl::ClearEffectSets() {
  ZeroHostState();
  CreateArea(kEffectSetArea, kAreaTextureBytes, 0, kAreaGeneralBytes, 0);
}

// False covers an empty group, a set already held and a full table alike; just the last is logged.
bool CVo3Ctrl::RequestEffectSet(NameKey group, std::uint32_t sub_key) {
  if (!group) return false;
  for (const EffectSetSlot& s : g_state.slots) {
    if (s.state == kEffectSetFree) continue;
    // A non-zero sub key is compared alone, otherwise the group is. With (A,5) held, (B,5) and
    // (A,0) are refused, while (A,6) is accepted and takes a second slot for group A.
    if (sub_key ? s.sub_key == sub_key : s.group == group) return false;
  }
  for (EffectSetSlot& s : g_state.slots) {
    if (s.state != kEffectSetFree) continue;
    // The cat key stays 0 until a load is accepted, which is how ReleaseEffectSet knows whether
    // there is a cat to release.
    s = EffectSetSlot{group, sub_key, 0, kEffectSetRequested, 0};
    return true;
  }
  // Every slot holds a set whose cat may be loaded: taking one would lose it.
  LOG_ERROR("effect", "effect set %08x refused: all %d set slots are in use", group, kEffectSetSlots);
  return false;
}

void CVo3Ctrl::LoadRequestedSets() {
  for (int i = 0; i < kEffectSetSlots; ++i) {
    EffectSetSlot& s = g_state.slots[i];
    if (s.state != kEffectSetRequested) continue;
    char name[32];
    EffectSetCatName(i, name, sizeof name);
    // A refused load frees the slot, so the request is dropped rather than retried and has to be
    // made again.
    if (!s.group || !g_set_hooks.queue_load || !g_set_hooks.queue_load(s.group, name, kEffectSetArea)) {
      s = EffectSetSlot{};
      continue;
    }
    s.cat_key = NameHash(name);
    // Queued means only that the load was accepted. No state marks its end; the register steps ask
    // the is_loaded hook instead.
    s.state = kEffectSetQueued;
  }
}

// Group and sub key must both match exactly, unlike the looser test in RequestEffectSet: (A,0)
// does not release a set held as (A,5). The pool's tables are not touched; RebuildResources clears
// them and refills them from the slots that remain.
void CVo3Ctrl::ReleaseEffectSet(NameKey group, std::uint32_t sub_key) {
  for (int i = 0; i < kEffectSetSlots; ++i) {
    EffectSetSlot& s = g_state.slots[i];
    if (s.state == kEffectSetFree || s.group != group || s.sub_key != sub_key) continue;
    // A slot that queued a load holds a cat; a freed slot must not leave it
    // loaded under a name the next set of this slot is read into.
    if (s.cat_key && g_set_hooks.release) {
      char name[32];
      EffectSetCatName(i, name, sizeof name);
      g_set_hooks.release(name);
    }
    s = EffectSetSlot{};
  }
}

// Pairs the records of the first BM_EFF_TEX_ID entry with the textures of BM_EFF_TEX by position:
// the name in record j is registered for texture j. Later entries of that name are not read.
void CVo3Ctrl::RegisterTextures(int slot) {
  char cat[32];
  if (!SlotCatName(slot, cat, sizeof cat) || !g_set_hooks.param_count || !g_set_hooks.param_at) return;
  CTexture* set = g_set_hooks.texture_set ? g_set_hooks.texture_set(cat, "BM_EFF_TEX") : nullptr;
  const int n = g_set_hooks.param_count(cat);
  for (int k = 0; k < n; ++k) {
    EffectParamEntry e{};
    if (!g_set_hooks.param_at(cat, k, &e) || !e.name || std::strcmp(e.name, "BM_EFF_TEX_ID") != 0) continue;
    // The size test also keeps the subtraction of 4 below from wrapping.
    if (!e.data || e.size < 4) {
      LOG_ERROR("effect", "%s: BM_EFF_TEX_ID of %u bytes refused", cat, e.size);
      return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(e.data);
    std::uint32_t last;
    std::memcpy(&last, bytes, 4);
    // Records 0 to the first word, but never past the block.
    const std::uint32_t in_block = (e.size - 4) / kTextureIdRecordBytes;
    // The first word is the last record's index, so one is added, in 64 bits so that 0xFFFFFFFF
    // does not wrap to 0. A word of 9 asks for 10 records; a block of 364 bytes holds (364 - 4) /
    // 40 = 9, so 9 are read and a warning is logged.
    const std::uint64_t wanted = static_cast<std::uint64_t>(last) + 1;
    if (wanted > in_block) LOG_WARN("effect", "%s: BM_EFF_TEX_ID names %u records, holds %u", cat, last, in_block);
    const std::uint32_t count = static_cast<std::uint32_t>(wanted < in_block ? wanted : in_block);
    for (std::uint32_t j = 0; j < count; ++j) {
      const std::uint8_t* record = bytes + 4 + static_cast<std::size_t>(j) * kTextureIdRecordBytes;
      std::uint32_t length;
      std::memcpy(&length, record + 4, 4);
      if (length > static_cast<std::uint32_t>(kTextureIdNameChars)) {
        LOG_ERROR("effect", "%s: texture record %u has a name of %u characters", cat, j, length);
        // Only this record is dropped. The index still advances, so the records after it stay
        // matched to their textures.
        continue;
      }
      char name[EffectNameTable::kNameCapacity];
      if (!CopyDataName(record + 8, length, name, "texture", cat)) continue;
      if (!set || static_cast<int>(j) >= set->GetCount() || !set->GetTexture(static_cast<int>(j))) continue;
      EffectInstancePool::RegisterTexture(name, set->GetTexture(static_cast<int>(j))->texture);
    }
    return;
  }
}

// All model entries share one entry name, so the name a model is registered under comes from its
// extra text.
void CVo3Ctrl::RegisterModels(int slot) {
  char cat[32];
  if (!SlotCatName(slot, cat, sizeof cat) || !g_set_hooks.param_count || !g_set_hooks.param_at) return;
  const int n = g_set_hooks.param_count(cat);
  for (int k = 0; k < n; ++k) {
    EffectParamEntry e{};
    if (!g_set_hooks.param_at(cat, k, &e) || !e.name || std::strcmp(e.name, "BM_EFF_MODEL") != 0) continue;
    char name[EffectNameTable::kNameCapacity];
    if (!e.extra || !CopyDataName(e.extra, e.extra_size, name, "model", cat)) continue;
    EffectInstancePool::RegisterModel(name, e.size, e.data);
  }
}

void CVo3Ctrl::RegisterEffects(int slot) {
  const EffectSetSlot& s = g_state.slots[slot];
  char cat[32];
  if (!s.group || !s.cat_key || !SlotCatName(slot, cat, sizeof cat) || !g_set_hooks.param_count ||
      !g_set_hooks.param_at)
    return;
  const int n = g_set_hooks.param_count(cat);
  // The effect entries come first; their number is how many entries bear the
  // name each entry's number gives.
  int effects = 0;
  // Every entry whose extra text begins with a number adds the entries bearing that number's name.
  // If the first three of five entries are BM_EFF_1 to BM_EFF_3 with numbers 1 to 3, each matches
  // once and entries 0 to 2 are registered below.
  for (int k = 0; k < n; ++k) {
    EffectParamEntry e{};
    if (!g_set_hooks.param_at(cat, k, &e)) continue;
    char wanted[16];
    EffectEntryName(e, wanted);
    if (!wanted[0]) continue;
    for (int m = 0; m < n; ++m) {
      EffectParamEntry other{};
      if (g_set_hooks.param_at(cat, m, &other) && other.name && std::strcmp(other.name, wanted) == 0) ++effects;
    }
  }
  // Entries sharing a name count one another, so two of them already give four; the limit keeps
  // the index inside the cat.
  if (effects > n) effects = n;
  for (int m = 0; m < effects; ++m) {
    EffectParamEntry e{};
    if (!g_set_hooks.param_at(cat, m, &e) || !e.name) continue;
    // The fields read below reach up to character 8, so a shorter text is refused as a whole.
    if (!e.extra || e.extra_size < kEffectExtraChars) {
      LOG_ERROR("effect", "%s: effect entry \"%.31s\" has no full extra text", cat, e.name);
      continue;
    }
    if (!IsEffectNameStorable(e.name)) {
      LOG_ERROR("effect", "%s: effect name \"%.40s\" refused: longer than 31 characters", cat, e.name);
      continue;
    }
    // The extra text " 12 2D 04" gives number 12, the 2D pass and a preload count of 4.
    const int preload = ParseField(e.extra + 7, 2);
    const int number = ParseField(e.extra, 3);
    const bool pass2d = preload != 0 && e.extra[4] == '2' && e.extra[5] == 'D';
    // Registered before the preload, which names the effect but carries none of its data.
    EffectInstancePool::RegisterEffectData(e.name, e.size, e.data);
    if (preload > 0) EffectInstancePool::Preload({number, e.name, preload, pass2d ? 1 : 0});
  }
}

// Each kind is registered for all slots before the next one, so when an effect is preloaded, the
// textures and models of every loaded slot are already known, whichever slot it came from. Slots
// still loading are passed over silently, so this must run again once they are in.
void CVo3Ctrl::RegisterResources() {
  for (int i = 0; i < kEffectSetSlots; ++i)
    if (g_state.slots[i].state == kEffectSetQueued) RegisterTextures(i);
  for (int i = 0; i < kEffectSetSlots; ++i)
    if (g_state.slots[i].state == kEffectSetQueued) RegisterModels(i);
  for (int i = 0; i < kEffectSetSlots; ++i)
    if (g_state.slots[i].state == kEffectSetQueued) RegisterEffects(i);
}

// Instances go first, so none is left alive when the data, textures and models are taken from the
// tables.
void CVo3Ctrl::ReleaseInstancesAndTables() {
  EffectInstancePool::ReleaseAll();
  EffectInstancePool::ClearEffectData();
  EffectInstancePool::ClearTextures();
  EffectInstancePool::ClearModels();
}

// Ends all running effects, because the tables are emptied and refilled as a whole instead of
// being patched for one slot.
void CVo3Ctrl::RebuildResources() {
  if (!initialised_) return;
  ReleaseInstancesAndTables();
  Setup2DCamera();
  RegisterResources();
}

void CVo3Ctrl::Unload() {
  if (!initialised_) return;
  ReleaseInstancesAndTables();
  EffectInstancePool::ClearDrawList();
  // The cats live in the area about to be reset: they go first, so no slot
  // keeps reading memory the next load writes into.
  if (g_set_hooks.release_all) g_set_hooks.release_all();
  // The slots keep their contents here; ReleaseEffectSet or ClearEffectSets frees them.
  ResetArea(kEffectSetArea);
}

// Testing the group agrees with the state test in SlotsInUse, because a request without a group is
// refused and slots are freed as a whole.
bool CVo3Ctrl::AnySlotInUse() const {
  for (const EffectSetSlot& s : g_state.slots)
    if (s.group) return true;
  return false;
}

int CVo3Ctrl::SlotsInUse() const {
  int n = 0;
  for (const EffectSetSlot& s : g_state.slots) n += s.state != kEffectSetFree;
  return n;
}

// To be called before the device reset. It answers -1 when there was nothing to release and 0 when
// the work was done.
int CVo3Ctrl::ReleaseDeviceResources() {
  if (!initialised_ || !AnySlotInUse()) return -1;
  ReleaseInstancesAndTables();
  EffectInstancePool::ClearDrawList();
  return 0;
}

int CVo3Ctrl::RestoreDeviceResources() {
  if (!initialised_) return -1;
  // The reset made the game's targets anew, at the new size: the pointers the
  // runtime was started with name released textures.
  EffectInstancePool::SetSceneTargets(GetGameTargetTexture() ? GetGameTargetTexture()->texture : nullptr,
                                      GetGameDepthTexture() ? GetGameDepthTexture()->texture : nullptr,
                                      GetScreenWidth(), GetScreenHeight());
  // The targets above are renewed even with no set in use, as sets requested later draw into them
  // too.
  if (!AnySlotInUse()) return -1;
  // Instances are not released here; ReleaseDeviceResources did that before the reset.
  EffectInstancePool::ClearEffectData();
  EffectInstancePool::ClearTextures();
  EffectInstancePool::ClearModels();
  Setup2DCamera();
  RegisterResources();
  return 0;
}

EffectHandle CVo3Ctrl::Spawn(const EffectSpawnRequest& r) {
  EffectStartRecord start;
  // Fills in the defaults first; the assignments below then replace chosen fields.
  InitEffectStartRecord(&start);
  EffectStartHead& h = start.head;
  h.effect_key = r.effect;
  const float pos[3] = {r.position.x, r.position.y, r.position.z};
  const float rot[3] = {r.rotation.x, r.rotation.y, r.rotation.z};
  const float scale[3] = {r.scale.x, r.scale.y, r.scale.z};
  const float colour[3] = {r.colour.x, r.colour.y, r.colour.z};
  std::memcpy(h.position, pos, sizeof pos);
  std::memcpy(h.rotation, rot, sizeof rot);
  std::memcpy(h.scale, scale, sizeof scale);
  std::memcpy(h.colour, colour, sizeof colour);
  h.speed = 1.0f;
  h.owner = 0;
  h.draw_order = 16;
  start.protect = r.protect != 0 ? 1 : 0;
  // A local block, so the pool has to take its bytes before Start returns. InstanceCallback reads
  // them later and recognises the block by its length.
  EffectUserBlock block{};
  block.owner = r.owner;
  block.model = r.model;
  block.node = r.node;
  block.offset = r.offset;
  block.rotation_offset = r.rotation_offset;
  block.follow_time_scale = r.follow_time_scale;
  start.user_block = &block;
  start.user_block_length = sizeof block;
  return EffectInstancePool::Start(start);
}

// Stop and Kill differ only in the second argument, 0 against 1.
void CVo3Ctrl::Stop(EffectHandle handle, bool force) { EffectInstancePool::Stop(handle, 0, force ? 1 : 0); }
void CVo3Ctrl::Kill(EffectHandle handle, bool force) { EffectInstancePool::Stop(handle, 1, force ? 1 : 0); }
void CVo3Ctrl::KillAll(bool force) { EffectInstancePool::StopAll(1, force ? 1 : 0); }
bool CVo3Ctrl::IsFinished(EffectHandle handle) const { return EffectInstancePool::IsFinished(handle); }
bool CVo3Ctrl::IsEffectPlaying(int effect) const { return EffectInstancePool::IsEffectPlaying(effect); }
int CVo3Ctrl::GetEffectKey(EffectHandle handle) const { return EffectInstancePool::GetEffectKey(handle); }
void CVo3Ctrl::Hide(EffectHandle handle) { EffectInstancePool::Hide(handle); }
void CVo3Ctrl::Show(EffectHandle handle) { EffectInstancePool::Show(handle); }
void CVo3Ctrl::ShowProtected() { EffectInstancePool::ShowProtected(); }
void CVo3Ctrl::ResumeAll() { EffectInstancePool::ResumeAll(); }

// For an effect that follows no node, InstanceCallback leaves the placement alone as long as the
// pool reports a matrix. For a following effect the next callback replaces the matrix given here.
void CVo3Ctrl::SetEffectMatrix(EffectHandle handle, const Mat44& matrix, bool one_shot) {
  EffectInstancePool::SetPlacementMatrix(handle, matrix, one_shot ? 1 : 0);
}

// Uses entry 0 of the set. A null set or an entry without a source passes null on to the pool.
bool CVo3Ctrl::OverrideTexture(const char* name, const CTexture* texture) {
  const DeviceTexture* t = texture ? texture->GetTexture(0) : nullptr;
  return EffectInstancePool::OverrideTexture(name, t ? t->texture : nullptr);
}

void CVo3Ctrl::SetFogParams(const EffectFogParams& fog) { fog_ = fog; }

// Without a camera the 3D values of the previous call, or those left by Setup2DCamera, stay in
// use.
void CVo3Ctrl::Update(const CCamera* camera) {
  if (camera) {
    camera->GetViewMatrix(g_state.view3d);
    camera->GetProjectionMatrix(g_state.projection3d);
    camera->GetNearFar(g_state.near_plane, g_state.far_plane);
    g_state.fov = camera->GetFov();
  }
  // The fog planes follow the camera, so the near and far values given to SetFogParams are
  // overwritten here.
  fog_.near_plane = g_state.near_plane;
  fog_.far_plane = g_state.far_plane;
  // The pool reads the struct as a plain float array, so its fields must remain floats in this
  // order.
  EffectInstancePool::SetFog(reinterpret_cast<const float*>(&fog_));
  EffectInstancePool::Update(paused_ ? 0.0f : step_);
  // A pause lasts for one Update, which then advances by 0. PrepareFrame has to be called with 0
  // again for each further paused step.
  paused_ = 0;
}

void CVo3Ctrl::PrepareFrame(std::uint8_t running) {
  if (running == 0) paused_ = 1;
  EffectInstancePool::SetLightDirection(1, 1, 1);
  EffectInstancePool::SetLightColor(1, 1, 1);
  EffectInstancePool::SetAmbientColor(1, 1, 1);
  EffectInstancePool::SetCamera3D(g_state.view3d, g_state.projection3d, g_state.near_plane, g_state.far_plane,
                                  g_state.fov);
  // The planes repeat those of the projection built in Setup2DCamera, because near_plane and
  // far_plane in g_state belong to the 3D camera. The field of view is shared by both.
  EffectInstancePool::SetCamera2D(g_state.view2d, g_state.projection2d, 1.0f, 10000.0f, g_state.fov);
  EffectInstancePool::SwapFrame();
}

namespace {
// The pool draws outside the render state cache, so the cached values are dropped before the
// default states are applied; otherwise a state could be skipped as already set.
void AfterEffectPass() {
  BeginOffscreenScene();
  InvalidateRenderStateCache();
  ApplyShaderPassState(0, 1);
  ResetRenderStates();
}
}  // namespace

void CVo3Ctrl::Draw3D() {
  EffectInstancePool::DrawPass0();
  AfterEffectPass();
}

void CVo3Ctrl::Draw2D() {
  EffectInstancePool::DrawPass1();
  AfterEffectPass();
}

// Makes the 2D space 960 by 544 units at any screen size: 1280 gives 640 * 960 / 1280 = 480 to
// each side, and 720 gives 360 * 544 / 720 = 272. Halving is done in integers, so an odd width of
// 1365 gives about 479.6. A size of 0 takes the fixed halves instead of dividing by zero.
void CVo3Ctrl::Setup2DCamera() {
  const int half_w = GetScreenWidth() / 2, half_h = GetScreenHeight() / 2;
  const float w = static_cast<float>(GetScreenWidth()), h = static_cast<float>(GetScreenHeight());
  g_state.view2d = LookAtRH(Vec4(0, 0, 5000, 1), Vec4(0, 0, 0, 1), Vec4(0, 1, 0, 0));
  const float right = w > 0 ? static_cast<float>(half_w) * 960.0f / w : 480.0f;
  const float top = h > 0 ? static_cast<float>(half_h) * 544.0f / h : 272.0f;
  g_state.projection2d = OrthoOffCenterRH(-right, right, -top, top, 1.0f, 10000.0f);
  // About 45 degrees in radians. These three values are shared with the 3D camera and hold until
  // an Update with a camera replaces them.
  g_state.fov = 0.785398f;
  g_state.near_plane = 1.0f;
  g_state.far_plane = 5000.0f;
}

void CVo3Ctrl::InstanceCallback(EffectHandle handle, EffectInstanceSlot* slot) {
  // A block of another length is not read as ours; the effect is then placed from its start record
  // alone.
  const EffectUserBlock* block = slot->user_block_length == static_cast<std::int32_t>(sizeof(EffectUserBlock))
                                     ? static_cast<const EffectUserBlock*>(slot->user_block)
                                     : nullptr;
  const EffectStartHead& start = slot->start;
  const bool following = block && block->owner && block->model >= 0 && block->node >= 0;
  // A following effect is placed anew at every callback, since its node may move. Others are
  // placed only while the pool has no matrix for them.
  if (following || !EffectInstancePool::HasPlacementMatrix(handle)) {
    if (following) {
      Mat44 m = Mat44Identity();
      if (g_node_matrix) g_node_matrix(block->owner, block->model, block->node, m);
      if (!Vec3IsZero(block->offset)) {
        Vec4 turned;
        // Turned by the node's matrix, so the offset is measured along the node's axes. This is
        // done before the rotation offset is applied, which therefore does not swing the offset.
        Vec3TransformNormal(turned, block->offset, m);
        m.r[3].x += turned.x;
        m.r[3].y += turned.y;
        m.r[3].z += turned.z;
      }
      if (!Vec3IsZero(block->rotation_offset)) {
        Mat44 r;
        BuildRotationMatrixXZY(r, block->rotation_offset.x, block->rotation_offset.y, block->rotation_offset.z);
        // Row vectors apply the left factor first, so the extra rotation acts in the node's own
        // space.
        Mat44Multiply(m, r, m);
      }
      Mat44 p, s;
      Mat44SetScaling(s, Vec4(start.scale[0], start.scale[1], start.scale[2], 1));
      Mat44Multiply(p, s, m);
      // The scale affects the axes only; the position remains the node's, including the turned
      // offset.
      p.r[3] = m.r[3];
      EffectInstancePool::SetPlacementMatrix(handle, p, 1);
    } else {
      const Vec4 offset = block ? block->offset : Vec4(0, 0, 0, 1);
      const Vec4 rot_offset = block ? block->rotation_offset : Vec4(0, 0, 0, 1);
      Mat44 r, e, t;
      BuildRotationMatrixXZY(r, start.rotation[0], start.rotation[1], start.rotation[2]);
      Mat44SetTranslation(t, Vec4(offset.x, offset.y, offset.z, 1));
      // The translation row becomes the offset turned by the start rotation, without scaling. With
      // no rotation, position (10,0,0) and offset (0,2,0) place the effect at (10,2,0).
      Mat44Multiply(e, t, r);
      const Vec4 position(start.position[0] + e.r[3].x, start.position[1] + e.r[3].y, start.position[2] + e.r[3].z, 1);
      Mat44 p, s, r2;
      Mat44SetScaling(s, Vec4(start.scale[0], start.scale[1], start.scale[2], 1));
      // Here the rotation offset is added angle by angle, not multiplied in as a matrix as for a
      // following effect.
      BuildRotationMatrixXZY(r2, start.rotation[0] + rot_offset.x, start.rotation[1] + rot_offset.y,
                             start.rotation[2] + rot_offset.z);
      Mat44SetTranslation(t, position);
      Mat44Multiply(p, s, r2);
      Mat44Multiply(p, p, t);
      EffectInstancePool::SetPlacementMatrix(handle, p, 0);
    }
  }
  if (block && block->follow_time_scale == 1) {
    const float scale = g_time_scale ? g_time_scale(block->owner) : 1.0f;
    // Written at each callback, so a changed owner time scale takes effect on running effects: a
    // scale of 0.5 on a start speed of 1 gives 0.5.
    EffectInstancePool::SetSpeed(handle, scale * start.speed);
  } else {
    EffectInstancePool::SetSpeed(handle, start.speed);
  }
}

CVo3Ctrl* GetVo3Ctrl() {
  // Built on the first call, and the constructor zeroes g_state, so nothing may be stored there
  // before it.
  static CVo3Ctrl host;
  return &host;
}
