// The device on OpenGL (EGL surfaceless, Mesa llvmpipe): pixels against golden
// images and against the blend, test and address rules computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "base/log.h"
#include "golden_support.h"
#include "platform/gfx/device.h"

using namespace gfx;

namespace {

struct Vtx {
  float x, y, z, u, v, r, g, b, a;
};

const char kVs[] = R"(
in vec3 in_POSITION0;
in vec2 in_TEXCOORD0;
in vec4 in_COLOR0;
out vec2 uv;
out vec4 col;
void main() {
  gl_Position = vec4(in_POSITION0, 1.0);
  uv = in_TEXCOORD0;
  col = in_COLOR0;
}
)";
// pc[0].x > 0.5: modulate with the texture of stage 0.
const char kPs[] = R"(
in vec2 uv;
in vec4 col;
void main() {
  dx_Color = pc[0].x > 0.5 ? col * texture(s0, uv) : col;
}
)";

const VertexElement kDecl[] = {
    {0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
    {0, 12, DeclType::Float2, 0, DeclUsage::TexCoord, 0},
    {0, 20, DeclType::Float4, 0, DeclUsage::Color, 0},
    kDeclEnd,
};

std::uint32_t Channel(std::uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

class GpuDevice : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kW = 32, kH = 16;

  void SetUp() override { Open(Format::A8R8G8B8); }
  void TearDown() override { Close(); }

  void Open(Format back_buffer_format) {
    dev = golden::MakeGpuDevice(64, 64, back_buffer_format);
    ASSERT_TRUE(dev) << "no EGL surfaceless OpenGL 3.3 device";
    golden::RecordRenderer(dev->BackendDescription());
    ASSERT_EQ(dev->GetRenderTarget(0, &back_buffer), kOk);
    ASSERT_EQ(dev->CreateTexture(kW, kH, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &rt), kOk);
    ASSERT_EQ(dev->CreateTexture(kW, kH, 1, kUsageDepthStencil, Format::D24S8, Pool::Default, &depth), kOk);
    rt->GetSurfaceLevel(0, &rt_surface);
    depth->GetSurfaceLevel(0, &depth_surface);
    ASSERT_EQ(dev->CreateVertexShader(kVs, sizeof kVs - 1, &vs), kOk);
    ASSERT_EQ(dev->CreatePixelShader(kPs, sizeof kPs - 1, &ps), kOk);
    ASSERT_EQ(dev->CreateVertexDeclaration(kDecl, &decl), kOk);
    ASSERT_EQ(dev->CreateVertexBuffer(64 * sizeof(Vtx), kUsageDynamic | kUsageWriteOnly, Pool::Default, &vb), kOk);
    dev->SetRenderTarget(0, rt_surface);
    dev->SetDepthStencilSurface(depth_surface);
    dev->SetVertexShader(vs);
    dev->SetPixelShader(ps);
    dev->SetVertexDeclaration(decl);
    dev->SetStreamSource(0, vb, 0, sizeof(Vtx));
    dev->SetRenderState(RenderState::CullMode, static_cast<std::uint32_t>(Cull::None));
    dev->SetRenderState(RenderState::ZEnable, 0);
    UseTexture(false);
  }
  void Close() {
    if (!dev) return;
    for (Resource* r :
         std::initializer_list<Resource*>{back_buffer, rt_surface, depth_surface, rt, depth, vs, ps, decl, vb, tex})
      if (r) r->Release();
    rt = depth = tex = nullptr;
    rt_surface = depth_surface = back_buffer = nullptr;
    vs = ps = nullptr;
    decl = nullptr;
    vb = nullptr;
    dev.reset();
  }

  // `tex` as a managed one-texel A8R8G8B8 texture of colour `argb`.
  void OneTexelTexture(std::uint32_t argb) {
    ASSERT_EQ(dev->CreateTexture(1, 1, 1, 0, Format::A8R8G8B8, Pool::Managed, &tex), kOk);
    LockedRect lr;
    ASSERT_EQ(tex->LockRect(0, &lr, 0), kOk);
    std::memcpy(lr.bits, &argb, 4);
    tex->UnlockRect(0);
  }

  void UseTexture(bool on) {
    const float c[4] = {on ? 1.0f : 0.0f, 0, 0, 0};
    dev->SetPixelShaderConstantF(0, c, 1);
  }

  // A quad over clip rectangle [x0,x1] x [y0,y1] (+y up), uv over [u0,u1] x [v0,v1].
  void Quad(float x0, float y0, float x1, float y1, const float (&c0)[4], const float (&c1)[4], float u0 = 0,
            float v0 = 0, float u1 = 1, float v1 = 1) {
    const Vtx v[4] = {
        {x0, y1, 0.5f, u0, v0, c0[0], c0[1], c0[2], c0[3]},
        {x1, y1, 0.5f, u1, v0, c1[0], c1[1], c1[2], c1[3]},
        {x0, y0, 0.5f, u0, v1, c0[0], c0[1], c0[2], c0[3]},
        {x1, y0, 0.5f, u1, v1, c1[0], c1[1], c1[2], c1[3]},
    };
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, sizeof v, &p, kLockDiscard), kOk);
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    ASSERT_EQ(dev->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
  }
  void FullQuad(const float (&c)[4]) { Quad(-1, -1, 1, 1, c, c); }

  std::vector<std::uint32_t> Read(Surface* s = nullptr) {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(dev->ReadSurface(s ? s : rt_surface, &px), kOk);
    return px;
  }
  std::uint32_t At(const std::vector<std::uint32_t>& px, std::uint32_t x, std::uint32_t y) { return px.at(y * kW + x); }
  void ExpectGolden(const std::string& name, std::uint32_t w = kW, std::uint32_t h = kH) {
    const std::string r = golden::Check(name, Read(), w, h);
    EXPECT_EQ(r, "") << name;
  }

  std::unique_ptr<Device> dev;
  Texture *rt = nullptr, *depth = nullptr, *tex = nullptr;
  Surface *rt_surface = nullptr, *depth_surface = nullptr, *back_buffer = nullptr;
  Shader *vs = nullptr, *ps = nullptr;
  VertexDeclaration* decl = nullptr;
  VertexBuffer* vb = nullptr;
};

TEST_F(GpuDevice, ClearFillsTheTargetWithTheArgbColour) {
  dev->Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xFF336699u, 1.0f, 0);
  const auto px = Read();
  EXPECT_EQ(At(px, 0, 0), 0xFF336699u);
  EXPECT_EQ(At(px, kW - 1, kH - 1), 0xFF336699u);
  ExpectGolden("clear");
}

// The ten pass-state variants of the shader bank, as device states.
struct PassState {
  std::uint32_t write, op, src, dst, aop, asrc, adst;
};
constexpr std::uint32_t kRGBA = 0xF, kRGB = 0x7;
constexpr auto A = [](auto e) { return static_cast<std::uint32_t>(e); };
const PassState kVariants[10] = {
    {kRGBA, A(BlendOp::Add), A(Blend::SrcAlpha), A(Blend::InvSrcAlpha), A(BlendOp::RevSubtract), A(Blend::One),
     A(Blend::Zero)},
    {kRGBA, A(BlendOp::Add), A(Blend::SrcAlpha), A(Blend::One), A(BlendOp::RevSubtract), A(Blend::One), A(Blend::Zero)},
    {kRGBA, A(BlendOp::RevSubtract), A(Blend::SrcAlpha), A(Blend::One), A(BlendOp::RevSubtract), A(Blend::One),
     A(Blend::Zero)},
    {kRGB, A(BlendOp::Add), A(Blend::One), A(Blend::Zero), A(BlendOp::Add), A(Blend::One), A(Blend::Zero)},
    {kRGB, A(BlendOp::Add), A(Blend::One), A(Blend::Zero), A(BlendOp::Add), A(Blend::Zero), A(Blend::Zero)},
    {kRGBA, A(BlendOp::Add), A(Blend::SrcAlpha), A(Blend::InvSrcAlpha), A(BlendOp::Add), A(Blend::SrcAlpha),
     A(Blend::DestAlpha)},
    {kRGBA, A(BlendOp::Add), A(Blend::SrcAlpha), A(Blend::One), A(BlendOp::Add), A(Blend::SrcAlpha),
     A(Blend::DestAlpha)},
    {kRGBA, A(BlendOp::RevSubtract), A(Blend::SrcAlpha), A(Blend::One), A(BlendOp::Add), A(Blend::SrcAlpha),
     A(Blend::DestAlpha)},
    {kRGBA, A(BlendOp::Add), A(Blend::One), A(Blend::Zero), A(BlendOp::Add), A(Blend::One), A(Blend::Zero)},
    {kRGBA, A(BlendOp::Add), A(Blend::One), A(Blend::Zero), A(BlendOp::Add), A(Blend::SrcAlpha), A(Blend::Zero)},
};

