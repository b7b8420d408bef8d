// The quest result screen on OpenGL (EGL surfaceless) from the demo data's
// "RESULT_ZV" archive, compared with golden images: the figures page with
// the reward list, the clear-rank emblem, the list scrolled and a character
// panel during its level-up flash. The loader services come from the
// binary's global environment (hud_gpu).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/timer.h"
#include "gamedata/chara_params.h"
#include "gamedata/game_record.h"
#include "gamedata/inventory.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "hud/result_flow.h"
#include "lib/database_writer.h"
#include "lib/gamedata_tables.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "support/ui_gpu_fixture.h"

namespace {

// Rewards and characters are keyed by the hash of their name, held as a signed 32-bit value.
std::int32_t K(const char* s) { return static_cast<std::int32_t>(NameHash(s)); }

// Sets up one cleared quest, a party of two and a reward list of twelve rows, then opens the
// result screen on them; each test runs that screen to the moment it compares. The record, party
// and pending items are global, so TearDown has to undo them for the next test.
class ResultGpu : public UiGpuTest {
 protected:
  void SetUp() override {
    UiGpuTest::SetUp();
    // A fatal failure or a skip in the base SetUp only returns from that function, so this one has
    // to ask before going on.
    if (!SetUpDone()) return;
    ASSERT_TRUE(LoadFont({}));
    SelectFrameRate(0);
    SetFrameStep(1.0f);
    AddArchive("COMMON", "common.cat");
    AddArchive("COMTEX", "comtex.cat");
    AddArchive("RESULT_ZV", "result_ui.cat");
    ASSERT_TRUE(StartUi([] { LoadResultUiAsset(); }));
    ASSERT_NE(GetResultCharaTexture(), nullptr);
    ASSERT_EQ(GetResultCharaTexture()->GetCount(), kResultCharaTextures);
    ASSERT_NE(GetResultCharaNumTexture(), nullptr);

    InitGameRecord(false);
    SetOnlineFlag(false);
    SetPartySlot(0, 0, 0);
    SetPartySlot(1, 1, 1);
    SetPartyCount(2);
    RecordPartySize();
    QuestRecord q{};
    std::snprintf(q.name, sizeof q.name, "%s", "act_s001");
    q.scene = 1;
    q.credits = 500;
    q.rewardTotal = 2;
    q.rewardKeys[0] = K("UPD_CODE_00");
    q.rewardCounts[0] = 2;
    q.rewardKeys[1] = K("A_LONG_REWARD");
    q.rewardCounts[1] = 1;
    for (std::uint32_t& t : q.rankThresholds) t = 1000;
    quests_ = BuildQuestTable({q});
    ASSERT_TRUE(BindQuestTable(quests_.data(), static_cast<int>(quests_.size())));
    // A level's first value is the experience it takes. n00 starts with 30 and reaches its 90 with
    // the 120 earned below; n01's 400 is more than all that is earned.
    CharaParamSource n00, n01;
    n00.base = {K("n00"), 70, 30.0f, 200, 50};
    n00.levels = {{90, 1, 0, 0, 0, 0, 0}};
    n01.base = {K("n01"), 70, 30.0f, 200, 50};
    n01.levels = {{400, 1, 0, 0, 0, 0, 0}};
    charas_ = BuildCharaParamTable({n00, n01});
    ASSERT_TRUE(BindCharaParamTable(charas_.data(), static_cast<int>(charas_.size())));
    std::vector<TextSource> items = {{"UPD_CODE_00", "Red code"},
                                     {"A_LONG_REWARD", "A reward with a name far too long for its row of the list"}};
    // Starts at 1 because UPD_CODE_00 has its text already, and stops at 9 because the name's
    // pattern has room for one digit.
    for (int i = 1; i <= 9; ++i) items.push_back({"UPD_CODE_0" + std::to_string(i), "Code " + std::to_string(i)});
    itemTexts_ = BuildTextTable(items);
    ASSERT_TRUE(InstallTextTable(kTextItemName, itemTexts_.data(), static_cast<int>(itemTexts_.size())));
    systemTexts_ = BuildTextTable({{"RESULT_KAI", " used"}, {"RESULT_CRESIT", " CR"}});
    ASSERT_TRUE(InstallTextTable(kTextSystem, systemTexts_.data(), static_cast<int>(systemTexts_.size())));
    SetQuestIndex(0);
    SetQuestOutcome(kQuestCleared);
    // What an earlier test left has to go before this test's own combo, experience and pending
    // items are put in.
    ClearQuestResults();
    SetPartyBestCombo(27);
    AddExperience(120.0f);
    ClearAllPending();
    for (int i = 1; i <= 9; ++i) AddPending(4, i);
    GetCharaSaveRecord(0)->level = 12;
    GetCharaSaveRecord(0)->experience = 30;

    QuestResultScreen& s = GetQuestResultScreen();
    // Opened last: the figures test counts the rows before any Update, so tables, party and
    // pending items must be in place by now.
    s.Init();
    s.Load();
    s.Open();
  }
  void TearDown() override {
    // SetUp may have left early; then only the base has something to take down.
    if (started()) {
      // The screen goes first, while the tables it was filled from are still bound.
      GetQuestResultScreen().Release();
      ClearAllPending();
      SetQuestOutcome(kQuestRunning);
      UnbindCharaParamTable();
      UnbindQuestTables();
      InitGameRecord(false);
    }
    UiGpuTest::TearDown();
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
  // Pages run (the scroll bar with them, as the overlay steps it) until `done`.
  template <typename F>
  static bool UpdateUntil(F done, int limit = 600) {
    // The condition is asked before each update, so one that already holds costs none, and once
    // more after the last.
    for (int n = 0; n < limit; ++n) {
      if (done()) return true;
      GetQuestResultScreen().Update();
      GetSlideBUi()->Update(1.0f);
      GetSlideBUi()->Animate();
    }
    return done();
  }
  static std::function<void()> Draw() {
    return [] { GetQuestResultScreen().DrawWith(View(), Proj()); };
  }
  // The tables are handed over by pointer; as members their bytes last until TearDown has unbound
  // the quests and characters.
  std::vector<uint8_t> quests_, charas_, itemTexts_, systemTexts_;
};

TEST_F(ResultGpu, FiguresPageWithTheRewardList) {
  QuestResultScreen& s = GetQuestResultScreen();
  // One row of credits, two quest rewards and nine pending items.
  ASSERT_EQ(s.main.List().RowCount(), 12);
  ASSERT_TRUE(UpdateUntil([&] { return s.step == kResultPageRank; }));
  EXPECT_EQ(golden::Check("result_figures", SettledFrame(Draw()), kW, kH), "");
}

TEST_F(ResultGpu, RankEmblem) {
  QuestResultScreen& s = GetQuestResultScreen();
  ASSERT_TRUE(UpdateUntil([&] { return s.step == kResultPageExp; }));
  ASSERT_TRUE(s.rank.IsShown());
  EXPECT_EQ(golden::Check("result_rank", SettledFrame(Draw()), kW, kH), "");
}

TEST_F(ResultGpu, RewardListScrolled) {
  QuestResultScreen& s = GetQuestResultScreen();
  ASSERT_TRUE(UpdateUntil([&] { return s.main.IsMotion(kUiMotionLoop); }));
  s.main.SetTop(6);
  EXPECT_EQ(golden::Check("result_list_scrolled", SettledFrame(Draw()), kW, kH), "");
}

TEST_F(ResultGpu, PanelDuringItsLevelUpFlash) {
  QuestResultScreen& s = GetQuestResultScreen();
  // Panel 0 needs 90 at level 12: 30 more, two a frame, then the flash.
  ASSERT_TRUE(UpdateUntil([&] { return s.main.Panel(0).IsMotion(2); }));
  // A condition that never holds turns the limit into a count: exactly six updates into the flash.
  UpdateUntil([] { return false; }, 6);
  EXPECT_EQ(GetCharaSaveRecord(0)->level, 13);
  EXPECT_EQ(golden::Check("result_panel_flash", SettledFrame(Draw()), kW, kH), "");
}

// The panel's name plate is the cell of the character in its form (the
// second forms follow the first): a character past the set leaves the plate
// empty while the rest of the panel is filled.
TEST_F(ResultGpu, ANamePlateOutsideItsSetLeavesTheSlotEmpty) {
  const CTexture* plates = GetResultCharaNameTexture();
  ASSERT_NE(plates, nullptr);
  ASSERT_EQ(plates->GetCount(), 28);
  struct Case {
    int chara, form;
    bool plate;
  };
  // The cell is character + 14 * form: character 13 in form 1 is cell 27, the last of the 28, and
  // character 14 would need cell 28. The final case shows that a plate comes back after an empty
  // slot.
  const Case cases[] = {{0, 0, true}, {13, 1, true}, {14, 1, false}, {1, 0, true}};
  CResultChara& panel = GetQuestResultScreen().main.Panel(0);
  for (const Case& c : cases) {
    SetPartySlot(0, c.chara, c.form);
    // Built again in each pass so that the panel takes up the party slot just changed.
    panel.BuildTextures();
    EXPECT_EQ(panel.Textures().GetTexture(8) != nullptr, c.plate) << "character " << c.chara << " form " << c.form;
    EXPECT_NE(panel.Textures().GetTexture(0), nullptr) << "the frame, character " << c.chara;
    EXPECT_NE(panel.Textures().GetTexture(10), nullptr) << "the level's ones digit, character " << c.chara;
  }
}

}  // namespace
