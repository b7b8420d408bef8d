// Quads (kind B) and point sprites (kind D): creation against a build context
// with real texture references and resource list, the builders' vertex bytes,
// and the program requests' technique rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "effect/fx_build_context.h"
#include "effect/fx_data.h"
#include "effect/fx_fake_core.h"
#include "effect/fx_pack_fixture.h"
#include "effect/fx_parse.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "effect/machinery/fx_element_loops.h"
#include "effect/nodes/fx_draw_fixture.h"
#include "effect/nodes/fx_draw_node.h"
#include "effect/nodes/fx_kind_b.h"
#include "effect/nodes/fx_kind_d.h"

namespace {

// Drives the draw nodes of two record types through the steps a node takes: reserving work-area
// sizes, creating the material and program request, and writing vertices. Node and SetByte shape a
// record and Build::Open turns it into a prepared blob with a context, while QuadContext skips
// that path and feeds the vertex builders directly. Expected sizes and offsets are spelled out as
// numbers, so a layout change shows up here as a concrete mismatch. Work areas are sometimes cut
// to the exact byte or prefilled with junk, to show what creation needs and what it overwrites.
// The technique test fills a shader pack holder that it fetches through a function, and empties it
// again at its end.
fx_tools::Record Node(std::uint32_t type) {
  fx_tools::Record r;
  r.type = type;
  // The keys of words are byte offsets into the record. The word set here differs by type: 216 for
  // type 3 and 120 otherwise, which in these tests means type 4.
  r.words[type == 3 ? 216 : 120] = 1;
  return r;
}

// Replaces one byte and keeps the other three of its word, counting from the low end. SetByte(q,
// 218, 1) touches word 216 with a shift of 16, so the 1 that Node stored there becomes 0x00010001
// and is not lost.
void SetByte(fx_tools::Record& r, std::uint32_t at, std::uint8_t v) {
  std::uint32_t& w = r.words[at & ~3u];
  w = (w & ~(0xFFu << (8 * (at & 3)))) | std::uint32_t(v) << (8 * (at & 3));
}

using fx_draw_fixture::Build;

// Copying the bytes avoids reading a float through a byte pointer, which the aliasing rules
// forbid, and puts no demand on the alignment of the vertex.
float F(const std::uint8_t* v, std::uint32_t at) {
  float f;
  std::memcpy(&f, v + at, 4);
  return f;
}
std::uint32_t U(const std::uint8_t* v, std::uint32_t at) {
  std::uint32_t u;
  std::memcpy(&u, v + at, 4);
  return u;
}

// A channel is value x 255 with the fraction dropped: 0.999 gives 254.745 and so 254, 0.5 gives
// 127.5 and so 127, 0.25 gives 63.75 and so 63. Rounding to nearest would break all three. NaN
// must end as 0, although it fails every ordered comparison a clamp could make.
TEST(FxDrawKinds, VertexColourIsClampedAndTruncated) {
  struct Case {
    float value;
    std::uint32_t byte;
  };
  const Case cases[] = {{1.0f, 255}, {0.999f, 254}, {0.5f, 127}, {0.25f, 63},
                        {0.0f, 0},   {1.5f, 255},   {-0.5f, 0},  {NAN, 0}};
  for (const Case& k : cases) {
    // Each channel in its own byte; an out-of-range value never reaches the next one.
    EXPECT_EQ(FxPackVertexColour(k.value, 0, 0, 0), k.byte) << k.value;
    EXPECT_EQ(FxPackVertexColour(0, k.value, 0, 0), k.byte << 8) << k.value;
    EXPECT_EQ(FxPackVertexColour(0, 0, k.value, 0), k.byte << 16) << k.value;
    EXPECT_EQ(FxPackVertexColour(0, 0, 0, k.value), k.byte << 24) << k.value;
  }
}

// Gives a context for one quad at (10, 20, 30) under an identity camera. The context keeps the
// pointer to the caller's pass, so the pass has to outlive the returned copy.
FxApplyContext QuadContext(FxDrawPass* pass, float roll) {
  FxApplyContext c{};
  c.draw_pass = pass;
  const float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(pass->camera, camera, sizeof camera);
  FxPut(c.element_position, {10, 20, 30});
  FxPut(c.scale, {2, 0.5f, 1});
  FxPut(c.inherited_scale, {1, 2, 1});
  c.rotation[2] = roll;
  FxPut(c.colour[0], {1.0f, 0.5f, 0.25f});
  c.alpha = 0.999f;
  // The reset has to come before the copies below, which then replace only the values under test.
  // Layer 1 gets no colour scale of its own, and the vertex test reads the 1.0 left by the reset
  // at bytes 48 and 60.
  FxResetTexLayers(&c);
  // Origin, then the step along the width, then the step along the height. Layer 0 starts at
  // (0.25, 0.5) and moves by 0.25 each way, so its far corner is (0.5, 0.75).
  const float uv0[6] = {0.25f, 0.5f, 0.25f, 0, 0, 0.25f};
  const float uv1[6] = {0, 0, 1, 0, 0, 1};
  std::memcpy(c.layers[0].uv, uv0, sizeof uv0);
  std::memcpy(c.layers[1].uv, uv1, sizeof uv1);
  const float scale0[4] = {0.5f, 0.6f, 0.7f, 0.8f};
  std::memcpy(c.layer_colour_scale[0], scale0, sizeof scale0);
  return c;
}

TEST(FxDrawKinds, QuadVerticesFaceTheCameraAndRoll) {
  // Half extents w = 1 x 2 and h = 2 x 0.5; camera right x, up y.
  struct Case {
    float roll;
    FxVec3 a, b;  // the half axes
  };
  // The second roll is small enough to count as zero. The third is a quarter turn: the half axis
  // (2, 0, 0) becomes (0, 2, 0) and (0, 1, 0) becomes (-1, 0, 0).
  const Case cases[] = {
      {0.0f, {2, 0, 0}, {0, 1, 0}}, {5e-7f, {2, 0, 0}, {0, 1, 0}}, {1.5707964f, {0, 2, 0}, {-1, 0, 0}}};
  for (const Case& k : cases) {
    FxDrawPass pass{};
    FxApplyContext c = QuadContext(&pass, k.roll);
    // The filler byte makes an overrun visible. Six vertices of 64 bytes fill 384 bytes, so byte
    // 384 must still be 0xEE, and the returned pointer must point at it.
    std::vector<std::uint8_t> out(6 * 100 + 8, 0xEE);
    EXPECT_EQ(FxKindBDrawRecordTwoTexAlt(&c, out.data(), 64), out.data() + 6 * 64);
    EXPECT_EQ(out[6 * 64], 0xEE);
    const FxVec3 p{10, 20, 30};
    // Two triangles that share the diagonal from the upper left to the lower right corner:
    // vertices 4 and 5 repeat vertices 0 and 2. Both run counter-clockwise seen with x to the
    // right and y up, so a change of order here could flip one half of the quad.
    const FxVec3 corner[6] = {p - k.a + k.b, p - k.a - k.b, p + k.a - k.b, p + k.a + k.b, p - k.a + k.b, p + k.a - k.b};
    const float uv[6][2] = {{0.25f, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.75f}, {0.5f, 0.5f}, {0.25f, 0.5f}, {0.5f, 0.75f}};
    const float uv1[6][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {1, 1}};
    for (int v = 0; v < 6; ++v) {
      const std::uint8_t* o = out.data() + 64 * v;
      EXPECT_NEAR(F(o, 0), corner[v].x, 1e-5f) << k.roll << " vertex " << v;
      EXPECT_NEAR(F(o, 4), corner[v].y, 1e-5f) << k.roll << " vertex " << v;
      EXPECT_NEAR(F(o, 8), corner[v].z, 1e-5f) << k.roll << " vertex " << v;
      // The colour 1.0, 0.5, 0.25 and the alpha 0.999 go from the low byte to the high byte,
      // truncated as in the packing test above.
      EXPECT_EQ(U(o, 12), 255u | 127u << 8 | 63u << 16 | 254u << 24);
      EXPECT_FLOAT_EQ(F(o, 16), uv[v][0]);
      EXPECT_FLOAT_EQ(F(o, 20), uv[v][1]);
      // After 16 bytes of position and colour each layer takes 24: two texture coordinates, then
      // four floats of colour scale. Layer 0 has its scale at 24 to 39 and layer 1 at 48 to 63;
      // the first and last float of each are checked.
      EXPECT_FLOAT_EQ(F(o, 24), 0.5f);
      EXPECT_FLOAT_EQ(F(o, 36), 0.8f);
      EXPECT_FLOAT_EQ(F(o, 40), uv1[v][0]);
      EXPECT_FLOAT_EQ(F(o, 44), uv1[v][1]);
      EXPECT_FLOAT_EQ(F(o, 48), 1.0f);
      EXPECT_FLOAT_EQ(F(o, 60), 1.0f);
    }
    // QuadContext fills only three words of this colour, so the fourth comes from the builder,
    // which writes to the context it is given as well as to the vertex buffer.
    EXPECT_FLOAT_EQ(c.colour[0][3], 0.999f) << "the alpha is the fourth colour word";
  }
  // A roll near zero takes no sine: exactly the unrolled corners.
  FxDrawPass pass{};
  // The two results are compared byte for byte with no tolerance, so even a last-digit change from
  // a tiny sine would fail.
  FxApplyContext a = QuadContext(&pass, 0.0f), b = QuadContext(&pass, -9e-7f);
  std::vector<std::uint8_t> va(6 * 16), vb(6 * 16);
  FxKindBDrawRecordNoTexAlt(&a, va.data(), 16);
  FxKindBDrawRecordNoTexAlt(&b, vb.data(), 16);
  EXPECT_EQ(va, vb);
}

TEST(FxDrawKinds, CombineModeFiveWritesTheQuadsFrame) {
  // Two layers with combine mode 5 (stride 100) and the untextured form of it
  // (stride 52): the 36 bytes after the layers hold normal, tangent, binormal.
  for (std::uint32_t layers : {0u, 2u}) {
    FxDrawPass pass{};
    FxApplyContext c = QuadContext(&pass, 0.0f);
    // Gives 52 for no layers and 100 for two. The contexts are the same as for the plain strides
    // 16 and 64, so the stride alone tells the builder to append the frame.
    const std::uint32_t stride = 16 + 24 * layers + 36;
    std::vector<std::uint8_t> out(6 * stride, 0xEE);
    (layers ? FxKindBDrawRecordTwoTexAlt : FxKindBDrawRecordNoTexAlt)(&c, out.data(), stride);
    // With an identity camera and no roll the normal is +z, the tangent +x along the width and the
    // binormal +y along the height. All six vertices carry the same frame.
    const float frame[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    for (int v = 0; v < 6; ++v)
      for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(F(out.data() + v * stride, 16 + 24 * layers + 4 * i), frame[i]);
  }
}

TEST(FxDrawKinds, TextureCountDecidesStrideAndBuilder) {
  struct Case {
    const char *layer0, *layer1;  // null: no name
    std::uint32_t combine, count, stride;
    FxDrawBuilder builder;
  };
  // A count of 1 needs combine mode 0 and a named layer 0. Any other mode listed needs both names
  // and otherwise falls back to 0 textures, not to 1. The stride is 16 + 24 x count, plus 36 in
  // mode 5, so "a" alone in mode 5 gives 16 + 0 + 36 = 52. An empty name counts as no name.
  const Case cases[] = {
      {nullptr, "b", 0, 0, 16, &FxKindBDrawRecordNoTexAlt},  {"", "b", 0, 0, 16, &FxKindBDrawRecordNoTexAlt},
      {"a", nullptr, 0, 1, 40, &FxKindBDrawRecordOneTexAlt}, {"a", "b", 0, 1, 40, &FxKindBDrawRecordOneTexAlt},
      {"a", nullptr, 1, 0, 16, &FxKindBDrawRecordNoTexAlt},  {"a", "", 3, 0, 16, &FxKindBDrawRecordNoTexAlt},
      {"a", "b", 1, 2, 64, &FxKindBDrawRecordTwoTexAlt},     {"a", "b", 6, 2, 64, &FxKindBDrawRecordTwoTexAlt},
      {"a", "b", 5, 2, 100, &FxKindBDrawRecordTwoTexAlt},    {"a", nullptr, 5, 0, 52, &FxKindBDrawRecordNoTexAlt},
  };
  for (const Case& k : cases) {
    fx_tools::Record q = Node(3);
    // The entry is left out for a null name, so that a missing name and an empty one are tested as
    // two separate cases.
    if (k.layer0) q.names[64] = k.layer0;
    if (k.layer1) q.names[80] = k.layer1;
    q.words[1696] = k.combine;
    Build b;
    ASSERT_TRUE(b.Open(q, {"a", "b"}));
    const std::string what = std::string(k.layer0 ? k.layer0 : "-") + "/" + (k.layer1 ? k.layer1 : "-") + "/" +
                             std::to_string(k.combine);
    EXPECT_EQ(FxKindBTextureCount(&b.context, b.record), k.count) << what;
    EXPECT_EQ(FxKindBVertexStride(&b.context, b.record), k.stride) << what;
    EXPECT_EQ(FxKindBPickDrawRecord(&b.context, b.record), k.builder) << what;
    FxDrawNode node{};
    ASSERT_TRUE(FxKindBCreate(&b.context, b.record, &node, 4)) << what;
    EXPECT_EQ(node.material.vertex_stride, k.stride);
    // One node with 3 elements of 6 vertices each makes 18 vertices; at stride 64 that is 1152
    // bytes.
    EXPECT_EQ(FxVertexWorkSize(&node, 1, 3), 18 * k.stride);
    // Layer 1 is bound whenever layer 0 and layer 1 are both named.
    const bool named0 = k.layer0 && *k.layer0, named1 = k.layer1 && *k.layer1;
    // Binding follows the names and not the texture count. "a" and "b" in mode 0 count as one
    // texture yet both are bound, and "a" alone in mode 1 counts as none yet layer 0 is bound.
    EXPECT_EQ(node.material.texture[0].holder != nullptr, named0) << what;
    EXPECT_EQ(node.material.texture[1].holder != nullptr, named0 && named1) << what;
  }
}

TEST(FxDrawKinds, QuadCountingAndCreation) {
  // Capacity 10, two textures, combine mode 1, sorted: 3840 vertex bytes, one
  // program request, 80 bytes of sort arrays; combine mode 5: 6000.
  for (std::uint32_t combine : {1u, 5u}) {
    fx_tools::Record q = Node(3);
    q.names[64] = "a";
    q.names[80] = "b";
    q.words[1696] = combine;
    // Byte 218 turns sorting on for this record type. It shares a word with the 1 set by Node,
    // hence SetByte and not an assignment to the word.
    SetByte(q, 218, 1);
    Build b;
    ASSERT_TRUE(b.Open(q, {"a", "b"}));
    EXPECT_EQ(FxKindBReserve(&b.context, b.record, 3, 10), 80u);
    // 10 elements x 6 vertices x stride 64 is 3840, and with stride 100 it is 6000. The 80 bytes
    // returned above are 8 per element for the sort arrays.
    EXPECT_EQ(b.context.vertex_bytes, combine == 1 ? 3840u : 6000u);
    EXPECT_EQ(b.context.second_extra, FxProgramRequestBytes());
    EXPECT_EQ(b.context.draw_totals[kFxCountDrawEntries], 1u);
    EXPECT_EQ(b.context.draw_totals[kFxCountElementCapacity], 10u);
    EXPECT_EQ(b.context.draw_node_count, 1u);
    // The totals add up over calls. The first call counted one entry for the whole node, and this
    // one adds 10, one for each element of the capacity, which makes 11.
    b.context.element_sort = 1;
    FxKindBReserve(&b.context, b.record, 3, 10);
    EXPECT_EQ(b.context.draw_totals[kFxCountDrawEntries], 11u) << "one entry per element when sorted globally";
  }

  fx_tools::Record q = Node(3);
  q.names[64] = "@backbuffer0";
  q.names[80] = "b";
  q.words[1680] = 4;           // blend
  q.words[1692] = 0xFFFFFFFF;  // depth test off
  q.words[1688] = 3;           // alpha function, unused without the alpha-test byte
  SetByte(q, 226, 1);
  SetByte(q, 227, 1);
  SetByte(q, 230, 1);
  q.words[1700] = 1;
  q.words[1712] = 1;
  // Each parameter gets its position in this list as its value, so a material field that reads the
  // wrong offset shows a recognisable number: +456 must arrive as 1, +460 as 5, +480 as 6 and +860
  // as 9.
  const std::uint32_t params[9] = {456, 136, 140, 144, 460, 480, 852, 856, 860};
  for (int i = 0; i < 9; ++i) FxSetFloat(q, params[i], float(i + 1));
  Build b;
  // The last argument sets the size of the area that program requests are taken from. It fits a
  // single request, so the check for zero bytes left also shows that nothing else was taken from
  // it.
  ASSERT_TRUE(b.Open(q, {"@backbuffer0", "b"}, FxProgramRequestBytes()));
  FxDrawNode node{};
  ASSERT_TRUE(FxKindBCreate(&b.context, b.record, &node, 4));
  const FxMaterial& m = node.material;
  EXPECT_EQ(m.blend, 4u);
  EXPECT_EQ(m.depth_function, 0xFFFFFFFFu);
  // The record asks for function 3, but its alpha-test byte is not set, so creation stores 7 in
  // its place. The depth function, by contrast, is passed on unchanged even as 0xFFFFFFFF.
  EXPECT_EQ(m.alpha_function, 7u);
  EXPECT_EQ(m.cull, 1);
  EXPECT_EQ(m.depth_write, 1);
  EXPECT_EQ(m.alpha_test, 0);
  EXPECT_EQ(m.depth_texture, 1);
  EXPECT_EQ(m.primitive, 1u);
  EXPECT_EQ(node.vertices_per_element, 6u);
  const float* p = &m.fog_amount;
  EXPECT_FLOAT_EQ(p[0], 1.0f);
  EXPECT_FLOAT_EQ(m.specular[3], 5.0f);
  EXPECT_FLOAT_EQ(m.softness, 6.0f);
  EXPECT_FLOAT_EQ(m.distortion_mid[2], 9.0f);
  EXPECT_FLOAT_EQ(m.distortion_mid[3], 0.0f);
  // The reserved name is bound by name, without its '@'; layer 1 by the table.
  EXPECT_STREQ(m.texture[0].name, "backbuffer0");
  EXPECT_EQ(m.texture[0].special, 1);
  EXPECT_NE(m.texture[0].holder, nullptr);
  EXPECT_EQ(m.texture[1].special, 0);
  EXPECT_EQ(m.texture[1].address, 0u);
  EXPECT_EQ(m.texture[1].filter, 1u);
  ASSERT_NE(m.texture[1].holder, nullptr);
  // The program request is the last link of the resource list.
  ASSERT_NE(node.shader, nullptr);
  // The material points into the request and holds no copy, so the node can be used only as long
  // as the area that holds the request.
  EXPECT_EQ(m.program, &node.shader->program);
  // The list is a ring, so the link before its head is the newest one. The cast relies on the link
  // being at the very start of the item.
  const auto* item = reinterpret_cast<const FxResourceItem*>(b.resources.prev);
  EXPECT_EQ(item->kind, std::uint32_t(kFxResourceProgram));
  EXPECT_EQ(item->payload, node.shader);
  EXPECT_EQ(node.shader->program_class, std::uint32_t(kFxProgramQuad));
  EXPECT_EQ(node.shader->record, b.at);
  EXPECT_EQ(node.shader->point_sprite, 0);
  EXPECT_EQ(b.context.second.remaining, 0u) << "the area held exactly one request";

  // Nodes are carved from work areas that are not cleared: an unnamed layer
  // keeps nothing of what was there.
  fx_tools::Record one = Node(3);
  one.names[64] = "a";
  Build reused;
  ASSERT_TRUE(reused.Open(one, {"a"}));
  FxDrawNode dirty;
  // A fill of 0xAB makes a field that creation forgets to write stand out, where a zeroed node
  // would hide it. The cast to void pointer states that overwriting the whole object is intended.
  std::memset(static_cast<void*>(&dirty), 0xAB, sizeof dirty);
  ASSERT_TRUE(FxKindBCreate(&reused.context, reused.record, &dirty, 4));
  const FxTextureBinding& unnamed = dirty.material.texture[1];
  EXPECT_EQ(unnamed.name, nullptr);
  EXPECT_EQ(unnamed.holder, nullptr);
  EXPECT_EQ(unnamed.address, 0u);
  EXPECT_EQ(unnamed.filter, 0u);
  EXPECT_EQ(unnamed.special, 0);
  EXPECT_EQ(dirty.material.unused_word, 0u);

  // One byte less: no request, nothing taken, the list unchanged.
  Build short_area;
  ASSERT_TRUE(short_area.Open(q, {"@backbuffer0", "b"}, FxProgramRequestBytes() - 1));
  // Counted after Open, since the list may already have links by then; only the difference made by
  // the failed creation matters.
  const std::size_t links = FxRingCount(&short_area.resources);
  FxDrawNode failed{};
  EXPECT_FALSE(FxKindBCreate(&short_area.context, short_area.record, &failed, 4));
  EXPECT_EQ(failed.shader, nullptr);
  EXPECT_EQ(short_area.context.second.remaining, FxProgramRequestBytes() - 1);
  EXPECT_EQ(FxRingCount(&short_area.resources), links);
}

TEST(FxDrawKinds, SortArraysOfSortedNodes) {
  fx_tools::Record q = Node(3);
  SetByte(q, 218, 1);
  Build b;
  ASSERT_TRUE(b.Open(q));
  FxDrawNode node{};
  // Setting the remaining size by hand gives the bind exactly the room for 10 elements, whatever
  // Build had left there. Below, 8 bytes less is one element short and the bind has to fail.
  b.context.first.remaining = FxSortArrayBytes(10);
  EXPECT_TRUE(FxKindBBindResources(&b.context, b.record, &node, 10));
  EXPECT_NE(node.depth_keys, nullptr);
  EXPECT_NE(node.sort_index, nullptr);
  FxDrawNode short_node{};
  b.context.first.remaining = FxSortArrayBytes(10) - 8;
  EXPECT_FALSE(FxKindBBindResources(&b.context, b.record, &short_node, 10));
  EXPECT_EQ(short_node.sort_index, nullptr);
  EXPECT_FALSE(FxKindBBindResources(&b.context, b.record, &short_node, 0)) << "capacity 0";
  Build plain;
  ASSERT_TRUE(plain.Open(Node(3)));
  // Without the sort byte no arrays are needed, so capacity 0 succeeds here although it fails for
  // the sorted record.
  EXPECT_TRUE(FxKindBBindResources(&plain.context, plain.record, &short_node, 0));
}

TEST(FxDrawKinds, ProgramRequestsSelectTheirTechniqueRows) {
  // Quads number their variants from the alpha-test byte (1), the renderer
  // flag (2), parameter +456 (4), variant flags +1720 (8) and +1716 (16), and
  // when textured 224 plus a slot per combine mode; point sprites from 2240.
  // The rows of the demo pack declare the vertex layout the builders write.
  struct Case {
    std::uint8_t alpha_test, flag;
    float p0;
    std::uint32_t variant2, variant1, combine;
    bool textured;
    std::int32_t index;
  };
  // The second row adds up 1 + 2 + 4 + 8 + 16 = 31. Textured rows start at 224 and step by 32, but
  // the slots do not follow the mode number: modes 0 to 6 use slots 0, 3, 1, 2, 4, 5 and 6, so
  // mode 1 with alpha test is 224 + 96 + 1 = 321. In the last row the value 2 at +1720 adds
  // nothing: 416 + 2 for the renderer flag is 418.
  const Case quads[] = {{0, 0, 0, 0, 0, 0, false, 0},  {1, 1, 0.5f, 1, 1, 0, false, 31},
                        {0, 0, 0, 0, 0, 0, true, 224}, {1, 0, 0, 0, 0, 1, true, 225 + 96},
                        {0, 0, 0, 0, 0, 2, true, 256}, {0, 0, 0, 0, 0, 3, true, 288},
                        {0, 0, 0, 0, 0, 4, true, 352}, {0, 0, 0, 0, 0, 5, true, 384},
                        {0, 0, 0, 0, 0, 6, true, 416}, {0, 1, 0, 2, 0, 6, true, 418}};
  fx_pack_fixture::PackFiles files;
  // FxSelectTechnique takes only the request, so its rows have to come from the pack installed
  // here, and this step must precede the loops. The holder outlives the test, hence the uninstall
  // at the end.
  ASSERT_TRUE(FxInstallShaderPack(FxGetShaderPackHolder(), files.View()));
  for (const Case& k : quads) {
    fx_tools::Record q = Node(3);
    SetByte(q, 225, k.alpha_test);
    SetByte(q, 230, k.flag);
    FxSetFloat(q, 456, k.p0);
    q.words[1720] = k.variant2;
    q.words[1716] = k.variant1;
    q.words[1696] = k.combine;
    if (k.textured) {
      q.names[64] = "a";
      // A combine mode other than 0 needs both names. Without the second one the texture count
      // would be 0 and the index would land in the untextured range.
      if (k.combine) q.names[80] = "b";
    }
    Build b;
    ASSERT_TRUE(b.Open(q, {"a", "b"}));
    FxDrawNode node{};
    ASSERT_TRUE(FxKindBCreate(&b.context, b.record, &node, 1));
    EXPECT_EQ(FxTechniqueIndex(node.shader), k.index) << k.index;
    // The row's vertex layout is the one the quad builder writes.
    const FxTechniqueRow row = FxSelectTechnique(node.shader);
    ASSERT_NE(row.layout, -1) << k.index;
    EXPECT_EQ(FxVertexLayoutStride(row.layout), node.material.vertex_stride) << k.index;
  }
  for (int alpha_test = 0; alpha_test < 2; ++alpha_test)
    for (int textured = 0; textured < 2; ++textured) {
      fx_tools::Record d = Node(4);
      SetByte(d, 128, std::uint8_t(alpha_test));
      if (textured) d.names[64] = "a";
      Build b;
      ASSERT_TRUE(b.Open(d, {"a"}));
      FxDrawNode node{};
      ASSERT_TRUE(FxKindDCreate(&b.context, b.record, &node, 1));
      EXPECT_EQ(node.shader->program_class, std::uint32_t(kFxProgramPointSprite));
      EXPECT_EQ(node.shader->point_sprite, 1);
      // The four combinations take four neighbouring rows: alpha test adds 1 and a texture adds 2.
      EXPECT_EQ(FxTechniqueIndex(node.shader), std::int32_t(kFxTechniquePointFirst) + alpha_test + 2 * textured);
      const FxTechniqueRow row = FxSelectTechnique(node.shader);
      ASSERT_NE(row.layout, -1);
      EXPECT_EQ(FxVertexLayoutStride(row.layout), node.material.vertex_stride);
    }
  FxUninstallShaderPack(FxGetShaderPackHolder());
}

TEST(FxDrawKinds, PointSpriteNodes) {
  fx_tools::Record d = Node(4);
  d.names[64] = "a";
  // Byte 122 is the sort switch of this record type, the counterpart of byte 218 for quads. It is
  // why the reserve below returns 80 bytes and the later bind sets up a sort index.
  SetByte(d, 122, 1);
  SetByte(d, 129, 1);
  d.words[568] = 2;
  d.words[584] = 1;
  d.words[576] = 4;
  FxSetFloat(d, 284, 0.5f);
  Build b;
  ASSERT_TRUE(b.Open(d, {"a", "b"}));
  EXPECT_EQ(FxKindDReserve(&b.context, b.record, 2, 10), 80u);
  // One vertex of 24 bytes per element: 10 elements reserve 240 bytes, and 7 elements need 168 of
  // work space further down.
  EXPECT_EQ(b.context.vertex_bytes, 240u);
  FxDrawNode node{};
  ASSERT_TRUE(FxKindDCreate(&b.context, b.record, &node, 10));
  EXPECT_EQ(FxVertexWorkSize(&node, 1, 7), 168u);
  const FxMaterial& m = node.material;
  EXPECT_EQ(m.primitive, 0u);
  EXPECT_EQ(m.vertex_stride, 24u);
  EXPECT_EQ(node.vertices_per_element, 1u);
  EXPECT_EQ(m.blend, 2u);
  EXPECT_EQ(m.alpha_function, 7u) << "no alpha test";
  EXPECT_EQ(m.alpha_test, 0);
  EXPECT_EQ(m.depth_write, 1);
  // The reference value is copied from the record even though the alpha test is off; only the
  // function is replaced.
  EXPECT_FLOAT_EQ(m.alpha_reference, 0.5f);
  EXPECT_FLOAT_EQ(m.fog_amount, 0.0f);
  EXPECT_FLOAT_EQ(m.softness, 1.0f);
  EXPECT_NE(m.texture[0].holder, nullptr);
  EXPECT_EQ(m.texture[0].address, 0u);
  EXPECT_EQ(m.texture[0].filter, 1u);
  EXPECT_EQ(m.texture[1].name, nullptr);
  EXPECT_EQ(m.texture[1].holder, nullptr);
  EXPECT_EQ(FxKindDPickDrawRecord(&b.context, b.record), &FxKindDDrawRecord);
  EXPECT_TRUE(FxKindDBindResources(&b.context, b.record, &node, 10));
  EXPECT_NE(node.sort_index, nullptr);

  // The vertex: position, colour, and the size (parent scale x times the
  // element's size) twice, 24 bytes.
  FxApplyContext c{};
  // The y and z scales differ from x so that using the wrong axis would show: 2 x 3 gives the
  // expected 6, while 5 would give 15.
  const float parent_scale[3] = {2, 5, 5};
  c.parent_scale = parent_scale;
  FxPut(c.element_position, {1, 2, 3});
  FxPut(c.colour[0], {0.5f, 0.25f, 1});
  c.alpha = 0.5f;
  FxPut(c.scale, {3, 3, 3});
  std::uint8_t out[32];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(FxKindDDrawRecord(&c, out, 24), out + 24);
  EXPECT_FLOAT_EQ(F(out, 0), 1);
  EXPECT_FLOAT_EQ(F(out, 8), 3);
  EXPECT_EQ(U(out, 12), 127u | 63u << 8 | 255u << 16 | 127u << 24);
  EXPECT_FLOAT_EQ(F(out, 16), 6);
  EXPECT_FLOAT_EQ(F(out, 20), 6);
  EXPECT_EQ(out[24], 0xEE);
}

TEST(FxDrawKinds, PointSpriteProgramsHoldOnlyTheirChannels) {
  // Every channel present: the apply program holds parent link, size,
  // translate skip, alpha, alpha inheritance, colour and colour inheritance.
  fx_tools::Record d = Node(4);
  d.words[156] = 1;
  d.words[188] = 1;
  d.words[192] = 3;
  d.words[196] = 2;
  d.words[200] = 1;
  d.words[204] = 2;
  FxSetFloat(d, 220, 0.5f);
  FxSetFloat(d, 224, 0.5f);
  FxSetFloat(d, 256, 0.0f);
  FxSetFloat(d, 252, 2.0f);  // size base
  FxFakeCore core;
  Build b;
  ASSERT_TRUE(b.Open(d));
  ASSERT_TRUE(core.Create(b.blob, 1, 3, kFxKindDChannels, b.at));
  EXPECT_EQ(core.counts()[kFxApplyProgram], 7u);
  EXPECT_EQ(core.counts()[kFxBirthProgram], 6u);  // parent link, shape, size, translate, alpha, colour
  core.Birth(0);
  core.Update(0, 0.1f);
  const FxApplyContext c = core.Apply(0);
  // The cursor must stop exactly at the end of the element's state. A handler that steps over more
  // or fewer bytes than it reserved would make the ones after it read the wrong data.
  EXPECT_EQ(core.apply_cursor, core.element_bytes());
  EXPECT_FLOAT_EQ(c.scale[0], 2.0f);
  EXPECT_FLOAT_EQ(c.scale[2], 2.0f);
}

TEST(FxDrawKinds, QuadApplyOrderPatternThenFlipThenComposer) {
  // 2x1 grid cell 1 mirrored in U: the rectangle (1, 0, -0.5, 1), and the
  // composer without channels maps it as it stands.
  fx_tools::Record q = Node(3);
  q.words[316] = 3;
  q.words[320] = 1;
  q.words[324] = 1;
  q.words[336] = 1;
  q.words[328] = 1;  // start within the first frame: cell 0 ...
  Build b;
  ASSERT_TRUE(b.Open(q));
  FxFakeCore core;
  ASSERT_TRUE(core.Create(b.blob, 1, 3, kFxKindBChannels, b.at));
  core.Birth(0);
  core.Update(0, 2.5f);  // ... then one cell on
  const FxApplyContext c = core.Apply(0);
  // Cell 1 of two spans U from 0.5 to 1. Mirroring starts at the right edge, 1.0, with a width of
  // -0.5. Flipping before the pattern chose its cell would not give this rectangle from the same
  // steps.
  const float rect[4] = {1.0f, 0, -0.5f, 1};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c.layers[0].rect[i], rect[i]);
  const float uv[6] = {1.0f, 0, -0.5f, 0, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(c.layers[0].uv[i], uv[i]);
  std::uint32_t counts[3];
  FxKindBCountHandlers(counts, FxMakeInstallCursor(b.blob.data(), b.record, 0, 0));
  EXPECT_EQ(counts[kFxApplyProgram], 4u) << "pattern, flip and both composers";
  EXPECT_EQ(FxKindBElementBytes(FxMakeInstallCursor(b.blob.data(), b.record, 0, 0)), 8u);
}

}  // namespace

namespace {

// The demo effect in the global per-element order: its quads get the
// single-element loop, one request of one quad per call, in the order the
// core calls them, with order key 0.
TEST(FxDrawKinds, GlobalPerElementOrderDrawsOneElementPerCall) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/data_src/effects/quad_sorted.fxt", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Build b;
  ASSERT_TRUE(b.Open(fx_tools::ParseEffectText(text)));
  // The single-element loop expected below is chosen for this order, so stop here if the source
  // file no longer asks for it.
  ASSERT_EQ(b.context.element_sort, 1);
  fx_draw_fixture::DrawnNode d;
  ASSERT_TRUE(d.Create(&b, b.Child(0), 4, 3, true));
  EXPECT_EQ(d.node.loop, &FxElementLoopBSpawnSingle);
  d.Run(4, 2, 0.05f);
  fx_draw_fixture::Pass p(4096);
  // The indices are out of order on purpose: requests sorted by element index would fail the
  // position check, which follows the order of the calls.
  for (std::uint32_t i : {2u, 0u, 3u, 1u}) {
    p.pass.element_index = i;
    d.node.loop(&p.pass, &d.node);
  }
  ASSERT_EQ(p.Written(), 4u);
  const std::uint32_t stride = d.node.material.vertex_stride;
  const std::uint32_t order[4] = {2, 0, 3, 1};
  for (std::uint32_t r = 0; r < 4; ++r) {
    // Requests lie back to back in the vertex buffer, each a quad of 6 vertices after the one
    // before.
    EXPECT_EQ(p.requests[r].offset, r * 6 * stride);
    EXPECT_EQ(p.requests[r].vertex_count, 6u);
    EXPECT_FLOAT_EQ(p.requests[r].sort_key, 0.0f);
    // The quad is centred on its element.
    float x0, x2;
    std::memcpy(&x0, p.vertices.data() + r * 6 * stride, 4);
    std::memcpy(&x2, p.vertices.data() + (r * 6 + 2) * stride, 4);
    EXPECT_NEAR((x0 + x2) / 2, d.elements[order[r]].position[0], 1e-5f);
  }
}

}  // namespace