double Factor(std::uint32_t f, double sa, double da) {
  switch (static_cast<Blend>(f)) {
    case Blend::Zero: return 0;
    case Blend::One: return 1;
    case Blend::SrcAlpha: return sa;
    case Blend::InvSrcAlpha: return 1 - sa;
    case Blend::DestAlpha: return da;
    default: return -1;
  }
}
double Combine(std::uint32_t op, double s, double d) {
  const double r = op == A(BlendOp::RevSubtract) ? d - s : s + d;
  return std::clamp(r, 0.0, 1.0);
}

TEST_F(GpuDevice, BlendedQuadInEachPassStateVariant) {
  const std::uint32_t background = 0x80204060u;  // a, r, g, b
  const float src[4] = {0.8f, 0.4f, 0.2f, 0.6f};
  dev->Clear(kClearTarget, background, 1.0f, 0);
  dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
  dev->SetRenderState(RenderState::SeparateAlphaBlendEnable, 1);
  for (int v = 0; v < 10; ++v) {
    const PassState& p = kVariants[v];
    dev->SetRenderState(RenderState::ColorWriteEnable, p.write);
    dev->SetRenderState(RenderState::BlendOp, p.op);
    dev->SetRenderState(RenderState::SrcBlend, p.src);
    dev->SetRenderState(RenderState::DestBlend, p.dst);
    dev->SetRenderState(RenderState::BlendOpAlpha, p.aop);
    dev->SetRenderState(RenderState::SrcBlendAlpha, p.asrc);
    dev->SetRenderState(RenderState::DestBlendAlpha, p.adst);
    dev->SetViewport(Viewport{static_cast<std::uint32_t>(v) * 3, 0, 3, kH, 0, 1});
    FullQuad(src);
  }
  const auto px = Read();
  const double dst[4] = {Channel(background, 16) / 255.0, Channel(background, 8) / 255.0,
                         Channel(background, 0) / 255.0, Channel(background, 24) / 255.0};
  for (int v = 0; v < 10; ++v) {
    const PassState& p = kVariants[v];
    const std::uint32_t got = At(px, v * 3 + 1, kH / 2);
    const double sa = src[3], da = dst[3];
    for (int c = 0; c < 3; ++c) {
      const double want = Combine(p.op, src[c] * Factor(p.src, sa, da), dst[c] * Factor(p.dst, sa, da));
      EXPECT_NEAR(Channel(got, 16 - 8 * c) / 255.0, want, 2.5 / 255) << "variant " << v << " channel " << c;
    }
    const double alpha = (p.write & 8) ? Combine(p.aop, sa * Factor(p.asrc, sa, da), da * Factor(p.adst, sa, da)) : da;
    EXPECT_NEAR(Channel(got, 24) / 255.0, alpha, 2.5 / 255) << "variant " << v << " alpha";
  }
  ExpectGolden("blend_variants");
}

// A target whose format keeps no alpha (a render target or the back buffer in
// X8R8G8B8) has a destination alpha of 1.0 whatever its storage holds: the
// cleared 0x80 must not reach the colour factors nor the separate alpha
// factors. A target with alpha is the control.
TEST_F(GpuDevice, TargetWithoutAlphaBlendsWithDestinationAlphaOne) {
  struct Case {
    const char* name;
    Format format;
    bool back_buffer;
    std::uint32_t want_rgb;    // green over red at the weight of destination alpha
    std::uint32_t want_alpha;  // source alpha 0.25 times destination alpha
  };
  const Case cases[] = {
      {"A8R8G8B8 target", Format::A8R8G8B8, false, 0x7F8000u, 0x20},
      {"X8R8G8B8 target", Format::X8R8G8B8, false, 0x00FF00u, 0x40},
      {"X8R8G8B8 back buffer", Format::X8R8G8B8, true, 0x00FF00u, 0x40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface* target = nullptr;
    Texture* texture = nullptr;
    if (c.back_buffer) {
      Close();
      Open(c.format);
      ASSERT_TRUE(dev);
      target = back_buffer;
      dev->SetRenderTarget(0, back_buffer);
      dev->SetDepthStencilSurface(nullptr);
    } else {
      ASSERT_EQ(dev->CreateTexture(kW, kH, 1, kUsageRenderTarget, c.format, Pool::Default, &texture), kOk);
      ASSERT_EQ(texture->GetSurfaceLevel(0, &target), kOk);
      dev->SetRenderTarget(0, target);
      dev->SetDepthStencilSurface(nullptr);
    }
    dev->Clear(kClearTarget, 0x80FF0000u, 1.0f, 0);
    dev->SetRenderState(RenderState::AlphaBlendEnable, 1);
    dev->SetRenderState(RenderState::BlendOp, A(BlendOp::Add));
    dev->SetRenderState(RenderState::SrcBlend, A(Blend::DestAlpha));
    dev->SetRenderState(RenderState::DestBlend, A(Blend::InvDestAlpha));
    dev->SetRenderState(RenderState::SeparateAlphaBlendEnable, 1);
    dev->SetRenderState(RenderState::BlendOpAlpha, A(BlendOp::Add));
    dev->SetRenderState(RenderState::SrcBlendAlpha, A(Blend::DestAlpha));
    dev->SetRenderState(RenderState::DestBlendAlpha, A(Blend::Zero));
    const float green[4] = {0, 1, 0, 0.25f};
    FullQuad(green);
    const std::uint32_t got = Read(target).at(5);  // inside the quad on either target
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>(Channel(got, shift)), static_cast<int>(Channel(c.want_rgb, shift)), 1)
          << "channel at bit " << shift << " of " << std::hex << got;
    EXPECT_NEAR(static_cast<int>(Channel(got, 24)), static_cast<int>(c.want_alpha), 1) << std::hex << got;
    dev->SetRenderState(RenderState::SeparateAlphaBlendEnable, 0);
    if (texture) {
      dev->SetRenderTarget(0, back_buffer);
      target->Release();
      texture->Release();
    }
  }
}

TEST_F(GpuDevice, AlphaTestDiscardsInThePixelStage) {
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
  dev->SetRenderState(RenderState::AlphaTestEnable, 1);
  dev->SetRenderState(RenderState::AlphaRef, 128);
  dev->SetRenderState(RenderState::AlphaFunc, A(Cmp::Greater));
  const float left[4] = {1, 1, 1, 0}, right[4] = {1, 1, 1, 1};
  Quad(-1, -1, 1, 1, left, right);
  const auto px = Read();
  EXPECT_EQ(At(px, 2, 8), 0xFF000000u) << "low alpha is discarded";
  EXPECT_EQ(At(px, kW - 3, 8) & 0xFFFFFF, 0xFFFFFFu) << "high alpha passes";
  ExpectGolden("alpha_test");

  // The same program again with the test off: nothing but the state changed.
  dev->SetRenderState(RenderState::AlphaTestEnable, 0);
  Quad(-1, -1, 1, 1, left, right);
  const std::uint32_t low = At(Read(), 2, 8);
  EXPECT_EQ(low & 0xFFFFFF, 0xFFFFFFu) << "low alpha is drawn once the test is off";
  EXPECT_LT(Channel(low, 24), 0x80u);
}

