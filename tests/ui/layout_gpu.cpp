// Layout widgets on OpenGL (EGL surfaceless) through the UI camera, compared
// with golden images: a window half way through its opening and in its loop, a
// part scaled to 0 with a mesh hidden by a mask, a 3D-UI window with its
// anchored text and a group of three models, one attached to another's node.
#include <gtest/gtest.h>

#include <filesystem>

#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "gfx/frame_readback.h"
#include "gfx/golden_support.h"
#include "graphics/bitmap_font.h"
#include "graphics/shader_selection.h"
#include "lib/cat_memory_load.h"
#include "lib/font_asset.h"
#include "support/font_asset_cache.h"
#include "ui/easy_ui_3d.h"
#include "ui/general_ui.h"
#include "ui/layout_sources.h"
#include "ui/ui_camera.h"

namespace {

constexpr int kW = 240, kH = 136;

class StandardWindow : public CMenuBaseUi {
 public:
  void Load(const CatSlot* cat, const char* name) override {
    CMenuBaseUi::Load(cat, name);
    FillStandardMotionTable(table_, cat, name);
  }
  const LayoutMotionEntry* GetMotionEntry(int id) const override { return id >= 0 && id < 3 ? &table_[id] : nullptr; }

 private:
  LayoutMotionEntry table_[3];
};

class LayoutGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(tools::kIpaGothicPath)) GTEST_SKIP() << "gothic face not installed";
    ASSERT_TRUE(EnsureEngineMemory());
    SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
    SetBackBufferSize(kW, kH);
    ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
    golden::RecordRenderer(GetRenderDevice()->BackendDescription());
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error, true)) << error;
    ResetFrameWords();
    ResetRenderStates();
    SetFixedFrameStep(true);
    SetCurrentTint(ColorRGBA(1, 1, 1, 1));
    ASSERT_TRUE(pool_.MakeBuffDefault(1));
    area_ = GetMemoryAreaManager().GetArea("UI_GPU");
    cat_ = pool_.GetCat("UIGPU");
    image_ = layout_test::BuildTestCat();
    ASSERT_TRUE(CatLoadFromMemory("uigpu.cat", cat_, area_, image_.data(), image_.size()));
    ASSERT_TRUE(CatBindUiModels(cat_));
    SetupUiCamera();
    UpdateUiCamera();
    GetUiViewMatrix(view_);
    GetUiProjMatrix(proj_);
  }
  void TearDown() override {
    pool_.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("UI_GPU");
    ReleaseFontTextures();
    StopGpuFrames();
  }
  template <typename F>
  std::vector<std::uint32_t> Frame(F draw) {
    return PresentedFrame([&] {
      GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, 0xFF202830u, 1.0f, 0);
      draw();
    });
  }
  static int Differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  }
  // Pixels that differ from the background in a rectangle of the back buffer.
  static int Drawn(const std::vector<std::uint32_t>& px, int l, int t, int r, int b) {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += (px[static_cast<std::size_t>(y) * kW + x] & 0xFFFFFF) != 0x202830u;
    return n;
  }
  void LoadFont() {
    const tools::FontAsset& asset = GothicFontAsset(tools::CollectFontCharacters({}));
    InitBitmapFont();
    ASSERT_TRUE(LoadFontGlyphTextures(asset.tex_pack.data(), static_cast<std::int32_t>(asset.tex_pack.size()), 0));
    ASSERT_TRUE(BuildGlyphMap(asset.filter.data(), static_cast<std::int32_t>(asset.filter.size()), asset.width.data(),
                              static_cast<std::int32_t>(asset.width.size()), 0, 11));
  }

  Bytes image_;
  CCatAsset pool_;
  MemoryArea* area_ = nullptr;
  CatSlot* cat_ = nullptr;
  Mat44 view_, proj_;
};

