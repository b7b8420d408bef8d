// The six operations of every node type, with attach and resume: group nodes
// (elements that carry their children's copies), draw nodes (elements drawn
// by their kind), GPU element passes and nested effects.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/fx_data.h"
#include "effect/fx_tree.h"
#include "effect/fx_tree_kinds.h"
#include "effect/nodes/fx_kind_a.h"

namespace {

// Byte offsets into the raw records of these two node types. The enable and endless entries are
// read as single bytes and tested against zero, while kType5Word is read as a 32-bit word and
// passed on in the draw request.
constexpr std::uint32_t kType5DrawEnable = 136, kType5Endless = 137, kType5Word = 192, kNestedDrawEnable = 72;

// The neutral colour for whatever has no group element above it. GroupSpawn also gives it to a new
// element, whose block holds it until GroupUpdate writes the real colour.
const float kWhite[4] = {1, 1, 1, 1};

// One counter per kind and family, each starting at the seeding constant.
std::uint32_t g_counters[8][2];

// The age of an element after `ticks`: it ages while within its life (or
// held, or looping), and a looping age wraps into (0, life]. A life that is
// not positive never wraps.
void Age(std::int32_t* age, std::int32_t life, std::uint8_t hold, std::uint8_t loop, std::int32_t ticks) {
  // With life 100 and age 90, 30 ticks give 120. Without loop the age then stays at 120, because
  // further calls add nothing once it is past the life; a held element therefore rests at the
  // first age it reached beyond its life, and an expired one remains recognisable by age > life.
  if (!(hold || loop || *age <= life)) return;
  if (*age <= life) *age += ticks;
  // Subtracting 1 before the modulo and adding it back keeps the result in 1 to life: with life
  // 100, age 120 becomes 20 and age 200 becomes 100. A plain modulo would turn 200 into 0, which
  // the rest of the code takes for an unborn element.
  if (loop && life > 0 && *age > life) *age = (*age - 1) % life + 1;
}
// Age 0 or below means not yet born, so an element spawned this frame turns active once some ticks
// have been added. Every active element has life > 0, which lets the update code divide by the
// life.
bool Active(std::int32_t age, std::int32_t life, std::uint8_t hold, std::uint8_t loop) {
  return life > 0 && age > 0 && (age <= life || hold || loop);
}

// The window of a copy: its most recent elements, oldest first.
template <typename F>
void ForWindow(const FxEmitterCopy& k, F&& f) {
  // A copy owns the slots from first up to but not including end and uses them as a ring. With
  // first 10, end 14, next 12 and 6 spawned, m is 4 and i starts at 8, which wraps to 12; the
  // visit order is 12, 13, 10, 11. With 2 spawned it starts at 10 and visits 10 and 11. A next
  // equal to end also works, since i then lies below it.
  const std::int32_t range = k.end - k.first;
  if (range <= 0) return;
  const std::uint32_t m = std::min<std::uint32_t>(k.spawned, static_cast<std::uint32_t>(range));
  std::int32_t i = k.next - static_cast<std::int32_t>(m);
  if (i < k.first) i += range;
  for (std::uint32_t n = 0; n < m; ++n) {
    f(i);
    if (++i >= k.end) i = k.first;
  }
}

// Fills what is common to all elements of a node. The caller still has to set the stream, the
// modifier cursor, the variance seed, the times and the parent placement before it runs an update
// program.
void FillElementContext(FxElementContext* c, FxUpdateContext* u, const std::uint8_t* blob, const std::uint8_t* record,
                        FxRandom* random) {
  *c = FxElementContext{};
  c->head.blob = blob;
  c->head.record = record;
  c->random = random;
  c->frame = &u->frame;
  c->camera = u->camera;
  c->identity_rotation = kFxZeroRotation;
  c->rotation_angles = kFxZeroVec3;
  for (float& s : c->instance_scale) s = u->size_factor;
  std::memcpy(c->point, u->frame.point, sizeof c->point);
  c->alpha = 1.0f;
}

// The context keeps pointers into p, so the placement must outlive the birth program run. The seed
// is the element's slot index; the update code passes the same index, so a slot's variance seed is
// the same at birth and in later frames.
FxBirthContext BirthContext(const std::uint8_t* blob, const std::uint8_t* record, std::uint8_t* stream,
                            std::uint32_t seed, FxRandom* random, const FxParentTransformBlock& p, const void* model,
                            const void** models, std::uint32_t model_count, std::uint32_t spawn_index) {
  FxBirthContext b{};
  b.head.stream = stream;
  b.head.blob = blob;
  b.head.record = record;
  b.head.modifiers = FxModifierCursorAt(blob, record);
  b.head.variance_seed = seed;
  b.random = random;
  b.parent_translate = p.translate;
  b.parent_rotation = p.rotation;
  b.parent_scale = p.scale;
  b.emission_direction[0] = b.emission_direction[1] = b.emission_direction[2] = 1.0f;
  b.model = model;
  b.model_list = models;
  b.model_count = model_count;
  b.spawn_index = spawn_index;
  return b;
}

// The placement new elements of a node are born in.
void BirthPlacement(FxParentTransformBlock* out, bool identity, bool nested, void* owner, FxUpdateContext* c) {
  *out = kFxIdentityPlacement;
  // Without an owner, or when the node asks for identity, the identity set above stands. A group
  // element's placement is evaluated for c->time_step, so the emit routines set that field to the
  // copy's share of the frame before anything spawns.
  if (identity || !owner) return;
  if (nested) {
    FxEvalParentPlacement(out, static_cast<const FxGroupElement*>(owner), c);
  } else {
    *out = static_cast<const FxTreeRoot*>(owner)->placement;
  }
}

// List walks.
void EmitAll(FxNodeList* l, FxUpdateContext* c) {
  // A null list counts as empty in all these walks, so leaf groups need no special case. Entries
  // run in list order and their ops are called without a check, so every table has to fill every
  // operation.
  if (l)
    for (std::uint32_t i = 0; i < l->count; ++i) l->entries[i].ops->emit(l->entries[i].node, l->entries[i].record, c);
}
void UpdateAll(FxNodeList* l, FxUpdateContext* c) {
  if (l)
    for (std::uint32_t i = 0; i < l->count; ++i) l->entries[i].ops->update(l->entries[i].node, l->entries[i].record, c);
}
void DrawAll(FxNodeList* l, FxRecordContext* r) {
  if (l)
    for (std::uint32_t i = 0; i < l->count; ++i) l->entries[i].ops->draw(l->entries[i].node, l->entries[i].record, r);
}
void CollectAll(FxNodeList* l, FxRecordContext* r) {
  if (l)
    for (std::uint32_t i = 0; i < l->count; ++i)
      l->entries[i].ops->collect(l->entries[i].node, l->entries[i].record, r);
}
void RestartAll(FxNodeList* l) {
  if (l)
    for (std::uint32_t i = 0; i < l->count; ++i) l->entries[i].ops->restart(l->entries[i].node, l->entries[i].record);
}
// Stops at the first unfinished node. An empty or null list counts as finished.
bool FinishedAll(FxNodeList* l) {
  if (l)
    for (std::uint32_t i = 0; i < l->count; ++i)
      if (!l->entries[i].ops->finished(l->entries[i].node, l->entries[i].record)) return false;
  return true;
}

// Group nodes.

bool GroupHolds(const FxGroupNode* g) {
  // Any one of the three settings makes the group's elements hold, which keeps them active after
  // their life has run out.
  return FxRecU32(g->record, kFxChildrenDurationMode) == 1 || g->record[kFxGroupFields.interval_endless] ||
         g->record[kFxGroupFields.key_endless];
}

void GroupSpawn(void* node, FxEmitterCopy* k, FxUpdateContext* c, std::uint32_t count) {
  auto* g = static_cast<FxGroupNode*>(node);
  if (!g || !k || count < 1) return;
  // The drawn value is dropped, but the step counts: lives and birth programs take their values
  // from the same stream, so removing it would change all that follow for a given seed.
  g->random.Next();
  FxParentTransformBlock p;
  BirthPlacement(&p, g->identity_placement, g->nested, k->owner, c);
  const std::int32_t range = k->end - k->first;
  if (range <= 0) return;
  for (std::uint32_t n = 0; n < count; ++n) {
    // With first 8, a range of 4 and 6 already spawned, the slot is 6 % 4 + 8 = 10. Once the ring
    // is full each new element replaces the oldest, and a count above the range overwrites
    // elements of this same call.
    const std::int32_t slot = static_cast<std::int32_t>(k->spawned % static_cast<std::uint32_t>(range)) + k->first;
    FxGroupElement& e = g->elements[slot];
    e.loop = g->record[kFxGroupFields.element_loop];
    e.life = FxDrawLife(g->record, kFxGroupFields, &g->random);
    // Group elements start at age 0 and not at a negative age as in DrawSpawn. GroupEmit ages the
    // window right after firing, so they can become active in the same frame.
    e.age = 0;
    e.hold = GroupHolds(g) ? 1 : 0;
    e.owner = g;
    e.dead = 0;
    e.alive = 0;
    e.first_frame = 0;
    e.time_offset = 0.0f;
    e.parent = k->owner;
    e.block.transform = p;
    std::memcpy(e.block.colour, kWhite, sizeof kWhite);
    // Each new element starts a copy in every child node, with the element as its owner. Those
    // copies keep the address of the slot, so the element array must not move while they exist.
    // The element is not alive yet, and GroupEmit activates it before it lets the children emit.
    if (g->children)
      for (std::uint32_t i = 0; i < g->children->count; ++i)
        FxAttachNode(g->children->entries[i].node, g->children->entries[i].record, &e);
    const std::uint32_t index = k->spawned++;
    if (e.stream) {
      FxBirthContext b = BirthContext(g->blob, g->record, e.stream, static_cast<std::uint32_t>(slot), &g->random, p,
                                      g->model, g->modifier_models, g->modifier_model_count, index);
      FxRunBirthProgram(g->programs[kFxBirthProgram], &b);
    }
    k->next = slot + 1;
  }
}

// Asked once an owner is known to be inactive, to tell a pause from an end. For a top-level group,
// an inactive root counts as an end. A group element that is merely waiting or still within its
// life does not, so the elements below it can come back.
bool GroupOwnerDead(const FxGroupNode* g, void* owner) {
  if (!g->nested) return true;
  const auto* e = static_cast<const FxGroupElement*>(owner);
  return !e || e->dead || (e->age > e->life && !e->hold && !e->loop);
}

void GroupEmit(void* node, const std::uint8_t*, FxUpdateContext* c) {
  auto* g = static_cast<FxGroupNode*>(node);
  if (g->finished || c->paused) return;
  // The live counts are rebuilt from zero on each run, so elements that ended since the last frame
  // need no decrement.
  g->live_elements = 0;
  const bool key = FxKeyMode(g->record, kFxGroupFields);
  const bool duration_mode = FxRecU32(g->record, kFxChildrenDurationMode) == 1;
  for (std::uint32_t i = 0; i < g->live_copies; ++i) {
    FxEmitterCopy& k = g->copies[i];
    k.live = 0;
    // The stop mark stays on the copy after the context's stop flag is gone; FxResumeNode clears
    // it.
    if (c->stop) k.stop = 1;
    if (!FxOwnerActive(k.owner, g->nested)) {
      const bool dead = GroupOwnerDead(g, k.owner);
      // While the owner is inactive the elements are hidden and do not age. They are marked dead,
      // and so lost until their slot is spawned again, if the owner has ended.
      ForWindow(k, [&](std::int32_t s) {
        g->elements[s].alive = 0;
        if (dead) g->elements[s].dead = 1;
      });
      continue;
    }
    float offset = FxOwnerOffset(k.owner, g->nested);
    // A negative start delay is the wait left, in ticks of 0.0001. With a step of 1.0 and a delay
    // of -2500 the offset grows by 0.25 and the copy runs for 0.75; at -12000 the copy sits out
    // this frame. The delay is only read here, because GroupUpdate advances it, and doing so in
    // both places would count the frame twice.
    if (k.start_delay < 0) {
      offset += float(-k.start_delay) * 0.0001f;
      if (c->time_step <= offset) continue;
    }
    const float keep = c->time_step;
    // Firing, spawning and placement evaluation all read the step from the context, so it is
    // shortened for this copy and put back below. The skips above come before the change and thus
    // need no restore.
    c->time_step = keep - offset;
    if (key) {
      FxFireEmissionKeys(&k, c, g->blob, g->blob_size, g->record, kFxGroupFields, g, &GroupSpawn);
    } else {
      FxFireEmissionInterval(&k, c, g->record, kFxGroupFields, &g->random, g, &GroupSpawn);
    }
    const std::int32_t ticks = FxTicks(c->time_step);
    ForWindow(k, [&](std::int32_t s) {
      FxGroupElement& e = g->elements[s];
      const bool unborn = e.age <= 0;
      Age(&e.age, e.life, e.hold, e.loop, ticks);
      const bool active = Active(e.age, e.life, e.hold, e.loop);
      // True for the one frame in which the element passes from unborn to active. GroupUpdate
      // hands it to the update program as the start flag.
      e.first_frame = unborn && active;
      if (active && !e.dead) {
        e.alive = 1;
        e.time_offset = offset;
        c->results[kFxResultKindA] += 1;
        g->live_elements += 1;
        k.live += 1;
      } else {
        e.alive = 0;
        // Death is sticky: a dead element stays out until GroupSpawn reuses its slot. When the
        // children set the duration, age alone does not kill an element.
        if (!duration_mode) e.dead = (!e.hold && !e.loop && e.age > e.life) || e.dead;
      }
    });
    c->time_step = keep;
  }
  // The children come last because their copies ask whether their owner, an element of this group,
  // is active, and that was settled in the loop above.
  EmitAll(g->children, c);
}

bool GroupFinished(FxGroupNode* g) {
  if (g->finished) return true;
  // Without a node below it (modifiers only) a group has nothing to play.
  if (!g->children) return true;
  const std::uint8_t* r = g->record;
  // In this mode the elements hold, so their ages say nothing about the end. The group is over
  // when no copy will emit again and all children are finished.
  if (FxRecU32(r, kFxChildrenDurationMode) == 1) {
    for (std::uint32_t i = 0; i < g->live_copies; ++i)
      if (!FxCopyDone(g->copies[i], r, kFxGroupFields)) return false;
    return FinishedAll(g->children);
  }
  // GroupEmit sets the stop mark on every live copy together, so the first one speaks for all.
  // Likewise element 0 speaks for hold and loop, which all elements take from the same record.
  // Held or looping elements do not run out by themselves, so after a stop the children decide.
  if (g->copy_count && g->copies[0].stop) {
    if (g->live_elements == 0) return true;
    if (g->element_total && (g->elements[0].hold || g->elements[0].loop)) return FinishedAll(g->children);
  }
  // Summed in 64 bits so that several large 32-bit counts cannot wrap to 0. The total must be
  // above zero at the end, or a group still waiting for its first element would count as finished.
  std::uint64_t spawned = 0;
  for (std::uint32_t i = 0; i < g->live_copies; ++i) {
    const FxEmitterCopy& k = g->copies[i];
    spawned += k.spawned;
    bool busy = false;
    ForWindow(k, [&](std::int32_t s) {
      const FxGroupElement& e = g->elements[s];
      // An unborn element, or one hidden by an inactive owner, still has age <= life and keeps the
      // group going. A held or looping element does so until the copy is stopped.
      if (!e.dead && (e.hold || e.loop || e.age <= e.life)) busy = true;
    });
    if (busy) return false;
  }
  return spawned > 0 && g->live_elements == 0;
}

void GroupUpdate(void* node, const std::uint8_t*, FxUpdateContext* c) {
  auto* g = static_cast<FxGroupNode*>(node);
  if (g->finished) return;
  for (std::uint32_t i = 0; i < g->live_copies; ++i) {
    FxEmitterCopy& k = g->copies[i];
    if (!FxOwnerActive(k.owner, g->nested)) continue;
    float step = c->time_step - FxOwnerOffset(k.owner, g->nested);
    if (k.start_delay < 0) {
      // The delay is advanced for good here. From -2500 a step of 1.0 leads to 7500, so the copy
      // has 0.75 of the frame left; being no longer negative, the delay is skipped from the next
      // frame on.
      k.start_delay += FxTicks(step);
      if (k.start_delay < 0) continue;
      step = float(k.start_delay) * 0.0001f;
    }
    const FxParentTransformBlock* owner = FxOwnerPlacement(k.owner, g->nested);
    const float* colour = g->nested ? static_cast<const FxGroupElement*>(k.owner)->block.colour : kWhite;
    float scratch[9];
    // The result may lie in the local scratch array, so it must not be used beyond this pass of
    // the loop.
    const float* basis = g->matrix(scratch, c->size_factor, owner->scale, owner->rotation, owner->basis);
    const float keep = c->time_step;
    c->time_step = step;
    // The step is held in two places, the context and the frame block that the element context
    // points to. Both are set for this copy and restored after its window.
    c->frame.frame_time = step;
    ForWindow(k, [&](std::int32_t s) {
      FxGroupElement& e = g->elements[s];
      if (!e.alive) return;
      FxElementContext x;
      // Built anew for each element, so nothing an update program leaves in the context reaches
      // the next element.
      FillElementContext(&x, c, g->blob, g->record, &g->random);
      x.head.stream = e.stream;
      x.head.modifiers = FxModifierCursorAt(g->blob, g->record);
      x.head.variance_seed = static_cast<std::uint32_t>(s);
      x.frame_time = step;
      // Points at the life with the age behind it. FxEvalParentPlacement passes a two-entry array
      // of life and age for the same field, so these two members must stay adjacent and in this
      // order. The same holds for the draw elements.
      x.element_time = &e.life;
      x.normalised_age = float(e.age) / float(e.life);
      x.start = e.first_frame;
      x.parent_translate = owner->translate;
      x.parent_rotation = owner->rotation;
      x.parent_scale = owner->scale;
      x.parent_basis = basis;
      FxKindAStartColour(&x);
      if (e.stream) FxRunUpdateProgram(g->programs[kFxUpdateProgram], &x);
      FxKindAParentBlock out;
      FxKindAFinishUpdate(&out, x, colour);
      std::memcpy(e.block.transform.scale, out.scale, sizeof out.scale);
      std::memcpy(e.block.transform.rotation, out.rotation, sizeof out.rotation);
      std::memcpy(e.block.transform.translate, out.translate, sizeof out.translate);
      std::memcpy(e.block.transform.basis, out.basis, sizeof out.basis);
      std::memcpy(e.block.colour, out.colour, sizeof out.colour);
    });
    c->time_step = keep;
    c->frame.frame_time = keep;
  }
  // The children read the element blocks written above as their parent placement and colour, so
  // they update afterwards. The finished test follows them in turn, since it may ask whether they
  // are finished.
  UpdateAll(g->children, c);
  g->finished = GroupFinished(g) ? 1 : 0;
}

void GroupDraw(void* node, const std::uint8_t*, FxRecordContext* r) {
  auto* g = static_cast<FxGroupNode*>(node);
  if (!g->finished) DrawAll(g->children, r);
}
void GroupCollect(void* node, const std::uint8_t*, FxRecordContext* r) {
  auto* g = static_cast<FxGroupNode*>(node);
  if (!g->finished) CollectAll(g->children, r);
}
// The template argument only selects the seed counter family. Restarting drops all copies without
// starting new ones: the group plays again once FxAttachNode gives it an owner, which also clears
// its finished flag.
template <bool kNested>
void GroupRestart(void* node, const std::uint8_t*) {
  auto* g = static_cast<FxGroupNode*>(node);
  if (!g->children) return;
  g->random.Seed(FxNextSeed(g->record, kFxGroupFields, kFxTypeGroup, kNested));
  g->live_copies = g->live_elements = g->next_copy = 0;
  RestartAll(g->children);
}
bool GroupIsFinished(void* node, const std::uint8_t*) { return GroupFinished(static_cast<FxGroupNode*>(node)); }

// Draw nodes.

bool Enabled(const FxDrawNodeCore* n) { return n->draw.record && n->kind && n->draw.record[n->kind->fields.enable]; }

void DrawSpawn(void* node, FxEmitterCopy* k, FxUpdateContext* c, std::uint32_t count) {
  auto* n = static_cast<FxDrawNodeCore*>(node);
  if (!n || !k || count < 1) return;
  const FxEmissionFields& f = n->kind->fields;
  const std::uint8_t* record = n->draw.record;
  n->random.Next();
  FxParentTransformBlock p;
  BirthPlacement(&p, n->identity_placement, n->nested, k->owner, c);
  const std::int32_t range = k->end - k->first;
  if (range <= 0) return;
  for (std::uint32_t m = 0; m < count; ++m) {
    const std::int32_t i = k->first + static_cast<std::int32_t>(k->spawned % static_cast<std::uint32_t>(range));
    FxElementRecord& e = n->draw.elements[i];
    e.loop = record[f.element_loop];
    // Draw elements do not hold; they leave at the end of their life unless they loop.
    e.hold = 0;
    e.life = FxDrawLife(record, f, &n->random);
    // A negative age places the birth inside the frame. If c->time_step is 0.25 at this call the
    // age is -2500; when DrawUpdate then ages by 0.75, 5000 ticks remain, the time since that
    // birth.
    e.age = static_cast<std::int32_t>(double(-c->time_step) * 10000.0);
    // The index is taken and the counter advanced even for an element without a stream, so slot
    // choice does not depend on whether a birth program runs.
    const std::uint32_t index = k->spawned++;
    if (e.stream) {
      FxBirthContext b = BirthContext(n->draw.blob, record, e.stream, static_cast<std::uint32_t>(i), &n->random, p,
                                      n->model, n->modifier_models, n->modifier_model_count, index);
      FxRunBirthProgram(n->draw.programs[kFxBirthProgram], &b);
    }
    k->next = i + 1;
  }
}

void DrawEmit(void* node, const std::uint8_t*, FxUpdateContext* c) {
  auto* n = static_cast<FxDrawNodeCore*>(node);
  if (n->draw.finished || !Enabled(n) || c->paused) return;
  const FxEmissionFields& f = n->kind->fields;
  const bool key = FxKeyMode(n->draw.record, f);
  for (std::int32_t i = 0; i < n->draw.slots_in_use; ++i) {
    FxEmitterCopy& k = n->copies[i];
    if (c->stop) k.stop = 1;
    if (!FxOwnerActive(k.owner, n->nested)) continue;
    float step = c->time_step - FxOwnerOffset(k.owner, n->nested);
    if (k.start_delay < 0) {
      // Computed in a local, because DrawUpdate adds the same ticks to the stored delay later.
      // Storing the sum here would end the delay too early.
      const std::int32_t d = k.start_delay + FxTicks(step);
      if (d < 0) continue;
      step = float(d) * 0.0001f;
    }
    const float keep = c->time_step;
    c->time_step = step;
    if (key) {
      FxFireEmissionKeys(&k, c, n->draw.blob, n->blob_size, n->draw.record, f, n, &DrawSpawn);
    } else {
      FxFireEmissionInterval(&k, c, n->draw.record, f, &n->random, n, &DrawSpawn);
    }
    c->time_step = keep;
  }
}

bool DrawFinished(FxDrawNodeCore* n) {
  if (!Enabled(n)) return true;
  // A node that has had no owner since its restart is waiting, not finished. This keeps a parent
  // that asks its children from ending before its first element has attached them.
  if (n->draw.slots_in_use == 0) return false;
  if (n->draw.finished) return true;
  for (std::int32_t i = 0; i < n->draw.slots_in_use; ++i)
    if (!FxCopyDone(n->copies[i], n->draw.record, n->kind->fields)) return false;
  return n->draw.live_count == 0;
}

void DrawUpdate(void* node, const std::uint8_t*, FxUpdateContext* c) {
  auto* n = static_cast<FxDrawNodeCore*>(node);
  if (n->draw.finished || !Enabled(n)) return;
  FxDrawNode& d = n->draw;
  // The list of live elements is rebuilt from the start. It is packed, and the entries of one slot
  // follow each other, with slot.live telling how many there are; the kind's draw code gets both
  // through the node.
  d.live_count = 0;
  std::uint32_t cursor = 0;
  // One context serves all elements of the node, unlike in GroupUpdate, so every field that
  // differs between slots or elements has to be written again in the loops below.
  FxElementContext x;
  FillElementContext(&x, c, d.blob, d.record, &n->random);
  const FxModifierCursor modifiers = FxModifierCursorAt(d.blob, d.record);
  for (std::int32_t i = 0; i < d.slots_in_use; ++i) {
    FxEmitterCopy& k = n->copies[i];
    FxParentSlot& slot = d.slots[i];
    k.live = 0;
    slot.live = 0;
    // Set even for a slot that is skipped just below, so it is current whenever the slot has an
    // owner. A nested node points at the element's block, which holds the colour beside the
    // transform; a top-level node points at the bare placement.
    slot.parent = n->nested ? static_cast<const void*>(&static_cast<FxGroupElement*>(k.owner)->block)
                            : static_cast<const void*>(FxOwnerPlacement(k.owner, false));
    if (!FxOwnerActive(k.owner, n->nested)) continue;
    float f = c->time_step - FxOwnerOffset(k.owner, n->nested);
    if (k.start_delay < 0) {
      k.start_delay += FxTicks(f);
      if (k.start_delay < 0) continue;
      f = float(k.start_delay) * 0.0001f;
    }
    const FxParentTransformBlock* owner = FxOwnerPlacement(k.owner, n->nested);
    float scratch[9];
    const float* basis = d.parent_basis(scratch, c->size_factor, owner->scale, owner->rotation, owner->basis);
    x.parent_translate = owner->translate;
    x.parent_rotation = owner->rotation;
    x.parent_scale = owner->scale;
    x.parent_basis = basis;
    // The context already holds this slot's parent placement and basis. The call does not depend
    // on any element being alive.
    if (n->kind->advance_slot) n->kind->advance_slot(&d, static_cast<std::uint32_t>(i), &x, f);
    const std::int32_t ticks = FxTicks(f);
    ForWindow(k, [&](std::int32_t s) {
      FxElementRecord& e = d.elements[s];
      const bool newborn = e.age <= 0;
      // For an age of -2500 this is -0.25, so with f at 0.75 the element's first step is 0.5 long.
      // Elements born at different moments of one frame thus move by different amounts and do not
      // bunch up at the emitter.
      const float birth_offset = newborn ? float(e.age) * 0.0001f : 0.0f;
      Age(&e.age, e.life, e.hold, e.loop, ticks);
      // Leaves the callback for this element alone. Expired and still unborn elements do not enter
      // the live list.
      if (!Active(e.age, e.life, e.hold, e.loop)) return;
      x.head.stream = e.stream;
      x.head.cursor = 0;
      x.head.modifiers = modifiers;
      x.head.variance_seed = static_cast<std::uint32_t>(s);
      x.frame_time = f + birth_offset;
      c->frame.frame_time = x.frame_time;
      x.element_time = &e.life;
      x.normalised_age = float(e.age) / float(e.life);
      x.start = newborn ? 1 : 0;
      if (e.stream) FxRunUpdateProgram(d.programs[kFxUpdateProgram], &x);
      // Kept with the element because DrawCollect needs it for the depth key after this context is
      // gone.
      std::memcpy(e.position, x.element_position, sizeof e.position);
      d.live[cursor++] = s;
      k.live += 1;
      d.live_count += 1;
    });
    c->frame.frame_time = c->time_step;
    slot.live = k.live;
  }
  c->results[n->kind->result_word] += d.live_count;
  // Must come after the loop, since the test relies on the final live count.
  d.finished = DrawFinished(n) ? 1 : 0;
}

void DrawRecord(void* node, const std::uint8_t*, FxRecordContext* r) {
  auto* n = static_cast<FxDrawNodeCore*>(node);
  if (n->draw.finished || !Enabled(n) || !r->pass.commands || n->draw.live_count == 0 || !n->draw.loop) return;
  n->draw.loop(&r->pass, &n->draw);
}

// The callback stored in the sort entries. Its untyped node pointer must be the FxDrawNodeCore
// that DrawCollect put there.
void DrawOneElement(void* record_context, void* node) {
  auto* r = static_cast<FxRecordContext*>(record_context);
  auto* n = static_cast<FxDrawNodeCore*>(node);
  if (n->draw.loop) n->draw.loop(&r->pass, &n->draw);
}

void DrawCollect(void* node, const std::uint8_t*, FxRecordContext* r) {
  auto* n = static_cast<FxDrawNodeCore*>(node);
  if (n->draw.finished || !Enabled(n)) return;
  const float layer = FxRecF32(n->draw.record, n->kind->sort_layer);
  if (n->kind->whole_node_entry) {
    // When the sort list is full, further entries are left out without any report; the same bound
    // ends the loop below.
    if (n->draw.live_count && r->sort_cursor < r->sort_end)
      *r->sort_cursor++ = FxSortEntry{&DrawOneElement, n, 0.0f, layer, 0};
    return;
  }
  for (std::uint32_t i = 0; i < n->draw.live_count && r->sort_cursor < r->sort_end; ++i) {
    const std::int32_t e = n->draw.live[i];
    // Uses the position stored by the last update. Without a view all depths are 0, so depth no
    // longer separates the elements.
    const float depth = r->pass.view ? FxViewDepthKey(r->pass.view, n->draw.elements[e].position) : 0.0f;
    *r->sort_cursor++ = FxSortEntry{&DrawOneElement, n, depth, layer, static_cast<std::uint32_t>(e)};
  }
}

template <bool kNested>
void DrawRestart(void* node, const std::uint8_t*) {
  auto* n = static_cast<FxDrawNodeCore*>(node);
  if (!n->draw.record || !n->kind) return;
  n->draw.slots_in_use = 0;
  n->next_copy = 0;
  n->draw.live_count = 0;
  n->random.Seed(FxNextSeed(n->draw.record, n->kind->fields, n->kind->type, kNested));
}
bool DrawIsFinished(void* node, const std::uint8_t*) { return DrawFinished(static_cast<FxDrawNodeCore*>(node)); }

// Type 5.

void Type5Update(void* node, const std::uint8_t* record, FxUpdateContext* c) {
  auto* t = static_cast<FxType5Node*>(node);
  if (t->finished || t->disabled) return;
  // Without an owner the values set by Type5Restart stay: identity matrix, white and scale 0. The
  // matrix uses the x scale for all three axes, so a non-uniform placement is drawn with a uniform
  // scale.
  if (t->owner) {
    const FxParentTransformBlock* p = FxOwnerPlacement(t->owner, t->nested);
    const float s = p->scale[0];
    float r[9];
    FxQuaternionToMatrix(r, p->rotation);
    // The placement's scaled rotation rows, then its translation.
    const float m[16] = {s * r[0],        s * r[1],        s * r[2],        0,  //
                         s * r[3],        s * r[4],        s * r[5],        0,  //
                         s * r[6],        s * r[7],        s * r[8],        0,  //
                         p->translate[0], p->translate[1], p->translate[2], 1};
    std::memcpy(t->draw.world, m, sizeof m);
    t->draw.scale = s;
    const float* colour = t->nested ? static_cast<const FxGroupElement*>(t->owner)->block.colour : kWhite;
    std::memcpy(t->draw.colour, colour, sizeof t->draw.colour);
  }
  t->updated = 1;
  t->since_draw += c->time_step;
  // Tested before the step is taken off, so the node gets one more update after its time runs out.
  // With 1 remaining and steps of 2, the first update leaves -1 and the second sets the flag.
  t->finished = (!record[kType5Endless] && t->remaining < 0.0f) ? 1 : 0;
  t->remaining -= c->time_step;
}

void Type5Record(void* node, const std::uint8_t* record, FxRecordContext* r) {
  auto* t = static_cast<FxType5Node*>(node);
  if (t->disabled || !t->request_result || t->finished || !record[kType5DrawEnable] || !r->pass.commands ||
      r->pass.commands >= r->pass.commands_end)
    return;
  // The request below carries the address of t->draw, so this block has to keep its values until
  // the request has been carried out.
  t->draw.gpu_pass = *t->request_result;
  t->draw.time = t->since_draw;
  t->draw.updated = t->updated;
  t->draw.restarted = t->restarted;
  *r->pass.commands++ = FxDrawRequest{kFxRequestGpuElements, FxRecU32(record, kType5Word), &t->draw, 0, 0.0f, 0, 1};
  // Time adds up over updates that led to no request: three updates of 1.0 give the next request a
  // time of 3.0. The sum and both marks are cleared once a request has been written, so each is
  // reported one time.
  t->since_draw = 0.0f;
  t->updated = 0;
  t->restarted = 0;
}

std::uint32_t Type5Lifetime(const std::uint8_t* r) {
  // Summed wide: a wrapped sum would end the node early.
  const std::uint64_t sum = std::uint64_t{FxRecU32(r, 152)} + FxRecU32(r, 156) + FxRecU32(r, 160) + FxRecU32(r, 164) +
                            FxRecU32(r, 176);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, 0xFFFFFFFFu));
}