TEST_F(GpuDevice, StencilMaskLimitsDrawingToTheMarkedArea) {
  dev->Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xFF000000u, 1.0f, 0);
  dev->SetRenderState(RenderState::StencilEnable, 1);
  // Mark the left half without touching colour.
  dev->SetRenderState(RenderState::ColorWriteEnable, 0);
  dev->SetRenderState(RenderState::StencilFunc, A(Cmp::Always));
  dev->SetRenderState(RenderState::StencilPass, A(StencilOp::Replace));
  dev->SetRenderState(RenderState::StencilRef, 1);
  const float white[4] = {1, 1, 1, 1}, green[4] = {0, 1, 0, 1};
  Quad(-1, -1, 0, 1, white, white);
  dev->SetRenderState(RenderState::ColorWriteEnable, 0xF);
  dev->SetRenderState(RenderState::StencilFunc, A(Cmp::Equal));
  dev->SetRenderState(RenderState::StencilPass, A(StencilOp::Keep));
  FullQuad(green);
  const auto px = Read();
  EXPECT_EQ(At(px, 3, 8), 0xFF00FF00u);
  EXPECT_EQ(At(px, kW - 3, 8), 0xFF000000u);
  ExpectGolden("stencil_mask");
}

TEST_F(GpuDevice, ScissorRectIsInTopLeftPixelCoordinates) {
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  dev->SetRenderState(RenderState::ScissorTestEnable, 1);
  dev->SetScissorRect(Rect{4, 2, 12, 6});
  const float red[4] = {1, 0, 0, 1};
  FullQuad(red);
  const auto px = Read();
  EXPECT_EQ(At(px, 4, 2), 0xFFFF0000u);
  EXPECT_EQ(At(px, 11, 5), 0xFFFF0000u);
  EXPECT_EQ(At(px, 12, 5), 0xFF000000u);
  EXPECT_EQ(At(px, 4, 6), 0xFF000000u);
  EXPECT_EQ(At(px, 4, kH - 3), 0xFF000000u) << "rows count from the top";
  ExpectGolden("scissor");
}

TEST_F(GpuDevice, TexturedQuadInEachAddressMode) {
  // 2x2 texels: red, green / blue, white; row 0 is the top.
  ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Managed, &tex), kOk);
  LockedRect lr;
  ASSERT_EQ(tex->LockRect(0, &lr, 0), kOk);
  const std::uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<char*>(lr.bits) + y * lr.pitch, texels + y * 2, 8);
  tex->UnlockRect(0);
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  dev->SetTexture(0, tex);
  UseTexture(true);
  const std::uint32_t modes[3] = {A(TextureAddress::Wrap), A(TextureAddress::Mirror), A(TextureAddress::Clamp)};
  const float white[4] = {1, 1, 1, 1};
  for (int m = 0; m < 3; ++m) {
    dev->SetSamplerState(0, SamplerState::AddressU, modes[m]);
    dev->SetSamplerState(0, SamplerState::AddressV, modes[m]);
    dev->SetSamplerState(0, SamplerState::MagFilter, A(TextureFilter::Point));
    dev->SetSamplerState(0, SamplerState::MinFilter, A(TextureFilter::Point));
    dev->SetViewport(Viewport{static_cast<std::uint32_t>(m) * 10, 2, 8, 8, 0, 1});
    // One texel per pixel, pixel i sampled at u = -0.75 + 0.5 i: texel centres.
    Quad(-1, -1, 1, 1, white, white, -0.75f, -0.75f, 3.25f, 3.25f);
  }
  const auto px = Read();
  // Wrap: u -0.75 is texel 0 again.
  EXPECT_EQ(At(px, 0, 2), 0xFFFF0000u);
  EXPECT_EQ(At(px, 1, 2), 0xFF00FF00u);
  // Mirror: u and v -0.75 reflect to 0.75: texel (1, 1), then (0, 1).
  EXPECT_EQ(At(px, 10, 2), 0xFFFFFFFFu);
  EXPECT_EQ(At(px, 11, 2), 0xFF0000FFu);
  // Clamp: before 0 the first texel, past 1 the last one.
  EXPECT_EQ(At(px, 20, 2), 0xFFFF0000u);
  EXPECT_EQ(At(px, 27, 2), 0xFF00FF00u);
  EXPECT_EQ(At(px, 20, 9), 0xFF0000FFu);
  ExpectGolden("address_modes");
}

// A picture drawn into a render target and then sampled onto the back buffer
// keeps its top at the top: the path every frame takes to the screen.
TEST_F(GpuDevice, RenderTargetKeepsItsOrientationOnTheBackBuffer) {
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  const float red[4] = {1, 0, 0, 1};
  Quad(-1, 0, 1, 1, red, red);  // upper half
  auto px = Read();
  EXPECT_EQ(At(px, 5, 1), 0xFFFF0000u);
  EXPECT_EQ(At(px, 5, kH - 2), 0xFF000000u);

  // Now sample it over the whole back buffer (64x64).
  dev->SetRenderTarget(0, back_buffer);
  dev->SetDepthStencilSurface(nullptr);
  dev->SetTexture(0, rt);
  UseTexture(true);
  const float white[4] = {1, 1, 1, 1};
  FullQuad(white);
  px = Read(back_buffer);
  ASSERT_EQ(px.size(), 64u * 64u);
  EXPECT_EQ(px[2 * 64 + 10], 0xFFFF0000u) << "top stays on top";
  EXPECT_EQ(px[60 * 64 + 10], 0xFF000000u);
}

