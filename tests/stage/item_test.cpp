// Pickup items on a flat field held in memory: the pop-up, the throw and its
// bounces, resting, attraction and auto-collection, the flight to the pickup
// point, blinking and expiry at 60 frames a second, the fixed capacity, the
// drop table and the rewards.
#include "stage/item_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "asset/cat_archive.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "core/timer.h"
#include "gamedata/inventory.h"
#include "lib/cat_memory_load.h"
#include "lib/cat_writer.h"
#include "lib/field_data_writer.h"
#include "stage/cast_list.h"
#include "stage/event_ctrl.h"
#include "stage/field_collision.h"
#include "stage/field_ctrl.h"
#include "stage/stage_scene_hooks.h"
#include "stage_fixture.h"
#include "support/model_files.h"

namespace {

// The hook lambdas in SetUp capture nothing, so they reach the fixture's objects through these two
// globals. SetUp fills them and TearDown clears them. A null g_player makes the localPlayer hook
// return null and the pickupPoint hook return false.
FakeBody* g_player = nullptr;
CatSlot* g_items = nullptr;

// A floor at height 0 over x and z in [-5000, 5000).
Bytes FlatFloor() {
  tools::HeightGridSource g;
  g.originX = g.originZ = -5000;
  // Both vectors hold 100 * 100 = 10000 entries, so a change to either dimension means resizing
  // them too.
  g.layers = {{-5000, -5000, 100, 100, std::vector<std::uint16_t>(10000, 0), std::vector<std::uint8_t>(10000, 1)}};
  return tools::WriteHeightGrid(g);
}

class ItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StageMemoryReady());
    SetFrameStep(1.0f);
    ASSERT_TRUE(pool.MakeBuffDefault(2));
    // Read before SelectFrameRate changes it, since TearDown puts this value back.
    savedFps = GetTargetFps();
    SelectFrameRate(0);  // 60 frames a second
    GetCollisionMeshSet().Init(32);
    ASSERT_TRUE(InitCastLists(300, 8));
    level = LogGetLevel();

    CatWriter fieldPack;
    fieldPack.SetNameTable(48, 0);
    fieldPack.Add(kCatModels, "quay_B", TriangleModel());
    fieldPack.Add(kCatParamTables, "quay_I", FlatFloor());
    ASSERT_TRUE(field.Build(Load(fieldPack, "FIELD", &fieldImage, "ITEM_TEST_FIELD")));
    SetFieldCtrl(&field);

    // The second look's models; the first look lacks its main model.
    CatWriter itemPack;
    itemPack.SetNameTable(48, 0);
    itemPack.Add(kCatModels, "DROP_R", TriangleModel());
    itemPack.Add(kCatModels, "DROP_R_A", TriangleModel());
    itemPack.Add(kCatModels, "DROP_C_A", TriangleModel());
    g_items = Load(itemPack, "ACTITEM", &itemImage, "ITEM_TEST_ITEMS");

    savedParty = GetStagePartyHooks();
    savedFlow = GetStageFlowHooks();
    // Starting from a copy of the installed hooks keeps those the tests don't replace.
    StagePartyHooks party = savedParty;
    g_player = &player;
    party.localPlayer = [] { return static_cast<CCast*>(g_player); };
    // The flight's target is 80 above the player's position, so moving the player also moves the
    // target.
    party.pickupPoint = [](Vec4* out) {
      if (!g_player) return false;
      const Vec4& p = *g_player->GetPosition();
      *out = Vec4(p.x, p.y + 80, p.z, 1);
      return true;
    };
    party.objectTimeScale = nullptr;
    SetStagePartyHooks(party);
    StageFlowHooks flow = savedFlow;
    flow.actionItemCat = [] { return static_cast<const CatSlot*>(g_items); };
    SetStageFlowHooks(flow);

    // Tests that leave the player here see neither attraction nor auto-collection, which start
    // below a distance of about 200 and 120.
    player.SetPosition(Vec4(0, 0, 5000, 0));  // far away
    ASSERT_TRUE(items.Init(CItemCtrl::kStageCapacity));
    items.PostLoad();
    // Event counters and pending grants are global and would carry over between tests. The expiry
    // test, for one, expects no grant of the very item that other tests do grant.
    GetEventCtrl().Reset();
    ClearAllPending();
  }
  void TearDown() override {
    items.Release();
    // The global field pointer is cleared before the field is released, so it never refers to a
    // released field.
    SetFieldCtrl(nullptr);
    field.Release();
    ReleaseCastLists();
    GetCollisionMeshSet().Shutdown();
    pool.ReleaseAll();
    GetMemoryAreaManager().DestroyArea("ITEM_TEST_FIELD");
    GetMemoryAreaManager().DestroyArea("ITEM_TEST_ITEMS");
    // SelectFrameRate takes a selector, not a rate: 60 maps to 0, 30 to 1, 20 to 2 and anything
    // else to 3.
    SelectFrameRate(savedFps == 60 ? 0 : savedFps == 30 ? 1 : savedFps == 20 ? 2 : 3);
    SetStagePartyHooks(savedParty);
    SetStageFlowHooks(savedFlow);
    GetEventCtrl().Reset();
    g_player = nullptr;
    g_items = nullptr;
    LogSetLevel(level);
  }
  // The image goes into a fixture member, so its bytes outlive this call. The checks are EXPECT
  // because ASSERT can't be used in a function that returns a value; after a failed load the slot
  // is still returned.
  CatSlot* Load(const CatWriter& w, const char* name, Bytes* image, const char* areaName) {
    *image = w.Build();
    CatSlot* slot = pool.GetCat(name);
    EXPECT_TRUE(CatLoadFromMemory(name, slot, GetMemoryAreaManager().GetArea(areaName), image->data(), image->size()));
    EXPECT_TRUE(CatBind(slot));
    return slot;
  }
  // One frame of the manager; the live list emptied as the draw copy would.
  void Frame() {
    items.Update(1.0f);
    MakeDrawCopy();
  }
  int Live() const { return items.GetLiveCount(); }
  // A resting item placed by hand (a kind-1 item that may expire).
  CItemBase* Resting(const Vec4& at, bool noTimeout = false) {
    // Takes slot 0 directly instead of asking the manager for a free one, so it suits a test that
    // has no other live item. Item id 3 and amount 5 match the arguments the tests give to
    // GetPending.
    CItemBase* item = items.GetItem(0);
    EXPECT_TRUE(items.AddAt(item, 0));
    ItemDrop drop;
    drop.kind = kItemInventory;
    drop.itemId = 3;
    drop.amount = 5;
    drop.noTimeout = noTimeout;
    item->SpawnAt(drop, at, 0);
    return item;
  }

  CCatAsset pool;
  Bytes fieldImage, itemImage;
  CFieldCtrl field;
  // A reference to the one global manager, not a member of its own, hence Init in SetUp and
  // Release in TearDown for each test.
  CItemCtrl& items = GetItemCtrl();
  FakeBody player{kCastPlayer};
  LogLevel level = LogLevel::Info;
  int savedFps = 30;
  StagePartyHooks savedParty;
  StageFlowHooks savedFlow;
};

