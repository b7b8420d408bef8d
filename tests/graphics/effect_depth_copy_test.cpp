// The scene copies effects sample, on the recording device: the effect pool
// copies the bound depth target once a frame and only when a soft pass draws,
// never samples the target while it is bound, puts the targets back and makes
// the renderer send its state again; a layer naming "backbuffer0" samples a
// copy of the bound colour target, made once a frame before the first such draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "effect/fx_draw.h"
#include "effect/fx_passes.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"
#include "graphics/effect_depth_copy.h"
#include "graphics/effect_screen_copy.h"
#include "graphics/effect_pool.h"
#include "platform/gfx/device.h"
#include "support/log_capture.h"

namespace {

using Lines = std::vector<std::string>;

std::string Id(const gfx::Resource* r) { return "#" + std::to_string(r->id()); }

// Position of the first line starting with `head` at or after `from`; npos when none.
std::size_t Find(const Lines& lines, const std::string& head, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind(head, 0) == 0) return i;
  return std::string::npos;
}
int CountOf(const Lines& lines, const std::string& head) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

class EffectSceneCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_.assign(kArena0 + 16, 0);
    gfx::DeviceDesc d;
    d.present.back_buffer_width = 64;
    d.present.back_buffer_height = 32;
    device_ = gfx::Device::Create(d);
    ASSERT_TRUE(device_);
    ASSERT_EQ(
        device_->CreateTexture(64, 32, 1, gfx::kUsageRenderTarget, gfx::Format::A8R8G8B8, gfx::Pool::Default, &target_),
        gfx::kOk);
    ASSERT_EQ(
        device_->CreateTexture(64, 32, 1, gfx::kUsageDepthStencil, gfx::Format::D24S8, gfx::Pool::Default, &depth_),
        gfx::kOk);
    target_->GetSurfaceLevel(0, &target_surface_);
    depth_->GetSurfaceLevel(0, &depth_surface_);
    EffectPoolConfig c{};
    c.device = device_.get();
    c.game_target = target_;
    c.game_depth = depth_;
    c.back_buffer_width = 64;
    c.back_buffer_height = 32;
    c.arena0_base = reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(memory_.data()) + 15) / 16 * 16);
    c.arena0_size = kArena0;
    c.arena0_records = 8000;
    ASSERT_TRUE(EffectInstancePool::Init(c));
    context_ = FxGetRenderContext();
    ASSERT_NE(context_, nullptr);
    buffer_ = FxCreateDynamicVertexBuffer(context_, 0, 1024);
    ASSERT_NE(buffer_, nullptr);
    static const char vs[] = "void main() { gl_Position = in_POSITION0; }";
    static const char ps[] = "void main() { dx_Color = vec4(1.0); }";
    const gfx::VertexElement decl[] = {{0, 0, gfx::DeclType::Float3, 0, gfx::DeclUsage::Position, 0}, gfx::kDeclEnd};
    program_ = FxCreateProgram(context_, {1, vs, sizeof vs - 1, ps, sizeof ps - 1, decl});
    ASSERT_NE(program_, nullptr);
    device_->SetRenderTarget(0, target_surface_);
    device_->SetDepthStencilSurface(depth_surface_);
    Calls();
  }
  void TearDown() override {
    EffectInstancePool::Shutdown();
    for (gfx::Resource* r : std::initializer_list<gfx::Resource*>{target_surface_, depth_surface_, target_, depth_})
      if (r) r->Release();
  }
  Lines Calls() {
    device_->Finish();
    return device_->TakeRecording();
  }
  // One triangle of a pass whose material samples the scene's depth or not,
  // and the picture drawn so far on layer 0 or not.
  void Pass(bool soft, bool picture = false) {
    FxMaterial m{};
    m.primitive = 1;
    m.vertex_stride = 12;
    m.depth_function = 1;
    m.depth_texture = soft ? 1 : 0;
    if (picture) m.texture[0] = {"backbuffer0", nullptr, 0, 1, 1};
    FxElementPass pass{&m, 1, buffer_, 0, 12, 3, program_, &m.fog_amount, &m.texture[0], &m.texture[1]};
    FxReplayElementPass(&pass, {context_, FxGetSceneParams(), 0}, vertex_block_, pixel_block_);
  }

  static constexpr std::uint32_t kArena0 = 0x380000;
  std::vector<std::uint8_t> memory_;
  std::unique_ptr<gfx::Device> device_;
  gfx::Texture *target_ = nullptr, *depth_ = nullptr;
  gfx::Surface *target_surface_ = nullptr, *depth_surface_ = nullptr;
  FxRenderContext* context_ = nullptr;
  FxGpuBuffer* buffer_ = nullptr;
  FxGpuProgram* program_ = nullptr;
  float vertex_block_[kFxVertexRegisters * 4] = {};
  float pixel_block_[kFxPixelRegisters * 4] = {};
};

