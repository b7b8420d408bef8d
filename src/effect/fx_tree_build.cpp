// Counting and creation of the node objects. Both passes describe each node
// with one layout (NodeLayout below), so the bytes the counting pass reserves
// are the bytes creation takes, take by take, each rounded up to 8.
#include <cstring>
#include <new>

#include "base/log.h"
#include "effect/fx_data.h"
#include "effect/fx_gpu_pass.h"
#include "effect/fx_tree.h"
#include "effect/fx_tree_kinds.h"
#include "effect/nodes/fx_draw_node.h"
#include "effect/nodes/fx_kind_a.h"

namespace {

// The most elements one node may hold (copies times capacity).
std::uint32_t g_element_limit = kFxDefaultNodeElementLimit;

constexpr const char* kTag = "effect";
// A byte offset into the child record, not a mode value: the word read there must equal 4 for the
// child to count as a modifier model.
constexpr std::uint32_t kModifierModelMode = 100;
constexpr std::uint32_t kModelNameSlot = 48;
constexpr std::uint32_t kModifierModelType = 15;

std::size_t W(std::size_t n) { return FxWorkBytes(n); }

std::uint32_t ChildCount(const FxBuildContext*, const std::uint8_t* record) { return FxRecU32(record, 0x10); }
// Child offsets are relative to the blob in the context, so the record must lie in that blob.
// After a level switch, records of the outer effect must not be passed here until the scope has
// ended. A child offset of 0 means no child and gives null, which callers skip.
const std::uint8_t* Child(const FxBuildContext* b, const std::uint8_t* record, std::uint32_t i) {
  const std::uint32_t at = FxRecordChild(b->blob, b->blob_size, static_cast<std::uint32_t>(record - b->blob), i);
  return at ? b->blob + at : nullptr;
}
std::uint32_t TypeOf(const std::uint8_t* record) { return FxRecU32(record, 0); }

// Uses the same test as TakeModifierModels. This count sizes the array that function fills, so a
// change to the condition has to be made in both.
std::uint32_t ModifierModelCount(const FxBuildContext* b, const std::uint8_t* record) {
  std::uint32_t m = 0;
  for (std::uint32_t i = 0; i < ChildCount(b, record); ++i) {
    const std::uint8_t* c = Child(b, record, i);
    if (c && TypeOf(c) == kModifierModelType && FxRecU32(c, kModifierModelMode) == 4) ++m;
  }
  return m;
}

// The nested effect a type-17 record names in the build's current level, and
// the child level opened for it; false when either is missing.
struct NestedTarget {
  FxReferenceLevel* level;
};
// A build that has not entered a nested effect has no level set and falls back to the top level of
// the parse. Null means there is neither, and nested lookups then fail.
FxReferenceLevel* CurrentLevel(const FxBuildContext* b) {
  return b->level ? b->level : (b->parse ? &b->parse->top : nullptr);
}
bool FindNested(const FxBuildContext* b, const std::uint8_t* record, NestedTarget* out) {
  out->level = nullptr;
  FxReferenceLevel* level = CurrentLevel(b);
  if (!level || !level->nested || !level->children) return false;
  // The nested effect's name is 8-bit in every file; the name table it is
  // looked up in hashes characters, so both widths give one key.
  const std::uint8_t* name = FxRecordName(b, record, kFxNestedEffectNameSlot);
  if (!name || name[0] == 0) return false;
  const std::uint32_t key = FxHashName(name, 1);
  // The nested items and the level's children are parallel arrays: item i of one belongs to child
  // i of the other.
  for (std::uint32_t i = 0; i < level->nested->count; ++i) {
    if (level->nested->items[i].key != key) continue;
    const auto* payload = static_cast<const FxDataPayload*>(level->nested->items[i].payload);
    // The first item with a matching key decides. If it has no data the lookup ends here instead
    // of trying later items.
    if (!payload->data) return false;
    FxReferenceLevel* child = &level->children[i];
    // The child level must have been opened on the very data the item now holds. A level left on
    // other data, or not opened, counts as not found.
    if (child->blob != payload->data || !child->blob) return false;
    out->level = child;
    return true;
  }
  return false;
}

// Switches the build to a nested level and back.
struct LevelScope {
  // The old values are saved by the initialisers before the body overwrites them. Only the level,
  // the blob and its size are switched. The node index, copy count, duration limit and totals
  // carry on through the nested effect, since both effects share one byte table and one work
  // block.
  LevelScope(FxBuildContext* b, FxReferenceLevel* level)
      : b_(b), level_(b->level), blob_(b->blob), size_(b->blob_size) {
    b->level = level;
    b->blob = static_cast<const std::uint8_t*>(level->blob);
    b->blob_size = level->size;
  }
  ~LevelScope() {
    b_->level = level_;
    b_->blob = blob_;
    b_->blob_size = size_;
  }
  const std::uint8_t* Root() const { return b_->blob + FxEffectRootOffset(b_->blob, b_->blob_size); }
  FxBuildContext* b_;
  FxReferenceLevel* level_;
  const std::uint8_t* blob_;
  std::uint32_t size_;
};

// A walk over the node records below a node (its extent, its duration)
// visits them one step at a time, through nested effects too. No playable
// effect holds more node records than the node byte table, so a walk that
// would visit more refuses the effect at once: fan-outs of nested records
// cannot make counting cost work exponential in the nesting depth. Once the
// effect is refused, every later walk stops at its first step.
struct Walk {
  FxBuildContext* b;
  std::uint32_t steps = 0;