void Type5Restart(void* node, const std::uint8_t* record) {
  auto* t = static_cast<FxType5Node*>(node);
  if (t->disabled) return;
  t->finished = 0;
  t->updated = 0;
  t->restarted = 1;
  t->since_draw = 0.0f;
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(t->draw.world, identity, sizeof identity);
  std::memcpy(t->draw.colour, kWhite, sizeof kWhite);
  t->draw.scale = 0.0f;
  // The old owner is dropped, so the node stays at the identity placement until FxAttachNode names
  // a new one. The restarted mark waits for the next request.
  t->owner = nullptr;
  t->remaining = float(Type5Lifetime(record));
}
bool Type5Finished(void* node, const std::uint8_t* record) {
  const auto* t = static_cast<const FxType5Node*>(node);
  return t->disabled || (!record[kType5Endless] && t->remaining < 0.0f);
}

// Nested effects.

void NestedEmit(void* node, const std::uint8_t*, FxUpdateContext* c) {
  auto* n = static_cast<FxNestedEffectNode*>(node);
  if (!n->finished) EmitAll(n->children, c);
}
bool NestedFinished(void* node, const std::uint8_t*) {
  auto* n = static_cast<FxNestedEffectNode*>(node);
  return n->finished || !n->children || FinishedAll(n->children);
}
void NestedUpdate(void* node, const std::uint8_t* record, FxUpdateContext* c) {
  auto* n = static_cast<FxNestedEffectNode*>(node);
  if (n->finished) return;
  UpdateAll(n->children, c);
  n->finished = NestedFinished(n, record) ? 1 : 0;
}
template <bool kCollect>
void NestedRecord(void* node, const std::uint8_t* record, FxRecordContext* r) {
  auto* n = static_cast<FxNestedEffectNode*>(node);
  if (n->finished || !n->children || !record[kNestedDrawEnable]) return;
  // The children are recorded against the nested effect's own level. The outer level is put back
  // afterwards, because the nodes that follow in the parent's list share this context.
  FxReferenceLevel* keep = r->level;
  r->level = n->level;
  if (kCollect) {
    CollectAll(n->children, r);
  } else {
    DrawAll(n->children, r);
  }
  r->level = keep;
}
void NestedRestart(void* node, const std::uint8_t*) {
  auto* n = static_cast<FxNestedEffectNode*>(node);
  if (!n->children) return;
  n->finished = 0;
  RestartAll(n->children);
}

