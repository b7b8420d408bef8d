// The stage's phase machine with scripted HUD, party and room: the start
// count-down, play control and its pad actions, the outcome test, the end
// and the ending sequence, the shared pause offline and online, help, the
// demo handshake, and the cut-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/screen_fade.h"
#include "stage/event_ctrl.h"
#include "stage/event_queries.h"
#include "stage/online_stage.h"
#include "stage/quest_flow.h"
#include "stage/quest_stage.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "stage/stage_scene_hooks.h"
#include "stage_fixture.h"

namespace {

// What the scripted HUD and party answer, and what they were asked.
struct Script {
  // The pad action is handed out again on each query until a test changes it, like a held button.
  // Tests set it back to -1, no action, once it has been taken.
  int action = -1;
  // The answers that a phase waits for start out as ready or done, so a phase runs straight
  // through unless a test holds one of them back.
  bool hudReady = true;
  bool countdownDone = true;
  bool startDone = true;
  bool menuChosen = true;
  int menuChoice = 0;
  bool itemWindowOpen = false;
  bool itemWindowAccepts = true;
  bool helpClosed = true;
  bool clearBannerDone = true;
  bool gameOverDone = true;
  bool resultsDone = true;
  bool allDown = false;
  bool eventRunning = false;
  CCast* demoCandidate = nullptr;
  int demoBit = -1;
  bool candidateDown = false;
  // Names of the commands received, in the order they came. Tests look at the count, which tells a
  // step done once from one repeated each frame.
  std::vector<std::string> calls;
  std::vector<int> voices;
  std::vector<int> pages;
  int clearedBit = -1;
  float invincible = 0;
  const void* hitStopObject = nullptr;

