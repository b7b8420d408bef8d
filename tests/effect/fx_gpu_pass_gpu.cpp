// GPU element passes on OpenGL (EGL surfaceless, Mesa llvmpipe): the maps the
// passes write, draws without updates, restarts, and golden images of a
// particle cloud before and after a restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/fx_draw.h"
#include "effect/fx_gpu_pass_fixture.h"
#include "effect/fx_runtime.h"
#include "gfx/golden_support.h"

namespace {

using fx_gpu_fixture::GpuEffect;
using fx_gpu_fixture::GpuPass;

constexpr std::uint32_t kSide = 64;

// A cloud of 64 sparks from a box, rising and falling back, born over ten
// frames, coloured around orange, drawn additively.
const char* kCloud =
    "    set count 64\n    set life_base 40\n    set life_range 20\n    set delay_range 10\n"
    "    set shape 1\n    set shape_size 0.6 0.3 0\n    set position 0 -0.3 0\n"
    "    set velocity 0 0.03 0\n    set velocity_range 0.01 0.01 0\n    set gravity 0 -0.001 0\n"
    "    set size_base 0.1\n    set size_range 0.03\n    set colour_base 1 0.6 0.2\n    set colour_range 0 0.3 0.2\n"
    "    set alpha 0.8\n    set blend_mode 4\n    set loop 1\n";

class FxGpuPassGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ = std::make_unique<GpuPass>(golden::MakeGpuDevice(kSide, kSide));
    ASSERT_TRUE(g_->device()) << "no EGL surfaceless OpenGL 3.3 device";
    golden::RecordRenderer(g_->device()->BackendDescription());
    gfx::Device* d = g_->device();
    ASSERT_EQ(
        d->CreateTexture(kSide, kSide, 1, gfx::kUsageRenderTarget, gfx::Format::A8R8G8B8, gfx::Pool::Default, &target_),
        gfx::kOk);
    target_->GetSurfaceLevel(0, &surface_);
    ASSERT_EQ(d->GetRenderTarget(0, &back_), gfx::kOk);
    d->SetRenderTarget(0, surface_);
  }
  void TearDown() override {
    if (g_ && g_->device() && back_) g_->device()->SetRenderTarget(0, back_);
    if (back_) back_->Release();
    if (surface_) surface_->Release();
    if (target_) target_->Release();
    g_.reset();
  }
  // One frame: clear, the node's draw, the picture.
  std::vector<std::uint32_t> Frame(float dt, bool updated, bool restarted = false) {
    g_->device()->Clear(gfx::kClearTarget, 0xFF000000u, 1.0f, 0);
    g_->Draw(dt, updated, restarted);
    return Read(surface_);
  }
  std::vector<std::uint32_t> Read(gfx::Surface* s) {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(g_->device()->ReadSurface(s, &px), gfx::kOk);
    return px;
  }
  static int Lit(const std::vector<std::uint32_t>& px) {
    int n = 0;
    for (std::uint32_t v : px) n += (v & 0xFFFFFFu) != 0;
    return n;
  }

  std::unique_ptr<GpuPass> g_;
  gfx::Texture* target_ = nullptr;
  gfx::Surface* surface_ = nullptr;
  gfx::Surface* back_ = nullptr;
};

// Five elements fill texels 0-4 of the 3 x 3 maps (position and age, velocity
// and life); the last four are never written, and the points land where
// their position says.
TEST_F(FxGpuPassGpu, FiveElementsWriteFiveTexelsAndDrawWhereTheyAre) {
  ASSERT_TRUE(g_->Create(GpuEffect(std::string(fx_gpu_fixture::kFiveResting) + "    set velocity 0.5 0 0\n")));
  const auto px = Frame(0.5f, true);
  const FxGpuElementPass* p = g_->pass();
  ASSERT_EQ(p->read_set, 1u);
  const auto map1 = Read(p->sets[1].surface[0]), map2 = Read(p->sets[1].surface[1]);
  ASSERT_EQ(map1.size(), 9u);
  // Position (0.25 + 0.5 x 0.5, 0.5, 0.75), age 0.5; velocity (0.5, 0, 0), life 100 (clamped to 1 here).
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(map1[i], 0x808080BFu) << i;
    EXPECT_EQ(map2[i], 0xFF800000u) << i;
  }
  for (int i = 5; i < 9; ++i) EXPECT_NE(map1[i], 0x808080BFu) << i;
  // The five points at clip (0.5, 0.5): pixel (48, 16) of 64 x 64, 6.4 pixels wide.
  EXPECT_NE(px[16 * kSide + 48] & 0xFFFFFFu, 0u);
  EXPECT_EQ(px[48 * kSide + 16], 0xFF000000u);
  EXPECT_GT(Lit(px), 16);
  EXPECT_LT(Lit(px), 64);
}

// Drawn again without an update, the node shows the same picture.
TEST_F(FxGpuPassGpu, DrawnTwiceWithoutAnUpdateDrawsTheSame) {
  ASSERT_TRUE(g_->Create(GpuEffect(kCloud)));
  for (int i = 0; i < 15; ++i) Frame(1.0f, true);
  const auto once = Frame(0.0f, false), twice = Frame(0.0f, false);
  EXPECT_GT(Lit(once), 0);
  EXPECT_EQ(once, twice);
  EXPECT_NE(Frame(1.0f, true), once) << "an update moves them";
}