void NoUpdate(void*, const std::uint8_t*, FxUpdateContext*) {}
void NoRecord(void*, const std::uint8_t*, FxRecordContext*) {}

// The top and nested tables differ in the restart entry alone, which selects the seed counter. The
// other operations read the nested flag from the node itself.
constexpr FxNodeOps kGroupTop{&GroupEmit,    &GroupUpdate,         &GroupDraw,
                              &GroupCollect, &GroupRestart<false>, &GroupIsFinished};
constexpr FxNodeOps kGroupNested{&GroupEmit,    &GroupUpdate,        &GroupDraw,
                                 &GroupCollect, &GroupRestart<true>, &GroupIsFinished};
constexpr FxNodeOps kDrawTop{&DrawEmit, &DrawUpdate, &DrawRecord, &DrawCollect, &DrawRestart<false>, &DrawIsFinished};
constexpr FxNodeOps kDrawNested{&DrawEmit, &DrawUpdate, &DrawRecord, &DrawCollect, &DrawRestart<true>, &DrawIsFinished};
constexpr FxNodeOps kType5{&NoUpdate, &Type5Update, &Type5Record, &NoRecord, &Type5Restart, &Type5Finished};
constexpr FxNodeOps kNested{&NestedEmit,         &NestedUpdate,  &NestedRecord<false>,
                            &NestedRecord<true>, &NestedRestart, &NestedFinished};

}  // namespace

