#include "ui/ui_asset_groups.h"

#include <gtest/gtest.h>

#include "asset/cat_archive.h"
#include "core/memory_area.h"
#include "graphics/ctexture.h"
#include "ui_data.h"

namespace {

// A texture pack of `n` small cells.
Bytes Cells(int n) { return GreyTexturePack(std::vector<std::pair<int, int>>(static_cast<std::size_t>(n), {2, 2})); }

bool AreaExists(const char* name) { return GetMemoryAreaManager().FindAreaIndexByName(name) >= 0; }

// Whether entry `entry` of the set refers to cell `cell` of the sheet.
::testing::AssertionResult Refers(const CTexture* set, int entry, const CTexture* sheet, int cell) {
  if (!set || !sheet) return ::testing::AssertionFailure() << "no set or no sheet";
  const DeviceTexture* want = sheet->GetTexture(cell);
  if (!want) return ::testing::AssertionFailure() << "the sheet has no cell " << cell;
  if (set->GetTexture(entry) != want) {
    for (int c = 0; c < sheet->GetCount(); ++c)
      if (set->GetTexture(entry) == sheet->GetTexture(c))
        return ::testing::AssertionFailure() << "entry " << entry << " refers to cell " << c << ", not " << cell;
    return ::testing::AssertionFailure() << "entry " << entry << " refers to no cell of the sheet";
  }
  return ::testing::AssertionSuccess();
}

class UiGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(device.ok());
    UiGroupSetup();
  }
  void TearDown() override {
    SetLoadQueueHeld(false);
    WaitLoaderIdle();
    UiGroupTeardown();
  }
  void AddCat(const char* key, const char* file, const std::vector<std::pair<const char*, int>>& sheets) {
    CatWriter cat;
    for (const auto& [name, cells] : sheets) cat.Add(kCatTextures, name, Cells(cells));
    data.Add("UI", key, std::string("ui/") + file, cat.Build());
  }
  // The archives of the boot-time groups.
  void AddBootGroups() {
    AddCat("COMMON", "common.cat", {{"MENU_TITLE", 23}});
    AddCat("COMTEX", "comtex.cat", {{"CHARA", 28}, {"CHARA", 28}});
    AddCat("LOADING", "loading.cat", {{"LOADING", 4}});
    AddCat("LOAD_TIPS", "load_tips.cat", {{"LOAD_TIPS", 6}});
    AddCat("SETUP", "setup.cat", {{"SETUP", 1}});
    AddCat("QUEST", "quest.cat", {{"QUEST", 1}});
  }
  // Holds the queue, runs `load` and answers how many requests name the slot
  // (dropping them).
  static int QueuedFor(void (*load)(), CatSlot* slot, int times = 1) {
    SetLoadQueueHeld(true);
    for (int i = 0; i < times; ++i) load();
    const int n = CancelLoadRequestsFor(slot);
    SetLoadQueueHeld(false);
    return n;
  }

  RecordingDevice device;  // outlives the sets' textures
  UiDataRoot data;
};

