// The demo data as the builder wrote it from the repository's sources, read back
// through the game's own path: name tables from "/Fnames/", the boot group and the
// script tables through the load queue, the add-on through the mount task.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "flow/addon_mount.h"
#include "asset/asset_directory.h"
#include "flow/asset_groups.h"
#include "gamedata/equip_tables.h"
#include "gamedata/text_tables.h"
#include "lib/font_asset.h"
#include "asset/cat_archive.h"
#include "asset/cat_format.h"
#include "asset/csv_table.h"
#include "asset/load_queue.h"
#include "asset_test_util.h"
#include "core/task.h"
#include "support/demo_data.h"

namespace {

// Bounded by the wall clock, not by a count of polls: under the race detector on a
// busy machine a load takes many times longer than on an idle one.
constexpr auto kWaitBound = std::chrono::seconds(120);

bool WaitIdle() {
  const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
  while (!LoaderIdle() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return LoaderIdle();
}

class DemoDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(LinkDemoData(dir.path(), &error)) << error;
    ASSERT_EQ(getcwd(old_, sizeof old_), old_);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    StartLoadThread();
    BootAssetsInit();
    SceneAssetsInit();
  }
  void TearDown() override {
    ReleaseAdvGroups();
    SceneAssetsRelease();
    BootAssetsRelease();
    // The boot areas keep heaps sized to the cats first loaded into them.
    for (const char* area : {"BOOTSTRAP", "GAME_TEXT"}) GetMemoryAreaManager().DestroyArea(area);
    StopLoadThread();
    TaskPoolReset();
    ClearAddOnNotices();
    if (chdir(old_) != 0) ADD_FAILURE();
  }
  ScratchDir dir;
  char old_[512] = {};
};

TEST_F(DemoDataTest, BootGroupScriptTablesAndAddOnLoad) {
  ErrorProbe probe;
  FolderListRun(".//data/Fnames/");
  ASSERT_GE(FolderListCount(), 2);
  for (int i = 0; i < FolderListCount(); ++i)
    ASSERT_TRUE(QueueLoadRequest(kLoadNameTable, const_cast<char*>(FolderListPath(i)), nullptr, nullptr, nullptr));
  ASSERT_TRUE(WaitIdle());
  BootAssetsLoad();
  ASSERT_TRUE(LoadScriptCsv());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LoaderFailureCount(), 0);
  EXPECT_EQ(probe.errors(), 0) << probe.last();

  ASSERT_TRUE(CatIsLoaded(GetBootCat()));
  EXPECT_EQ(GameStatusRecordCountA(), 4);
  EXPECT_EQ(FindGameStatusRecord(102)->words[0], 2);
  EXPECT_NE(CatFindParamData(GetBootCat(), "FLAG", 0, nullptr), nullptr);
  ASSERT_TRUE(CatIsLoaded(GetGameTextCat()));
  EXPECT_NE(CatFindParamData(GetGameTextCat(), "SYSTEM", 0, nullptr), nullptr);

  // The script tables: 42 text entries in cat order, the keyword table first.
  ASSERT_EQ(CatFindFile(GetScriptCsvCat(), kCatTextFiles, nullptr), 42);
  std::int32_t size = 0;
  const char* csv = static_cast<const char*>(CatGetFile(GetScriptCsvCat(), 0, kCatTextFiles, &size, nullptr));
  ASSERT_NE(csv, nullptr);
  CCsvTable table;
  ASSERT_TRUE(table.Parse(csv, size));
  EXPECT_EQ(table.Columns(), 3);
  int rows[2];
  ASSERT_EQ(table.FindRowsStr(rows, 2, 0, "GAME"), 1);
  EXPECT_EQ(rows[0], 5);
  ASSERT_EQ(table.FindRowsStr(rows, 2, 0, "JUMP"), 1);
  EXPECT_EQ(rows[0], 5 + 47);  // the command block names codes 0-46
  const CsvCell begin = table.GetCell(1, 0);
  EXPECT_EQ(std::string(begin.text, begin.length), "\x8A\x4A\x8E\x6E");  // the block opener, in Shift-JIS

  const int texts = GetTextCount(kTextBuki);
  const int costumes = GetEquipRecordCount(kEquipCostumes);
  CTask* root = CreateRootTask(nullptr);
  CTask* mount = StartTask(root, AddOnMount, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
  while (root->GetChildSignal() == 0 && std::chrono::steady_clock::now() < deadline) {
    AddOnMount(mount);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_EQ(root->GetChildSignal(), 1);
  const AssetDirEntry* addText = AssetGroupEntryByName("DLCADDTEXT", 0);
  ASSERT_NE(addText, nullptr);
  EXPECT_STREQ(addText->addOnFolder, "ACTIONPALORINA00");
  EXPECT_EQ(GetTextCount(kTextBuki), texts + 1);
  const char* addOnName = GameTextFind(kTextBuki, "ADDON00_NAME", 0);
  EXPECT_EQ(std::string(addOnName ? addOnName : ""), tools::Utf8ToCp932("デモ追加コンテンツ"));
  EXPECT_NE(NextUnseenAddOnNotice(), nullptr);
  // The add-on's costume joins the costume table after the game's own, owned by its character.
  const NameKey added = NameHash("n00Cos09_00");
  EXPECT_EQ(GetEquipRecordCount(kEquipCostumes), costumes + 1);
  EXPECT_EQ(FindCostumeIndex(added), costumes);
  NameKey list[16];
  const int listed = ListCostumesOf(NameHash("n00"), list, 16);
  EXPECT_NE(std::find(list, list + listed, added), list + listed);
  EXPECT_EQ(LoaderFailureCount(), 0);
  EXPECT_EQ(probe.errors(), 0) << probe.last();
}

}  // namespace