// A restart starts every element again from the first initial state: the
// frame after it is the very first frame; goldens show the cloud grown and
// started again.
TEST_F(FxGpuPassGpu, RestartShowsTheFirstFrameAgain) {
  ASSERT_TRUE(g_->Create(GpuEffect(kCloud)));
  const auto first = Frame(1.0f, true);
  std::vector<std::uint32_t> grown;
  for (int i = 0; i < 20; ++i) grown = Frame(1.0f, true);
  EXPECT_NE(grown, first);
  EXPECT_EQ(golden::Check("fx_gpu_particles_grown", grown, kSide, kSide), "");
  const auto restarted = Frame(1.0f, false, true);
  EXPECT_EQ(restarted, first);
  EXPECT_EQ(golden::Check("fx_gpu_particles_restarted", restarted, kSide, kSide), "");
  // The same after a second life.
  for (int i = 0; i < 7; ++i) Frame(1.0f, true);
  EXPECT_EQ(Frame(1.0f, false, true), first);
}

// Attraction whose start and end are the same age is a step at that age:
// up to it the elements stay where they are, after it they sit on their
// target (a box of size 0 at the origin). The age exactly at the step must
// not divide zero by zero and lose the points.
TEST_F(FxGpuPassGpu, AttractionWithoutASpanStepsToTheTarget) {
  ASSERT_TRUE(
      g_->Create(GpuEffect("    set count 5\n    set life_base 10\n    set position 0.5 0.5 0\n    set size_base 0.1\n"
                           "    set alpha 1\n    set colour_base 1 1 1\n    set blend_mode 1\n"
                           "    set target_shape 1\n    set attract_start 0.5\n    set attract_end 0.5\n")));
  const int at_position = 16 * kSide + 48, at_target = 32 * kSide + 32;
  const auto on_step = Frame(5.0f, true);  // age 5 of 10: exactly the step
  EXPECT_NE(on_step[at_position] & 0xFFFFFFu, 0u) << "not yet attracted";
  EXPECT_EQ(on_step[at_target], 0xFF000000u);
  const auto past = Frame(1.0f, true);
  EXPECT_EQ(past[at_position], 0xFF000000u);
  EXPECT_NE(past[at_target] & 0xFFFFFFu, 0u) << "on the target";
}

// After a pass with blend mode 0 the replay resets the render context, so
// the next element pass blends again (a half-transparent quad over red).
TEST_F(FxGpuPassGpu, AfterBlendModeZeroTheNextPassBlendsAgain) {
  ASSERT_TRUE(g_->Create(GpuEffect(std::string(fx_gpu_fixture::kFiveResting) + "    set blend_mode 0\n")));
  FxRenderContext* c = g_->context();
  const char vs[] = "in vec4 in_POSITION0;\nvoid main() { gl_Position = vec4(in_POSITION0.xy, 0.5, 1.0); }\n";
  const char ps[] = "void main() { dx_Color = vec4(0.0, 0.0, 1.0, 0.5); }\n";
  const gfx::VertexElement elements[] = {{0, 0, gfx::DeclType::Float2, 0, gfx::DeclUsage::Position, 0}, gfx::kDeclEnd};
  FxGpuProgram* program = FxCreateProgram(c, FxProgramDesc{9, vs, sizeof vs - 1, ps, sizeof ps - 1, elements});
  ASSERT_NE(program, nullptr);
  const float quad[8] = {-1, -1, -1, 1, 1, -1, 1, 1};
  FxGpuBuffer* buffer = FxCreateStaticVertexBuffer(c, 0, sizeof quad, quad);
  ASSERT_NE(buffer, nullptr);
  const auto element_pass = [&] {
    FxSetBlendMode(c, 1);
    FxSetDepthTest(c, 0);
    FxSetProgram(c, program);
    FxSetVertexStream(c, buffer, 0, 0);
    FxSetVertexStride(c, 8);
    FxSetVertexCount(c, 4);
    FxSetPrimitive(c, 2);
    FxDrawCurrent(c, nullptr);
  };
  FxRenderContextResetFrame(c);
  element_pass();
  FxSceneParams scene{};
  std::memcpy(scene.view.data(), g_->view, sizeof g_->view);
  std::memcpy(scene.projection.data(), g_->projection, sizeof g_->projection);
  scene.viewport_height = kSide;
  g_->block.updated = 1;
  g_->device()->Clear(gfx::kClearTarget, 0xFFFF0000u, 1.0f, 0);
  FxReplayGpuElementPass(&g_->block, FxReplayFrame{c, &scene, 0});
  element_pass();
  const auto px = Read(surface_);
  const std::uint32_t corner = px[2 * kSide + 2];
  EXPECT_NEAR(static_cast<int>((corner >> 16) & 0xFF), 128, 2) << "red kept half";
  EXPECT_NEAR(static_cast<int>(corner & 0xFF), 128, 2) << "blue added half";
  FxReleaseVertexBuffer(buffer);
  FxReleaseProgram(program);
}

}  // namespace
