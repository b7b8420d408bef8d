// The notify window and the shared bars on OpenGL (EGL surfaceless), from the
// demo data's "COMMON" archive, compared with golden images: a yes/no
// question of three lines (its frame grown by 12 units above and below), a
// one-button message, and the help, title and scroll bars together.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storymenu/command_list.h"
#include "support/engine_services_env.h"
#include "lib/font_asset.h"
#include "support/ui_gpu_fixture.h"
#include "ui/command_menu.h"
#include "ui/notify_window.h"

namespace {

// The loads of the UI groups run on the engine's worker pool and file table.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new EngineServicesEnvironment);

ButtonMask NoButtons() { return 0; }

// The messages, in the game's Shift-JIS, as the demo data words them.
const std::string kQuitQuestion = tools::Utf8ToCp932("ゲームを終了しますか？");
const std::string kUnsavedQuestion = tools::Utf8ToCp932(
    "ゲームはセーブされていません。\nそれでも終了しますか？\n進行状況は失われます。");
const std::string kSettingsUnread = tools::Utf8ToCp932("設定ファイルを読み込めませんでした。");

class CommonWidgetsGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    if (!SetUpDone()) return;
    ASSERT_TRUE(LoadFont({kQuitQuestion, kUnsavedQuestion, kSettingsUnread}));
    AddArchive("COMMON", "common.cat");
    AddArchive("COMTEX", "comtex.cat");
    AddArchive("COMMAND", "command.cat");
    data_->Add("UI_TEX", "TEXTURE", "COMMAND_n00", "ui/command_n00.tex", demo_ui::Archive("command_n00.tex"));
    ASSERT_TRUE(StartUi());
    ASSERT_TRUE(NotifyWinIsLoaded());
    previousPad_ = SetNotifyWinPadSource(NoButtons);
    NotifyWinResetForTest();
  }
  void TearDown() override {
    if (started()) {
      NotifyWinResetForTest();
      SetNotifyWinPadSource(previousPad_);
    }
    UiGpuTest::TearDown();
  }
  // Ticks the window until it is open and its motions have settled.
  static void TickOpen() {
    for (int i = 0; i < 200 && NotifyWinGetView().state != 3; ++i) NotifyWinTick();
    ASSERT_EQ(NotifyWinGetView().state, 3);
    for (int i = 0; i < 40; ++i) NotifyWinTick();
  }
  // Rows (of the back buffer) in column x that differ from the background.
  static int DrawnRows(const std::vector<std::uint32_t>& px, int x) {
    int n = 0;
    for (int y = 0; y < kH; ++y) n += (px[static_cast<std::size_t>(y) * kW + x] & 0xFFFFFF) != 0x303840u;
    return n;
  }

  NotifyWinPadSource previousPad_ = nullptr;
};

TEST_F(CommonWidgetsGpu, ThreeLineQuestionGrowsItsFrame) {
  NotifyWinSetText(kQuitQuestion.c_str());
  NotifyWinOpen(kNotifyYesNo);
  TickOpen();
  const auto one = Frame([] { NotifyWinDraw(); });
  NotifyWinResetForTest();

  NotifyWinSetText(kUnsavedQuestion.c_str());
  NotifyWinOpen(kNotifyYesNo);
  TickOpen();
  EXPECT_EQ(NotifyWinGetView().lines, 2);
  const auto three = Frame([] { NotifyWinDraw(); });
  EXPECT_EQ(golden::Check("notify_yes_no_three_lines", three, kW, kH), "");
  // At the frame's edge (300 units left of the centre, half scale here) the
  // frame is 24 units (12 pixels) taller.
  const int x = kW / 2 - 140;
  EXPECT_EQ(DrawnRows(three, x) - DrawnRows(one, x), 12);
}

TEST_F(CommonWidgetsGpu, OneButtonMessage) {
  NotifyWinSetText(kSettingsUnread.c_str());
  NotifyWinOpen(kNotifyMessage);
  TickOpen();
  const auto px = Frame([] { NotifyWinDraw(); });
  EXPECT_EQ(golden::Check("notify_one_button", px, kW, kH), "");
}

TEST_F(CommonWidgetsGpu, HelpTitleAndScrollBars) {
  GetHelpWinUi()->Open("Select a page", "Cross: decide   Circle: back", 960.0f, 960.0f);
  GetMenuTitleUi()->Open(3);
  CSlideBUi* bar = GetSlideBUi();
  bar->SetPositionXYZ(440.0f, 0.0f, 0.0f);  // a screen places it at its window's anchor
  bar->In();
  bar->SetRange(20, 8);
  bar->SetRow(6);
  for (int i = 0; i < 60; ++i) {
    GetCommonUi()->Update(1.0f);
    GetCommonUi()->Animate();
  }
  auto draw = [bar] {
    GetCommonUi()->Draw();
    bar->DrawWithUiCamera();
  };
  Frame(draw);  // a started layout is switched on by its first draw
  const auto px = Frame(draw);
  EXPECT_EQ(golden::Check("common_help_title_scroll", px, kW, kH), "");
}

// The command menu of the setup screen on the demo's command list, with
// character 0's four command pictures and its line in the help bar.
TEST_F(CommonWidgetsGpu, CommandMenuShowsTheCharactersPictures) {
  const CommandMenuHooks hooks{.commandList = [] { return static_cast<CommandListUi*>(GetCommandList()); },
                               .currentChara = [] { return 0; },
                               .charaNameText = [](int) { return "Hero"; }};
  const CommandMenuHooks* previous = SetCommandMenuHooks(&hooks);
  LoadCommandUiAsset();
  ASSERT_TRUE(WaitLoaderIdle());
  CommandMenu* menu = GetCommandMenu();
  menu->Init();
  menu->Load();
  ASSERT_TRUE(GetCommandList()->GetLayoutModel(0)) << "the command archive did not load";
  ASSERT_TRUE(menu->CursorBar(0).GetLayoutModel(0)) << "no cursor bar layout";
  GetHelpWinUi()->Open(nullptr, nullptr, 960.0f, 960.0f);
  GetHelpWinUi()->HideUpperLine();
  ASSERT_TRUE(menu->Open(0, false));
  auto frame = [menu] {
    menu->Control();
    menu->Update(1.0f);
    GetCommonUi()->Update(1.0f);
    GetCommonUi()->Animate();
  };
  for (int i = 0; i < 2000 && menu->GetState() != CommandMenu::kInput; ++i) {
    frame();
    WaitLoaderIdle();
  }
  ASSERT_EQ(menu->GetState(), CommandMenu::kInput);
  ASSERT_EQ(menu->GetCurrentSet()->GetCount(), 4);
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_STREQ(GetHelpWinUi()->GetText(1), "Hero") << "no text tables here";
  auto draw = [menu] {
    GetCommonUi()->Draw();
    menu->Draw();
  };
  Frame(draw);
  const auto px = Frame(draw);
  EXPECT_EQ(golden::Check("command_menu", px, kW, kH), "");
  menu->Close();
  menu->Control();
  menu->Release();
  ReleaseCommandUiAsset();
  SetCommandMenuHooks(previous);
}

}  // namespace