TEST_F(ItemTest, ACounterPickupRestsFliesAndCounts) {
  // An item area's drop: resting 30 above the ground under the point.
  CItemBase* item = items.DropCounterItem(1, Vec4(100, 500, 0, 0));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetState(), kItemResting);
  EXPECT_FLOAT_EQ(item->GetPosition()->y, 30);
  EXPECT_EQ(item->GetLook(), 1);
  EXPECT_TRUE(item->IsSlotLoaded(0) && item->IsSlotLoaded(1)) << "the second look's two models";
  // It never expires; the player 210 away does not draw it in, 190 away does.
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_EQ(item->GetState(), kItemResting);
  // The player shares the item's x and y, so the distance between the two positions is z alone:
  // 210 here, 190 below.
  player.SetPosition(Vec4(100, 30, 210, 0));
  Frame();
  EXPECT_EQ(item->GetState(), kItemResting);
  player.SetPosition(Vec4(100, 30, 190, 0));
  Frame();
  ASSERT_EQ(item->GetState(), kItemFlying);
  // The flight accelerates up to 60 a frame and ends at the pickup point.
  float fastest = 0;
  // The state is read again after the item has been given and freed, so the loop counts on the
  // slot staying readable and no longer being in flight. The frame limit stops a flight that never
  // arrives.
  for (int frames = 0; item->GetState() == kItemFlying && frames < 200; ++frames) {
    Frame();
    fastest = std::max(fastest, item->GetSpeed());
  }
  EXPECT_LE(fastest, 60.0f);
  EXPECT_EQ(Live(), 0) << "given and freed";
  EXPECT_EQ(GetEventCtrl().GetIndexCounter(1), 1);
  EXPECT_EQ(GetEventCtrl().GetIndexCounter(0), 0);
}

