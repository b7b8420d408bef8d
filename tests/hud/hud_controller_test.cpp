/*
 * Checks which HUD modules run and draw in a mode, and how the act menu, view mode and the quest's
 * end move the HUD between modes and overlays. The mode selects the set of modules, while the
 * overlay tells what is open on top of play. UpdateHud and DrawHud leave bit masks of the modules
 * they ran, and the tests compare those. This state, like the online flag, the hooks and the pad
 * blocks, outlives a test, so the fixture and the tests put it back.
 */
#include "hud/hud_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "gamedata/net_member_queries.h"
#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"
#include "hud/act_menu.h"
#include "hud/hud_glue.h"
#include "hud/hud_neighbours.h"
#include "hud/quest_banners.h"
#include "hud/result_flow.h"
#include "hud/view_mode_overlay.h"
#include "stage/quest_state.h"

namespace {

class HudControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetOnlineFlag(false);
    SetDisplayOptionA(1);
    SetDisplayOptionB(1);
    ResetHud();
    SetHudOverlay(kHudOverlayNone);
  }
  void TearDown() override {
    SetOnlineFlag(false);
    SetHudMode(0);
    SetHudOverlay(0);
    GetViewModeOverlay().Hide();
  }
  // One frame as the stage runs it: first pass, second pass, draw.
  static void Frame() {
    TickHud();
    UpdateHud();
    DrawHud();
  }
};

TEST_F(HudControllerTest, OnlyPlayIsNotBusy) {
  for (int mode : {0, 5, 7, 8, 9, 10, 11}) {
    SetHudMode(mode);
    EXPECT_TRUE(IsHudBusy()) << mode;
  }
  SetHudMode(kHudModePlay);
  EXPECT_FALSE(IsHudBusy());
}

TEST_F(HudControllerTest, EachModeUpdatesAndDrawsItsOwnModules) {
  constexpr std::uint32_t kPlayPanels = kHudTraceGauges | kHudTraceWorldMarks | kHudTraceFieldMap | kHudTraceSupport |
                                        kHudTraceHitCounter;
  struct Case {
    int mode;
    bool online;
    bool help;
    std::uint32_t update, draw;
  };
  // Offline play draws the revive module without updating it, and online play updates support
  // without drawing it. The act menu updates during play but is not drawn while closed. Online
  // view mode updates the members either way and draws them only with the help shown.
  const Case cases[] = {
      {kHudModePlay, false, false, kPlayPanels | kHudTraceBanners | kHudTraceActMenu,
       kPlayPanels | kHudTraceRevive | kHudTraceBanners},
      {kHudModePlay, true, false,
       (kPlayPanels | kHudTraceMembers | kHudTraceRevive | kHudTraceBanners | kHudTraceActMenu),
       (kPlayPanels & ~kHudTraceSupport) | kHudTraceMembers | kHudTraceRevive | kHudTraceBanners},
      {kHudModeSetup, false, false, kHudTraceBanners, kHudTraceBanners},
      {kHudModeView, false, true, kHudTraceBanners | kHudTraceViewMode, kHudTraceBanners | kHudTraceViewMode},
      {kHudModeView, true, true, kHudTraceBanners | kHudTraceViewMode | kHudTraceMembers,
       kHudTraceBanners | kHudTraceViewMode | kHudTraceMembers},
      {kHudModeView, true, false, kHudTraceBanners | kHudTraceViewMode | kHudTraceMembers,
       kHudTraceBanners | kHudTraceViewMode},
      {kHudModeTutorial, false, false, kHudTraceBanners, kHudTraceBanners},
      {kHudModeQuestEnd, true, false, kHudTraceBanners, kHudTraceBanners},
      {kHudModeResults, false, false, kHudTraceBanners | kHudTraceResults, kHudTraceBanners | kHudTraceResults},
  };
  for (const Case& c : cases) {
    SetOnlineFlag(c.online);
    SetHudMode(c.mode);
    // Set for each case, since the overlay would otherwise keep the help state of the case before.
    if (c.help)
      GetViewModeOverlay().Show();
    else
      GetViewModeOverlay().Hide();
    Frame();
    // Whole masks are compared, so a module that runs in the wrong mode fails the case just as a
    // missing one does. Bits of the previous case must be gone by now.
    EXPECT_EQ(GetHudUpdateTrace(), c.update) << "mode " << c.mode << " online " << c.online;
    EXPECT_EQ(GetHudDrawTrace(), c.draw) << "mode " << c.mode << " online " << c.online;
  }
}

