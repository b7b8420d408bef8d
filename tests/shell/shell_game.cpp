// Whole-game runs of the shell: start-up, main-loop passes, the quit paths,
// window messages, the modal text input and the single-instance check.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "cmain.h"
#include "core/task.h"
#include "core/config.h"
#include "core/heap.h"
#include "cwindow.h"
#include "platform/window/event_inject.h"
#include "platform/window/instance_lock.h"
#include "platform/window/text_input_dialog.h"
#include "platform/window/window.h"
#include "support/game_harness.h"
#include "system/csystem.h"

TEST(ShellGame, CloseRequestEndsTheLoopOnePassLaterAndShutsDownCleanly) {
  GameHarness game;
  ASSERT_EQ(game.Start(), 0);
  EXPECT_TRUE(IsFrameDrawEnabled());
  EXPECT_EQ(GetAppModeFlag(), 2);
  EXPECT_TRUE(game.RunFrames(5));
  ASSERT_NE(GetRootTask(), nullptr);
  EXPECT_EQ(GetRootTask()->GetFrameCount(), 5);
  // Pass 6 pumps the close message (the quit is requested, the pass still
  // runs); pass 7 sees the request, disables drawing and is the last: it
  // still presents but runs no task.
  game.Close();
  EXPECT_TRUE(game.RunFrames(1));
  EXPECT_TRUE(IsQuitRequested());
  EXPECT_EQ(GetRootTask()->GetFrameCount(), 6);
  EXPECT_FALSE(game.RunFrames(10));
  EXPECT_EQ(GetRootTask()->GetFrameCount(), 6);
  EXPECT_EQ(game.frames_run(), 7);
  EXPECT_EQ(GetMainLoopPassCount(), 7u);
  EXPECT_FALSE(IsFrameDrawEnabled());
  EXPECT_EQ(game.Finish(), 0);
  EXPECT_TRUE(game.message_boxes().empty());
  // The settings file holds valid values after every start, and the online
  // profile the first start made (its user id is random).
  const std::string config = game.ReadFile("config.ini");
  EXPECT_TRUE(std::regex_match(
      config, std::regex("\\[screen_param\\]\r\nscreen_size=5\r\nscreen_type=0\r\n"
                         "\\[online\\]\r\nuser_id=[0-9a-f]{16}\r\n"
                         "persona_name=Player\r\nbackend=loopback\r\nlan_search_hosts=127\\.0\\.0\\.1\r\n"
                         "lan_bind=0\\.0\\.0\\.0\r\n")))
      << config;
}

TEST(ShellGame, EveryQuitPathEndsTheProgramWithExitCodeZero) {
  struct Case {
    const char* name;
    void (*trigger)();
  };
  const Case cases[] = {
      {"window close", [] { PlatformInjectWindowEvent(InjectedWindowEvent::Close); }},
      {"session end", [] { PlatformInjectWindowEvent(InjectedWindowEvent::SessionEnd); }},
      // A failed device reset posts the quit message: it must end the program,
      // not just the message pump.
      {"posted quit message", [] { PlatformPostQuitMessage(0); }},
      {"game-end scene", [] { RequestGameEnd(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameHarness game;
    ASSERT_EQ(game.Start(), 0);
    game.RunFrames(3);
    c.trigger();
    EXPECT_FALSE(game.RunFrames(5));
    EXPECT_LE(game.frames_run(), 5);
    EXPECT_EQ(game.Finish(), 0);
  }
}

TEST(ShellGame, AStopSignalWhileThePassesRunEndsTheGameInOrder) {
  for (int sig : {SIGTERM, SIGALRM}) {
    SCOPED_TRACE(sig);
    GameHarness game;
    ASSERT_EQ(game.Start(), 0);
    game.RunFrames(3);
    bool raised = false;
    EXPECT_TRUE(game.RunUntilLoopEnds(
        "the game ends on the signal",
        [&](int) {
          if (!raised) raise(sig);
          raised = true;
        },
        60.0));
    EXPECT_EQ(game.Finish(), 0);
  }
}

// Outside the passes nothing would look at the game's quit request: a test
// hung there must still end on a stop signal.
TEST(ShellGameDeathTest, AStopSignalOutsideTheLoopEndsTheTestProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGTERM, SIGALRM}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          GameHarness game;
          if (game.Start() != 0) std::_Exit(2);
          game.RunFrames(2);
          raise(sig);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(sig), "outside the game loop");
  }
}

