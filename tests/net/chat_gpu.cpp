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
#include "gamedata/pad_layer.h"
#include "input/input.h"
#include "net/chat_balloons.h"
#include "net/chat_manager.h"
#include "net/room_chat_log.h"
#include "net/room_talk_window.h"
#include "support/ui_gpu_fixture.h"

namespace {

// Builds real chat windows from the demo archives, steps them to a resting state and compares one
// drawn frame with a stored image. The fixture installs the text tables first, because the font is
// made from strings read back out of them, and starts the UI last, once fonts and archives are in
// place. Each test then feeds messages or pad input, runs a fixed or bounded number of updates,
// and asserts the state reached before it draws, so a wrong state is reported as such and not as a
// picture difference.
std::string ReadSource(const std::string& relative) {
  const char* root = std::getenv("GAME_TEST_SOURCE_DIR");
  // A file that cannot be opened reads as an empty string, so a wrong root shows up in the checks
  // that follow the call.
  std::ifstream in(std::string(root ? root : ".") + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Cp932(const std::string& utf8) {
  std::string out;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // string cannot do.
  EXPECT_TRUE(Utf8ToCp932(utf8, &out)) << utf8;
  return out;
}

class ChatGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so this one has to ask
    // before it goes on.
    if (!SetUpDone()) return;
    std::vector<TextSource> texts;
    std::string error;
    ASSERT_TRUE(ParseTextSource(ReadSource("data_src/game/text/NAME.txt"), &texts, &error)) << error;
    systemBlock_ = BuildTextTable(texts);
    ASSERT_TRUE(InstallTextTable(kTextName, systemBlock_.data(), static_cast<int>(systemBlock_.size())));
    ASSERT_NE(SystemTextByKey("LOG_PAGE", 0), nullptr);
    // The tests pick these by index: 0 to 4 fill the log, and 3, 5 and 6 are the balloons, where 5
    // has the line break and 6 is the long one.
    lines_ = {Cp932("よろしくお願いします"),
              Cp932("ボスが来た！"),
              Cp932("回復するね"),
              Cp932("いくよ！"),
              Cp932("また遊ぼうね"),
              Cp932("助けて！\n囲まれた"),
              Cp932("作戦を立てよう、まずは右の敵から倒して、それから左")};
    std::vector<TextSource> phrases;
    ASSERT_TRUE(ParseChatPhraseSource(ReadSource("data_src/game/text/CHAT.txt"), &phrases, &error)) << error;
    chatBlock_ = BuildTextTable(phrases);
    ASSERT_TRUE(InstallTextTable(kChatTextTable, chatBlock_.data(), static_cast<int>(chatBlock_.size())));
    // The font is loaded from exactly the strings collected here. A test that draws other text, or
    // another speaker's phrases, has to add them first.
    std::vector<std::string> font = lines_;
    font.push_back(SystemTextByKey("LOG_PAGE", 0));
    // Speaker 3's wordings, which the phrase window and the bubbles show.
    for (int p = 0; p < kChatPhrases; ++p) {
      font.push_back(GetTextTableCell(kChatTextTable, ChatMenuTextIndex(3, p)));
      font.push_back(GetTextTableCell(kChatTextTable, ChatSpokenTextIndex(3, p)));
    }
    ASSERT_TRUE(LoadFont(font));
    CreateWindowsFonts(DefaultWindowsFontConfig());
    AddArchive("COMMON", "common.cat");
    AddArchive("COMTEX", "comtex.cat");
    AddArchive("MULTI_MENU", "netroom_ui.cat");
    AddArchive("ACTION", "action.cat");
    AddArchive("NET", "netui.cat");
    AddArchive("NETMI", "netmatch.cat");
    AddArchive("room3d", "netroom_3d.cat");
    ASSERT_TRUE(StartUi([] {
      LoadNetUiAssets();
      LoadActionUiAsset();
    }));
  }
  void TearDown() override {
    // SetUp can stop before the UI has started, and then there is nothing of it to release.
    if (started()) {
      ReleaseWindowsFonts();
      // The groups' loader calls loaded the game's chat windows too.
      ChatSystemRelease();
    }
    UiGpuTest::TearDown();
  }

  // Held by the fixture so that the bytes given to InstallTextTable stay in place for the whole
  // test.
  std::vector<std::uint8_t> systemBlock_;
  std::vector<std::uint8_t> chatBlock_;
  std::vector<std::string> lines_;
};

TEST_F(ChatGpu, LogWithFiveLinesAndThreeBalloons) {
  SetFrameStep(1.0f);
  CNetRoomUI_ChatLog log;
  log.Load(GetNetRoomUiAsset(), "CHAT_LOG");
  const char* names[] = {"user0", "user1", "user2", "user3", "user0"};
  // i % 4 makes the fifth line come from member 0 again, in step with the repeated "user0" in the
  // names.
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
  // Long enough for the slide-in of 6 frames and far short of the 300 a balloon stays, so all
  // three are at rest when drawn.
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

TEST_F(ChatGpu, PhraseWindowOnItsSecondPageAndTwoTalkBubbles) {
  SetFrameStep(1.0f);
  CNetRoomUI_TalkWindow talk;
  talk.Init();
  talk.Load(GetNetRoomUiAsset(), "TALK_WIN");
  ChatWindow window;
  window.Init();
  window.Load(GetNetUiAsset());
  ASSERT_TRUE(window.IsLoaded());
  ChatManager chat(&talk, nullptr, &window);
  ChatSoundOps quiet;
  quiet.stop_voice = [](SoundHandle*) {};
  quiet.play_voice = [](const char*, SoundHandle*) -> std::int32_t { return -1; };
  quiet.play_system = [](int, int) -> std::int32_t { return -1; };
  chat.SetSoundOps(quiet);
  chat.RoomBind(0);
  chat.RoomEnter();
  chat.SetSpeaker(3);
  chat.SetTalkPosition(0, Vec4(150, -200, 0, 1));
  chat.SetTalkPosition(2, Vec4(300, 40, 0, 1));
  // The second field is the speaker and the third the phrase. Both messages use speaker 3, whose
  // wordings are the ones in the font.
  chat.Receive(0, ChatEntry{1, 3, 0, 60});
  chat.Receive(2, ChatEntry{7, 3, 52, 60});
  chat.OpenWindow();
  // Updates until the window takes input, for at most 60 frames; the assertion after it tells a
  // timeout from success.
  for (int i = 0; i < 60 && window.state() != ChatWindow::kInput; ++i) chat.Update();
  ASSERT_EQ(window.state(), ChatWindow::kInput);
  // R1 is down for a single update and then cleared, so the page turns once, from 0 to 1.
  GetPadState()->pressed = kButtonR1;
  chat.Update();
  *GetPadState() = PadState{};
  // Down is held while the page turns and for one update after input is back, which should move
  // the cursor by one row only.
  GetPadState()->repeat = kButtonDown;
  for (int i = 0; i < 40 && window.state() != ChatWindow::kInput; ++i) chat.Update();
  chat.Update();
  *GetPadState() = PadState{};
  // With the pad empty, these updates let the remaining motion finish without changing page or
  // row.
  for (int i = 0; i < 20; ++i) chat.Update();
  ASSERT_EQ(window.page(), 1);
  ASSERT_EQ(window.row(), 1);
  EXPECT_EQ(talk.GetActiveCount(), 2);

  const auto px = SettledFrame([&] { chat.Draw(); });
  EXPECT_EQ(golden::Check("chat_window_and_talk_bubbles", px, kW, kH), "");
  window.Release();
  talk.Release();
}

}  // namespace