TEST_F(ItemTest, APopUpItemRisesOutOfTheGround) {
  CItemBase* item = items.GetItem(0);
  ASSERT_TRUE(items.AddAt(item, 0));
  ItemDrop drop;
  drop.popUp = true;
  drop.noTimeout = true;
  item->SpawnAt(drop, Vec4(0, 200, 0, 0), 0);
  EXPECT_EQ(item->GetState(), kItemPoppingUp);
  // The rest height comes from the floor at 0 plus 30, not from the spawn height of 200.
  EXPECT_FLOAT_EQ(item->GetRestHeight(), 30);
  EXPECT_FLOAT_EQ(item->GetScale()->x, 0);
  // It rises 1 unit a frame at 60 frames a second until 30 above its rest.
  int frames = 0;
  while (item->GetState() == kItemPoppingUp && frames < 100) {
    Frame();
    ++frames;
  }
  // From 30 to 60 at 1 unit a frame takes 30 frames.
  EXPECT_EQ(frames, 30);
  EXPECT_EQ(item->GetState(), kItemResting);
  EXPECT_FLOAT_EQ(item->GetPosition()->y, 60);
  EXPECT_FLOAT_EQ(item->GetScale()->y, 1);
}

TEST_F(ItemTest, AnAutoCollectedPickupWaitsForThePlayerWithin120) {
  CItemBase* item = items.DropCounterPickup(Vec4(0, 0, 0, 0), 2);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->IsAutoCollect());
  EXPECT_FLOAT_EQ(item->GetLife(), 0) << "no life to run down";
  EXPECT_EQ(item->GetState(), kItemResting);
  // The player's centre and the item's are compared (each raised by half
  // its body height).
  const float lift = item->GetPosition()->y + item->GetHalfBodyHeight() - player.GetHalfBodyHeight();
  // With lift cancelling the height difference, the distance is z alone. At 150 an ordinary pickup
  // would already be drawn in, so staying at rest shows that this one is not attracted.
  player.SetPosition(Vec4(0, lift, 150, 0));
  // 10000 frames outlast the 7200 of an ordinary item's life.
  for (int i = 0; i < 10000; ++i) Frame();
  EXPECT_EQ(item->GetState(), kItemResting) << "neither attracted nor expired";
  EXPECT_EQ(Live(), 1);
  player.SetPosition(Vec4(0, lift, 119, 0));
  Frame();
  EXPECT_EQ(Live(), 0);
  EXPECT_EQ(GetEventCtrl().GetIndexCounter(2), 1);
}

