// The stage's small state: its flags, update modes and phases, the event
// flags and the interval test.
#include <gtest/gtest.h>

#include "stage/event_ctrl.h"
#include "stage/quest_flow.h"
#include "stage/slow_motion.h"
#include "stage/stage_phases.h"
#include "stage/stage_scene_hooks.h"

namespace {

// The flag words are global, so the test clears them first and last. An out-of-range bit has to
// read as false even straight after it was set.
TEST(StageFlags, BitsAreSetClearedAndOutOfRangeBitsIgnored) {
  ClearStageFlags();
  EXPECT_FALSE(IsStageFrozen());
  SetStageFlagBit(kStageFlagPaused);
  SetStageFlagBit(kStageFlagItemWindow);
  EXPECT_TRUE(IsStageFrozen());
  EXPECT_TRUE(TestStageFlagBit(kStageFlagItemWindow));
  EXPECT_FALSE(TestStageFlagBit(kStageFlagDemo));
  // The item window bit stays set here, so the next check shows that the frozen test follows the
  // pause bit and not that one.
  ClearStageFlagBit(kStageFlagPaused);
  EXPECT_FALSE(IsStageFrozen());
  // Bits outside the flag words are neither stored nor read.
  SetStageFlagBit(-1);
  SetStageFlagBit(4096);
  EXPECT_FALSE(TestStageFlagBit(-1));
  EXPECT_FALSE(TestStageFlagBit(4096));
  ClearStageFlags();
  EXPECT_FALSE(TestStageFlagBit(kStageFlagItemWindow));
}

TEST(StageFlags, EventFlagsLiveInTheirWordsAndResetClearsThem) {
  CEventCtrl& events = GetEventCtrl();
  events.Reset();
  SetEventFlag(kEventFlagGoal);
  // With 32 flags to a word, flag 40 is bit 8 of the second word, so the test reaches past the
  // first one.
  SetEventFlag(40);
  EXPECT_TRUE(TestEventFlag(kEventFlagGoal));
  EXPECT_TRUE(TestEventFlag(40));
  EXPECT_FALSE(TestEventFlag(kEventFlagLost));
  ClearEventFlag(40);
  EXPECT_FALSE(TestEventFlag(40));
  // The first number past the last word: words run from 0 to kFlagWords - 1, so this flag has no
  // place to be stored.
  SetEventFlag(CEventCtrl::kFlagWords * 32);
  EXPECT_FALSE(TestEventFlag(CEventCtrl::kFlagWords * 32));
  events.Reset();
  EXPECT_FALSE(TestEventFlag(kEventFlagGoal));
}

TEST(StagePhases, EnteringAPhaseSetsTheUpdateModeAndCancelsSlowMotion) {
  struct Case {
    int phase;
    int modeBefore;
    int modeAfter;
  };
  // The end phase leaves the mode as it was; the demo runs the focus update.
  const Case cases[] = {{0, kStageUpdateNone, kStageUpdateFull},       {1, kStageUpdateReduced, kStageUpdateFull},
                        {2, kStageUpdateReduced, kStageUpdateReduced}, {3, kStageUpdateFull, kStageUpdateFocus},
                        {4, kStageUpdateFocus, kStageUpdateFull},      {5, kStageUpdateNone, kStageUpdateFull}};
  for (const Case& c : cases) {
    ResetStagePhases();
    // Apart from phase 2, the mode set here differs from the one expected, so a phase that failed
    // to set it would be noticed. It follows the reset so that the reset cannot overwrite it.
    SetStageUpdateMode(c.modeBefore);
    StartSlowMotion(30.0f, 0.5f);
    SetStagePhase(c.phase, 1, -1);
    EXPECT_EQ(GetStagePhase(), c.phase);
    EXPECT_EQ(GetStageUpdateMode(), c.modeAfter) << "phase " << c.phase;
    EXPECT_FALSE(IsSlowMotionActive()) << "phase " << c.phase;
  }
  // The mode is global and outlives the test, so it is left at full for the tests that follow.
  SetStageUpdateMode(kStageUpdateFull);
}

TEST(StagePhases, StateAndOutcomeAndTheEndingTest) {
  ResetStagePhases();
  EXPECT_EQ(GetStageState(), kStageStateBefore);
  EXPECT_EQ(GetQuestOutcome(), kQuestRunning);
  SetStageState(kStageStateRunning);
  SetStagePhase(2);
  EXPECT_TRUE(IsStageEnding());
  SetStagePhase(1);
  EXPECT_FALSE(IsStageEnding());
  SetStagePhase(0);
  EXPECT_NE(GetStagePhasePass2(), nullptr) << "the start phase steps in update pass 2";
  SetStageState(kStageStateResults);
  EXPECT_EQ(GetStagePhasePass2(), nullptr) << "a state change drops the phase's callbacks";
  SetQuestOutcome(kQuestFailed);
  ResetStagePhases();
  EXPECT_EQ(GetQuestOutcome(), kQuestRunning);
}

TEST(StagePhases, TheEndingSequenceStopsTheUpdateAndEnds) {
  // Without a HUD the results are over as soon as they begin; the HUD's own
  // result pages wait for the player.
  const StageHudHooks hud = GetStageHudHooks();
  SetStageHudHooks(StageHudHooks{});
  ResetStagePhases();
  SetStageUpdateMode(kStageUpdateFull);
  SetStageState(kStageStateResults);
  // The cap of ten turns a sequence that does not end into a failed check instead of a hang.
  int frames = 0;
  while (!StageEndingStep() && frames < 10) ++frames;
  EXPECT_LT(frames, 10);
  EXPECT_EQ(GetStageUpdateMode(), kStageUpdateNone);
  EXPECT_TRUE(StageEndingStep()) << "once over it stays over";
  SetStageUpdateMode(kStageUpdateFull);
  SetStageHudHooks(hud);
}

// Pairs are put in order, then the overlap runs from the larger low end to the smaller high end:
// 10,0 and 20,5 become 0..10 and 5..20, which gives 5..10. Ends that touch count as an overlap of
// length zero.
TEST(StageIntervals, OverlapIsTestedOnOrderedPairs) {
  struct Case {
    float a0, a1, b0, b1;
    bool overlap;
    float lo, hi;
  };
  const Case cases[] = {
      {0, 10, 5, 20, true, 5, 10},   {10, 0, 20, 5, true, 5, 10},  // unordered pairs are ordered first
      {0, 10, 10, 20, true, 10, 10},                               // touching ends
      {0, 10, 11, 20, false, 0, 0},  {-5, -1, 0, 3, false, 0, 0}, {0, 10, 2, 3, true, 2, 3},
  };
  for (const Case& c : cases) {
    // No case yields -99, so an output still holding it was not written.
    float out[2] = {-99, -99};
    EXPECT_EQ(IntersectIntervals(c.a0, c.a1, c.b0, c.b1, out), c.overlap) << c.a0 << " " << c.b0;
    if (c.overlap) {
      EXPECT_FLOAT_EQ(out[0], c.lo);
      EXPECT_FLOAT_EQ(out[1], c.hi);
    } else {
      EXPECT_FLOAT_EQ(out[0], -99) << "no overlap writes nothing";
    }
    EXPECT_EQ(IntersectIntervals(c.a0, c.a1, c.b0, c.b1, nullptr), c.overlap);
  }
}

}  // namespace
