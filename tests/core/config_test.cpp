/*
 * Checks how screen settings travel between config.ini, the configuration in memory and the window
 * size, then how folder paths are built and how the quit question is settled. The screen tests run
 * on an offscreen video driver, since some expected sizes come from the display itself. The quit
 * tests replace the notification window with a fake whose static fields play the player's part.
 * The configuration is shared by the whole process, so both fixtures reset it before and after a
 * test.
 */
#include "core/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "system/csystem.h"
#include "system/chardware.h"
#include "platform/window/window.h"
#include "support/temp_dir.h"

namespace {

class ScreenConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be set before the video start below; the last argument replaces a value already in the
    // environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(PlatformVideoInit());
    ProbeDisplay();
    ResetConfigStateForTest();
  }
  void TearDown() override {
    ResetConfigStateForTest();
    PlatformVideoShutdown();
  }
  ScopedTempDir dir_;
};

// Builds the exact bytes a save is expected to produce, with size before type and CRLF line ends,
// so a test can compare the whole file.
std::string Ini(int size, int type) {
  return "[screen_param]\r\nscreen_size=" + std::to_string(size) + "\r\nscreen_type=" + std::to_string(type) + "\r\n";
}

}  // namespace

TEST_F(ScreenConfig, FileValuesAreClampedAppliedAndWrittenBack) {
  int desktop_w = 0, desktop_h = 0;
  ASSERT_TRUE(PlatformGetDesktopSize(&desktop_w, &desktop_h));
  struct Case {
    const char* file;  // null: no file at all
    int size_index, type;
    int width, height;
  };
  // Numbers out of range in the file go to the nearest bound: size 12 becomes 9 and -3 becomes 0,
  // type 7 becomes 2. Type 0 takes the window size from the index, type 1 from the probed display
  // and type 2 from the desktop.
  const Case cases[] = {
      {nullptr, 5, 0, 1280, 720},
      {"", 5, 0, 1280, 720},
      {"[screen_param]\nscreen_size=12\n", 9, 0, 1920, 1080},
      {"[screen_param]\nscreen_size=-3\n", 0, 0, 640, 360},
      {"[screen_param]\nscreen_size=7\nscreen_type=0\n", 7, 0, 1366, 768},
      {"[screen_param]\nscreen_size=1\nscreen_type=7\n", 1, 2, desktop_w, desktop_h},
      {"[screen_param]\nscreen_size=1\nscreen_type=-1\n", 1, 0, 720, 405},
      {"[screen_param]\nscreen_size=3\nscreen_type=1\n", 3, 1, GetProbedWidth(), GetProbedHeight()},
      // Not numbers: the defaults, never a 0 nobody chose.
      {"[screen_param]\nscreen_size=ten\nscreen_type=\n", 5, 0, 1280, 720},
      {"[screen_param]\nscreen_size=\xef\xbc\x95\nscreen_type===3\n", 5, 0, 1280, 720},
      {"[wrong_section]\nscreen_size=2\nscreen_type=2\n", 5, 0, 1280, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    // Each load writes the file back, so the previous row's output has to go before a row without
    // a file means anything. The relative name relies on the temporary folder being the working
    // folder.
    std::remove("config.ini");
    if (c.file) dir_.Write("config.ini", c.file);
    ASSERT_TRUE(LoadScreenConfig());
    EXPECT_EQ(GetScreenSizeIndex(), c.size_index);
    EXPECT_EQ(GetScreenType(), c.type);
    EXPECT_EQ(GetConfiguredScreenType(), c.type);
    EXPECT_EQ(GetLastRequestedScreenType(), c.type);
    EXPECT_EQ(GetConfiguredWindowSize().width, c.width);
    EXPECT_EQ(GetConfiguredWindowSize().height, c.height);
    const std::string written = dir_.Read("config.ini");
    // The line end is part of the search; without it "screen_size=1" would also match
    // "screen_size=12".
    EXPECT_NE(written.find("screen_size=" + std::to_string(c.size_index) + "\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("screen_type=" + std::to_string(c.type) + "\r\n"), std::string::npos) << written;
  }
}

TEST_F(ScreenConfig, WindowSizeBeforeTheFileIsReadIs960By544) {
  EXPECT_EQ(GetConfiguredWindowSize().width, 960);
  EXPECT_EQ(GetConfiguredWindowSize().height, 544);
}

TEST_F(ScreenConfig, SettersTurnOutOfRangeValuesIntoDefaults) {
  // Unlike the file loader, the setters replace a bad value with the default: 12 gives 5 here but
  // 9 from a file.
  const int sizes[][2] = {{-1, 5}, {0, 0}, {9, 9}, {10, 5}, {12, 5}};
  for (const auto& s : sizes) {
    SetScreenSizeIndex(s[0]);
    EXPECT_EQ(GetScreenSizeIndex(), s[1]) << s[0];
  }
  const int types[][2] = {{-1, 0}, {0, 0}, {2, 2}, {3, 0}};
  for (const auto& t : types) {
    SetScreenType(t[0]);
    EXPECT_EQ(GetScreenType(), t[1]) << t[0];
  }
}

TEST_F(ScreenConfig, SaveIfChangedWritesOnlyChanges) {
  dir_.Write("config.ini", Ini(2, 2));
  ASSERT_TRUE(LoadScreenConfig());
  // With the file gone, a needless save shows itself by creating it again.
  std::remove("config.ini");
  SaveScreenConfigIfChanged();
  EXPECT_FALSE(dir_.Exists("config.ini")) << "nothing changed since the load";
  SetScreenSizeIndex(8);
  SetScreenType(1);
  // The window itself does not change until the next start.
  EXPECT_EQ(GetConfiguredScreenType(), 2);
  SaveScreenConfigIfChanged();
  EXPECT_EQ(dir_.Read("config.ini"), Ini(8, 1));
  std::remove("config.ini");
  SaveScreenConfigIfChanged();
  EXPECT_FALSE(dir_.Exists("config.ini")) << "the saved record follows the last write";
}

TEST(DataRoots, FoldersHangOffTheWorkingFolder) {
  InitDataRoots();
  EXPECT_STREQ(GetBaseFolder(), "./");
  EXPECT_STREQ(GetDataRoot(), ".//data/");
  EXPECT_STREQ(GetDlcRoot(), ".//data//dlc/");
  char path[32];
  EXPECT_STREQ(BuildSavePath(path, sizeof path, "system.dat"), ".//savedata/system.dat");
  // A path that would not fit is refused whole, never cut off.
  char small[16];
  // Filling the buffer first proves that the refusal itself writes the empty string. The full path
  // has 22 characters plus the terminator, so it fits 32 bytes but not 16.
  std::memset(small, 'x', sizeof small);
  EXPECT_STREQ(BuildSavePath(small, sizeof small, "system.dat"), "");
}

namespace {

// The operations table holds plain functions without an object, so the fake keeps its state in
// static members. Asking makes the window busy and clears the last answer to -1.
struct FakeNotify {
  static inline bool idle = true;
  static inline int answer = -1;
  static inline int asked = 0;
  static inline std::string text;
  static bool IsIdle() { return idle; }
  static int GetAnswer() { return answer; }
  static void AskNo(const char* t) {
    ++asked;
    text = t ? t : "";
    idle = false;
    answer = -1;
  }
};
const NotifyWinOps kFake{FakeNotify::IsIdle, FakeNotify::GetAnswer, FakeNotify::AskNo};

class GameEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfigStateForTest();
    FakeNotify::idle = true;
    FakeNotify::answer = -1;
    FakeNotify::asked = 0;
    SetNotifyWinOpsForTest(&kFake);
  }
  void TearDown() override { ResetConfigStateForTest(); }
};

}  // namespace

TEST_F(GameEnd, ConfirmationAsksOnceAndQuitsOnlyOnYes) {
  struct Case {
    int answer;
    bool quits;
    int declined;
  };
  for (const Case& c : {Case{0, false, 1}, Case{1, true, 0}}) {
    SCOPED_TRACE(c.answer);
    ResetConfigStateForTest();
    // Installed again after the reset, in the same order as in the fixture.
    SetNotifyWinOpsForTest(&kFake);
    FakeNotify::asked = 0;
    EXPECT_TRUE(OpenGameEndConfirm());
    EXPECT_TRUE(OpenGameEndConfirm());
    EXPECT_EQ(FakeNotify::asked, 1) << "one window while the question is open";
    EXPECT_EQ(FakeNotify::text, GetCloseText());
    GameEndConfirmStep();  // still open: nothing happens
    EXPECT_FALSE(IsQuitRequested());
    // Answer and idle state are both in place before the next step, which acts once the window
    // reports idle.
    FakeNotify::answer = c.answer;
    FakeNotify::idle = true;
    GameEndConfirmStep();
    EXPECT_EQ(IsQuitRequested(), c.quits);
    EXPECT_EQ(GameEndConfirmDeclined(), c.declined);
    // Closed now: asking again opens a new window.
    OpenGameEndConfirm();
    EXPECT_EQ(FakeNotify::asked, 2);
  }
}

TEST_F(GameEnd, CloseTextFallsBackToTheBuiltInText) {
  EXPECT_STREQ(GetCloseText(), "End the game? If you did not save\nyour game progress will be lost.");
}
