/*
 * Checks the directory that maps a group name and up to three keys to a data file, and the folder
 * listing that finds files by name. The directory tests build name tables in memory, merge them
 * and then look at lookups, counts and full paths. Merging is all or nothing: a refused table must
 * leave group and entry counts as they were. The directory is process-wide and must be initialised
 * before a merge, which the fixture does for its tests. The listing test runs the listing directly
 * and then as a task.
 */
#include "asset/asset_directory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asset/fnm_format.h"
#include "asset_test_util.h"
#include "core/task.h"
#include "lib/fnm_writer.h"

namespace {

FnmEntryDesc Entry(const std::string& k1, const std::string& k2, const std::string& k3, const std::string& file,
                   const std::string& path, std::uint32_t flags = 0) {
  FnmEntryDesc e;
  e.subKey[0] = k1;
  e.subKey[1] = k2;
  e.subKey[2] = k3;
  e.fileName = file;
  e.relativePath = path;
  e.flags = flags;
  return e;
}

// Starts and releases the directory around each test, so the absolute counts the tests expect
// begin at 0.
class AssetDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { AssetDirectoryInit(); }
  void TearDown() override { AssetDirectoryRelease(); }
  // A null addOn merges the table as base data; a folder name makes its entries add-on entries
  // with a different path prefix.
  static bool Merge(const Bytes& b, const char* addOn = nullptr) {
    return MergeFnmTable(b.data(), b.size(), addOn, "test.fnm");
  }
};

