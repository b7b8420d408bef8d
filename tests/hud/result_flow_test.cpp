/*
 * Runs the whole result sequence after a quest, from the fade-in over the pages to the fade-out,
 * with a scripted pad as the player. Frame advances input, fade and flow together, and the tests
 * follow the sequence through the flow state and the current step of the shared result screen. The
 * pages draw on the game record, the bound quest and character tables and the party slots, so the
 * fixture fills those before the flow starts. A message window holds its page until it is closed,
 * which the tests do by resetting the window.
 */
#include "hud/result_flow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/achievements.h"
#include "gamedata/chara_params.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "gamedata/text_tables.h"
#include "graphics/screen_fade.h"
#include "hud/hud_neighbours.h"
#include "input/input.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "lib/database_writer.h"
#include "lib/gamedata_tables.h"
#include "platform/input/scripted_input.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "ui/notify_window.h"

namespace {

std::int32_t K(const char* s) { return static_cast<std::int32_t>(NameHash(s)); }

QuestRecord Quest(const char* name, int credits) {
  QuestRecord q{};
  std::snprintf(q.name, sizeof q.name, "%s", name);
  q.scene = 1;
  q.credits = credits;
  q.rewardTotal = 1;
  q.rewardKeys[0] = K("UPD_CODE_02");
  q.rewardCounts[0] = 1;
  // With the largest 32-bit value as the first threshold, the cleared quest earns the best clear
  // rank, which the offline test sees as achievement 8.
  q.rankThresholds[0] = 0xFFFFFFFFu;
  return q;
}

// Counts the calls to the online result hook. The members are static because the hook is called
// without an object.
struct OnlineRecord {
  static inline int calls = 0;
  static void Record() { ++calls; }
};

class ResultFlowTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    const PointerView window960;
    OverridePointerView(&window960);
    InputInit();
    MouseInit();
    ResetPadLayer();
    InitAchievements();
    InstallVars(
        "bit 1 supchr00 1\nbit 1 supchr01 1\nbit 1 supchr02 0\nbit 1 supchr03 0\nbit 1 supchr04 0\n"
        "bit 1 supchr05 0\n");
    quests_ = BuildQuestTable({Quest("act_s003", 300), Quest("act_s001", 0)});
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
    CharaParamSource n00, n01;
    n00.base = {K("n00"), 70, 30.0f, 200, 50};
    n00.levels = {{100, 1, 0, 0, 0, 0, 0}, {90, 2, 0, 0, 0, 0, 0}};
    n01.base = {K("n01"), 70, 30.0f, 200, 50};
    n01.levels = {{90, 1, 0, 0, 0, 0, 0}};
    charas_ = BuildCharaParamTable({n00, n01});
    ASSERT_TRUE(BindCharaParamTable(charas_.data(), static_cast<int>(charas_.size())));
    InitTextTables();
    help_ = BuildTextTable({{"CHARA_NAME", "Vasl"},
                            {"CHARA_NAME", "Parolina"},
                            {"BOND_STR_00", " and "},
                            {"BOND_STR_01", ": "},
                            {"BOND_STR_02", "bond deepened"},
                            {"GET_SUPCHARA00", "support 3 joins"},
                            {"PRANKUP", "multiplayer rank up"}});
    ASSERT_TRUE(InstallTextTable(kTextHelp, help_.data(), static_cast<int>(help_.size())));
    NotifyWinResetForTest();
    InitScreenFade();
    ClearAllPending();
    ClearQuestResults();
    SetOnlineFlag(false);
    SetPartySlot(0, 0, 0);
    SetPartySlot(1, 1, 1);
    SetPartyCount(2);
    // Comes after SetPartyCount so that the recorded size is two; the test with a party of one
    // repeats both calls in this order.
    RecordPartySize();
    SetQuestIndex(0);
    SetQuestOutcome(kQuestCleared);
    AddExperience(150.0f);
    OnlineRecord::calls = 0;
    // A copy of the current hooks with one entry replaced, so the other entries stay as they were;
    // saved_ keeps the original set for TearDown.
    HudScreenHooks hooks = GetHudScreenHooks();
    saved_ = hooks;
    hooks.recordOnlineQuestResult = OnlineRecord::Record;
    SetHudScreenHooks(hooks);
    ResetResultFlow();
  }
  void TearDown() override {
    ResetResultFlow();
    SetHudScreenHooks(saved_);
    NotifyWinResetForTest();
    ReleaseScreenFade();
    ClearAllPending();
    ClearQuestResults();
    SetOnlineFlag(false);
    SetQuestOutcome(kQuestRunning);
    UnbindCharaParamTable();
    UnbindQuestTables();
    ClearTextTables();
    ResetPadLayer();
    InputShutdown();
    OverridePointerView(nullptr);
    GameDataTest::TearDown();
  }

  // One frame: input, the fade, the flow.
  void Frame(bool confirm = false, std::uint16_t buttons = 0) {
    // The state is built anew on each call, so a button is down just for the frames that ask for
    // it. Two separate presses need a Frame() between them.
    PadDeviceState pad;
    pad.buttons = static_cast<std::uint16_t>((confirm ? kPadA : 0) | buttons);
    in_->ConnectPad(pad);
    PollFrameInput(1.0f);
    UpdatePadLayer();
    UpdateScreenFade(1.0f);
    StepResultFlow();
  }
  // Frames without input until `done` holds; the count, or -1 past `limit`.
  template <typename F>
  int FramesUntil(F done, int limit = 20000) {
    // The frame runs before the check, so the result is the number of frames needed, and a
    // condition that already holds still costs one. The -1 fails both kinds of comparison the
    // callers make, greater than 0 and equal to a count.
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (done()) return n;
    }
    return -1;
  }
  static QuestResultScreen& Screen() { return GetQuestResultScreen(); }
  // Starts the flow and runs the fade-in until the pages are open.
  void OpenPages() {
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    StartResultFlow();
    ASSERT_GT(FramesUntil([] { return GetResultFlowState() == kResultFlowPages; }), 0);
    ASSERT_TRUE(Screen().active);
  }
  // The player closes the message window.
  static void CloseMessage() { NotifyWinResetForTest(); }

  std::vector<uint8_t> quests_, charas_, help_;
  HudScreenHooks saved_;
  ScopedScriptedInput in_;
};