  void Note(const std::string& what) { calls.push_back(what); }
  int Count(const std::string& what) const {
    int n = 0;
    for (const std::string& c : calls) n += c == what;
    return n;
  }
};
// The hook lambdas capture nothing and reach the running test's script through this pointer, so it
// must be set while the scripted hooks are installed.
Script* g_script = nullptr;

// Seconds of the injected clock. No test sets it back, so a test should rely on the time passed
// since it started the quest timer, not on the value itself.
std::int64_t g_now = 1000000;
std::int64_t FakeClock() { return g_now; }

// Commands leave their name in the script's log, and questions read the script at the moment they
// are asked, so a test can change an answer between two frames without installing the hooks again.
StageHudHooks ScriptedHud() {
  StageHudHooks h;
  h.playLayout = [] { g_script->Note("playLayout"); };
  h.inPlayMode = [] { g_script->Note("inPlayMode"); };
  h.isReady = [] { return g_script->hudReady; };
  h.startCountdown = [] { g_script->Note("startCountdown"); };
  h.countdownDone = [] { return g_script->countdownDone; };
  h.startDone = [] { return g_script->startDone; };
  h.startClearBanner = [] { g_script->Note("clearBanner"); };
  h.clearBannerDone = [] { return g_script->clearBannerDone; };
  h.startGameOver = [] { g_script->Note("gameOver"); };
  h.gameOverDone = [] { return g_script->gameOverDone; };
  h.startResults = [] { g_script->Note("results"); };
  h.resultsDone = [] { return g_script->resultsDone; };
  h.openMenu = [] { g_script->Note("openMenu"); };
  h.openMenuPage = [](int page) { g_script->pages.push_back(page); };
  h.menuChosen = [] { return g_script->menuChosen; };
  h.menuChoice = [] { return g_script->menuChoice; };
  h.forgetChoice = [] { g_script->Note("forgetChoice"); };
  h.returnToPlay = [] { g_script->Note("returnToPlay"); };
  h.closePlayWidgets = [] { g_script->Note("closePlayWidgets"); };
  h.openPauseView = [] { g_script->Note("openPauseView"); };
  h.closePauseView = [] { g_script->Note("closePauseView"); };
  h.updatePauseView = [] { g_script->Note("updatePauseView"); };
  h.openHelp = [] {
    g_script->Note("openHelp");
    return true;
  };
  h.updateHelp = [] { g_script->Note("updateHelp"); };
  h.helpClosed = [] { return g_script->helpClosed; };
  h.openItemWindow = [] { return g_script->itemWindowAccepts; };
  h.isItemUseMenuOpen = [] { return g_script->itemWindowOpen; };
  h.resetSupportCutIn = [] { g_script->Note("resetSupportCutIn"); };
  return h;
}

// Works like the HUD's hooks, except that calls with an argument worth checking store that
// argument instead of a name.
StagePartyHooks ScriptedParty() {
  StagePartyHooks p;
  p.decodePadAction = [] { return g_script->action; };
  p.resetPadInput = [] { g_script->Note("resetPadInput"); };
  p.unfreezeInput = [] { g_script->Note("unfreezeInput"); };
  p.playLocalActionVoice = [](int n) { g_script->voices.push_back(n); };
  p.isAllDown = [] { return g_script->allDown; };
  p.writeRecords = [] { g_script->Note("writeRecords"); };
  p.reapplyOptions = [] { g_script->Note("reapplyOptions"); };
  p.endQuest = [] { g_script->Note("endQuest"); };
  // An arbitrary number that the ending test looks for again in GetPartyBestCombo.
  p.bestCombo = [] { return 42; };
  p.disableEnemyBrains = [] { g_script->Note("disableEnemyBrains"); };
  // The mode becomes part of the name, so entering with 7 and leaving with 0 are counted apart as
  // demoMode7 and demoMode0.
  p.setDemoMode = [](int mode) { g_script->Note("demoMode" + std::to_string(mode)); };
  p.setDemoFlag = [](bool on) { g_script->Note(on ? "demoFlagOn" : "demoFlagOff"); };
  p.skipLocalDemo = [] { g_script->Note("skipDemo"); };
  p.demoCandidate = [] { return g_script->demoCandidate; };
  p.firstDemoBit = [](CCast*) { return g_script->demoBit; };
  // Just records the bit. The candidate and its bit stay as scripted, so a test has to withdraw
  // them itself.
  p.clearDemoBit = [](CCast*, int bit) { g_script->clearedBit = bit; };
  p.setInvincibleTime = [](CCast*, float frames) { g_script->invincible = frames; };
  p.startHitStop = [](const void* object, float, float) { g_script->hitStopObject = object; };
  p.endHitStop = [] { g_script->Note("endHitStop"); };
  return p;
}

// Runs the phase machine without the game's tasks: the tests call the phase callbacks through
// Frame and script what the HUD, the party and the room answer. The stage's state is global, so
// SetUp brings it to a known start and TearDown gives back the hooks it replaced.
class StagePhasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The room here is the stage's loopback, not the game's member table.
    savedOnline = GetStageOnlineHooks();
    SetStageOnlineHooks(StageOnlineHooks{});
    ASSERT_TRUE(StageMemoryReady());
    // Set before the scripted hooks go in and before the resets below, so that a hook called by
    // one of them already finds its script.
    g_script = &script;
    savedHud = GetStageHudHooks();
    savedParty = GetStagePartyHooks();
    savedCharacters = GetStageCharacterHooks();
    SetStageHudHooks(ScriptedHud());
    SetStagePartyHooks(ScriptedParty());
    StageCharacterHooks characters;
    characters.isDefeated = [](const CCast*) { return g_script->candidateDown; };
    SetStageCharacterHooks(characters);
    StageEventQueries events;
    events.eventRunning = [] { return g_script->eventRunning; };
    SetStageEventQueries(events);
    SetCalendarClock(FakeClock);
    GetGameCameraManager().Init();
    LoopbackReset();
    SetOnlineFlag(false);
    SetPauseAllowed(true);
    ResetStagePhases();
    ResetOnlineStage();
    ClearStageFlags();
    GetEventCtrl().Reset();
    ResetQuestTimer();
    ClearScreenFade();
    GetStageFade().Reset();
    ClearStageCaptureRequest();
    GetPadState()->pressed = 0;
  }
  // The saved hooks go back before the script pointer is cleared, so no scripted lambda is left
  // installed with a null pointer behind it.
  void TearDown() override {
    SetStageOnlineHooks(savedOnline);
    SetStageHudHooks(savedHud);
    SetStagePartyHooks(savedParty);
    SetStageCharacterHooks(savedCharacters);
    SetStageEventQueries(StageEventQueries{});
    SetCalendarClock(nullptr);
    GetGameCameraManager().Release();
    SetOnlineFlag(false);
    ClearStageFlags();
    ClearScreenFade();
    SetStageUpdateMode(kStageUpdateFull);
    GetPadState()->pressed = 0;
    LoopbackReset();
    g_script = nullptr;
  }

  // One frame of the run task's phase work: pass 1, then pass 2.
  void Frame() {
    // The stage fade moves on by one frame before the phase looks at it. The screen fade is not
    // advanced here; tests end it with ClearScreenFade.
    GetStageFade().Update(1.0f);
    if (StagePhaseCallback p1 = GetStagePhasePass1()) p1();
    // Fetched after pass 1 has run, so a phase entered during pass 1 already gets its pass 2 in
    // the same frame. A phase without a callback for a pass is skipped.
    if (StagePhaseCallback p2 = GetStagePhasePass2()) p2();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // A running stage in play, as after the start phase.
  void InPlay() {
    // The state has to come before the phase, because a state change drops the phase's callbacks
    // and play would then have nothing to run.
    SetStageState(kStageStateRunning);
    SetStagePhase(kPhasePlay);
    StartQuestTimer();
    // Entering a phase may itself call hooks, so the logs are emptied last and the test counts
    // from zero. Flags, outcome and pages are left alone; tests that loop over cases reset those
    // themselves.
    script.calls.clear();
    script.voices.clear();
  }

  Script script;
  StageHudHooks savedHud;
  StagePartyHooks savedParty;
  StageCharacterHooks savedCharacters;
  StageOnlineHooks savedOnline;
};

