// 2D batches: half floats, rectangle and UV maths, and what each draw sends to
// the device (recording backend).
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/log.h"
#include "graphics/draw2d.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/screen_quad.h"
#include "graphics/shader_bank_fixture.h"
#include "system/csystem.h"

using Lines = std::vector<std::string>;

namespace {

float Bits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

TEST(HalfFloat, RoundsToNearestEvenWithoutInfinities) {
  struct Case {
    float in;
    std::uint16_t out;
  };
  const Case cases[] = {
      {0.0f, 0x0000},
      {-0.0f, 0x8000},
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      {0.5f, 0x3800},
      {65504.0f, 0x7BFF},
      {1.0f + 1.0f / 2048, 0x3C00},  // tie, rounds to the even mantissa
      {1.0f + 3.0f / 2048, 0x3C02},  // tie, rounds up to the even mantissa
      {65520.0f, 0x7C00},            // exponent 31 is a number, not infinity
      {100000.0f, 0x7E1A},
      {131008.0f, 0x7FFF},
      {131039.0f, 0x7FFF},
      {131040.0f, 0x7FFF},  // beyond: the all-ones pattern
      {1e10f, 0x7FFF},
      {-1e10f, 0xFFFF},
      {std::numeric_limits<float>::infinity(), 0x7FFF},
      {std::ldexp(1.0f, -14), 0x0400},  // smallest normal
      {std::ldexp(1.0f, -15), 0x0200},  // denormals below it
      {std::ldexp(1.0f, -24), 0x0001},
      {std::ldexp(1.0f, -25), 0x0000},  // tie with zero goes to even
      {std::ldexp(3.0f, -26), 0x0001},
      {-std::ldexp(1.0f, -24), 0x8001},
      {1e-30f, 0x0000},
      {Bits(1), 0x0000},  // smallest float denormal
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToHalf(c.in), c.out) << c.in;
  EXPECT_EQ(FloatToHalf(std::numeric_limits<float>::quiet_NaN()) & 0x7FFF, 0x7FFF);
}

TEST(HalfFloat, EveryHalfSurvivesTheRoundTrip) {
  for (std::uint32_t h = 0; h <= 0xFFFF; ++h) {
    const auto half = static_cast<std::uint16_t>(h);
    ASSERT_EQ(FloatToHalf(HalfToFloat(half)), half) << std::hex << h;
  }
}

TEST(RectMaths, UprightCornersAreInClipSpace) {
  const Rect2DRecord r{0.25f, 0.5f, 0.3f, 0.5f, 0.25f, 1, 0.5f, 0.25f, 0.75f};
  Vertex28 v[4];
  Mat44 wvp;
  BuildRect2DVertices(r, -0.0f, 960, 544, v, &wvp);
  const float expect[4][2] = {{-0.5f, 0.0f}, {0.5f, 0.0f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, expect[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, expect[i][1]) << i;
    EXPECT_EQ(v[i].z, 0.3f);
    EXPECT_EQ(v[i].g, 0.5f);
    EXPECT_EQ(v[i].a, 0.75f);
  }
  const Mat44 id = Mat44Identity();
  EXPECT_EQ(std::memcmp(&wvp, &id, sizeof wvp), 0);
}

// The rotated path keeps the rectangle about its centre: its matrix applied to
// its corners gives the upright corners turned by the angle (in pixels).
TEST(RectMaths, RotatedCornersTurnAboutTheCentre) {
  const Rect2DRecord r{0.25f, 0.5f, 0, 0.5f, 0.25f, 1, 1, 1, 1};
  const int W = 960, H = 544;
  Vertex28 up[4];
  Mat44 id;
  BuildRect2DVertices(r, 0.0f, W, H, up, &id);
  for (float angle : {0.3f, 3.14159265f, -1.2f}) {
    Vertex28 v[4];
    Mat44 wvp;
    BuildRect2DVertices(r, angle, W, H, v, &wvp);
    const float cx = (up[0].x + up[3].x) / 2, cy = (up[0].y + up[3].y) / 2;
    for (int i = 0; i < 4; ++i) {
      Vec4 p;
      Vec3TransformPoint(p, Vec4(v[i].x, v[i].y, 0, 1), wvp);
      // Expected: the upright corner's offset from the centre, in pixels, turned.
      const float ox = (up[i].x - cx) * W, oy = (up[i].y - cy) * H;
      const float c = std::cos(angle), s = std::sin(angle);
      EXPECT_NEAR(p.x, cx + (ox * c - oy * s) / W, 1e-4f) << angle << " corner " << i;
      EXPECT_NEAR(p.y, cy + (ox * s + oy * c) / H, 1e-4f) << angle << " corner " << i;
    }
  }
  // NaN is not 0: it takes the rotated path.
  Vertex28 v[4];
  Mat44 wvp;
  BuildRect2DVertices(r, std::numeric_limits<float>::quiet_NaN(), W, H, v, &wvp);
  EXPECT_FLOAT_EQ(v[0].x, -0.5f * W);
}

TEST(RectMaths, UvCornersAndCornerIndex) {
  const Rect2DUVRecord r{0, 0, 0, 1, 1, 0.25f, 0.75f, 0.125f, 0.5f, 1, 1, 1, 1};
  GpuVertex36 v[4];
  Mat44 wvp;
  BuildRect2DUVVertices(r, 0, 960, 544, true, v, &wvp);
  const float u[4] = {0.25f, 0.75f, 0.25f, 0.75f}, t[4] = {0.125f, 0.125f, 0.5f, 0.5f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(HalfToFloat(v[i].u), u[i]);
    EXPECT_EQ(HalfToFloat(v[i].v), t[i]);
    EXPECT_EQ(v[i].corner[0], i);
    EXPECT_EQ(v[i].corner[1] | v[i].corner[2] | v[i].corner[3], 0);
  }
  BuildRect2DUVVertices(r, 0, 960, 544, false, v, &wvp);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].corner[0], 0);