  bool Step() {
    if (b->refused) return false;
    // With a table of N entries at most N - 1 steps succeed, because entry 0 belongs to the
    // instance root and is not available to node records.
    if (++steps < kFxNodeByteTableSize) return true;
    LOG_ERROR(kTag, "effect has more than %u node records", kFxNodeByteTableSize - 1);
    b->refused = 1;
    return false;
  }
};

// Declared ahead because it and ExtentOf call each other: one walks a child list, the other
// decides whose child list a record stands for.
std::uint32_t SubtreeOf(Walk& w, const std::uint8_t* record);

// Node records a node stands for beyond itself: its child list, or for a
// type-17 record the nested effect's root children when that effect is found.
std::uint32_t ExtentOf(Walk& w, const std::uint8_t* record) {
  if (TypeOf(record) != kFxTypeNested) return SubtreeOf(w, record);
  NestedTarget t;
  if (!FindNested(w.b, record, &t)) return 0;
  LevelScope scope(w.b, t.level);
  return SubtreeOf(w, scope.Root());
}

// Counts depth first. A group holding a draw record and another group with three draw records
// gives 1 + (1 + 3) = 5. Records that are not nodes are skipped without looking below them. When
// the walk is refused the count is partial, which does no harm because the refusal flag stops the
// index from being used further.
std::uint32_t SubtreeOf(Walk& w, const std::uint8_t* record) {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < ChildCount(w.b, record); ++i) {
    const std::uint8_t* c = Child(w.b, record, i);
    if (!c || !FxIsNodeType(TypeOf(c))) continue;
    if (!w.Step()) return n;
    n += 1 + ExtentOf(w, c);
  }
  return n;
}

// Each call starts a new walk with its own step budget. The result is how many table indexes lie
// between a node and its next sibling, so both passes can jump over a disabled subtree and still
// agree on every later index.
std::uint32_t Extent(FxBuildContext* b, const std::uint8_t* record) {
  Walk w{b};
  return ExtentOf(w, record);
}

// The next index of the node byte table; false (the data refused) past its
// end or once the effect is refused.
bool TakeIndex(FxBuildContext* b, std::uint32_t* index) {
  // Counting and creation both draw their indexes here. Entry i describes the same record in both
  // passes only as long as they visit the records in the same order.
  if (b->refused) return false;
  if (b->node_index >= kFxNodeByteTableSize) {
    LOG_ERROR(kTag, "effect has more than %u node records", kFxNodeByteTableSize - 1);
    b->refused = 1;
    return false;
  }
  *index = b->node_index++;
  return true;
}

// One node's takes, in creation order.
struct NodeLayout {
  std::uint32_t node_children = 0;  // group and nested: children with a node object
  // Sum of the rounded sizes of the children's node objects, without what those children take for
  // themselves.
  std::size_t child_objects = 0;
  std::uint32_t copies = 0;
  std::uint32_t capacity = 0;
  std::uint32_t elements = 0;
  std::uint32_t state_bytes = 0;
  std::uint32_t counts[3] = {0, 0, 0};
  std::uint32_t modifier_models = 0;
  // Set only by the counting pass, from the kind's reserve call. Creation leaves it 0 and compares
  // its total with the byte table instead.
  std::uint32_t kind_bytes = 0;
  bool group = false;

  // Covers the three parts CreateList takes: the list header, the entry array and one object per
  // child. A node without node children takes none of them.
  std::size_t ListBytes() const {
    return node_children ? W(sizeof(FxNodeList)) + W(sizeof(FxNodeEntry) * node_children) + child_objects : 0;
  }
  // Each rounded term stands for one separate take in creation. Joining two arrays under one
  // rounding would change the total: three live indexes are 12 bytes and count as 16 on their own.
  // A new take in CreateGroup or CreateDraw needs its own term here.
  std::size_t OwnBytes() const {
    std::size_t n = ListBytes();
    n += W(sizeof(FxEmitterCopy) * std::size_t(copies));
    if (group) {
      n += W(sizeof(FxGroupElement) * std::size_t(elements));
    } else {
      n += W(sizeof(FxParentSlot) * std::size_t(copies));
      n += W(sizeof(std::int32_t) * std::size_t(elements));
      n += W(sizeof(FxElementRecord) * std::size_t(elements));
    }
    if (state_bytes) {
      // The element states form one block, rounded once as a whole. A group takes one more state
      // of the same size, its scratch area.
      n += W(std::size_t(state_bytes) * elements);
      if (group) n += W(state_bytes);
    }
    for (std::uint32_t c : counts) n += FxProgramBytes(c);
    n += kind_bytes;
    if (modifier_models) n += W(sizeof(void*) * modifier_models);
    return n;
  }
};

// Counts every child of a node type, including those that turn out disabled. Their objects still
// sit in the list, marked finished, so the list size does not depend on whether a child can play.
void ListChildren(FxBuildContext* b, const std::uint8_t* record, NodeLayout* l) {
  for (std::uint32_t i = 0; i < ChildCount(b, record); ++i) {
    const std::uint8_t* c = Child(b, record, i);
    if (!c || !FxIsNodeType(TypeOf(c))) continue;
    ++l->node_children;
    l->child_objects += W(FxNodeSize(TypeOf(c)));
  }
}

FxInstallCursor Cursor(const FxBuildContext* b, const std::uint8_t* record) {
  return FxMakeInstallCursor(b->blob, record, b->euler_order, b->second_flag);
}

// Declared ahead because a group may ask its children for their durations and a child may be a
// group again.
std::uint32_t GroupDurationOf(Walk& w, const std::uint8_t* record);

