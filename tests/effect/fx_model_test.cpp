// Effect models: the writer's models read back through the accessors, the
// index width by vertex count, and the malformed models the check refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "effect/fx_model.h"
#include "lib/fx_writer.h"
#include "support/log_capture.h"

namespace {

// Builds effect models with the writer, reads them back through the runtime's accessors, and hands
// damaged copies to the model check. Two tests share one two-mesh model: the first compares
// accessor results with known geometry, the refusal test patches copies of its bytes at offsets
// found through the header's section words. Between them, large models locate the point where
// indices widen, and the last test covers text and models that the tools must reject by throwing.
// The two byte helpers here carry the raw reads and patches.
std::uint32_t U32(const Bytes& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// Writes without a bounds check, so at + 4 must not pass the end of the buffer.
void SetU32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Mesh 0 has two names and a colour of four different bytes; mesh 1 has a dash for each name. One
// model thus covers both vertex strides and both name outcomes.
fx_tools::Model TwoMeshes() {
  return fx_tools::ParseModelText(
      "# a ring and a quad\n"
      "mesh EFF_GLOW EFF_MASK 80ff40c0 ring 1.0 0.5 8\n"
      "mesh - - ffffffff quad 2.0\n");
}

TEST(FxModel, WriterModelsReadBackThroughTheAccessors) {
  const Bytes model = fx_tools::WriteModelData(TwoMeshes());
  // Asserted rather than expected, since the reads below follow offsets that this check has to
  // accept first.
  ASSERT_TRUE(FxCheckModelData(model.data(), model.size(), "ring"));
  const void* m = model.data();
  ASSERT_EQ(FxModelMeshCount(m), 2);
  // Section offsets are 32-bit words from 0x10 on, so entry 1 is the word at 0x10 + 4 = 0x14, the
  // start of the mesh table.
  EXPECT_EQ(FxModelSections(m)[1], U32(model, 0x14));
  // Eight segments give 8 inner and 8 outer vertices, 16 in all, and 8 * 2 triangles * 3 = 48
  // indices.
  EXPECT_EQ(FxModelMeshVertexCount(m, 0), 16u);
  EXPECT_EQ(FxModelMeshIndexCount(m, 0), 48u);
  EXPECT_EQ(FxModelMeshVertexStride(m, 0), 36u) << "a textured mesh carries UVs";
  EXPECT_EQ(FxModelMeshVertexStride(m, 1), 32u);
  // The ring's second vertex is its outer edge on +x: the right edge, half-way down.
  const auto* ring = static_cast<const std::uint8_t*>(FxModelMeshVertices(m, 0));
  float uv[2];
  // 36 steps over the first vertex and 28 reaches the UV pair, which fills the last 8 bytes of the
  // stride.
  std::memcpy(uv, ring + 36 + 28, 8);
  EXPECT_FLOAT_EQ(uv[0], 1.0f);
  EXPECT_FLOAT_EQ(uv[1], 0.5f);
  EXPECT_EQ(FxModelMeshIndexSize(m, 0), 2u);
  EXPECT_STREQ(FxModelMeshName(m, 0, 0), "EFF_GLOW");
  EXPECT_STREQ(FxModelMeshName(m, 0, 1), "EFF_MASK");
  EXPECT_EQ(FxModelMeshName(m, 1, 0), nullptr) << "offset 0xFFFFFFFF names nothing";
  float c[4];
  FxModelMeshColor(c, m, 0);
  // The text colour 80ff40c0 is taken left to right: 0x80 is 128 for c[0], and the last byte,
  // 0xc0, is 192 for c[3].
  EXPECT_FLOAT_EQ(c[0], 128 / 255.0f);
  EXPECT_FLOAT_EQ(c[3], 192 / 255.0f);
  FxModelMeshColor(c, nullptr, 0);
  EXPECT_EQ(c[2], 1.0f) << "white without a model";
  FxModelMeshColor(c, m, 2);
  EXPECT_EQ(c[0], 1.0f) << "white past the mesh count";

  // The quad: two triangles of area 2 each, cumulative.
  const float* areas = FxModelMeshAreas(m, 1);
  ASSERT_NE(areas, nullptr);
  // The quad spans -1 to 1, so it covers 2 * 2 = 4. Entries are running totals, 2 and then 2 + 2,
  // and the last equals the mesh's surface area.
  EXPECT_FLOAT_EQ(areas[0], 2.0f);
  EXPECT_FLOAT_EQ(areas[1], 4.0f);
  EXPECT_FLOAT_EQ(FxModelMeshEntry(m, 1)->surface_area, 4.0f);
  const auto* v = static_cast<const float*>(FxModelMeshVertices(m, 1));
  EXPECT_EQ(v[0], -1.0f);
  EXPECT_EQ(v[4 + 2], 1.0f) << "the normal from byte 16";
  const auto* idx = static_cast<const std::uint16_t*>(FxModelMeshIndices(m, 1));
  EXPECT_EQ(idx[5], 3);

  // With two meshes, -1 is below the range, 2 is the first index past it and 255 lies far beyond.
  for (int bad : {-1, 2, 255}) {
    EXPECT_EQ(FxModelMeshEntry(m, bad), nullptr);
    EXPECT_EQ(FxModelMeshVertexCount(m, bad), 0u);
    EXPECT_EQ(FxModelMeshIndices(m, bad), nullptr);
    EXPECT_EQ(FxModelMeshName(m, bad, 0), nullptr);
  }
}

TEST(FxModel, IndexWidthFollowsTheVertexCount) {
  // The width depends on the count, not on the largest index: with 65536 vertices the last index
  // is 65535, which would still fit 16 bits, yet 4 bytes are expected.
  for (std::uint32_t count : {65535u, 65536u}) {
    fx_tools::Model model;
    fx_tools::ModelMesh mesh;
    // The varying y keeps the one triangle from collapsing to a line: for 65535 vertices its
    // corners are (0,0), (1,1) and (65534,0).
    for (std::uint32_t i = 0; i < count; ++i) mesh.positions.push_back({float(i), float(i % 7), 0.0f});
    mesh.indices = {0, 1, count - 1};
    model.meshes.push_back(mesh);
    const Bytes bytes = fx_tools::WriteModelData(model);
    ASSERT_TRUE(FxCheckModelData(bytes.data(), bytes.size(), "wide"));
    EXPECT_EQ(FxModelMeshIndexSize(bytes.data(), 0), count == 65535 ? 2u : 4u);
    const auto* indices = static_cast<const std::uint8_t*>(FxModelMeshIndices(bytes.data(), 0));
    std::uint32_t last = 0;
    // Copies 2 or 4 bytes into the low end of a zeroed word, which yields the right value on a
    // little-endian machine.
    std::memcpy(&last, indices + 2 * FxModelMeshIndexSize(bytes.data(), 0), FxModelMeshIndexSize(bytes.data(), 0));
    EXPECT_EQ(last, count - 1);
  }
}

TEST(FxModel, MalformedModelsAreRefusedWithALogLine) {
  const Bytes good = fx_tools::WriteModelData(TwoMeshes());
  const std::uint32_t table = U32(good, 0x14);
  // Records are laid end to end, so the second starts one record size after the first; the cases
  // add field offsets to these.
  const std::size_t mesh0 = table, mesh1 = table + sizeof(FxModelMesh);
  struct Case {
    const char* what;
    const char* logged;
    std::function<void(Bytes&)> spoil;
  };
  const Case cases[] = {
      {"shorter than the header", "header", [](Bytes& b) { b.resize(0x30); }},
      {"section past the end", "section", [](Bytes& b) { SetU32(b, 0x1C, static_cast<std::uint32_t>(b.size() + 4)); }},
      {"section inside the header", "section", [](Bytes& b) { SetU32(b, 0x10, 8); }},
      {"mesh table past its section", "mesh table", [](Bytes& b) { b[0x30] = 200; }},
      {"unaligned mesh table", "aligned", [](Bytes& b) { SetU32(b, 0x14, U32(b, 0x14) + 2); }},
      {"vertex stride too small", "stride", [=](Bytes& b) { SetU32(b, mesh0 + 0x20, 24); }},
      {"vertices past their section", "vertices", [=](Bytes& b) { SetU32(b, mesh0 + 0x24, 100000); }},
      {"vertex offset past the section", "vertices", [=](Bytes& b) { SetU32(b, mesh1 + 0x28, 0xFFFFFF00); }},
      {"indices not whole triangles", "whole triangles", [=](Bytes& b) { SetU32(b, mesh0 + 0x2C, 47); }},
      {"indices past their section", "indices", [=](Bytes& b) { SetU32(b, mesh1 + 0x2C, 3000); }},
      {"index not below the vertex count", "below the vertex count",
       [=](Bytes& b) {
         // Section start plus the mesh's own offset gives its first index. The quad has vertices 0
         // to 3, so 4 is the smallest value that must be refused.
         const std::size_t at = U32(b, 0x18) + U32(b, mesh1 + 0x30);
         b[at] = 4;
         b[at + 1] = 0;
       }},
      {"area table past its section", "area table", [=](Bytes& b) { SetU32(b, mesh1 + 0x38, 0x10000); }},
      {"falling area table", "not rising",
       [=](Bytes& b) {
         // The first running total becomes 100 while the second stays 4, so the table falls.
         const float big = 100.0f;
         std::memcpy(b.data() + U32(b, 0x20) + U32(b, mesh1 + 0x38), &big, 4);
       }},
      {"name past the string section", "name", [=](Bytes& b) { SetU32(b, mesh0 + 0x14, 0x100000); }},
      {"name not terminated", "name",
       [=](Bytes& b) {
         const std::size_t s = U32(b, 0x10);
         // Overwrites each zero byte from the string section up to the section at 0x18, so a name
         // has no end there.
         for (std::size_t i = s; i < U32(b, 0x18); ++i) b[i] = 'x';
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    c.spoil(bad);
    // A fresh capture for each case, so an earlier case's line cannot satisfy this one.
    LogCapture log;
    EXPECT_FALSE(FxCheckModelData(bad.data(), bad.size(), "spoiled_model"));
    // Requiring the reason as well as the model's name catches a case refused by the wrong rule.
    EXPECT_TRUE(log.Has(LogLevel::Error, {"spoiled_model", c.logged})) << log.All();
  }
}

TEST(FxModel, TextSourcesRefuseWhatTheyCannotBuild) {
  for (const char* bad :
       {"mesh a b ffffffff star 1\n", "quad 1\n", "mesh a b ffffffff disc 1 2\n", "mesh a b zz quad 1\n"}) {
    EXPECT_THROW(fx_tools::ParseModelText(bad), std::runtime_error) << bad;
  }
  fx_tools::Model m;
  m.meshes.resize(1);
  m.meshes[0].positions = {{0, 0, 0}};
  // Three indices make a whole triangle, so what is wrong is index 1 in a mesh whose single vertex
  // is 0.
  m.meshes[0].indices = {0, 0, 1};
  EXPECT_THROW(fx_tools::WriteModelData(m), std::runtime_error);
}

}  // namespace