// Returns null for an unknown type. Such a node must not be put in a list, since the walks use the
// ops without a test.
const FxNodeOps* FxBindNodeOps(std::uint32_t type, bool nested) {
  switch (type) {
    case kFxTypeGroup: return nested ? &kGroupNested : &kGroupTop;
    case kFxTypeKindC:
    case kFxTypeKindB:
    case kFxTypeKindD:
    case kFxTypeKindG:
    case kFxTypeKindE: return nested ? &kDrawNested : &kDrawTop;
    case kFxTypeGpuElements: return &kType5;
    case kFxTypeNested: return &kNested;
    default: return nullptr;
  }
}

std::uint32_t FxNextSeed(const std::uint8_t* record, const FxEmissionFields& f, std::uint32_t type, bool nested) {
  if (FxRecU32(record, f.fixed_seed_flag)) return FxRecU32(record, f.fixed_seed);
  // Incremented before use, so the first seed after a reset is 356714788. The mask keeps the index
  // inside the eight rows. A record with a fixed seed returns above and leaves the counter as it
  // was.
  return ++g_counters[type & 7][nested ? 1 : 0];
}

// Puts all counters back to the same start, so nodes built and restarted in the same order get the
// same seeds again.
void FxResetSeedCounters() {
  for (auto& kind : g_counters) kind[0] = kind[1] = 356714787u;
}

