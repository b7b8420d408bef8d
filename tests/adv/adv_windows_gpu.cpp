// The adventure windows on OpenGL (EGL surfaceless) from the demo data's
// "ADV" archive, compared with golden images: the message window half
// revealed and complete (a colour change, the speaker's plate, the page
// cursor), the mode indicator's three pictures and a location name.
#include <gtest/gtest.h>

#include <string>

#include "adv/adv_talk_ui.h"
#include "adv/adv_windows.h"
#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "core/timer.h"
#include "lib/cat_memory_load.h"
#include "lib/font_asset.h"
#include "support/engine_services_env.h"
#include "support/ui_gpu_fixture.h"

namespace {

// Registered while globals are initialised, so the engine services are up before the first test;
// the framework takes ownership of the object.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new EngineServicesEnvironment);

// The control byte and the letter c are joined at run time, because in a single literal the hex
// escape would swallow the c and the digits after it.
const std::string kRed = std::string("\x07") + "cff4040ff";
const std::string kReset = std::string("\x07") + "r";

// Loads the archive straight into a pool slot, without the load queue, and binds its models before
// any window takes a layout from it.
class AdvWindowsGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    // A return or failed assertion in the base SetUp does not stop this one, so it has to ask
    // whether the base got through.
    if (!SetUpDone()) return;
    // The Japanese parts are converted to CP932 one by one, and the colour codes go between them
    // as plain bytes.
    message_ = tools::Utf8ToCp932("今日は") + kRed + tools::Utf8ToCp932("いい天気") + kReset +
               tools::Utf8ToCp932("だな。\n潮風が気持ちいい。");
    place_ = tools::Utf8ToCp932("港町の朝");
    // The font is made from the characters of these two texts, so both must be complete before
    // this call; text added later would lack its glyphs.
    ASSERT_TRUE(LoadFont({message_, place_}));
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
  }
  void TearDown() override {
    // SetUp may have returned before the UI was started, and then there is nothing here to
    // release. The slots go before the area that holds their data.
    if (started()) {
      pool_.ReleaseAll();
      GetMemoryAreaManager().DestroyArea("ADV_GPU");
    }
    UiGpuTest::TearDown();
  }
  static void Step(CMenuBaseUi& w, int frames) {
    for (int i = 0; i < frames; ++i) {
      w.Update(1.0f);
      w.Animate();
    }
  }
  // Tests the condition before each step, so one that already holds costs no frames. The last call
  // covers the state after step 400.
  template <typename F>
  static bool StepUntil(CMenuBaseUi& w, F done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      Step(w, 1);
    }
    return done();
  }

  std::string message_, place_;
  CCatAsset pool_;
  CatSlot* cat_ = nullptr;
  Mat44 view_, proj_;
};

TEST_F(AdvWindowsGpu, MessageWindowHalfRevealedAndComplete) {
  CAdvTalkUi talk;
  talk.Init();
  talk.Load(cat_, "TALK");
  const float white[4] = {1, 1, 1, 1};
  talk.QueueColour(white);
  talk.QueueSpeaker(1, "palorina");
  talk.QueueText(message_.c_str());
  talk.SetRevealInterval(0);  // two frames per character
  // One step lets the window take up the queued colour, speaker and text before the reveal is
  // held.
  Step(talk, 1);
  // If characters appeared while the window and plate were opening, the count could be past half
  // by the time it is compared for equality, and the wait would fail.
  talk.SetRevealPaused(true);  // held until the window is open
  ASSERT_TRUE(StepUntil(talk, [&] { return talk.IsLoopMotion() && talk.Plate().IsLoopMotion(); }));
  talk.SetRevealPaused(false);
  const int half = talk.GetTotalCount() / 2;
  ASSERT_TRUE(StepUntil(talk, [&] { return talk.GetRevealedCount() == half; }));
  auto draw = [&] { talk.Draw(view_, proj_); };
  EXPECT_EQ(golden::Check("adv_message_half", SettledFrame(draw), kW, kH), "");

  // The page cursor starts looping once the whole text is out, so it serves as the sign that the
  // page is complete.
  ASSERT_TRUE(StepUntil(talk, [&] { return talk.Cursor().IsLoopMotion(); }));
  EXPECT_EQ(talk.GetRevealedCount(), talk.GetTotalCount());
  // A fixed number of steps brings the cursor's animation to the same point in every run, which
  // the golden image needs.
  Step(talk, 10);
  EXPECT_EQ(golden::Check("adv_message_complete", SettledFrame(draw), kW, kH), "");
  talk.Release();
}

TEST_F(AdvWindowsGpu, ModeIndicatorShowsItsThreePictures) {
  CAdvAutoUi mode;
  mode.Init();
  mode.Load(cat_, "AUTO");
  mode.In();
  ASSERT_TRUE(StepUntil(mode, [&] { return mode.IsLoopMotion(); }));
  const char* const names[3] = {"adv_mode_auto", "adv_mode_skip", "adv_mode_skip_read"};
  for (int kind = 0; kind < 3; ++kind) {
    // The picture is changed on a window that is already open; no step is taken in between, so the
    // three images differ by the picture alone.
    mode.SetVariant(kind);
    EXPECT_EQ(golden::Check(names[kind], SettledFrame([&] { mode.Draw(view_, proj_); }), kW, kH), "") << kind;
  }
  mode.Release();
}

TEST_F(AdvWindowsGpu, LocationNameCentredOnItsJoint) {
  CAdvBgNameUi place;
  place.Init();
  place.Load(cat_, "BG_WIN");
  place.SetText(place_.c_str());
  place.SetIcon(1);
  place.In();
  ASSERT_TRUE(StepUntil(place, [&] { return place.IsLoopMotion(); }));
  // Four steps into the loop give a fixed moment to compare.
  Step(place, 4);
  EXPECT_EQ(golden::Check("adv_location_name", SettledFrame([&] { place.Draw(view_, proj_); }), kW, kH), "");
  place.Release();
}

}  // namespace