TEST_F(HudControllerTest, TheHitCounterHidesWhileTheActMenuIsActive) {
  SetHudMode(kHudModePlay);
  OpenActMenu();
  EXPECT_EQ(GetHudOverlay(), kHudOverlayActMenu);
  EXPECT_TRUE(GetActMenu().IsActive());
  DrawHud();
  EXPECT_FALSE(GetHudDrawTrace() & kHudTraceHitCounter);
  EXPECT_TRUE(GetHudDrawTrace() & kHudTraceGauges);
  EXPECT_TRUE(GetHudDrawTrace() & kHudTraceActMenu);
  // TearDown clears the overlay but neither the menu nor the pad blocks, so a test that opens the
  // menu clears them itself.
  GetActMenu().Reset();
  ClearPadBlocks();
}

TEST_F(HudControllerTest, ShortcutPagesOpenOnlyDuringPlay) {
  SetHudOverlay(kHudOverlayNone);
  for (int mode : {5, 7, 8, 9, 10}) {
    SetHudMode(mode);
    OpenActMenuPage(4);
    EXPECT_EQ(GetHudOverlay(), kHudOverlayNone) << mode;
  }
  // A quest information panel that stays open until it is closed.
  static bool panelOpen = false;
  const HudScreenHooks saved = GetHudScreenHooks();
  HudScreenHooks panel = saved;
  // The lambdas capture nothing, which works because panelOpen is static. The hooks not replaced
  // here keep their saved functions.
  panel.questInfoOpen = [](int, int) { panelOpen = true; };
  panel.questInfoClose = [] { panelOpen = false; };
  panel.questInfoIsClosed = [] { return !panelOpen; };
  SetHudScreenHooks(panel);
  SetHudMode(kHudModePlay);
  OpenActMenuPage(4);
  EXPECT_EQ(GetHudOverlay(), kHudOverlayActMenu);
  EXPECT_EQ(GetActMenu().GetState(), kActMenuQuestInfo);
  EXPECT_TRUE(panelOpen);
  UpdateHud();
  UpdateHud();
  EXPECT_FALSE(IsActMenuResultReady()) << "the menu waits for the panel";
  // Once the panel closes, a menu opened on it ends with "resume" and play
  // goes on.
  panelOpen = false;
  // The menu can learn of the closing only through questInfoIsClosed, asked during these updates.
  UpdateHud();
  UpdateHud();
  // Put back before the checks, so the test's panel does not stay installed for later tests.
  SetHudScreenHooks(saved);
  EXPECT_TRUE(IsActMenuResultReady());
  EXPECT_EQ(GetHudOverlay(), kHudOverlayNone);
  EXPECT_EQ(GetActMenuChoice(), 1);
  // The choice stays readable until it is cleared here, so a reader has to clear it before waiting
  // for the next one.
  ClearActMenuChoice();
  EXPECT_EQ(GetActMenuChoice(), 0);
  ResumeFromActMenu();
  EXPECT_EQ(GetHudOverlay(), kHudOverlayNone);
}

TEST_F(HudControllerTest, ShortcutActionsPickTheirPages) {
  const struct {
    int action;
    int state;
  } cases[] = {{4, kActMenuQuestInfo}, {6, kActMenuCommandList}, {3, kActMenuChat}, {9, kActMenuChat}};
  // Actions 3 and 9 lead to the same page. The chat page opens here although the fixture is
  // offline, where the menu's own list has no chat entry.
  SetHudMode(kHudModePlay);
  for (const auto& c : cases) {
    // Drops the page of the case before, so the state read below comes from this action alone.
    GetActMenu().Reset();
    OpenActMenuPage(c.action);
    EXPECT_EQ(GetActMenu().GetState(), c.state) << c.action;
  }
  GetActMenu().Reset();
  ClearPadBlocks();
}

