#pragma once
// The set-up the UI golden-image tests share: an OpenGL device on EGL
// surfaceless with the model programs, a bitmap font from the gothic face, a
// data root of the demo data's UI archives read through the load queue, the
// UI camera and the common widgets. A test adds its archives and texts, then
// starts the UI:
//
//   void SetUp() override {
//     UiGpuTest::SetUp();
//     if (!SetUpDone()) return;         // skipped or failed
//     ASSERT_TRUE(LoadFont({}));
//     AddArchive("CONFIG_ZV", "config_zv.cat");
//     ASSERT_TRUE(StartUi([] { LoadConfigUiAsset(); }));
//   }
//
// The program's loader services (heap, worker pool, file table) come from
// the test binary's global environment.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gamedata/text_tables.h"
#include "gfx/frame_readback.h"
#include "gfx/golden_support.h"
#include "graphics/bitmap_font.h"
#include "graphics/shader_selection.h"
#include "lib/font_asset.h"
#include "support/font_asset_cache.h"
#include "ui/common_ui.h"
#include "ui/demo_ui_data.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_camera.h"
#include "ui/ui_data.h"

class UiGpuTest : public ::testing::Test {
 public:
  static constexpr int kW = 480, kH = 272;  // half a virtual unit per pixel
  static constexpr std::uint32_t kBackground = 0xFF303840u;

 protected:
  // Starts the device; skips the test when the face the font is built from
  // is not installed.
  void SetUp() override {
    if (!std::filesystem::exists(tools::kIpaGothicPath)) GTEST_SKIP() << "gothic face not installed";
    SetRenderBackendForTest(gfx::BackendKind::GlSurfaceless);
    SetBackBufferSize(kW, kH);
    ASSERT_EQ(CreateRenderDevice(), 0) << "no EGL surfaceless OpenGL 3.3 device";
    started_ = true;
    std::string error;
    ASSERT_TRUE(LoadDemoShaderBank(&error, true)) << error;  // with the model programs
    ResetFrameWords();
    ResetRenderStates();
    SetFixedFrameStep(true);
    golden::RecordRenderer(GetRenderDevice()->BackendDescription());
    SetCurrentTint(ColorRGBA(1, 1, 1, 1));
    UiGroupSetup();
    data_ = std::make_unique<UiDataRoot>();
  }

  // Undoes what SetUp and StartUi did; a test's own TearDown releases its
  // screens first and then calls this.
  void TearDown() override {
    if (!started_) return;
    if (uiStarted_) {
      GetCommonUi()->Release();
      ReleaseUiCamera();
    }
    UiGroupTeardown();
    data_.reset();
    ClearTextTables();
    ReleaseFontTextures();
    StopGpuFrames();
  }

  // The device was created (TearDown has something to undo).
  bool started() const { return started_; }
  // SetUp went through: not skipped, nothing fatal.
  static bool SetUpDone() { return !HasFatalFailure() && !IsSkipped(); }

  // Bitmap font 0 with the characters of the given Shift-JIS texts (and the
  // printable ASCII range the builder always adds).
  ::testing::AssertionResult LoadFont(const std::vector<std::string>& cp932Texts) {
    const tools::FontAsset& asset = GothicFontAsset(tools::CollectFontCharacters(cp932Texts));
    InitBitmapFont();
    if (!LoadFontGlyphTextures(asset.tex_pack.data(), static_cast<std::int32_t>(asset.tex_pack.size()), 0))
      return ::testing::AssertionFailure() << "the glyph textures did not load";
    if (!BuildGlyphMap(asset.filter.data(), static_cast<std::int32_t>(asset.filter.size()), asset.width.data(),
                       static_cast<std::int32_t>(asset.width.size()), 0, 11))
      return ::testing::AssertionFailure() << "no glyph map";
    return ::testing::AssertionSuccess();
  }

  // A demo UI archive listed as ("UI", `key`) in the data root.
  void AddArchive(const char* key, const std::string& file) {
    ASSERT_FALSE(demo_ui::Archive(file).empty()) << file;
    data_->Add("UI", key, "ui/" + file, demo_ui::Archive(file));
  }

  // Publishes the data root, loads the common UI groups and whatever
  // `loadGroups` asks for, waits for the load queue, and starts the UI
  // camera and the common widgets.
  ::testing::AssertionResult StartUi(const std::function<void()>& loadGroups = {}) {
    if (!data_->Publish()) return ::testing::AssertionFailure() << "the data root did not publish";
    LoadCommonUiAssets();
    if (loadGroups) loadGroups();
    if (!WaitLoaderIdle()) return ::testing::AssertionFailure() << "the load queue did not empty";
    SetupUiCamera();
    UpdateUiCamera();
    GetCommonUi()->Init();
    GetCommonUi()->Load();
    uiStarted_ = true;
    if (!GetHelpWinUi()->GetLayoutModel(0)) return ::testing::AssertionFailure() << "the common archive did not load";
    return ::testing::AssertionSuccess();
  }

  // One frame on the background colour with `draw` in it, read back.
  template <typename F>
  std::vector<std::uint32_t> Frame(F draw) {
    return PresentedFrame([&] {
      GetRenderDevice()->Clear(gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil, kBackground, 1.0f, 0);
      draw();
    });
  }

  // The second of two frames: a started layout is switched on by its first draw.
  template <typename F>
  std::vector<std::uint32_t> SettledFrame(F draw) {
    Frame(draw);
    return Frame(draw);
  }

  std::unique_ptr<UiDataRoot> data_;

 private:
  bool started_ = false;
  bool uiStarted_ = false;
};
