// The effect shader pack on OpenGL (EGL surfaceless, Mesa llvmpipe): every
// program pair of the technique table compiles and links with its layout, and
// passes replayed from hand-made materials and vertices against golden images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/log.h"
#include "effect/fx_draw.h"
#include "effect/fx_model.h"
#include "effect/fx_pack_fixture.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "effect/fx_test_host.h"
#include "effect/nodes/fx_draw_fixture.h"
#include "effect/nodes/fx_kind_g.h"
#include "gfx/golden_support.h"
#include "graphics/effect_depth_copy.h"
#include "platform/gfx/device.h"
#include "support/log_capture.h"

namespace {

using namespace fx_pack_fixture;

constexpr std::uint32_t kW = 64, kH = 32;

// One vertex of the widest element layout (3); narrower layouts take a prefix.
struct ElementVertex {
  float x, y, z;
  std::uint8_t rgba[4];
  float uv1[2];
  float colour1[4];
  float uv2[2];
  float colour2[4];
  float normal[3], tangent[3], binormal[3];
};
static_assert(sizeof(ElementVertex) == 100);

// Writes `v` in the first `stride` bytes of each vertex.
void Pack(std::vector<std::uint8_t>& out, const ElementVertex& v, std::uint32_t stride) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  out.insert(out.end(), p, p + stride);
}

class FxPackGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = golden::MakeGpuDevice(kW, kH);
    ASSERT_TRUE(device_) << "no EGL surfaceless OpenGL 3.3 device";
    golden::RecordRenderer(device_->BackendDescription());
    ASSERT_EQ(
        device_->CreateTexture(kW, kH, 1, gfx::kUsageRenderTarget, gfx::Format::A8R8G8B8, gfx::Pool::Default, &target_),
        gfx::kOk);
    ASSERT_EQ(
        device_->CreateTexture(kW, kH, 1, gfx::kUsageDepthStencil, gfx::Format::D24S8, gfx::Pool::Default, &depth_),
        gfx::kOk);
    target_->GetSurfaceLevel(0, &target_surface_);
    depth_->GetSurfaceLevel(0, &depth_surface_);
    device_->SetRenderTarget(0, target_surface_);
    device_->SetDepthStencilSurface(depth_surface_);
    context_ = FxCreateRenderContext(&FxGetAllocator());
    ASSERT_TRUE(FxRenderContextAttach(context_, device_.get()));
    ASSERT_TRUE(FxInstallShaderPack(FxGetShaderPackHolder(), files_.View()));
    buffer_ = FxCreateDynamicVertexBuffer(context_, 0, 64 * 1024);
    ASSERT_NE(buffer_, nullptr);
    checker_ = MakeTexture(8, [](int x, int y) { return ((x / 2 + y / 2) & 1) ? 0xFFFFFFFFu : 0xFFD02020u; });
    gradient_ = MakeTexture(8, [](int x, int y) {
      const std::uint32_t a = static_cast<std::uint32_t>(x * 255 / 7), g = static_cast<std::uint32_t>(y * 255 / 7);
      return (a << 24) | (0x40u << 16) | (g << 8) | 0xC0u;
    });
    // A bumpy normal map: normals tilted along x by column.
    bumps_ = MakeTexture(8, [](int x, int) {
      const float nx = (x - 3.5f) / 4.0f, nz = std::sqrt(1.0f - nx * nx);
      const auto r = static_cast<std::uint32_t>((nx * 0.5f + 0.5f) * 255),
                 b = static_cast<std::uint32_t>((nz * 0.5f + 0.5f) * 255);
      return 0xFF000000u | (r << 16) | (0x80u << 8) | b;
    });
    checker_ref_ = FxCreateTextureRef(context_, 1, checker_);
    gradient_ref_ = FxCreateTextureRef(context_, 2, gradient_);
    bumps_ref_ = FxCreateTextureRef(context_, 3, bumps_);
    scene_ = *FxGetSceneParams();
    scene_.viewport_width = kW;
    scene_.viewport_height = kH;
    scene_.near_plane = 1;
    scene_.far_plane = 3;
    scene_.fog[0] = 0;
    scene_.fog[1] = 1;
    ResetBlocks();
  }
  void TearDown() override {
    FxUninstallShaderPack(FxGetShaderPackHolder());
    for (FxProgramRequest& r : requests_) FxReleaseProgram(r.program);
    FxDestroyRenderContext(context_);
    for (gfx::Texture* t : {checker_, gradient_, bumps_})
      if (t) t->Release();
    if (target_surface_) target_surface_->Release();
    if (depth_surface_) depth_surface_->Release();
    if (target_) target_->Release();
    if (depth_) depth_->Release();
  }

  template <class Texel>
  gfx::Texture* MakeTexture(int size, Texel texel) {
    gfx::Texture* t = nullptr;
    EXPECT_EQ(device_->CreateTexture(size, size, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, &t), gfx::kOk);
    gfx::LockedRect r{};
    EXPECT_EQ(t->LockRect(0, &r, 0), gfx::kOk);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const std::uint32_t argb = texel(x, y);
        std::memcpy(static_cast<std::uint8_t*>(r.bits) + y * r.pitch + 4 * x, &argb, 4);
      }
    t->UnlockRect(0);
    return t;
  }

  // Identity view and projection: positions are clip positions.
  void ResetBlocks() {
    std::memset(vertex_block_, 0, sizeof vertex_block_);
    std::memset(pixel_block_, 0, sizeof pixel_block_);
    for (int m : {kFxRegView, kFxRegProjection})
      for (int i = 0; i < 4; ++i) vertex_block_[(m + i) * 4 + i] = 1.0f;
    const float light[4] = {0.6f, -0.48f, -0.64f, 1}, colour[4] = {1, 0.9f, 0.7f, 0},
                ambient[4] = {0.2f, 0.2f, 0.3f, 0}, emission[4] = {0.2f, 0.2f, 0.2f, 0};
    std::memcpy(vertex_block_ + kFxRegLightDir * 4, light, 16);
    std::memcpy(vertex_block_ + kFxRegLightColour * 4, colour, 16);
    std::memcpy(vertex_block_ + kFxRegAmbient * 4, ambient, 16);
    std::memcpy(vertex_block_ + kFxRegEmission * 4, emission, 16);
    for (int i = 0; i < 4; ++i) {
      pixel_block_[(kFxRegColourScale - 1) * 4 + i] = 1.0f;
      pixel_block_[(kFxRegInvProjection - 1 + i) * 4 + i] = 1.0f;
    }
    const float fog[4] = {0.55f, 0.6f, 0.85f, 1};
    std::memcpy(pixel_block_ + (kFxRegFogColour - 1) * 4, fog, 16);
  }

  // The program of a node record of class 0 (an oriented quad).
  FxGpuProgram* Program(const RecordPlan& plan, std::uint32_t program_class = 0) {
    nodes_.push_back(std::make_unique<NodeBlob>(MakeNode(plan)));
    requests_.push_back(RequestFor(*nodes_.back(), program_class));
    return FxAcquireProgram(FxGetShaderPackHolder(), context_, &requests_.back());
  }

  // A quad over the pixel rectangle [x0, x1) x [y0, y1), its corners' colours
  // and UVs spanning 0-1 (layer 2 the same), as one element pass.
  void Quad(const FxMaterial& m, FxGpuProgram* program, float x0, float y0, float x1, float y1,
            const std::uint8_t (&rgba)[4][4], float z = 0.5f, const float* w = nullptr) {
    auto nx = [](float x) { return x / kW * 2 - 1; };
    auto ny = [](float y) { return 1 - y / kH * 2; };
    const float xs[4] = {nx(x0), nx(x1), nx(x0), nx(x1)}, ys[4] = {ny(y0), ny(y0), ny(y1), ny(y1)};
    const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
    std::vector<std::uint8_t> bytes;
    for (int k : {0, 1, 2, 2, 1, 3}) {
      ElementVertex v{};
      const float scale = w ? w[k] : 1.0f;
      v.x = xs[k] * scale;
      v.y = ys[k] * scale;
      v.z = w ? scale : z;
      std::memcpy(v.rgba, rgba[k], 4);
      v.uv1[0] = v.uv2[0] = us[k];
      v.uv1[1] = v.uv2[1] = vs[k];
      for (int i = 0; i < 4; ++i) v.colour1[i] = v.colour2[i] = 1.0f;
      // Facing the camera, which looks along +z.
      v.normal[2] = -1;
      v.tangent[0] = 1;
      v.binormal[1] = 1;
      Pack(bytes, v, m.vertex_stride);
    }
    Draw(m, program, bytes, 6);
  }

  void Draw(const FxMaterial& m, FxGpuProgram* program, const std::vector<std::uint8_t>& bytes, std::uint32_t count) {
    // Replay reads the copy the parity does not name: parity 0 reads copy 1.
    auto* p = static_cast<std::uint8_t*>(FxGpuBufferLock(buffer_, 1));
    ASSERT_NE(p, nullptr);
    std::memcpy(p + used_, bytes.data(), bytes.size());
    FxGpuBufferUnlock(buffer_, 1);
    FxElementPass pass{&m,    m.primitive, buffer_,       used_,         m.vertex_stride,
                       count, program,     &m.fog_amount, &m.texture[0], &m.texture[1]};
    FxReplayElementPass(&pass, {context_, &scene_, 0}, vertex_block_, pixel_block_);
    // Whole locks discard the copy: each draw starts a fresh one at 0.
    used_ = 0;
  }

  FxMaterial Material(std::uint32_t stride) {
    FxMaterial m{};
    m.primitive = 1;
    m.vertex_stride = stride;
    m.depth_function = 7;  // always
    m.fog_amount = 1;
    return m;
  }

  // Clears the target to a backdrop: a checker of two greys.
  void Backdrop() {
    device_->Clear(gfx::kClearTarget | gfx::kClearZBuffer, 0xFF404040u, 1.0f, 0);
    FxMaterial m = Material(FxVertexLayoutStride(1));
    m.texture[0] = {"CHECK", &checker_ref_, 1, 0, 0};
    RecordPlan textured{2, {}, {{64, "CHECK"}}};
    const std::uint8_t grey[4][4] = {
        {120, 120, 120, 255}, {120, 120, 120, 255}, {200, 200, 200, 255}, {200, 200, 200, 255}};
    Quad(m, Program(textured), 0, 0, kW, kH, grey);
  }

  std::vector<std::uint32_t> Read() {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(device_->ReadSurface(target_surface_, &px), gfx::kOk);
    return px;
  }

  FxTestHost host_;
  PackFiles files_;
  std::unique_ptr<gfx::Device> device_;
  gfx::Texture *target_ = nullptr, *depth_ = nullptr;
  gfx::Surface *target_surface_ = nullptr, *depth_surface_ = nullptr;
  FxRenderContext* context_ = nullptr;
  FxGpuBuffer* buffer_ = nullptr;
  std::uint32_t used_ = 0;
  gfx::Texture *checker_ = nullptr, *gradient_ = nullptr, *bumps_ = nullptr;
  FxGpuTextureRef *checker_ref_ = nullptr, *gradient_ref_ = nullptr, *bumps_ref_ = nullptr;
  FxSceneParams scene_{};
  float vertex_block_[kFxVertexRegisters * 4];
  float pixel_block_[kFxPixelRegisters * 4];
  std::vector<std::unique_ptr<NodeBlob>> nodes_;
  std::vector<FxProgramRequest> requests_;
};

