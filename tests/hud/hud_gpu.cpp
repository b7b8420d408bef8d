// The quest HUD on OpenGL (EGL surfaceless) from the demo data's "ACTION" and
// "QUEST_DIREC" archives, compared with golden images: the player gauge
// panel offline with one and two players and online, the START banner, the
// act menu and the item-use window; the combat HUD: damage numbers, the
// lock-on marker, the hit counter with the combo damage, the field map with
// markers and arrows, the support-call gauges and the member gauges.
#include <gtest/gtest.h>

#include <string>

#include "core/random.h"
#include "core/timer.h"
#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/inventory.h"
#include "gamedata/system_record.h"
#include "gamedata/play_state.h"
#include "hud/act_item_use.h"
#include "hud/action_hud.h"
#include "hud/act_menu.h"
#include "hud/combo_display.h"
#include "hud/damage_numbers.h"
#include "hud/field_map.h"
#include "hud/hud_controller.h"
#include "hud/hud_neighbours.h"
#include "hud/lock_on_marker.h"
#include "hud/member_gauges.h"
#include "hud/support_call_gauges.h"
#include "hud/hud_gauges.h"
#include "hud/quest_banners.h"
#include "hud/quest_counters.h"
#include "lib/font_asset.h"
#include "stage/quest_state.h"
#include "support/engine_services_env.h"
#include "support/ui_gpu_fixture.h"

namespace {

// Registered while statics are initialised, so the environment is in place before the tests run.
// GoogleTest takes ownership of the object and deletes it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new EngineServicesEnvironment);

class HudGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    // The base class can return without having finished its setup, and nothing below may run then.
    if (!SetUpDone()) return;
    ASSERT_TRUE(LoadFont({}));
    SelectFrameRate(0);
    SetFrameStep(1.0f);
    // The archives are named before StartUi, whose callback loads the assets that the tests draw
    // from.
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
    // The counters keep the local slot and the revive wait through their
    // reset; a test (or a repeat of the run) starts from neither.
    ResetQuestCounters();
    SetLocalGaugeSlot(0);
    SetReviveWaitFrames(0);
  }
  void TearDown() override {
    // These releases need a UI that was started, and they come before the base class takes it
    // down. The item slots are rebuilt last because ItemUseWindow fills slots in the game record,
    // which InitGameRecord has just reset.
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
  // Hit points are out of a fixed 600, so 450 is a bar three quarters full; special and corner are
  // out of 100 and read as percentages.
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
    // The online flag and the party size are set ahead of Prepare so that the panel is laid out
    // for them. Counters such as the charge and the status icons must be set before calling this,
    // since its single Update is what takes them into the panel.
    SetOnlineFlag(online);
    SetPartyCount(partySize);
    HudGauges& g = GetHudGauges();
    g.Reset();
    g.Prepare();
    BindHudSprites();
    g.Bind();
    g.Update();
  }
  // Returns the matrix by value, because the getter fills an output argument and could not be used
  // directly in a Draw call.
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
  // The corner gauge is at its maximum and the special of 35 is past the 30 at which the ready
  // icon appears, so both extras are part of this picture.
  SetPlayerGaugeRecord(0, Record(0, 450, 35, 100));
  SetChargeValue(true, 64);
  SetStatusIcon(0, false);
  SetStatusIcon(3, false);
  SetTargetedMark(0, true);
  Panel(false, 1);
  // golden::Check returns an empty string on a match. Comparing with "" makes a failing test print
  // the text it returned.
  EXPECT_EQ(golden::Check("hud_panel_offline", SettledFrame([] { GetHudGauges().Draw(); }), kW, kH), "");
}

TEST_F(HudGpu, GaugePanelOfflineTwoPlayers) {
  SetPlayerGaugeRecord(0, Record(0, 200, 80, 50));
  // The second player has no hit points left, and the wait of 12 * 60 frames is 12 seconds at the
  // frame rate set in SetUp.
  SetPlayerGaugeRecord(1, Record(1, 0, 20, 0));
  SetReviveWaitFrames(12 * 60);
  Panel(false, 2);
  EXPECT_EQ(golden::Check("hud_panel_two_players", SettledFrame([] { GetHudGauges().Draw(); }), kW, kH), "");
  SetReviveWaitFrames(0);
}