std::uint32_t DurationOf(Walk& w, const std::uint8_t* record) {
  FxBuildContext* b = w.b;
  const std::uint32_t type = TypeOf(record);
  if (type == kFxTypeGroup) return GroupDurationOf(w, record);
  // The two words are added in 64 bits and capped, so a sum beyond 32 bits gives the largest value
  // instead of wrapping round to a short duration.
  if (type == kFxTypeGpuElements)
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{FxRecU32(record, 164)} + FxRecU32(record, 160), 0xFFFFFFFFu));
  if (type == kFxTypeNested) {
    NestedTarget t;
    if (!FindNested(b, record, &t)) return 0;
    LevelScope scope(b, t.level);
    const std::uint8_t* root = scope.Root();
    // A nested effect lasts as long as its longest root child. Children that answer 0 leave the
    // maximum as it is, so 30, 0 and 50 give 50.
    std::uint32_t best = 0;
    for (std::uint32_t i = 0; i < ChildCount(b, root); ++i) {
      const std::uint8_t* c = Child(b, root, i);
      if (!c || !FxIsNodeType(TypeOf(c))) continue;
      if (!w.Step()) return 0;
      const std::uint32_t d = DurationOf(w, c);
      if (d > best) best = d;
    }
    return best;
  }
  const FxEmissionFields* f = FxFindEmissionFields(type);
  return f ? FxEmissionDuration(b->blob, b->blob_size, record, *f) : 0;
}

std::uint32_t GroupDurationOf(Walk& w, const std::uint8_t* record) {
  FxBuildContext* b = w.b;
  // In mode 1 the children set the duration. A single child that is unbounded, or is no node at
  // all, makes the whole group unbounded: 30 and 50 give 50, but 30, 0 and 50 give 0. In other
  // modes the group's own emission timing decides.
  if (FxRecU32(record, kFxChildrenDurationMode) == 1) {
    std::uint32_t best = 0;
    for (std::uint32_t i = 0; i < ChildCount(b, record); ++i) {
      const std::uint8_t* c = Child(b, record, i);
      if (!c || !FxIsNodeType(TypeOf(c))) return 0;
      if (!w.Step()) return 0;
      const std::uint32_t d = DurationOf(w, c);
      if (d == 0) return 0;
      if (d > best) best = d;
    }
    return best;
  }
  return FxEmissionDuration(b->blob, b->blob_size, record, kFxGroupFields);
}

std::uint32_t GroupDuration(FxBuildContext* b, const std::uint8_t* record) {
  Walk w{b};
  return GroupDurationOf(w, record);
}

// Copies, capacity and elements of an emitting node under the context.
bool Size(FxBuildContext* b, const std::uint8_t* record, const FxEmissionFields& f, std::uint32_t span, NodeLayout* l) {
  // The record length is tested before any field is read. A record that is too short disables only
  // this node and lets the effect go on.
  if (!FxEmissionFieldsFit(record, f)) return false;
  // Timing that cannot run is treated more strictly than a short record: it refuses the whole
  // effect. The keys are looked at only in key mode.
  if (!FxEmissionUsable(record, f) ||
      (FxKeyMode(record, f) && !FxEmissionKeysUsable(FxEmissionKeys(b->blob, b->blob_size, record, f)))) {
    LOG_ERROR(kTag, "effect record at %u of type %u has emission timing that cannot run",
              static_cast<unsigned>(record - b->blob), TypeOf(record));
    b->refused = 1;
    return false;
  }
  // The count per copy depends on the span and on the duration limit set by the group above, so
  // creation has to restore the same limit before it asks again.
  const std::uint32_t per_copy = FxCountPerCopy(b->blob, b->blob_size, record, f, span, b->duration_limit);
  // One copy per element of the group above, or a single copy at the top level.
  l->copies = b->copy_count;
  // The scaled capacity is truncated: 10 per copy at a scale of 0.55 gives 5.5 and then 5, while a
  // scale of 0.05 gives 0 and disables the node. The test is written as a negated range so that
  // NaN fails it too. The upper bound is 2^24, up to which a float holds every whole number
  // exactly.
  const float capacity = float(per_copy) * b->count_scale;
  if (!(capacity >= 0.0f && capacity < 16777216.0f)) return false;
  l->capacity = static_cast<std::uint32_t>(capacity);
  // Multiplied in 64 bits so that a large product is caught by the limit. In 32 bits, 65536 copies
  // of 65536 elements would wrap to 0.
  const std::uint64_t total = std::uint64_t(l->copies) * l->capacity;
  if (total == 0 || total > g_element_limit) return false;
  l->elements = static_cast<std::uint32_t>(total);
  return true;
}

// Layout of a group node; false when it is disabled.
bool GroupLayout(FxBuildContext* b, const std::uint8_t* record, NodeLayout* l, std::uint32_t* duration) {
  l->group = true;
  // A group without children has nothing to place and is disabled before any timing is examined.
  if (ChildCount(b, record) == 0) return false;
  *duration = GroupDuration(b, record);
  // An unbounded group is sized over the life span of its elements instead. The caller still
  // receives the 0, which then becomes the duration limit of the children.
  const std::uint32_t span = *duration ? *duration : FxLifeSpan(record, kFxGroupFields);
  if (!Size(b, record, kFxGroupFields, span, l)) return false;
  const FxInstallCursor cursor = Cursor(b, record);
  l->state_bytes = FxKindAElementBytes(cursor);
  FxKindACountHandlers(l->counts, cursor);
  l->modifier_models = ModifierModelCount(b, record);
  ListChildren(b, record, l);
  return true;
}

// Shared by both passes, so it must depend only on the record and the build context. The field
// test comes first because the enable byte may lie beyond the end of a short record. The kind's
// own bytes are not included; ReserveDraw adds them.
bool DrawLayout(FxBuildContext* b, const std::uint8_t* record, const FxDrawKind& k, NodeLayout* l) {
  if (!FxEmissionFieldsFit(record, k.fields) || !record[k.fields.enable]) return false;
  const std::uint32_t span = FxLifeSpan(record, k.fields);
  if (!Size(b, record, k.fields, span, l)) return false;
  const FxInstallCursor cursor = Cursor(b, record);
  l->state_bytes = FxChannelsElementBytes(*k.channels, cursor);
  FxChannelsCountHandlers(l->counts, *k.channels, cursor);
  l->modifier_models = ModifierModelCount(b, record);
  return true;
}

