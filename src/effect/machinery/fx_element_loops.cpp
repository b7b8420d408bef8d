/*
 * Turns a node's live elements into vertices and one draw request, using a single template
 * instantiated per record kind and per parent type. The selectors pick an entry point from a table
 * of three. That entry point checks the room, notes where its output begins, loads a parent, runs
 * each element and then fills in the request. The pass carries the state shared between calls,
 * namely the byte count and the request cursor, so calls on one pass must follow one another. The
 * basis functions and index helpers at the top serve the same elements.
 */
#include "effect/machinery/fx_element_loops.h"

#include <cstring>

#include "effect/fx_comb_sort.h"
#include "effect/machinery/fx_apply_loop.h"
#include "effect/machinery/fx_record.h"
#include "effect/machinery/fx_tex_layers.h"

// Hands back the parent's own matrix without copying it, so `scratch` stays untouched and the
// result lives only as long as `basis`. The other three variants return `scratch`.
const float* FxParentBasisOwn(float*, float, const float*, const float*, const float* basis) { return basis; }

const float* FxParentBasisScale(float scratch[9], float, const float* scale, const float*, const float*) {
  const float m[9] = {scale[0], 0, 0, 0, scale[1], 0, 0, 0, scale[2]};
  std::memcpy(scratch, m, sizeof m);
  return scratch;
}

const float* FxParentBasisUniform(float scratch[9], float s, const float*, const float*, const float*) {
  const float m[9] = {s, 0, 0, 0, s, 0, 0, 0, s};
  std::memcpy(scratch, m, sizeof m);
  return scratch;
}

// The quaternion conversion fills all nine entries first; only then can the instance scale
// multiply them. The parent's scale is ignored.
const float* FxParentBasisRotation(float scratch[9], float s, const float*, const float* rotation, const float*) {
  FxQuaternionToMatrix(scratch, rotation);
  for (int i = 0; i < 9; ++i) scratch[i] *= s;
  return scratch;
}

// Words other than 0 and 1 also end at the last line: (0, 2) gives the parent's own basis just as
// (1, 1) does.
FxParentBasisFn FxSelectParentBasis(std::uint32_t inherit_rotation, std::uint32_t inherit_scale) {
  if (inherit_rotation == 0 && inherit_scale == 0) return &FxParentBasisUniform;
  if (inherit_rotation == 0 && inherit_scale == 1) return &FxParentBasisScale;
  if (inherit_rotation == 1 && inherit_scale == 0) return &FxParentBasisRotation;
  return &FxParentBasisOwn;
}

// Keys are looked up by the index stored in `idx`, not by its position: with keys[4] = 2.0 and
// keys[1] = 0.5, {4, 1} becomes {1, 4}.
void FxCombSortIndices(std::int32_t* idx, std::uint32_t count, const float* keys) {
  FxCombSort(idx, count, [keys](std::int32_t a, std::int32_t b) { return keys[a] < keys[b]; });
}

std::uint32_t FxElementSlot(std::uint32_t element, std::uint32_t element_capacity, std::uint32_t slot_capacity) {
  if (slot_capacity == 0) return 0;
  const std::uint32_t per_slot = element_capacity / slot_capacity;
  // With fewer elements than slots no slot owns a block; the first slot stands in.
  const std::uint32_t slot = per_slot ? element / per_slot : 0;
  // Integer division can leave a remainder past the last slot: 100 elements in 8 slots give 12 per
  // slot, so element 99 computes slot 8 and is held at 7.
  return slot < slot_capacity ? slot : slot_capacity - 1;
}

// m[14] is the same for every element under one view, so the order within a node comes from the
// products alone.
float FxViewDepthKey(const float* m, const float p[3]) { return p[0] * m[2] + p[1] * m[6] + p[2] * m[10] - m[14]; }

namespace {

// Record fields the loops read, per kind.
struct LoopFields {
  // Byte offsets from the start of the record. `sorted` is tested as one byte and `order_key` is
  // read as a float; the other three are passed on to the apply context.
  std::uint32_t sorted, order_key, alpha_ratio, colour_ratio, alpha_mode;
  std::uint32_t command;  // request kind: B 1, C 0, D 2
};
// Initialisers are positional, and the alpha ratio comes before the colour ratio: for B, 412 is
// alpha and 416 is colour.
constexpr LoopFields kLoopB{218, 408, 412, 416, 516, 1};
constexpr LoopFields kLoopC{314, 508, 512, 516, 612, 0};
constexpr LoopFields kLoopD{122, 216, 220, 224, 316, 2};

// The offsets are template arguments, so each kind compiles to its own loop. An instance lasts for
// one call.
template <LoopFields F, bool Spawned>
class Loop {
 public:
  Loop(FxDrawPass* pass, FxDrawNode* node) : pass_(pass), node_(node) {}