TEST_F(UiGroupsTest, BootGroupsLoadIntoTheirSlotsAndFillTheirSets) {
  AddBootGroups();
  ASSERT_TRUE(data.Publish());
  LogProbe probe;
  LoadLoadingIconAsset();
  LoadLoadTipsAsset();
  LoadCommonUiAssets();
  LoadSetupUiAsset();
  LoadQuestUiAsset();
  ASSERT_TRUE(WaitLoaderIdle());
  EXPECT_EQ(probe.errors() + probe.warnings(), 0) << probe.last();
  EXPECT_EQ(LoaderFailureCount(), 0);

  for (UiGroupId id :
       {UiGroupId::kCommon, UiGroupId::kLoadingIcon, UiGroupId::kLoadTips, UiGroupId::kSetup, UiGroupId::kQuest})
    EXPECT_TRUE(IsUiGroupRequested(id)) << static_cast<int>(id);
  EXPECT_FALSE(IsUiGroupRequested(UiGroupId::kComTex));  // it has no flag
  for (CatSlot* slot : {GetCommonUiAsset(), GetComTexCharaAsset(), GetLoadingIconAsset(), GetLoadTipsAsset(),
                        GetSetupUiAsset(), GetQuestUiAsset()})
    EXPECT_TRUE(CatIsLoaded(slot));
  EXPECT_TRUE(GetCommonUiAsset()->bound);
  EXPECT_FALSE(GetLoadingIconAsset()->bound);  // a plain cat load
  EXPECT_EQ(GetCommonUiAssetAlt(), GetCommonUiAsset());
  // The pools hand the slots out by name.
  EXPECT_TRUE(UiCatPoolCommon().HasCat("COMMON"));
  EXPECT_TRUE(UiCatPoolCommon().HasCat("COMTEX_CHARA"));
  EXPECT_TRUE(UiCatPoolScene().HasCat("QUEST_UI"));
  EXPECT_TRUE(UiCatPoolMenu().HasCat("SETUP_UI_ASSET_DZV"));

  // The follow-ups: 22 title sets of a title cell and the bar, the stand set.
  const CTexture* titles = CatFindTexture(GetCommonUiAsset(), "MENU_TITLE", 0);
  for (int i = 0; i < 22; ++i) {
    ASSERT_EQ(GetCommonTitleSet(i)->GetCount(), 2);
    EXPECT_TRUE(Refers(GetCommonTitleSet(i), 0, titles, i));
    EXPECT_TRUE(Refers(GetCommonTitleSet(i), 1, titles, 22));
  }
  EXPECT_EQ(GetCommonTitleSet(22), nullptr);
  EXPECT_EQ(GetCommonTitleSet(-1), nullptr);
  ASSERT_NE(GetComTexCharaSheet1(), nullptr);
  EXPECT_NE(GetComTexCharaSheet0(), GetComTexCharaSheet1());
  EXPECT_TRUE(Refers(GetChaslStandSet(), 0, GetComTexCharaSheet1(), 0));
  EXPECT_TRUE(Refers(GetChaslStandSet(), 1, GetComTexCharaSheet1(), 1));
  SetChaslStandCells(5, 9);
  EXPECT_TRUE(Refers(GetChaslStandSet(), 1, GetComTexCharaSheet1(), 5));
  EXPECT_TRUE(Refers(GetChaslStandSet(), 0, GetComTexCharaSheet1(), 9));

  // Load tips: the character's picture, then the tip cells.
  const CTexture* tips = CatFindTexture(GetLoadTipsAsset(), "LOAD_TIPS", 0);
  CTexture* set = BuildLoadTipsSet(7);
  EXPECT_TRUE(Refers(set, 0, GetComTexCharaSheet1(), 7));
  for (int e = 1; e < 6; ++e) EXPECT_TRUE(Refers(set, e, tips, e));

  // Requested groups queue nothing again.
  EXPECT_EQ(QueuedFor(LoadQuestUiAsset, GetQuestUiAsset()), 0);
  EXPECT_EQ(QueuedFor(LoadLoadingIconAsset, GetLoadingIconAsset()), 0);
  EXPECT_EQ(QueuedFor(LoadCommonUiAsset, GetCommonUiAsset()), 0);

  // The family's release: slots, sets and flags; the icon's area is kept.
  ReleaseCommonUiAssets();
  for (UiGroupId id : {UiGroupId::kCommon, UiGroupId::kLoadingIcon, UiGroupId::kLoadTips})
    EXPECT_FALSE(IsUiGroupRequested(id));
  for (CatSlot* slot : {GetCommonUiAsset(), GetComTexCharaAsset(), GetLoadingIconAsset(), GetLoadTipsAsset()})
    EXPECT_FALSE(CatIsLoaded(slot));
  EXPECT_EQ(GetCommonTitleSet(0)->GetCount(), 0);
  EXPECT_EQ(GetChaslStandSet()->GetCount(), 0);
  EXPECT_FALSE(AreaExists("COMMON_UI_MEM_DZV"));
  EXPECT_FALSE(AreaExists("LOAD_TIPS_MEM"));
  EXPECT_TRUE(AreaExists("LOAD_UI_MEM"));
  // Setup and quest stay until their own release.
  EXPECT_TRUE(CatIsLoaded(GetSetupUiAsset()));
  ReleaseQuestUiAsset();
  EXPECT_FALSE(CatIsLoaded(GetQuestUiAsset()));
  EXPECT_FALSE(AreaExists("QUEST_UI_MEMZV"));
  ReleaseQuestUiAsset();  // not requested: nothing happens
  EXPECT_FALSE(IsUiGroupRequested(UiGroupId::kQuest));
}