TEST(ShellGame, WindowFollowsTheConfiguredSizeAndScreenType) {
  struct Case {
    const char* ini;
    int type;
    const char* written;
  };
  const Case cases[] = {
      {"[screen_param]\nscreen_size=12\nscreen_type=-4\n", 0, "screen_size=9\r\nscreen_type=0"},
      {"[screen_param]\nscreen_size=0\nscreen_type=1\n", 1, "screen_size=0\r\nscreen_type=1"},
      {"[screen_param]\nscreen_size=3\nscreen_type=9\n", 2, "screen_size=3\r\nscreen_type=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    GameHarness game;
    game.WriteConfig(c.ini);
    ASSERT_EQ(game.Start(), 0);
    int desktop_w = 0, desktop_h = 0;
    ASSERT_TRUE(PlatformGetDesktopSize(&desktop_w, &desktop_h));
    int w = 0, h = 0;
    PlatformGetClientSize(&w, &h);
    // Full screen takes the probed display mode, borderless the desktop size.
    const int expected_w = c.type == 0 ? 1920 : c.type == 1 ? GetProbedWidth() : desktop_w;
    const int expected_h = c.type == 0 ? 1080 : c.type == 1 ? GetProbedHeight() : desktop_h;
    EXPECT_EQ(w, expected_w);
    EXPECT_EQ(h, expected_h);
    EXPECT_EQ(GetClientWidth(), expected_w);
    EXPECT_EQ(IsPresentFullScreen(), c.type == 1);
    const bool sixteen_by_nine = desktop_h * 16 == desktop_w * 9;
    EXPECT_EQ(GetScreenFitFlag(), c.type != 0 && !sixteen_by_nine);
    game.RunFrames(3);
    EXPECT_NE(game.ReadFile("config.ini").find(c.written), std::string::npos);
    EXPECT_EQ(game.Finish(), 0);
  }
}

TEST(ShellGame, SecondInstanceShowsTheMessageAndExitsWithOne) {
  GameHarness game;
  // Another copy holds the lock.
  const int other = open(InstanceLockPath(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(game.Start(), 1);
  ASSERT_EQ(game.message_boxes().size(), 1u);
  EXPECT_EQ(game.message_boxes()[0].text, "Application is running");
  EXPECT_EQ(game.message_boxes()[0].caption, "Vusle + Palorina");
  EXPECT_FALSE(PlatformHasMainWindow());
  close(other);
  // Once the other copy is gone the game starts.
  EXPECT_EQ(game.Start(), 0);
  EXPECT_TRUE(InstanceLockHeld());
  EXPECT_EQ(game.Finish(), 0);
  EXPECT_FALSE(InstanceLockHeld());
}

TEST(ShellGame, FocusLossAppliesTwoPassesLaterAndRegainAtOnce) {
  GameHarness game;
  ASSERT_EQ(game.Start(), 0);
  game.RunFrames(2);
  for (auto lose : {&GameHarness::LoseFocus, &GameHarness::Minimize}) {
    (game.*lose)();
    game.RunFrames(1);  // the message arrives; the loss starts counting
    EXPECT_EQ(IsAppInactive(), 0);
    game.RunFrames(1);  // applied at the end of the next pass
    EXPECT_EQ(IsAppInactive(), 1);
    game.GainFocus();
    game.RunFrames(1);
    EXPECT_EQ(IsAppInactive(), 0);
  }
  // A loss and a regain within one pass never apply.
  game.LoseFocus();
  game.GainFocus();
  game.RunFrames(3);
  EXPECT_EQ(IsAppInactive(), 0);
  EXPECT_EQ(game.Finish(), 0);
}

TEST(ShellGame, DisplayModeChangeResizesTheWindowAndPausesDrawing) {
  GameHarness game;
  ASSERT_EQ(game.Start(), 0);
  game.RunFrames(1);
  DisplayModeRequest request{};
  request.width = 800;
  request.height = 450;
  request.screen_type = kScreenTypeWindow;
  DisplayModeRequest earlier = request;
  earlier.width = 640;
  earlier.height = 360;
  // The later of two requests in one frame is the one applied.
  ASSERT_TRUE(RequestDisplayModeChange(earlier));
  ASSERT_TRUE(RequestDisplayModeChange(request));
  ASSERT_NE(GetRootTask(), nullptr);
  std::vector<int> states, draw, task_frames;
  for (int i = 0; i < 6; ++i) {
    const int before = GetRootTask()->GetFrameCount();
    game.RunFrames(1);
    states.push_back(GetDisplayModeChangeState());
    draw.push_back(IsFrameDrawEnabled());
    task_frames.push_back(GetRootTask()->GetFrameCount() - before);
  }
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 0, 0, 0}));
  EXPECT_EQ(draw, (std::vector<int>{0, 0, 0, 1, 1, 1}));
  // No task runs while the change is under way (the pass that queues it
  // still runs its frame).
  EXPECT_EQ(task_frames, (std::vector<int>{1, 0, 0, 0, 1, 1}));
  int w = 0, h = 0;
  PlatformGetClientSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 450);
  // The machine dropped the focus for the reset and gave it back.
  EXPECT_EQ(IsAppInactive(), 0);
  EXPECT_EQ(game.Finish(), 0);
}

