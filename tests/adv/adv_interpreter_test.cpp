// Running scripts: the run rule of every command, conditions, the prescan,
// colour tags, the wait counter, and the faults the interpreter keeps in range.
#include <string>
#include <vector>

#include "adv_fixture.h"
#include "graphics/screen_fade.h"
#include "support/log_capture.h"

namespace {

// Scripts written inline are opened through the fixture's Start, which binds a one-script package
// and lets Open prescan it, and are then stepped run by run. A run goes on until a command ends
// it, a command that must come first is put back for the next run, or the wait counter blocks it.
// RunOnce clears that counter before each run, while a plain Run leaves it standing, so the choice
// between them decides whether blocking is tested. Results are read from game variables, the
// request block, the condition levels and the store records.
class AdvInterpreterTest : public AdvScriptTest {
 protected:
  // Runs until the script ends, serving as the scene player does; the number of runs.
  int RunToEnd(int limit = 200) {
    // The limit turns a script that never ends into a failed expectation instead of a hang.
    // Several runs are normal, because many commands end their run.
    int runs = 0;
    while (!script_->IsAtEnd() && runs < limit) {
      RunOnce();
      ++runs;
    }
    EXPECT_TRUE(script_->IsAtEnd());
    return runs;
  }
};

TEST_F(AdvInterpreterTest, EveryCommandsRunRule) {
  enum Outcome { kEnds, kContinues };
  // Here first means the command must open its run, fade means it is held while the script fade
  // runs, and w0 means that being held leaves the wait counter at 0, which blocks further runs
  // until it is cleared, instead of at -1.
  struct Rule {
    int code;
    const char* line;
    bool first, fade, w0;
    Outcome outcome;
  };
  // A new command needs a row here. Codes 26, 39 and 40 have none: 26 is the closing endif, and
  // the other two are disabled and skipped.
  const Rule rules[] = {
      {0, "bg：harbour", true, true, true, kEnds},
      {1, "loc：Town：town", true, true, true, kEnds},
      {2, "locx", true, false, false, kEnds},
      {3, "msg：vasul：hi", false, false, false, kEnds},
      {4, "mclose", true, false, false, kEnds},
      {5, "allclose", true, false, false, kEnds},
      {6, "wait：", false, false, false, kEnds},
      {7, "zoom：150：10", false, false, false, kContinues},
      {8, "zoomx：10", false, false, false, kContinues},
      {9, "show：vasul：stand", false, false, false, kContinues},
      {10, "hide：vasul", false, false, false, kContinues},
      {11, "move：vasul：left", false, false, false, kContinues},
      {12, "pose：vasul：smile：stand", false, false, false, kContinues},
      {13, "parts：vasul：battle", false, false, false, kContinues},
      {14, "posekey：vasul：arms", false, false, false, kContinues},
      {15, "mob：villager：left", true, false, true, kContinues},
      {16, "mobx：villager", true, false, true, kContinues},
      {17, "mobmove：villager：right", true, false, true, kContinues},
      {18, "fiw：", true, true, true, kEnds},
      {19, "fow：", true, true, true, kEnds},
      {20, "fib：", true, true, true, kEnds},
      {21, "fob：", true, true, true, kEnds},
      {22, "shake：5：x", false, false, false, kContinues},
      {23, "cross：", true, true, true, kEnds},
      {24, "hold：hold0", true, true, true, kEnds},
      {25, "if", false, false, false, kContinues},
      {27, "test：Count：==5", false, false, false, kContinues},
      {28, "set：Count：3", false, false, false, kContinues},
      {29, "calc：Count：+：1", false, false, false, kContinues},
      {30, "attach：vasul：sweat", false, false, false, kContinues},
      {31, "name：ON", false, false, false, kContinues},
      {32, "se：s1", false, false, false, kContinues},
      {33, "bgm：m1", false, false, false, kContinues},
      {34, "voice：v1", false, false, false, kContinues},
      {35, "pause：0", true, true, false, kEnds},
      {36, "winset：2", true, true, false, kEnds},
      {37, "live：hello", true, true, false, kEnds},
      {38, "livex", true, true, false, kEnds},
      {41, "ending", true, true, false, kEnds},
      {42, "noeffect：vasul", false, false, false, kContinues},
      {43, "random：A：B", true, true, false, kEnds},
      {44, "endscene", true, false, false, kEnds},
      {45, "nop", false, false, false, kContinues},
      {46, "endscript", true, true, false, kEnds},
  };
  for (const Rule& r : rules) {
    SCOPED_TRACE(r.line);
    // Some rows are fade commands, and the fade belongs to the script state, not to the opened
    // script, so it is reset before each row to keep one row from holding back the next.
    script_->ScriptFade().Reset();
    const std::string line = std::string("[") + r.line + "]";
    // Second in its run: a first-only command goes back to the previous line.
    Start("[nop]" + line + "[nop]");
    RunOnce();
    EXPECT_EQ(script_->CurrentLine() == 0, r.first);
    if (r.first) {
      EXPECT_EQ(script_->WaitCounter(), r.w0 ? 0 : -1);
    }
    // First in its run while the script fade runs.
    Start(line + "[nop]");
    // The fade starts after Start, so it covers the run alone. With a length of 1000 it cannot
    // finish during the single run below.
    script_->ScriptFade().FadeOut(1000.0f, 1.0f);
    RunOnce();
    // The position -1 is the one before the first line, so a held first line leaves the script as
    // if it had not begun.
    EXPECT_EQ(script_->CurrentLine() == -1, r.fade);
    if (r.fade) {
      EXPECT_EQ(script_->WaitCounter(), r.w0 ? 0 : -1);
    }
    script_->ScriptFade().Reset();
    // First in its run: it ends the run, or the next line runs too.
    Start(line + "[wait：5]");
    RunOnce();
    // The wait behind the command tells the outcomes apart. If the run continues, the wait is the
    // last code executed and sets the counter to 5; if it ends, the command's own code stays the
    // last one.
    EXPECT_EQ(script_->LastCode(), r.outcome == kEnds ? r.code : kAdvWait);
    if (r.outcome == kContinues) {
      EXPECT_EQ(script_->WaitCounter(), 5);
    }
  }
}

TEST_F(AdvInterpreterTest, DisabledCodesAreSkipped) {
  // One run must reach the set, which shows that a skipped code does not end the run. Code 47 lies
  // just past the 47 keywords, numbered 0 to 46, and counts as disabled too.
  Start("[u39][u40][set：Count：9]");
  RunOnce();
  EXPECT_EQ(GetGameVar("Count"), 9);
  EXPECT_FALSE(script_->Enabled(39));
  EXPECT_FALSE(script_->Enabled(47));
  EXPECT_TRUE(script_->Enabled(46));
}

TEST_F(AdvInterpreterTest, AnEmptyScriptEndsAtItsFirstRun) {
  Start("");
  // Opening alone does not finish a script without lines. The end is noticed by the first run,
  // which also drops the level to -1 and gives its store record back, leaving no reference.
  EXPECT_FALSE(script_->IsAtEnd());
  RunOnce();
  EXPECT_TRUE(script_->IsAtEnd());
  EXPECT_EQ(script_->Level(), -1);
  EXPECT_EQ(script_->RecordIndex(), -1);
  EXPECT_EQ(script_->Record(0)->references, 0);
}

TEST_F(AdvInterpreterTest, DeferredAndWaitingLines) {
  // A deferred command is the first line of the next run.
  Start("[zoom：100：1][mclose][nop]");
  RunOnce();
  EXPECT_EQ(script_->Requests().closeMessage, 0);
  RunOnce();
  EXPECT_EQ(script_->Requests().closeMessage, 1);
  EXPECT_EQ(script_->CurrentLine(), 1);
  // Two backgrounds in a row: the wait counter of 0 holds the second until the scene player acknowledges.
  Start("[bg：harbour][bg：market]");
  RunOnce();
  EXPECT_EQ(script_->Requests().background.number, 11);
  // A plain Run keeps the counter at 0 from the first background, so nothing advances. The
  // following RunOnce clears it to -1 and the second background gets through.
  script_->Run();
  EXPECT_EQ(script_->CurrentLine(), 0);
  RunOnce();
  EXPECT_EQ(script_->Requests().background.number, 12);
  // Wait 0 blocks until acknowledged; wait without a parameter does not block.
  Start("[wait：0][wait：][set：Count：1]");
  RunOnce();
  EXPECT_EQ(script_->WaitCounter(), 0);
  // Ticking never releases a counter of 0, however large the step; only setting it anew does.
  script_->TickWait(3.0f);
  EXPECT_EQ(script_->WaitCounter(), 0);
  RunOnce();
  EXPECT_EQ(script_->WaitCounter(), -1);
  EXPECT_EQ(GetGameVar("Count"), 5);
  // The wait without a parameter ended its run but left the counter at -1, so a plain Run is
  // enough to reach the set.
  script_->Run();
  EXPECT_EQ(GetGameVar("Count"), 1);
}

TEST_F(AdvInterpreterTest, WaitCounterCountsWholeFrameSteps) {
  struct Case {
    int wait;
    float step;
    int after;
  };
  // The step loses its fraction before it is subtracted: 5 with a step of 2.5 becomes 5 - 2 = 3. A
  // count that reaches zero turns into -1, because 0 is reserved for a wait that needs
  // acknowledging; 0 and -1 themselves do not change.
  const Case cases[] = {{5, 1.0f, 4},  {5, 2.5f, 3}, {3, 3.0f, -1}, {2, 1.0f, 1},
                        {1, 1.0f, -1}, {0, 3.0f, 0}, {-1, 1.0f, -1}};
  for (const Case& c : cases) {
    script_->SetWaitCounter(c.wait);
    script_->TickWait(c.step);
    EXPECT_EQ(script_->WaitCounter(), c.after) << c.wait << " " << c.step;
  }
}

TEST_F(AdvInterpreterTest, NestedAndSkippedConditionsWithElse) {
  // Count is 5 and Other is 7. The outer test holds and the inner one fails, so the inner else
  // writes 1 to Small. The outer else is then false, so neither 9 nor 8 may replace that 1, even
  // though the test nested in it would hold by itself.
  Start(
      "[if][test：Count：==5]\n"
      "  [if][test：Other：==0]\n"
      "    [set：Flag：1]\n"
      "  [test：]\n"
      "    [set：Small：1]\n"
      "  [endif]\n"
      "[test：]\n"
      "  [if][test：Count：==5]\n"
      "    [set：Small：9]\n"
      "  [endif]\n"
      "  [set：Small：8]\n"
      "[endif]\n"
      "[set：Pair：ON]");
  RunToEnd();
  EXPECT_EQ(GetGameVar("Flag"), 0);
  EXPECT_EQ(GetGameVar("Small"), 1);
  EXPECT_EQ(GetGameVar("Pair"), 2);
  EXPECT_EQ(script_->ConditionDepth(), -1);

  // A test in a false outer region is not evaluated and costs the rest of the run.
  Start("[if][test：Count：==0][if][test：Count：==5][endif][endif][set：Small：3]");
  RunOnce();
  EXPECT_EQ(script_->LastCode(), kAdvTestCondition);
  EXPECT_EQ(script_->ConditionDepth(), 1);
  // An operator of -1 shows that the inner test was never filled in. Its run stopped at that line,
  // so the two endif lines and the set wait for the next run.
  EXPECT_EQ(script_->Condition(1).tests[0].op, -1);
  RunOnce();
  EXPECT_EQ(GetGameVar("Small"), 3);

  // A test at depth -1 acts on level 0 until an opening line clears it.
  Start("[test：Count：==0][set：Small：4][if][set：Small：5][endif]");
  RunToEnd();
  EXPECT_EQ(GetGameVar("Small"), 5);
}

TEST_F(AdvInterpreterTest, PrescanListsThePicturesOfEveryBranch) {
  script_->ScriptFade().FadeOut(100.0f, 1.0f);  // the prescan does not wait for the fade
  Start(
      "[if][test：Count：==0]\n"
      "  [show：vasul：stand][bg：harbour]\n"
      "[test：]\n"
      "  [show：palo：stand][mob：guard][bg：sunset][bg：market]\n"
      "[endif]\n"
      "[pose：vasul：shut：arms][posekey：palo：stand][posekey：vasul：arms]\n"
      "[mob：villager][mob：guard]\n"
      "[msg：vasul：hi：：：7][msg：vasul：bye：：：9][msg：vasul：no id]");
  const AdvRequests& q = script_->Requests();
  // The count of 3 shows that repeats are dropped: both posekey lines name pairs already listed.
  // Both sides of the condition contribute, although Count is 5 and the first branch would not
  // run.
  EXPECT_EQ(q.CountPortraitScan(), 3);  // (0, stand), (1, stand), (0, arms)
  EXPECT_EQ(q.portraitScan[2].slot, 0);
  EXPECT_EQ(q.portraitScan[2].poseKey, 1);
  EXPECT_EQ(q.CountMobScan(), 2);
  EXPECT_EQ(q.mobScan[0].number, 9);
  EXPECT_EQ(q.CountBackgroundScan(), 2);  // pictures only, not colours
  EXPECT_EQ(q.backgroundScan[1].number, 12);
  // The last message decides: one without an id resets the result to -1, although 7 and 9 came
  // earlier. The script at the end of this test finishes on an id and gives 9.
  EXPECT_EQ(script_->LastPrescanMessageId(), -1);
  // The real run starts at the first line with every request empty.
  EXPECT_EQ(script_->CurrentLine(), -1);
  EXPECT_EQ(script_->Level(), 0);
  EXPECT_EQ(q.CountPortraitCommands() + q.CountMobCommands() + q.poseVariants.Count() + q.variants.Count(), 0);
  EXPECT_EQ(q.background.requested, 0);
  // The test command must be enabled again after the prescan, or the real run would skip the
  // conditions and execute both branches.
  EXPECT_TRUE(script_->Enabled(kAdvTestCondition));
  EXPECT_EQ(script_->WaitCounter(), -1);
  EXPECT_STREQ(script_->CurrentName(), "T");
  EXPECT_EQ(script_->CurrentIndex(), 0);
  EXPECT_EQ(script_->ReadMark(), -1);

  Start("[msg：vasul：hi：：：7][msg：vasul：bye：：：9]");
  EXPECT_EQ(script_->LastPrescanMessageId(), 9);
}

TEST_F(AdvInterpreterTest, OpenMarksTheScriptAndUnknownNamesStartNothing) {
  SetScripts({{"S1", "[BEGIN][nop][END]"}, {"S2", "[BEGIN][nop][END]"}});
  // Names are looked up without the .TXT that the package entries carry, and must match in full,
  // so S finds neither S1 nor S2.
  EXPECT_EQ(script_->FindByName("S2"), 1);
  EXPECT_EQ(script_->FindByName("S"), -1);
  script_->Open("S1", true);
  // Opening with the second argument true writes 3 to the game variable that bears the script's
  // name.
  EXPECT_EQ(GetGameVar("S1"), 3);
  EXPECT_TRUE(script_->MarkFlag());
  EXPECT_EQ(script_->Level(), 0);
  // An unknown name still replaces the current name, while index and level keep describing the
  // script that runs.
  script_->Open("Missing", false);
  EXPECT_STREQ(script_->CurrentName(), "Missing");
  EXPECT_EQ(script_->CurrentIndex(), 0);  // the running script is untouched
  EXPECT_EQ(script_->Level(), 0);
}

// Starting a script while another runs releases the other's record, so
// restarts never fill the store.
TEST_F(AdvInterpreterTest, RestartByIndexReleasesTheRunningRecord) {
  SetScripts({{"A", "[BEGIN][nop][nop][END]"}, {"B", "[BEGIN][nop][END]"}});
  // Three times the store's capacity guarantees that a single record kept per restart would
  // exhaust it. The sum of references afterwards must be exactly 1, for the script started last.
  for (int i = 0; i < 3 * AdvScript::kStoreRecords; ++i) {
    script_->PrescanAndStart(i % 2);
    ASSERT_GE(script_->RecordIndex(), 0) << i;
  }
  int held = 0;
  for (int i = 0; i < AdvScript::kStoreRecords; ++i) held += script_->Record(i)->references;
  EXPECT_EQ(held, 1);
}

TEST_F(AdvInterpreterTest, ColourTags) {
  struct Case {
    std::string in, out;
  };
  std::string longName = "<c" + std::string(32, 'r') + ">x";
  std::string many, tags;
  for (int i = 0; i < 60; ++i) many += "<cred>";
  // Each output tag takes 10 bytes: the control byte, the letter c and eight hex digits. The 51
  // tags fill 510 bytes, and the next one is left out whole instead of being cut.
  for (int i = 0; i < 51; ++i)
    tags +=
        "\x07"
        "cff0000ff";
  // The control byte stands in a literal of its own where c follows, because c is a hex digit and
  // would be read as part of the escape. Table colours gain ff at the end, so blue, 255, becomes
  // 0000ffff. An unknown colour name gives white, other tags vanish, an unclosed tag swallows the
  // rest, and a two-byte character that does not fit is dropped whole.
  const Case cases[] = {
      {"a<cred>b</c>c",
       "a\x07"
       "cff0000ffb\x07rc"},
      {"<cnope>x",
       "\x07"
       "cffffffffx"},
      {"</c>x", "\x07rx"},
      {"<cblue>",
       "\x07"
       "c0000ffff"},
      {"a<b>c<>d", "acd"},
      {"a<cred", "a"},
      {"x>y<cred>z", "x>y"},
      {Sj("あ<cred>い"), Sj("あ") +
                             "\x07"
                             "cff0000ff" +
                             Sj("い")},
      {longName,
       "\x07"
       "cffffffffx"},
      {many, tags},
      {std::string(510, 'a') + Sj("あ"), std::string(510, 'a')},
      {"tail\x82", "tail\x82"},
  };
  for (const Case& c : cases) {
    // FormatColour receives no size, so the buffer must have the full message length.
    char out[kAdvMessageTextSize];
    script_->FormatColour(c.in.c_str(), out);
    EXPECT_EQ(std::string(out), c.out) << c.in;
  }
}

TEST_F(AdvInterpreterTest, ConditionsNestedTooDeepOrClosedTooOftenStayInRange) {
  // Capture begins before Start, so warnings raised while opening the script count as well as
  // those from its runs.
  LogCapture log;
  std::string deep;
  for (int i = 0; i < 7; ++i) deep += "[if]";
  deep += "[test：Count：==0][set：Small：1]";
  for (int i = 0; i < 7; ++i) deep += "[endif]";
  Start(deep + "[set：Small：2][endif][set：Other：1]");
  RunToEnd();
  // A value of 2 shows that all seven levels were closed again, including those past the fifth,
  // and that the false test at the bottom did not leak outwards. The surplus endif must leave the
  // depth at -1 and let the last set run.
  EXPECT_EQ(GetGameVar("Small"), 2);
  EXPECT_EQ(GetGameVar("Other"), 1);
  EXPECT_EQ(script_->ConditionDepth(), -1);
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"T", "nested deeper than 5"})) << log.All();
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"T", "closed with none open"})) << log.All();
}