// A group's flag is set when its load is queued, so a second load before the
// first ran queues nothing; a group the directory does not list queues
// nothing and says so.
TEST_F(UiGroupsTest, FlagsKeepLoadsSingleAndMissingEntriesQueueNothing) {
  AddCat("SHOP", "shop.cat", {{"SHP_ITEM", 1}});
  AddCat("TREASURE", "treasure.cat", {{"TREASURE_MAIN", 23}});
  AddCat("ACTION", "action.cat", {{"MENU", 20}});
  AddCat("SETUP_PARTS", "parts.cat", {{"PARTS", 1}});
  ASSERT_TRUE(data.Publish());

  struct Case {
    const char* what;
    void (*load)();
    CatSlot* (*slot)();
    int queued;  // requests naming the slot after two loads
  };
  const Case cases[] = {
      {"shop", LoadShopUiAsset, GetShopUiAsset, 1},
      {"treasure", LoadTreasureUiAsset, GetTreasureUiAsset, 1},
      {"action (no flag: every load queues)", LoadActionUiAsset, GetActionUiCat, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QueuedFor(c.load, c.slot(), 2), c.queued) << c.what;
  }
  // The cancelled loads leave the flags set: the release frees them again.
  EXPECT_TRUE(IsUiGroupRequested(UiGroupId::kShop));
  ReleaseShopUiAsset();
  ReleaseTreasureUiAsset();
  EXPECT_FALSE(IsUiGroupRequested(UiGroupId::kShop));
  EXPECT_EQ(QueuedFor(LoadShopUiAsset, GetShopUiAsset()), 1);
  ReleaseShopUiAsset();
  ASSERT_TRUE(WaitLoaderIdle());  // the shop's follow-ups were not cancelled

  // No (UI, TITLE) entry: no request, no flag, one warning naming the group.
  {
    LogProbe probe;
    SetLoadQueueHeld(true);
    LoadTitleUiAsset();
    EXPECT_TRUE(LoaderIdle());
    SetLoadQueueHeld(false);
    EXPECT_FALSE(IsUiGroupRequested(UiGroupId::kTitle));
    EXPECT_EQ(probe.warnings(), 1);
    EXPECT_NE(probe.last().find("TITLE"), std::string::npos) << probe.last();
    EXPECT_FALSE(AreaExists("TITLE_UI_MEM_DZV"));
  }

  // The setup parts getter answers only while the group is requested.
  EXPECT_EQ(GetSetupPartsUiAsset(), nullptr);
  LoadSetupPartsUiAsset();
  ASSERT_TRUE(WaitLoaderIdle());
  ASSERT_NE(GetSetupPartsUiAsset(), nullptr);
  EXPECT_TRUE(CatIsLoaded(GetSetupPartsUiAsset()));
  ReleaseSetupPartsUiAsset();
  EXPECT_EQ(GetSetupPartsUiAsset(), nullptr);
  EXPECT_FALSE(AreaExists("SETUP_PARTS_UI_MEM"));
}

