/*
 * Loads the quest's field cat into a pool made on first use and hands it out only once loaded;
 * preparing or releasing clears the queued state, so the getter then returns null until the next
 * queue.
 */
#include "stage/quest_field_pack.h"

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "core/name_hash.h"
#include "gamedata/play_state.h"

namespace {
CCatAsset g_pool;
bool g_poolReady = false;
bool g_queued = false;
}  // namespace

void PrepareFieldPack() {
  if (!g_poolReady) g_poolReady = g_pool.MakeBuffDefault(1);
  g_queued = false;
}

bool QueueFieldPack() {
  if (!g_poolReady) PrepareFieldPack();
  const AssetDirEntry* entry = FindAssetEntry(NameHash("FIELD"), GetFieldKey(), 0, 0, 0);
  CatSlot* slot = g_poolReady ? g_pool.GetCat("FIELD") : nullptr;
  if (!entry || !slot) {
    LOG_ERROR("stage", "the stage's field pack is not in the data");
    return false;
  }
  g_queued = QueueLoadCatEntry(entry, slot, "FIELD_MEM", nullptr);
  return g_queued;
}

const CatSlot* GetFieldPackCat() {
  // Until this stage queues its pack, a cat still held in the pool is not handed out.
  if (!g_poolReady || !g_queued) return nullptr;
  CatSlot* slot = g_pool.GetCat("FIELD");
  return slot && CatIsLoaded(slot) ? slot : nullptr;
}

void ReleaseFieldPack() {
  if (!g_poolReady) return;
  // Requests for the slot are cancelled first, so no load finishes into a released cat.
  if (CatSlot* slot = g_pool.GetCat("FIELD")) CancelLoadRequestsFor(slot);
  g_pool.ReleaseCat("FIELD", false);
  g_queued = false;
}

void ReleaseFieldPackAll() {
  ReleaseFieldPack();
  if (g_poolReady) g_pool.ReleaseAll();
  g_poolReady = false;
}