namespace {
struct SeedInit {
  SeedInit() { FxResetSeedCounters(); }
} g_seed_init;
}  // namespace

void FxAttachNode(void* node, const std::uint8_t* record, void* owner) {
  switch (FxRecU32(record, 0)) {
    case kFxTypeGroup: {
      auto* g = static_cast<FxGroupNode*>(node);
      if (!g->children || g->copy_count == 0) return;
      g->finished = 0;
      // Copies are handed out in turn. With 3 copies the fourth owner takes copy 0 again,
      // replacing the oldest, while live_copies stays at 3.
      FxStartCopy(&g->copies[g->next_copy], g->record, kFxGroupFields, &g->random, owner);
      g->next_copy = (g->next_copy + 1) % g->copy_count;
      g->live_copies = std::min(g->live_copies + 1, g->copy_count);
      return;
    }
    // This type has no copies: it follows a single owner, and a later attach replaces the earlier
    // one.
    case kFxTypeGpuElements: static_cast<FxType5Node*>(node)->owner = owner; return;
    case kFxTypeNested: {
      auto* n = static_cast<FxNestedEffectNode*>(node);
      if (!n->children) return;
      n->finished = 0;
      // A nested effect has no copies of its own either, so the owner goes straight through to its
      // children.
      for (std::uint32_t i = 0; i < n->children->count; ++i)
        FxAttachNode(n->children->entries[i].node, n->children->entries[i].record, owner);
      return;
    }
    default: {
      auto* n = static_cast<FxDrawNodeCore*>(node);
      if (!Enabled(n) || n->draw.slot_capacity == 0) return;
      n->draw.finished = 0;
      FxStartCopy(&n->copies[n->next_copy], n->draw.record, n->kind->fields, &n->random, owner);
      n->draw.slots[n->next_copy].parent = nullptr;
      n->draw.slots[n->next_copy].live = 0;
      // Uses next_copy while it still names the slot just started, so it has to run before the
      // index moves on. The parent pointer cleared above is filled by the next DrawUpdate.
      if (n->kind->start_slot) n->kind->start_slot(&n->draw, n->next_copy, &n->random);
      n->next_copy = (n->next_copy + 1) % n->draw.slot_capacity;
      n->draw.slots_in_use = static_cast<std::int32_t>(
          std::min<std::uint32_t>(std::uint32_t(n->draw.slots_in_use) + 1, n->draw.slot_capacity));
      return;
    }
  }
}