// Each texture format samples as the original device returned it.
TEST_F(GpuDevice, TextureFormatsSampleAsRgba) {
  struct Case {
    Format format;
    std::vector<std::uint8_t> texel;  // one 1x1 level (a 4x4 block for DXT)
    std::uint32_t want;
  };
  const Case cases[] = {
      {Format::A8R8G8B8, {0x10, 0x20, 0x30, 0x80}, 0x80302010u},
      {Format::X8R8G8B8, {0x10, 0x20, 0x30, 0x00}, 0xFF302010u},
      {Format::R8G8B8, {0x10, 0x20, 0x30}, 0xFF302010u},
      {Format::L8, {0x80}, 0xFF808080u},
      {Format::R32F, {0, 0, 0, 0x3F}, 0xFF80FFFFu},                             // 0.5, then 1, 1, 1
      {Format::A16B16G16R16F, {0, 0x38, 0, 0x3C, 0, 0, 0, 0x3C}, 0xFF80FF00u},  // r 0.5 g 1 b 0 a 1
      {Format::A32B32G32R32F, {0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0x3F}, 0xFFFF0040u},
      {Format::Dxt1, {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, 0xFFFF0000u},  // both endpoints red
  };
  dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
  UseTexture(true);
  const float white[4] = {1, 1, 1, 1};
  for (const Case& c : cases) {
    Texture* t = nullptr;
    const std::uint32_t size = IsCompressed(c.format) ? 4 : 1;
    ASSERT_EQ(dev->CreateTexture(size, size, 1, 0, c.format, Pool::Managed, &t), kOk);
    LockedRect lr;
    ASSERT_EQ(t->LockRect(0, &lr, 0), kOk);
    std::memcpy(lr.bits, c.texel.data(), c.texel.size());
    t->UnlockRect(0);
    dev->Clear(kClearTarget, 0, 1.0f, 0);
    dev->SetTexture(0, t);
    FullQuad(white);
    const std::uint32_t got = At(Read(), 5, 5);
    for (int shift = 0; shift < 32; shift += 8)
      EXPECT_NEAR(static_cast<int>(Channel(got, shift)), static_cast<int>(Channel(c.want, shift)), 1)
          << "format " << static_cast<unsigned>(c.format) << " shift " << shift;
    dev->SetTexture(0, nullptr);
    t->Release();
  }
}

// Clockwise is judged as the picture shows it, on targets and on the back buffer.
TEST_F(GpuDevice, CullModesJudgeWindingOnThePicture) {
  // Left triangle clockwise on the picture (top-left, top-right, bottom-left),
  // right triangle counter-clockwise.
  const Vtx tris[6] = {
      {-1, 1, 0.5f, 0, 0, 1, 1, 1, 1},   {-0.1f, 1, 0.5f, 0, 0, 1, 1, 1, 1}, {-1, -1, 0.5f, 0, 0, 1, 1, 1, 1},
      {0.1f, 1, 0.5f, 0, 0, 1, 1, 1, 1}, {0.1f, -1, 0.5f, 0, 0, 1, 1, 1, 1}, {1, 1, 0.5f, 0, 0, 1, 1, 1, 1},
  };
  struct Case {
    Cull cull;
    bool left, right;
  };
  const Case cases[] = {{Cull::None, true, true}, {Cull::CW, false, true}, {Cull::CCW, true, false}};
  for (Surface* target : {rt_surface, back_buffer}) {
    dev->SetRenderTarget(0, target);
    dev->SetDepthStencilSurface(nullptr);
    const std::uint32_t w = target->width();
    for (const Case& c : cases) {
      dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
      dev->SetRenderState(RenderState::CullMode, static_cast<std::uint32_t>(c.cull));
      void* p;
      ASSERT_EQ(vb->Lock(0, sizeof tris, &p, kLockDiscard), kOk);
      std::memcpy(p, tris, sizeof tris);
      vb->Unlock();
      dev->DrawPrimitive(PrimitiveType::TriangleList, 0, 2);
      const auto px = Read(target);
      const std::uint32_t row = 1 * w;
      EXPECT_EQ(px[row + 1] == 0xFFFFFFFFu, c.left) << "cull " << static_cast<unsigned>(c.cull) << " width " << w;
      EXPECT_EQ(px[row + w - 2] == 0xFFFFFFFFu, c.right) << "cull " << static_cast<unsigned>(c.cull) << " width " << w;
    }
  }
}

// Each discard from the start gives the buffer storage no queued draw reads:
// many in one frame (more than the storages a buffer keeps), and then more in
// later frames once the earlier draws are done, each draw keeps its own data.
TEST_F(GpuDevice, DiscardedBufferKeepsEveryQueuedDrawsVertices) {
  constexpr int kStrips = 16;  // two pixels wide each
  for (int round = 0; round < 3; ++round) {
    dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    for (int i = 0; i < kStrips; ++i) {
      const float x0 = -1.0f + 2.0f * i / kStrips, x1 = x0 + 2.0f / kStrips;
      const float shade = static_cast<float>((i + round) % kStrips) / (kStrips - 1);
      const float c[4] = {shade, 1.0f - shade, round / 2.0f, 1};
      Quad(x0, -1, x1, 1, c, c);
    }
    const auto px = Read();
    for (int i = 0; i < kStrips; ++i) {
      const std::uint32_t got = At(px, static_cast<std::uint32_t>(i * 2), 8);
      const std::uint32_t red = (got >> 16) & 0xFF, green = (got >> 8) & 0xFF, blue = got & 0xFF;
      const std::uint32_t want = static_cast<std::uint32_t>((i + round) % kStrips) * 255 / (kStrips - 1);
      EXPECT_NEAR(red, want, 1) << "strip " << i << " round " << round;
      EXPECT_NEAR(green, 255 - want, 1) << "strip " << i << " round " << round;
      EXPECT_NEAR(blue, round * 255 / 2, 1) << "strip " << i << " round " << round;
    }
    dev->Present();
  }
}

// Clip depth runs 0..1; the depth function and the depth bias act on it.
TEST_F(GpuDevice, DepthTestAndBiasOnClipDepthZeroToOne) {
  auto quad_at = [&](float z, const float(&c)[4]) {
    const Vtx v[4] = {{-1, 1, z, 0, 0, c[0], c[1], c[2], c[3]},
                      {1, 1, z, 0, 0, c[0], c[1], c[2], c[3]},
                      {-1, -1, z, 0, 0, c[0], c[1], c[2], c[3]},
                      {1, -1, z, 0, 0, c[0], c[1], c[2], c[3]}};
    void* p;
    ASSERT_EQ(vb->Lock(0, sizeof v, &p, kLockDiscard), kOk);
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    dev->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
  };
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
  dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
  dev->SetRenderState(RenderState::ZEnable, 1);
  dev->SetRenderState(RenderState::ZWriteEnable, 1);
  dev->SetRenderState(RenderState::ZFunc, A(Cmp::LessEqual));
  dev->Clear(kClearTarget | kClearZBuffer | kClearStencil, 0xFF000000u, 1.0f, 0);
  quad_at(1.0f, blue);  // the far end of clip depth is still drawn
  EXPECT_EQ(At(Read(), 4, 4), 0xFF0000FFu);
  quad_at(0.5f, red);
  quad_at(0.6f, green);  // behind: hidden
  EXPECT_EQ(At(Read(), 4, 4), 0xFFFF0000u);
  float bias = -0.2f;
  std::uint32_t bits;
  std::memcpy(&bits, &bias, 4);
  dev->SetRenderState(RenderState::DepthBias, bits);
  quad_at(0.6f, green);  // pulled in front by the bias
  EXPECT_EQ(At(Read(), 4, 4), 0xFF00FF00u);
  dev->SetRenderState(RenderState::DepthBias, 0);
  dev->SetRenderState(RenderState::ZFunc, A(Cmp::Greater));
  quad_at(0.0f, red);  // nearer than everything: fails GREATER
  EXPECT_EQ(At(Read(), 4, 4), 0xFF00FF00u);
}

// A vertex shader reads a texture through the samplers above 256.
TEST_F(GpuDevice, VertexTextureSampler) {
  const char vs_text[] = R"(
in vec3 in_POSITION0;
out vec2 uv;
out vec4 col;
void main() {
  gl_Position = vec4(in_POSITION0, 1.0);
  uv = vec2(0.0);
  col = textureLod(vs1, vec2(0.5), 0.0);
}
)";
  Shader* tvs = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(vs_text, sizeof vs_text - 1, &tvs), kOk);
  const std::uint32_t texel = 0xFF40C080u;
  ASSERT_NO_FATAL_FAILURE(OneTexelTexture(texel));
  EXPECT_EQ(dev->SetTexture(kVertexSampler0 + 1, tex), kOk);
  EXPECT_EQ(dev->SetTexture(kVertexSampler0 + 4, tex), kErrInvalidCall);
  dev->SetVertexShader(tvs);
  dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  const float white[4] = {1, 1, 1, 1};
  FullQuad(white);
  EXPECT_EQ(At(Read(), 6, 6), texel);
  dev->SetVertexShader(vs);
  dev->SetTexture(kVertexSampler0 + 1, nullptr);
  tvs->Release();
}