  // Relies on `live` being grouped by slot: one running index k crosses all slots, and each parent
  // is loaded once per run. With slot counts 3, 0, 2 and a live count of 4, it draws 3 and then 1,
  // and the request covers 4.
  static void Plain(FxDrawPass* pass, FxDrawNode* node) {
    Loop l(pass, node);
    if (!l.Room(node->live_count)) return;
    l.Start();
    std::uint32_t k = 0;
    for (std::int32_t s = 0; s < node->slots_in_use && std::uint32_t(s) < node->slot_capacity; ++s) {
      const FxParentSlot& slot = node->slots[s];
      if (slot.live == 0) continue;
      // The cursor is taken again from the byte count, so a slot's first element lands at its
      // accounted offset whatever the builder returned before.
      l.out_ = pass->vertices + pass->used;
      l.Parent(slot);
      for (std::uint32_t n = 0; n < slot.live && k < node->live_count; ++n) l.Element(node->live[k++]);
    }
    // Only what was written: slot counts short of the live count must not
    // leave the request covering bytes the next node writes.
    l.Command(F_order(node), k);
  }

  static void Sorted(FxDrawPass* pass, FxDrawNode* node) {
    Loop l(pass, node);
    if (!l.Room(node->live_count)) return;
    // Tested before anything is written, so a node without sort arrays leaves the pass unchanged.
    if (!node->depth_keys || !node->sort_index) return;
    l.Start();
    for (std::uint32_t k = 0; k < node->live_count; ++k) {
      const std::int32_t i = node->live[k];
      node->depth_keys[i] = FxViewDepthKey(pass->view, node->elements[i].position);
    }
    // Sorting works on a copy because `live` must keep its slot order. The copy spans the whole
    // element capacity, so both arrays need that many entries, though only the first `live_count`
    // are sorted.
    std::memcpy(node->sort_index, node->live, sizeof(std::int32_t) * node->element_capacity);
    FxCombSortIndices(node->sort_index, node->live_count, node->depth_keys);
    l.out_ = pass->vertices + pass->used;
    for (std::uint32_t k = 0; k < node->live_count; ++k) {
      const std::int32_t i = node->sort_index[k];
      // Depth order mixes the slots, so the parent is found from the element index and loaded
      // again for each element.
      l.Parent(node->slots[FxElementSlot(std::uint32_t(i), node->element_capacity, node->slot_capacity)]);
      l.Element(i);
    }
    l.Command(F_order(node), node->live_count);
  }

  // The caller chooses the element through the pass; an index past the capacity draws nothing.
  static void Single(FxDrawPass* pass, FxDrawNode* node) {
    const std::uint32_t i = pass->element_index;
    if (i >= node->element_capacity) return;
    Loop l(pass, node);
    if (!l.Room(1)) return;
    l.out_ = pass->vertices + pass->used;
    l.Start();
    l.Parent(node->slots[FxElementSlot(i, node->element_capacity, node->slot_capacity)]);
    l.Element(std::int32_t(i));
    // The request gets sort key 0 here, not the record's order key.
    l.Command(0.0f, 1);
  }

 private:
  static float F_order(const FxDrawNode* node) { return FxRecF32(node->record, F.order_key); }

  // One check covers every write of the call: the vertices of `elements`
  // elements and one request.
  bool Room(std::uint32_t elements) {
    if (!pass_->vertices || !pass_->commands || pass_->commands >= pass_->commands_end) return false;
    if (!node_->record || !node_->slots || !node_->elements || !node_->live) return false;
    // Element advances by this size, so Room must run before any element is drawn.
    bytes_ = node_->material.vertex_stride * node_->vertices_per_element;
    // Widened to 64 bits before multiplying: 70000 elements of 65536 bytes need 4587520000 bytes,
    // which would wrap in 32 bits and seem to fit.
    const std::uint64_t need = std::uint64_t(pass_->used) + std::uint64_t(elements) * bytes_;
    return need <= pass_->capacity;
  }

  void Start() {
    // Must be taken before the first element moves `used`, since the request reports it as its
    // vertex offset.
    start_ = pass_->used;
    a_.Start(pass_, node_);
    Reset();
  }

  // Keeps one element's transform and texture layers from leaking into the next. Plain loads a
  // parent once per run, so this must not clear what Parent loaded.
  void Reset() {
    a_.ResetTransform();
    FxResetTexLayers(&a_.c);
  }

  // The braces list colour before alpha, the reverse of LoopFields.
  void Parent(const FxParentSlot& slot) {
    a_.Parent<Spawned>(pass_, node_, slot, {F.colour_ratio, F.alpha_ratio, F.alpha_mode});
  }

  // The program runs first because the builder reads the context it fills, and the reset waits
  // until both are done. `used` grows by the size Room counted, even without a builder, so a
  // builder must not write more than that.
  void Element(std::int32_t i) {
    a_.RunElement(node_, i);
    if (node_->builder) out_ = node_->builder(&a_.c, out_, node_->material.vertex_stride);
    pass_->used += bytes_;
    Reset();
  }