// Bytes of a node (and what is below it) as the byte table holds them; past
// 0x7FFFFFFF the data is refused instead of wrapping.
std::int32_t TableBytes(FxBuildContext* b, std::uint64_t n) {
  // The table holds signed 32-bit values and -1 is the answer for a disabled node, so totals must
  // stay at or below 0x7FFFFFFF. The error is logged only if the effect was not already refused.
  if (n <= 0x7FFFFFFFu) return static_cast<std::int32_t>(n);
  if (!b->refused) LOG_ERROR(kTag, "effect needs more than 2 GiB of node memory");
  b->refused = 1;
  return -1;
}

// Sets the flag once at least one child is usable. A child that is not a node adds no bytes but
// counts as usable, and a child that answers -1 adds nothing. The sum is 64-bit, so the range is
// checked once at the end.
std::int32_t ReserveChildren(FxBuildContext* b, const std::uint8_t* record, bool* any) {
  std::int64_t sum = 0;
  *any = false;
  for (std::uint32_t i = 0; i < ChildCount(b, record); ++i) {
    const std::uint8_t* c = Child(b, record, i);
    if (!c) continue;
    const std::int32_t r = FxIsNodeType(TypeOf(c)) ? FxReserveNode(c, b) : 0;
    if (r >= 0) {
      sum += r;
      *any = true;
    }
  }
  return TableBytes(b, static_cast<std::uint64_t>(sum));
}

std::int32_t ReserveGroup(const std::uint8_t* record, FxBuildContext* b, std::uint32_t index) {
  NodeLayout l;
  std::uint32_t duration = 0;
  // Computed before anything else so that a disabled group can still step over the table entries
  // of its whole subtree.
  const std::uint32_t end = index + 1 + Extent(b, record);
  if (!GroupLayout(b, record, &l, &duration)) {
    b->node_index = end;
    return -1;
  }
  const std::uint32_t copy_count = b->copy_count, limit = b->duration_limit;
  // Every element of this group owns one copy of each child. With 2 copies of 5 elements the
  // children see a copy count of 10, and a child with a capacity of 4 then holds 40 elements.
  b->copy_count = l.elements;
  b->duration_limit = duration;
  bool any = false;
  bool node_child = false;
  std::int64_t children = 0;
  for (std::uint32_t i = 0; i < ChildCount(b, record); ++i) {
    const std::uint8_t* c = Child(b, record, i);
    if (!c) continue;
    if (!FxIsNodeType(TypeOf(c))) {
      any = true;  // a modifier or other record counts as enabled with no bytes
      continue;
    }
    node_child = true;
    const std::int32_t r = FxReserveNode(c, b);
    if (r >= 0) {
      children += r;
      any = true;
    }
  }
  // The siblings of this group belong to the same owners as the group itself, so they must see the
  // outer copy count and limit again.
  b->copy_count = copy_count;
  b->duration_limit = limit;
  b->node_index = end;
  // A group whose children are all disabled is disabled as well. Its table entry stays 0, which is
  // how creation learns of it.
  if (!any) return -1;
  (void)node_child;
  b->group_copy_total += copy_count;
  b->group_element_total += l.elements;
  const std::int32_t own = TableBytes(b, l.OwnBytes());
  if (own < 0) return -1;
  // The entry holds only this node's own takes, including the objects of its direct children. The
  // returned value adds what the children need, so the parent can sum whole subtrees.
  b->node_bytes[index] = own;
  return TableBytes(b, std::uint64_t(own) + std::uint64_t(children));
}

std::int32_t ReserveDraw(const std::uint8_t* record, FxBuildContext* b, std::uint32_t index) {
  const std::uint32_t end = index + 1 + Extent(b, record);
  // Set before any early exit, because every way out has to leave the index behind this record's
  // subtree.
  b->node_index = end;
  const FxDrawKind* k = FxFindDrawKind(TypeOf(record));
  NodeLayout l;
  if (!k || !DrawLayout(b, record, *k, &l)) return -1;
  const std::uint32_t nodes = b->draw_node_count;
  // The kind's reserve call also adds the node to the context's totals. If the draw node count did
  // not move, the kind declined the record and the node is disabled.
  l.kind_bytes = k->reserve(b, record, l.copies, l.elements);
  if (b->draw_node_count == nodes) return -1;
  const std::int32_t own = TableBytes(b, l.OwnBytes());
  if (own < 0) return -1;
  b->node_bytes[index] = own;
  return own;
}

// Taken as one piece from the second work area. The node keeps a pointer to the result field
// inside the payload.
struct Type5Request {
  FxResourceItem item;
  FxGpuPassRequest payload;
};

// A GPU element pass record must hold every field the node reads; a shorter
// one is left out in both passes.
bool Type5Usable(const std::uint8_t* record) { return FxRecU32(record, 4) >= 516; }
// A nested-effect record must hold its draw enable byte.
bool NestedUsable(const std::uint8_t* record) { return FxRecU32(record, 4) >= 76; }

// Answers 0 instead of a size: the node object is already counted in the parent's list and the
// request comes from the second area. Being non-negative, the answer still marks the record as
// usable to its parent. One draw request is added to the totals.
std::int32_t ReserveType5(const std::uint8_t* record, FxBuildContext* b) {
  if (!Type5Usable(record)) return -1;
  b->draw_totals[2] += 1;
  b->second_extra += static_cast<std::uint32_t>(W(sizeof(Type5Request)));
  return 0;
}

