/*
 * Fills a pool of effect windows from one cat and lends them out by motion state alone. Init comes
 * first, as it gives the pool its load buffer; then Request queues the cat, and Build fills the
 * windows once the load is done. No list of lent windows is kept: playing a window takes it, and
 * the end of its motion or Stop gives it back.
 */
#include "adv/adv_effect_ui.h"

#include <cstdio>
#include <cstring>

#include "asset/asset_directory.h"
#include "asset/load_queue.h"
#include "core/memory_area.h"
#include "graphics/model_setup.h"

namespace {

struct Anchor {
  float x, y;
};
// Kinds 0, 3, 7, 8 and 10 sit above and beside the face, 9 a little lower;
// the others are placed on the portrait itself.
constexpr Anchor kAnchors[AdvEffectPool::kKinds] = {{160, 170}, {0, 0},     {0, 0},     {160, 170}, {0, 0},    {0, 0},
                                                    {0, 0},     {160, 170}, {160, 170}, {120, 160}, {160, 170}};

}  // namespace

// ---- CAdvEffectUi ----

void CAdvEffectUi::LoadKind(const CatSlot* cat, const char* name, int kind, int copy) {
  // The range check also guards the index into kAnchors below.
  if (!cat || !name || kind < 0 || kind >= AdvEffectPool::kKinds) return;
  PrepareLayouts(1);
  CatModelObject* model = CatFindModel(cat, name, copy);
  if (!model) return;
  ModelSetup setup;
  InitModelSetup(&setup);
  setup.slot = 0;
  setup.model = model;
  setup.textures = CatFindTexture(cat, name, copy);
  CreateLayoutWithWork(setup);
  SetLayoutVisible(0, false);

  on_ = LayoutMotionEntry{};
  char motion[32];
  std::snprintf(motion, sizeof motion, "%s_%s", name, "ON");
  on_.motion = CatFindMotion(cat, motion, 0);
  // The sixth kind's "ON" animates no material.
  if (std::strcmp(motion, "K_EFF_06_ON") != 0) {
    std::int32_t size = 0;
    on_.material = CatFindRawData(cat, motion, 0, &size);
    on_.materialSize = on_.material && size > 0 ? static_cast<std::size_t>(size) : 0;
    // A size of zero or less drops the pointer too, so the material's pointer and size are either
    // both set or both empty.
    if (!on_.materialSize) on_.material = nullptr;
  }
  full_speed_ = std::strcmp(name, "K_EFF_02") == 0;
  anchor_x_ = kAnchors[kind].x;
  anchor_y_ = kAnchors[kind].y;
}

void CAdvEffectUi::Stop() {
  ClearMotionState();
  SetLayoutVisible(0, false);
}

// ---- AdvEffectPool ----

void AdvEffectPool::Init() {
  cats_.ReleaseAll();
  cats_.MakeBuffDefault(1);
  for (auto& kind : windows_)
    for (CAdvEffectUi& w : kind) w.Init();
}

// The windows go before the cats because their motion entries hold what the lookups in the cat
// returned.
void AdvEffectPool::Release() {
  for (auto& kind : windows_)
    for (CAdvEffectUi& w : kind) w.Release();
  cats_.ReleaseAll();
  GetMemoryAreaManager().DestroyArea(kAreaName);
}

bool AdvEffectPool::Request() {
  const AssetDirEntry* entry = FindAssetEntryStr("UI", "ADVEFF", nullptr, nullptr, 0);
  CatSlot* cat = entry ? GetCat() : nullptr;
  if (!cat) return false;
  return QueueLoadCat(entry, cat, GetMemoryAreaManager().GetArea(kAreaName), nullptr);
}

void AdvEffectPool::Build() {
  CatSlot* cat = GetCat();
  // Layout models take the UI shading, as every UI cat does when bound.
  if (!cat || !CatBindUiModels(cat)) return;
  for (int k = 0; k < kKinds; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "K_EFF_%02d", k);
    for (int c = 0; c < kCopies; ++c) windows_[k][c].LoadKind(cat, name, k, c);
  }
}

// Reserves nothing: until PlayOn has started the returned window, a second call for the same kind
// can return the same copy.
CAdvEffectUi* AdvEffectPool::FindIdle(int kind) {
  if (kind < 0 || kind >= kKinds) return nullptr;
  for (CAdvEffectUi& w : windows_[kind])
    if (w.IsMotionDone()) return &w;
  return nullptr;
}