TEST_F(ResultFlowTest, OfflinePagesAndWhatEachMomentWrites) {
  StartResultFlow();
  EXPECT_EQ(GetResultFlowState(), kResultFlowFadeIn);
  EXPECT_EQ(GetMoney(), 300) << "money and quest rewards at the start";
  EXPECT_EQ(GetCodeStock(2), 1);
  // Added once the flow has started, so that the grant at the opening of the pages can be told
  // from the one at the start.
  AddPending(4, 9);
  EXPECT_GT(FramesUntil([] { return GetResultFlowState() == kResultFlowPages; }), 0);
  EXPECT_EQ(GetCodeStock(9), 1) << "finds granted as the pages open";
  EXPECT_TRUE(IsAchievementUnlocked(8)) << "the best clear rank's emblem";
  // The credits, the quest's own code 2 and the found code 9.
  EXPECT_EQ(Screen().main.List().RowCount(), 3);

  // Figures: four of 25 frames each, then the rank page.
  EXPECT_EQ(FramesUntil([] { return Screen().step != kResultPageFigures; }), 100);
  EXPECT_EQ(Screen().step, kResultPageRank);
  // The rank emblem never reaches its loop without its layout: confirm.
  for (int n = 0; n < 30; ++n) Frame();
  EXPECT_EQ(Screen().step, kResultPageRank);
  Frame(true);
  EXPECT_EQ(Screen().step, kResultPageExp);

  // Experience: both panels count 150; the first needs 100 then 90 (70
  // frames), the second 90 then 90 again (75 frames, its later levels use
  // the first row). The pair's bond then rises.
  const int bondBefore = GetPairCounter(0, 1);
  EXPECT_EQ(FramesUntil([] { return Screen().step != kResultPageExp; }), 75);
  // 100 in 50 frames, 10 lost, then 40 in 20 frames: 70 in all. The other character takes 45
  // frames for 90 and 30 for the remaining 60, so the page lasts 75, the longer of the two.
  EXPECT_EQ(GetCharaSaveRecord(0)->level, 2);
  EXPECT_EQ(GetCharaSaveRecord(0)->experience, 40);
  EXPECT_EQ(GetCharaSaveRecord(1)->level, 2);
  EXPECT_EQ(GetCharaSaveRecord(1)->experience, 60);
  EXPECT_EQ(GetPairCounter(0, 1), bondBefore + 1);
  EXPECT_EQ(Screen().step, kResultPageBond);
  EXPECT_STREQ(Screen().message, "Vasl and Parolina: bond deepened");

  // The text is ready one frame before the window shows it; from then on the wait step holds until
  // the window is closed.
  Frame();
  EXPECT_EQ(Screen().step, kResultPageBondWait);
  EXPECT_STREQ(NotifyWinLastText(), "Vasl and Parolina: bond deepened");
  Frame();
  EXPECT_EQ(Screen().step, kResultPageBondWait);
  CloseMessage();
  Frame();
  EXPECT_EQ(Screen().step, kResultPageSupportCheck);
  // supchr02 was 0 at the start and act_s003 unlocks it. After the message the check runs again,
  // and with the flag set it goes on to the closing page.
  Frame();
  EXPECT_EQ(Screen().step, kResultPageSupport);
  EXPECT_TRUE(GetGameVarBool("supchr02")) << "the quest's support character";
  Frame();
  EXPECT_EQ(Screen().step, kResultPageSupportWait);
  EXPECT_STREQ(NotifyWinLastText(), "support 3 joins");
  CloseMessage();
  Frame();
  Frame();
  EXPECT_EQ(Screen().step, kResultPageClosing) << "the second check finds nothing";

  for (int n = 0; n < 30; ++n) Frame();
  EXPECT_EQ(GetResultFlowState(), kResultFlowPages) << "the closing page waits for the player";
  // The confirm closes the screen, and the flow starts its fade-out one frame later.
  Frame(true);
  EXPECT_FALSE(Screen().active);
  EXPECT_EQ(GetResultFlowState(), kResultFlowPages);
  Frame();
  EXPECT_EQ(GetResultFlowState(), kResultFlowFadeOut);
  EXPECT_GT(FramesUntil([] { return GetResultFlowState() == kResultFlowIdle; }), 0);
  EXPECT_EQ(OnlineRecord::calls, 0);
}