std::int32_t ReserveNested(const std::uint8_t* record, FxBuildContext* b, std::uint32_t index) {
  // Measured while the context still points at the blob the record lies in. Once the scope below
  // is open, offsets are taken from the nested blob.
  const std::uint32_t end = index + 1 + Extent(b, record);
  NestedTarget t;
  if (!NestedUsable(record) || !FindNested(b, record, &t)) {
    b->node_index = end;
    return -1;
  }
  LevelScope scope(b, t.level);
  const std::uint8_t* root = scope.Root();
  NodeLayout l;
  ListChildren(b, root, &l);
  bool any = false;
  // The nested children are counted under the unchanged copy count and duration limit, as if they
  // stood in the place of this record.
  const std::int32_t children = ReserveChildren(b, root, &any);
  b->node_index = end;
  if (!any || l.node_children == 0) return -1;
  const std::int32_t own = TableBytes(b, l.ListBytes());
  if (own < 0) return -1;
  b->node_bytes[index] = own;
  return TableBytes(b, std::uint64_t(own) + std::uint64_t(children));
}

// Creation.

void* Take(FxBuildContext* b, std::size_t n) { return FxWorkTake(&b->first, n); }

// Takes the header, the entries and all the child objects, but does not fill the objects in. The
// sizes and their order match NodeLayout::ListBytes. The family picks which operations the
// children are bound to. Null means the work block ran out.
FxNodeList* CreateList(FxBuildContext* b, const std::uint8_t* record, std::uint32_t count, bool nested_family) {
  auto* list = static_cast<FxNodeList*>(Take(b, sizeof(FxNodeList)));
  if (!list) return nullptr;
  auto* entries = static_cast<FxNodeEntry*>(Take(b, sizeof(FxNodeEntry) * count));
  if (!entries) return nullptr;
  list->entries = entries;
  list->count = 0;
  for (std::uint32_t i = 0; i < ChildCount(b, record) && list->count < count; ++i) {
    const std::uint8_t* c = Child(b, record, i);
    if (!c || !FxIsNodeType(TypeOf(c))) continue;
    void* node = Take(b, FxNodeSize(TypeOf(c)));
    if (!node) return nullptr;
    // The objects are cleared here because creation of the children starts only after the whole
    // list exists.
    std::memset(node, 0, FxNodeSize(TypeOf(c)));
    entries[list->count++] = {c, node, FxBindNodeOps(TypeOf(c), nested_family)};
  }
  return list;
}

// Creates the children in list order, which is record order. The counting pass visited them the
// same way, so the table indexes match. The first failure ends the build.
bool CreateChildren(FxBuildContext* b, FxNodeList* list, bool nested_family) {
  for (std::uint32_t i = 0; i < list->count; ++i)
    if (!FxCreateNode(list->entries[i].node, list->entries[i].record, b, nested_family)) return false;
  return true;
}

// All three pointers are null when the node has no handlers; no space is taken then, in step with
// the counted bytes.
bool TakePrograms(FxBuildContext* b, const NodeLayout& l, FxHandlerProgram* programs[3]) {
  for (int i = 0; i < 3; ++i) programs[i] = nullptr;
  if (l.counts[0] + l.counts[1] + l.counts[2] == 0) return true;
  return FxInstanceWorkAlloc(programs, b, l.counts);
}

// The outputs are filled in only at the end, so a failed take leaves a null array with a count of
// 0.
bool TakeModifierModels(FxBuildContext* b, const std::uint8_t* record, const NodeLayout& l, const void*** out,
                        std::uint32_t* count) {
  *out = nullptr;
  *count = 0;
  if (!l.modifier_models) return true;
  auto* models = static_cast<const void**>(Take(b, sizeof(void*) * l.modifier_models));
  if (!models) return false;
  std::uint32_t m = 0;
  for (std::uint32_t i = 0; i < ChildCount(b, record) && m < l.modifier_models; ++i) {
    const std::uint8_t* c = Child(b, record, i);
    if (c && TypeOf(c) == kModifierModelType && FxRecU32(c, kModifierModelMode) == 4)
      models[m++] = FxResolveModel(b, c, kModelNameSlot);
  }
  *out = models;
  *count = m;
  return true;
}

