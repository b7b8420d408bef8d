#include "gamedata/asset_groups.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "asset/asset_directory.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "asset_test_util.h"
#include "graphics/scene_shader_constants.h"
#include "lib/cat_writer.h"
#include "lib/fnm_writer.h"
#include "lib/game_status_writer.h"

namespace {

bool WaitIdle() {
  for (int i = 0; i < 10000 && !LoaderIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return LoaderIdle();
}

GameStatusRecordB RecordB(std::uint32_t key, int first) {
  GameStatusRecordB r{};
  r.key = key;
  r.words[0] = first;
  return r;
}

TEST(GameStatus, KeepsWhatTheTablesHold) {
  std::vector<GameStatusRecordA> a(6);
  for (int i = 0; i < 6; ++i) a[i].words[0] = 100 + i;
  std::vector<GameStatusRecordB> b;
  for (int i = 0; i < 40; ++i) b.push_back(RecordB(1000 + i, i));
  const Bytes block = BuildGameStatus(a, b);
  ASSERT_TRUE(ApplyGameStatus(block.data(), block.size(), "test"));
  EXPECT_EQ(GameStatusRecordCountA(), 4);
  EXPECT_EQ(GameStatusRecordCountB(), 32);
  EXPECT_EQ(GetGameStatusRecord(1)->words[0], 100);
  EXPECT_EQ(GetGameStatusRecord(4)->words[0], 103);
  EXPECT_EQ(GetGameStatusRecord(0), nullptr);
  EXPECT_EQ(GetGameStatusRecord(5), nullptr);
  EXPECT_EQ(FindGameStatusRecord(1031)->words[0], 31);
  EXPECT_EQ(FindGameStatusRecord(1032), nullptr);  // the 33rd record was not kept
  EXPECT_EQ(FindGameStatusRecord(0), nullptr);
}

TEST(GameStatus, MalformedBlocksAreRefusedAndChangeNothing) {
  const Bytes good = BuildGameStatus({GameStatusRecordA{{7}}}, {RecordB(5, 55)});
  ASSERT_TRUE(ApplyGameStatus(good.data(), good.size(), "good"));
  Bytes hugeA = good, hugeB = good;
  PokeU32(hugeA, 0, 0x20000000u);
  PokeU32(hugeB, 24, 2);
  const struct {
    const char* what;
    Bytes block;
  } cases[] = {
      {"empty", {}},
      {"first count beyond the block", hugeA},
      {"second count beyond the block", hugeB},
      {"cut in a record", Bytes(good.begin(), good.end() - 1)},
  };
  for (const auto& c : cases) {
    ErrorProbe probe;
    EXPECT_FALSE(ApplyGameStatus(c.block.data(), c.block.size(), "GAMESTATUS of bad.cat")) << c.what;
    EXPECT_EQ(probe.errors(), 1) << c.what;
    EXPECT_NE(probe.last().find("bad.cat"), std::string::npos) << c.what;
    EXPECT_EQ(FindGameStatusRecord(5)->words[0], 55) << c.what;
  }
}

// The boot group end to end: name tables listed from "/Fnames/" and merged on the
// load thread, then the boot cats loaded, bound and applied through the queue.
class BootGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(getcwd(oldDir_, sizeof oldDir_), oldDir_);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    StartLoadThread();
    SceneAssetsInit();
  }
  void TearDown() override {
    BootAssetsRelease();
    // The boot areas keep heaps sized to the cats first loaded into them.
    for (const char* area : {"BOOTSTRAP", "GAME_TEXT"}) GetMemoryAreaManager().DestroyArea(area);
    ReleaseAdvGroups();
    SceneAssetsRelease();
    StopLoadThread();
    ASSERT_EQ(chdir(oldDir_), 0);
  }
  static FnmEntrySpec Entry(const std::string& k1, const std::string& k2, const std::string& k3, const std::string& path) {
    FnmEntrySpec e;
    e.subKey[0] = k1;
    e.subKey[1] = k2;
    e.subKey[2] = k3;
    e.fileName = k1;
    e.relativePath = path;
    return e;
  }
  RecordingDevice device;  // lives longer than the boot cat's texture sets
  ScratchDir dir;
  char oldDir_[512] = {};
};