void FxResumeNode(void* node, const std::uint8_t* record) {
  switch (FxRecU32(record, 0)) {
    case kFxTypeGroup: {
      auto* g = static_cast<FxGroupNode*>(node);
      if (!g->children) return;
      for (std::uint32_t i = 0; i < g->copy_count; ++i) g->copies[i].stop = 0;
      for (std::uint32_t i = 0; i < g->children->count; ++i)
        FxResumeNode(g->children->entries[i].node, g->children->entries[i].record);
      // GroupFinished returns at once when the flag is set, so it is cleared first to get a fresh
      // answer. The children were resumed before, since the answer may depend on them. The nested
      // and draw cases clear their flag for the same reason.
      g->finished = 0;
      g->finished = GroupFinished(g) ? 1 : 0;
      return;
    }
    case kFxTypeGpuElements: return;
    case kFxTypeNested: {
      auto* n = static_cast<FxNestedEffectNode*>(node);
      if (!n->children) return;
      for (std::uint32_t i = 0; i < n->children->count; ++i)
        FxResumeNode(n->children->entries[i].node, n->children->entries[i].record);
      n->finished = 0;
      n->finished = NestedFinished(n, record) ? 1 : 0;
      return;
    }
    default: {
      auto* n = static_cast<FxDrawNodeCore*>(node);
      if (!Enabled(n)) return;
      for (std::int32_t i = 0; i < n->draw.slots_in_use; ++i) n->copies[i].stop = 0;
      n->draw.finished = 0;
      // With no slot in use the node simply stays unfinished, ready for an owner.
      if (n->draw.slots_in_use) n->draw.finished = DrawFinished(n) ? 1 : 0;
      return;
    }
  }
}