// One draw writes two targets: dx_Color into target 0, dx_Color1 into
// target 1; with target 1 gone again only target 0 changes.
TEST_F(GpuDevice, PixelShaderWritesTwoTargetsAtOnce) {
  const char two_ps[] = R"(
in vec2 uv;
in vec4 col;
void main() {
  dx_Color = col;
  dx_Color1 = vec4(1.0) - col;
}
)";
  Shader* mrt_ps = nullptr;
  ASSERT_EQ(dev->CreatePixelShader(two_ps, sizeof two_ps - 1, &mrt_ps), kOk);
  Texture* second = nullptr;
  ASSERT_EQ(dev->CreateTexture(kW, kH, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &second), kOk);
  Surface* second_surface = nullptr;
  second->GetSurfaceLevel(0, &second_surface);
  dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(dev->SetRenderTarget(1, second_surface), kOk);
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  dev->SetPixelShader(mrt_ps);
  const float colour[4] = {1.0f, 0.25f, 0.0f, 1.0f};
  Quad(-1, 0, 1, 1, colour, colour);  // upper half
  const auto first = Read(), other = Read(second_surface);
  EXPECT_EQ(At(first, 4, 2), 0xFFFF4000u);
  EXPECT_EQ(At(first, 4, kH - 2), 0xFF000000u) << "the lower half is not drawn";
  EXPECT_NEAR(static_cast<int>(Channel(At(other, 4, 2), 8)), 191, 1);
  EXPECT_EQ(At(other, 4, 2) & 0xFFFF00FFu, 0x000000FFu) << "1 - colour: red 0, blue 1, alpha 0";
  EXPECT_EQ(At(other, 4, kH - 2), 0xFF000000u);

  ASSERT_EQ(dev->SetRenderTarget(1, nullptr), kOk);
  const float blue[4] = {0, 0, 1, 1};
  FullQuad(blue);
  EXPECT_EQ(At(Read(), 4, kH - 2), 0xFF0000FFu);
  EXPECT_EQ(Read(second_surface), other) << "target 1 was left alone";
  dev->SetPixelShader(ps);
  second_surface->Release();
  second->Release();
  mrt_ps->Release();
}

// StretchRect with point filtering copies texels as they are, scaled by
// whole texels, keeping the top on top between targets and the back buffer.
TEST_F(GpuDevice, StretchRectCopiesTexelsBetweenTargetsAndTheBackBuffer) {
  Texture* copy = nullptr;
  ASSERT_EQ(dev->CreateTexture(kW, kH, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &copy), kOk);
  Surface* copy_surface = nullptr;
  copy->GetSurfaceLevel(0, &copy_surface);
  dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  Quad(-1, 0, 0, 1, red, red);      // top left quarter
  Quad(0, -1, 1, 0, green, green);  // bottom right quarter
  // A scissor rectangle does not cut a copy.
  dev->SetRenderState(RenderState::ScissorTestEnable, 1);
  dev->SetScissorRect(Rect{0, 0, 1, 1});
  ASSERT_EQ(dev->StretchRect(rt_surface, nullptr, copy_surface, nullptr, TextureFilter::Point), kOk);
  EXPECT_EQ(Read(copy_surface), Read());

  // The left half, stretched twice as wide over the whole copy: texel x of the
  // source lands on 2x and 2x + 1.
  const Rect left{0, 0, kW / 2, kH};
  ASSERT_EQ(dev->StretchRect(rt_surface, &left, copy_surface, nullptr, TextureFilter::Point), kOk);
  const auto source = Read(), stretched = Read(copy_surface);
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) ASSERT_EQ(At(stretched, x, y), At(source, x / 2, y)) << x << "," << y;

  // Onto the back buffer's top-left corner and back into the copy: the top
  // stays on top both ways.
  dev->SetRenderState(RenderState::ScissorTestEnable, 0);
  const Rect corner{0, 0, kW, kH};
  dev->SetRenderTarget(0, back_buffer);
  dev->Clear(kClearTarget, 0xFF0000FFu, 1.0f, 0);
  ASSERT_EQ(dev->StretchRect(rt_surface, nullptr, back_buffer, &corner, TextureFilter::Point), kOk);
  const auto back = Read(back_buffer);
  EXPECT_EQ(back[2 * 64 + 2], 0xFFFF0000u) << "red on top";
  EXPECT_EQ(back[(kH - 2) * 64 + kW - 2], 0xFF00FF00u);
  EXPECT_EQ(back[40 * 64 + 40], 0xFF0000FFu) << "outside the rectangle";
  // The copy still holds the stretched picture.
  ASSERT_EQ(dev->StretchRect(back_buffer, &corner, copy_surface, nullptr, TextureFilter::Point), kOk);
  EXPECT_EQ(Read(copy_surface), source);
  copy_surface->Release();
  copy->Release();
}

// A float target keeps values outside 0..1; a vertex shader fetches them
// (vertex sampler 0) to place and colour its points.
TEST_F(GpuDevice, FloatTargetWrittenThenFetchedInAVertexShader) {
  Texture* map = nullptr;
  ASSERT_EQ(dev->CreateTexture(2, 1, 1, kUsageRenderTarget, Format::A16B16G16R16F, Pool::Default, &map), kOk);
  Surface* map_surface = nullptr;
  map->GetSurfaceLevel(0, &map_surface);
  // Texel 0: a point on pixel (4, 3) of 32 x 16 with red 2.5 (0.25 after the
  // shader's 0.1 scale); texel 1: pixel (20, 10), red 7.5.
  const char write_ps[] = R"(
void main() {
  dx_Color = gl_FragCoord.x < 1.0 ? vec4(-0.75, 0.625, 2.5, -3.0) : vec4(0.25, -0.25, 7.5, 40.0);
}
)";
  const char fetch_vs[] = R"(
#define DX_OWN_POINT_SIZE
in vec3 in_POSITION0;
out vec2 uv;
out vec4 col;
void main() {
  vec4 m = textureLod(vs0, vec2(in_POSITION0.x, 0.5), 0.0);
  gl_Position = vec4(m.xy, 0.5, 1.0);
  gl_PointSize = 1.0;
  uv = vec2(0.0);
  col = vec4(m.z * 0.1, m.w < 0.0 ? 1.0 : 0.0, m.w / 40.0, 1.0);
}
)";
  Shader *wps = nullptr, *fvs = nullptr;
  ASSERT_EQ(dev->CreatePixelShader(write_ps, sizeof write_ps - 1, &wps), kOk);
  ASSERT_EQ(dev->CreateVertexShader(fetch_vs, sizeof fetch_vs - 1, &fvs), kOk);
  dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
  dev->SetRenderTarget(0, map_surface);
  dev->SetDepthStencilSurface(nullptr);
  dev->SetPixelShader(wps);
  const float white[4] = {1, 1, 1, 1};
  FullQuad(white);

  dev->SetRenderTarget(0, rt_surface);
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  dev->SetPixelShader(ps);
  dev->SetVertexShader(fvs);
  dev->SetTexture(kVertexSampler0, map);
  const Vtx points[2] = {{0.25f, 0, 0, 0, 0, 1, 1, 1, 1}, {0.75f, 0, 0, 0, 0, 1, 1, 1, 1}};
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, sizeof points, &p, kLockDiscard), kOk);
  std::memcpy(p, points, sizeof points);
  vb->Unlock();
  ASSERT_EQ(dev->DrawPrimitive(PrimitiveType::PointList, 0, 2), kOk);
  const auto px = Read();
  EXPECT_NEAR(static_cast<int>(Channel(At(px, 4, 3), 16)), 64, 1) << "2.5 kept past 1";
  EXPECT_EQ(Channel(At(px, 4, 3), 8), 255u) << "a negative value kept";
  EXPECT_NEAR(static_cast<int>(Channel(At(px, 20, 10), 16)), 191, 1) << "7.5 kept past 1";
  EXPECT_EQ(Channel(At(px, 20, 10), 0), 255u) << "40 kept";
  int lit = 0;
  for (std::uint32_t v : px) lit += (v & 0xFFFFFFu) != 0;
  EXPECT_EQ(lit, 2) << "one pixel per point";
  dev->SetTexture(kVertexSampler0, nullptr);
  dev->SetVertexShader(vs);
  map_surface->Release();
  map->Release();
  wps->Release();
  fvs->Release();
}

