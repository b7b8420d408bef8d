/*
 * Checks how add-on information files turn into notices and how the mount task joins add-on data
 * to the tables set up at boot. Two tests feed built bytes straight to ApplyAddOnInfo; the last
 * lays out a data folder on disk and steps AddOnMount by hand until the parent task is signalled.
 * Notices, directory entries, text tables and the costume table are shared by the whole process,
 * so the fixture and the mount test have to reset them.
 */
#include "flow/addon_mount.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "asset/asset_directory.h"
#include "flow/asset_groups.h"
#include "gamedata/equip_tables.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "asset/cat_archive.h"
#include "asset/ifo_format.h"
#include "asset/load_queue.h"
#include "asset_test_util.h"
#include "core/task.h"
#include "lib/cat_writer.h"
#include "lib/fnm_writer.h"
#include "lib/gamedata_tables.h"
#include "lib/ifo_writer.h"

namespace {

// ClearAddOnNotices leaves the record of seen notices in place, which the first test relies on, so
// SetUp resets the system area as well.
class AddOnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearAddOnNotices();
    ResetSystemArea();
  }
  void TearDown() override { ClearAddOnNotices(); }
};

TEST_F(AddOnTest, InformationFilesBringNoticesShownOncePerAddOn) {
  const Bytes vars = BuildIfo({"DLC_A", "DLC_B"}, {});
  ASSERT_TRUE(ApplyAddOnInfo(vars.data(), vars.size(), "ACTIONPALORINA00", "a.ifo"));
  EXPECT_EQ(AddOnNoticeCount(), 0);
  const Bytes one = BuildIfo({}, {"First add-on"}), two = BuildIfo({}, {"Second add-on"});
  ASSERT_TRUE(ApplyAddOnInfo(one.data(), one.size(), "ACTIONPALORINA01", "b.ifo"));
  ASSERT_TRUE(ApplyAddOnInfo(two.data(), two.size(), "ACTIONPALORINA02", "c.ifo"));
  // Notices come out in the order their files were applied, and handing one out marks it as seen,
  // so the third call finds none.
  EXPECT_STREQ(NextUnseenAddOnNotice(), "First add-on");
  EXPECT_STREQ(NextUnseenAddOnNotice(), "Second add-on");
  EXPECT_EQ(NextUnseenAddOnNotice(), nullptr);
  // Next run: the seen list came back with the save data, the notices are read again.
  ClearAddOnNotices();
  ASSERT_TRUE(ApplyAddOnInfo(one.data(), one.size(), "ACTIONPALORINA01", "b.ifo"));
  EXPECT_EQ(NextUnseenAddOnNotice(), nullptr);
}

TEST_F(AddOnTest, MalformedInformationFilesAreRefusedWhole) {
  const Bytes good = BuildIfo({"VAR"}, {"Notice"});
  // Overwrites one 32-bit header field in a copy, so the case differs from a valid file in that
  // field alone.
  auto patched = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    PokeU32(b, at, v);
    return b;
  };
  Bytes unterminated = good;
  // The 16-byte header and one 32-byte variable record put the notice at byte 48; filling its 256
  // bytes leaves no terminating zero.
  std::memset(&unterminated[16 + 32], 'x', 256);
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"header cut short", Bytes(good.begin(), good.begin() + 12)},
      {"variable count beyond the file", patched(0, 1000)},
      {"record size overflow", patched(4, 0xffffffffu)},
      {"notice count beyond the file", patched(8, 0x10000000u)},
      {"records without size", patched(12, 0)},
      {"unterminated notice", unterminated},
  };
  for (const auto& c : cases) {
    ErrorProbe probe;
    EXPECT_FALSE(ApplyAddOnInfo(c.data.data(), c.data.size(), "ACTIONPALORINA03", "bad.ifo")) << c.what;
    EXPECT_EQ(probe.errors(), 1) << c.what;
    EXPECT_NE(probe.last().find("bad.ifo"), std::string::npos) << c.what;
    EXPECT_EQ(AddOnNoticeCount(), 0) << c.what;
  }
  // The refused files left the list empty, so these adds overrun the capacity by five and the
  // count must stop at the limit.
  for (int i = 0; i < kAddOnNotices + 5; ++i) AddAddOnNotice("ACTIONPALORINA04", "n");
  EXPECT_EQ(AddOnNoticeCount(), kAddOnNotices);
}