TEST_F(FxPackGpu, EveryTechniqueRowCompilesAndLinks) {
  LogCapture log;
  // Each distinct (vertex, pixel, layout) of the table, drawn once so the pair links.
  std::set<std::tuple<int, int, int>> done;
  int pairs = 0;
  for (std::uint32_t row = 0; row < kFxTechniqueRows; ++row) {
    const FxTechniqueRow r = DemoPack().techniques[row];
    if (!done.insert({r.vertex, r.pixel, r.layout}).second) continue;
    ++pairs;
    std::uint32_t vb = 0, pb = 0;
    const char* vs = FxPackProgram(FxGetShaderPackHolder(), 0, r.vertex, &vb);
    const char* ps = FxPackProgram(FxGetShaderPackHolder(), 1, r.pixel, &pb);
    const FxVertexLayout* layout = FxGetVertexLayout(r.layout);
    ASSERT_NE(layout, nullptr) << row;
    static constexpr gfx::DeclType kTypes[5] = {gfx::DeclType::Float1, gfx::DeclType::Float2, gfx::DeclType::Float3,
                                                gfx::DeclType::Float4, gfx::DeclType::UByte4N};
    static constexpr gfx::DeclUsage kUsages[7] = {
        gfx::DeclUsage::Position, gfx::DeclUsage::Normal,  gfx::DeclUsage::PSize,   gfx::DeclUsage::Color,
        gfx::DeclUsage::TexCoord, gfx::DeclUsage::Tangent, gfx::DeclUsage::Binormal};
    static constexpr std::uint32_t kBytes[5] = {4, 8, 12, 16, 4};
    gfx::VertexElement decl[10];
    std::uint16_t offset = 0;
    for (std::uint32_t i = 0; i < layout->count; ++i) {
      const FxLayoutElement& e = layout->elements[i];
      decl[i] = {0, offset, kTypes[e.type], 0, kUsages[e.usage], e.index};
      offset = static_cast<std::uint16_t>(offset + kBytes[e.type]);
    }
    decl[layout->count] = gfx::kDeclEnd;
    FxGpuProgram* program = FxCreateProgram(
        context_, {(std::uint32_t(r.vertex) << 16) | std::uint32_t(r.pixel), vs, vb, ps, pb, decl});
    ASSERT_NE(program, nullptr) << "row " << row << " does not compile";
    FxMaterial m = Material(offset);
    m.primitive = row >= kFxTechniquePointFirst ? 0 : 1;
    std::vector<std::uint8_t> bytes(offset * 3, 0);
    Draw(m, program, bytes, 3);
    FxReleaseProgram(program);
  }
  device_->Finish();
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.All();
  EXPECT_GT(pairs, 50);

  // The GPU element pass's programs link in their three pairs.
  const gfx::VertexElement gpu_decl[] = {{0, 0, gfx::DeclType::Float2, 0, gfx::DeclUsage::TexCoord, 0},
                                         {0, 8, gfx::DeclType::Float3, 0, gfx::DeclUsage::TexCoord, 1},
                                         {0, 20, gfx::DeclType::Float1, 0, gfx::DeclUsage::TexCoord, 2},
                                         {0, 24, gfx::DeclType::Float3, 0, gfx::DeclUsage::TexCoord, 3},
                                         gfx::kDeclEnd};
  const int pairs_of_pass[3][2] = {{kFxGpuPassTargetVertex, kFxGpuPassInitPixel},
                                   {kFxGpuPassTargetVertex, kFxGpuPassUpdatePixel},
                                   {kFxGpuPassDrawVertex, kFxGpuPassDrawPixel}};
  for (const auto& pair : pairs_of_pass) {
    std::uint32_t vb = 0, pb = 0;
    const char* vs = FxGpuPassProgramText(FxGetShaderPackHolder(), pair[0], &vb);
    const char* ps = FxGpuPassProgramText(FxGetShaderPackHolder(), pair[1], &pb);
    FxGpuProgram* program = FxCreateProgram(context_, {0xFFFF0000u | std::uint32_t(pair[1]), vs, vb, ps, pb, gpu_decl});
    ASSERT_NE(program, nullptr) << pair[1];
    FxMaterial m = Material(36);
    m.primitive = 0;
    Draw(m, program, std::vector<std::uint8_t>(36 * 3, 0), 3);
    FxReleaseProgram(program);
  }
  device_->Finish();
  EXPECT_FALSE(log.Has(LogLevel::Error, {"do not link"})) << log.All();
}