TEST_F(HudControllerTest, TheItemWindowIsRefusedWhileBusyOrUnderTheMenu) {
  // Two separate refusals: set-up mode with no overlay, then play with the menu open. The second
  // leaves the menu's overlay in place.
  SetHudMode(kHudModeSetup);
  EXPECT_FALSE(TryOpenItemUse());
  SetHudMode(kHudModePlay);
  OpenActMenu();
  EXPECT_FALSE(TryOpenItemUse());
  EXPECT_EQ(GetHudOverlay(), kHudOverlayActMenu);
  GetActMenu().Reset();
  ClearPadBlocks();
}

TEST_F(HudControllerTest, ViewModeWaitsForTheStartBannerAndConfirmTogglesTheHelp) {
  // Set by hand in place of a running START banner. While it shows, EnterViewMode leaves the mode
  // at play, and the caller has to try again later.
  GetQuestBannerSet().start.shown = true;
  SetHudMode(kHudModePlay);
  EnterViewMode();
  EXPECT_EQ(GetHudMode(), kHudModePlay);
  GetQuestBannerSet().start.shown = false;
  EnterViewMode();
  EXPECT_EQ(GetHudMode(), kHudModeView);
  EXPECT_TRUE(GetViewModeOverlay().IsHelpShown());
  EXPECT_TRUE(GetViewModeOverlay().camera.shown);
  EXPECT_FALSE(IsViewHelpHidden());
  // Leaving undoes both things that entering switched on, the help and the camera icon.
  LeaveViewMode();
  EXPECT_EQ(GetHudMode(), kHudModePlay);
  EXPECT_FALSE(GetViewModeOverlay().IsHelpShown());
  EXPECT_FALSE(GetViewModeOverlay().camera.shown);
}

TEST_F(HudControllerTest, QuestEndClosesTheMenusAndEntersTheBannerMode) {
  SetHudMode(kHudModePlay);
  OpenActMenu();
  // The menu is still open at this point. Starting the banner closes it, so the caller need not do
  // so first.
  BeginQuestClearBanner();
  EXPECT_EQ(GetHudMode(), kHudModeQuestEnd);
  EXPECT_FALSE(GetActMenu().IsActive());
  EXPECT_TRUE(GetQuestBannerSet().clear.shown);
  BeginQuestResults();
  EXPECT_EQ(GetHudMode(), kHudModeResults);
  // The result pages run until the player leaves them.
  EXPECT_FALSE(IsQuestResultsDone());
  // Takes the place of a player reading the pages through: a result flow that has been reset
  // counts as done.
  ResetResultFlow();
  EXPECT_TRUE(IsQuestResultsDone());
  ClearPadBlocks();
}

TEST(ActMenuList, OfflineHasNoChatAndOnlineNoGameEndAndGuestsNoCamera) {
  // Static so that the hook below can read it without a capture, which lets the loop change the
  // answer between cases.
  static bool host = true;
  NetMemberQueryHooks members;
  members.is_local_host = [] { return host; };
  SetNetMemberQueryHooks(members);
  // Entry 1 is missing offline and entry 7 online; an online guest lacks entry 0 as well.
  const struct {
    bool online, host;
    std::vector<int> ids;
  } cases[] = {
      {false, true, {0, 2, 3, 4, 5, 6, 7}},
      {true, true, {0, 1, 2, 3, 4, 5, 6}},
      {true, false, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SetOnlineFlag(c.online);
    host = c.host;
    ActMenu& menu = GetActMenu();
    // Load picks the entries from the online flag and the host hook, so both have to be set before
    // it. Release at the end of the case lets the next Load build its list afresh.
    menu.Load();
    std::vector<int> ids;
    for (int k = 0; k < menu.GetCount(); ++k) ids.push_back(menu.GetEntryId(k));
    EXPECT_EQ(ids, c.ids) << "online " << c.online << " host " << c.host;
    EXPECT_EQ(menu.GetState(), kActMenuIdle);
    EXPECT_EQ(menu.GetCursor(), 0);
    menu.Release();
  }
  // This test does not use the fixture, so no TearDown restores the hooks and the flag for it.
  SetNetMemberQueryHooks(NetMemberQueryHooks{});
  SetOnlineFlag(false);
}

}  // namespace