TEST_F(StagePhasesTest, EachPhaseHasItsCallbacksAndTheEndPlaysTheVoiceOfItsOutcome) {
  struct Case {
    int phase;
    bool pass1;
    bool pass2;
  };
  const Case phases[] = {{kPhaseStart, false, true}, {kPhasePlay, false, true},  {kPhaseEnd, false, true},
                         {kPhaseDemo, true, false},  {kPhasePause, false, true}, {kPhaseHelp, false, true}};
  for (const Case& c : phases) {
    // Going through play first gives each case the same previous phase to check.
    SetStagePhase(kPhasePlay);
    // The second argument is the phase to return to and the third a stage state to return to,
    // where -1 stands for none.
    SetStagePhase(c.phase, kPhasePlay, -1);
    EXPECT_EQ(GetStagePhasePass1() != nullptr, c.pass1) << c.phase;
    EXPECT_EQ(GetStagePhasePass2() != nullptr, c.pass2) << c.phase;
    EXPECT_EQ(GetPreviousStagePhase(), kPhasePlay);
    EXPECT_EQ(GetStagePhaseStep(), 0u);
  }
  // The loop ended in the help phase, so still being there shows that the call changed nothing.
  SetStagePhase(9);
  EXPECT_EQ(GetStagePhase(), kPhaseHelp) << "a phase outside 0-5 is not entered";

  struct Voice {
    int outcome;
    std::vector<int> voices;
  };
  const Voice voices[] = {{kQuestRunning, {18}}, {kQuestCleared, {18}}, {kQuestFailed, {}}, {kQuestAbandoned, {19}}};
  for (const Voice& v : voices) {
    script.voices.clear();
    // The outcome must be known before the phase is entered: the voice is chosen on entry, and no
    // frame is run before the check.
    SetQuestOutcome(v.outcome);
    SetStagePhase(kPhaseEnd);
    EXPECT_EQ(script.voices, v.voices) << "outcome " << v.outcome;
  }
  script.calls.clear();
  SetStagePhase(kPhaseStart);
  EXPECT_EQ(script.Count("resetPadInput"), 1) << "the start phase freezes the pad";
}

// Three waits follow one another: the stage fade, the count-down and the START banner. Holding the
// last two back in turn shows that neither the play flag nor the quest timer starts early.
TEST_F(StagePhasesTest, TheStartWaitsForTheFadeTheCountdownAndTheBannerThenBeginsPlay) {
  SetStageState(kStageStateRunning);
  SetStagePhase(kPhaseStart);
  script.countdownDone = false;
  Frame();
  EXPECT_TRUE(IsStageFieldReady());
  EXPECT_EQ(script.Count("playLayout"), 1);
  EXPECT_FALSE(GetStageFade().IsIdle()) << "the stage fades in";
  // Enough frames for the fade to finish and for the count-down, still held open, to be polled
  // many times. A count of one shows that polling does not start it again.
  Frames(20);
  EXPECT_EQ(script.Count("startCountdown"), 1) << "the count-down starts once, after the fade";
  EXPECT_EQ(GetStagePhase(), kPhaseStart);
  EXPECT_FALSE(TestEventFlag(kEventFlagPlayBegun));

  script.countdownDone = true;
  script.startDone = false;
  Frames(3);
  EXPECT_EQ(GetStagePhase(), kPhaseStart) << "the START banner is waited for";
  EXPECT_FALSE(IsQuestTimerActive());

  script.startDone = true;
  // One frame does the whole hand-over to play: phase, event flag, timer, input, HUD mode and
  // voice.
  Frame();
  EXPECT_EQ(GetStagePhase(), kPhasePlay);
  EXPECT_TRUE(TestEventFlag(kEventFlagPlayBegun));
  EXPECT_TRUE(IsQuestTimerActive());
  EXPECT_EQ(script.Count("unfreezeInput"), 1);
  EXPECT_EQ(script.Count("inPlayMode"), 1);
  EXPECT_EQ(script.voices, std::vector<int>{24});
  // The fixture's own SetUp and TearDown do not name this flag, so the test puts it back itself.
  SetStageFieldReady(false);
}