// A scene may leave before its groups finished loading: the release drops the
// archive loads and the set-building calls still queued, so nothing fills the
// freed slot or builds sets from it afterwards.
TEST_F(UiGroupsTest, AReleaseBeforeTheLoadRanDropsItsLoadsAndCalls) {
  AddCat("SHOP", "shop.cat", {{"SHP_ITEM", 64}, {"SHP_ITEM", 64}, {"SHP_ITEM", 64}, {"SHP_ITEM", 64}});
  AddBootGroups();
  ASSERT_TRUE(data.Publish());
  SetLoadQueueHeld(true);
  LoadShopUiAsset();
  LoadCommonUiAssets();
  ReleaseShopUiAsset();
  ReleaseCommonUiAssets();
  EXPECT_TRUE(LoaderIdle()) << "nothing left in the queue";
  SetLoadQueueHeld(false);
  ASSERT_TRUE(WaitLoaderIdle());
  for (CatSlot* slot : {GetShopUiAsset(), GetCommonUiAsset(), GetComTexCharaAsset()}) EXPECT_FALSE(CatIsLoaded(slot));
  EXPECT_EQ(GetShopItemSet(0)->GetCount(), 0);
  EXPECT_EQ(GetCommonTitleSet(0)->GetCount(), 0);
  EXPECT_EQ(GetChaslStandSet()->GetCount(), 0);

  // Loaded again, the group is whole: the release forgot the dropped calls.
  LoadShopUiAsset();
  ASSERT_TRUE(WaitLoaderIdle());
  ASSERT_TRUE(CatIsLoaded(GetShopUiAsset()));
  EXPECT_TRUE(Refers(GetShopItemSet(3), 1, CatFindTexture(GetShopUiAsset(), "SHP_ITEM", 2), 62));
  ReleaseShopUiAsset();
  // Released while the thread may be running it: the release waits for what
  // is in flight.
  LoadShopUiAsset();
  ReleaseShopUiAsset();
  ASSERT_TRUE(WaitLoaderIdle());
  EXPECT_FALSE(CatIsLoaded(GetShopUiAsset()));
  EXPECT_EQ(GetShopItemSet(0)->GetCount(), 0);
}

// Load sets overlap; the flags alone resolve it.
TEST_F(UiGroupsTest, LoadSetsShareGroupsThroughTheirFlags) {
  for (const char* key : {"CHASL", "SHOP", "STORYMENU", "QUESTSEL", "TREASURE", "2DBG", "CONFIG_ZV", "COMMAND",
                          "SETUP_PARTS", "TUTORIAL_TEX", "ACTION", "RESULT_ZV", "QUEST_DIREC", "GALLERY_UI"})
    AddCat(key, (std::string(key) + ".cat").c_str(), {{"X", 1}});
  ASSERT_TRUE(data.Publish());
  LoadStoryMenuUiAssets();
  ASSERT_TRUE(WaitLoaderIdle());
  EXPECT_EQ(LoaderFailureCount(), 0);
  EXPECT_TRUE(IsUiGroupRequested(UiGroupId::kTutorial));
  EXPECT_TRUE(IsUiGroupRequested(UiGroupId::kConfig));
  // The stage's set asks again for the command menu, options and tutorial.
  SetLoadQueueHeld(true);
  LoadQuestStageUiAssets(false);
  EXPECT_EQ(CancelLoadRequestsFor(GetCommandUiAsset()), 0);
  EXPECT_EQ(CancelLoadRequestsFor(GetConfigUiAsset()), 0);
  EXPECT_EQ(CancelLoadRequestsFor(GetTutorialTexAsset()), 0);
  SetLoadQueueHeld(false);
  ASSERT_TRUE(WaitLoaderIdle());
  EXPECT_TRUE(CatIsLoaded(GetActionUiCat()));
  // Offline, the stage's end releases the options; command menu and tutorial stay.
  ReleaseQuestStageUiAssets(false);
  EXPECT_FALSE(IsUiGroupRequested(UiGroupId::kConfig));
  EXPECT_FALSE(CatIsLoaded(GetActionUiCat()));
  EXPECT_TRUE(IsUiGroupRequested(UiGroupId::kCommand));
  EXPECT_TRUE(IsUiGroupRequested(UiGroupId::kTutorial));
  ReleaseStoryMenuUiAssets();
  EXPECT_FALSE(IsUiGroupRequested(UiGroupId::kCommand));
  EXPECT_FALSE(IsUiGroupRequested(UiGroupId::kShop));
  EXPECT_TRUE(IsUiGroupRequested(UiGroupId::kTutorial));  // only the online scene and shutdown release it
  EXPECT_TRUE(CatIsLoaded(GetTutorialTexAsset()));

  // A start-up after a shutdown finds every group free again.
  UiGroupTeardown();
  UiGroupSetup();
  for (int i = 0; i < static_cast<int>(UiGroupId::kCount); ++i)
    EXPECT_FALSE(IsUiGroupRequested(static_cast<UiGroupId>(i))) << i;
}