// Points take their size from POINTSIZE; with point sprites on, the pixel
// shader sees the sprite coordinate.
TEST_F(GpuDevice, PointSpritesCoverTheirSize) {
  const char ps_text[] = R"(
in vec2 uv;
in vec4 col;
void main() {
  dx_Color = dx_PointSprite == 1 ? vec4(gl_PointCoord.x, 0.0, 0.0, 1.0) : col;
}
)";
  Shader* sprite_ps = nullptr;
  ASSERT_EQ(dev->CreatePixelShader(ps_text, sizeof ps_text - 1, &sprite_ps), kOk);
  dev->SetPixelShader(sprite_ps);
  dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
  float size = 7.0f;  // an odd size puts no sprite edge through a pixel centre
  std::uint32_t bits;
  std::memcpy(&bits, &size, 4);
  dev->SetRenderState(RenderState::PointSize, bits);
  dev->SetRenderState(RenderState::PointSpriteEnable, 1);
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  // One point at the centre of pixel (8, 8) in the device's pixel convention.
  const Vtx v = {(8.0f / kW) * 2 - 1, 1 - (8.0f / kH) * 2, 0.5f, 0, 0, 1, 1, 1, 1};
  void* p;
  ASSERT_EQ(vb->Lock(0, sizeof v, &p, kLockDiscard), kOk);
  std::memcpy(p, &v, sizeof v);
  vb->Unlock();
  dev->DrawPrimitive(PrimitiveType::PointList, 0, 1);
  const auto px = Read();
  // Pixels 5 to 11 in both directions; the sprite coordinate runs across them.
  EXPECT_EQ(At(px, 4, 8), 0xFF000000u);
  EXPECT_EQ(At(px, 12, 8), 0xFF000000u);
  EXPECT_EQ(At(px, 8, 4), 0xFF000000u);
  EXPECT_EQ(At(px, 8, 12), 0xFF000000u);
  EXPECT_NEAR(static_cast<int>(Channel(At(px, 5, 8), 16)), 18, 2) << "the left end of the sprite";
  EXPECT_NEAR(static_cast<int>(Channel(At(px, 11, 8), 16)), 237, 2) << "the right end of the sprite";
  EXPECT_EQ(Channel(At(px, 8, 5), 16), Channel(At(px, 8, 11), 16)) << "the same column top to bottom";
  dev->SetPixelShader(ps);
  sprite_ps->Release();
}

// Point sizes from POINTSIZE shrink with the eye distance while point scaling
// is on (size x viewport height x sqrt(1 / (A + B d + C d^2))); every size,
// also one a vertex program writes itself, is clamped to POINTSIZE_MIN ..
// POINTSIZE_MAX and to the device's largest point.
TEST_F(GpuDevice, PointSizesScaleWithDistanceAndStayInTheirRange) {
  DeviceCaps caps{};
  ASSERT_EQ(dev->GetDeviceCaps(&caps), kOk);
  EXPECT_GE(caps.max_point_size, 64.0f);
  EXPECT_EQ(caps.simultaneous_render_targets, 4u);
  EXPECT_EQ(caps.simultaneous_textures, kPixelSamplerCount);
  EXPECT_EQ(caps.vertex_texture_samplers, kVertexSamplerCount);

  // The point sits four units away (clip w 4) at the centre of pixel (8, 8).
  const char far_vs[] = R"(
in vec3 in_POSITION0;
in vec4 in_COLOR0;
out vec2 uv;
out vec4 col;
void main() {
  gl_Position = vec4(in_POSITION0 * 4.0, 4.0);
  uv = vec2(0.0);
  col = in_COLOR0;
}
)";
  const char own_vs[] = R"(
#define DX_OWN_POINT_SIZE
in vec3 in_POSITION0;
in vec4 in_COLOR0;
out vec2 uv;
out vec4 col;
void main() {
  gl_Position = vec4(in_POSITION0, 1.0);
  gl_PointSize = 40.0;
  uv = vec2(0.0);
  col = in_COLOR0;
}
)";
  Shader *far = nullptr, *own = nullptr;
  ASSERT_EQ(dev->CreateVertexShader(far_vs, sizeof far_vs - 1, &far), kOk);
  ASSERT_EQ(dev->CreateVertexShader(own_vs, sizeof own_vs - 1, &own), kOk);
  const Vtx v = {(8.5f / kW) * 2 - 1, 1 - (8.5f / kH) * 2, 0.5f, 0, 0, 1, 1, 1, 1};
  void* p;
  ASSERT_EQ(vb->Lock(0, sizeof v, &p, kLockDiscard), kOk);
  std::memcpy(p, &v, sizeof v);
  vb->Unlock();
  auto f = [](float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, 4);
    return bits;
  };
  dev->SetRenderState(RenderState::AlphaBlendEnable, 0);
  dev->SetRenderState(RenderState::PointSize, f(1.75f));
  dev->SetRenderState(RenderState::PointScaleA, f(0.0f));
  dev->SetRenderState(RenderState::PointScaleB, f(0.0f));
  dev->SetRenderState(RenderState::PointScaleC, f(1.0f));
  // The lit pixels of row 8 (the point's row).
  auto width = [&](Shader* shader) {
    dev->SetVertexShader(shader);
    dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    dev->DrawPrimitive(PrimitiveType::PointList, 0, 1);
    const auto px = Read();
    int lit = 0;
    for (std::uint32_t x = 0; x < kW; ++x) lit += At(px, x, 8) != 0xFF000000u;
    return lit;
  };
  struct Case {
    const char* what;
    Shader* shader;
    std::uint32_t scale_on;
    float max;
    int pixels;
  };
  const Case cases[] = {
      {"scaling off: POINTSIZE as it stands (1.75 rasterises 2 wide)", far, 0, 64.0f, 2},
      {"scaling on: 1.75 x 16 / 4", far, 1, 64.0f, 7},
      {"clamped to POINTSIZE_MAX", far, 1, 5.0f, 5},
      // 40 wide around x 8.5 reaches from the row's start to pixel 28; scaled
      // it would fill the row.
      {"a program's own size is never scaled", own, 1, 64.0f, 29},
      {"a program's own size is clamped", own, 1, 3.0f, 3},
  };
  for (const Case& c : cases) {
    dev->SetRenderState(RenderState::PointScaleEnable, c.scale_on);
    dev->SetRenderState(RenderState::PointSizeMax, f(c.max));
    EXPECT_EQ(width(c.shader), c.pixels) << c.what;
  }
  dev->SetRenderState(RenderState::PointScaleEnable, 0);
  dev->SetRenderState(RenderState::PointSizeMax, f(64.0f));
  dev->SetVertexShader(vs);
  far->Release();
  own->Release();
}

namespace {
struct FfVertex {  // the 0x142 layout
  float x, y, z;
  std::uint32_t argb;
  float u, v;
};
struct FfPlainVertex {  // the 0x102 layout
  float x, y, z, u, v;
};
// Row-vector matrices, 16 floats row by row.
struct Matrix {
  float m[16];
};
Matrix Scaling(float sx, float sy, float tx, float ty) {
  return Matrix{{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1}};
}
// Left-handed orthographic projection, w x h, depth zn .. zf.
Matrix Orthographic(float w, float h, float zn, float zf) {
  return Matrix{{2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1}};
}
}  // namespace