std::uint32_t FxNodeMaxBytes(void* node, const std::uint8_t* record) {
  switch (FxRecU32(record, 0)) {
    case kFxTypeGroup:
    case kFxTypeNested: {
      FxNodeList* l = FxRecU32(record, 0) == kFxTypeGroup ? static_cast<FxGroupNode*>(node)->children
                                                          : static_cast<FxNestedEffectNode*>(node)->children;
      std::uint32_t sum = 0;
      if (l)
        for (std::uint32_t i = 0; i < l->count; ++i) sum += FxNodeMaxBytes(l->entries[i].node, l->entries[i].record);
      return sum;
    }
    case kFxTypeGpuElements: return 0;
    default: {
      auto* n = static_cast<FxDrawNodeCore*>(node);
      if (!Enabled(n)) return 0;
      // Sized for every slot and element in use at once, so it bounds the need of any frame.
      // FxNodeFrameBytes asks the same function with the current counts.
      return n->kind->work_size(&n->draw, n->draw.slot_capacity, n->draw.element_capacity);
    }
  }
}

std::uint32_t FxNodeFrameBytes(void* node, const std::uint8_t* record) {
  switch (FxRecU32(record, 0)) {
    case kFxTypeGroup:
    case kFxTypeNested: {
      const bool group = FxRecU32(record, 0) == kFxTypeGroup;
      if (group ? static_cast<FxGroupNode*>(node)->finished : static_cast<FxNestedEffectNode*>(node)->finished)
        return 0;
      FxNodeList* l = group ? static_cast<FxGroupNode*>(node)->children
                            : static_cast<FxNestedEffectNode*>(node)->children;
      std::uint32_t sum = 0;
      if (l)
        for (std::uint32_t i = 0; i < l->count; ++i) sum += FxNodeFrameBytes(l->entries[i].node, l->entries[i].record);
      return sum;
    }
    case kFxTypeGpuElements: return 0;
    default: {
      auto* n = static_cast<FxDrawNodeCore*>(node);
      if (!Enabled(n)) return 0;
      std::uint32_t copies = 0;
      // Adds 1 for each slot that has at least one live element. These counts come from
      // DrawUpdate, so the result fits the frame that was last updated.
      for (std::int32_t i = 0; i < n->draw.slots_in_use; ++i) copies += n->draw.slots[i].live > 0;
      return n->kind->work_size(&n->draw, copies, n->draw.live_count);
    }
  }
}