TEST_F(EffectSceneCopyTest, SoftPassCopiesTheBoundDepthOnceAFrame) {
  LogCapture log;
  // A pass without the depth texture makes no copy.
  Pass(false);
  Lines calls = Calls();
  EXPECT_EQ(CountOf(calls, "SetRenderTarget"), 0);
  EXPECT_EQ(EffectDepthCopy::Slot().CopyCount(), 0u);

  Pass(true);
  calls = Calls();
  ASSERT_EQ(EffectDepthCopy::Slot().CopyCount(), 1u);
  const std::size_t created = Find(calls, "CreateTexture");
  ASSERT_NE(created, std::string::npos);
  EXPECT_NE(calls[created].find("64x32 levels 1 format " + std::to_string(static_cast<int>(gfx::Format::R32F))),
            std::string::npos)
      << calls[created];
  const std::string copy = calls[created].substr(14, calls[created].find(' ', 14) - 14);
  // The depth target leaves its binding before stage 0 samples it and comes
  // back only after the stage let go of it; then the game's target returns.
  const std::size_t to_copy = Find(calls, "SetRenderTarget 0 " + copy);
  const std::size_t unbound = Find(calls, "SetDepthStencil none", to_copy);
  const std::size_t sampled = Find(calls, "SetTexture 0 " + Id(depth_));
  const std::size_t drawn = Find(calls, "DrawIndexedUP", sampled);
  const std::size_t released = Find(calls, "SetTexture 0 none", drawn);
  const std::size_t back = Find(calls, "SetRenderTarget 0 " + Id(target_), released);
  const std::size_t rebound = Find(calls, "SetDepthStencil " + Id(depth_), released);
  for (std::size_t at : {to_copy, unbound, sampled, drawn, released, back, rebound})
    ASSERT_NE(at, std::string::npos) << testing::PrintToString(calls);
  EXPECT_LT(unbound, sampled);
  // The soft draw samples the copy on stage 2, with the renderer's program sent again.
  const std::size_t stage2 = Find(calls, "SetTexture 2 ", rebound);
  ASSERT_NE(stage2, std::string::npos);
  EXPECT_EQ(calls[stage2], "SetTexture 2 " + copy);
  EXPECT_NE(Find(calls, "SetShader vertex " + Id(program_->vertex_shader), rebound), std::string::npos);
  EXPECT_EQ(CountOf(calls, "SetTexture 2 " + Id(depth_)), 0);

  // A second soft pass of the frame reuses the copy; the next frame copies again.
  Pass(true);
  EXPECT_EQ(CountOf(Calls(), "DrawIndexedUP"), 0);
  EffectInstancePool::SwapFrame();
  Pass(true);
  calls = Calls();
  EXPECT_EQ(CountOf(calls, "DrawIndexedUP"), 1);
  EXPECT_EQ(CountOf(calls, "CreateTexture"), 0) << "the copy's target is kept while the size holds";
  EXPECT_EQ(EffectDepthCopy::Slot().CopyCount(), 2u);
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.All();
}

TEST_F(EffectSceneCopyTest, WithoutADepthTheStageIsUnbound) {
  device_->SetDepthStencilSurface(nullptr);
  FxGetSceneParams()->game_depth = nullptr;
  Pass(true);
  const Lines calls = Calls();
  EXPECT_EQ(EffectDepthCopy::Slot().CopyCount(), 0u);
  EXPECT_EQ(CountOf(calls, "SetRenderTarget"), 0);
  EXPECT_EQ(CountOf(calls, "SetTexture 2 #"), 0) << testing::PrintToString(calls);
}

