// The adventure back-log on OpenGL (EGL surfaceless) from the demo data's
// "ADV" and "COMMON" archives, compared with a golden image: open on the last
// three of five pages with its scroll bar, arrows and sound icon. The engine
// services come from the program's one environment (adv_windows_gpu.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adv/adv_backlog.h"
#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "core/timer.h"
#include "gamedata/runtime_area.h"
#include "lib/cat_memory_load.h"
#include "lib/font_asset.h"
#include "support/ui_gpu_fixture.h"
#include "ui/ui_asset_groups.h"

namespace {

class AdvBackLogGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    if (!SetUpDone()) return;
    pages_ = {tools::Utf8ToCp932("港に着いた。"), tools::Utf8ToCp932("潮の香りがする。\n懐かしい匂いだ。"),
              tools::Utf8ToCp932("市場はもう開いている。"), tools::Utf8ToCp932("城が見える。"),
              tools::Utf8ToCp932("さあ、行こう。")};
    names_ = {tools::Utf8ToCp932("ヴァスル"), "", tools::Utf8ToCp932("パロリナ"), "", tools::Utf8ToCp932("ヴァスル")};
    std::vector<std::string> texts = pages_;
    texts.insert(texts.end(), names_.begin(), names_.end());
    ASSERT_TRUE(LoadFont(texts));
    AddArchive("COMMON", "common.cat");
    AddArchive("COMTEX", "comtex.cat");
    ASSERT_TRUE(StartUi());
    ASSERT_TRUE(pool_.MakeBuffDefault(1));
    const Bytes& image = demo_ui::Archive("adv.cat");
    ASSERT_FALSE(image.empty());
    cat_ = pool_.GetCat("ADV");
    ASSERT_TRUE(
        CatLoadFromMemory("adv.cat", cat_, GetMemoryAreaManager().GetArea("ADV_GPU"), image.data(), image.size()));
    ASSERT_TRUE(CatBindUiModels(cat_));
    GetUiViewMatrix(view_);
    GetUiProjMatrix(proj_);
    SetFrameStep(1.0f);
    ClearRunTimeArea();
  }
  void TearDown() override {
    if (started()) {
      pool_.ReleaseAll();
      GetMemoryAreaManager().DestroyArea("ADV_GPU");
    }
    UiGpuTest::TearDown();
  }

  std::vector<std::string> pages_, names_;
  CCatAsset pool_;
  CatSlot* cat_ = nullptr;
  Mat44 view_, proj_;
};

TEST_F(AdvBackLogGpu, OpenOnThreePagesWithItsScrollBarAndSoundIcon) {
  for (std::size_t i = 0; i < pages_.size(); ++i) AddBackLogEntry(pages_[i].c_str(), names_[i].c_str(), "", 0);
  CAdvBackLogUi log;
  log.Init();
  log.Load(cat_, "LOG");
  log.LoadCommonParts(GetCommonUiAsset());
  ASSERT_NE(log.ScrollBar().GetLayoutModel(0), nullptr);
  ASSERT_NE(log.SoundIcon().GetLayoutModel(0), nullptr);
  log.In();
  auto frame = [&] {
    log.Update(1.0f);
    log.Animate();
  };
  for (int i = 0; i < 200 && !(log.IsLoopMotion() && log.Row(2).IsLooping()); ++i) frame();
  ASSERT_TRUE(log.IsLoopMotion());
  for (int i = 0; i < 12; ++i) frame();
  EXPECT_EQ(log.GetTop(), 2);
  // The icon as while a voice replays (the back-log closes it again when no
  // voice plays, so it runs on its own here).
  log.SoundIcon().In();
  for (int i = 0; i < 12; ++i) {
    log.SoundIcon().Update(1.0f);
    log.SoundIcon().Animate();
  }
  EXPECT_EQ(golden::Check("adv_backlog_open", SettledFrame([&] { log.Draw(view_, proj_); }), kW, kH), "");
  log.Out();
  log.Release();
}

}  // namespace