TEST_F(HudGpu, GaugePanelOnline) {
  SetPlayerGaugeRecord(0, Record(2, 600, 100, 20));
  // The local slot differs from the record's index, 0, so the picture depends on the two being
  // kept apart.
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
  // Both calls are made once per frame, as two separate steps of the banner. The check of shown
  // afterwards keeps a banner that has not appeared from being compared as an empty picture.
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
  // Opening takes a number of updates, so the loop waits for the list state but gives up after 60;
  // the assertion then reports a menu that is stuck. The 20 further updates let the list come to
  // rest before the picture.
  for (int i = 0; i < 60 && menu.GetState() != kActMenuList; ++i) menu.Update();
  ASSERT_EQ(menu.GetState(), kActMenuList);
  for (int i = 0; i < 20; ++i) menu.Update();
  EXPECT_EQ(golden::Check("hud_act_menu", SettledFrame([&] { menu.Draw(); }), kW, kH), "");
  menu.Reset();
}

TEST_F(HudGpu, ItemUseWindow) {
  // All cells are emptied first so that only the three items below fill the window. Their counts
  // are s + 2, that is 2, 3 and 4, and the count text checked at the end is the first item's 2.
  for (int s = 0; s < kItemSlotCount; ++s) *GetItemSlotCell(s) = 0;
  const int kinds[3] = {1, 2, 3};
  for (int s = 0; s < 3; ++s) {
    ItemRecord* r = GetItemRecord(kinds[s]);
    r->count = r->placed = static_cast<int16_t>(s + 2);
    *GetItemSlotCell(s) = static_cast<int16_t>(kinds[s]);
  }
  // Cells and records were written directly, so the slots are rebuilt from them before the window
  // opens.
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

// Identity matrices: world (x, y) in -1..1 is the screen, depth z.
TEST_F(HudGpu, DamageNumbersMidTrack) {
  SetHudStageMatrices(Mat44Identity(), Mat44Identity());
  // A fixed seed makes the random draws repeat, without which the picture could differ from run to
  // run.
  GetRandomGen().Seed(7);
  DamageNumberSet& numbers = GetDamageNumberSet();
  numbers.Reset();
  numbers.Bind();
  // Only the addresses matter: each request gets a different owner, and the array outlives all the
  // updates.
  const int owners[3] = {};
  numbers.Request(Vec4(-0.5f, 0.2f, 0.5f, 1), 7, kDamageNumberPlain, &owners[0]);
  numbers.Request(Vec4(0.0f, 0.0f, 0.5f, 1), 1234, kDamageNumberLowerRow, &owners[1]);
  numbers.Request(Vec4(0.5f, -0.3f, 0.5f, 1), 123456, kDamageNumberPlain, &owners[2]);
  for (int i = 0; i < 28; ++i) numbers.Update();  // risen a little, not yet fading
  ASSERT_TRUE(numbers.Record(1).live);
  EXPECT_EQ(golden::Check("hud_damage_numbers", SettledFrame([&] { numbers.Draw(); }), kW, kH), "");
  numbers.Reset();
}

TEST_F(HudGpu, LockOnMarker) {
  SetHudStageMatrices(Mat44Identity(), Mat44Identity());
  LockOnMarker& marker = GetLockOnMarker();
  marker = LockOnMarker{};  // the rings' turn starts from 0
  marker.SetActive(true);
  // With identity matrices this point lands at x = (1 - 0.2) / 2 * 960 = 384 and y = (1 - 0.1) / 2
  // * 544 = 244.8.
  marker.SetTargetPos(Vec4(-0.2f, 0.1f, 0.5f, 1));
  marker.SetTargetName("Harbour Crab");
  marker.SetTargetGauge(0.6f);
  // The rings turn 0.05 radians per update, so they stand at 0.3 in the picture; another number of
  // updates would need a new golden image.
  for (int i = 0; i < 6; ++i) marker.Update();
  ASSERT_TRUE(marker.Shown());
  EXPECT_EQ(golden::Check("hud_lock_on", SettledFrame([&] { marker.Draw(); }), kW, kH), "");
  marker.Clear();
}

TEST_F(HudGpu, HitCounterWithComboDamage) {
  // The display is one shared object, so it is replaced by a fresh one before its pictures are
  // bound.
  GetComboDisplay() = ComboDisplay{};
  BindComboDisplay();
  SetQuestHitCount(128);
  SetQuestComboDamage(12345);
  for (int i = 0; i < 25; ++i) UpdateComboDisplay();
  EXPECT_EQ(golden::Check("hud_hit_counter", SettledFrame([] {
                            DrawHitCounter();
                            DrawComboDamage();
                          }),
                          kW, kH),
            "");
  ResetQuestCounters();
}

TEST_F(HudGpu, FieldMapWithMarkersAndArrows) {
  FieldMap& map = GetFieldMap();
  map.Reset();
  map.Load();
  // The bounds replace those from Load and span 3200 units each way. The first marker, at -1200,
  // therefore lies 400 units in from the edge, an eighth of the span.
  map.LoadBoundsForTest(128, 128, MapBinRecord{-1600, -1600, 1600, 1600, 2});
  map.SetRemain(true, 3);
  map.Update();
  const auto draw = [&] {
    // The lists empty at each draw: the stage fills them every frame.
    AddHudMarker(2, Vec4(-1200, 0, -1200, 1));
    AddHudMarker(3, Vec4(0, 0, 600, 1));
    AddHudMarker(5, Vec4(1000, 0, -400, 1));
    AddHudMarker(7, Vec4(-800, 0, 1100, 1));
    // The last argument is a heading in radians, so this arrow is turned by half a circle.
    AddPartyMapArrow(0, Vec4(-200, 0, -200, 1), 3.14159265f);
    AddPartyMapArrow(1, Vec4(400, 0, 300, 1), 1.0f);
    map.Draw();
  };
  EXPECT_EQ(golden::Check("hud_field_map", SettledFrame(draw), kW, kH), "");
  map.Release();
  map.Reset();
}

TEST_F(HudGpu, SupportGaugesChargingAndFull) {
  SupportCallGauges& g = GetSupportCallGauges();
  int saved[kLogicalButtonCount];
  for (int c = 0; c < kLogicalButtonCount; ++c) {
    saved[c] = GetButtonCommand(c);
    // Command 20 goes to button 13 and command 21 to button 2; the other buttons get -1, so that
    // each command sits on a single button. The saved layout is put back at the end because it is
    // shared with other tests.
    SetButtonCommand(c, c == 13 ? 20 : c == 2 ? 21 : -1);
  }
  // The slots' types (1 and 2) as a new game stores them in its variables.
  const std::vector<uint8_t> vars = FlagBlock(
      "bit 1 bgm007 0\nbit 1 bgm008 0\nbit 1 bgm009 0\nbit 1 bgm010 0\nbit 1 bgm011 0\nbit 1 bgm012 0\n");
  // The table is handed over as a bare pointer into vars, so vars has to stay alive and unchanged
  // until UninstallGameVarTable.
  InstallGameVarTable(const_cast<uint8_t*>(vars.data()), static_cast<int>(vars.size()));
  ResetSupportCharas();
  g.Reset();
  g.BindPictures();
  for (int i = 0; i < 400; ++i) g.Update();
  EXPECT_EQ(golden::Check("hud_support_charging", SettledFrame([&] { g.Draw(); }), kW, kH), "");
  // 400 updates leave the gauges part way; 1100 in total are enough for the first gauge to be
  // ready, which is asserted before the second picture.
  for (int i = 0; i < 700; ++i) g.Update();
  ASSERT_EQ(g.Gauge(0).state, kSupportReady);
  EXPECT_EQ(golden::Check("hud_support_full", SettledFrame([&] { g.Draw(); }), kW, kH), "");
  for (int c = 0; c < kLogicalButtonCount; ++c) SetButtonCommand(c, saved[c]);
  UninstallGameVarTable();
}

TEST_F(HudGpu, MemberGaugesOnline) {
  SetOnlineFlag(true);
  BindHudSprites();
  HudGaugeRecord local = Record(0, 500, 50, 0);
  // The local player gets no row among the members, so the picture shows slots 1 to 3: one
  // targeted, one down and one at full strength.
  local.isLocal = true;
  SetMemberGaugeRecord(0, local);
  HudGaugeRecord hurt = Record(1, 200, 80, 0);
  hurt.targeted = true;
  SetMemberGaugeRecord(1, hurt);
  HudGaugeRecord down = Record(2, 0, 10, 0);
  // Hit points of 0 alone do not start a count; the reported wait must also be other than 0.
  down.downWait = 1;
  SetMemberGaugeRecord(2, down);
  SetMemberGaugeRecord(3, Record(3, 600, 100, 0));
  MemberGauges& m = GetMemberGauges();
  m.Reset();
  m.Update();
  m.Draw();  // the down count starts
  EXPECT_EQ(golden::Check("hud_member_gauges", SettledFrame([&] { m.Draw(); }), kW, kH), "");
  m.Reset();
}

}  // namespace
