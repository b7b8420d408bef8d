/*
 * Tests game status tables, boot, adventure, lip-sync, action and stage asset loading, and the two
 * system render targets. The loading tests build small cats in memory, write them to a scratch
 * folder and let the load thread read them. In the boot and action tests the name tables must be
 * listed, queued and merged first, because the groups find their cats by name through them.
 * Requests finish on another thread, so results are read after the loader has gone idle. Pools,
 * memory areas, name tables and the working directory outlive a single call, which makes the order
 * of setup and release matter.
 */
#include "flow/asset_groups.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "asset/asset_directory.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "asset/cat_archive.h"
#include "asset/load_queue.h"
#include "asset_test_util.h"
#include "chara/chara_resources.h"
#include "core/memory_area.h"
#include "graphics/ctexture.h"
#include "graphics/scene_shader_constants.h"
#include "lib/cat_writer.h"
#include "../support/model_files.h"
#include "lib/fnm_writer.h"
#include "lib/game_status_writer.h"

namespace {

// Polls once a millisecond for up to 10000 rounds, so a stuck loader fails the test after some ten
// seconds instead of hanging it. The loader is asked once more at the end, and that answer is the
// result.
bool WaitIdle() {
  for (int i = 0; i < 10000 && !LoaderIdle(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return LoaderIdle();
}

// The braces zero the remaining words, so a record differs from its neighbours just in key and
// first word.
GameStatusRecordB RecordB(std::uint32_t key, int first) {
  GameStatusRecordB r{};
  r.key = key;
  r.words[0] = first;
  return r;
}

// Offers more records than the tables hold: 6 of the first kind, of which 4 stay, and 40 of the
// second, of which 32 stay. The surplus is dropped and the block still counts as applied. Records
// of the first kind are numbered from 1, so number 4 is a[3] with 103, while 0 and 5 give null.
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
  // One record of each kind. The 55 under key 5 is the mark that must survive the refused blocks
  // below.
  const Bytes good = BuildGameStatus({GameStatusRecordA{{7}}}, {RecordB(5, 55)});
  ASSERT_TRUE(ApplyGameStatus(good.data(), good.size(), "good"));
  Bytes hugeA = good, hugeB = good;
  // The block starts with the count of the first table.
  PokeU32(hugeA, 0, 0x20000000u);
  // Offset 24 is the second count: 4 bytes of first count plus one 20-byte record. It now claims
  // two records where one follows.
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
    // A new probe per case starts at zero, so exactly one error is expected from each refusal, and
    // its text must carry the source name passed in.
    ErrorProbe probe;
    EXPECT_FALSE(ApplyGameStatus(c.block.data(), c.block.size(), "GAMESTATUS of bad.cat")) << c.what;
    EXPECT_EQ(probe.errors(), 1) << c.what;
    EXPECT_NE(probe.last().find("bad.cat"), std::string::npos) << c.what;
    // The record from the good block is still found, so a refusal happens before the stored tables
    // are touched.
    EXPECT_EQ(FindGameStatusRecord(5)->words[0], 55) << c.what;
  }
}

// The boot group end to end: name tables listed from "/Fnames/" and merged on the
// load thread, then the boot cats loaded, bound and applied through the queue.
class BootGroupTest : public ::testing::Test {
 protected:
  // The folder changes before the load thread starts, because asset paths such as
  // ".//data/Fnames/" are relative and the working directory belongs to the whole process.
  void SetUp() override {
    ASSERT_EQ(getcwd(oldDir_, sizeof oldDir_), oldDir_);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    StartLoadThread();
    SceneAssetsInit();
  }
  // Cats are released before the areas that hold their bytes are destroyed, and the load thread
  // stops after the releases. The old folder is restored here because the scratch folder is
  // deleted later, by the destructor of dir.
  void TearDown() override {
    BootAssetsRelease();
    // The boot areas keep heaps sized to the cats first loaded into them.
    for (const char* area : {"BOOTSTRAP", "GAME_TEXT"}) GetMemoryAreaManager().DestroyArea(area);
    ReleaseAdvGroups();
    SceneAssetsRelease();
    StopLoadThread();
    ASSERT_EQ(chdir(oldDir_), 0);
  }
  // The first key doubles as the file name. Keys a table does not need are passed as empty
  // strings.
  static FnmEntryDesc Entry(const std::string& k1, const std::string& k2, const std::string& k3,
                            const std::string& path) {
    FnmEntryDesc e;
    e.subKey[0] = k1;
    e.subKey[1] = k2;
    e.subKey[2] = k3;
    e.fileName = k1;
    e.relativePath = path;
    return e;
  }
  RecordingDevice device;  // lives longer than the boot cat's texture sets
  ScratchDir dir;
  // A working directory longer than this buffer makes getcwd return null, and the check in SetUp
  // stops the test.
  char oldDir_[512] = {};
};

TEST_F(BootGroupTest, BootCatsAreFoundLoadedAndApplied) {
  WriteFile(dir / "data/Fnames/boot.fnm", BuildFnm({{"BOOTSTRAP", {Entry("MAIN", "", "", "boot/main.cat")}},
                                                    {"TEXT", {Entry("GAME", "", "", "boot/text.cat")}}}));
  // Of the four cats named here just gakuya.cat and lip_en.cat are written below. The missing
  // scene.cat provides the failed load later on, and with lip.cat missing a loaded lip-sync cat
  // must come from the MP_NAEU entry.
  WriteFile(dir / "data/Fnames/scenario.fnm",
            BuildFnm({{"SCENARIO",
                       {Entry("SCRIPT", "SCENE", "SCENE", "adv/scene.cat"),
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
  // The paths go in as listed; the order of the two files does not matter, since nothing is looked
  // up before both are merged.
  for (int i = 0; i < FolderListCount(); ++i)
    ASSERT_TRUE(QueueLoadRequest(kLoadNameTable, const_cast<char*>(FolderListPath(i)), nullptr, nullptr, nullptr));
  ASSERT_TRUE(WaitIdle());
  ASSERT_NE(FindAssetEntryStr("BOOTSTRAP", "MAIN", nullptr, nullptr, 0), nullptr);

  BootAssetsInit();
  // Installed after the name tables are in, so it counts errors of the boot load alone.
  ErrorProbe probe;
  BootAssetsLoad();  // the two shader cats are not in this data: skipped
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(probe.errors(), 0) << probe.last();
  ASSERT_TRUE(CatIsLoaded(GetBootCat()));
  // Nothing in this test calls CatBind: binding is part of the queued boot load.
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
  // The group was claimed by the call above, so this is refused whether or not that load has
  // finished.
  EXPECT_FALSE(AdvSceneKind(9));
  ASSERT_TRUE(WaitIdle());
  // Kind 9 selects the GAKUYA entry, and the entry's relative path is put behind the ".//data/"
  // root.
  EXPECT_TRUE(CatIsFromFile(GetAdvScriptCat(), ".//data/adv/gakuya.cat"));
  ReleaseAdvScripts();
  // True means that the request was queued. That the file is missing shows up later, as an
  // unloaded cat and a failure count of 1.
  EXPECT_TRUE(AdvSceneKind(7));  // kinds 6 to 8 use the "SCENE" scripts, which are missing here
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(CatIsLoaded(GetAdvScriptCat()));
  EXPECT_EQ(LoaderFailureCount(), 1);

  // The lip-sync group follows the same rule: a second load is refused until the release.
  EXPECT_TRUE(LoadLipSyncGroup());
  EXPECT_FALSE(LoadLipSyncGroup());
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(CatIsLoaded(GetLipSyncCat()));
  ReleaseLipSyncGroup();
  EXPECT_FALSE(CatIsLoaded(GetLipSyncCat()));
  EXPECT_TRUE(LoadLipSyncGroup());
  // Leaves no load in flight when TearDown starts to release things.
  ASSERT_TRUE(WaitIdle());
}

// Kind 14 loads the two action cats into the action area on the load thread,
// binds them and sets the action data up; the release gives everything back.
TEST_F(BootGroupTest, ActionCatsLoadThroughTheirRequestAndGoWithTheRelease) {
  ASSERT_TRUE(device.ok());
  WriteFile(dir / "data/Fnames/boot.fnm",
            BuildFnm({{"BOOTSTRAP", {Entry("ACT", "", "", "act/act.cat"), Entry("ACTITEM", "", "", "act/item.cat")}}}));
  CatWriter act;
  act.Add(kCatTextures, "SHADOW", GreyTexturePack({{8, 8}}));
  act.Add(kCatParamTables, "COMMON_ATK", Bytes(32, 9));
  WriteFile(dir / "data/act/act.cat", act.Build());
  CatWriter item;
  item.Add(kCatModels, "ITEM", TriangleModel(5));
  WriteFile(dir / "data/act/item.cat", item.Build());
  FolderListRun(".//data/Fnames/");
  ASSERT_EQ(FolderListCount(), 1);
  ASSERT_TRUE(QueueLoadRequest(kLoadNameTable, const_cast<char*>(FolderListPath(0)), nullptr, nullptr, nullptr));
  ASSERT_TRUE(WaitIdle());

  BootAssetsInit();
  ActionAssetsInit();
  MemoryArea* area = GetMemoryAreaManager().GetArea("BOOTSTRAP_ACT");
  ErrorProbe probe;
  // This kind is queued by its number alone; the form with parameters is refused below even when
  // they are null.
  ASSERT_TRUE(QueueLoadRequestKind(kLoadActionCats));
  EXPECT_FALSE(QueueLoadRequest(kLoadActionCats, nullptr, nullptr, nullptr, nullptr));  // takes no parameters
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(probe.errors(), 0) << probe.last();
  EXPECT_EQ(LoaderFailureCount(), 0);
  // Both cats must sit in the action area, so that the block counts below cover the pair.
  for (CatSlot* slot : {GetActComCat(), GetActItemCat()}) {
    ASSERT_TRUE(CatIsLoaded(slot));
    EXPECT_TRUE(slot->bound);
    EXPECT_EQ(slot->area, area);
  }
  EXPECT_EQ(GetLoadArea(), nullptr);  // only while the request runs
  EXPECT_TRUE(CatFindModel(GetActItemCat(), "ITEM", 0)->IsLoaded());
  EXPECT_EQ(CatFindModel(GetActItemCat(), "ITEM", 0)->GetMeshCount(), 1);
  ASSERT_NE(GetShadowTexture(), nullptr);
  EXPECT_EQ(GetShadowTexture(), CatFindTexture(GetActComCat(), "SHADOW", 0));
  EXPECT_EQ(CatFindTexture(GetActComCat(), "SHADOW", 0)->GetEntryWidth(0), 8);
  // The tables are the cat's own bytes, not a copy, so the pointer is good until the release.
  EXPECT_EQ(GetCommonAttackTables(), CatFindParamData(GetActComCat(), "COMMON_ATK", 0, nullptr));
  // Guards the zero checks below: the area really was in use.
  EXPECT_GT(AreaUsedBlocks(area), 0);

  ActionAssetsRelease();
  EXPECT_FALSE(CatIsLoaded(GetActComCat()));
  EXPECT_FALSE(CatIsLoaded(GetActItemCat()));
  EXPECT_EQ(GetShadowTexture(), nullptr);
  // The blocks are back but the area itself still exists, which lets the same pointer serve for
  // the second load.
  EXPECT_EQ(AreaUsedBlocks(area), 0);

  // Without the second cat the request fails after the first, and the load
  // area is not left set.
  std::remove((dir / "data/act/item.cat").c_str());
  // The name tables still list the item cat, so the request gets as far as opening the missing
  // file.
  ASSERT_TRUE(QueueLoadRequestKind(kLoadActionCats));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LoaderFailureCount(), 1);
  // A failed request does not undo its first half. The action cat stays loaded until
  // ActionAssetsRelease, which copes with one cat of the two.
  EXPECT_TRUE(CatIsLoaded(GetActComCat()));
  EXPECT_FALSE(CatIsLoaded(GetActItemCat()));
  EXPECT_EQ(GetLoadArea(), nullptr);
  ActionAssetsRelease();
  EXPECT_EQ(AreaUsedBlocks(area), 0);
  // TearDown does not cover this area.
  GetMemoryAreaManager().DestroyArea("BOOTSTRAP_ACT");
}

// Without quests the stage scene has nothing to load; a scene cat that is in
// goes with its release, and its area with it.
TEST_F(BootGroupTest, StageSceneLoadsOnlyForAQuestAndReleasesItsArea) {
  // Precondition of the test: the current quest index has no record.
  ASSERT_EQ(GetQuestRecord(GetQuestIndex()), nullptr);
  EXPECT_FALSE(LoadStageScene());
  EXPECT_TRUE(LoaderIdle());

  CatWriter scene;
  scene.Add(kCatRawData, "STAGE", Bytes(40, 5));
  // A hand-made entry with just the full path takes the place of a name table lookup.
  AssetDirEntry entry{};
  std::snprintf(entry.fullPath, sizeof entry.fullPath, "%s", (dir / "stage.cat").c_str());
  WriteFile(entry.fullPath, scene.Build());
  // GetSceneCat returns the slot called "SCENE" of this pool, so loading into it stands for a
  // loaded stage.
  CatSlot* slot = GetScenePool()->GetCat("SCENE");
  ASSERT_TRUE(QueueLoadCatEntry(&entry, slot, "SCENE_MEM", nullptr));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(GetSceneCat(), slot);
  ASSERT_TRUE(CatIsLoaded(slot));
  ASSERT_GE(GetMemoryAreaManager().FindAreaIndexByName("SCENE_MEM"), 0);
  ReleaseStageScene();
  EXPECT_FALSE(CatIsLoaded(GetSceneCat()));
  // A negative index means that no area has this name: the release destroyed it rather than just
  // emptying it.
  EXPECT_LT(GetMemoryAreaManager().FindAreaIndexByName("SCENE_MEM"), 0);
}

// The two system targets: one back-buffer sized render target each; the "aa"
// target samples clamped and unfiltered, the reverse of the defaults.
TEST(SystemRenderTargets, BackBufferSizedWithTheirSamplingSettings) {
  // Must exist before the targets are created and is destroyed after they are released.
  RecordingDevice device;
  ASSERT_TRUE(device.ok());
  SystemRenderTargetsInit();
  struct Case {
    CTexture* set;
    const char* name;
    int addressU, addressV, mag, min;
  };
  const Case cases[] = {
      {GetResolveTarget(), "Game System Resolv", kAddressWrap, kAddressWrap, kFilterLinear, kFilterLinear},
      {GetAaTarget(), "Game System aa", kAddressClamp, kAddressClamp, kFilterNone, kFilterNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.set->GetCount(), 1);
    EXPECT_EQ(c.set->GetEntryWidth(0), GetScreenWidth());
    EXPECT_EQ(c.set->GetEntryHeight(0), GetScreenHeight());
    const DeviceTexture* t = c.set->GetTexture(0);
    ASSERT_NE(t, nullptr);
    // A texture without a surface could not be drawn into.
    ASSERT_NE(t->surface, nullptr);
    EXPECT_EQ(t->address_u, c.addressU);
    EXPECT_EQ(t->address_v, c.addressV);
    EXPECT_EQ(t->mag_filter, c.mag);
    EXPECT_EQ(t->min_filter, c.min);
  }
  SystemRenderTargetsRelease();
  // The sets themselves remain after the release, with no entries in them.
  EXPECT_EQ(GetResolveTarget()->GetCount(), 0);
  EXPECT_EQ(GetAaTarget()->GetCount(), 0);
}

}  // namespace
