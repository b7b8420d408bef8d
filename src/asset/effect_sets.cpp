/*
 * Keeps one pool of effect cats and hands the effect host a set of functions to load, read and
 * release them by name. The pool has to be given its slots before a load can be queued, and the
 * load thread then fills a slot in the background. Parameter and texture reads go through
 * LoadedSlot, so they answer 0, false or null until the cat is loaded. Both release paths cancel
 * queued loads before they empty a slot.
 */
#include "asset/effect_sets.h"

#include <cstring>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "graphics/cvo3_ctrl.h"

namespace {

CCatAsset g_effect_pool;

NameKey EffectGroup() { return NameHash("EFFECT"); }

CatSlot* LoadedSlot(const char* cat_name) {
  if (!g_effect_pool.IsCatLoaded(cat_name)) return nullptr;
  return g_effect_pool.GetCat(cat_name);
}

// True means only that the request was queued; is_loaded tells when the cat can be read. The
// directory entry is looked up first, so an unknown group never touches the pool.
bool QueueLoad(NameKey group, const char* cat_name, const char* area_name) {
  const AssetDirEntry* entry = FindAssetEntry(EffectGroup(), group, 0, 0, 0);
  if (!entry) return false;
  CatSlot* slot = g_effect_pool.GetCat(cat_name);
  if (!slot) {
    LOG_ERROR("effect", "no room in the effect cat pool for %s", cat_name);
    return false;
  }
  return QueueLoadCatEntry(entry, slot, area_name, nullptr);
}

bool IsLoaded(const char* cat_name) { return g_effect_pool.IsCatLoaded(cat_name); }

int ParamCount(const char* cat_name) {
  const CatSlot* slot = LoadedSlot(cat_name);
  // A negative `first` counts as no parameter tables, whatever `count` holds.
  return slot && slot->types[kCatParamTables].first >= 0 ? slot->types[kCatParamTables].count : 0;
}

bool ParamAt(const char* cat_name, int i, EffectParamEntry* out) {
  const CatSlot* slot = LoadedSlot(cat_name);
  if (!slot) return false;
  std::int32_t size = 0;
  const void* data = CatGetFile(slot, i, kCatParamTables, &size, nullptr);
  const char* name = CatEntryInSection(slot, kCatParamTables, i);
  // The name decides whether entry i exists; on false, `out` is left untouched. Missing data alone
  // does not fail the call.
  if (!name) return false;
  out->name = name;
  out->extra = static_cast<const std::uint8_t*>(CatTypeExtra(slot, kCatParamTables, i));
  out->extra_size = out->extra ? slot->extraStride : 0;
  out->data = data;
  out->size = size > 0 ? static_cast<std::uint32_t>(size) : 0;
  return true;
}

CTexture* TextureSet(const char* cat_name, const char* set_name) {
  const CatSlot* slot = LoadedSlot(cat_name);
  return slot ? CatFindTexture(slot, set_name, 0) : nullptr;
}

void Release(const char* cat_name) { ReleaseEffectCat(cat_name); }

void ReleaseAll() {
  for (int i = 0; i < g_effect_pool.SlotCount(); ++i) {
    // A load still queued must not write into a slot being emptied.
    CancelLoadRequestsFor(g_effect_pool.SlotAt(i));
    g_effect_pool.ReleaseSlot(i, false);
  }
}

void MakePool() {
  if (g_effect_pool.SlotCount() == 0) g_effect_pool.MakeBuffDefault(kEffectSetSlots);
}

// Answers 0 both for an unknown group and for an empty third sub-key.
NameKey GroupSubKey(NameKey group) {
  const AssetDirEntry* entry = FindAssetEntry(EffectGroup(), group, 0, 0, 0);
  if (!entry) return 0;
  const char* text = entry->subKeyText[2];
  // Bounded by the field size, so a text that fills the field without a terminator is not read
  // past its end.
  const std::size_t n = strnlen(text, sizeof entry->subKeyText[2]);
  return n == 0 ? 0 : NameHashBytes(text, static_cast<int>(n));
}

}  // namespace

CCatAsset& GetEffectCatPool() { return g_effect_pool; }

void ReleaseEffectCat(const char* name) {
  if (!g_effect_pool.HasCat(name)) return;
  // The slot is a parameter of its load request, which is how the queue finds it. This call can
  // block until a read already under way for the slot has ended.
  CancelLoadRequestsFor(g_effect_pool.GetCat(name));
  g_effect_pool.ReleaseCat(name, false);
}

// Registering creates no slots; that waits for the make_pool hook.
void RegisterEffectSetHooks() {
  EffectSetHooks hooks;
  hooks.queue_load = QueueLoad;
  hooks.is_loaded = IsLoaded;
  hooks.param_count = ParamCount;
  hooks.param_at = ParamAt;
  hooks.texture_set = TextureSet;
  hooks.release = Release;
  hooks.release_all = ReleaseAll;
  hooks.make_pool = MakePool;
  hooks.group_sub_key = GroupSubKey;
  SetEffectSetHooks(hooks);
}
