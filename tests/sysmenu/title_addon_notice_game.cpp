// The title's add-on notice on the demo data: "DLC_CHECK" while the add-ons
// mount, then the demo add-on's notice; the announcement is saved with the
// system file, so a second start with that file announces nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asset/load_queue.h"
#include "core/name_hash.h"
#include "core/scene.h"
#include "flow/addon_notice.h"
#include "flow/save_files.h"
#include "flow/save_requests.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "lib/font_asset.h"
#include "platform/input/scripted_input.h"
#include "support/game_harness.h"
#include "ui/notify_window.h"

namespace fs = std::filesystem;

namespace {

// The demo add-on's notice as the game holds it, in Shift-JIS.
const std::string kDemoNotice = tools::Utf8ToCp932("デモの追加コンテンツが追加されました。");

struct TitleRun {
  std::vector<std::string> texts;  // the notify window's texts, in order
  bool sawCheckText = false;
  std::vector<char> systemFile;
};

// Starts the game on the demo data (with `systemFile` as its save, when not
// empty), waits until the title has run its add-on notice and saved what it
// announced, then closes it.
void RunToTitle(const std::vector<char>& systemFile, TitleRun* run) {
  ScopedScriptedInput in;
  GameHarness game;
  std::string error;
  ASSERT_TRUE(game.UseDemoData(&error)) << error;
  game.StartAt(kSceneTitle);
  char name[32];
  ASSERT_TRUE(GetSaveFileName(kSystemFileIndex, name, sizeof name));
  const fs::path sys = fs::path(game.work_dir()) / "savedata" / name;
  if (!systemFile.empty()) {
    fs::create_directories(sys.parent_path());
    std::ofstream(sys, std::ios::binary).write(systemFile.data(), static_cast<std::streamsize>(systemFile.size()));
  }
  ASSERT_EQ(game.Start(), 0);
  std::string last = NotifyWinLastText();
  // The player taps the pad's A (cross) all the while, which closes each
  // one-button announcement.
  bool down = false;
  auto watch = [&](int) {
    down = !down;
    PadDeviceState pad;
    pad.buttons = down ? kPadA : 0;
    in->ConnectPad(pad);
    if (last != NotifyWinLastText()) {
      last = NotifyWinLastText();
      run->texts.push_back(last);
      const char* check = GetMenuText("DLC_CHECK", 0);
      if (check && last == check) run->sawCheckText = true;
    }
  };
  // The title compares the announced list in the frame after the notice is
  // done; from then on an idle watch means the save (if any) is over.
  int framesDone = 0;
  ASSERT_TRUE(game.RunUntil(
      "the title's add-on notice over and its save written",
      [&] {
        framesDone = GetCurrentScene() == kSceneTitle && IsAddOnNoticeDone() ? framesDone + 1 : 0;
        return framesDone > 3 && IsSysSaveWatchIdle() && LoaderIdle();
      },
      watch));
  game.RunFrames(5, watch);
  EXPECT_EQ(game.Finish(), 0);
  std::ifstream in_file(sys, std::ios::binary);
  run->systemFile.assign(std::istreambuf_iterator<char>(in_file), std::istreambuf_iterator<char>());
}

int32_t AnnouncedCount(const std::vector<char>& file) {
  const std::size_t at = kSaveImageHeaderBlock + offsetof(SystemRecord, announcedCount);
  int32_t n = -1;
  if (file.size() >= at + 4) std::memcpy(&n, file.data() + at, 4);
  return n;
}

TEST(TitleAddOnNotice, AnnouncesTheDemoAddOnAtTheFirstStartOnly) {
  TitleRun first;
  RunToTitle({}, &first);
  EXPECT_TRUE(first.sawCheckText);
  EXPECT_NE(std::find(first.texts.begin(), first.texts.end(), kDemoNotice), first.texts.end());
  ASSERT_FALSE(first.systemFile.empty());
  EXPECT_EQ(AnnouncedCount(first.systemFile), 1);

  TitleRun second;
  RunToTitle(first.systemFile, &second);
  EXPECT_TRUE(second.sawCheckText);
  EXPECT_EQ(std::find(second.texts.begin(), second.texts.end(), kDemoNotice), second.texts.end());
  EXPECT_EQ(AnnouncedCount(second.systemFile), 1);
}

}  // namespace
