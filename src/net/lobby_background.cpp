/*
 * Runs two material motions on one layout, the second after the first. Load takes the layout from
 * a cat and keeps the pointer, Start shows it with the first motion, and Animate, run each frame,
 * starts the second once all models have finished. Until Load has found a layout, Start, Animate
 * and Draw do nothing.
 */
#include "net/lobby_background.h"

#include "asset/cat_archive.h"

namespace net {

namespace {
constexpr MemoryRegionId kBackgroundRegion = 2;
constexpr const char* kLayoutName = "BG";
}  // namespace

void NetLobbyBackground::Init() {
  layout_.Init();
  cat_ = nullptr;
  loaded_ = false;
  switched_ = false;
}

void NetLobbyBackground::Release() {
  layout_.Release();
  cat_ = nullptr;
  loaded_ = false;
  switched_ = false;
}

void NetLobbyBackground::Load(const CatSlot* cat) {
  if (!cat) return;
  layout_.SetMemRegion(kBackgroundRegion);
  layout_.Load(cat, kLayoutName);
  cat_ = cat;
  loaded_ = layout_.GetLayoutCount() > 0;
}

void NetLobbyBackground::PlayMaterial(int occurrence, float speed) {
  std::int32_t size = 0;
  // An occurrence the cat lacks, or an empty one, leaves the motion already set in place.
  const void* block = CatFindRawData(cat_, kLayoutName, occurrence, &size);
  if (!block || size <= 0) return;
  layout_.SetLayoutMaterialMotion(0, block, static_cast<std::size_t>(size), 0.0f, -1.0f, speed);
}

void NetLobbyBackground::Start() {
  if (!loaded_) return;
  switched_ = false;
  layout_.SetLayoutVisible(0, true);
  PlayMaterial(0, 1.0f);
}

void NetLobbyBackground::Animate(float frame_step) {
  if (!loaded_) return;
  layout_.Tick(frame_step);
  // Set once per Start; without it the second motion would start over whenever it ended.
  if (switched_) return;
  bool ended = true;
  for (int i = 0; i < layout_.GetLayoutCount(); ++i)
    if (const ModelObject* m = layout_.GetLayoutModel(i); m && !m->IsMatAnimFinished()) ended = false;
  if (!ended) return;
  switched_ = true;
  PlayMaterial(1, 0.5f);
}

void NetLobbyBackground::Draw() {
  if (loaded_) layout_.DrawWithUiCamera();
}

}  // namespace net