  // Takes the next request without a bounds test, relying on Room. The payload points into the
  // node, which must outlive the request's use. Ten elements of 4 vertices give a count of 40.
  void Command(float order_key, std::uint32_t elements) {
    FxDrawRequest& r = *pass_->commands++;
    r.kind = F.command;
    r.word = static_cast<std::uint32_t>(node_->record - node_->blob);
    r.payload = &node_->material;
    r.word2 = pass_->command_word;
    r.sort_key = order_key;
    r.offset = start_;
    r.vertex_count = elements * node_->vertices_per_element;
  }

  FxDrawPass* pass_;
  FxDrawNode* node_;
  FxApplyLoopContext a_;
  std::uint8_t* out_ = nullptr;
  std::uint32_t bytes_ = 0;
  std::uint32_t start_ = 0;
};

// Positions are fixed as plain, sorted, single, so every table must keep that order.
FxElementLoop Select(const FxDrawNode* node, std::uint8_t per_element, std::uint32_t sorted_at,
                     const FxElementLoop (&loops)[3]) {
  if (per_element) return loops[2];
  if (node && node->record && node->record[sorted_at]) return loops[1];
  return loops[0];
}

}  // namespace

// The boolean is `Spawned`: true reads parents as colour blocks, false as transform blocks.
void FxElementLoopBSpawnPlain(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopB, true>::Plain(p, n); }
void FxElementLoopBSpawnSorted(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopB, true>::Sorted(p, n); }
void FxElementLoopBSpawnSingle(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopB, true>::Single(p, n); }
void FxElementLoopBBuildPlain(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopB, false>::Plain(p, n); }
void FxElementLoopBBuildSorted(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopB, false>::Sorted(p, n); }
void FxElementLoopBBuildSingle(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopB, false>::Single(p, n); }
void FxElementLoopCSpawnPlain(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopC, true>::Plain(p, n); }
void FxElementLoopCSpawnSorted(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopC, true>::Sorted(p, n); }
void FxElementLoopCSpawnSingle(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopC, true>::Single(p, n); }
void FxElementLoopCBuildPlain(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopC, false>::Plain(p, n); }
void FxElementLoopCBuildSorted(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopC, false>::Sorted(p, n); }
void FxElementLoopCBuildSingle(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopC, false>::Single(p, n); }
void FxElementLoopDSpawnPlain(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopD, true>::Plain(p, n); }
void FxElementLoopDSpawnSorted(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopD, true>::Sorted(p, n); }
void FxElementLoopDSpawnSingle(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopD, true>::Single(p, n); }
void FxElementLoopDBuildPlain(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopD, false>::Plain(p, n); }
void FxElementLoopDBuildSorted(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopD, false>::Sorted(p, n); }
void FxElementLoopDBuildSingle(FxDrawPass* p, FxDrawNode* n) { Loop<kLoopD, false>::Single(p, n); }

namespace {
constexpr FxElementLoop kSpawnB[3] = {&FxElementLoopBSpawnPlain, &FxElementLoopBSpawnSorted,
                                      &FxElementLoopBSpawnSingle};
constexpr FxElementLoop kBuildB[3] = {&FxElementLoopBBuildPlain, &FxElementLoopBBuildSorted,
                                      &FxElementLoopBBuildSingle};
constexpr FxElementLoop kSpawnC[3] = {&FxElementLoopCSpawnPlain, &FxElementLoopCSpawnSorted,
                                      &FxElementLoopCSpawnSingle};
constexpr FxElementLoop kBuildC[3] = {&FxElementLoopCBuildPlain, &FxElementLoopCBuildSorted,
                                      &FxElementLoopCBuildSingle};
constexpr FxElementLoop kSpawnD[3] = {&FxElementLoopDSpawnPlain, &FxElementLoopDSpawnSorted,
                                      &FxElementLoopDSpawnSingle};
constexpr FxElementLoop kBuildD[3] = {&FxElementLoopDBuildPlain, &FxElementLoopDBuildSorted,
                                      &FxElementLoopDBuildSingle};
}  // namespace

// The offset and the table must belong to the same kind, or an unrelated record byte would decide
// the order.
FxElementLoop FxSelectSpawnElementLoopB(const FxDrawNode* n, std::uint8_t f) {
  return Select(n, f, kLoopB.sorted, kSpawnB);
}
FxElementLoop FxSelectBuildElementLoopB(const FxDrawNode* n, std::uint8_t f) {
  return Select(n, f, kLoopB.sorted, kBuildB);
}
FxElementLoop FxSelectSpawnElementLoopC(const FxDrawNode* n, std::uint8_t f) {
  return Select(n, f, kLoopC.sorted, kSpawnC);
}
FxElementLoop FxSelectBuildElementLoopC(const FxDrawNode* n, std::uint8_t f) {
  return Select(n, f, kLoopC.sorted, kBuildC);
}
FxElementLoop FxSelectSpawnElementLoopD(const FxDrawNode* n, std::uint8_t f) {
  return Select(n, f, kLoopD.sorted, kSpawnD);
}
// With f = 0, a nonzero byte 122 selects the sorted loop; with f = 1 that byte is not read.
FxElementLoop FxSelectBuildElementLoopD(const FxDrawNode* n, std::uint8_t f) {
  return Select(n, f, kLoopD.sorted, kBuildD);
}