// Without shaders: world x view x projection place the quad; stage 0 shows
// the texture alone (the vertices' blue does not show), stage 1 multiplies by
// its constant. A second draw without vertex colours on the default stages
// shows the plain texture. Both draws come from memory the test then spoils.
TEST_F(GpuDevice, FixedFunctionTexturedDrawWithAStageConstant) {
  // 2x2 texels: red, green / blue, white at alpha 0x40.
  ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, Format::A8R8G8B8, Pool::Managed, &tex), kOk);
  LockedRect lr;
  ASSERT_EQ(tex->LockRect(0, &lr, 0), kOk);
  const std::uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x40FFFFFFu};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<char*>(lr.bits) + y * lr.pitch, texels + y * 2, 8);
  tex->UnlockRect(0);
  dev->Clear(kClearTarget, 0xFF202020u, 1.0f, 0);
  dev->SetTexture(0, tex);
  dev->SetSamplerState(0, SamplerState::AddressU, A(TextureAddress::Clamp));
  dev->SetSamplerState(0, SamplerState::AddressV, A(TextureAddress::Clamp));
  dev->SetVertexShader(nullptr);
  dev->SetPixelShader(nullptr);
  dev->SetRenderState(RenderState::Lighting, 0);
  dev->SetRenderState(RenderState::Clipping, 0);

  // Default stages, no vertex colour: the texture as it is, over the left
  // half (projection alone, 2 x 2 wide).
  const Matrix identity = Scaling(1, 1, 0, 0), ortho = Orthographic(4, 2, -50, 50);
  dev->SetTransform(TransformState::World, identity.m);
  dev->SetTransform(TransformState::View, identity.m);
  dev->SetTransform(TransformState::Projection, ortho.m);
  FfPlainVertex plain[4] = {{-2, 1, 0, 0, 0}, {0, 1, 0, 1, 0}, {-2, -1, 0, 0, 1}, {0, -1, 0, 1, 1}};
  std::uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  ASSERT_EQ(dev->SetFVF(kFvfXyzTex1), kOk);
  ASSERT_EQ(dev->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, indices, Format::Index16, plain,
                                        sizeof(FfPlainVertex)),
            kOk);
  std::memset(plain, 0, sizeof plain);

  // Stage 0 texture, stage 1 x constant (1, 0.5, 0.25, 0.5): a quad of
  // -1 .. 1 moved up by the world, halved and moved right by the view.
  const auto op = [](TextureOp o) { return static_cast<std::uint32_t>(o); };
  dev->SetTextureStageState(0, TextureStageState::ColorOp, op(TextureOp::SelectArg1));
  dev->SetTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
  dev->SetTextureStageState(0, TextureStageState::AlphaOp, op(TextureOp::SelectArg1));
  dev->SetTextureStageState(0, TextureStageState::AlphaArg1, kTaTexture);
  dev->SetTextureStageState(1, TextureStageState::ColorOp, op(TextureOp::Modulate));
  dev->SetTextureStageState(1, TextureStageState::ColorArg1, kTaCurrent);
  dev->SetTextureStageState(1, TextureStageState::ColorArg2, kTaConstant);
  dev->SetTextureStageState(1, TextureStageState::AlphaOp, op(TextureOp::Modulate));
  dev->SetTextureStageState(1, TextureStageState::AlphaArg1, kTaCurrent);
  dev->SetTextureStageState(1, TextureStageState::AlphaArg2, kTaConstant);
  dev->SetTextureStageState(1, TextureStageState::Constant, 0x80FF8040u);
  dev->SetTextureStageState(2, TextureStageState::ColorOp, op(TextureOp::Disable));
  dev->SetTextureStageState(2, TextureStageState::AlphaOp, op(TextureOp::Disable));
  const Matrix world = Scaling(1, 1, 0, 1), view = Scaling(0.5f, 0.5f, 1.5f, 0), square = Orthographic(4, 2, -50, 50);
  dev->SetTransform(TransformState::World, world.m);
  dev->SetTransform(TransformState::View, view.m);
  dev->SetTransform(TransformState::Projection, square.m);
  const std::uint32_t blue = 0xFF0000FFu;
  FfVertex coloured[4] = {
      {-1, 1, 0, blue, 0, 0}, {1, 1, 0, blue, 1, 0}, {-1, -1, 0, blue, 0, 1}, {1, -1, 0, blue, 1, 1}};
  ASSERT_EQ(dev->SetFVF(kFvfXyzDiffuseTex1), kOk);
  ASSERT_EQ(dev->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, indices, Format::Index16, coloured,
                                        sizeof(FfVertex)),
            kOk);
  std::memset(coloured, 0, sizeof coloured);
  std::memset(indices, 0, sizeof indices);

  const auto px = Read();
  // Left half: the texture, 8 x 8 pixels per texel.
  EXPECT_EQ(At(px, 3, 3), 0xFFFF0000u);
  EXPECT_EQ(At(px, 12, 3), 0xFF00FF00u);
  EXPECT_EQ(At(px, 3, 12), 0xFF0000FFu);
  EXPECT_EQ(At(px, 12, 12), 0x40FFFFFFu);
  // Right: x 1 .. 2 of the 4-wide projection is pixels 24 .. 31; y 0 .. 1
  // is rows 0 .. 7, 2 x 4 pixels per texel; each times the constant.
  auto near = [](std::uint32_t got, std::uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int(Channel(got, shift)) - int(Channel(want, shift))) > 1) return false;
    return true;
  };
  EXPECT_PRED2(near, At(px, 25, 1), 0x80FF0000u);
  EXPECT_PRED2(near, At(px, 29, 2), 0x80008000u);
  EXPECT_PRED2(near, At(px, 25, 6), 0x80000040u);
  EXPECT_PRED2(near, At(px, 29, 5), 0x20FF8040u);
  EXPECT_EQ(At(px, 20, 3), 0xFF202020u) << "outside both quads";
  EXPECT_EQ(At(px, 25, 12), 0xFF202020u) << "the world moved the quad up";
  ExpectGolden("fixed_function_stages");
}

// The same program from a vertex buffer, and shaders again afterwards: a
// user-memory draw leaves stream 0 unbound, so the shader draw sets it anew.
TEST_F(GpuDevice, FixedFunctionDrawsFromAVertexBufferAndShadersResume) {
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  dev->SetVertexShader(nullptr);
  dev->SetPixelShader(nullptr);
  dev->SetRenderState(RenderState::Lighting, 0);
  const std::uint32_t half_green = 0x8000FF00u;
  const FfVertex v[4] = {{-1, 1, 0, half_green, 0, 0},
                         {0, 1, 0, half_green, 1, 0},
                         {-1, -1, 0, half_green, 0, 1},
                         {0, -1, 0, half_green, 1, 1}};
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, sizeof v, &p, kLockDiscard), kOk);
  std::memcpy(p, v, sizeof v);
  vb->Unlock();
  // No texture: the default stage 0 (colour texture x diffuse, alpha of the
  // texture) gives the vertex colour, opaque.
  dev->SetStreamSource(0, vb, 0, sizeof(FfVertex));
  ASSERT_EQ(dev->SetFVF(kFvfXyzDiffuseTex1), kOk);
  ASSERT_EQ(dev->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
  const std::uint16_t indices[3] = {0, 1, 2};
  ASSERT_EQ(
      dev->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 3, 1, indices, Format::Index16, v, sizeof(FfVertex)),
      kOk);
  dev->SetVertexShader(vs);
  dev->SetPixelShader(ps);
  dev->SetVertexDeclaration(decl);
  const float red[4] = {1, 0, 0, 1};
  LogResetErrorCount();
  EXPECT_EQ(dev->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kErrInvalidCall) << "no stream 0 any more";
  dev->SetStreamSource(0, vb, 0, sizeof(Vtx));
  Quad(0.5f, -1, 1, 1, red, red);
  const auto px = Read();
  EXPECT_EQ(At(px, 4, 8), 0xFF00FF00u);
  EXPECT_EQ(At(px, 29, 8), 0xFFFF0000u);
  EXPECT_EQ(At(px, 20, 8), 0xFF000000u);
}