TEST(ShellGame, NoDeviceEndsStartUpWithOneAndNoMessage) {
  GameHarness game;
  SetDeviceCreateForTest([](const gfx::DeviceDesc&, gfx::Result*) { return std::unique_ptr<gfx::Device>(); });
  EXPECT_EQ(game.Start(), 1);
  SetDeviceCreateForTest(nullptr);
  EXPECT_TRUE(game.message_boxes().empty());
  EXPECT_FALSE(PlatformHasMainWindow());
  EXPECT_FALSE(InstanceLockHeld());
  // The settings were read and written before the window existed.
  EXPECT_NE(game.ReadFile("config.ini").find("screen_size=5"), std::string::npos);
  // Nothing is left behind: the next start works.
  EXPECT_EQ(game.Start(), 0);
  EXPECT_TRUE(game.RunFrames(2));
  EXPECT_EQ(game.Finish(), 0);
}

TEST(ShellGame, HeapThatCannotBeReservedEndsStartUpWithTheErrorBoxAndOne) {
  GameHarness game;
  FailHeapReserveForTest(true);
  const int code = game.Start();
  FailHeapReserveForTest(false);
  EXPECT_EQ(code, 1);
  ASSERT_EQ(game.message_boxes().size(), 1u);
  EXPECT_EQ(game.message_boxes()[0].caption, "GameError");
  EXPECT_NE(game.message_boxes()[0].text.find("memory"), std::string::npos) << game.message_boxes()[0].text;
  EXPECT_FALSE(CMemory::HeapReady());
  EXPECT_FALSE(PlatformHasMainWindow());
  EXPECT_FALSE(InstanceLockHeld());
  // Nothing is left behind: the next start works.
  EXPECT_EQ(game.Start(), 0);
  EXPECT_TRUE(game.RunFrames(2));
  EXPECT_EQ(game.Finish(), 0);
}

namespace {

struct DialogScript {
  const char* text;
  bool cancel;
  int turns = 0;
};

void TypeIntoDialog(void* user) {
  auto* script = static_cast<DialogScript*>(user);
  if (script->turns++ != 1) return;  // the dialog has drawn itself once
  PlatformInjectText(script->text);
  PlatformInjectKey(script->cancel ? InjectedKey::Escape : InjectedKey::Enter);
}

}  // namespace

TEST(ShellGame, TextInputDialogHandsBackTheTypedDigitsOrZeros) {
  struct Case {
    DialogScript script;
    const char expected[9];
  };
  const Case cases[] = {
      {{"12a3", false}, {'1', '2', '3', 0, 0, 0, 0, 0, 0}},
      {{"987654321", false}, {'9', '8', '7', '6', '5', '4', '3', '2', 0}},
      {{"42", true}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  GameHarness game;
  ASSERT_EQ(game.Start(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script.text);
    DialogScript script = c.script;
    char destination[10];
    std::memset(destination, 0x55, sizeof destination);
    PlatformSetDialogIdleHook(TypeIntoDialog, &script);
    ASSERT_TRUE(RequestTextInput(destination));
    game.RunFrames(1);  // the dialog runs modally inside this pass
    PlatformSetDialogIdleHook(nullptr, nullptr);
    EXPECT_FALSE(IsTextInputRequested());
    EXPECT_EQ(std::memcmp(destination, c.expected, 9), 0);
    EXPECT_EQ(destination[9], 0x55) << "wrote past the 9 bytes";
  }
  EXPECT_EQ(game.Finish(), 0);
}