TEST_F(AssetDirectoryTest, LookupsByKeysWildcardsAndOccurrence) {
  const Bytes table = BuildFnm({
      {"BOOTSTRAP",
       {Entry("MAIN", "", "", "boot", "boot/main.cat"), Entry("ACT", "", "", "act", "boot/act.cat"),
        Entry("FONT", "A", "", "f1", "boot/font1.cat"), Entry("FONT", "B", "", "f2", "boot/font2.cat"),
        Entry("OFF", "", "", "off", "boot/off.cat", kFnmFlagDisabled),
        Entry("ON", "", "", "on", "boot/on.cat", kFnmFlagIgnored)}},
      {"ACC", {Entry("RING", "", "", "ring", "acc/ring.cat")}},
      {"CHARACOS", {Entry("VUSLE", "", "", "c0", "chara/v0.cat"), Entry("VUSLE", "RED", "", "c1", "chara/v1.cat")}},
  });
  ASSERT_TRUE(Merge(table));
  EXPECT_EQ(AssetDirectoryGroupCount(), 3);
  EXPECT_EQ(AssetDirectoryEntryCount(), 9);  // the disabled entry still uses a record

  const AssetDirEntry* main = FindAssetEntryStr("BOOTSTRAP", "MAIN", nullptr, nullptr, 0);
  ASSERT_NE(main, nullptr);
  EXPECT_STREQ(main->fullPath, ".//data/boot/main.cat");
  EXPECT_STREQ(main->addOnFolder, "");
  EXPECT_EQ(main->fileKey, NameHash("boot"));
  EXPECT_EQ(main->subKey[1], 0u);  // an empty text has key 0

  // Empty strings are open keys here, just as null is in the lookups below, so both FONT entries
  // match whatever their second key.
  EXPECT_EQ(CountAssetEntriesStr("BOOTSTRAP", "FONT", "", ""), 2);
  EXPECT_STREQ(FindAssetEntryStr("BOOTSTRAP", "FONT", nullptr, nullptr, 1)->fullPath, ".//data/boot/font2.cat");
  EXPECT_EQ(FindAssetEntryStr("BOOTSTRAP", "FONT", nullptr, nullptr, 2), nullptr);
  EXPECT_EQ(FindAssetEntryStr("BOOTSTRAP", "FONT", nullptr, nullptr, -1), nullptr);
  // The 1 picks the second key, counted from 0, and the call returns its text rather than its
  // hash.
  EXPECT_STREQ(FindAssetEntryKeyText(NameHash("BOOTSTRAP"), 1, NameHash("FONT"), NameHash("B"), 0, 0), "B");
  // All keys open: the n-th entry of the group; n equal to the count gives null.
  EXPECT_EQ(CountAssetEntries(NameHash("BOOTSTRAP"), 0, 0, 0), 5);
  // BOOTSTRAP has six records, one of them disabled, so occurrences 0 to 4 exist. Position 1
  // agrees with the raw group index because the disabled record comes later.
  EXPECT_EQ(FindAssetEntry(NameHash("BOOTSTRAP"), 0, 0, 0, 1), AssetGroupEntryAt(NameHash("BOOTSTRAP"), 1));
  EXPECT_EQ(FindAssetEntry(NameHash("BOOTSTRAP"), 0, 0, 0, 5), nullptr);
  // Disabled entries are not findable; bit 0 alone has no effect and is cleared.
  EXPECT_EQ(FindAssetEntryStr("BOOTSTRAP", "OFF", nullptr, nullptr, 0), nullptr);
  const AssetDirEntry* on = FindAssetEntryStr("BOOTSTRAP", "ON", nullptr, nullptr, 0);
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(on->flags & kFnmFlagIgnored, 0u);
  // Unknown group or a null group name.
  EXPECT_EQ(FindAssetEntryStr("NONE", nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(FindAssetEntryStr(nullptr, "MAIN", nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CountAssetEntriesStr("NONE", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(AssetGroupEntryByName(nullptr, 0), nullptr);

  EXPECT_STREQ(FindAccEntry(NameHash("RING"))->fullPath, ".//data/acc/ring.cat");
  // Key 0 is an open key in the general lookup, but here it finds nothing instead of the first
  // accessory.
  EXPECT_EQ(FindAccEntry(0), nullptr);
  EXPECT_STREQ(FindCharaCosEntry(NameHash("VUSLE"), NameHash("RED"))->fullPath, ".//data/chara/v1.cat");
  // No BLUE entry exists, so the lookup falls back to the first entry of the character; a colour
  // key of 0 gives the same one.
  EXPECT_STREQ(FindCharaCosEntry(NameHash("VUSLE"), NameHash("BLUE"))->fullPath, ".//data/chara/v0.cat");
  EXPECT_STREQ(FindCharaCosEntry(NameHash("VUSLE"), 0)->fullPath, ".//data/chara/v0.cat");
}

TEST_F(AssetDirectoryTest, LaterTablesAppendBehindEarlierOnes) {
  ASSERT_TRUE(Merge(BuildFnm({{"STAGE", {Entry("S01", "", "", "old", "stage/s01.cat")}}})));
  // The same key in an add-on does not replace the base entry: occurrence 0 stays the old file and
  // the add-on is reached as occurrence 1.
  ASSERT_TRUE(Merge(BuildFnm({{"STAGE", {Entry("S01", "", "", "new", "s01.cat")}}}), "ACTIONPALORINA05"));
  EXPECT_EQ(AssetDirectoryGroupCount(), 1);
  const AssetDirEntry* first = FindAssetEntryStr("STAGE", "S01", nullptr, nullptr, 0);
  const AssetDirEntry* second = FindAssetEntryStr("STAGE", "S01", nullptr, nullptr, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->fileKey, NameHash("old"));
  EXPECT_STREQ(second->addOnFolder, "ACTIONPALORINA05");
  // The add-on prefix adds only the dlc folder. The add-on's own folder is not inserted, so a
  // table has to name it in its relative paths.
  EXPECT_STREQ(second->fullPath, ".//data//dlc/s01.cat");
}

TEST_F(AssetDirectoryTest, NullOrEmptyTablesAddNothing) {
  EXPECT_FALSE(MergeFnmTable(nullptr, 0, nullptr));
  // Announces one group but gives every width as 0, so there is no name field to read.
  const FnmHeader zeroWidth{1, 0, 0, 0};
  EXPECT_FALSE(MergeFnmTable(&zeroWidth, sizeof zeroWidth, nullptr));
  EXPECT_EQ(AssetDirectoryGroupCount(), 0);
}

// Every malformed table is refused whole, with an error naming it, and the
// directory stays as it was.
TEST_F(AssetDirectoryTest, MalformedTablesAreRefusedWhole) {
  // One good entry is merged first, so the counts of 1 after each case show that the refused table
  // neither added nor removed anything.
  ASSERT_TRUE(Merge(BuildFnm({{"KEEP", {Entry("A", "", "", "a", "a.cat")}}})));
  const Bytes good = BuildFnm({{"G", {Entry("A", "", "", "a", "a.cat"), Entry("B", "", "", "b", "b.cat")}}});
  auto patched = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    PokeU32(b, at, v);
    return b;
  };
  // The 16-byte header and the 32-byte group name put the entry count at byte 48 and the first
  // entry at byte 52.
  const std::size_t firstCount = 16 + 32, firstEntry = firstCount + 4;
  Bytes unterminatedName = good;
  std::memset(&unterminatedName[firstEntry], 'x', 32);
  Bytes unterminatedPath = good;
  // The path field starts 128 bytes into the entry and is 128 bytes wide; filling all of it leaves
  // no terminating zero.
  std::memset(&unterminatedPath[firstEntry + 128], 'p', 128);
  std::vector<FnmGroupDesc> manyGroups;
  // The limits include what is already merged: with KEEP present, this many new groups is one too
  // many, and so is a full group's worth of entries added to KEEP.
  for (int i = 0; i < kAssetDirMaxGroups; ++i) manyGroups.push_back({"G" + std::to_string(i), {}});
  std::vector<FnmEntryDesc> manyEntries(kAssetDirMaxGroupEntries, Entry("A", "", "", "a", "a.cat"));
  // The prefix .//data/ takes 8 characters, so the full path comes to exactly the buffer width and
  // has no room for its terminator.
  const std::string longPath(kAssetDirPathWidth - 8, 'q');  // fits the field, not the full path

  // Some cases sit right at a limit. The 16-character folder name used elsewhere is accepted, and
  // the added X makes it 17. Upward steps are refused with either kind of slash, in the middle of
  // a path (stage/../../x.cat goes down one level and up two), and in disabled entries too.
  const struct {
    const char* what;
    Bytes table;
    const char* addOn;
  } cases[] = {
      {"header cut short", Bytes(good.begin(), good.begin() + 10), nullptr},
      {"name width above 32", patched(8, 33), nullptr},
      {"group count beyond the data", patched(0, 3), nullptr},
      {"entry count beyond the data", patched(firstCount, 1000), nullptr},
      {"huge entry count", patched(firstCount, 0xffffffffu), nullptr},
      {"huge extra width", patched(12, 0xfffffff0u), nullptr},
      {"cut in an entry", Bytes(good.begin(), good.end() - 5), nullptr},
      {"unterminated name", unterminatedName, nullptr},
      {"unterminated path", unterminatedPath, nullptr},
      {"too many groups", BuildFnm(manyGroups), nullptr},
      {"too many entries in a group", BuildFnm({{"KEEP", manyEntries}}), nullptr},
      {"full path too long", BuildFnm({{"G", {Entry("A", "", "", "a", longPath)}}}), nullptr},
      {"add-on folder name too long", good, "ACTIONPALORINA05X"},
      {"path up out of the data root", BuildFnm({{"G", {Entry("A", "", "", "a", "../outside.pack")}}}), nullptr},
      {"path up inside the path", BuildFnm({{"G", {Entry("A", "", "", "a", "stage/../../x.cat")}}}), nullptr},
      {"absolute path", BuildFnm({{"G", {Entry("A", "", "", "a", "/etc/passwd")}}}), nullptr},
      {"add-on path up out of its folder", BuildFnm({{"G", {Entry("A", "", "", "a", "..\\..\\a.cat")}}}),
       "ACTIONPALORINA05"},
      {"disabled entry up out of the data root", BuildFnm({{"G", {Entry("A", "", "", "a", "../x.cat", 2)}}}), nullptr},
  };
  for (const auto& c : cases) {
    ErrorProbe probe;
    EXPECT_FALSE(MergeFnmTable(c.table.data(), c.table.size(), c.addOn, "bad.fnm")) << c.what;
    EXPECT_EQ(probe.errors(), 1) << c.what;
    EXPECT_NE(probe.last().find("bad.fnm"), std::string::npos) << c.what;
    EXPECT_EQ(AssetDirectoryGroupCount(), 1) << c.what;
    EXPECT_EQ(AssetDirectoryEntryCount(), 1) << c.what;
  }
}

// Disabled entries use up capacity as well: three groups of 600 are refused together and leave the
// count at 0, while two groups, 1200 records, fit.
TEST_F(AssetDirectoryTest, TotalEntryCapacityIsKept) {
  std::vector<FnmGroupDesc> groups;
  for (int g = 0; g < 3; ++g)
    groups.push_back(
        {"G" + std::to_string(g), std::vector<FnmEntryDesc>(600, Entry("A", "", "", "a", "a.cat", kFnmFlagDisabled))});
  const Bytes table = BuildFnm(groups);  // 1800 records, all disabled
  ErrorProbe probe;
  EXPECT_FALSE(Merge(table));
  EXPECT_EQ(AssetDirectoryEntryCount(), 0);
  groups.pop_back();
  EXPECT_TRUE(Merge(BuildFnm(groups)));
  EXPECT_EQ(AssetDirectoryEntryCount(), 1200);
}

TEST(FolderList, ListsFilesInNameOrder) {
  ScratchDir dir;
  // Written out of name order so that the listing has to sort; the file in the subfolder must not
  // appear, since the listing does not descend.
  WriteFile(dir / "b.fnm", {1});
  WriteFile(dir / "a.fnm", {1, 2});
  WriteFile(dir / "sub/c.fnm", {1});
  FolderListRun((dir.path() + "/").c_str());
  ASSERT_EQ(FolderListCount(), 2);
  EXPECT_EQ(std::string(FolderListPath(0)), dir / "a.fnm");
  EXPECT_EQ(std::string(FolderListPath(1)), dir / "b.fnm");
  EXPECT_EQ(FolderListPath(2), nullptr);
  EXPECT_EQ(FolderListPath(-1), nullptr);
  // A missing folder empties the list rather than leaving the two earlier paths in it.
  FolderListRun((dir / "missing/").c_str());
  EXPECT_EQ(FolderListCount(), 0);

  // As a task: lists on its first frame, tells its parent on the next.
  CTask* root = CreateRootTask(nullptr);
  CTask* lister = ListFolderFiles(root, (dir.path() + "/").c_str());
  ASSERT_NE(lister, nullptr);
  // The count was 0 after the missing folder, so 2 shows that this first step did the listing; the
  // parent is signalled only by the second step.
  FolderListTask(lister);
  EXPECT_EQ(FolderListCount(), 2);
  EXPECT_EQ(root->GetChildSignal(), 0);
  FolderListTask(lister);
  EXPECT_EQ(root->GetChildSignal(), 1);
  TaskPoolReset();
}

}  // namespace
