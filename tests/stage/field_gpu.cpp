// The demo harbour field on OpenGL (EGL surfaceless) from the demo data's
// field pack, seen from a fixed camera: the opaque and translucent passes
// under the pack's colours and fog, and nothing of it while the backdrop
// hides the field.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "gfx/golden_support.h"
#include "graphics/ccamera.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/render_state_cache.h"
#include "graphics/scene_shader_constants.h"
#include "graphics/shader_selection.h"
#include "lib/cat_memory_load.h"
#include "stage/field_ctrl.h"
#include "stage/field_environment.h"
#include "support/demo_data.h"
#include "system/csystem.h"
#include "system/cvsync.h"

namespace {

constexpr int kW = 128, kH = 96;
// Fully opaque, so a pixel can be compared with it once its alpha has been forced to 255.
constexpr std::uint32_t kClear = 0xFF202428u;

class FieldGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const std::string root = DemoDataRoot(&error);
    ASSERT_FALSE(root.empty()) << error;
    std::ifstream in(root + "/data/stage/fld_harbour.cat", std::ios::binary);
    ASSERT_TRUE(in) << "no harbour field pack in " << root;
    image_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The backend and the back buffer size are set before the device is created, since creation
    // uses them.
    SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
    SetBackBufferSize(kW, kH);
    ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
    golden::RecordRenderer(GetRenderDevice()->BackendDescription());
    ASSERT_TRUE(LoadDemoShaderBank(&error, true)) << error;
    // Frame words, a fixed frame step and a white tint give each run the same starting state,
    // which the golden image depends on.
    ResetFrameWords();
    SetFixedFrameStep(true);
    SetCurrentTint(ColorRGBA(1, 1, 1, 1));
    ASSERT_TRUE(pool_.MakeBuffDefault(1));
    pack_ = pool_.GetCat("FIELD");
    ASSERT_TRUE(CatLoadFromMemory("fld_harbour.cat", pack_, GetMemoryAreaManager().GetArea("FIELD_GPU"), image_.data(),
                                  image_.size()));
    ASSERT_TRUE(CatBind(pack_));
    // The collision mesh set is made ready before the field is built and shut down after the field
    // is released.
    GetCollisionMeshSet().Init(32);
    ASSERT_TRUE(field_.Build(pack_));
    ASSERT_EQ(field_.GetPartCount(), 3);
    StageEnvLoad(pack_);
    camera_.SetEye(Vec4(-1500, 700, -1500, 1));
    camera_.SetTarget(Vec4(0, 0, 200, 1));
    camera_.SetAspect(static_cast<float>(kW) / kH);
    camera_.SetNearFar(10, 8000);
    // The camera is updated after its eye, target, aspect and planes are set, so that the matrices
    // read in DrawFrame belong to them.
    camera_.Update();
    field_.SetDrawCamera(&camera_);
  }
  void TearDown() override {
    field_.Release();
    GetCollisionMeshSet().Shutdown();
    StageEnvReset();
    // The environment outlives the fixture. The reset needs a step to arrive at the defaults, so
    // one is run here and the harbour's colours do not reach the next test.
    GetFieldEnvironment().Step();
    // The field goes before the pack it was built from, the pack before its memory area, and the
    // device last among the things drawn with it.
    pool_.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("FIELD_GPU");
    SetFixedFrameStep(false);
    ReleaseDemoShaderBank();
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
  }
  // One frame of the field as the stage draws it: the environment, the field
  // colour, the opaque passes, then the translucent pass.
  std::vector<std::uint32_t> DrawFrame() {
    FrameBegin();
    GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, kClear, 1.0f, 0);
    // The pack's environment is applied before the fog is restored and the field colour chosen, so
    // both passes draw with this frame's values.
    StageEnvApply();
    RestoreFog();
    Vec4 eye, target, dir;
    camera_.GetEye(eye);
    camera_.GetTarget(target);
    // The view direction is target minus eye, not normalised here.
    Vec4Sub(dir, target, eye);
    SetSceneEyeConstants(eye, dir);
    SetSceneColorToField();
    Mat44 view, proj;
    camera_.GetViewMatrix(view);
    camera_.GetProjectionMatrix(proj);
    field_.DrawOpaque(view, proj);
    field_.DrawTranslucent(view, proj);
    SetShaderVariant(0);
    std::vector<std::uint32_t> px;
    // The colour surface is read after both passes but before the scene is ended and presented.
    EXPECT_EQ(GetRenderDevice()->ReadSurface(GetGameColorSurface(), &px), gfx::kOk);
    FrameEndScene();
    FramePresent();
    return px;
  }

  std::vector<std::uint8_t> image_;
  CCatAsset pool_;
  CatSlot* pack_ = nullptr;
  CFieldCtrl field_;
  CCamera camera_;
};

TEST_F(FieldGpu, HarbourWithItsFogAndHiddenByTheBackdrop) {
  const std::vector<std::uint32_t> lit = DrawFrame();
  EXPECT_EQ(golden::Check("field_harbour", lit, kW, kH), "");
  // The backdrop hides the whole field: only the clear colour is left.
  field_.BeginBackdrop(nullptr);
  // The backdrop's start alone is not relied on: the field is animated once before it is asked
  // whether it is hidden.
  field_.Animate();
  ASSERT_TRUE(field_.IsHidden());
  const std::vector<std::uint32_t> hidden = DrawFrame();
  int other = 0;
  // Alpha is forced to 255 on both sides, so only a difference in red, green or blue counts as a
  // drawn pixel.
  for (std::uint32_t p : hidden) other += (p | 0xFF000000u) != kClear;
  EXPECT_EQ(other, 0);
  field_.EndBackdrop();
  // Compared pixel for pixel with the first frame: hiding and showing the field must leave no
  // trace in its state.
  EXPECT_EQ(DrawFrame(), lit);
}

}  // namespace