TEST_F(FxPackGpu, BlendModes) {
  Backdrop();
  const std::uint8_t colours[4][4] = {{255, 40, 40, 160}, {40, 255, 40, 160}, {40, 40, 255, 96}, {255, 255, 40, 224}};
  FxGpuProgram* plain = Program({2, {}, {}});
  ASSERT_NE(plain, nullptr);
  for (std::uint32_t mode = 0; mode <= 6; ++mode) {
    FxMaterial m = Material(FxVertexLayoutStride(0));
    m.blend = mode;
    const float x = 2.0f + 9.0f * mode;
    Quad(m, plain, x, 4, x + 8, kH - 4, colours);
  }
  EXPECT_EQ(golden::Check("effect_blend_modes", Read(), kW, kH), "");
}

TEST_F(FxPackGpu, LayerTwoSlotsAndScreenUvs) {
  Backdrop();
  const std::uint8_t white[4][4] = {
      {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
  // The light comes from the camera's side, so the normal map shows its highlights.
  const float light[4] = {0.3f, -0.3f, 0.9f, 1};
  std::memcpy(vertex_block_ + kFxRegLightDir * 4, light, 16);
  // Cells 0-5: layer-2 modes giving slots 1-6; cell 6: layer 1 at the screen
  // position; cell 7: layer 2 (add) at the screen position.
  const std::uint32_t modes[8] = {2, 3, 1, 4, 5, 6, 0, 2};
  for (int cell = 0; cell < 8; ++cell) {
    RecordPlan plan{2, {}, {{64, "CHECK"}, {80, "GRAD"}}};
    plan.words[1840] = modes[cell];
    if (cell == 6) plan.words[1860] = 1;
    if (cell == 7) plan.words[1864] = 1;
    const int slot = modes[cell] == 1 ? 3 : modes[cell] == 2 ? 1 : modes[cell] == 3 ? 2 : static_cast<int>(modes[cell]);
    FxMaterial m = Material(FxVertexLayoutStride(slot == 0 ? 1 : slot == 5 ? 3 : 2));
    m.blend = 1;
    m.texture[0] = {"CHECK", &checker_ref_, 1, 1, 0};
    m.texture[1] = {"GRAD", modes[cell] == 5 ? &bumps_ref_ : &gradient_ref_, 1, 1, 0};
    m.specular[0] = 1.0f;
    m.specular[1] = 0.9f;
    m.specular[2] = 0.5f;
    m.specular[3] = 6.0f;
    m.distortion_mid[0] = m.distortion_mid[1] = 128.0f;
    FxGpuProgram* program = Program(plan);
    ASSERT_NE(program, nullptr) << cell;
    const float x = static_cast<float>((cell % 4) * 16), y = static_cast<float>((cell / 4) * 16);
    Quad(m, program, x + 1, y + 1, x + 15, y + 15, white);
  }
  EXPECT_EQ(golden::Check("effect_layer2_slots", Read(), kW, kH), "");
}

TEST_F(FxPackGpu, FogBand) {
  Backdrop();
  // Clip w runs 1 to 3 across the quad: the fog band of near 1, far 3 goes
  // from clear to full fog.
  for (int i = 0; i < 4; ++i) std::memset(vertex_block_ + (kFxRegProjection + i) * 4, 0, 16);
  vertex_block_[(kFxRegProjection + 0) * 4 + 0] = 1;
  vertex_block_[(kFxRegProjection + 1) * 4 + 1] = 1;
  vertex_block_[(kFxRegProjection + 2) * 4 + 2] = 0.5f;
  vertex_block_[(kFxRegProjection + 3) * 4 + 2] = 1;
  const std::uint8_t red[4][4] = {{230, 60, 60, 255}, {230, 60, 60, 255}, {60, 60, 230, 255}, {60, 60, 230, 255}};
  const float w[4] = {1, 3, 1, 3};
  RecordPlan fogged{2, {}, {}};
  SetFloat(fogged, 556, 1.0f);
  FxGpuProgram* program = Program(fogged);
  ASSERT_NE(program, nullptr);
  FxMaterial m = Material(FxVertexLayoutStride(0));
  Quad(m, program, 4, 2, kW - 4, kH / 2 - 1, red, 0.5f, w);
  // Fog amount 0 pushes the band out by its width: the same quad stays clear.
  m.fog_amount = 0;
  Quad(m, program, 4, kH / 2 + 1, kW - 4, kH - 2, red, 0.5f, w);
  EXPECT_EQ(golden::Check("effect_fog", Read(), kW, kH), "");
}

TEST_F(FxPackGpu, SoftQuadAgainstTheHostsDepthCopy) {
  Backdrop();
  // Scene depth rising from 0 at the left to 1 at the right, drawn into the
  // bound depth target with colour writes off. The quads lie at depth 0.5, so
  // a soft edge runs down the middle.
  FxMaterial scene_material = Material(FxVertexLayoutStride(0));
  scene_material.depth_write = 1;
  std::vector<std::uint8_t> bytes;
  for (int k : {0, 1, 2, 2, 1, 3}) {
    ElementVertex v{};
    v.x = (k & 1) ? 1.0f : -1.0f;
    v.y = (k & 2) ? -1.0f : 1.0f;
    // Pixel i's centre lies at x = 2i / kW - 1, where its depth is (i + 0.5) / kW.
    v.z = ((k & 1) ? 1.0f : 0.0f) + 0.5f / kW;
    Pack(bytes, v, scene_material.vertex_stride);
  }
  FxGpuProgram* plain = Program({2, {}, {}});
  ASSERT_NE(plain, nullptr);
  device_->SetRenderState(gfx::RenderState::ColorWriteEnable, 0);
  Draw(scene_material, plain, bytes, 6);
  device_->SetRenderState(gfx::RenderState::ColorWriteEnable, 0xF);

  // The host's copy answers for the depth target, which stays bound for the
  // depth test while the copy is sampled.
  EffectDepthCopy::Slot().Init(device_.get());
  FxSetSceneDepthCallback(EffectDepthCopy::Provide);
  scene_.game_depth = depth_;
  RecordPlan soft{2, {}, {}};
  SetByte(soft, 330, 1);
  FxGpuProgram* program = Program(soft);
  ASSERT_NE(program, nullptr);
  const std::uint8_t orange[4][4] = {
      {255, 160, 40, 255}, {255, 160, 40, 255}, {255, 200, 40, 255}, {255, 200, 40, 255}};
  FxMaterial m = Material(FxVertexLayoutStride(0));
  m.blend = 1;
  m.depth_texture = 1;
  // Softness 4 fades where the scene is near; -4 shows only the near band.
  m.softness = 4.0f;
  Quad(m, program, 2, 2, kW - 2, kH / 2 - 1, orange);
  m.softness = -4.0f;
  Quad(m, program, 2, kH / 2 + 1, kW - 2, kH - 2, orange);
  const std::string diff = golden::Check("effect_soft_quad", Read(), kW, kH);
  const std::uint32_t copies = EffectDepthCopy::Slot().CopyCount();
  FxSetSceneDepthCallback(nullptr);
  EffectDepthCopy::Slot().Shutdown();
  EXPECT_EQ(diff, "");
  EXPECT_EQ(copies, 1u) << "one copy serves both quads of the frame";
}

TEST_F(FxPackGpu, PointSprites) {
  Backdrop();
  // Sizes are in texcoord 0, scaled by the screen height times the
  // projection's [1][1] (32 here) over clip w: 0.25 is 8 pixels across.
  struct Sprite {
    float x, y, size, w;
    std::uint8_t rgba[4];
  };
  const Sprite plain[] = {{4, 8, 0.125f, 1, {255, 60, 60, 255}},
                          {12, 8, 0.25f, 1, {60, 255, 60, 200}},
                          {25, 8, 0.375f, 1, {60, 60, 255, 160}},
                          {25, 24, 0.375f, 2, {255, 255, 60, 255}}};
  const Sprite textured[] = {{42, 12, 0.5f, 1, {255, 255, 255, 255}}, {56, 22, 0.25f, 1, {255, 255, 255, 255}}};
  auto bytes_of = [](const auto& sprites, std::uint32_t stride) {
    std::vector<std::uint8_t> bytes;
    for (const Sprite& s : sprites) {
      ElementVertex v{};
      // z becomes clip w through the projection below; x and y are scaled
      // by it so the sprite stays where it is and only shrinks.
      v.x = (s.x / kW * 2 - 1) * s.w;
      v.y = (1 - s.y / kH * 2) * s.w;
      v.z = s.w;
      std::memcpy(v.rgba, s.rgba, 4);
      v.uv1[0] = s.size;
      Pack(bytes, v, stride);
    }
    return bytes;
  };
  // Clip (x, y, 0.5 z, z).
  for (int i = 0; i < 4; ++i) std::memset(vertex_block_ + (kFxRegProjection + i) * 4, 0, 16);
  vertex_block_[(kFxRegProjection + 0) * 4 + 0] = 1;
  vertex_block_[(kFxRegProjection + 1) * 4 + 1] = 1;
  vertex_block_[(kFxRegProjection + 2) * 4 + 2] = 0.5f;
  vertex_block_[(kFxRegProjection + 3) * 4 + 2] = 1;

  FxGpuProgram* untextured = Program({2, {}, {}}, kFxProgramPointSprite);
  FxGpuProgram* checkered = Program({2, {}, {{64, "CHECK"}}}, kFxProgramPointSprite);
  ASSERT_NE(untextured, nullptr);
  ASSERT_NE(checkered, nullptr);
  FxMaterial m = Material(FxVertexLayoutStride(7));
  m.primitive = 0;
  m.blend = 1;
  Draw(m, untextured, bytes_of(plain, m.vertex_stride), 4);
  m.texture[0] = {"CHECK", &checker_ref_, 0, 0, 0};
  Draw(m, checkered, bytes_of(textured, m.vertex_stride), 2);
  EXPECT_EQ(golden::Check("effect_point_sprites", Read(), kW, kH), "");
}

TEST_F(FxPackGpu, LitAndFalloffMeshes) {
  Backdrop();
  const Bytes model = fx_tools::WriteModelData(fx_tools::ParseModelText("mesh - - ffe0c0ff disc 0.8 24\n"));
  // The mesh's buffers from the model's own vertices and indices, as the mesh
  // node makes them, with the disc's normals leaning out toward its rim (a dome).
  const std::uint32_t n = FxModelMeshVertexCount(model.data(), 0), stride = FxModelMeshVertexStride(model.data(), 0);
  const auto* source = static_cast<const std::uint8_t*>(FxModelMeshVertices(model.data(), 0));
  std::vector<std::uint8_t> bytes(source, source + n * stride);
  for (std::uint32_t v = 0; v < n; ++v) {
    float p[3], normal[3];
    std::memcpy(p, bytes.data() + v * stride, 12);
    normal[0] = p[0];
    normal[1] = p[1];
    normal[2] = std::sqrt(std::max(0.0f, 1.0f - p[0] * p[0] - p[1] * p[1]));
    std::memcpy(bytes.data() + v * stride + 16, normal, 12);
  }
  FxGpuBuffer* vertices = FxCreateStaticVertexBuffer(context_, 0, n * stride, bytes.data());
  FxGpuIndexBuffer* indices = FxCreateIndexBuffer(context_, 0, FxModelMeshIndexCount(model.data(), 0),
                                                  FxModelMeshIndexSize(model.data(), 0),
                                                  FxModelMeshIndices(model.data(), 0));
  ASSERT_NE(vertices, nullptr);
  ASSERT_NE(indices, nullptr);
  FxGpuBuffer** vertex_slots[1] = {&vertices};
  FxGpuIndexBuffer** index_slots[1] = {&indices};
  RecordPlan lit{6, {}, {}}, falloff{6, {}, {}};
  SetByte(lit, 276, 1);
  SetByte(falloff, 280, 1);
  FxGpuProgram* programs[2] = {Program(lit, kFxProgramMesh), Program(falloff, kFxProgramMesh)};
  ASSERT_NE(programs[0], nullptr);
  ASSERT_NE(programs[1], nullptr);
  FxMeshElement elements[2];
  std::memset(elements, 0, sizeof elements);
  for (int e = 0; e < 2; ++e) {
    // Row-vector world: x scaled by the aspect, the disc moved left or right.
    elements[e].world[0] = 0.45f;
    elements[e].world[5] = 0.9f;
    elements[e].world[10] = 1.0f;
    elements[e].world[15] = 1.0f;
    elements[e].world[12] = e == 0 ? -0.5f : 0.5f;
    for (int k = 0; k < 4; ++k) elements[e].colour[k] = 1.0f;
  }
  const std::uint32_t order[1] = {0};
  // The camera in front of the disc (+z): colour 1 where the dome faces it,
  // colour 2 at grazing angles.
  const float falloff_block[9] = {2.0f, 1.0f, 0.9f, 0.3f, 1.0f, 0.1f, 0.2f, 0.9f, 1.0f};
  vertex_block_[kFxRegFalloffParam * 4 + 2] = 5.0f;
  FxMaterial m = Material(28);
  const FxTextureBinding none[1] = {};
  for (int e = 0; e < 2; ++e) {
    FxGpuProgram** program_slots[1] = {&programs[e]};
    const FxMeshPass pass{model.data(), &m, vertex_slots,  index_slots, elements + e,
                          order,        1,  program_slots, &m,          e == 1 ? falloff_block : nullptr,
                          {none, none}, 0};
    FxReplayMeshPass(&pass, {context_, &scene_, 0}, vertex_block_, pixel_block_);
  }
  EXPECT_EQ(golden::Check("effect_meshes", Read(), kW, kH), "");
}

}  // namespace

namespace {

// Two rocks of model-mesh nodes made by the node's own creation steps: their
// programs, vertex and index buffers made from the node's requests, the two
// record-named layers bound to the fixture's textures, the instance records
// filled by the node's loop and drawn from its mesh pass, lit.
TEST_F(FxPackGpu, LitMeshNodesWithTwoLayers) {
  Backdrop();
  Bytes model = fx_tools::WriteModelData(fx_tools::ParseModelText("mesh rockface - e0d0c0ff rock 0.5 8\n"));
  fx_tools::Effect e;
  e.names[0] = {"CHECK", "GRAD"};
  e.names[1] = {"rock"};
  for (int n = 0; n < 2; ++n) {
    fx_tools::Record r;
    r.type = 6;
    r.names[fx_kind_g::kModelName] = "rock";
    r.names[fx_kind_g::kLayer0Name] = "CHECK";
    r.names[fx_kind_g::kLayer1Name] = "GRAD";
    // Bytes: enabled (264), depth write (275), the lighting switch (276).
    r.words[fx_kind_g::kEnabled] = 1;
    r.words[272] = 1u << 24;
    r.words[276] = 1;
    r.words[fx_kind_g::kTransformType] = 1;
    r.words[fx_kind_g::kScaleMode] = 2;
    r.words[fx_kind_g::kRotateMode] = 2;
    r.words[fx_kind_g::kTranslateMode] = 2;
    r.words[fx_kind_g::kColourMode] = 1;
    r.words[fx_kind_g::kAlphaMode] = 2;
    r.words[fx_kind_g::kDepthTest] = 1;
    r.words[fx_kind_g::kCombineMode] = n == 0 ? 1 : 2;
    r.words[fx_kind_g::kAddress0] = r.words[fx_kind_g::kAddress1] = 1;
    r.words[fx_kind_g::kFilter0] = r.words[fx_kind_g::kFilter1] = 1;
    const float floats[][4] = {
        {float(fx_kind_g::kScale), 0.7f, 1.2f, 0.7f},
        {float(fx_kind_g::kRotate), 25.0f, n == 0 ? 30.0f : -40.0f, 10.0f},
        {float(fx_kind_g::kTranslate), n == 0 ? -0.48f : 0.45f, 0.0f, 0.0f},
        {float(fx_kind_g::kColourBase), 1.0f, 0.9f, 0.8f},
    };
    for (const auto& f : floats)
      for (int k = 0; k < 3; ++k) std::memcpy(&r.words[std::uint32_t(f[0]) + 4 * k], &f[1 + k], 4);
    const float alpha = 1.0f;
    std::memcpy(&r.words[fx_kind_g::kAlphaBase], &alpha, 4);
    e.root.children.push_back(r);
  }
  fx_draw_fixture::Build build;
  ASSERT_TRUE(build.Open(e));
  build.AddModel("rock", model.data());
  for (int n = 0; n < 2; ++n) {
    fx_draw_fixture::DrawnNode node;
    ASSERT_TRUE(node.Create(&build, build.Child(n), 1, 3, false));
    FxCreateGpuResources(context_, &build.resources);
    auto* work = static_cast<FxModelWorkBlock*>(node.node.extra);
    ASSERT_NE(work, nullptr);
    ASSERT_NE(*work->programs[0], nullptr) << "the lit two-layer mesh program";
    ASSERT_NE(*work->vertex_buffers[0], nullptr);
    ASSERT_NE(*work->index_buffers[0], nullptr);
    // The host would acquire the named textures into the table's slots.
    *work->bindings[0][0].holder = checker_ref_;
    *work->bindings[1][0].holder = gradient_ref_;
    node.Run(1, 1, 0.0f);
    fx_draw_fixture::Pass pass(0);
    node.node.loop(&pass.pass, &node.node);
    ASSERT_EQ(pass.Written(), 1u);
    FxReplayMeshPass(static_cast<const FxMeshPass*>(pass.requests[0].payload), {context_, &scene_, 0}, vertex_block_,
                     pixel_block_);
    *work->bindings[0][0].holder = nullptr;
    *work->bindings[1][0].holder = nullptr;
  }
  FxReleaseGpuResources(context_, &build.resources);
  EXPECT_EQ(golden::Check("effect_mesh_nodes", Read(), kW, kH), "");
}

}  // namespace
