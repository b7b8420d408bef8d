#pragma once
// Recorded players' roads from the title on the demo data, drawn on OpenGL at
// 640 by 360: a recording holds only input, so the recorder answers the
// title's messages with keys; a replay loads the recording (recorded again
// first under GAME_UPDATE_RECORDING) and starts the game it was made on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "input/input_recording.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "support/story_menu_script.h"
#include "sysmenu/title_menu.h"
#include "ui/notify_window.h"

// The checked-in recording `name` under tests/recordings.
inline std::string TestRecordingPath(const char* name) {
  const char* source = std::getenv("GAME_TEST_SOURCE_DIR");
  return std::string(source ? source : ".") + "/tests/recordings/" + name;
}

// A notify window of `kind` stands open for an answer.
inline bool NotifyOpen(int kind) {
  const NotifyWinView v = NotifyWinGetView();
  return v.kind == kind && v.state == 3;
}

// Recording: the game started at the title (with `demoSave` the demo story in
// the first slot), its messages answered with keys until the title menu waits.
inline void StartRecordingToTitleMenu(GameHarness& game, ScriptedInput& in, const std::string& path, bool demoSave) {
  ASSERT_TRUE(PrepareDemoGameAtTitle(game, demoSave));
  ASSERT_TRUE(game.RecordInput(path));
  ASSERT_EQ(game.Start(), 0);
  ASSERT_TRUE(AnswerTitleMessages(game, in));
}

// The recording at `path` (made again first by `record` under
// GAME_UPDATE_RECORDING) loaded into `rec` and replayed by `game` from the
// title.
inline void StartTitleReplay(GameHarness& game, const std::string& path, bool demoSave,
                             void (*record)(const std::string&), recording::InputRecording* rec) {
  if (std::getenv("GAME_UPDATE_RECORDING")) {
    ASSERT_NO_FATAL_FAILURE(record(path));
  }
  ASSERT_TRUE(recording::LoadRecording(path.c_str(), rec)) << path;
  ASSERT_TRUE(PrepareDemoGameAtTitle(game, demoSave));
  ASSERT_TRUE(game.ReplayInput(*rec, path));
  ASSERT_EQ(game.Start(), 0);
}