TEST_F(BootGroupTest, BootCatsAreFoundLoadedAndApplied) {
  WriteFile(dir / "data/Fnames/boot.fnm",
            BuildFnm({{"BOOTSTRAP", {Entry("MAIN", "", "", "boot/main.cat")}}, {"TEXT", {Entry("GAME", "", "", "boot/text.cat")}}}));
  WriteFile(dir / "data/Fnames/scenario.fnm",
            BuildFnm({{"SCENARIO", {Entry("SCRIPT", "SCENE", "SCENE", "adv/scene.cat"),
                                    Entry("SCRIPT", "SCENE", "GAKUYA", "adv/gakuya.cat")}},
                      {"LIPSYNC", {Entry("MP", "", "", "adv/lip.cat"), Entry("MP_NAEU", "", "", "adv/lip_en.cat")}}}));
  CatWriter boot;
  std::vector<GameStatusRecordA> a(1);
  a[0].words[1] = 42;
  boot.Add(kCatParamTables, "GAMESTATUS", BuildGameStatus(a, {RecordB(77, 7)}));
  boot.Add(kCatTextures, "TEX", GreyTexturePack({{16, 8}}));
  WriteFile(dir / "data/boot/main.cat", boot.Build());
  CatWriter text;
  text.Add(kCatParamTables, "SYSTEM", Bytes(4, 0));  // a text table without texts
  WriteFile(dir / "data/boot/text.cat", text.Build());
  CatWriter script;
  script.Add(kCatTextFiles, "S", Bytes(8, 's'));
  WriteFile(dir / "data/adv/gakuya.cat", script.Build());
  WriteFile(dir / "data/adv/lip_en.cat", script.Build());

  FolderListRun(".//data/Fnames/");
  ASSERT_EQ(FolderListCount(), 2);
  for (int i = 0; i < FolderListCount(); ++i)
    ASSERT_TRUE(QueueLoadRequest(kLoadNameTable, const_cast<char*>(FolderListPath(i)), nullptr, nullptr, nullptr));
  ASSERT_TRUE(WaitIdle());
  ASSERT_NE(FindAssetEntryStr("BOOTSTRAP", "MAIN", nullptr, nullptr, 0), nullptr);

  BootAssetsInit();
  ErrorProbe probe;
  BootAssetsLoad();  // the two shader cats are not in this data: skipped
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(probe.errors(), 0) << probe.last();
  ASSERT_TRUE(CatIsLoaded(GetBootCat()));
  EXPECT_TRUE(GetBootCat()->bound);
  EXPECT_TRUE(CatIsLoaded(GetGameTextCat()));
  EXPECT_EQ(GetGameStatusRecord(1)->words[1], 42);
  EXPECT_EQ(FindGameStatusRecord(77)->words[0], 7);
  // The boot cat's "TEX" set is what the models look their shared textures up in.
  ASSERT_NE(GetSharedModelTextures(), nullptr);
  EXPECT_EQ(GetSharedModelTextures(), CatFindTexture(GetBootCat(), "TEX", 0));
  EXPECT_EQ(GetSharedModelTextures()->GetEntryWidth(0), 16);

  // Once until released: a second push is refused, a release allows it again.
  EXPECT_TRUE(AdvSceneKind(9));
  EXPECT_FALSE(AdvSceneKind(9));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(CatIsFromFile(GetAdvScriptCat(), ".//data/adv/gakuya.cat"));
  ReleaseAdvScripts();
  EXPECT_TRUE(AdvSceneKind(7));  // kinds 6 to 8 use the "SCENE" scripts, which are missing here
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(CatIsLoaded(GetAdvScriptCat()));
  EXPECT_EQ(LoaderFailureCount(), 1);

  EXPECT_TRUE(LoadLipSyncGroup());
  EXPECT_FALSE(LoadLipSyncGroup());
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(CatIsLoaded(GetLipSyncCat()));
  ReleaseLipSyncGroup();
  EXPECT_FALSE(CatIsLoaded(GetLipSyncCat()));
  EXPECT_TRUE(LoadLipSyncGroup());
  ASSERT_TRUE(WaitIdle());
}

}  // namespace
