// Whole-game replays of the checked-in recordings: boot -> logos -> title, and
// title -> MULTI -> a new game in an empty slot -> the MULTI menu.
//
// To record it again after an intended change of the boot flow or of what the
// state hash covers:
//   GAME_UPDATE_RECORDING=1 ctest --test-dir build/release -R ReplayGame
// (the test then records a fresh run into tests/recordings/ before replaying it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/scene.h"
#include "sysmenu/boot_logo.h"
#include "input/input_recording.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/temp_dir.h"
#include "asset/scene_loader_task.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/title_menu.h"
#include "ui/notify_window.h"

namespace {

constexpr double kReplaySeconds = 240.0;

std::string RecordingPath() {
  const char* source = std::getenv("GAME_TEST_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/recordings/boot_to_title.rec";
}

// Boot on the demo data with no input until the title rests, then close.
void RecordBootToTitle(const std::string& path) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  ASSERT_TRUE(game.RecordInput(path));
  ASSERT_EQ(game.Start(), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!(GetCurrentScene() == kSceneTitle && LoadingIconCounter() == 0)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the title was not reached";
    ASSERT_TRUE(game.RunFrames(1));
  }
  ASSERT_EQ(game.Finish(), 0);
}

struct Replayed {
  ReplayReport report;
  int scene_at_end = -1;
  int logo_frame = -1;  // a frame well inside the first (skippable) logo's hold
};

Replayed Replay(const recording::InputRecording& rec, const std::string& name, int32_t start_scene = -1) {
  Replayed out;
  GameHarness game;
  std::string error;
  EXPECT_TRUE(game.UseDemoData(&error)) << error;
  if (start_scene >= 0) game.StartAt(start_scene);
  EXPECT_TRUE(game.ReplayInput(rec, name));
  EXPECT_EQ(game.Start(), 0);
  int first_logo_frame = -1;
  out.report = game.RunReplay(kReplaySeconds, [&](int frame) {
    if (first_logo_frame < 0 && IsLogoPictureVisible() && LogoPictureHeight() == 1024) first_logo_frame = frame;
    out.scene_at_end = GetCurrentScene();
  });
  if (first_logo_frame >= 0) out.logo_frame = first_logo_frame + 30;
  game.Finish();
  return out;
}

}  // namespace

TEST(ReplayGame, BootToTitleReplaysWithTheRecordedHashesTwiceInARow) {
  const std::string path = RecordingPath();
  if (std::getenv("GAME_UPDATE_RECORDING")) RecordBootToTitle(path);
  recording::InputRecording rec;
  ASSERT_TRUE(recording::LoadRecording(path.c_str(), &rec)) << path;
  ASSERT_GT(rec.frames.size(), 100u);
  for (int run = 0; run < 2; ++run) {
    const Replayed r = Replay(rec, path);
    EXPECT_EQ(r.report.firstDifferentFrame, -1) << "run " << run << ": " << r.report.reason;
    EXPECT_EQ(r.report.framesReplayed, static_cast<int>(rec.frames.size())) << "run " << run;
    // The recording ends with the window's close at the resting title.
    EXPECT_EQ(r.scene_at_end, kSceneTitle) << "run " << run;
  }
}

TEST(ReplayGame, OneChangedKeyIsReportedAtTheFirstFrameItChanges) {
  recording::InputRecording rec;
  ASSERT_TRUE(recording::LoadRecording(RecordingPath().c_str(), &rec));
  const Replayed clean = Replay(rec, "unchanged");
  ASSERT_EQ(clean.report.firstDifferentFrame, -1) << clean.report.reason;
  ASSERT_GT(clean.logo_frame, 0) << "the first logo was never shown";
  ASSERT_LT(clean.logo_frame, static_cast<int>(rec.frames.size()));

  // K is cross once the system record's bindings are in: a press in the
  // first logo's hold ends it. The poll at the end of that frame reads it;
  // the next frame's pad layer copies it after the scenes ran, so the logo
  // acts on it, and the state first differs, one frame later still.
  bool changed = false;
  for (recording::Entry& e : rec.frames[static_cast<std::size_t>(clean.logo_frame)].entries)
    if (e.op == recording::EntryOp::KeyboardRead) {
      ASSERT_EQ(e.result, 1);
      e.payload[kKeyK / 8] |= static_cast<uint8_t>(1u << (kKeyK % 8));
      changed = true;
    }
  ASSERT_TRUE(changed) << "frame " << clean.logo_frame << " holds no key read";
  const Replayed edited = Replay(rec, "edited");
  EXPECT_EQ(edited.report.firstDifferentFrame, clean.logo_frame + 2) << edited.report.reason;
  EXPECT_NE(edited.report.reason.find("state hash"), std::string::npos) << edited.report.reason;
}

