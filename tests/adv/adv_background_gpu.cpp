// The adventure background on OpenGL (EGL surfaceless) from the demo data's
// "ADV" archive and background pictures, compared with golden images: a
// background with the message window over it, the scene zoomed to half and
// to double size, and a step of a vertical shake. The engine services come
// from the program's one environment (adv_windows_gpu.cpp).
#include <gtest/gtest.h>

#include <string>

#include "adv/adv_background.h"
#include "adv/adv_talk_ui.h"
#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "core/timer.h"
#include "lib/cat_memory_load.h"
#include "lib/font_asset.h"
#include "system/cvsync.h"
#include "support/ui_gpu_fixture.h"

namespace {

// Holds a loaded background with a still picture and idle screen effects, ready to draw; a test
// releases only what it creates itself.
class AdvBackgroundGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    // Nothing below may run on a base set-up that did not finish; TearDown makes its own check
    // with started().
    if (!SetUpDone()) return;
    // The text front end takes Shift-JIS, so the literal is converted first; the same bytes go to
    // the font and later to the window.
    message_ = tools::Utf8ToCp932("港に着いた。\n潮の香りがする。");
    ASSERT_TRUE(LoadFont({message_}));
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
    const Bytes& pack = demo_ui::Archive("advbg_0001.tex");
    ASSERT_FALSE(pack.empty());
    picture_.Init();
    ASSERT_EQ(picture_.textures.LoadInMemory(pack.data(), static_cast<std::uint32_t>(pack.size()), "advbg"), 1);
    GetUiViewMatrix(view_);
    GetUiProjMatrix(proj_);
    SetFrameStep(1.0f);
    bg_.Init();
    bg_.Load(cat_, "BG");
    ASSERT_NE(bg_.GetLayoutModel(0), nullptr);
    // Needs the layout loaded above: without one a picture changes nothing. False means a still
    // picture, so no scroll shifts the image.
    bg_.SetPicture(picture_, false);
    bg_.In();
    fx_.Init();
  }
  void TearDown() override {
    // Users go before what they use: effects and window first, then the picture, the pool and the
    // memory area.
    if (started()) {
      fx_.Release();
      bg_.Release();
      picture_.Release();
      pool_.ReleaseAll();
      GetMemoryAreaManager().DestroyArea("ADV_GPU");
    }
    UiGpuTest::TearDown();
  }
  // One frame of the background. UpdateMatrix reads the shake from fx_, so fx_.Update() has to run
  // before this for a new offset to show.
  void Background() {
    bg_.Update(1.0f);
    bg_.Animate();
    bg_.UpdateMatrix(&fx_);
  }

  std::string message_;
  CCatAsset pool_;
  CatSlot* cat_ = nullptr;
  Mat44 view_, proj_;
  AdvPicture picture_;
  CAdvBgUi bg_;
  AdvScreenFx fx_;
};

TEST_F(AdvBackgroundGpu, BackgroundWithTheMessageWindowOverIt) {
  CAdvTalkUi talk;
  talk.Init();
  talk.Load(cat_, "TALK");
  const float white[4] = {1, 1, 1, 1};
  talk.QueueColour(white);
  talk.QueueSpeaker(0, "palorina");
  talk.QueueText(message_.c_str());
  talk.SetRevealInterval(1000.0f);
  // Window and plate must both reach their loop motion for a steady image; 400 steps bound the
  // wait, so a stuck motion cannot hang the test.
  for (int i = 0; i < 400 && !(talk.IsLoopMotion() && talk.Plate().IsLoopMotion()); ++i) {
    talk.Update(1.0f);
    talk.Animate();
  }
  ASSERT_TRUE(talk.IsLoopMotion());
  talk.StopReveal();
  Background();
  EXPECT_EQ(golden::Check("adv_background_message", SettledFrame([&] {
                            bg_.Draw(view_, proj_);
                            talk.Draw(view_, proj_);
                          }),
                          kW, kH),
            "");
  talk.Release();
}

TEST_F(AdvBackgroundGpu, ZoomDrawsTheSceneScaledAboutTheCentre) {
  struct Case {
    float factor;
    const char* golden;
  } const cases[] = {{0.5f, "adv_zoom_half"}, {2.0f, "adv_zoom_double"}};
  for (const Case& c : cases) {
    // With 0 frames the target is reached at the next Update, so one call is enough before
    // drawing.
    fx_.ZoomTo(c.factor, 0);
    fx_.Update();
    ASSERT_FLOAT_EQ(fx_.ZoomFactor(), c.factor);
    Background();
    EXPECT_EQ(golden::Check(c.golden, SettledFrame([&] {
                              // The scene pass puts the frame's own target
                              // back, which the capture returns to.
                              RestoreFrameTarget(true);
                              bg_.Draw(view_, proj_);
                              fx_.DrawZoom();
                            }),
                            kW, kH),
              "")
        << c.factor;
    // Ends the zoom, so the second case starts from factor 1 and not from 0.5.
    fx_.ZoomReset(0);
    fx_.Update();
  }
}

TEST_F(AdvBackgroundGpu, AVerticalShakeMovesTheBackground) {
  // The first update flips the start offset of 12 to -12; the period of 2 would hold it for one
  // more step.
  fx_.StartShake(AdvScreenFx::kShakeVertical, 12.0f, 10.0f, 2, 0.0f);
  fx_.Update();
  Background();
  EXPECT_EQ(golden::Check("adv_shake_vertical", SettledFrame([&] { bg_.Draw(view_, proj_); }), kW, kH), "");
}

}  // namespace