void FxEvalParentPlacement(FxParentTransformBlock* out, const FxGroupElement* e, FxUpdateContext* c) {
  // Leaves out untouched, so the caller must have given it a usable value; BirthPlacement and the
  // recursion below both start from identity.
  if (!e || !e->owner) return;
  FxGroupNode* g = e->owner;
  FxParentTransformBlock grand = kFxIdentityPlacement;
  // Climbs the chain of owners first, so that each level is evaluated within its parent's
  // placement. It ends at a top-level group, whose elements have the root as parent or none.
  if (g->nested) {
    FxEvalParentPlacement(&grand, static_cast<const FxGroupElement*>(e->parent), c);
  } else if (e->parent) {
    grand = static_cast<const FxTreeRoot*>(e->parent)->placement;
  }
  // Without a scratch stream, an element stream or an update program there is nothing to evaluate,
  // and the stored transform serves instead.
  if (!g->scratch || !e->stream || !g->programs[kFxUpdateProgram]) {
    *out = e->block.transform;
    return;
  }
  // The update program writes to the stream it is given, so it runs on a copy. The element's own
  // state is thus not advanced a second time within the frame.
  std::memcpy(g->scratch, e->stream, g->state_bytes);
  float basis[9];
  FxQuaternionToMatrix(basis, grand.rotation);
  // Each row of the rotation matrix is multiplied by the scale of its axis, giving the parent's
  // scaled axes.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) basis[row * 3 + col] *= grand.scale[row];
  // A local pair of life and age that advances and wraps by the same rule as Age, leaving the
  // element's own age alone. With life 100, age 90 and 30 ticks, a looping element is evaluated at
  // 20.
  std::int32_t time[2] = {e->life, e->age};
  if (time[1] <= time[0]) time[1] += FxTicks(c->time_step);
  if (e->loop && time[0] > 0 && time[1] > time[0]) time[1] = (time[1] - 1) % time[0] + 1;
  FxElementContext x;
  FillElementContext(&x, c, g->blob, g->record, &g->random);
  x.head.stream = g->scratch;
  x.head.modifiers = FxModifierCursorAt(g->blob, g->record);
  x.head.variance_seed = static_cast<std::uint32_t>(e - g->elements);
  x.frame_time = c->time_step;
  x.element_time = time;
  // Unlike in GroupUpdate, the element need not be alive here, so a life of 0 has to be caught
  // before the division.
  x.normalised_age = time[0] ? float(time[1]) / float(time[0]) : 0.0f;
  x.start = e->first_frame;
  x.parent_translate = grand.translate;
  x.parent_rotation = grand.rotation;
  x.parent_scale = grand.scale;
  x.parent_basis = basis;
  FxKindAStartColour(&x);
  FxRunUpdateProgram(g->programs[kFxUpdateProgram], &x);
  std::memcpy(out->translate, x.element_position, sizeof out->translate);
  std::memcpy(out->rotation, x.element_rotation, sizeof out->rotation);
  std::memcpy(out->scale, x.element_scale, sizeof out->scale);
  std::memcpy(out->basis, x.element_basis, sizeof out->basis);
}