// Goal and loss are given in the same frame where both apply, so the table fixes their order: a
// goal beats a wiped party and the time limit.
TEST_F(StagePhasesTest, TheOutcomeTestDecidesOnceAndClearWinsOverLoss) {
  struct Case {
    const char* name;
    bool goal, lost, allDown, timeUp, eventRunning;
    int outcome;
  };
  const Case cases[] = {
      {"nothing", false, false, false, false, false, kQuestRunning},
      {"goal", true, false, false, false, false, kQuestCleared},
      {"goal and party wiped in one frame", true, false, true, false, false, kQuestCleared},
      {"goal at the time limit", true, false, false, true, false, kQuestCleared},
      {"lost flag", false, true, false, false, false, kQuestFailed},
      {"party wiped", false, false, true, false, false, kQuestFailed},
      {"time up", false, false, false, true, false, kQuestFailed},
      {"a tutorial event running holds the decision", true, false, false, false, true, kQuestRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InPlay();
    SetQuestOutcome(kQuestRunning);
    GetEventCtrl().Reset();
    // InPlay has already started the timer, so it is reset and started again to measure this case
    // from the current clock with its own limit.
    ResetQuestTimer();
    SetQuestTimeLimit(1);
    StartQuestTimer();
    if (c.timeUp) {
      // The limit of 1 is a minute, so 61 seconds go past it. Frame does not tick the quest timer,
      // which is why the test does it by hand.
      g_now += 61;
      TickQuestTimer(false);
    }
    if (c.goal) SetEventFlag(kEventFlagGoal);
    if (c.lost) SetEventFlag(kEventFlagLost);
    // The holding case also has the goal flag set. Its outcome stays at running, which shows that
    // the decision is put off rather than missing a reason.
    if (c.eventRunning) SetEventFlag(kEventFlagTutorial);
    script.allDown = c.allDown;
    script.eventRunning = c.eventRunning;
    Frame();
    EXPECT_EQ(GetQuestOutcome(), c.outcome);
    const bool decided = c.outcome != kQuestRunning;
    EXPECT_EQ(GetStagePhase(), decided ? kPhaseEnd : kPhasePlay);
    EXPECT_EQ(IsQuestTimerActive(), !decided) << "the timer stops with the decision";
    // Enemies are switched off together with the decision, and once only; an undecided quest
    // leaves them thinking.
    EXPECT_EQ(script.Count("disableEnemyBrains"), decided ? 1 : 0);
  }
}

// Cleared and failed quests both go on to the results and differ in their banner, while an
// abandoned one shares the failed banner but leaves by its own state.
TEST_F(StagePhasesTest, TheEndShowsItsBannerWaitsForTheFadeAndLeadsToResultsOrOut) {
  struct Case {
    int outcome;
    const char* banner;
    int state;
  };
  const Case cases[] = {{kQuestCleared, "clearBanner", kStageStateResults},
                        {kQuestFailed, "gameOver", kStageStateResults},
                        {kQuestAbandoned, "gameOver", kStageStateAbandoned}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    InPlay();
    SetQuestOutcome(c.outcome);
    // InPlay skips the start phase, which would have set this flag, so it is set by hand to show
    // that the end clears it.
    SetEventFlag(kEventFlagPlayBegun);
    // Both banners are held, whichever one the outcome picks, so the phase has to stop at its
    // waiting step.
    script.clearBannerDone = script.gameOverDone = false;
    SetStagePhase(kPhaseEnd);
    EXPECT_TRUE(IsStageEnding());
    Frames(3);
    EXPECT_EQ(script.Count(c.banner), 1);
    EXPECT_EQ(script.Count("clearBanner") + script.Count("gameOver"), 1) << "one banner";
    EXPECT_FALSE(TestEventFlag(kEventFlagPlayBegun));
    EXPECT_TRUE(IsEndSyncDone()) << "offline nobody is waited for";
    EXPECT_EQ(GetStagePhaseStep(), 1u) << "the banner is waited for";
    script.clearBannerDone = script.gameOverDone = true;
    // The frame that finds the banner done also starts the screen fade-out.
    Frame();
    EXPECT_TRUE(IsScreenFadingOut());
    Frames(2);
    EXPECT_EQ(GetStageState(), kStageStateRunning) << "the fade is waited for";
    // Stands for the fade having run its course; the next frame may then change the stage state.
    ClearScreenFade();
    Frame();
    EXPECT_EQ(GetStageState(), c.state);
    EXPECT_EQ(GetStagePhasePass2(), nullptr);
  }
}

TEST_F(StagePhasesTest, TheEndingSequenceStoresTheComboAndWaitsForTheResults) {
  SetStageState(kStageStateResults);
  script.resultsDone = false;
  // Five calls while the results are open have to do the one-time work once: ending the quest,
  // writing the records and starting the results.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(StageEndingStep());
  EXPECT_EQ(GetStageUpdateMode(), kStageUpdateNone);
  EXPECT_EQ(GetPartyBestCombo(), 42);
  EXPECT_EQ(script.Count("endQuest"), 1);
  EXPECT_EQ(script.Count("writeRecords"), 1);
  EXPECT_EQ(script.Count("results"), 1);
  script.resultsDone = true;
  // Bounded so that a sequence that does not end fails the check below instead of hanging.
  int frames = 0;
  while (!StageEndingStep() && frames < 10) ++frames;
  EXPECT_LT(frames, 10);
  EXPECT_EQ(script.Count("results"), 1);
}

// Each case takes three frames: the first opens the menu, the second finds no choice and waits,
// the third acts on the choice.
TEST_F(StagePhasesTest, TheMenuChoicesPauseAbandonOpenHelpOrReturnToPlay) {
  struct Case {
    int choice;
    bool pauseAllowed;
    int phase;
    int outcome;
    bool paused;
    bool menuOpen;
  };
  // Abandoning is the one row that keeps the menu flag, and it stays frozen as well. Choices 0 and
  // 5 have no action of their own and lead back to play.
  const Case cases[] = {
      {kMenuChoicePause, true, kPhasePause, kQuestRunning, true, false},
      {kMenuChoicePause, false, kPhasePlay, kQuestRunning, false, false},
      {kMenuChoiceAbandon, true, kPhaseEnd, kQuestAbandoned, true, true},
      {kMenuChoiceHelp, true, kPhaseHelp, kQuestRunning, true, false},
      {0, true, kPhasePlay, kQuestRunning, false, false},
      {5, true, kPhasePlay, kQuestRunning, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    InPlay();
    // The abandon case leaves the pause and menu flags set, which would spoil the case after it.
    ClearStageFlags();
    SetQuestOutcome(kQuestRunning);
    SetPauseAllowed(c.pauseAllowed);
    script.menuChosen = false;
    script.action = kPadActionMenu;
    Frame();
    EXPECT_TRUE(TestStageFlagBit(kStageFlagMenuOpen));
    EXPECT_EQ(script.Count("openMenu"), 1);
    EXPECT_EQ(script.Count("writeRecords"), 1);
    // The action is released here so that the menu command is not still given while the menu
    // waits.
    script.action = -1;
    Frame();
    EXPECT_EQ(script.Count("forgetChoice"), 0) << "no choice yet";
    script.menuChosen = true;
    script.menuChoice = c.choice;
    Frame();
    EXPECT_EQ(GetStagePhase(), c.phase);
    EXPECT_EQ(GetQuestOutcome(), c.outcome);
    EXPECT_EQ(IsStageFrozen(), c.paused);
    EXPECT_EQ(TestStageFlagBit(kStageFlagMenuOpen), c.menuOpen);
    EXPECT_EQ(script.Count("forgetChoice"), 1);
    // A forbidden pause also ends in play, but it is not counted as a return: the choice is still
    // pause, so returnToPlay and reapplyOptions are not expected.
    const bool back = c.choice != kMenuChoicePause && c.choice != kMenuChoiceAbandon && c.choice != kMenuChoiceHelp;
    EXPECT_EQ(script.Count("returnToPlay"), back ? 1 : 0);
    EXPECT_EQ(script.Count("reapplyOptions"), back ? 1 : 0);
  }
  SetPauseAllowed(true);
}

TEST_F(StagePhasesTest, AbandoningStaysFrozenShowsGameOverAndSkipsTheResults) {
  InPlay();
  script.action = kPadActionMenu;
  script.menuChosen = false;
  Frame();
  script.action = -1;
  script.menuChosen = true;
  script.menuChoice = kMenuChoiceAbandon;
  Frame();
  ASSERT_EQ(GetStagePhase(), kPhaseEnd);
  // Four rounds are the most allowed; the loop stops as soon as the state moves on. Clearing the
  // screen fade after each frame keeps the end phase from waiting on it.
  for (int i = 0; i < 4 && GetStageState() == kStageStateRunning; ++i) {
    EXPECT_TRUE(IsStageFrozen());
    Frame();
    ClearScreenFade();
  }
  EXPECT_EQ(GetStageState(), kStageStateAbandoned);
  EXPECT_EQ(script.Count("gameOver"), 1);
  EXPECT_EQ(script.Count("results"), 0);
  // InPlay emptied the voices, so this is the entire list: the abandon voice and no other.
  EXPECT_EQ(script.voices, std::vector<int>{19});
}

TEST_F(StagePhasesTest, TheMenuShortcutsAndTheItemWindowOpenOnlyWhenFree) {
  struct Case {
    bool online;
    int action;
    int page;  // -1: none
  };
  // The page opened is not the number in the action's name: kPadActionPage5 opens page 6 and
  // kPadActionPage6 page 4. Chat opens page 3 online and nothing offline. The last action belongs
  // to no page.
  const Case cases[] = {{false, kPadActionPage5, 6}, {false, kPadActionPage6, 4}, {false, kPadActionChat, -1},
                        {true, kPadActionChat, 3},   {true, kPadActionPage5, 6},  {false, kPadActionPause + 5, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    InPlay();
    // An earlier case that opened a page leaves the menu flag set, and an open menu would change
    // what this case's action does.
    ClearStageFlags();
    SetOnlineFlag(c.online);
    script.pages.clear();
    script.action = c.action;
    // With no choice made, a menu that opened is still flagged as open when the frame is over.
    script.menuChosen = false;
    Frame();
    EXPECT_EQ(script.pages, c.page < 0 ? std::vector<int>{} : std::vector<int>{c.page});
    EXPECT_EQ(TestStageFlagBit(kStageFlagMenuOpen), c.page >= 0);
  }
  SetOnlineFlag(false);

  // The item window: opened, held while open, given back once closed.
  InPlay();
  ClearStageFlags();
  script.action = kPadActionItems;
  // The window answers as open from the start, so the flag is held until the test closes it below.
  script.itemWindowOpen = true;
  Frame();
  EXPECT_TRUE(TestStageFlagBit(kStageFlagItemWindow));
  script.action = kPadActionMenu;
  Frame();
  EXPECT_EQ(script.Count("openMenu"), 0) << "the menu waits while the item window is open";
  script.itemWindowOpen = false;
  script.action = -1;
  Frame();
  EXPECT_FALSE(TestStageFlagBit(kStageFlagItemWindow));
  // A HUD that refuses (another window busy) leaves nothing set.
  script.itemWindowAccepts = false;
  script.action = kPadActionItems;
  Frame();
  EXPECT_FALSE(TestStageFlagBit(kStageFlagItemWindow));
  // While the menu is open the item command is not taken.
  script.itemWindowAccepts = true;
  // The item action from the step above is still given, and the window would accept it, so the
  // menu flag is what keeps it from opening.
  SetStageFlagBit(kStageFlagMenuOpen);
  script.menuChosen = false;
  Frame();
  EXPECT_FALSE(TestStageFlagBit(kStageFlagItemWindow));
}

TEST_F(StagePhasesTest, OfflinePauseRunsItsStepsAndResumesOnTheButton) {
  InPlay();
  script.hudReady = false;
  script.action = kPadActionPause;
  Frame();
  EXPECT_EQ(GetStagePhase(), kPhasePlay) << "no pause while a banner plays";
  script.hudReady = true;
  // The pause action is still held from the refused frame, so it is taken as soon as the HUD is
  // ready.
  Frame();
  ASSERT_EQ(GetStagePhase(), kPhasePause);
  EXPECT_TRUE(IsStageFrozen());
  script.action = -1;
  // Offline there is no other member to wait for, so the first pause frame opens the view and
  // marks the own record as paused.
  Frame();
  EXPECT_EQ(script.Count("openPauseView"), 1);
  EXPECT_TRUE(GetOwnMemberRecord().paused);
  Frames(3);
  EXPECT_EQ(GetStagePhase(), kPhasePause);
  EXPECT_GE(script.Count("updatePauseView"), 3);
  // The button is down for a single frame. That frame closes the view and the one after it returns
  // to play, with both pause bytes of the own record cleared.
  GetPadState()->pressed = kResumeButton;
  Frame();
  GetPadState()->pressed = 0;
  EXPECT_EQ(script.Count("closePauseView"), 1);
  Frame();
  EXPECT_EQ(GetStagePhase(), kPhasePlay);
  EXPECT_FALSE(IsStageFrozen());
  EXPECT_FALSE(GetOwnMemberRecord().paused);
  EXPECT_FALSE(GetOwnMemberRecord().resume);
}

// Member 1's payload as the room delivers it.
void SendFromMember(int slot, const StageMemberRecord& record) {
  StagePayloadContents c;
  c.record = record;
  unsigned char buffer[kStagePayloadBytes] = {};
  WriteStagePayload(c, buffer);
  LoopbackSetPayload(slot, buffer, kStagePayloadBytes);
  // Frame does not take in the room's payloads, so they are applied here and the next frame
  // already sees the record.
  ApplyMemberPayloads();
}

// The first half plays the host and the second half another member, on the same machine. The host
// starts and ends the pause; a member follows the host's paused byte and can just ask for the end.
TEST_F(StagePhasesTest, OnlineTheHostPausesForAllAndTheOtherFollowsTheHostsPausedByte) {
  SetOnlineFlag(true);
  LoopbackSetMember(1, true, false, false, kMemberPhaseInStage);
  // The host is looked up again after the members change, since IsNetHost is asked next and the
  // phases depend on the answer.
  RefreshHostIndex();
  ASSERT_TRUE(IsNetHost());

  // The host: its pause waits for the other member before the view opens.
  InPlay();
  SetPauseAllowed(false);
  script.action = kPadActionPause;
  Frame();
  EXPECT_EQ(GetStagePhase(), kPhasePlay) << "the room forbids the pause";
  SetPauseAllowed(true);
  // The pause action is still given, so lifting the room's ban is enough to enter the phase.
  Frame();
  ASSERT_EQ(GetStagePhase(), kPhasePause);
  script.action = -1;
  Frames(2);
  EXPECT_EQ(script.Count("openPauseView"), 0) << "member 1 is not paused yet";
  // In these records the third value is the paused byte and the fourth the request to resume.
  SendFromMember(1, StageMemberRecord{kSyncReadyToStart, 0, 1, 0, 0, 0});
  Frame();
  EXPECT_EQ(script.Count("openPauseView"), 1);
  SendFromMember(1, StageMemberRecord{kSyncReadyToStart, 0, 1, 1, 0, 0});
  Frame();
  EXPECT_EQ(script.Count("closePauseView"), 1) << "the other member's request ends the host's pause";
  Frame();
  EXPECT_EQ(GetStagePhase(), kPhasePlay);
  EXPECT_FALSE(GetOwnMemberRecord().paused);

  // Another machine: the host's paused byte pauses it without any input, and
  // its clearing ends the pause.
  LoopbackSetMember(0, true, false, true, kMemberPhaseInStage);
  LoopbackSetMember(1, true, true, false, kMemberPhaseInStage);
  // Member 0 now holds the host's place and member 1 is this machine, so the role changes when the
  // index is refreshed.
  RefreshHostIndex();
  ASSERT_FALSE(IsNetHost());
  InPlay();
  ClearStageFlags();
  script.calls.clear();
  // A frame without the host's paused byte comes first, so that the pause below can be traced to
  // the byte alone.
  Frame();
  EXPECT_EQ(GetStagePhase(), kPhasePlay);
  SendFromMember(0, StageMemberRecord{kSyncReadyToStart, 0, 1, 0, 0, 0});
  Frame();
  ASSERT_EQ(GetStagePhase(), kPhasePause);
  Frame();
  EXPECT_EQ(script.Count("openPauseView"), 1);
  GetPadState()->pressed = kResumeButton;
  Frame();
  GetPadState()->pressed = 0;
  EXPECT_EQ(GetStagePhase(), kPhasePause) << "only the host ends the pause";
  EXPECT_TRUE(GetOwnMemberRecord().resume) << "the request is published";
  // The host's paused byte drops to 0. One frame can close the view and the next return to play,
  // as in the offline pause.
  SendFromMember(0, StageMemberRecord{kSyncReadyToStart, 0, 0, 0, 0, 0});
  Frames(2);
  EXPECT_EQ(GetStagePhase(), kPhasePlay);
  EXPECT_FALSE(IsStageFrozen());
}

TEST_F(StagePhasesTest, HelpOpensAndReturnsToPlayWhenClosed) {
  InPlay();
  script.helpClosed = false;
  // Sets the stage up as help may find it, paused and with the item window flagged. Help has to
  // drop the window flag, and the pause once it is closed.
  SetStageFlagBit(kStageFlagPaused);
  SetStageFlagBit(kStageFlagItemWindow);
  SetStagePhase(kPhaseHelp);
  // Several frames with help still open, so a count of one shows that it is opened once and then
  // just updated.
  Frames(3);
  EXPECT_EQ(script.Count("openHelp"), 1);
  EXPECT_FALSE(TestStageFlagBit(kStageFlagItemWindow));
  EXPECT_EQ(GetStagePhase(), kPhaseHelp);
  script.helpClosed = true;
  Frames(2);
  EXPECT_EQ(GetStagePhase(), kPhasePlay);
  EXPECT_FALSE(IsStageFrozen());
  EXPECT_EQ(script.Count("inPlayMode"), 1);
}

// Follows a demo from the play phase through the capture to its end. The capture request is a
// handshake: the phase raises it and goes on after the other side has cleared it, a part the test
// plays here.
TEST_F(StagePhasesTest, ADemoWaitsForTheCaptureRunsFocusedAndReturns) {
  FakeBody character(kCastPlayer);
  InPlay();
  script.demoCandidate = &character;
  script.demoBit = 1;
  script.candidateDown = true;
  Frame();
  EXPECT_EQ(GetStagePhase(), kPhasePlay) << "a character that is down plays no demo";
  script.candidateDown = false;
  // The same candidate, no longer down, is taken now: its demo bit is cleared and it is made
  // invincible for 999 frames.
  Frame();
  ASSERT_EQ(GetStagePhase(), kPhaseDemo);
  EXPECT_EQ(script.clearedBit, 1);
  EXPECT_FLOAT_EQ(script.invincible, 999.0f);
  // The demo ends in pass 1, and play's pass 2 runs in that same frame. A candidate still offered
  // then would start the demo again at once.
  script.demoCandidate = nullptr;

  Frame();
  EXPECT_TRUE(IsStageCaptureRequested());
  Frames(2);
  EXPECT_FALSE(TestStageFlagBit(kStageFlagDemo)) << "the capture target is not cleared yet";
  ClearStageCaptureRequest();
  Frame();
  EXPECT_TRUE(TestStageFlagBit(kStageFlagDemo));
  EXPECT_EQ(GetStageUpdateMode(), kStageUpdateFocus);
  EXPECT_EQ(script.Count("demoMode7"), 1);
  // The character's demo holds the stage while it pauses it; the skip button
  // goes to the local character.
  SetStageFlagBit(kStageFlagPaused);
  // Skipping is passed on to the character and does not end the phase by itself; the pause flag
  // still holds it.
  GetPadState()->pressed = kDemoSkipButton;
  Frame();
  GetPadState()->pressed = 0;
  EXPECT_EQ(script.Count("skipDemo"), 1);
  EXPECT_EQ(GetStagePhase(), kPhaseDemo);
  // With the pause lifted, the next frame ends the demo, leaves the demo mode and returns to play.
  ClearStageFlagBit(kStageFlagPaused);
  Frame();
  EXPECT_EQ(GetStagePhase(), kPhasePlay);
  EXPECT_FALSE(TestStageFlagBit(kStageFlagDemo));
  EXPECT_EQ(script.Count("demoMode0"), 1);
  EXPECT_EQ(script.Count("demoFlagOff"), 1);

  // A return state wins over the return phase.
  SetStagePhase(kPhaseDemo, kPhasePlay, kStageStateResults);
  Frame();
  ClearStageCaptureRequest();
  Frames(2);
  EXPECT_EQ(GetStageState(), kStageStateResults);
}

// Both cut-ins start a hit stop with the cast as its object. The swap raises its active flag, and
// the support cut-in resets its HUD part instead.
TEST_F(StagePhasesTest, CutInsHoldEverythingButTheCastAndFlagOnlyTheSwap) {
  FakeBody cast(kCastPlayer);
  BeginSwapCutIn(&cast);
  EXPECT_TRUE(IsSwapCutInActive());
  EXPECT_EQ(script.hitStopObject, &cast);
  EXPECT_EQ(script.Count("resetSupportCutIn"), 0);
  EndSwapCutIn();
  // Ending the swap stops the hit stop, while the flag is checked after the separate finishing
  // call.
  EXPECT_EQ(script.Count("endHitStop"), 1);
  FinishSwapCutIn();
  EXPECT_FALSE(IsSwapCutInActive());

  // Cleared so that the pointer found below must come from the support cut-in and not from the
  // swap before it.
  script.hitStopObject = nullptr;
  BeginSupportCutIn(&cast);
  EXPECT_FALSE(IsSwapCutInActive());
  EXPECT_EQ(script.hitStopObject, &cast);
  EXPECT_EQ(script.Count("resetSupportCutIn"), 1);
  FinishSupportCutIn();
  BeginSwapCutIn(&cast);
  // The flag can also be dropped directly, without ending or finishing the swap first.
  ClearSwapCutInFlag();
  EXPECT_FALSE(IsSwapCutInActive());
}

}  // namespace
