// The boot on the demo data with each kind of system file the player can have:
// none (a fresh one is written from the defaults, the variable defaults of the
// FLAG table included), one holding the player's own settings (loaded and put
// into effect: volumes and key bindings), and a damaged one (the player is
// told until answering, the game runs on the defaults, and the file is kept
// under another name while a fresh one takes its place).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "asset/load_queue.h"
#include "base/log.h"
#include "core/file_table.h"
#include "core/scene.h"
#include "core/task.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/key_bindings.h"
#include "flow/save_files.h"
#include "gamedata/system_record.h"
#include "input/keyconfig.h"
#include "lib/gamedata_tables.h"
#include "lib/save_image_writer.h"
#include "platform/input/scripted_input.h"
#include "sound/sound_engine.h"
#include "flow/addon_notice.h"
#include "platform/input/key_codes.h"
#include "support/game_harness.h"
#include "support/title_notice.h"
#include "sysmenu/title_scene.h"
#include "ui/notify_window.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const char* SourceDir() { return std::getenv("GAME_TEST_SOURCE_DIR"); }

std::string SystemFilePath(const GameHarness& game) {
  char name[64] = {};
  GetSaveFileName(kSystemFileIndex, name, sizeof name);
  return game.work_dir() + "/savedata/" + name;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A system file as the game writes it, holding the current system area.
Bytes SystemFileImage() {
  const auto* area = reinterpret_cast<const std::uint8_t*>(GetSystemArea());
  return BuildSaveImage(kSaveTitle, "", Bytes(area, area + kSystemAreaSize), {2024, 5, 6, 7, 8, 9});
}

// The demo FLAG table, installed while the test prepares a system record
// before the game runs (the game installs its own copy at boot).
class DemoVarTable {
 public:
  DemoVarTable() {
    std::vector<GameDataBlock> tables, texts;
    std::string error;
    ok_ = BuildGameDataBlocks(std::string(SourceDir()) + "/data_src/game", &tables, &texts, &error);
    for (auto& b : tables)
      if (b.name == "FLAG") flag_ = std::move(b.data);
    ok_ = ok_ && !flag_.empty();
    if (ok_) InstallGameVarTable(flag_.data(), static_cast<int>(flag_.size()));
  }
  ~DemoVarTable() { UninstallGameVarTable(); }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  Bytes flag_;
};

// Counts the errors logged while the game runs, but for the ones `expected`
// names (the start of the message).
struct ErrorCount {
  explicit ErrorCount(std::vector<std::string> expected = {}) : expected(std::move(expected)) {
    LogSetHook(&Hook, this);
  }
  ~ErrorCount() { LogSetHook(nullptr, nullptr); }
  static void Hook(LogLevel level, const char* tag, const char* message, void* user) {
    auto* self = static_cast<ErrorCount*>(user);
    if (level == LogLevel::Warn) self->warnings += std::string(message) + "\n";
    if (level != LogLevel::Error) return;
    const std::string text = message;
    // The shell presents the game target from the first frame, while the
    // boot is still building the shader bank; such a present is skipped with
    // an error. Once the boot resources are in, every draw must succeed.
    if (std::string(tag) == "draw2d" && !IsBootLoaded()) return;
    for (const std::string& e : self->expected)
      if (text.find(e) != std::string::npos) {
        ++self->expected_seen;
        return;
      }
    ++self->errors;
    self->last = text;
  }
  std::vector<std::string> expected;
  int expected_seen = 0;
  int errors = 0;
  std::string last;
  std::string warnings;
};

// Starts the game on the demo data (the save folder is left as the test
// prepared it). The boot reads and writes the system file; the title follows
// it directly, without the logos and the opening movie.
::testing::AssertionResult StartOnDemoData(GameHarness& game) {
  std::string error;
  if (!game.UseDemoData(&error)) return ::testing::AssertionFailure() << error;
  game.StartAt(kSceneTitle);
  if (game.Start() != 0) return ::testing::AssertionFailure() << "the game did not start";
  return ::testing::AssertionSuccess();
}

// Runs main-loop passes until the game rests at the title with the load queue
// idle, for at most `bound` of wall-clock time.
::testing::AssertionResult RunToTheTitle(GameHarness& game, std::chrono::seconds bound = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!(GetCurrentScene() == kSceneTitle && LoaderIdle())) {
    if (std::chrono::steady_clock::now() > deadline)
      return ::testing::AssertionFailure()
             << "the title was not reached within " << bound.count() << " s (scene " << GetCurrentScene() << ")";
    if (!game.RunFrames(1)) return ::testing::AssertionFailure() << "the game quit before the title";
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::int32_t> ActionKeys(int row) {
  std::int32_t keys[kKeysPerAction] = {-1, -1, -1, -1};
  GetActionKeys(row, keys);
  return std::vector<std::int32_t>(keys, keys + kKeysPerAction);
}

// The system bank as the file holds it.
const std::uint8_t* FileSystemBank(const Bytes& file) {
  return file.data() + kSaveImageHeaderBlock + offsetof(SystemRecord, systemBank);
}

bool BitInBank(const std::uint8_t* bank, const char* name) {
  const GameVarDef* def = FindGameVarDef(name);
  return def && def->kind == kGameVarBit && ((bank[def->slot >> 3] >> (def->slot & 7)) & 1) != 0;
}

TEST(SystemFileGame, AFreshFileStoresTheVariableDefaults) {
  ScopedScriptedInput in;
  GameHarness game;
  ErrorCount log;
  ASSERT_TRUE(StartOnDemoData(game));
  ASSERT_TRUE(RunToTheTitle(game));

  // The variables of the banks the boot clears hold their table defaults.
  EXPECT_EQ(GetGameVar("AdvWindowMode"), 1);     // bank 0
  EXPECT_EQ(GetGameVar("TutorialHints"), 1);     // bank 2, the system file's
  EXPECT_EQ(GetGameVar("MenuRepeatDelay"), 12);  // bank 3
  EXPECT_EQ(GetGameVar("BootCount"), 0);

  const Bytes file = ReadBytes(SystemFilePath(game));
  ASSERT_EQ(file.size(), static_cast<size_t>(kSaveImageHeaderBlock + kSystemAreaSize));
  EXPECT_TRUE(BitInBank(FileSystemBank(file), "TutorialHints"));
  EXPECT_EQ(std::memcmp(FileSystemBank(file), GetSystemRecord()->systemBank, kGameVarBankBytes), 0);
  EXPECT_EQ(log.errors, 0) << log.last;
  EXPECT_EQ(game.Finish(), 0);
}

TEST(SystemFileGame, APlayersFileIsLoadedAndItsSettingsPutIntoEffect) {
  ASSERT_NE(SourceDir(), nullptr);
  ScopedScriptedInput in;
  GameHarness game;
  // The player turned the music down, bound the action of engine row 10 to Z
  // (and X in the second set) and turned the tutorial hints off.
  Bytes saved;
  {
    DemoVarTable vars;
    ASSERT_TRUE(vars.ok());
    ResetSystemArea();
    SetBgmVolumeSetting(40);
    SetBinding(RowAction(10), 0, 44, kBindKeyboard);
    SetBinding(RowAction(10), 1, 45, kBindKeyboard);
    SetGameVar("TutorialHints", 0);
    saved = SystemFileImage();
    ResetSystemArea();
  }
  WriteBytes(SystemFilePath(game), saved);
  ErrorCount log;
  ASSERT_TRUE(StartOnDemoData(game));
  ASSERT_TRUE(RunToTheTitle(game));

  EXPECT_FALSE(IsSystemFileKept());
  EXPECT_EQ(GetBgmVolumeSetting(), 40);
  EXPECT_EQ(GetGameVar("TutorialHints"), 0);
  // In effect: the music category plays at the saved rate and the engine's
  // key table holds the saved keys instead of the defaults (K, nothing),
  // with the menus' Enter and Space after them.
  EXPECT_FLOAT_EQ(GetCategoryVolume(3), 0.4f);
  EXPECT_EQ(ActionKeys(10), (std::vector<std::int32_t>{44, 45, 28, 57}));
  // A file that loads is not written again at boot.
  EXPECT_EQ(ReadBytes(SystemFilePath(game)), saved);
  EXPECT_EQ(log.errors, 0) << log.last;
  EXPECT_EQ(game.Finish(), 0);
}

TEST(SystemFileGame, ADamagedFileIsToldUntilAnsweredThenSetAsideAndReplaced) {
  ASSERT_NE(SourceDir(), nullptr);
  ScopedScriptedInput in;
  GameHarness game;
  // A file with the player's settings whose record no longer carries the
  // format number.
  ResetSystemArea();
  SetBgmVolumeSetting(40);
  SetBinding(RowAction(10), 0, 44, kBindKeyboard);
  Bytes damaged = SystemFileImage();
  const std::int32_t foreign = -5;
  std::memcpy(damaged.data() + kSaveImageHeaderBlock, &foreign, sizeof foreign);
  ResetSystemArea();
  const std::string path = SystemFilePath(game);
  WriteBytes(path, damaged);

  ErrorCount log({"system record: format number", "the file is kept"});
  ASSERT_TRUE(StartOnDemoData(game));
  // The one-button message stays through the logos, the movie and the
  // title's wait on the add-on check, whatever time passes without input.
  auto message_up = [] {
    const NotifyWinView view = NotifyWinGetView();
    return view.state != 0 && view.kind == kNotifyMessage;
  };
  bool shown = false, lost = false;
  ASSERT_TRUE(game.RunUntil(
      "the title waiting on the add-on check",
      [] { return GetCurrentScene() == kSceneTitle && GetTitleSceneStep() == kTitleStepAddOnsDone && LoaderIdle(); },
      [&](int) {
        shown = shown || message_up();
        lost = lost || (shown && !message_up());
      }));
  ASSERT_TRUE(shown) << "the player was not told";
  const auto watch_until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < watch_until && !lost) {
    ASSERT_TRUE(game.RunFrames(1));
    lost = !message_up();
  }
  EXPECT_FALSE(lost) << "the message went without an answer";
  EXPECT_FALSE(IsAddOnNoticeDone());

  // Answered: the add-on check runs and the title comes up.
  in->SetKey(kKeyK, true);
  ASSERT_TRUE(game.RunUntil("the message answered", [] { return NotifyWinIsIdle(); }));
  in->SetKey(kKeyK, false);
  ASSERT_TRUE(RunPastAddOnNotice(game));

  // The damaged bytes are kept beside their place, and a fresh file holding
  // this run's settings took it: the defaults, with the music turned down.
  EXPECT_FALSE(IsSystemFileKept());
  EXPECT_EQ(ReadBytes(path + ".damaged"), damaged);
  EXPECT_EQ(GetBgmVolumeSetting(), 100);
  EXPECT_FLOAT_EQ(GetCategoryVolume(3), 1.0f);
  EXPECT_EQ(ActionKeys(10)[0], 37);
  EXPECT_EQ(GetGameVar("TutorialHints"), 1);
  const Bytes fresh = ReadBytes(path);
  ASSERT_EQ(fresh.size(), static_cast<size_t>(kSaveImageHeaderBlock + kSystemAreaSize));
  std::int32_t format = 0;
  std::memcpy(&format, fresh.data() + kSaveImageHeaderBlock, sizeof format);
  EXPECT_EQ(format, kGameRecordFormat);
  EXPECT_EQ(std::memcmp(FileSystemBank(fresh), GetSystemRecord()->systemBank, kGameVarBankBytes), 0);
  EXPECT_EQ(log.expected_seen, 2);
  EXPECT_EQ(log.errors, 0) << log.last;
  EXPECT_EQ(game.Finish(), 0);
}

}  // namespace