// The backend keeps what the driver already has: a draw that changes nothing
// sends nothing but itself, and a change sends its own group only.
TEST_F(GpuDevice, OnlyWhatChangedReachesTheDriver) {
  ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &tex), kOk);
  const float white[4] = {1, 1, 1, 1};
  FullQuad(white);
  dev->TakeBackendCounters();
  const auto redraw = [&] { ASSERT_EQ(dev->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk); };
  redraw();
  BackendCounters c = dev->TakeBackendCounters();
  EXPECT_EQ(c.draws, 1u);
  EXPECT_EQ(
      c.state_calls + c.sampler_calls + c.texture_binds + c.constant_uploads + c.uniform_calls + c.attribute_calls, 0u)
      << "a repeated draw re-sends nothing";

  const VertexElement no_colour[] = {
      {0, 0, DeclType::Float3, 0, DeclUsage::Position, 0},
      {0, 12, DeclType::Float2, 0, DeclUsage::TexCoord, 0},
      kDeclEnd,
  };
  VertexDeclaration* plain = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(no_colour, &plain), kOk);
  const float reg[4] = {0.25f, 0, 0, 0};
  struct Case {
    const char* what;
    std::function<void()> change;
    BackendCounters want;  // state, sampler, texture, uploads, registers, uniforms, attributes
  };
  const Case cases[] = {
      {"colour write mask", [&] { dev->SetRenderState(RenderState::ColorWriteEnable, 0x7); }, {1}},
      {"depth function with the depth test off",
       [&] { dev->SetRenderState(RenderState::ZFunc, static_cast<std::uint32_t>(Cmp::Greater)); },
       {}},
      {"one sampler parameter", [&] { dev->SetSamplerState(0, SamplerState::MagFilter, 2); }, {0, 1}},
      {"a texture on unit 1 (switching units)", [&] { dev->SetTexture(1, tex); }, {0, 0, 2}},
      {"no texture on unit 1 (unit already active)", [&] { dev->SetTexture(1, nullptr); }, {0, 0, 1}},
      {"one constant register", [&] { dev->SetPixelShaderConstantF(0, reg, 1); }, {0, 0, 0, 1, 1}},
      {"the stream offset: three pointers",
       [&] { dev->SetStreamSource(0, vb, sizeof(Vtx), sizeof(Vtx)); },
       {0, 0, 0, 0, 0, 0, 3}},
      {"a layout without colour: two pointers, one array off, colour white",
       [&] { dev->SetVertexDeclaration(plain); },
       {0, 0, 0, 0, 0, 0, 4}},
      {"the layout with colour again: three pointers, one array on",
       [&] { dev->SetVertexDeclaration(decl); },
       {0, 0, 0, 0, 0, 0, 4}},
      {"alpha test: a uniform", [&] { dev->SetRenderState(RenderState::AlphaTestEnable, 1); }, {0, 0, 0, 0, 0, 1}},
      {"the stream's buffer discarded: its three pointers name the new storage",
       [&] {
         void* p = nullptr;
         ASSERT_EQ(vb->Lock(0, 16, &p, kLockDiscard), kOk);
         std::memset(p, 0, 16);
         vb->Unlock();
       },
       {0, 0, 0, 0, 0, 0, 3}},
  };
  for (const Case& k : cases) {
    k.change();
    redraw();
    c = dev->TakeBackendCounters();
    EXPECT_EQ(c.state_calls, k.want.state_calls) << k.what;
    EXPECT_EQ(c.sampler_calls, k.want.sampler_calls) << k.what;
    EXPECT_EQ(c.texture_binds, k.want.texture_binds) << k.what;
    EXPECT_EQ(c.constant_uploads, k.want.constant_uploads) << k.what;
    EXPECT_EQ(c.constant_registers, k.want.constant_registers) << k.what;
    EXPECT_EQ(c.uniform_calls, k.want.uniform_calls) << k.what;
    EXPECT_EQ(c.attribute_calls, k.want.attribute_calls) << k.what;
  }
  plain->Release();
}

// Programs keep their own constants: each gets the registers written while
// another was in use, and only the range that changed.
TEST_F(GpuDevice, EachProgramSeesTheConstantsWrittenWhileAnotherWasInUse) {
  const char a_text[] = "void main() { dx_Color = pc[2]; }";
  const char b_text[] = "void main() { dx_Color = vec4(pc[2].rgb, min(1.0, pc[6].a + 1.0)); }";
  Shader *a = nullptr, *b = nullptr;
  ASSERT_EQ(dev->CreatePixelShader(a_text, sizeof a_text - 1, &a), kOk);
  ASSERT_EQ(dev->CreatePixelShader(b_text, sizeof b_text - 1, &b), kOk);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1}, grey[4] = {0.5f, 0.5f, 0.5f, 1};
  const float white[4] = {1, 1, 1, 1};
  struct Step {
    Shader* program;
    int reg;
    const float* value;  // null: nothing written before the draw
    std::uint32_t want;
  };
  const Step steps[] = {
      {a, 2, red, 0xFFFF0000u},     {b, 2, green, 0xFF00FF00u},  // b writes while a is out of use
      {a, 0, nullptr, 0xFF00FF00u},                              // a catches up on register 2
      {a, 5, grey, 0xFF00FF00u},                                 // past a's registers: nothing to send a
      {a, 2, blue, 0xFF0000FFu},    {b, 0, nullptr, 0xFF0000FFu},
  };
  for (const Step& s : steps) {
    dev->SetPixelShader(s.program);
    if (s.value) dev->SetPixelShaderConstantF(static_cast<std::uint32_t>(s.reg), s.value, 1);
    FullQuad(white);
    EXPECT_EQ(At(Read(), 16, 8), s.want) << "register " << s.reg;
  }
  // Registers 2 and 6 written while b is in use: b gets 2 .. 6 in one upload.
  dev->TakeBackendCounters();
  dev->SetPixelShaderConstantF(2, red, 1);
  dev->SetPixelShaderConstantF(6, grey, 1);
  FullQuad(white);
  const BackendCounters c = dev->TakeBackendCounters();
  EXPECT_EQ(c.constant_uploads, 1u);
  EXPECT_EQ(c.constant_registers, 5u);
  EXPECT_EQ(At(Read(), 16, 8), 0xFFFF0000u);
  dev->SetPixelShader(ps);
  a->Release();
  b->Release();
}

TEST_F(GpuDevice, BadShaderTextFailsTheCreateCall) {
  Shader* s = nullptr;
  const char bad[] = "void main() { dx_Color = undefined_thing; }";
  LogResetErrorCount();
  EXPECT_EQ(dev->CreatePixelShader(bad, sizeof bad - 1, &s), kErrInvalidCall);
  EXPECT_EQ(s, nullptr);
  EXPECT_GE(LogErrorCount(), 1u);
}

// While draws are skipped, clears and draws leave the target alone; a
// texture written meanwhile is there once drawing resumes.
TEST_F(GpuDevice, SkippedDrawsLeaveTheTargetAndTheRestStillHappens) {
  const float white[4] = {1, 1, 1, 1}, red[4] = {1, 0, 0, 1};
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  dev->SkipDraws(true);
  dev->Clear(kClearTarget, 0xFF0000FFu, 1.0f, 0);
  FullQuad(red);
  const std::uint32_t green = 0xFF00FF00u;
  ASSERT_NO_FATAL_FAILURE(OneTexelTexture(green));
  EXPECT_EQ(At(Read(), 5, 5), 0xFF000000u) << "skipped: neither the clear nor the quad";
  dev->SkipDraws(false);
  dev->SetTexture(0, tex);
  UseTexture(true);
  FullQuad(white);
  EXPECT_EQ(At(Read(), 5, 5), green) << "the texture written while skipping";
}

TEST_F(GpuDevice, DrawWithoutPixelShaderIsSkipped) {
  dev->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
  dev->SetPixelShader(nullptr);
  const Vtx v[4] = {};
  void* p;
  vb->Lock(0, sizeof v, &p, kLockDiscard);
  std::memcpy(p, v, sizeof v);
  vb->Unlock();
  EXPECT_EQ(dev->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kErrInvalidCall);
  EXPECT_EQ(At(Read(), 5, 5), 0xFF000000u);
}

}  // namespace
