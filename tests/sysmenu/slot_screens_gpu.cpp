// The slot screen and the loading screen on OpenGL (EGL surfaceless), built
// from the demo data's UI archives and texts, compared with golden images:
// the slot list with its captions, cursor, scroll bar and help line; the
// loading icon with a general tip; the icon with a character's tip and
// picture. The program's loader services come from the title test's global
// environment in this binary.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/random.h"
#include "asset/cat_archive.h"
#include "graphics/model_object.h"
#include "gamedata/pad_layer.h"
#include "lib/gamedata_tables.h"
#include "support/ui_gpu_fixture.h"
#include "sysmenu/now_loading_screen.h"
#include "sysmenu/save_load_screen.h"
#include "ui/notify_window.h"

namespace {

std::string ReadSource(const std::string& relative) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr int kW = UiGpuTest::kW;
constexpr std::uint32_t kBackground = UiGpuTest::kBackground;

// Pixels inside a rectangle of the back buffer whose colour is near `rgb`.
int CountNear(const std::vector<std::uint32_t>& px, int l, int t, int r, int b, std::uint32_t rgb, int tolerance) {
  int n = 0;
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) {
      const std::uint32_t p = px[static_cast<std::size_t>(y) * kW + x];
      int d = 0;
      for (int shift : {16, 8, 0})
        d = std::max(d, std::abs(static_cast<int>(p >> shift & 0xFF) - static_cast<int>(rgb >> shift & 0xFF)));
      n += d <= tolerance;
    }
  return n;
}

// Pixels inside a rectangle of the back buffer that differ from the background.
int Drawn(const std::vector<std::uint32_t>& px, int l, int t, int r, int b) {
  return (r - l) * (b - t) - CountNear(px, l, t, r, b, kBackground, 0);
}

class SlotScreensGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    if (!SetUpDone()) return;
    InstallTexts();
    for (const char* name : {"COMMON", "COMTEX", "LOADING", "LOAD_TIPS"}) {
      std::string file = name;
      for (char& c : file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      AddArchive(name, file + ".cat");
    }
    ASSERT_TRUE(StartUi([] {
      LoadLoadingIconAsset();
      LoadLoadTipsAsset();
    }));
    ASSERT_TRUE(GetSaveLoadUi()->GetLayoutModel(0)) << "the common archive did not load";
    GetSaveLoadScreen()->Init();
    GetSaveLoadScreen()->Load(GetCommonUiAsset());
    GetNowLoadingScreen()->Init();
    SetupNowLoadingScreen();
    ResetPadLayer();
    NotifyWinResetForTest();
    screensLoaded_ = true;
  }
  void TearDown() override {
    if (screensLoaded_) {
      ResetPadLayer();
      NotifyWinResetForTest();
      BeginNowLoading();
      GetNowLoadingScreen()->Release();
      GetSaveLoadScreen()->Release();
    }
    UiGpuTest::TearDown();
  }

  // The help and system texts of the demo data, and a font that holds every
  // character of them.
  void InstallTexts() {
    const std::string help = ReadSource("data_src/game/text/HELP.txt");
    const std::string system = ReadSource("data_src/game/text/SYSTEM.txt");
    std::string error;
    for (auto [id, text, block] : {std::tuple{kTextHelp, &help, &helpBlock_}, {kTextSystem, &system, &systemBlock_}}) {
      std::vector<TextSource> texts;
      ASSERT_TRUE(ParseTextSource(*text, &texts, &error)) << error;
      *block = BuildTextTable(texts);
      ASSERT_TRUE(InstallTextTable(id, block->data(), static_cast<int>(block->size())));
    }
    ASSERT_TRUE(LoadFont({tools::Utf8ToCp932(help), tools::Utf8ToCp932(system)}));
  }

  // One pass of the overlay's per-frame work, which steps and draws the slot
  // screen through the shared widgets' services (a layout's motion runs once
  // it has been drawn).
  std::vector<std::uint32_t> SlotFrame(ButtonMask repeat = 0) {
    GetPadState()->repeat = repeat;
    GetCommonUi()->Update(1.0f);
    GetCommonUi()->Animate();  // steps the slot screen too
    GetPadState()->repeat = 0;
    return Frame([] { GetCommonUi()->Draw(); });
  }

  bool screensLoaded_ = false;
  std::vector<std::uint8_t> helpBlock_, systemBlock_;
};