// ---- title -> MULTI -> new game in an empty slot -> the MULTI menu ----

namespace {

std::string MultiNewGamePath() {
  const char* source = std::getenv("GAME_TEST_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/recordings/title_multi_new_game.rec";
}

bool NotifyOpen(int kind) {
  const NotifyWinView v = NotifyWinGetView();
  return v.kind == kind && v.state == 3;
}

// From the title on the demo data: the add-on announcements answered by key,
// MULTI chosen, a new game started in the empty first slot, until the MULTI
// menu waits; then the window's close.
void RecordMultiNewGame(const std::string& path) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  ASSERT_TRUE(game.RecordInput(path));
  ASSERT_EQ(game.Start(), 0);
  // A key held for two passes and let go for two, as a player taps it.
  auto tap = [&](int key) {
    in->SetKey(key, true);
    ASSERT_TRUE(game.RunFrames(2));
    in->SetKey(key, false);
    ASSERT_TRUE(game.RunFrames(2));
  };
  auto wait = [&](const char* what, const std::function<bool()>& done) {
    ASSERT_TRUE(game.RunUntil(what, done, {}, 120));
  };
  for (;;) {
    ASSERT_NO_FATAL_FAILURE(wait("a message or the title menu", [] {
      return NotifyOpen(kNotifyMessage) || GetTitleMenu()->GetState() == TitleMenu::kMain;
    }));
    if (!NotifyOpen(kNotifyMessage)) break;
    ASSERT_NO_FATAL_FAILURE(tap(kKeyEnter));
  }
  ASSERT_NO_FATAL_FAILURE(tap(kKeyDown));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_NO_FATAL_FAILURE(
      wait("the slot list", [] { return GetSaveLoadScreen()->GetState() == SaveLoadScreen::kList; }));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_NO_FATAL_FAILURE(wait("the new-game question", [] { return NotifyOpen(kNotifyYesNo); }));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyRight));
  ASSERT_NO_FATAL_FAILURE(tap(kKeyK));
  ASSERT_NO_FATAL_FAILURE(wait("the MULTI menu", [] { return GetTitleMenu()->GetState() == TitleMenu::kMulti; }));
  ASSERT_TRUE(game.RunFrames(30));
  ASSERT_EQ(game.Finish(), 0);
}

}  // namespace

// Twice in one process: what a run leaves behind (the title's cursors) must
// not lead the next run another way.
TEST(ReplayGame, TitleMultiNewGameReplaysWithTheRecordedHashesTwiceInARow) {
  const std::string path = MultiNewGamePath();
  if (std::getenv("GAME_UPDATE_RECORDING")) {
    ASSERT_NO_FATAL_FAILURE(RecordMultiNewGame(path));
  }
  recording::InputRecording rec;
  ASSERT_TRUE(recording::LoadRecording(path.c_str(), &rec)) << path;
  for (int run = 0; run < 2; ++run) {
    const Replayed r = Replay(rec, path, kSceneTitle);
    EXPECT_EQ(r.report.firstDifferentFrame, -1) << "run " << run << ": " << r.report.reason;
    EXPECT_EQ(r.report.framesReplayed, static_cast<int>(rec.frames.size())) << "run " << run;
  }
}