// A level opened past the fifth acts on itself alone: its test runs only
// when every enclosing level is true, and its result decides its own block.
TEST_F(AdvInterpreterTest, LevelsPastTheFifthKeepTheirOwnState) {
  const std::string open5 = "[if][if][if][if][if]", close5 = "[endif][endif][endif][endif][endif]";
  struct Case {
    const char* what;
    std::string fifthTest, sixthTest;
    int small;
  };
  const Case cases[] = {
      {"false fifth level, true sixth test", "[test：Count：==0]", "[test：Count：==5]", 0},
      {"true fifth level, false sixth test", "[test：Count：==5]", "[test：Count：==0]", 2},
      {"true fifth level, true sixth test", "[test：Count：==5]", "[test：Count：==5]", 3},
      {"true fifth level, else of a false sixth", "[test：Count：==5]", "[test：Count：==0][test：]", 3},
  };
  for (const Case& c : cases) {
    SetGameVar("Small", 0);
    // Small adds up which blocks ran: 1 for the sixth level and 2 for the rest of the fifth after
    // the sixth has closed. A false sixth test therefore gives 0 + 2 = 2, and a false fifth level
    // gives 0 whatever the sixth test says.
    Start(open5 + c.fifthTest + "[if]" + c.sixthTest + "[set：Small：1][endif][calc：Small：+：2]" + close5);
    RunToEnd();
    EXPECT_EQ(GetGameVar("Small"), c.small) << c.what;
    EXPECT_EQ(script_->ConditionDepth(), -1) << c.what;
  }
}