TEST_F(ResultFlowTest, ConfirmSkipsAndFinishesCountingAtOnce) {
  OpenPages();
  // Confirm on the figures page shows the four figures in full and turns to the rank page in the
  // same frame.
  Frame(true);
  EXPECT_EQ(Screen().step, kResultPageRank);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Screen().main.Reveal(i), 1.0f);
  Frame();
  Frame(true);
  EXPECT_EQ(Screen().step, kResultPageExp);
  Frame();
  // One counting frame has moved 2. The confirm below brings the figure to 150 and leaves the page
  // within the same frame.
  EXPECT_EQ(Screen().main.Panel(0).Exp().Counted(), 2);
  Frame(true);
  EXPECT_EQ(GetCharaSaveRecord(0)->level, 2);
  EXPECT_EQ(GetCharaSaveRecord(0)->experience, 40);
  EXPECT_EQ(Screen().main.Panel(0).Exp().Counted(), 150);
  EXPECT_EQ(Screen().step, kResultPageBond);
}

TEST_F(ResultFlowTest, AbandonedQuestGrantsNothingAndOnePanelAlone) {
  // Set before the flow starts, since money and rewards are handed out right at the start.
  SetQuestOutcome(kQuestAbandoned);
  SetPartyCount(1);
  RecordPartySize();
  AddPending(4, 9);
  OpenPages();
  EXPECT_EQ(GetMoney(), 0);
  EXPECT_EQ(GetCodeStock(9), 0);
  EXPECT_EQ(Screen().main.List().RowCount(), 0);
  EXPECT_FALSE(IsAchievementUnlocked(8)) << "no clear rank";
  Frame(true);
  Frame();
  Frame(true);
  // Experience is counted even for an abandoned quest; 70 frames is the first character's time
  // alone.
  EXPECT_EQ(FramesUntil([] { return Screen().step != kResultPageExp; }), 70);
  EXPECT_EQ(GetCharaSaveRecord(1)->level, 1) << "the second panel is not in use";
  // One member: no bond; act_s003 still unlocks its support character.
  EXPECT_EQ(Screen().step, kResultPageSupportCheck);
}

TEST_F(ResultFlowTest, ListScrollsByPadWithinItsRows) {
  // Ten finds, the credits and the quest's reward make 12 rows. Code 2 is both a reward and a
  // find, and takes two rows.
  for (int i = 0; i < 10; ++i) AddPending(4, i);
  OpenPages();
  ASSERT_EQ(Screen().main.List().RowCount(), 12);
  // A tap is a frame with the button down and one with it up, so that repeated taps are separate
  // presses.
  auto tap = [this](std::uint16_t button) {
    Frame(false, button);
    Frame();
    return Screen().main.Top();
  };
  EXPECT_EQ(tap(kPadDpadUp), 0) << "not above the first row";
  EXPECT_EQ(tap(kPadDpadDown), 1);
  EXPECT_EQ(tap(kPadDpadDown), 2);
  EXPECT_EQ(tap(kPadDpadUp), 1);
  // From 1, eight more steps would reach 9, but the top row stops at 12 - 6 = 6.
  for (int i = 0; i < 8; ++i) tap(kPadDpadDown);
  EXPECT_EQ(Screen().main.Top(), 6) << "the last six rows fill the list";
}