bool CreateGroup(FxGroupNode* g, const std::uint8_t* record, FxBuildContext* b, bool nested) {
  std::memset(static_cast<void*>(g), 0, sizeof *g);
  g->record = record;
  g->blob = b->blob;
  g->blob_size = b->blob_size;
  g->nested = nested ? 1 : 0;
  // The seed is drawn before the disabled test, so a group that turns out disabled still asks for
  // one.
  g->random.Seed(FxNextSeed(record, kFxGroupFields, kFxTypeGroup, nested));
  std::uint32_t index;
  if (!TakeIndex(b, &index)) return false;
  const std::uint32_t end = index + 1 + Extent(b, record);
  NodeLayout l;
  std::uint32_t duration = 0;
  // An entry of 0 means the counting pass disabled the group. It then reserved no bytes for it, so
  // nothing may be taken here. The node is marked finished and creation goes on with the next
  // sibling.
  if (b->node_bytes[index] == 0 || !GroupLayout(b, record, &l, &duration)) {
    b->node_index = end;
    g->finished = 1;
    return true;
  }
  const std::uint8_t* first = b->first.cursor;
  g->copy_count = l.copies;
  g->element_total = l.elements;
  if (l.node_children) {
    g->children = CreateList(b, record, l.node_children, true);
    if (!g->children) return false;
    const std::uint32_t copy_count = b->copy_count, limit = b->duration_limit;
    // The same two values ReserveGroup set for its children. Were they different, the children's
    // layouts would no longer match the bytes counted for them.
    b->copy_count = l.elements;
    b->duration_limit = duration;
    const bool made = CreateChildren(b, g->children, true);
    b->copy_count = copy_count;
    b->duration_limit = limit;
    if (!made) return false;
  }
  b->node_index = end;
  // The cursor has moved over this group's list and over everything the children took. Taking off
  // the list leaves the children's share: an advance of 1000 with a list of 200 gives 800. If the
  // final advance is 1500, the group's own bytes are 700.
  const std::size_t children_bytes = static_cast<std::size_t>(b->first.cursor - first) - l.ListBytes();
  g->copies = static_cast<FxEmitterCopy*>(Take(b, sizeof(FxEmitterCopy) * l.copies));
  g->elements = static_cast<FxGroupElement*>(Take(b, sizeof(FxGroupElement) * l.elements));
  if (!g->copies || !g->elements) return false;
  // Each copy owns a fixed half-open range of the element array. With a capacity of 5, copy 0 has
  // elements 0 to 4 and copy 1 has 5 to 9, and each starts emitting at its first.
  for (std::uint32_t i = 0; i < l.copies; ++i) {
    g->copies[i] = FxEmitterCopy{};
    g->copies[i].first = static_cast<std::int32_t>(i * l.capacity);
    g->copies[i].end = static_cast<std::int32_t>((i + 1) * l.capacity);
    g->copies[i].next = g->copies[i].first;
  }
  std::memset(static_cast<void*>(g->elements), 0, sizeof(FxGroupElement) * l.elements);
  if (l.state_bytes) {
    auto* streams = static_cast<std::uint8_t*>(Take(b, std::size_t(l.state_bytes) * l.elements));
    g->scratch = static_cast<std::uint8_t*>(Take(b, l.state_bytes));
    if (!streams || !g->scratch) return false;
    // The states lie state_bytes apart with no rounding between them. States of 12 bytes for three
    // elements start at 0, 12 and 24 in a block of 40.
    for (std::uint32_t i = 0; i < l.elements; ++i) g->elements[i].stream = streams + std::size_t(i) * l.state_bytes;
    g->state_bytes = l.state_bytes;
  }
  if (!TakePrograms(b, l, g->programs)) return false;
  FxKindAInstallHandlers(g->programs, Cursor(b, record));
  const std::uint32_t link = kFxGroupFields.link_modes;
  g->identity_placement = FxRecU32(record, link) == 0 && FxRecU32(record, link + 4) == 1 &&
                          FxRecU32(record, link + 8) == 1;
  g->matrix = FxSelectParentBasis(FxRecU32(record, link + 4), FxRecU32(record, link + 8));
  if (FxRecU32(record, kFxGroupFields.model_mode) == 4) g->model = FxResolveModel(b, record, kModelNameSlot);
  if (!TakeModifierModels(b, record, l, &g->modifier_models, &g->modifier_model_count)) return false;
  // Both passes walk one layout; a difference here would be a fault of this file.
  const std::size_t own = static_cast<std::size_t>(b->first.cursor - first) - children_bytes;
  // A difference is only logged; the build goes on. The children's bytes are left out because the
  // table entry does not hold them either.
  if (own != static_cast<std::size_t>(b->node_bytes[index]))
    LOG_ERROR(kTag, "group node took %zu bytes, counted %d", own, b->node_bytes[index]);
  return true;
}

bool CreateDraw(FxDrawNodeCore* n, const std::uint8_t* record, FxBuildContext* b, bool nested) {
  std::memset(static_cast<void*>(n), 0, sizeof *n);
  std::uint32_t index;
  if (!TakeIndex(b, &index)) return false;
  b->node_index = index + 1 + Extent(b, record);
  const FxDrawKind* k = FxFindDrawKind(TypeOf(record));
  NodeLayout l;
  // A disabled draw node stays zeroed apart from the finished flag, so its kind, copies and
  // elements are null.
  if (b->node_bytes[index] == 0 || !k || !DrawLayout(b, record, *k, &l)) {
    n->draw.finished = 1;
    return true;
  }
  const std::uint8_t* first = b->first.cursor;
  n->kind = k;
  n->nested = nested ? 1 : 0;
  n->blob_size = b->blob_size;
  FxDrawNode& d = n->draw;
  d.record = record;
  d.blob = b->blob;
  d.slot_capacity = l.copies;
  d.element_capacity = l.elements;
  // From here on the takes follow the order of NodeLayout::OwnBytes: copies, slots, live indexes,
  // elements, states, programs, the kind's own data and the modifier models.
  n->copies = static_cast<FxEmitterCopy*>(Take(b, sizeof(FxEmitterCopy) * l.copies));
  d.slots = static_cast<FxParentSlot*>(Take(b, sizeof(FxParentSlot) * l.copies));
  d.live = static_cast<std::int32_t*>(Take(b, sizeof(std::int32_t) * l.elements));
  d.elements = static_cast<FxElementRecord*>(Take(b, sizeof(FxElementRecord) * l.elements));
  if (!n->copies || !d.slots || !d.live || !d.elements) return false;
  for (std::uint32_t i = 0; i < l.copies; ++i) {
    n->copies[i] = FxEmitterCopy{};
    n->copies[i].first = static_cast<std::int32_t>(i * l.capacity);
    n->copies[i].end = static_cast<std::int32_t>((i + 1) * l.capacity);
    n->copies[i].next = n->copies[i].first;
    // A slot starts without a parent and covers the same element range as the copy with the same
    // index.
    d.slots[i] = FxParentSlot{nullptr, 0, i * l.capacity, (i + 1) * l.capacity};
  }
  std::memset(static_cast<void*>(d.elements), 0, sizeof(FxElementRecord) * l.elements);
  std::memset(d.live, 0, sizeof(std::int32_t) * l.elements);
  if (l.state_bytes) {
    auto* streams = static_cast<std::uint8_t*>(Take(b, std::size_t(l.state_bytes) * l.elements));
    if (!streams) return false;
    for (std::uint32_t i = 0; i < l.elements; ++i) d.elements[i].stream = streams + std::size_t(i) * l.state_bytes;
  }
  if (!TakePrograms(b, l, d.programs)) return false;
  FxChannelsInstallHandlers(d.programs, *k->channels, Cursor(b, record));
  // The kind's own data is set up once the elements and programs exist. A failure in either call
  // ends the whole build, unlike a disabled node.
  if (!k->create(b, record, &d, l.elements)) return false;
  if (!k->bind(b, record, &d, l.elements)) return false;
  d.builder = k->pick(b, record);
  const std::uint32_t link = k->fields.link_modes;
  n->identity_placement = FxRecU32(record, link) == 0 && FxRecU32(record, link + 4) == 1 &&
                          FxRecU32(record, link + 8) == 1;
  d.parent_basis = FxSelectParentBasis(FxRecU32(record, link + 4), FxRecU32(record, link + 8));
  // The loop depends on the family as well as on the kind. It is picked after the builder and the
  // parent basis are set, since the selector is handed the node.
  d.loop = nested ? k->spawn_loop(&d, b->element_sort) : k->build_loop(&d, b->element_sort);
  if (FxRecU32(record, k->fields.model_mode) == 4) n->model = FxResolveModel(b, record, kModelNameSlot);
  if (!TakeModifierModels(b, record, l, &n->modifier_models, &n->modifier_model_count)) return false;
  // A draw node has no child list, so the whole advance of the cursor is its own. The table entry
  // includes the kind's bytes, which the layout made here does not.
  const std::size_t own = static_cast<std::size_t>(b->first.cursor - first);
  if (own != static_cast<std::size_t>(b->node_bytes[index]))
    LOG_ERROR(kTag, "draw node took %zu bytes, counted %d", own, b->node_bytes[index]);
  // The first start goes through the same operation as a later restart. It comes last because the
  // copies and elements must be in place, and a disabled node never gets this far.
  FxBindNodeOps(TypeOf(record), nested)->restart(n, record);
  return true;
}