TEST_F(ItemTest, AnUncollectedItemBlinksForItsLastThreeSecondsAndExpires) {
  CItemBase* item = Resting(Vec4(0, 0, 0, 0));
  EXPECT_FLOAT_EQ(item->GetLife(), 120 * 60.0f);
  int frames = 0;
  while (item->GetState() == kItemResting && frames < 10000) {
    Frame();
    ++frames;
  }
  // A life of 7200 frames less the 180 of blinking leaves 7020 at rest.
  EXPECT_EQ(frames, 120 * 60 - 180);
  ASSERT_EQ(item->GetState(), kItemBlinking);
  // Every second frame in the first second of blinking, every frame after.
  std::vector<int> toggles;
  bool shown = item->IsVisible();
  // Flips are recorded by frame index. Frames 0, 2, ... 58 give 30 flips, toggles[0] to
  // toggles[29]; from frame 60 each frame adds one, so toggles[30] is 60 and toggles[31] is 61.
  for (int f = 0; f < 180 && Live() == 1; ++f) {
    Frame();
    if (item->IsVisible() != shown) toggles.push_back(f);
    shown = item->IsVisible();
  }
  EXPECT_EQ(Live(), 0) << "expired and freed";
  // ASSERT, because the fixed indices up to 31 below would otherwise read past the end of a short
  // list.
  ASSERT_GE(toggles.size(), 40u);
  EXPECT_EQ(toggles[0], 0);
  EXPECT_EQ(toggles[1], 2);
  EXPECT_EQ(toggles[29], 58);
  EXPECT_EQ(toggles[30], 60);
  EXPECT_EQ(toggles[31], 61);
  EXPECT_EQ(toggles.back(), 179);
  EXPECT_EQ(GetPending(3, 5), 0) << "nothing given";
}

TEST_F(ItemTest, AThrownItemBouncesAtMostTwiceAndThenFlies) {
  // Only the length of the launch velocity and its upward sign are checked, not its direction, so
  // the throw is repeated.
  for (int n = 0; n < 20; ++n) {
    DropTableEntry entry{3, 5, 1000, 0, 0};
    CItemBase* item = items.DropTableEntryItem(Vec4(0, 0, 0, 0), entry);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetState(), kItemBouncing);
    EXPECT_EQ(item->GetBouncesLeft(), 2);
    EXPECT_NEAR(std::sqrt(Vec3LengthSq(item->GetVelocity())), 30.5f, 1e-3f);
    EXPECT_GT(item->GetVelocity().y, 0);
    int lowest = 2, frames = 0;
    for (; item->GetState() == kItemBouncing && frames < 1000; ++frames) {
      Frame();
      lowest = std::min(lowest, item->GetBouncesLeft());
      EXPECT_GE(item->GetPosition()->y, 30.0f - 1e-3f) << "never under its rest height";
    }
    // The player is still 5000 away, so a thrown item takes off without the attraction range a
    // resting one needs.
    EXPECT_EQ(item->GetState(), kItemFlying) << n;
    EXPECT_GE(lowest, 0);
    // The flight goes to the far player.
    for (frames = 0; Live() > 0 && frames < 2000; ++frames) Frame();
    EXPECT_EQ(Live(), 0);
  }
  EXPECT_NE(GetPending(3, 5), 0) << "the table entry's item, granted";
}

TEST_F(ItemTest, ItemsWaitWithoutALocalPlayer) {
  CItemBase* item = Resting(Vec4(0, 0, 0, 0));
  // At 50 the item would be drawn in at once if there were a local player, so only the null
  // pointer can keep it resting.
  player.SetPosition(Vec4(0, 30, 50, 0));
  g_player = nullptr;
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(item->GetState(), kItemResting);
  EXPECT_FLOAT_EQ(item->GetLife(), 120 * 60.0f) << "its life does not run";
}

TEST_F(ItemTest, CapacitySerialsAndLooks) {
  // Starting two below the wrap shows it within three items: 65534, 65535, 0.
  items.SetSerialCounter(65534);
  std::vector<CItemBase*> made;
  for (int i = 0; i < 257; ++i) made.push_back(items.DropCounterItem(0, Vec4(0, 0, 0, 0)));
  for (int i = 0; i < 256; ++i) ASSERT_NE(made[static_cast<std::size_t>(i)], nullptr) << i;
  EXPECT_EQ(made[256], nullptr) << "the 257th item is not made";
  EXPECT_EQ(made[0]->GetSerial(), 65534);
  EXPECT_EQ(made[1]->GetSerial(), 65535);
  EXPECT_EQ(made[2]->GetSerial(), 0) << "the serial wraps";
  items.ClearAll();
  EXPECT_EQ(Live(), 0);
  // The old pointer is still read after ClearAll: the slot remains, with its look reset to -1.
  EXPECT_EQ(made[0]->GetLook(), -1);
  // Inventory drops carry no serial. A missing main model leaves both slots
  // of the first look empty.
  CItemBase* entry = items.DropTableEntryItem(Vec4(0, 0, 0, 0), DropTableEntry{3, 1, 0, 0, 0});
  ASSERT_NE(entry, nullptr);
  // The entry's chance is 0 and the item is still made: DropTableEntryItem does not roll,
  // PickDropTableEntry does.
  EXPECT_EQ(entry->GetSerial(), -1);
  EXPECT_EQ(entry->GetLook(), 0);
  // DROP_C_A is in the pack, so the second slot is empty because the main model is missing, not
  // for want of its own.
  EXPECT_FALSE(entry->IsSlotLoaded(0) || entry->IsSlotLoaded(1));
}