TEST(UiGroupCells, ItemIconCellsAndRankIcons) {
  const std::pair<int, int> items[] = {{0, 0},   {11, 11}, {12, 85}, {13, 12}, {40, 39}, {41, 84},
                                       {42, 40}, {85, 83}, {86, 52}, {89, 55}, {90, -1}, {-1, -1}};
  for (const auto& [item, cell] : items) EXPECT_EQ(ItemIconCell(item), cell) << item;
  const std::pair<int, int> ranks[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 0}, {-1, 0}};
  for (const auto& [rank, set] : ranks) EXPECT_EQ(GetRankIconSet(rank), GetRankIconSet(set + 1)) << rank;
  EXPECT_NE(GetRankIconSet(1), GetRankIconSet(2));
}

// The setters of the derived sets, each as a table of calls and the cells
// they leave in the entries.
TEST_F(UiGroupsTest, SetterCellRules) {
  AddCat("SHOP", "shop.cat", {{"SHP_ITEM", 86}, {"SHP_ITEM", 20}, {"SHP_ITEM", 64}, {"SHP_ITEM", 1}});
  AddCat("CHASL", "chasl.cat", {{"CHASL_BG", 50}, {"CHASL_BG", 50}, {"CHASL_WIN", 29}});
  AddCat("QUEST_DIREC", "direc.cat", {{"ST_EFF_30", 6}, {"ST_EFF_30_NUM", 10}});
  AddCat("LOAD_TIPS", "tips.cat", {{"LOAD_TIPS", 6}});
  ASSERT_TRUE(data.Publish());
  LoadShopUiAsset();
  LoadChaslUiAsset();
  LoadQuestDirecAsset();
  LoadLoadTipsAsset();
  ASSERT_TRUE(WaitLoaderIdle());
  ASSERT_EQ(LoaderFailureCount(), 0);

  // Shop: the follow-up's sets, then the icon kinds.
  const CTexture* shp[4];
  for (int i = 0; i < 4; ++i) shp[i] = CatFindTexture(GetShopUiAsset(), "SHP_ITEM", i);
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(Refers(GetShopItemSet(i), 0, shp[0], 0));
    EXPECT_TRUE(Refers(GetShopItemSet(i), 1, shp[2], 62));
  }
  EXPECT_EQ(GetShopItemSet(8), nullptr);
  struct ShopCase {
    int kind, n;
    int sheet, cell;  // -1: entry 0 unchanged
  };
  const ShopCase shopCases[] = {{0, 12, 0, 85}, {0, 41, 0, 84}, {1, 7, 1, 7}, {2, 30, 2, 30},
                                {3, 5, 2, 63},  {4, 99, 2, 63}, {5, 3, -1, 0}};
  for (const ShopCase& c : shopCases) {
    CTexture* set = GetShopItemSet(3);
    SetShopItemIcon(set, 1, 19);  // a known start
    SetShopItemIcon(set, c.kind, c.n);
    if (c.sheet < 0)
      EXPECT_TRUE(Refers(set, 0, shp[1], 19)) << "kind " << c.kind;
    else
      EXPECT_TRUE(Refers(set, 0, shp[c.sheet], c.cell)) << "kind " << c.kind << " n " << c.n;
    EXPECT_TRUE(Refers(set, 1, shp[2], 62));
  }
  SetShopItemIcon(nullptr, 0, 1);  // nothing to write

  // Character select: the follow-up's background and window sets.
  const CTexture* bg[2] = {CatFindTexture(GetChaslUiAsset(), "CHASL_BG", 0),
                           CatFindTexture(GetChaslUiAsset(), "CHASL_BG", 1)};
  const CTexture* win = CatFindTexture(GetChaslUiAsset(), "CHASL_WIN", 0);
  const std::pair<int, int> bgEntries[] = {{1, 34}, {1, 35}, {1, 36}, {1, 37}, {1, 37}, {0, 28}, {0, 0}, {1, 40}};
  for (int e = 0; e < 8; ++e) EXPECT_TRUE(Refers(GetChaslBgSet(), e, bg[bgEntries[e].first], bgEntries[e].second)) << e;
  for (int i = 0; i < 9; ++i) {
    EXPECT_TRUE(Refers(GetChaslWinSet(), i, win, i));
    EXPECT_TRUE(Refers(GetChaslWinSet(), i + 9, win, i));
  }
  struct BgCase {
    int16_t a, b;
    bool second;
    int run[4];  // run indexes (50 cells a sheet) of entries 3, 4, 5, 6
  };
  const BgCase bgCases[] = {
      {-1, -1, false, {87, 87, 88, 89}},  // occurrence 1 cells 37, 37, 38, 39
      {2, 5, false, {61, 58, 30, 2}},
      {2, 5, true, {61, 58, 33, 5}},
      {2, -1, true, {87, 58, 88, 89}},
  };
  for (const BgCase& c : bgCases) {
    SetChaslBgCharas(c.a, c.b, c.second);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(Refers(GetChaslBgSet(), 3 + k, bg[c.run[k] / 50], c.run[k] % 50))
          << c.a << "," << c.b << " entry " << 3 + k;
  }
  struct WinCase {
    int slot;
    int16_t chara;
    bool alt;
    int low, high;  // cells of entries slot + 9 and slot
  };
  const WinCase winCases[] = {
      {2, -1, true, 28, 28}, {2, 20, false, 6, 28}, {2, 20, true, 6, 20}, {4, 3, true, 3, 17}, {4, 3, false, 3, 28}};
  for (const WinCase& c : winCases) {
    SetChaslWinSlot(c.slot, c.chara, c.alt);
    EXPECT_TRUE(Refers(GetChaslWinSet(), c.slot + 9, win, c.low)) << c.chara;
    EXPECT_TRUE(Refers(GetChaslWinSet(), c.slot, win, c.high)) << c.chara;
  }
  SetChaslWinSlot(9, 3, true);  // outside the nine slots: nothing changes
  SetChaslWinSlot(-1, 3, true);
  EXPECT_TRUE(Refers(GetChaslWinSet(), 0, win, 0));
  EXPECT_TRUE(Refers(GetChaslWinSet(), 17, win, 8));

  // Quest direction: a two-digit number over the effect cells.
  const CTexture* eff = CatFindTexture(GetQuestDirecAsset(), "ST_EFF_30", 0);
  const CTexture* num = CatFindTexture(GetQuestDirecAsset(), "ST_EFF_30_NUM", 0);
  BuildQuestDirecNumSet();
  const std::pair<int, std::pair<int, int>> numbers[] = {{7, {7, 0}}, {42, {2, 4}}, {90, {0, 9}}};
  for (const auto& [n, cells] : numbers) {
    CTexture* set = SetQuestDirecNumber(n);
    for (int e = 0; e < 4; ++e) EXPECT_TRUE(Refers(set, e, eff, e));
    EXPECT_TRUE(Refers(set, 4, num, cells.first)) << n;
    EXPECT_TRUE(Refers(set, 5, num, cells.second)) << n;
  }

  // Load tips without the character sheets: the six tip cells.
  const CTexture* tips = CatFindTexture(GetLoadTipsAsset(), "LOAD_TIPS", 0);
  ASSERT_EQ(GetComTexCharaSheet1(), nullptr);
  CTexture* set = BuildLoadTipsSet(3);
  for (int e = 0; e < 6; ++e) EXPECT_TRUE(Refers(set, e, tips, e));

  // Releases free the sets with the slots.
  ReleaseShopUiAsset();
  ReleaseChaslUiAsset();
  EXPECT_EQ(GetShopItemSet(0)->GetCount(), 0);
  EXPECT_EQ(GetChaslWinSet()->GetCount(), 0);
  EXPECT_FALSE(CatIsLoaded(GetChaslUiAsset()));
}

}  // namespace