TEST_F(EffectSceneCopyTest, TheTargetFollowsTheSourceSizeAndGoesBeforeAReset) {
  Pass(true);
  ASSERT_EQ(EffectDepthCopy::Slot().CopyCount(), 1u);
  const std::uint32_t before = device_->DefaultPoolCount();
  EffectDepthCopy::Slot().ReleaseDeviceObjects();
  // A reset drops the device's bindings (stage 2 holds the copy) and then
  // refuses while any default-pool object lives.
  device_->SetTexture(2, nullptr);
  EXPECT_EQ(device_->DefaultPoolCount(), before - 1) << "the copy's target blocks a reset";

  // A depth of another size: the copy is made at that size.
  gfx::Texture* small = nullptr;
  gfx::Surface* small_surface = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 8, 1, gfx::kUsageDepthStencil, gfx::Format::D24S8, gfx::Pool::Default, &small),
            gfx::kOk);
  small->GetSurfaceLevel(0, &small_surface);
  device_->SetDepthStencilSurface(small_surface);
  EffectInstancePool::SwapFrame();
  Calls();
  Pass(true);
  const Lines calls = Calls();
  const std::size_t created = Find(calls, "CreateTexture");
  ASSERT_NE(created, std::string::npos);
  EXPECT_NE(calls[created].find(" 16x8 "), std::string::npos) << calls[created];
  EXPECT_NE(Find(calls, "SetTexture 0 " + Id(small)), std::string::npos);
  device_->SetDepthStencilSurface(depth_surface_);
  small_surface->Release();
  small->Release();
}

TEST_F(EffectSceneCopyTest, BackBufferLayerSamplesACopyOfTheTargetMadeOnceAFrame) {
  LogCapture log;
  // A pass without the layer makes no copy.
  Pass(false);
  Lines calls = Calls();
  EXPECT_EQ(CountOf(calls, "StretchRect"), 0);
  EXPECT_EQ(EffectScreenCopy::Slot().CopyCount(), 0u);

  Pass(false, true);
  calls = Calls();
  ASSERT_EQ(EffectScreenCopy::Slot().CopyCount(), 1u);
  const std::size_t created = Find(calls, "CreateTexture");
  ASSERT_NE(created, std::string::npos) << testing::PrintToString(calls);
  EXPECT_NE(calls[created].find("64x32 levels 1 format " + std::to_string(static_cast<int>(target_->format()))),
            std::string::npos)
      << calls[created];
  const std::string copy = calls[created].substr(14, calls[created].find(' ', 14) - 14);
  // The bound target goes whole into the copy before the draw, which samples
  // the copy and never the target it draws into.
  const std::size_t copied = Find(calls, "StretchRect " + Id(target_) + " 0 0 64 32 -> " + copy + " 0 0 64 32");
  const std::size_t sampled = Find(calls, "SetTexture 0 " + copy);
  const std::size_t drawn = Find(calls, "Draw ", sampled);
  for (std::size_t at : {copied, sampled, drawn}) ASSERT_NE(at, std::string::npos) << testing::PrintToString(calls);
  EXPECT_LT(copied, sampled);
  EXPECT_EQ(CountOf(calls, "SetTexture 0 " + Id(target_)), 0);
  EXPECT_EQ(CountOf(calls, "SetRenderTarget"), 0) << "the effects keep drawing into the game's target";

  // A second such pass in the frame samples the same copy; the next frame copies again.
  Pass(false, true);
  EXPECT_EQ(CountOf(Calls(), "StretchRect"), 0);
  EffectInstancePool::SwapFrame();
  Pass(false, true);
  calls = Calls();
  EXPECT_EQ(CountOf(calls, "StretchRect"), 1);
  EXPECT_EQ(CountOf(calls, "CreateTexture"), 0) << "the copy's target is kept while the size holds";
  EXPECT_EQ(EffectScreenCopy::Slot().CopyCount(), 2u);

  // The copy's target goes before a reset and comes back at the next copy.
  device_->SetTexture(0, nullptr);
  const std::uint32_t before = device_->DefaultPoolCount();
  EffectScreenCopy::Slot().ReleaseDeviceObjects();
  EXPECT_EQ(device_->DefaultPoolCount(), before - 1) << "the copy's target blocks a reset";
  Pass(false, true);
  calls = Calls();
  EXPECT_EQ(CountOf(calls, "CreateTexture"), 1);
  EXPECT_EQ(CountOf(calls, "StretchRect"), 1);
  EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.All();
}

}  // namespace