TEST_F(SlotScreensGpu, SlotListWithCaptionsCursorScrollBarAndHelpLine) {
  SaveSlotInfo rows[kSaveSlotCount] = {};
  for (int i = 0; i < kSaveSlotCount; ++i) {
    const bool exists = i == 0 || i == 2 || i == 3;
    if (exists)
      std::snprintf(rows[i].date, sizeof rows[i].date, "2016/03/%02d  07:08:%02d", 5 + i, 9 + i);
    else
      std::snprintf(rows[i].date, sizeof rows[i].date, "NONE");
    std::snprintf(rows[i].description, sizeof rows[i].description, "Save Data  -%02d-\nLv %d", i + 1, 10 + i);
    rows[i].exists = exists;
  }
  SaveLoadScreen* screen = GetSaveLoadScreen();
  screen->SetNewGameAllowed(true);
  ASSERT_TRUE(screen->Open(rows, kSaveSlotCount));
  for (int i = 0; i < 200 && screen->GetState() != SaveLoadScreen::kList; ++i) SlotFrame();
  ASSERT_EQ(screen->GetState(), SaveLoadScreen::kList);
  SlotFrame(kButtonDown);
  SlotFrame(kButtonDown);
  ASSERT_EQ(screen->GetCursor(), 2);
  std::vector<std::uint32_t> px;
  for (int i = 0; i < 40; ++i) px = SlotFrame();  // the cursor's and the help bar's motions settle
  EXPECT_EQ(golden::Check("slot_screen_list", px, kW, kH), "");
  // The scroll bar stands at the window's scroll anchor, 330 units right of
  // the centre, its knob (gold) at the top of the track.
  const int barX = kW / 2 + 330 / 2;
  EXPECT_GT(CountNear(px, barX - 8, kH / 2 - 70, barX + 8, kH / 2 + 70, 0xF0C040u, 60), 20);
  EXPECT_EQ(CountNear(px, barX - 8, kH / 2 + 30, barX + 8, kH / 2 + 70, 0xF0C040u, 60), 0);
}

TEST_F(SlotScreensGpu, LoadingIconWithAGeneralAndACharacterTip) {
  LoadCtrl::NowLoading* loading = GetNowLoadingScreen();
  ASSERT_TRUE(loading->IsIconLoaded());
  auto draw = [loading] { loading->Draw(); };
  // The icon alone, at the bottom right.
  SetNowLoadingKind(kNowLoadingIconOnly, 0);
  loading->SetActive(true);
  for (int i = 0; i < 90; ++i) loading->Update();
  Frame(draw);
  const auto icon = Frame(draw);
  EXPECT_GT(Drawn(icon, kW / 2 + 130, kH / 2 + 100, kW, kH), 200);
  EXPECT_EQ(Drawn(icon, 0, 0, kW, kH / 2 + 100), 0);

  const struct {
    const char* golden;
    int32_t kind, index;
  } cases[] = {
      {"loading_general_tip", kNowLoadingGeneralTip, 0},
      {"loading_chara_tip", kNowLoadingCharaTip, 16},  // the second form of character 2
  };
  for (const auto& c : cases) {
    loading->SetActive(false);
    BeginNowLoading();
    GameSrand(7);
    SetNowLoadingKind(c.kind, c.index);
    loading->SetActive(true);
    ASSERT_TRUE(loading->IsActive()) << c.golden;
    // Past the panel's slide-in and the tip's fade, half way up the pulse.
    for (int i = 0; i < 90; ++i) loading->Update();
    ASSERT_EQ(loading->Tips().GetAlpha(), 1.0f);
    Frame(draw);
    const auto px = Frame(draw);
    EXPECT_EQ(golden::Check(c.golden, px, kW, kH), "") << c.golden;
    // The icon is drawn over the panel's row in both.
    EXPECT_GT(Drawn(px, kW / 2 + 130, kH / 2 + 100, kW, kH), 200) << c.golden;
  }
  // Without the icon overlay and with no tips requested nothing is drawn.
  loading->SetActive(false);
  BeginNowLoading();
  ShowLoadingSecondPart(false);
  loading->SetActive(true);
  Frame(draw);
  const auto nothing = Frame(draw);
  ShowLoadingSecondPart(true);
  EXPECT_EQ(Drawn(nothing, 0, 0, kW, kH), 0);
}

}  // namespace