// A pair without an operator is no test: the line stands on the pairs it has,
// and only a line without any inverts the level.
TEST_F(AdvInterpreterTest, APairWithoutOperatorIsNoTest) {
  struct Case {
    const char* line;
    int small;  // 1: the line's block ran, 2: its else block
  };
  // All pairs with an operator must hold: Count is 5 and Other is 7, so adding Other ==0 sends the
  // line to its else block. An empty pair, leading or trailing, neither fails the line nor turns
  // it into an else.
  const Case cases[] = {
      {"[test：：：Count：==5]", 1},         {"[test：：：Count：==0]", 2},         {"[test：Count：==5：：]", 1},
      {"[test：Count：==5：Other：==7]", 1}, {"[test：Count：==5：Other：==0]", 2},
  };
  for (const Case& c : cases) {
    SetGameVar("Small", 0);
    Start(std::string("[if]") + c.line + "[set：Small：1][test：][set：Small：2][endif]");
    RunToEnd();
    EXPECT_EQ(GetGameVar("Small"), c.small) << c.line;
  }
}

TEST_F(AdvInterpreterTest, CodesPastTheEnableTableAreSkipped) {
  std::vector<std::string> t = TestTableSources();
  t[0] = TestKeywordSource();
  // Codes follow the order of the keyword rows, so rows inserted before JUMP extend the game
  // commands with codes 47, 48 and 49.
  t[0].insert(t[0].find("JUMP"), ",x47\n,x48\n,x49\n");
  SetTableSources(t);
  Start("[x47][x49][set：Count：4]");
  RunOnce();
  EXPECT_EQ(GetGameVar("Count"), 4);
}

TEST_F(AdvInterpreterTest, KeysLongerThanTheKeyBufferAreNotFound) {
  std::vector<std::string> t = TestTableSources();
  // The longest usable key has 63 characters. Both keys are in the table, so the 64-character one
  // fails because of its length and not because it is absent.
  const std::string fits(63, 'k'), over(64, 'k');
  t[8] = fits + ",21\n" + over + ",22\n";
  SetTableSources(t);
  Start("[bg：" + over + "][bg：" + fits + "]");
  // A background has to open its run, so the second one cannot execute here and the empty request
  // speaks for the long key alone.
  RunOnce();
  EXPECT_EQ(script_->Requests().background.requested, 0);
  RunOnce();
  EXPECT_EQ(script_->Requests().background.number, 21);
}

}  // namespace
