// The room's chat log and the quest's chat balloons on OpenGL (EGL
// surfaceless), from the demo data's room and action UI archives, compared
// with a golden image: the log panel shown with five lines of four members
// and its page footer, and three balloons, the newest on top with a broken
// line that pushes the two older ones down and a long line that widens its
// balloon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/timer.h"
#include "graphics/cwindowsfont.h"
#include "lib/gamedata_tables.h"
#include "net/chat_balloons.h"
#include "net/room_chat_log.h"
#include "net/room_talk_window.h"
#include "support/ui_gpu_fixture.h"

namespace {

std::string ReadSource(const std::string& relative) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Cp932(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(Utf8ToCp932(utf8, &out)) << utf8;
  return out;
}

class ChatGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    if (!SetUpDone()) return;
    std::vector<TextSource> texts;
    std::string error;
    ASSERT_TRUE(ParseTextSource(ReadSource("data_src/game/text/NAME.txt"), &texts, &error)) << error;
    systemBlock_ = BuildTextTable(texts);
    ASSERT_TRUE(InstallTextTable(kTextName, systemBlock_.data(), static_cast<int>(systemBlock_.size())));
    ASSERT_NE(SystemTextByKey("LOG_PAGE", 0), nullptr);
    lines_ = {Cp932("よろしくお願いします"),
              Cp932("ボスが来た！"),
              Cp932("回復するね"),
              Cp932("いくよ！"),
              Cp932("また遊ぼうね"),
              Cp932("助けて！\n囲まれた"),
              Cp932("作戦を立てよう、まずは右の敵から倒して、それから左")};
    std::vector<std::string> font = lines_;
    font.push_back(SystemTextByKey("LOG_PAGE", 0));
    ASSERT_TRUE(LoadFont(font));
    CreateWindowsFonts(DefaultWindowsFontConfig());
    AddArchive("COMMON", "common.cat");
    AddArchive("COMTEX", "comtex.cat");
    AddArchive("MULTI_MENU", "netroom_ui.cat");
    AddArchive("ACTION", "action_ui.cat");
    ASSERT_TRUE(StartUi([] {
      LoadNetRoomUiAsset();
      LoadActionUiAsset();
    }));
  }
  void TearDown() override {
    if (started()) {
      ReleaseWindowsFonts();
      GetRoomTalkWindow().Release();
    }
    UiGpuTest::TearDown();
  }

  std::vector<std::uint8_t> systemBlock_;
  std::vector<std::string> lines_;
};

TEST_F(ChatGpu, LogWithFiveLinesAndThreeBalloons) {
  SetFrameStep(1.0f);
  CNetRoomUI_ChatLog log;
  log.Load(GetNetRoomUiAsset(), "CHAT_LOG");
  const char* names[] = {"user0", "user1", "user2", "user3", "user0"};
  for (int i = 0; i < 5; ++i) log.Add(names[i], lines_[static_cast<std::size_t>(i)].c_str(), i % 4, i, i, i, 60);
  log.Open();
  for (int i = 0; i < 8; ++i) log.Animate();
  ASSERT_EQ(log.slide(), CNetRoomUI_ChatLog::kShown);

  ChatBalloonSet balloons;
  balloons.Init();
  balloons.Load(GetActionUiAsset(0));
  balloons.Show(16, "user0", lines_[3].c_str(), 0);
  balloons.Show(17, "user1", lines_[6].c_str(), 15);
  balloons.Show(18, "user2", lines_[5].c_str(), 2);
  for (int i = 0; i < 10; ++i) balloons.Update();
  ASSERT_EQ(balloons.GetActiveCount(), 3);

  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  const auto px = SettledFrame([&] {
    log.Draw(view, proj);
    balloons.Draw();
  });
  EXPECT_EQ(golden::Check("chat_log_and_balloons", px, kW, kH), "");
}

}  // namespace
