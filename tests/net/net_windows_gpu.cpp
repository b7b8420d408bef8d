// The net message windows and the status icon on OpenGL (EGL surfaceless),
// from the demo data's common archive and texts, compared with a golden
// image: a standard window with its system-font text, a notice 150 units to
// its left, and the icon with both of its texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/cwindowsfont.h"
#include "lib/gamedata_tables.h"
#include "net/net_message_window.h"
#include "net/net_signin.h"
#include "net/net_status_icon.h"
#include "support/engine_services_env.h"
#include "support/ui_gpu_fixture.h"
#include "ui/ui_text_utils.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new EngineServicesEnvironment);

std::string ReadSource(const std::string& relative) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NetWindowsGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    if (!SetUpDone()) return;
    const std::string help = ReadSource("data_src/game/text/HELP.txt");
    std::vector<TextSource> texts;
    std::string error;
    ASSERT_TRUE(ParseTextSource(help, &texts, &error)) << error;
    helpBlock_ = BuildTextTable(texts);
    ASSERT_TRUE(InstallTextTable(kTextHelp, helpBlock_.data(), static_cast<int>(helpBlock_.size())));
    ASSERT_NE(TextByKey("NET_ICON_TEXT", 0), nullptr);
    ASSERT_NE(TextByKey("NET_ICON_TEXT", 1), nullptr);
    // The font holds the icon's texts alone, so that texts added to the table
    // for other screens do not move its glyphs.
    ASSERT_TRUE(LoadFont({TextByKey("NET_ICON_TEXT", 0), TextByKey("NET_ICON_TEXT", 1)}));
    CreateWindowsFonts(DefaultWindowsFontConfig());
    AddArchive("COMMON", "common.cat");
    AddArchive("COMTEX", "comtex.cat");
    ASSERT_TRUE(StartUi());
  }
  void TearDown() override {
    if (started()) ReleaseWindowsFonts();
    UiGpuTest::TearDown();
  }

  std::vector<std::uint8_t> helpBlock_;
};

TEST_F(NetWindowsGpu, WindowTextNoticeAndIconTexts) {
  net::CNetMessageWindow window, notice;
  for (net::CNetMessageWindow* w : {&window, &notice}) {
    w->Init();
    w->LoadDefault();
    ASSERT_EQ(w->GetLayoutCount(), 1);
  }
  window.SetText("Room \xE3\x81\x82 is full");
  notice.SetKind(net::CNetMessageWindow::kNotice);
  notice.SetText("user2 joined");
  notice.SetPositionXYZ(0.0f, -150.0f, 0.0f);  // below the other; the notice's own offset is in x
  net::NetIconRequest request;
  net::NetStatusIcon icon(request);
  icon.Init();
  icon.LoadDefault();
  request.Show(3);
  window.Open();
  notice.Open();
  for (int i = 0; i < 200 && !(window.TextVisible() && notice.TextVisible()); ++i) {
    window.Tick();
    notice.Tick();
  }
  ASSERT_TRUE(window.TextVisible());
  ASSERT_TRUE(notice.TextVisible());
  for (int i = 0; i < 30; ++i) icon.Tick();
  auto draw = [&] {
    window.DrawText();
    notice.DrawText();
    icon.DrawIcon();
  };
  const auto px = SettledFrame(draw);
  EXPECT_EQ(golden::Check("net_windows_text_notice_icon", px, kW, kH), "");
  window.Release();
  notice.Release();
  icon.Release();
}

}  // namespace
