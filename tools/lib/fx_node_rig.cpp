/*
 * Supplies what single effect records need to run by hand: handler programs, birth and update
 * contexts, and nodes and draw passes bound to the caller's buffers. A prepared record leads to
 * programs, and one update context is then re-aimed at element after element. Nodes and passes
 * hold pointers rather than copies, so the rig, the slot and the arrays must stay alive and in
 * place while those are in use.
 */
#include "lib/fx_node_rig.h"

#include <cstring>

#include "effect/fx_data.h"

namespace fx_tools {
namespace {

const float kUnitScale[3] = {1, 1, 1};
const float kIdentityBasis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

// Counts first, so each handler array has its final size before storage_ takes its address; the
// install then fills the arrays through programs_. Entries start as null, which lets complete()
// find one the install left out.
NodePrograms::NodePrograms(const FxKindChannels& kind, const FxInstallCursor& cursor) {
  std::uint32_t counts[3];
  FxChannelsCountHandlers(counts, kind, cursor);
  element_bytes_ = FxChannelsElementBytes(kind, cursor);
  for (int p = 0; p < 3; ++p) {
    handlers_[p].assign(counts[p], nullptr);
    storage_[p] = {handlers_[p].data(), counts[p]};
    programs_[p] = counts[p] ? &storage_[p] : nullptr;
  }
  FxChannelsInstallHandlers(programs_, kind, cursor);
}

bool NodePrograms::complete() const {
  for (const auto& handlers : handlers_)
    for (FxAnyHandler h : handlers)
      if (!h) return false;
  return true;
}

void NodePrograms::InstallInto(FxDrawNode* node) const {
  for (int p = 0; p < 3; ++p) node->programs[p] = programs_[p];
}

const std::uint8_t* PreparedRecord(Bytes* blob, int child) {
  if (!FxPrepareEffectData(blob->data(), blob->size(), "rig")) return nullptr;
  const std::uint32_t root = FxEffectRootOffset(blob->data(), blob->size());
  const std::uint32_t at = child < 0
                               ? root
                               : FxRecordChild(blob->data(), blob->size(), root, static_cast<std::uint32_t>(child));
  // Offset 0 stands for no record. The result points into the blob, so resizing the blob leaves it
  // dangling.
  return at ? blob->data() + at : nullptr;
}

FxBirthContext OriginBirthContext(const FxContextHead& head, FxRandom* random, float direction) {
  FxBirthContext b{};
  b.head = head;
  b.random = random;
  b.parent_translate = b.parent_scale = kUnitScale;
  b.parent_rotation = kFxZeroRotation;
  b.emission_direction[0] = b.emission_direction[1] = b.emission_direction[2] = direction;
  return b;
}

FxElementContext OriginUpdateContext(const FxContextHead& head, FxRandom* random, const FxFrameParams* frame) {
  FxElementContext c{};
  c.head = head;
  c.random = random;
  c.frame = frame;
  c.frame_time = frame->frame_time;
  c.camera = frame->camera;
  c.identity_rotation = kFxZeroRotation;
  c.parent_translate = c.parent_scale = kUnitScale;
  c.parent_rotation = kFxZeroRotation;
  c.parent_basis = kIdentityBasis;
  c.rotation_angles = kFxZeroVec3;
  c.alpha = 1.0f;
  return c;
}

void NextElementUpdate(FxElementContext* c, const FxContextHead& head, std::int32_t* time) {
  c->head = head;
  c->element_time = time;
  // A life of 60 ticks and an age of 15 give 0.25; without the casts the integer division would
  // give 0.
  c->normalised_age = static_cast<float>(time[1]) / static_cast<float>(time[0]);
  c->start = 0;
  c->velocity[0] = c->velocity[1] = c->velocity[2] = 0;
  c->velocity_ptr = nullptr;
  c->rotation_angles = kFxZeroVec3;
  c->alpha = 1.0f;
}

void SingleSlot::Bind(FxDrawNode* node, FxElementRecord* elements, std::int32_t* live, std::uint32_t count) {
  // The slot points at this object's own parent block, so moving the object after Bind leaves both
  // node and slot pointing at the old place.
  slot = {&parent, count, 0, count};
  node->slots = &slot;
  node->elements = elements;
  node->live = live;
  node->slot_capacity = 1;
  node->element_capacity = count;
  node->slots_in_use = 1;
  node->live_count = count;
}

FxDrawPass MakeDrawPass(const float* view, const float* camera, FxDrawRequest* requests, std::uint32_t request_count) {
  FxDrawPass pass{};
  pass.commands = requests;
  pass.commands_end = requests + request_count;
  pass.view = view;
  // The camera is copied, while `view` stays the caller's array and must outlive the pass.
  std::memcpy(pass.camera, camera, sizeof pass.camera);
  pass.instance_scale[0] = pass.instance_scale[1] = pass.instance_scale[2] = 1.0f;
  return pass;
}

}  // namespace fx_tools