TEST_F(ItemTest, DropTablePicksAndEnemyRewards) {
  // Chances far beyond the per-mille range: never, and always.
  DropTableEntry table[kDropTableEntries];
  for (DropTableEntry& e : table) e = DropTableEntry{3, 1, -5000, 0, 0};
  EXPECT_EQ(PickDropTableEntry(table), 9) << "none taken gives the last entry";
  table[9].itemId = 0;
  // With every chance failing, each pick falls through to entry 9, whose id is now 0.
  DropFromTable(table, 3, Vec4(0, 0, 0, 0));
  EXPECT_EQ(Live(), 0) << "item id 0 drops nothing";
  table[4].chancePermille = 5000;
  table[6].chancePermille = 5000;
  EXPECT_EQ(PickDropTableEntry(table), 4) << "the first success";
  // Entry 6 keeps lookB at 0, so a look of 1 on the dropped item shows that it came from entry 4.
  table[4].lookB = 1;
  DropFromTable(table, 3, Vec4(0, 0, 0, 0));
  ASSERT_EQ(Live(), 3);
  EXPECT_EQ(items.GetItem(0)->GetItemKindValue(), kItemInventory);
  EXPECT_EQ(items.GetItem(0)->GetLook(), 1);
  items.ClearAll();

  struct Case {
    int kind;
    int made;
    std::int16_t amount;
    bool autoCollect;
  };
  // Kind 0 gives an ordinary pickup for counter 0, kind 2 an auto-collected one for counter 2, and
  // kinds 1 and 7 give nothing.
  const Case rewards[] = {{0, 1, 0, false}, {2, 1, 2, true}, {1, 0, 0, false}, {7, 0, 0, false}};
  for (const Case& c : rewards) {
    DropEnemyReward(c.kind, Vec4(0, 0, 0, 0));
    EXPECT_EQ(Live(), c.made) << c.kind;
    if (c.made) {
      EXPECT_EQ(items.GetItem(0)->GetItemKindValue(), kItemCounter);
      EXPECT_EQ(items.GetItem(0)->GetAmount(), c.amount);
      EXPECT_EQ(items.GetItem(0)->IsAutoCollect(), c.autoCollect);
    }
    // Clearing each round keeps Live() a count of this case alone and puts the next item in slot
    // 0.
    items.ClearAll();
  }
}

TEST_F(ItemTest, RewardsGoToTheInventoryOrTheEventCounters) {
  CItemBase* item = Resting(Vec4(0, 0, 0, 0));
  // Called directly, so the reward is tested without a flight.
  item->GiveReward();
  EXPECT_NE(GetPending(3, 5), 0);
  // A counter pickup of a counter that does not exist counts nothing.
  LogSetLevel(LogLevel::Off);
  // For a counter pickup the amount is the counter's index. 3 and -1 lie outside the counters on
  // either side, and 1 is left out so that it must stay at 0.
  for (int index : {0, 2, 3, -1}) {
    ItemDrop drop;
    drop.kind = kItemCounter;
    drop.amount = static_cast<std::int16_t>(index);
    item->SpawnAt(drop, Vec4(0, 0, 0, 0), 0);
    item->GiveReward();
  }
  EXPECT_EQ(GetEventCtrl().GetIndexCounter(0), 1);
  EXPECT_EQ(GetEventCtrl().GetIndexCounter(1), 0);
  EXPECT_EQ(GetEventCtrl().GetIndexCounter(2), 1);
}

}  // namespace