  const Rect2DUVRecord& d = DefaultRect2DUV();
  BuildRect2DUVVertices(d, 0, 960, 544, true, v, &wvp);
  EXPECT_EQ(v[0].x, -1.0f);
  EXPECT_EQ(v[0].y, 1.0f);
  EXPECT_EQ(v[3].x, 1.0f);
  EXPECT_EQ(v[3].y, -1.0f);
  EXPECT_EQ(HalfToFloat(v[3].u), 1.0f);
  EXPECT_EQ(v[3].z, 1.0f);
  EXPECT_EQ(v[2].r + v[2].g + v[2].b + v[2].a, 4.0f);
}

TEST(RenderErrors, OnlyBitZeroIsReported) {
  ClearRenderErrorFlags();
  SetRenderErrorBit(1);
  EXPECT_FALSE(IsRenderErrorSet(1));
  EXPECT_FALSE(IsRenderErrorSet(0));
  SetRenderErrorBit(0);
  EXPECT_TRUE(IsRenderErrorSet(0));
  ClearRenderErrorFlags();
  EXPECT_FALSE(IsRenderErrorSet(0));
}

class Draw2D : public ShaderBankTest {
 protected:
  void SetUp() override {
    ShaderBankTest::SetUp();
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error)) << error;
    LogResetErrorCount();
    target_ = GetGameTargetTexture();
    Calls();
  }
  void TearDown() override {
    SetShaderConstantObserverForTest(nullptr, nullptr);
    ReleaseDemoShaderBank();
    ShaderBankTest::TearDown();
  }
  // The constant uploads the drawing code asked for since the last call, in the
  // recording's words. The device drops registers that already hold the same
  // values, so the recording shows only the changed ones.
  Lines Asked() {
    Lines out;
    out.swap(asked_);
    return out;
  }
  void WatchConstants() {
    SetShaderConstantObserverForTest(
        [](int stage, int reg, int count, const float*, void* user) {
          static_cast<Lines*>(user)->push_back(std::string("SetConstants ") +
                                               (stage == kStageVertex ? "vertex " : "pixel ") + std::to_string(reg) +
                                               " " + std::to_string(count));
        },
        &asked_);
  }
  Lines asked_;
  static Lines Filter(const Lines& calls, const std::string& prefix) {
    Lines out;
    for (const auto& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  static int CountPrefix(const Lines& calls, const std::string& prefix) {
    return static_cast<int>(Filter(calls, prefix).size());
  }
  DeviceTexture* target_ = nullptr;
};

// Each blend type uploads its own constants, in order, after the fixed ones.
TEST_F(Draw2D, BlendTypesUploadTheirConstants) {
  const Lines common = {"SetConstants vertex 8 4", "SetConstants pixel 173 1", "SetConstants vertex 167 1"};
  const Lines tail = {"SetConstants pixel 177 1", "SetConstants pixel 178 1", "SetConstants pixel 176 1"};
  const Lines pair = {"SetConstants pixel 157 2"};
  const Lines pair_lum = {"SetConstants pixel 157 2", "SetConstants pixel 154 3"};
  const Lines size = {"SetConstants vertex 157 1", "SetConstants pixel 157 1"};
  const Lines per_type[kBlendType2DCount] = {{},   {},       {},       {},       pair, {},  pair,
                                             pair, pair_lum, pair_lum, pair_lum, {},   size};
  BindTexture(target_, 0);
  WatchConstants();
  for (int plain = 0; plain < 2; ++plain) {
    for (int type = 0; type < kBlendType2DCount; ++type) {
      Set2DDrawState(type);
      Calls();
      Asked();
      ASSERT_TRUE(plain ? DrawRect2DUVPlain(nullptr, 0) : DrawRect2DUV(nullptr, 0)) << type;
      Lines expect = common;
      if (!(plain && type == 12)) expect.insert(expect.end(), per_type[type].begin(), per_type[type].end());
      expect.insert(expect.end(), tail.begin(), tail.end());
      EXPECT_EQ(Asked(), expect) << "type " << type << (plain ? " plain" : "");
      // Every upload the device received is one the drawing code asked for.
      for (const std::string& sent : Filter(Calls(), "SetConstants"))
        EXPECT_NE(std::find(expect.begin(), expect.end(), sent), expect.end()) << sent;
    }
  }
  // The same rectangle again: the constants, both shaders, the index buffer and
  // separate alpha blending are all in place already, and none is sent again.
  ASSERT_TRUE(DrawRect2DUVPlain(nullptr, 0));
  Calls();
  ASSERT_TRUE(DrawRect2DUVPlain(nullptr, 0));
  const Lines again = Calls();
  EXPECT_EQ(CountPrefix(again, "SetConstants"), 0);
  EXPECT_EQ(CountPrefix(again, "SetShader"), 0);
  EXPECT_EQ(CountPrefix(again, "SetIndices"), 0);
  EXPECT_EQ(CountPrefix(again, "SetRenderState SEPARATEALPHABLENDENABLE"), 0);
  EXPECT_EQ(CountPrefix(again, "DrawIndexed"), 1);
}

TEST_F(Draw2D, ColourRectanglesAndVertexListsUseTheColourPair) {
  Set2DDrawState(kBlend2DColor);
  const Rect2DRecord r{0, 0, 0, 1, 1, 1, 0, 0, 1};
  Calls();
  WatchConstants();
  ASSERT_TRUE(DrawRect2D(&r, 0));
  EXPECT_EQ(Asked(), (Lines{"SetConstants vertex 8 4", "SetConstants pixel 173 1", "SetConstants vertex 167 1",
                            "SetConstants pixel 157 2", "SetConstants pixel 176 1"}));
  Calls();
  const Vertex28 v[3] = {{0, 0, 0, 1, 1, 1, 1}, {1, 0, 0, 1, 1, 1, 1}, {0, 1, 0, 1, 1, 1, 1}};
  ASSERT_TRUE(DrawVertices28(v, 3, false));
  EXPECT_EQ(Asked(), (Lines{"SetConstants vertex 8 4", "SetConstants pixel 173 1", "SetConstants vertex 167 1",
                            "SetConstants pixel 157 2", "SetConstants pixel 177 1", "SetConstants pixel 178 1",
                            "SetConstants pixel 176 1"}));
  // The registers the rectangle set and the list repeats hold the same values
  // already: only the two the rectangle did not set reach the device.
  EXPECT_EQ(Filter(Calls(), "SetConstants"), (Lines{"SetConstants pixel 177 1", "SetConstants pixel 178 1"}));
}

// How vertex lists are cut into primitives.
TEST_F(Draw2D, VertexListShapes) {
  Set2DDrawState(kBlend2DColor);
  std::vector<Vertex36> v(8, Vertex36{0, 0, 0, 0, 0, 1, 1, 1, 1});
  const std::string seq = Id(GetSequentialIndexBuffer()), quad = Id(GetQuadIndexBuffer());
  struct Case {
    int n;
    bool quads;
    bool triangles;
    std::string indices, draw;
  };
  const Case cases[] = {
      {4, false, false, seq, "DrawIndexed 5 0 0 4 0 2"},
      {8, true, false, quad, "DrawIndexed 4 0 0 12 0 4"},  // two quads: 12 indices, 4 triangles
      {6, true, false, seq, "DrawIndexed 5 0 0 6 0 4"},    // not a multiple of 4: a strip
      {6, false, true, seq, "DrawIndexed 4 0 0 6 0 2"},
  };
  std::string bound;
  for (const Case& c : cases) {
    Calls();
    ASSERT_TRUE(c.triangles ? DrawTriangles36(v.data(), c.n) : DrawVertices36(v.data(), c.n, c.quads));
    const Lines calls = Calls();
    // The device does not send again the index buffer that is already bound.
    EXPECT_EQ(Has(calls, "SetIndices " + c.indices), c.indices != bound) << c.n;
    bound = c.indices;
    EXPECT_TRUE(Has(calls, c.draw)) << c.n;
    EXPECT_EQ(CountPrefix(calls, "SetStreamSource 0"), 1);
  }
  // Too short or beyond the index buffers: nothing drawn.
  Calls();
  EXPECT_FALSE(DrawVertices36(v.data(), 2, false));
  std::vector<Vertex36> many(32772, v[0]);
  EXPECT_FALSE(DrawVertices36(many.data(), 32772, false));
  EXPECT_FALSE(DrawVertices36(many.data(), 21848, true));
  EXPECT_EQ(CountPrefix(Calls(), "DrawIndexed"), 0);
}

TEST_F(Draw2D, VerticesGoToTheRingInClipSpace) {
  Set2DDrawState(kBlend2DColor);
  const std::uint32_t before = GetVertexRingOffset();
  const Vertex36 v[4] = {{0, 0, 0.5f, 0.25f, 0.75f, 1, 0, 0, 1},
                         {1, 0, 0, 1, 0, 1, 1, 1, 1},
                         {0, 1, 0, 0, 1, 1, 1, 1, 1},
                         {1, 1, 0, 1, 1, 1, 1, 1, 1}};
  ASSERT_TRUE(DrawVertices36(v, 4, false));
  EXPECT_EQ(GetVertexRingOffset(), before + 4 * 36);
  VertexRingLock probe;
  LockVertexRing(0, probe);
  void* p = nullptr;
  ASSERT_EQ(probe.buffer->Lock(before, 36 * 4, &p, gfx::kLockReadOnly), gfx::kOk);
  GpuVertex36 out[4];
  std::memcpy(out, p, sizeof out);
  probe.buffer->Unlock();
  EXPECT_EQ(out[0].x, -1.0f);
  EXPECT_EQ(out[0].y, 1.0f);
  EXPECT_EQ(out[0].z, 0.5f);
  EXPECT_EQ(out[0].u, FloatToHalf(0.25f));
  EXPECT_EQ(out[0].v, FloatToHalf(0.75f));
  EXPECT_EQ(out[0].g, 0.0f);
  EXPECT_EQ(out[3].x, 1.0f);
  EXPECT_EQ(out[3].y, -1.0f);
}

// A textured draw with no texture on stage 0, or a blend type without a
// program, is skipped and logged; an untextured one still draws.
TEST_F(Draw2D, MissingTextureOrProgramSkipsTheDraw) {
  BindTexture(nullptr, 0);
  Set2DDrawState(kBlend2DTextured);
  Calls();
  EXPECT_FALSE(DrawRect2DUV(nullptr, 0));
  EXPECT_FALSE(DrawScreenQuadAsIs());
  EXPECT_EQ(CountPrefix(Calls(), "DrawIndexed"), 0);
  EXPECT_GE(LogErrorCount(), 1u);

  Set2DDrawState(kBlend2DColor);
  EXPECT_TRUE(DrawRect2DUV(nullptr, 0));
  EXPECT_EQ(CountPrefix(Calls(), "DrawIndexed"), 1);

  // A texture set entry that failed to load counts as missing.
  DeviceTexture empty;
  BindTexture(target_, 0);
  Calls();
  BindTexture(&empty, 0);
  EXPECT_TRUE(Has(Calls(), "SetTexture 0 none"));
  Set2DDrawState(kBlend2DTextured);
  Calls();
  EXPECT_FALSE(DrawRect2DUV(nullptr, 0));
  EXPECT_EQ(CountPrefix(Calls(), "DrawIndexed"), 0);

  ReleaseDemoShaderBank();
  Init2DPrograms();
  BindTexture(target_, 0);
  Set2DDrawState(kBlend2DColor);
  Calls();
  const Rect2DRecord r{0, 0, 0, 1, 1, 1, 1, 1, 1};
  EXPECT_FALSE(DrawRect2D(&r, 0));
  EXPECT_FALSE(DrawRect2DUV(nullptr, 0));
  EXPECT_EQ(CountPrefix(Calls(), "DrawIndexed"), 0);
}

TEST_F(Draw2D, StateGoesThroughTheCache) {
  Set2DDrawState(5);
  EXPECT_EQ(Get2DBlendType(), 5);
  const Lines calls = Calls();
  EXPECT_TRUE(Has(calls, "SetRenderState ZFUNC 8"));
  EXPECT_TRUE(Has(calls, "SetRenderState ZWRITEENABLE 0"));
  EXPECT_TRUE(Has(calls, "SetRenderState CULLMODE 3"));
  EXPECT_TRUE(Has(calls, "SetRenderState ALPHATESTENABLE 0"));
  EXPECT_TRUE(Has(calls, "SetRenderState STENCILFUNC 8"));
  Set2DBlendType(2);
  EXPECT_EQ(Get2DBlendType(), 2);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Draw2D, RingPrimitiveKinds) {
  struct Case {
    int kind, count, primitives;
  };
  const Case cases[] = {{0, 6, 4}, {1, 6, 2}, {2, 6, 4}, {3, 6, 6}, {4, 6, 3}, {5, 6, 5}, {6, 6, 0}};
  for (const Case& c : cases) EXPECT_EQ(RingPrimitiveCount(c.kind, c.count), c.primitives) << c.kind;
}

}  // namespace
