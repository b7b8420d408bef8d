// Models on OpenGL (EGL surfaceless) with the game's own programs: the demo
// figure in its bind pose and mid-walk, with and without its outline, and a UI
// model of shading kind 1 under the layout's orthographic camera.
#include <gtest/gtest.h>

#include "gfx/golden_support.h"
#include "graphics/ccamera.h"
#include "graphics/ctexture.h"
#include "graphics/demo_shader_bank.h"
#include "graphics/model_object.h"
#include "graphics/render_state_cache.h"
#include "graphics/shader_selection.h"
#include "lib/kmd_writer.h"
#include "lib/texture_pack_pictures.h"
#include "system/cvsync.h"
#include "system/recording_device.h"

namespace {

// Each test poses or builds a model, draws it into a 96 by 96 target on a headless OpenGL device,
// and compares the pixels read back with a stored golden image. The fixture's SetUp creates the
// device, shader bank and texture, then leaves a first frame open and cleared. Target() reads that
// frame and closes it, so a test that draws again must begin and clear the next frame itself.
constexpr int kW = 96, kH = 96;

class ModelGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
    SetBackBufferSize(kW, kH);
    ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
    golden::RecordRenderer(GetRenderDevice()->BackendDescription());
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error, true)) << error;
    ResetFrameWords();
    SetFixedFrameStep(true);
    SetCurrentTint(ColorRGBA(1, 1, 1, 1));
    tools::PictureDesc desc;
    desc.width = desc.height = desc.content_width = desc.content_height = 64;
    desc.top = 0xE8C8A0;
    desc.bottom = 0x5070B0;
    desc.shape = "disc";
    desc.shape_colour = 0xC04040;
    pack_ = tools::PicturePack(desc);
    texture_.Init();
    ASSERT_EQ(texture_.LoadInMemory(pack_.data(), static_cast<std::uint32_t>(pack_.size()), "figure"), 1);
    FrameBegin();
    GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF303848u, 1.0f, 0);
  }
  // GoogleTest runs this even when an ASSERT in SetUp has failed, so the releases may meet a
  // half-built fixture. The order is the reverse of use: the object goes before the model and
  // texture it points to, and the device goes last.
  void TearDown() override {
    object_.Release();
    model_.ReleaseAll();
    texture_.Release();
    SetFixedFrameStep(false);
    ReleaseDemoShaderBank();
    ReleaseRenderDevice();
    ClearRenderBackendForTest();
  }
  void LoadFigure() {
    figure_ = tools::WriteKmd(tools::DemoFigureModel());
    walk_ = tools::WriteKmo(tools::DemoFigureMotion("walk"));
    ASSERT_EQ(model_.LoadInPlace(figure_.data(), figure_.size(), "figure"), 0);
    ASSERT_EQ(motion_.LoadInPlace(walk_.data(), walk_.size(), "walk"), 0);
    // The capacity comes from the loaded model, so this has to follow LoadInPlace.
    object_.Create(&model_, &texture_, model_.GetNodeCount(), true);
    object_.SetMotionOption(true);
    camera_.SetEye(Vec4(120, 150, 260, 1));
    camera_.SetTarget(Vec4(0, 85, 0, 1));
    camera_.SetAspect(1.0f);
    camera_.SetNearFar(10, 2000);
    camera_.Update();
  }
  // Poses the figure at a walk frame (or the bind pose) and draws it.
  void DrawFigure(float walkFrame, bool outline) {
    // Any negative frame selects the bind pose; 0 is already a walk frame.
    if (walkFrame >= 0) {
      object_.PlayMotion(&motion_, true);
      object_.SetMotionFrame(walkFrame);
    } else {
      object_.ApplyPose();
    }
    // Brings the working matrices level with the skin palette, so it has to come after the posing
    // above.
    object_.ResetLocalMatrices();
    Mat44 view, proj, world;
    camera_.GetViewMatrix(view);
    camera_.GetProjectionMatrix(proj);
    Mat44SetIdentity(world);
    ModelObject::DrawArgs args;
    args.view = &view;
    args.projection = &proj;
    args.world = &world;
    ASSERT_TRUE(object_.Draw(args));
    if (outline) {
      ASSERT_TRUE(object_.DrawOutline(args));
    }
  }
  // Reads the pixels before the scene is ended and presented, so call it once per frame, after the
  // last draw. EXPECT is used because ASSERT cannot return from a function with a result.
  std::vector<std::uint32_t> Target() {
    std::vector<std::uint32_t> px;
    EXPECT_EQ(GetRenderDevice()->ReadSurface(GetGameColorSurface(), &px), gfx::kOk);
    FrameEndScene();
    FramePresent();
    return px;
  }
  // Counts whole pixels: one that differs in several channels still adds 1. Only the length common
  // to both images is compared.
  static int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  }

  // Declared ahead of the objects loaded from them, so these bytes are destroyed after those
  // objects.
  Bytes pack_, figure_, walk_;
  CTexture texture_;
  CKmd_Toon model_;
  CKmo motion_;
  ModelObject object_;
  CCamera camera_;
};