// The mount task over a data folder with two add-ons: one with only a name table,
// one with a name table, an information file and a text cat.
TEST_F(AddOnTest, MountMergesTablesAppliesInfoAndTexts) {
  // The mount looks for data/dlc below the working directory, so the test moves into the scratch
  // folder and keeps the old path for the way back.
  ScratchDir dir;
  char old[512];
  ASSERT_EQ(getcwd(old, sizeof old), old);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // s05.cat itself is never written: merging the name table records the entry without opening the
  // file, so no load failure is counted.
  FnmEntryDesc stage;
  stage.subKey[0] = "S05";
  stage.fileName = "s05";
  stage.relativePath = "ACTIONPALORINA05/s05.cat";
  WriteFile(dir / "data/dlc/ACTIONPALORINA05/ACTIONPALORINA05.fnm", BuildFnm({{"STAGE", {stage}}}));
  FnmEntryDesc text;
  text.subKey[0] = "T";
  text.fileName = "t";
  text.relativePath = "ACTIONPALORINA1F/text.cat";
  WriteFile(dir / "data/dlc/ACTIONPALORINA1F/ACTIONPALORINA1F.fnm", BuildFnm({{"DLCADDTEXT", {text}}}));
  WriteFile(dir / "data/dlc/ACTIONPALORINA1F/ACTIONPALORINA1F.ifo", BuildIfo({"DLC_1F"}, {"Welcome"}));
  CatWriter cat;
  // Both ADDTEXT tables join kTextBuki, which gives its count of 2, while ADDTEXT2 goes to
  // kTextArmsInfo.
  cat.Add(kCatParamTables, "ADDTEXT", BuildTextTable({{"ADD_A", "first"}}));
  cat.Add(kCatParamTables, "ADDTEXT", BuildTextTable({{"ADD_B", "second"}}));
  cat.Add(kCatParamTables, "ADDTEXT2", BuildTextTable({{"ADD_C", "third"}}));
  // The bytes are the little-endian words 1 and 8, then one record of three words; the 7 is
  // therefore read back at byte 8 of the record.
  Bytes cos = {1, 0, 0, 0, 8, 0, 0, 0};
  PutU32(cos, NameHash("n00Cos09_00"));
  PutU32(cos, NameHash("n00"));
  PutU32(cos, 7);
  cat.Add(kCatParamTables, "EQUIP_COS", cos);
  WriteFile(dir / "data/dlc/ACTIONPALORINA1F/text.cat", cat.Build());

  StartLoadThread();
  BootAssetsInit();
  // A destructor does the teardown so that it also runs when an ASSERT below returns early. It is
  // declared after dir and so runs before the scratch folder object is destroyed.
  struct Cleanup {
    const char* dir;
    ~Cleanup() {
      BootAssetsRelease();
      for (const char* area : {"BOOTSTRAP", "GAME_TEXT"}) GetMemoryAreaManager().DestroyArea(area);
      StopLoadThread();
      TaskPoolReset();
      if (chdir(dir) != 0) ADD_FAILURE() << "cannot return to " << dir;
    }
  } cleanup{old};
  // The add-on texts join tables that the boot installed (empty ones here).
  const Bytes empty = BuildTextTable({});
  ASSERT_TRUE(InstallTextTable(kTextBuki, empty.data(), static_cast<int>(empty.size())));
  ASSERT_TRUE(InstallTextTable(kTextArmsInfo, empty.data(), static_cast<int>(empty.size())));
  const int cosBefore = GetEquipRecordCount(kEquipCostumes);
  CTask* root = CreateRootTask(nullptr);
  CTask* task = StartTask(root, AddOnMount, nullptr);
  ASSERT_NE(task, nullptr);
  // The sleep gives the load thread time between steps. The limit of 20000 steps at 200
  // microseconds ends a stuck mount after some 4 seconds, and the signal check below then fails.
  for (int frame = 0; frame < 20000 && root->GetChildSignal() == 0; ++frame) {
    AddOnMount(task);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(root->GetChildSignal(), 1);
  const AssetDirEntry* e = FindAssetEntryStr("STAGE", "S05", nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->addOnFolder, "ACTIONPALORINA05");
  EXPECT_STREQ(e->fullPath, ".//data//dlc/ACTIONPALORINA05/s05.cat");
  EXPECT_STREQ(NextUnseenAddOnNotice(), "Welcome");
  EXPECT_EQ(GetTextCount(kTextBuki), 2);
  EXPECT_STREQ(GameTextFind(kTextBuki, "ADD_B", 0), "second");
  EXPECT_EQ(GetTextCount(kTextArmsInfo), 1);
  EXPECT_STREQ(GameTextFind(kTextArmsInfo, "ADD_C", 0), "third");
  // The add-on costume is appended, so its index equals the old record count and earlier indices
  // stay valid.
  EXPECT_EQ(GetEquipRecordCount(kEquipCostumes), cosBefore + 1);
  EXPECT_EQ(FindCostumeIndex(NameHash("n00Cos09_00")), cosBefore);
  EXPECT_EQ(EquipI32(FindCostumeRecord(NameHash("n00Cos09_00")), 8), 7);
  ClearTextTables();
  BindEquipTable(kEquipCostumes, nullptr, 0);
  EXPECT_EQ(LoaderFailureCount(), 0);
}

}  // namespace
