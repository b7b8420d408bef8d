// Immediate draw: the seven layouts as stored in the ring, how lists become
// primitives, and the transform builders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/log.h"
#include "graphics/draw2d.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/shader_bank_fixture.h"
#include "graphics/immediate_draw.h"

using Lines = std::vector<std::string>;

namespace {

// Copies the bytes out instead of casting the pointer, because a field offset need not be aligned
// for T. The caller keeps offset plus sizeof(T) inside the buffer.
template <typename T>
T At(const std::uint8_t* p, int offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

TEST(ImmediateLayouts, NormalsBecomeBytes) {
  struct Case {
    float n;
    int byte;
  };
  // The in-range results fit (n + 1) * 127 with the fraction dropped: 0.5 gives 190.5, stored as
  // 190. Values beyond the byte range clamp, so 3.0 (508) becomes 255 and -2.0 becomes 0, and NaN
  // has to land on 0 as well.
  const Case cases[] = {{-1.0f, 0}, {0.0f, 127}, {1.0f, 254}, {0.5f, 190}, {-2.0f, 0}, {3.0f, 255}, {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(NormalByte(c.n), c.byte) << c.n;
}

// One vertex of each layout, filled with recognisable values, and where each
// field lands in the converted vertex.
TEST(ImmediateLayouts, EachLayoutConvertsItsFields) {
  float in[16];
  // Each value is a different multiple of 1/8, so a field read from the wrong offset shows up, and
  // each fits a half float exactly.
  for (int i = 0; i < 16; ++i) in[i] = 0.125f * static_cast<float>(i + 1);
  // Normals at the offsets the layouts read them from.
  auto with_normal = [&](int at) {
    std::array<float, 16> v;
    std::memcpy(v.data(), in, sizeof in);
    // The offset is in bytes, so it is divided by 4 to index floats: 32 writes v[8] to v[10]. The
    // values -1, 0 and 1 become the bytes 0, 127 and 254 checked below.
    v[at / 4] = -1.0f, v[at / 4 + 1] = 0.0f, v[at / 4 + 2] = 1.0f;
    return v;
  };
  struct Case {
    int format;
    std::array<float, 16> input;
    // The *_at offsets are bytes in the converted vertex, with -1 for a field the layout lacks;
    // colour_in is the byte offset of the colour in the caller's vertex. In format 5 two float
    // pairs shrink to four bytes each, so the colour moves from 28 to 20.
    int uv_at, uv2_at, normal_at, colour_at, colour_in;
  };
  std::array<float, 16> plain;
  std::memcpy(plain.data(), in, sizeof in);
  const Case cases[] = {
      {0, plain, 12, -1, -1, 16, 20},           {2, with_normal(32), 12, -1, 16, 20, 48},
      {3, with_normal(16), -1, -1, 12, 16, 32}, {4, with_normal(32), 12, -1, 16, 20, 48},
      {5, plain, 12, 16, -1, 20, 28},
  };
  for (const Case& c : cases) {
    const ImmediateVertexFormat& f = kImmediateFormats[c.format];
    // Room for two vertices, filled with 0xEE, while only one is converted: a write past the
    // stride changes the first byte of the second half.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(f.output_stride) * 2, 0xEE);
    ASSERT_TRUE(ConvertImmediateVertices(c.format, c.input.data(), 1, 1024.0f, out.data()));
    const std::uint8_t* o = out.data();
    const auto* src = reinterpret_cast<const std::uint8_t*>(c.input.data());
    EXPECT_EQ(std::memcmp(o, src, 12), 0) << "position, format " << c.format;
    if (c.uv_at >= 0) {
      EXPECT_EQ(At<std::uint16_t>(o, c.uv_at), FloatToHalf(At<float>(src, 12))) << c.format;
      EXPECT_EQ(At<std::uint16_t>(o, c.uv_at + 2), FloatToHalf(At<float>(src, 16))) << c.format;
    }
    if (c.uv2_at >= 0) {
      EXPECT_EQ(At<std::uint16_t>(o, c.uv2_at), FloatToHalf(At<float>(src, 20)));
      EXPECT_EQ(At<std::uint16_t>(o, c.uv2_at + 2), FloatToHalf(At<float>(src, 24)));
    }
    if (c.normal_at >= 0) {
      const std::uint8_t want[4] = {0, 127, 254, 0};
      EXPECT_EQ(std::memcmp(o + c.normal_at, want, 4), 0) << c.format;
    }
    EXPECT_EQ(std::memcmp(o + c.colour_at, src + c.colour_in, 16), 0) << "colour, format " << c.format;
    // The colour stays four floats and ends the vertex, so its offset plus 16 must equal the
    // stride, such as 16 + 16 = 32 for format 0.
    EXPECT_EQ(c.colour_at + 16, f.output_stride) << c.format;
    EXPECT_EQ(out[f.output_stride], 0xEE) << "nothing written past the vertex, format " << c.format;
  }
  // Formats 1 and 6 keep the caller's bytes.
  for (int format : {1, 6}) {
    std::uint8_t bytes[56];
    // Multiplying by 7 gives 56 different bytes, so a swapped or shifted copy cannot compare
    // equal. Two vertices fill the 56 bytes, 28 each.
    for (int i = 0; i < 56; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::uint8_t out[56];
    ASSERT_TRUE(ConvertImmediateVertices(format, bytes, 2, 1024.0f, out));
    EXPECT_EQ(std::memcmp(out, bytes, 56), 0);
  }
  // The layouts run from 0 to 6. Format 7 must be refused before the null output is written to.
  EXPECT_FALSE(ConvertImmediateVertices(7, in, 1, 1024.0f, nullptr));
}

TEST(ImmediateLayouts, TextureCoordinatesSurviveTheScale) {
  const float uvs[] = {0.0f, 1.0f, 0.37f, -2.5f, 17.25f};
  for (float u : uvs) {
    const float v[9] = {0, 0, 0, u, u, 1, 1, 1, 1};
    std::uint8_t out[32];
    ConvertImmediateVertices(0, v, 1, 1024.0f, out);
    // A half float keeps 11 significant bits, a relative error of at most about 0.0005, so the
    // tolerance grows with u. The small constant keeps it above zero when u is 0.
    EXPECT_NEAR(HalfToFloat(At<std::uint16_t>(out, 12)), u, std::fabs(u) * 1e-3f + 1e-6f);
    EXPECT_NEAR(HalfToFloat(At<std::uint16_t>(out, 14)), u, std::fabs(u) * 1e-3f + 1e-3f);
  }
}

void ExpectMatNear(const Mat44& a, const Mat44& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), 1e-5f) << r << "," << c;
}

TEST(TransformBuilders, RotationOrders) {
  Mat44 rz, m;
  Mat44SetRotationZ(rz, 0.7f);
  ExpectMatNear(BuildRotationMatrixXZY(m, 0, 0, 0.7f), rz);
  ExpectMatNear(BuildRotationMatrixZXY(m, 0, 0, 0.7f), rz);

  // XZY turns about X first, ZXY about Z first: apply both to a vector.
  const float x = 0.4f, y = -1.1f, z = 0.9f;
  Mat44 rx, ry, t;
  Mat44SetRotationX(rx, x);
  Mat44SetRotationY(ry, y);
  Mat44SetRotationZ(rz, z);
  // The left factor acts first on a row vector, so rx * rz * ry turns about X, then Z, then Y. The
  // next call passes t as both result and operand, which relies on Mat44Multiply allowing that.
  Mat44Multiply(t, rx, rz);
  Mat44Multiply(t, t, ry);
  ExpectMatNear(BuildRotationMatrixXZY(m, x, y, z), t);
  Mat44Multiply(t, rz, rx);
  Mat44Multiply(t, t, ry);
  ExpectMatNear(BuildRotationMatrixZXY(m, x, y, z), t);
  EXPECT_EQ(m(3, 3), 1.0f);
  EXPECT_EQ(m(3, 0), 0.0f);
  EXPECT_EQ(m(0, 3), 0.0f);
}

TEST(TransformBuilders, ScaleThenRotateThenMove) {
  Mat44 m;
  BuildTransformMatrix(m, Vec4(2, 3, 4, 1), Vec4(0, 0, 1.5707964f, 0), Vec4(10, 20, 30, 1));
  Vec4 p;
  // (1, 0, 0) scaled to (2, 0, 0), turned a quarter about Z to (0, 2, 0), moved.
  Vec3TransformPoint(p, Vec4(1, 0, 0, 1), m);
  EXPECT_NEAR(p.x, 10, 1e-5f);
  EXPECT_NEAR(p.y, 22, 1e-5f);
  EXPECT_NEAR(p.z, 30, 1e-5f);
  // (0, 1, 0) is scaled to (0, 3, 0), turned to (-3, 0, 0) and moved to (7, 20, 30). Any other
  // order of the three steps gives a different point.
  Vec3TransformPoint(p, Vec4(0, 1, 0, 1), m);
  EXPECT_NEAR(p.x, 7, 1e-5f);
  EXPECT_NEAR(p.y, 20, 1e-5f);
}

class ImmediateDraw : public ShaderBankTest {
 protected:
  void SetUp() override {
    ShaderBankTest::SetUp();
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
    LogResetErrorCount();
    // The result is dropped on purpose: calls recorded while the bank loaded must not be mistaken
    // for those of the test. The error count is reset just before for the same reason.
    Calls();
  }
  void TearDown() override {
    ReleaseDemoShaderBank();
    ShaderBankTest::TearDown();
  }
};

TEST_F(ImmediateDraw, KindsAndQuadLists) {
  std::vector<float> v(8 * 7, 0.5f);
  const std::string seq = Id(GetSequentialIndexBuffer()), quad = Id(GetQuadIndexBuffer());
  struct Case {
    int kind, n;
    std::string indices, draw;
  };
  // The last number of each draw is its triangle count: six vertices make 6 / 3 = 2 as a list, but
  // 6 - 2 = 4 for kinds 1 and 2. Eight vertices of kind 3 are two quads, hence four triangles from
  // 12 indices.
  const Case cases[] = {
      {0, 6, seq, "DrawIndexed 4 0 0 6 0 2"},
      {1, 6, seq, "DrawIndexed 5 0 0 6 0 4"},
      {2, 6, seq, "DrawIndexed 6 0 0 6 0 4"},
      {3, 8, quad, "DrawIndexed 4 0 0 12 0 4"},  // two quads through the quad list
      {3, 6, seq, "DrawIndexed 4 0 0 6 0 2"},    // not whole quads: a plain list
  };
  SetDrawShaderSlot(1);
  // Starts empty so that the first case expects a bind; after that only the changes to the quad
  // buffer and back do.
  std::string bound;
  for (const Case& c : cases) {
    SetDrawPrimitiveKind(c.kind);
    const std::uint32_t before = GetVertexRingOffset();
    ASSERT_TRUE(DrawPrimitiveList(v.data(), c.n)) << c.kind;
    EXPECT_EQ(GetVertexRingOffset(), before + 28u * c.n);
    const Lines calls = Calls();
    // The device does not send again the index buffer that is already bound.
    EXPECT_EQ(Has(calls, "SetIndices " + c.indices), c.indices != bound) << c.kind;
    bound = c.indices;
    EXPECT_TRUE(Has(calls, c.draw)) << c.kind;
  }
}

TEST_F(ImmediateDraw, MatricesAndParameterReachTheConstants) {
  Mat44 world, view, proj;
  Mat44SetTranslation(world, Vec4(1, 2, 3, 1));
  Mat44SetScaling(view, Vec4(2, 2, 2, 1));
  Mat44SetRotationZ(proj, 0.5f);
  SetDrawWorldMatrix(world);
  SetDrawViewMatrix(view);
  SetDrawProjectionMatrix(proj);
  SetDrawShaderSlot(0);
  SetDrawPrimitiveKind(1);
  const float v[4][9] = {};
  ASSERT_TRUE(DrawPrimitiveList(v, 4));
  const Mat44 current[3] = {GetCurrentWorldMatrix(), GetUiViewMatrix(), GetUiProjMatrix()};
  // Compared bit for bit, since the setters must store the matrices without recomputing them.
  EXPECT_EQ(std::memcmp(&current[0], &world, sizeof world), 0);
  EXPECT_EQ(std::memcmp(&current[1], &view, sizeof view), 0);
  EXPECT_EQ(std::memcmp(&current[2], &proj, sizeof proj), 0);
  const Lines calls = Calls();
  EXPECT_TRUE(Has(calls, "SetConstants vertex 8 4"));
  EXPECT_TRUE(Has(calls, "SetConstants pixel 173 1"));
}

TEST_F(ImmediateDraw, MissingProgramOrEmptyListDrawsNothing) {
  // With the bank gone, slot 1 has no program to draw with. The draw must fail before it reserves
  // vertices and must log exactly one error.
  ReleaseDemoShaderBank();
  const float v[4][7] = {};
  SetDrawShaderSlot(1);
  const std::uint32_t before = GetVertexRingOffset();
  EXPECT_FALSE(DrawPrimitiveList(v, 4));
  EXPECT_EQ(GetVertexRingOffset(), before) << "nothing taken from the ring";
  EXPECT_EQ(LogErrorCount(), 1u);
  std::string error;
  // The bank is loaded again so that the next two refusals can only come from the zero count and
  // the null vertices.
  ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
  SetDrawShaderSlot(1);
  EXPECT_FALSE(DrawPrimitiveList(v, 0));
  EXPECT_FALSE(DrawPrimitiveList(nullptr, 4));
  for (const auto& line : Calls()) EXPECT_EQ(line.rfind("DrawIndexed", 0), std::string::npos) << line;
}

}  // namespace
