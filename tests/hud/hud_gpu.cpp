// The quest HUD on OpenGL (EGL surfaceless) from the demo data's "ACTION" and
// "QUEST_DIREC" archives, compared with golden images: the player gauge
// panel offline with one and two players and online, the START banner, the
// act menu and the item-use window.
#include <gtest/gtest.h>

#include <string>

#include "core/timer.h"
#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/play_state.h"
#include "hud/act_item_use.h"
#include "hud/act_menu.h"
#include "hud/hud_gauges.h"
#include "hud/quest_banners.h"
#include "hud/quest_counters.h"
#include "lib/font_asset.h"
#include "stage/quest_state.h"
#include "support/engine_services_env.h"
#include "support/ui_gpu_fixture.h"

namespace {

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new EngineServicesEnvironment);

class HudGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    if (!SetUpDone()) return;
    ASSERT_TRUE(LoadFont({}));
    SelectFrameRate(0);
    SetFrameStep(1.0f);
    AddArchive("COMMON", "common.cat");
    AddArchive("COMTEX", "comtex.cat");
    AddArchive("ACTION", "action.cat");
    AddArchive("QUEST_DIREC", "quest_direc.cat");
    ASSERT_TRUE(StartUi([] {
      LoadActionUiAsset();
      LoadQuestDirecAsset();
    }));
    // One texture set of sixteen pictures serves the panel and the chat.
    ASSERT_NE(GetActionUiAsset(0), nullptr);
    ASSERT_EQ(GetActionUiAsset(0)->GetCount(), 16) << "the action archive's pictures";
    SetOnlineFlag(false);
    InitGameRecord(false);
    ResetQuestCounters();
  }
  void TearDown() override {
    if (started()) {
      GetActMenu().Release();
      GetActItemUse().Shutdown();
      ReleaseQuestBanners();
      SetOnlineFlag(false);
      InitGameRecord(false);
      RebuildItemSlots();
    }
    UiGpuTest::TearDown();
  }
  static HudGaugeRecord Record(int chara, int hp, int special, int corner) {
    HudGaugeRecord r;
    r.hp = hp;
    r.maxHp = 600;
    r.special = special;
    r.specialMax = 100;
    r.corner = corner;
    r.cornerMax = 100;
    r.nameKey = GetCharaKey(chara);
    return r;
  }
  // The panel as the HUD prepares, binds and updates it.
  static void Panel(bool online, int partySize) {
    SetOnlineFlag(online);
    SetPartyCount(partySize);
    HudGauges& g = GetHudGauges();
    g.Reset();
    g.Prepare();
    BindHudSprites();
    g.Bind();
    g.Update();
  }
  static Mat44 View() {
    Mat44 m;
    GetUiViewMatrix(m);
    return m;
  }
  static Mat44 Proj() {
    Mat44 m;
    GetUiProjMatrix(m);
    return m;
  }
};

TEST_F(HudGpu, GaugePanelOfflineOnePlayer) {
  SetPlayerGaugeRecord(0, Record(0, 450, 35, 100));
  SetChargeValue(true, 64);
  SetStatusIcon(0, false);
  SetStatusIcon(3, false);
  SetTargetedMark(0, true);
  Panel(false, 1);
  EXPECT_EQ(golden::Check("hud_panel_offline", SettledFrame([] { GetHudGauges().Draw(); }), kW, kH), "");
}

TEST_F(HudGpu, GaugePanelOfflineTwoPlayers) {
  SetPlayerGaugeRecord(0, Record(0, 200, 80, 50));
  SetPlayerGaugeRecord(1, Record(1, 0, 20, 0));
  SetReviveWaitFrames(12 * 60);
  Panel(false, 2);
  EXPECT_EQ(golden::Check("hud_panel_two_players", SettledFrame([] { GetHudGauges().Draw(); }), kW, kH), "");
  SetReviveWaitFrames(0);
}

TEST_F(HudGpu, GaugePanelOnline) {
  SetPlayerGaugeRecord(0, Record(2, 600, 100, 20));
  SetLocalGaugeSlot(1);
  SetStatusIcon(1, false);
  Panel(true, 1);
  EXPECT_EQ(golden::Check("hud_panel_online", SettledFrame([] { GetHudGauges().Draw(); }), kW, kH), "");
}

TEST_F(HudGpu, StartBanner) {
  InitQuestBanners();
  LoadQuestBanners();
  CQuestDirecStart& start = GetQuestBannerSet().start;
  start.Begin();
  for (int i = 0; i < 40; ++i) {
    start.Update(1.0f);
    start.Animate();
  }
  ASSERT_TRUE(start.shown);
  EXPECT_EQ(golden::Check("hud_start_banner", SettledFrame([&] { start.Draw(View(), Proj()); }), kW, kH), "");
}

TEST_F(HudGpu, ActMenu) {
  ActMenu& menu = GetActMenu();
  menu.Load();
  menu.Open();
  for (int i = 0; i < 60 && menu.GetState() != kActMenuList; ++i) menu.Update();
  ASSERT_EQ(menu.GetState(), kActMenuList);
  for (int i = 0; i < 20; ++i) menu.Update();
  EXPECT_EQ(golden::Check("hud_act_menu", SettledFrame([&] { menu.Draw(); }), kW, kH), "");
  menu.Reset();
}

TEST_F(HudGpu, ItemUseWindow) {
  for (int s = 0; s < kItemSlotCount; ++s) *GetItemSlotCell(s) = 0;
  const int kinds[3] = {1, 2, 3};
  for (int s = 0; s < 3; ++s) {
    ItemRecord* r = GetItemRecord(kinds[s]);
    r->count = r->placed = static_cast<int16_t>(s + 2);
    *GetItemSlotCell(s) = static_cast<int16_t>(kinds[s]);
  }
  RebuildItemSlots();
  CActItemUse_UI& w = GetActItemUse();
  w.Reset();
  w.LoadLayout();
  ASSERT_TRUE(w.Open());
  for (int i = 0; i < 40; ++i) {
    w.Logic();
    w.Step();
  }
  ASSERT_EQ(w.GetState(), kItemUseWaiting);
  EXPECT_EQ(golden::Check("hud_item_use", SettledFrame([&] { w.DrawAll(); }), kW, kH), "");
  EXPECT_STREQ(w.CountText(), "2");
}

}  // namespace