TEST_F(ModelGpu, FigureInBindPoseAndMidWalk) {
  LoadFigure();
  // The order matters: object_ carries over from case to case and nothing here stops a motion, so
  // the bind pose comes first. The comparisons at the end also index the shots by position.
  const struct {
    const char* golden;
    float frame;
    bool outline;
  } cases[] = {{"figure_bind", -1, false}, {"figure_walk", 15, false}, {"figure_walk_outline", 15, true}};
  std::vector<std::vector<std::uint32_t>> shots;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    // SetUp opened the frame for the first case; Target() has closed it by the time later ones
    // start.
    if (!shots.empty()) {
      FrameBegin();
      GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF303848u, 1.0f, 0);
    }
    DrawFigure(c.frame, c.outline);
    shots.push_back(Target());
    EXPECT_EQ(golden::Check(c.golden, shots.back(), kW, kH), "");
  }
  EXPECT_GT(Differing(shots[0], shots[1]), 50);  // the walk moves the limbs
  EXPECT_GT(Differing(shots[1], shots[2]), 8);   // the outline adds a thin shell
}

// A flat textured card of shading kind 1 (a layout model) under the layout
// camera: eye (0, 0, 1000) and the window -480..480 by 272..-272.
TEST_F(ModelGpu, UiModelUnderTheOrthographicCamera) {
  tools::KmdSource s;
  s.flags = kKmdPosition | kKmdTexCoord0 | kKmdInterleaved;
  s.positions = {{-300, -150, 0}, {300, -150, 0}, {-300, 150, 0}, {300, 150, 0}};
  s.texCoords[0] = {{{0, 0}}, {{1024, 0}}, {{0, -1024}}, {{1024, -1024}}};
  // Both triangles wind the same way and share the diagonal from vertex 1 to vertex 2.
  s.indices = {0, 1, 2, 1, 3, 2};
  s.ranges = {{2, 0}};
  tools::KmdMaterialSource m;
  m.name = "card";
  m.shader = "TEX0";
  m.layers = {{0, 0, 1, 1, 0, 0}};
  s.materials = {m};
  tools::KmdMeshSource mesh;
  // The material is selected before the triangles that use it. There is no palette word because
  // the card has no skinning data.
  mesh.words = {KmdDrawWord(kKmdDrawMaterial, 0), KmdDrawWord(kKmdDrawTriangles, 0)};
  mesh.boxMin = Vec4(-300, -150, 0, 1);
  mesh.boxMax = Vec4(300, 150, 0, 1);
  s.meshes = {mesh};
  figure_ = tools::WriteKmd(s);
  KmdDataSetShadeKind(&model_, 1);
  ASSERT_EQ(model_.LoadInPlace(figure_.data(), figure_.size(), "card"), 0);
  EXPECT_EQ(model_.Records()[0].programId, 1);  // program 73 drawn in its layout form
  object_.Create(&model_, &texture_, 0);
  CCamera layout;
  layout.SetDefaults(CCamera::kViewLookAt, CCamera::kOrthographic);
  layout.SetEye(Vec4(0, 0, 1000, 1));
  // The window is 960 by 544 units on a 96 by 96 target, so the 600 by 300 card covers about 60 by
  // 53 pixels, centred.
  layout.SetScreenWindow(-480, 480, 272, -272);
  layout.SetNearFar(1, 2000);
  layout.Update();
  Mat44 view, proj, world;
  layout.GetViewMatrix(view);
  layout.GetProjectionMatrix(proj);
  Mat44SetIdentity(world);
  ModelObject::DrawArgs args;
  args.view = &view;
  args.projection = &proj;
  args.world = &world;
  EXPECT_EQ(object_.DrawUi(args), 1);
  EXPECT_EQ(golden::Check("ui_model_ortho", Target(), kW, kH), "");
}

}  // namespace