bool CreateType5(FxType5Node* t, const std::uint8_t* record, FxBuildContext* b, bool nested) {
  std::memset(static_cast<void*>(t), 0, sizeof *t);
  std::uint32_t index;
  if (!TakeIndex(b, &index)) return false;
  b->node_index = index + 1 + Extent(b, record);
  t->record = record;
  t->nested = nested ? 1 : 0;
  if (!Type5Usable(record)) {
    t->finished = 1;
    t->disabled = 1;
    return true;
  }
  auto* request = static_cast<Type5Request*>(FxWorkTake(&b->second, sizeof(Type5Request)));
  // If the second area is exhausted the node is still built, only without a request and with a
  // null result pointer.
  if (request) {
    std::memset(static_cast<void*>(request), 0, sizeof *request);
    request->payload.record = record;
    request->payload.blob = b->blob;
    request->payload.blob_size = b->blob_size;
    if (FxRecU32(record, 316) == 4) request->payload.emission_model = FxResolveModel(b, record, kModelNameSlot);
    if (FxRecU32(record, 512) == 4) request->payload.target_model = FxResolveModel(b, record, 80);
    if (b->parse && b->parse->resources)
      FxAddResourceItem(b->parse->resources, &request->item, kFxResourceGpuPass, &request->payload);
    // The node keeps the address of the field, not its present value, so a resource stored there
    // later is seen through the pointer.
    t->request_result = &request->payload.resource;
  }
  t->render_state[0] = FxRecU32(record, 444);
  t->render_state[1] = FxRecU32(record, 476);
  // Byte 141 of the record selects between the stored word and the fixed value 7. The same byte is
  // kept in render_bytes.
  t->render_state[2] = record[141] ? FxRecU32(record, 472) : 7;
  t->render_float = FxRecF32(record, 252);
  t->render_bytes[0] = 0;
  t->render_bytes[1] = record[142];
  t->render_bytes[2] = record[141];
  if (FxRecordHasName(b, record, 64)) {
    // The binding reads the name in the blob's width, a leading '@' included.
    FxTextureBinding binding{};
    FxFillTextureBinding(&binding, b, FxRecordName(b, record, 64), 0, 0);
    t->host_texture = binding.special;
    t->texture_name = reinterpret_cast<const std::uint8_t*>(binding.name);
    t->texture_named = 1;
    t->texture_word = FxRecU32(record, 480);
    t->texture_resource = binding.holder;
  }
  t->draw.record = record;
  // These point at fields of the node itself. The node must therefore stay where it was created; a
  // byte copy would still refer to the old place.
  t->draw.texture_block = &t->texture_name;
  t->draw.render_state_block = t->render_state;
  FxBindNodeOps(kFxTypeGpuElements, nested)->restart(t, record);
  return true;
}

bool CreateNested(FxNestedEffectNode* n, const std::uint8_t* record, FxBuildContext* b, bool nested) {
  // Starts out as finished and empty, so each early exit below leaves a node with no children to
  // visit.
  n->finished = 1;
  n->children = nullptr;
  n->level = nullptr;
  n->record = nullptr;
  std::uint32_t index;
  if (!TakeIndex(b, &index)) return false;
  const std::uint32_t end = index + 1 + Extent(b, record);
  NestedTarget t;
  if (!FindNested(b, record, &t)) {
    b->node_index = end;
    return true;
  }
  n->record = record;
  // The counting pass found nothing playable in the nested effect, or the record too short. The
  // node stays finished and its subtree's indexes are skipped.
  if (b->node_bytes[index] == 0) {
    b->node_index = end;
    return true;
  }
  LevelScope scope(b, t.level);
  n->level = t.level;
  const std::uint8_t* root = scope.Root();
  NodeLayout l;
  ListChildren(b, root, &l);
  if (l.node_children == 0) return true;
  n->finished = 0;
  // The children get the family of this node itself, not always the nested one: an effect placed
  // at the top level has its root children treated as top-level nodes. A group, in contrast,
  // always passes the nested family down.
  n->children = CreateList(b, root, l.node_children, nested);
  if (!n->children) return false;
  const bool made = CreateChildren(b, n->children, nested);
  b->node_index = end;
  return made;
}

}  // namespace

