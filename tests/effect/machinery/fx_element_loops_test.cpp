// Element loops over a hand-made node: the programs, streams and elements come
// from the fake core with the quad kind's channel table (fixed seeds), the
// builder is a probe that writes what the loop handed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "effect/fx_data.h"
#include "effect/fx_fake_core.h"
#include "effect/fx_comb_sort.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/nodes/fx_kind_b.h"

namespace {

// One probe vertex: position, colour, alpha, parent translate x, own scale x.
struct Probe {
  float position[3];
  float colour[3];
  float alpha;
  float parent_x;
  float scale_x;
  // Width of the first texture layer's rectangle; 1 means the whole texture.
  float uv_width;
};
// Ten floats, so 40 bytes per vertex. The capacity and offset checks below are multiples of this
// size.
constexpr std::uint32_t kStride = sizeof(Probe);

// Stands in for a real vertex builder. It copies through a local Probe and memcpy because out is a
// plain byte pointer, and returns the position one stride further on, where the next element's
// vertex goes.
std::uint8_t* ProbeBuilder(FxApplyContext* c, std::uint8_t* out, std::uint32_t stride) {
  Probe p;
  std::memcpy(p.position, c->element_position, 12);
  std::memcpy(p.colour, c->colour[0], 12);
  p.alpha = c->alpha;
  p.parent_x = c->parent_translate[0];
  p.scale_x = c->scale[0];
  p.uv_width = c->layers[0].rect[2];
  std::memcpy(out, &p, sizeof p);
  return out + stride;
}

// Owns the arrays a draw node points into and runs in a fixed order: Build, then Live, then Pass,
// then the loop under test. The node holds raw pointers into these vectors, so a copy of the
// fixture would still point at the original, and resizing a vector after Build would leave the
// node dangling.
class LoopFixture {
 public:
  // A quad node of `capacity` elements over `slots` slots from `record`'s fields.
  bool Build(fx_tools::Record quad, std::uint32_t capacity, std::uint32_t slots, bool spawned) {
    fx_tools::Effect e;
    e.root.children.push_back(quad);
    const Bytes b = fx_tools::WriteEffectData(e);
    blob_.assign(b.begin(), b.end());
    if (!FxPrepareEffectData(blob_.data(), blob_.size(), "test")) return false;
    // The quad is the only child pushed under the root, so child 0 is its record. The lookup runs
    // on the prepared data, hence the early return above.
    const std::uint32_t at = FxRecordChild(blob_.data(), blob_.size(), FxEffectRootOffset(blob_.data(), blob_.size()),
                                           0);
    if (!core.Create(blob_, capacity, 5, kFxKindBChannels, at)) return false;
    // assign rather than resize, so a second Build would also start from cleared contents.
    elements.assign(capacity, FxElementRecord{});
    live.assign(capacity, 0);
    keys.assign(capacity, 0.0f);
    sort.assign(capacity, 0);
    parents.assign(slots, FxParentColourBlock{});
    this->slots.assign(slots, FxParentSlot{});
    for (std::uint32_t s = 0; s < slots; ++s) {
      FxParentColourBlock& p = parents[s];
      // The x translate is ten times the slot number, with unit scale and an identity basis. An
      // element that shows parent_x 20 was therefore drawn with slot 2's parent.
      p.transform = {{1, 1, 1}, {0, 0, 0, 0}, {float(s) * 10, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
      // Colour 0.5 and alpha 0.25 differ from each other and from the elements' own values, so the
      // inheritance cases can tell a blend from a product.
      p.colour[0] = p.colour[1] = p.colour[2] = 0.5f;
      p.colour[3] = 0.25f;
      // A built node's parent is the transform alone (the colour is not read).
      this->slots[s].parent = spawned ? static_cast<const void*>(&p) : static_cast<const void*>(&p.transform);
      // Each slot owns an equal half-open range of element indices: 8 elements over 2 slots give 0
      // to 4 and 4 to 8. The division is integral, so with an uneven capacity the last few
      // elements would belong to no slot.
      this->slots[s].first = s * (capacity / slots);
      this->slots[s].end = (s + 1) * (capacity / slots);
    }
    node = FxDrawNode{};
    node.builder = &ProbeBuilder;
    node.parent_basis = &FxParentBasisOwn;
    for (int p = 0; p < 3; ++p) node.programs[p] = core.programs()[p];
    node.material.vertex_stride = kStride;
    // One vertex per element makes every expected vertex count equal to the number of elements
    // drawn.
    node.vertices_per_element = 1;
    // The blob and the record are both taken from the core, because the request's word is checked
    // against the distance between these two pointers.
    node.blob = core.blob().data();
    node.record = core.record();
    node.slots = this->slots.data();
    node.elements = elements.data();
    node.live = live.data();
    node.depth_keys = keys.data();
    node.sort_index = sort.data();
    node.slot_capacity = slots;
    node.element_capacity = capacity;
    for (std::uint32_t i = 0; i < capacity; ++i) elements[i].stream = core.Stream(i);
    return true;
  }

  // Elements born and updated once, listed slot by slot.
  void Live(const std::vector<std::vector<std::int32_t>>& per_slot) {
    // Runs on across the slots, so the live list is packed without gaps: {{0, 2, 1}, {5}} becomes
    // 0 2 1 5 with per-slot counts 3 and 1.
    std::uint32_t k = 0;
    node.slots_in_use = static_cast<std::int32_t>(per_slot.size());
    for (std::size_t s = 0; s < per_slot.size(); ++s) {
      slots[s].live = static_cast<std::uint32_t>(per_slot[s].size());
      for (std::int32_t i : per_slot[s]) {
        // Birth has to come before the update, which works on the state of a born element.
        core.Birth(std::uint32_t(i));
        core.Update(std::uint32_t(i), 0.1f);
        // The position is set by hand: x names the element, so a written vertex can be traced back
        // to it, and z cycles through 0, 1, 2 so that several elements share a depth.
        elements[i].position[0] = float(i);
        elements[i].position[2] = float(i % 3);
        live[k++] = i;
      }
    }
    node.live_count = k;
  }

  void Pass(std::uint32_t capacity) {
    // The fill byte makes untouched memory recognisable. The 64 bytes past the stated capacity
    // belong to the buffer but not to the pass, so a small overrun lands in owned memory.
    vertices.assign(capacity + 64, 0xEE);
    requests.assign(4, FxDrawRequest{});
    // Clears the used byte count and the element index as well, so a test that needs either must
    // set it after calling Pass.
    pass = FxDrawPass{};
    pass.command_word = 0x77;
    pass.commands = requests.data();
    pass.commands_end = requests.data() + requests.size();
    pass.vertices = vertices.data();
    pass.capacity = capacity;
    pass.view = view;
    pass.instance_scale[0] = pass.instance_scale[1] = pass.instance_scale[2] = 1.0f;
  }

  // Counts from the start of the vertex buffer and not from a request's offset, so it reads the
  // right vertex only when the pass began with nothing used.
  Probe At(std::uint32_t k) const {
    Probe p;
    std::memcpy(&p, vertices.data() + std::size_t(k) * kStride, sizeof p);
    return p;
  }
  // The loops advance the pass's command pointer by one for each request, so its distance from the
  // start of the array is the number added.
  std::uint32_t Written() const { return static_cast<std::uint32_t>(pass.commands - requests.data()); }

  FxFakeCore core;
  FxDrawNode node{};
  FxDrawPass pass{};
  std::vector<FxElementRecord> elements;
  std::vector<std::int32_t> live, sort;
  std::vector<float> keys;
  std::vector<FxParentColourBlock> parents;
  std::vector<FxParentSlot> slots;
  std::vector<std::uint8_t> vertices;
  std::vector<FxDrawRequest> requests;
  // Depth along z: key = z - 0.
  float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

 private:
  std::vector<std::uint8_t> blob_;
};

// The record's words are keyed by byte offset. Word 216 set to 1 turns the node on and leaves byte
// 218 at zero, which selects the unsorted loops.
fx_tools::Record Quad() {
  fx_tools::Record r;
  r.type = 3;
  r.words[216] = 1;
  FxSetFloat(r, 408, 2.5f);  // draw-order key
  return r;
}

TEST(FxElementLoops, PlainLoopWritesEveryLiveElementAndOneRequest) {
  LoopFixture f;
  ASSERT_TRUE(f.Build(Quad(), 8, 2, true));
  f.Live({{0, 2, 1}, {5}});
  f.Pass(4 * kStride);
  f.pass.used = 0;
  FxElementLoopBSpawnPlain(&f.pass, &f.node);
  ASSERT_EQ(f.Written(), 1u);
  const FxDrawRequest& r = f.requests[0];
  EXPECT_EQ(r.kind, 1u);
  EXPECT_EQ(r.payload, &f.node.material);
  EXPECT_EQ(r.word2, 0x77u);
  // The request names the record by its byte offset within the blob, not by a pointer.
  EXPECT_EQ(r.word, static_cast<std::uint32_t>(f.node.record - f.node.blob));
  EXPECT_FLOAT_EQ(r.sort_key, 2.5f);
  EXPECT_EQ(r.offset, 0u);
  EXPECT_EQ(r.vertex_count, 4u);
  EXPECT_EQ(f.pass.used, 4 * kStride);
  // Live order, each element with its own slot's parent; no scale channel
  // leaves the per-element reset 0 and no pattern the whole texture.
  const float order[4] = {0, 2, 1, 5}, parent[4] = {0, 0, 0, 10};
  for (std::uint32_t k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(f.At(k).position[0], order[k]);
    EXPECT_FLOAT_EQ(f.At(k).parent_x, parent[k]);
    EXPECT_FLOAT_EQ(f.At(k).scale_x, 0.0f);
    EXPECT_FLOAT_EQ(f.At(k).uv_width, 1.0f);
  }
  // Slot counts short of the live count: the request covers only the
  // vertices written, so the next node's bytes stay outside it.
  LoopFixture g;
  ASSERT_TRUE(g.Build(Quad(), 8, 2, true));
  g.Live({{0, 2, 1}, {5}});
  // The node still counts four live elements, but the slots now account for three. Both the
  // request and the used bytes must follow what was written: 3 vertices and 120 bytes.
  g.slots[1].live = 0;
  g.Pass(4 * kStride);
  FxElementLoopBSpawnPlain(&g.pass, &g.node);
  ASSERT_EQ(g.Written(), 1u);
  EXPECT_EQ(g.requests[0].vertex_count, 3u);
  EXPECT_EQ(g.pass.used, 3 * kStride);
}

TEST(FxElementLoops, NodeThatDoesNotFitIsLeftOut) {
  // Exactly the room left is drawn; one byte less, a missing vertex buffer or
  // a full request array write nothing and add no request.
  for (int room : {0, -1}) {
    LoopFixture f;
    ASSERT_TRUE(f.Build(Quad(), 4, 1, false));
    f.Live({{0, 1, 2}});
    // Three vertices after 100 used bytes need 220 bytes. A capacity of 220 fits exactly and 219
    // must reject the whole node rather than draw two elements.
    f.Pass(100 + 3 * kStride + room);
    // Plays the part of bytes written by earlier nodes; the new request has to start behind them.
    f.pass.used = 100;
    FxElementLoopBBuildPlain(&f.pass, &f.node);
    EXPECT_EQ(f.Written(), room == 0 ? 1u : 0u);
    EXPECT_EQ(f.pass.used, room == 0 ? 100 + 3 * kStride : 100u);
    if (room == 0) {
      EXPECT_EQ(f.requests[0].offset, 100u);
    } else {
      EXPECT_EQ(f.vertices[100], 0xEE);
    }
  }
  LoopFixture f;
  ASSERT_TRUE(f.Build(Quad(), 4, 1, false));
  f.Live({{0}});
  f.Pass(1000);
  f.pass.vertices = nullptr;
  FxElementLoopBBuildSorted(&f.pass, &f.node);
  f.pass.element_index = 0;
  FxElementLoopBBuildSingle(&f.pass, &f.node);
  EXPECT_EQ(f.Written(), 0u);
  f.Pass(1000);
  // An empty request range: the loop must find this out before it claims vertex space, so the used
  // count stays at 0.
  f.pass.commands_end = f.pass.commands;
  FxElementLoopBBuildPlain(&f.pass, &f.node);
  EXPECT_EQ(f.pass.used, 0u);
  // The single-element loop needs room for one element only.
  f.Pass(kStride);
  f.pass.element_index = 0;
  FxElementLoopBBuildSingle(&f.pass, &f.node);
  EXPECT_EQ(f.Written(), 1u);
  f.pass.element_index = 4;  // past the capacity
  FxElementLoopBBuildSingle(&f.pass, &f.node);
  EXPECT_EQ(f.Written(), 1u);
}

TEST(FxElementLoops, SortedLoopDrawsByViewDepth) {
  LoopFixture f;
  ASSERT_TRUE(f.Build(Quad(), 8, 2, true));
  f.Live({{0, 1, 2}, {4, 5, 6}});  // z = i mod 3: 0 1 2 1 2 0
  f.Pass(6 * kStride);
  FxElementLoopBSpawnSorted(&f.pass, &f.node);
  ASSERT_EQ(f.Written(), 1u);
  std::vector<float> depth;
  for (std::uint32_t k = 0; k < 6; ++k) depth.push_back(f.At(k).position[2]);
  // Ascending keys, so the smallest view z is written first. Elements of equal depth may come in
  // either order, which is why only the depths are compared.
  EXPECT_TRUE(std::is_sorted(depth.begin(), depth.end()));
  // The sort is not stable, but each element keeps its own slot's parent.
  for (std::uint32_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(f.At(k).parent_x, f.At(k).position[0] < 4 ? 0.0f : 10.0f);
  EXPECT_FLOAT_EQ(f.requests[0].sort_key, 2.5f);
  EXPECT_EQ(f.requests[0].vertex_count, 6u);

  // All keys equal: live order.
  f.view[10] = 0;
  // The previous run filled the pass, so a new one is needed. With the view's z factor at zero
  // every key is the same, and the sort must then exchange nothing.
  f.Pass(6 * kStride);
  FxElementLoopBSpawnSorted(&f.pass, &f.node);
  const float order[6] = {0, 1, 2, 4, 5, 6};
  for (std::uint32_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(f.At(k).position[0], order[k]);
}

TEST(FxElementLoops, SingleElementLoopUsesTheElementsSlot) {
  // 64 elements over 4 slots: element 47 hangs from slot 2.
  EXPECT_EQ(FxElementSlot(47, 64, 4), 2u);
  EXPECT_EQ(FxElementSlot(63, 64, 4), 3u);
  // Fewer elements than slots: no division by zero, the first slot.
  EXPECT_EQ(FxElementSlot(2, 3, 4), 0u);
  EXPECT_EQ(FxElementSlot(0, 0, 0), 0u);
  LoopFixture f;
  ASSERT_TRUE(f.Build(Quad(), 64, 4, true));
  // The first two slots are empty and 47 stands first in the live list, so the slot has to be
  // derived from the element index and not from the list position.
  f.Live({{}, {}, {47}, {}});
  f.Pass(kStride);
  f.pass.element_index = 47;
  FxElementLoopBSpawnSingle(&f.pass, &f.node);
  ASSERT_EQ(f.Written(), 1u);
  EXPECT_FLOAT_EQ(f.At(0).parent_x, 20.0f);
  // Unlike the whole-node loops, this one does not pass on the record's draw-order key of 2.5.
  EXPECT_FLOAT_EQ(f.requests[0].sort_key, 0.0f);
  EXPECT_EQ(f.requests[0].vertex_count, 1u);
}

TEST(FxElementLoops, ParentColourAndAlphaInheritance) {
  struct Case {
    const char* what;
    bool spawned;
    float colour_ratio, alpha_ratio;
    std::uint32_t alpha_mode;
    float colour, alpha;  // what the element shows (own colour 0.8, alpha 0.6)
  };
  // Colour moves from the element's own value towards the parent's by the ratio: 0.8 x 0.5 + 0.5 x
  // 0.5 = 0.65. A built node has no parent colour and uses white instead. For alpha, mode 1 gives
  // 0.6 x 0.25 x 0.5 = 0.075, while the blend gives 0.3 + 0.125 = 0.425.
  const Case cases[] = {
      {"built, ratio 1: white", false, 1.0f, 0.0f, 0, 1.0f, 0.6f},
      {"built, ratio 0: own colour", false, 0.0f, 0.0f, 0, 0.8f, 0.6f},
      {"spawned, half towards the parent", true, 0.5f, 0.0f, 0, 0.65f, 0.6f},
      {"alpha mode 1 multiplies", true, 0.0f, 0.5f, 1, 0.8f, 0.6f * 0.25f * 0.5f},
      {"other modes blend", true, 0.0f, 0.5f, 0, 0.8f, 0.6f * 0.5f + 0.25f * 0.5f},
  };
  for (const Case& k : cases) {
    fx_tools::Record q = Quad();
    q.words[304] = 1;  // colour: random constant
    FxSetVec3(q, 104, 0.8f, 0.8f, 0.8f);
    q.words[308] = 2;  // alpha: random constant
    FxSetFloat(q, 444, 0.6f);
    FxSetFloat(q, 416, k.colour_ratio);
    FxSetFloat(q, 412, k.alpha_ratio);
    q.words[516] = k.alpha_mode;
    LoopFixture f;
    ASSERT_TRUE(f.Build(q, 2, 1, k.spawned)) << k.what;
    f.Live({{0}});
    f.Pass(kStride);
    (k.spawned ? FxElementLoopBSpawnPlain : FxElementLoopBBuildPlain)(&f.pass, &f.node);
    ASSERT_EQ(f.Written(), 1u) << k.what;
    EXPECT_NEAR(f.At(0).colour[0], k.colour, 1e-6f) << k.what;
    EXPECT_NEAR(f.At(0).alpha, k.alpha, 1e-6f) << k.what;
  }
}

TEST(FxElementLoops, PausedInstanceDrawsTheSameBytesEveryPass) {
  fx_tools::Record q = Quad();
  q.words[304] = 1;
  FxSetVec3(q, 120, 0.3f, 0.3f, 0.3f);
  q.words[316] = 11;  // random 4x4 cells
  q.words[324] = 1;
  q.words[336] = 1;
  LoopFixture f;
  ASSERT_TRUE(f.Build(q, 6, 2, true));
  // Birth and update happen once, before the first pass. Nothing advances the elements afterwards,
  // so a loop that drew fresh random numbers or changed element state would show up as different
  // bytes.
  f.Live({{0, 1}, {3, 4, 5}});
  std::vector<std::uint8_t> first;
  std::vector<FxDrawRequest> first_requests;
  for (int pass = 0; pass < 3; ++pass) {
    // Both loops draw all five elements into the same pass, the sorted one behind the plain one,
    // hence room for ten.
    f.Pass(10 * kStride);
    FxElementLoopBSpawnPlain(&f.pass, &f.node);
    FxElementLoopBSpawnSorted(&f.pass, &f.node);
    if (pass == 0) {
      first = f.vertices;
      first_requests = f.requests;
      continue;
    }
    EXPECT_EQ(f.vertices, first);
    // Covers all four entries, so the two unused requests must stay untouched as well.
    for (std::size_t i = 0; i < f.requests.size(); ++i)
      EXPECT_EQ(std::memcmp(&f.requests[i], &first_requests[i], sizeof(FxDrawRequest)), 0);
  }
}

TEST(FxElementLoops, CombSortOrdersIndicesByKey) {
  // Gaps for 12 elements: 9 becomes 11, then 8, 6, 4, 3, 2, 1.
  std::vector<std::size_t> gaps;
  for (std::size_t g = 12; g > 1;) gaps.push_back(g = FxCombNextGap(g));
  EXPECT_EQ(gaps, (std::vector<std::size_t>{11, 8, 6, 4, 3, 2, 1}));
  // 1 x 10 / 13 is 0 in integers; the gap is held at 1 so that the final passes still compare
  // neighbours.
  EXPECT_EQ(FxCombNextGap(1), 1u);
  EXPECT_EQ(FxCombNextGap(14), 11u);  // 14 x 10 / 13 = 10, which becomes 11

  FxRandom random;
  random.Seed(9);
  for (std::uint32_t n : {0u, 1u, 2u, 12u, 100u}) {
    // Three extra keys and indices lie behind the sorted range to catch a sort that reaches past
    // its count.
    std::vector<float> keys(n + 3);
    for (float& k : keys) k = random.Float();
    std::vector<std::int32_t> idx(n + 3);
    std::iota(idx.begin(), idx.end(), 0);
    // The first n indices start in descending order; the keys stay where they are, and the order
    // is read through the indices.
    std::reverse(idx.begin(), idx.begin() + n);
    const std::vector<std::int32_t> tail(idx.begin() + n, idx.end());
    FxCombSortIndices(idx.data(), n, keys.data());
    for (std::uint32_t j = 1; j < n; ++j) EXPECT_LE(keys[idx[j - 1]], keys[idx[j]]) << n;
    EXPECT_EQ(std::vector<std::int32_t>(idx.begin() + n, idx.end()), tail) << "only the first count move";
  }
}

TEST(FxElementLoops, SelectorsFollowTheFlagAndTheSortedByte) {
  fx_tools::Record sorted = Quad();
  // Bit 16 of the word at 216 is the lowest bit of byte 218 in little-endian order.
  sorted.words[216] = 1 | (1 << 16);  // enabled, sorted byte at 218
  LoopFixture f;
  ASSERT_TRUE(f.Build(sorted, 2, 1, true));
  EXPECT_EQ(FxSelectSpawnElementLoopB(&f.node, 0), &FxElementLoopBSpawnSorted);
  EXPECT_EQ(FxSelectBuildElementLoopB(&f.node, 0), &FxElementLoopBBuildSorted);
  // A flag of 1 selects the single-element loop even though the sorted byte is set.
  EXPECT_EQ(FxSelectSpawnElementLoopB(&f.node, 1), &FxElementLoopBSpawnSingle);
  EXPECT_EQ(FxSelectBuildElementLoopB(&f.node, 1), &FxElementLoopBBuildSingle);
  LoopFixture plain;
  ASSERT_TRUE(plain.Build(Quad(), 2, 1, true));
  EXPECT_EQ(FxSelectSpawnElementLoopB(&plain.node, 0), &FxElementLoopBSpawnPlain);
  EXPECT_EQ(FxSelectBuildElementLoopB(&plain.node, 0), &FxElementLoopBBuildPlain);
  // No record is attached here, so these selectors must manage without one and go by the flag.
  FxDrawNode empty{};
  EXPECT_EQ(FxSelectSpawnElementLoopD(&empty, 0), &FxElementLoopDSpawnPlain);
  EXPECT_EQ(FxSelectBuildElementLoopC(&empty, 0), &FxElementLoopCBuildPlain);
  EXPECT_EQ(FxSelectBuildElementLoopC(&empty, 1), &FxElementLoopCBuildSingle);
}

}  // namespace