TEST_F(LayoutGpu, WindowOpensIntoItsLoop) {
  StandardWindow w;
  w.Init();
  w.Load(cat_, "TEST_WIN");
  ASSERT_TRUE(w.PlayMotion(0, kUiMotionIn, 1.0f, -1));
  w.Animate();
  w.Draw(view_, proj_);           // switched on by the restart flag
  for (int i = 0; i < 60; ++i) {  // 30 frames of the motion: half way up, half faded in
    w.Update(1.0f);
    w.Animate();
  }
  const auto mid = Frame([&] { w.Draw(view_, proj_); });
  EXPECT_EQ(golden::Check("layout_window_mid_in", mid, kW, kH), "");
  for (int i = 0; i < 100 && !w.IsLoopMotion(); ++i) {
    w.Update(1.0f);
    w.Animate();
  }
  ASSERT_TRUE(w.IsLoopMotion());
  const auto loop = Frame([&] { w.Draw(view_, proj_); });
  EXPECT_EQ(golden::Check("layout_window_loop", loop, kW, kH), "");
  EXPECT_GT(Differing(mid, loop), 200);
  // The panel (400 x 200 around the centre, a quarter size here) is up.
  EXPECT_GT(Drawn(loop, 80, 50, 160, 86), 2000);
  w.Release();
}

TEST_F(LayoutGpu, PartScaledToZeroAndMeshMask) {
  StandardWindow w;
  w.Init();
  w.Load(cat_, "TEST_WIN");
  w.PlayMotion(0, kUiMotionLoop, 1.0f, -1);
  w.Animate();
  w.Draw(view_, proj_);
  w.SetPartScale("j_button", 0.0f);  // the button collapses; its label stays
  ASSERT_TRUE(w.AllocLayoutBuffers(0, 3, 2, 4));
  const std::uint8_t groups[3] = {1, 0, 0};  // the panel in group 1, switched off
  const std::uint8_t enable[2] = {1, 0};
  w.SetLayoutMeshMask(0, groups, enable, 3, 2);
  w.Update(1.0f);
  w.Animate();
  const auto px = Frame([&] { w.Draw(view_, proj_); });
  EXPECT_EQ(golden::Check("layout_part_scale_mask", px, kW, kH), "");
  EXPECT_EQ(Drawn(px, 70, 45, 100, 60), 0);  // no panel left of the button
  w.Release();
}

TEST_F(LayoutGpu, WindowWithAnchoredText) {
  LoadFont();
  CEasyUIBase3DInText w;
  w.Init();
  w.Load(cat_, "TEST_3D");
  w.SetScreenPosition(Vec4(480, 300, 0, 1));
  ASSERT_TRUE(w.In());
  UiColorScale style;
  InitUiColorScale(&style);
  style.red = 1.0f;
  style.green = 0.9f;
  style.blue = 0.3f;
  style.xScale = style.yScale = 3.0f;
  style.alignFlags = 9;
  ASSERT_EQ(w.SetText(w.FindPartByName(0, "j_text"), "Select", &style), 0);
  w.Draw(view_, proj_);
  for (int i = 0; i < 80 && !w.IsPhase(1); ++i) {
    w.Update(1.0f);
    w.Animate();
  }
  ASSERT_TRUE(w.IsPhase(1));
  const auto px = Frame([&] { w.Draw(view_, proj_); });
  EXPECT_EQ(golden::Check("layout_3d_window_text", px, kW, kH), "");
  w.Release();
}

TEST_F(LayoutGpu, GroupWithAnAttachedModel) {
  GeneralUI<3, 8> group;
  group.Load(cat_, "TEST_GUI", true);
  group.PlayMotion(0, 2, false, true);  // bar 0 twenty along
  group.PlayMotion(1, 0, false, true);
  group.PlayMotion(2, 5, false, true);
  group.Update(0.0f);
  group.AttachToPart(0, "j_tip", 1);  // bar 1 hangs off bar 0's tip
  Mat44 below;
  Mat44SetIdentity(below);
  below.r[3] = Vec4(-150, -80, 0, 1);
  group.SetAttachMatrix(2, &below);
  const auto px = Frame([&] { group.Draw(); });
  EXPECT_EQ(golden::Check("layout_general_group", px, kW, kH), "");
  group.Release();
}

}  // namespace