TEST_F(ResultFlowTest, ShortListDoesNotScroll) {
  for (int i = 0; i < 4; ++i) AddPending(4, i);
  OpenPages();
  ASSERT_EQ(Screen().main.List().RowCount(), 6);
  Frame(false, kPadDpadDown);
  Frame();
  EXPECT_EQ(Screen().main.Top(), 0);
}

class OnlineResultFlowTest : public ResultFlowTest {
 protected:
  void SetUp() override {
    // The base comes first because it clears the online flag.
    ResultFlowTest::SetUp();
    SetOnlineFlag(true);
    for (int i = 0; i < 5; ++i) AddMultiClearCount();
  }
};

TEST_F(OnlineResultFlowTest, RankUpMessageThenClosing) {
  OpenPages();
  Frame(true);
  Frame();
  Frame(true);
  // 70 frames, not the 75 of the offline pair: online the page does not wait for a second
  // character's count. It also goes straight to the rank-up message, without the bond page.
  EXPECT_EQ(FramesUntil([] { return Screen().step != kResultPageExp; }), 70);
  EXPECT_EQ(OnlineRecord::calls, 1);
  EXPECT_EQ(GetMultiRank(), 1);
  EXPECT_EQ(Screen().step, kResultPageRankUp);
  Frame();
  EXPECT_STREQ(NotifyWinLastText(), "multiplayer rank up");
  CloseMessage();
  Frame();
  Frame();
  // Online the support character is unlocked without its notice.
  EXPECT_TRUE(GetGameVarBool("supchr02"));
  EXPECT_EQ(Screen().step, kResultPageClosing);
}

TEST_F(OnlineResultFlowTest, TimeLimitForcesTheClosingPageAndStillRecords) {
  OpenPages();
  // The figures show, the rank page waits; 90 seconds after the pages
  // opened everything is finished and the closing page shows.
  const int frames = FramesUntil([] { return Screen().step == kResultPageClosing; });
  EXPECT_EQ(frames, kResultTimeLimitFrames);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Screen().main.Reveal(i), 1.0f);
  EXPECT_TRUE(Screen().main.IsExpDone());
  EXPECT_EQ(GetCharaSaveRecord(0)->level, 2);
  EXPECT_EQ(OnlineRecord::calls, 1);
  EXPECT_EQ(GetMultiRank(), 1);
  // The rank rose, but its message window is skipped when the time runs out.
  EXPECT_TRUE(NotifyWinIsIdle());
  // The limit starts anew for the closing page, which therefore gets its full time.
  EXPECT_EQ(Screen().timeLimit, kResultTimeLimitFrames);
  // The closing page closes itself after another 90 seconds.
  EXPECT_EQ(FramesUntil([] { return !Screen().active; }), kResultTimeLimitFrames);
  EXPECT_EQ(OnlineRecord::calls, 1);
}

TEST(BondMessage, CutAtACharacterBoundary) {
  InitTextTables();
  // "name" is five two-byte Shift-JIS characters.
  const std::string name = "\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49";
  const std::vector<uint8_t> help = BuildTextTable({{"CHARA_NAME", name}, {"BOND_STR_00", "-"}});
  ASSERT_TRUE(InstallTextTable(kTextHelp, help.data(), static_cast<int>(help.size())));
  // Both slots hold character 0, so one name row serves for both names. BOND_STR_01 and
  // BOND_STR_02 are left out of the table and add nothing to the message.
  SetPartySlot(0, 0, 0);
  SetPartySlot(1, 0, 0);
  // Room for 7 bytes and the terminator. Three characters take 6, and the seventh byte would hold
  // just the first half of the fourth. It stays unused, although the one-byte joiner would fit
  // there.
  char out[8];
  BuildBondMessage(out, sizeof out);
  EXPECT_EQ(std::string(out), name.substr(0, 6)) << "three characters fit in 7 bytes, not three and a half; "
                                                    "nothing follows a cut name";
  char big[kResultMessageSize];
  BuildBondMessage(big, sizeof big);
  EXPECT_EQ(std::string(big), name + "-" + name);
  ClearTextTables();
}

}  // namespace