// Both the counted bytes and the objects in CreateList use this size. The draw kinds share one
// node struct and differ only through the kind bound to it.
std::size_t FxNodeSize(std::uint32_t type) {
  switch (type) {
    case kFxTypeGroup: return sizeof(FxGroupNode);
    case kFxTypeKindC:
    case kFxTypeKindB:
    case kFxTypeKindD:
    case kFxTypeKindG:
    case kFxTypeKindE: return sizeof(FxDrawNodeCore);
    case kFxTypeGpuElements: return sizeof(FxType5Node);
    case kFxTypeNested: return sizeof(FxNestedEffectNode);
    default: return 0;
  }
}

std::int32_t FxReserveNode(const std::uint8_t* record, FxBuildContext* b) {
  std::uint32_t index;
  if (!TakeIndex(b, &index)) return -1;
  // Cleared first, so that any exit answering -1 leaves the entry that creation reads as disabled.
  b->node_bytes[index] = 0;
  switch (TypeOf(record)) {
    case kFxTypeGroup: return ReserveGroup(record, b, index);
    case kFxTypeGpuElements: b->node_index = index + 1 + Extent(b, record); return ReserveType5(record, b);
    case kFxTypeNested: return ReserveNested(record, b, index);
    default: return ReserveDraw(record, b, index);
  }
}

// The object has already been taken and cleared by CreateList. False means the build cannot go on;
// a disabled node answers true.
bool FxCreateNode(void* node, const std::uint8_t* record, FxBuildContext* b, bool nested) {
  switch (TypeOf(record)) {
    case kFxTypeGroup: return CreateGroup(static_cast<FxGroupNode*>(node), record, b, nested);
    case kFxTypeGpuElements: return CreateType5(static_cast<FxType5Node*>(node), record, b, nested);
    case kFxTypeNested: return CreateNested(static_cast<FxNestedEffectNode*>(node), record, b, nested);
    case kFxTypeKindC:
    case kFxTypeKindB:
    case kFxTypeKindD:
    case kFxTypeKindG:
    case kFxTypeKindE: return CreateDraw(static_cast<FxDrawNodeCore*>(node), record, b, nested);
    default: return false;
  }
}

// Unlike the walks above, this stays within one blob: a nested-effect record counts as one node,
// without the nodes of the effect it names.
std::uint32_t FxCountSubtreeNodes(const std::uint8_t* blob, std::uint32_t size, const std::uint8_t* record) {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < FxRecU32(record, 0x10); ++i) {
    const std::uint32_t at = FxRecordChild(blob, size, static_cast<std::uint32_t>(record - blob), i);
    if (!at) continue;
    const std::uint8_t* c = blob + at;
    if (FxIsNodeType(FxRecU32(c, 0))) n += 1 + FxCountSubtreeNodes(blob, size, c);
  }
  return n;
}

// The walk can refuse the effect in the context when it meets too many records, so callers should
// check the refused flag as well as the result.
std::uint32_t FxRecordDuration(const std::uint8_t* record, FxBuildContext* build) {
  Walk w{build};
  return DurationOf(w, record);
}

std::int32_t FxReserveInstanceNodes(const std::uint8_t* root_record, FxBuildContext* b) {
  // These settings must be in place before the children are counted, because the install cursors,
  // the sizes and the emission counts read them.
  b->element_sort = FxEffectElementSort(b->blob, b->blob_size);
  b->euler_order = b->blob[0x4E] == 1;
  b->second_flag = b->blob[0x4F] == 1;
  b->duration_limit = FxEffectLength(b->blob, b->blob_size);
  // Entry 0 is kept for the root block, so the first node record gets index 1. Top-level nodes
  // hang from the single root and therefore get one copy each.
  b->node_index = 1;
  b->copy_count = 1;
  NodeLayout l;
  ListChildren(b, root_record, &l);
  bool any = false;
  const std::int32_t children = ReserveChildren(b, root_record, &any);
  // Without a usable node there is no tree. The totals are cleared so that nothing collected
  // before the refusal is used.
  if (!any || b->refused || l.node_children == 0) {
    b->draw_totals[0] = b->draw_totals[1] = b->draw_totals[2] = 0;
    return -1;
  }
  const std::uint32_t t = b->draw_totals[0] + b->draw_totals[2];
  // Nothing to draw: the tree is built without nodes and is finished at once.
  if (t == 0) {
    b->vertex_bytes = 0;
    b->second_extra = 0;
    b->node_bytes[0] = static_cast<std::int32_t>(W(sizeof(FxTreeRoot)));
    return b->node_bytes[0];
  }
  std::size_t size = W(sizeof(FxTreeRoot)) + l.ListBytes();
  if (t) {
    size += W(sizeof(FxDrawRequest) * t);
    // Sort entries are reserved only for effects that sort their elements. The index array is
    // needed either way, one word per request.
    if (b->element_sort) size += W(sizeof(FxSortEntry) * t);
    size += W(sizeof(std::uint32_t) * t);
  }
  // One more resource item with its payload goes into the second area when the draw nodes need
  // vertex bytes.
  if (b->vertex_bytes)
    b->second_extra += static_cast<std::uint32_t>(W(sizeof(FxResourceItem)) + W(sizeof(FxVertexPayload)));
  // Entry 0 holds the root's own part: the root object, its child list and the request arrays. The
  // returned total adds everything below it.
  b->node_bytes[0] = static_cast<std::int32_t>(size);
  return TableBytes(b, std::uint64_t(children) + size);
}

// Both passes test against this limit, so it must not change between counting and creation of one
// effect. A node accepted in one pass could otherwise be disabled in the other.
void FxSetNodeElementLimit(std::uint32_t limit) { g_element_limit = limit ? limit : kFxDefaultNodeElementLimit; }
