// The character state machine on a body with real models and motions: which
// action each (state, sub-state) plays and how, the entry and exit actions of
// the states, the action-failure roll and the play values of the motions.
#include <gtest/gtest.h>

#include "base/log.h"
#include "chara/state_fixture.h"
#include "core/random.h"

namespace {

using namespace chara_test;

// It adds nothing to the fixture, which has already spawned the body into neutral (0, 0). The
// tests below lean on that starting state, for instance when they expect a previous state of 0.
class CharacterStates : public StateFixture {};

TEST_F(CharacterStates, EachStatePlaysItsMappedAction) {
  // Each row gives the state and sub-state, the action row they must select and the loop flag that
  // row sets. Two states may share a row: (4, 5) and (5, 0) both play row 15.
  const struct {
    int state, sub, row, loop;
  } cases[] = {
      {0, 0, 0, 1},    {0, 2, 2, 1},   {1, 0, 3, 1},   {1, 1, 5, 1},   {1, 2, 4, 1},   {1, 3, 6, 1},    {2, 0, 7, 1},
      {2, 2, 9, 0},    {4, 1, 11, 0},  {4, 3, 13, 1},  {4, 5, 15, 0},  {5, 0, 15, 0},  {6, 2, 86, 0},   {6, 39, 95, 1},
      {6, 48, 125, 1}, {7, 0, 127, 0}, {7, 1, 128, 1}, {10, 1, 44, 1}, {11, 0, 46, 0}, {11, 17, 63, 0},
  };
  for (const auto& c : cases) {
    // Going back to neutral first keeps the cases independent, so what one case leaves playing is
    // not taken for the result of the next.
    chara.ChangeState(0, 0, nullptr, -1, 0);
    chara.ChangeState(c.state, c.sub, nullptr, -1, 0);
    EXPECT_EQ(chara.GetState(), c.state) << c.state << "," << c.sub;
    EXPECT_EQ(chara.GetSubState(), c.sub) << c.state << "," << c.sub;
    EXPECT_EQ(chara.GetLastActionIndex(), c.row) << c.state << "," << c.sub;
    EXPECT_EQ(chara.GetLoopFlag(), c.loop) << c.state << "," << c.sub;
    // Row 63 has no motion: nothing new starts on the body.
    if (c.row < 63) {
      // Rows share the lookup's motions by wrapping round its 44 keys: row 15 plays key 15, row 46
      // plays key 46 % 44 = 2.
      EXPECT_EQ(Body().motion, Key(c.row % kMotionKeys)) << c.state << "," << c.sub;
    }
  }
}

// The form-change request: with flag B bit 0 only an untransformed body may
// ask; without it the body's pair-special rule decides. Allowed, it sets the
// raw mode bit the party's member update reads and enters (9, 6); refused,
// it leaves the state and the bits alone.
TEST_F(CharacterStates, FormChangeRequestFollowsFlagBitZeroOrThePairRule) {
  // The second and fourth cases set the input that must be ignored against the result: with the
  // flag a ready pair does not help a transformed body, and without it being transformed does not
  // stop a ready pair.
  const struct {
    bool flag0, transformed, pairReady, allowed;
  } cases[] = {
      {true, false, false, true}, {true, true, true, false},    {false, false, true, true},
      {false, true, true, true},  {false, false, false, false},
  };
  chara.formRules = true;
  for (const auto& c : cases) {
    chara.ChangeState(0, 0, nullptr, -1, 0);
    // An allowed request leaves raw bit 0 set, so without this the refused case that follows would
    // find the bit of the case before it.
    chara.ClearModeBits();
    chara.ClearFlagB(0);
    if (c.flag0) chara.SetFlagB(0);
    chara.queryFlagA = c.transformed;
    chara.pairReady = c.pairReady;
    const auto label = ::testing::Message() << c.flag0 << c.transformed << c.pairReady;
    EXPECT_EQ(chara.RequestStateNine(), c.allowed) << label;
    EXPECT_EQ(chara.RawModeBit(0), c.allowed) << label;
    EXPECT_FALSE(chara.RawModeBit(1)) << label;
    EXPECT_EQ(chara.IsInState(9, 6), c.allowed) << label;
    if (!c.allowed) {
      EXPECT_TRUE(chara.IsInState(0, 0)) << label;
    }
  }
}

TEST_F(CharacterStates, ReenteringTheSameStateRunsItsActionsAgain) {
  chara.ChangeState(4, 0, nullptr, -1, 0);
  // State time 12 and sub-state time 7 differ from each other and from 0, so the checks can tell
  // which clock the re-entry restarts: the sub-state's goes to 0 and the state's runs on.
  chara.SetStateTimes(12.0f, 7.0f);
  const int count = chara.GetStateChangeCount();
  chara.ChangeState(4, 0, nullptr, -1, 0);
  EXPECT_EQ(chara.GetStateChangeCount(), count + 1);
  EXPECT_FLOAT_EQ(chara.GetStateTime(), 12.0f) << "the state did not change";
  EXPECT_FLOAT_EQ(chara.GetSubStateTime(), 0.0f);
  EXPECT_EQ(chara.GetPreviousState(), 0) << "the previous state is that of the last change of state";
}

// The launch speeds are read straight after each change, before any update can let gravity alter
// them. The order matters for the voices too: the list is compared after exactly two jumps.
TEST_F(CharacterStates, EntryActionsOfTheStates) {
  chara.ChangeState(4, 1, nullptr, -1, 0);
  EXPECT_FLOAT_EQ(chara.GetVerticalVelocity(), 21.0f);
  // One air jump is granted so that (4, 5) has one to use up; entering it takes the count from 1
  // to 0.
  chara.EditStateMachineWords().airJumpsLeft = 1;
  chara.ChangeState(4, 5, nullptr, -1, 0);
  EXPECT_FLOAT_EQ(chara.GetVerticalVelocity(), 22.5f);
  EXPECT_EQ(chara.Words().airJumpsLeft, 0);
  EXPECT_EQ(chara.voices, (std::vector<int>{310, 310})) << "both jumps call out";
  chara.ChangeState(5, 0, nullptr, -1, 0);
  EXPECT_FLOAT_EQ(chara.GetVerticalVelocity(), 18.75f);

  chara.EditStateMachineWords().dashCharge = 0.7f;
  // The last argument is the keep flag: 1 carries the charge of 0.7 into the new sub-state, while
  // the 0 passed below makes the entry clear it.
  chara.ChangeState(2, 1, nullptr, -1, 1);
  EXPECT_FLOAT_EQ(chara.Words().dashCharge, 0.7f) << "a kept dash keeps its charge";
  chara.ChangeState(2, 0, nullptr, -1, 0);
  EXPECT_FLOAT_EQ(chara.Words().dashCharge, 0.0f);

  chara.ChangeState(0, 3, nullptr, -1, 0);
  EXPECT_EQ(chara.GetPartBrokenFlag(), 1);
}

// A glow that runs when the state changes fades from where it stands over 15
// frames; a glow of colour kind 2 and a change within the state keep theirs.
TEST_F(CharacterStates, LeavingAStateFadesARunningGlow) {
  const struct {
    int kind;
    int nextState;
    bool fades;
  } cases[] = {{1, 1, true}, {4, 1, true}, {2, 1, false}, {1, 0, false}};
  for (const auto& c : cases) {
    chara.ChangeState(0, 0, nullptr, -1, 0);
    chara.FadeInGlow(10.0f, 0.0f, c.kind);
    // Five updates of a 10-frame fade-in bring the glow to 5 / 10 = 0.5, so the change of state
    // catches it halfway.
    for (int i = 0; i < 5; ++i) chara.UpdateGlow();
    const float half = chara.GetGlowValue();
    ASSERT_FLOAT_EQ(half, 0.5f);
    chara.ChangeState(c.nextState, 0, nullptr, -1, 0);
    // Fifteen updates are just enough for the fade-out to reach 0. A glow that is left alone needs
    // five of them to climb from 0.5 to 1 and then stays there.
    for (int i = 0; i < 15; ++i) chara.UpdateGlow();
    if (c.fades) {
      EXPECT_FLOAT_EQ(chara.GetGlowValue(), 0.0f) << c.kind;
      EXPECT_FALSE(chara.IsGlowActive()) << c.kind;
      EXPECT_EQ(chara.GetGlowKind(), c.kind);
    } else {
      EXPECT_FLOAT_EQ(chara.GetGlowValue(), 1.0f) << c.kind << " " << c.nextState;
    }
  }
}

TEST_F(CharacterStates, StatusFiveFailsOneChangeInFour) {
  // A fixed seed makes the rolls repeat from run to run, so the count below cannot pass one time
  // and fail the next.
  GameSrand(1234);
  chara.ChangeState(0, 0, nullptr, -1, 0);
  int failures = 0;
  const int tries = 400;
  for (int i = 0; i < tries; ++i) {
    // A failed change sets status 2, which suspends the roll. Unless it is cleared here, the first
    // failure would stop the later tries from rolling.
    chara.ClearStatuses();
    chara.SetStatus(5);
    // The body must be back in neutral before the rolled change, since a failure is recognised by
    // the state still reading 0. After a successful try it would otherwise still read 1 and hide a
    // refusal.
    chara.ChangeState(0, 0, nullptr, -1, 0);
    chara.ChangeState(1, 0, nullptr, -1, 0);
    if (chara.GetState() == 0) {
      ++failures;
      ASSERT_TRUE(chara.TestStatusBit(2));
      ASSERT_FLOAT_EQ(chara.StatusTimer(2), 120.0f);
    } else {
      ASSERT_FALSE(chara.TestStatusBit(2));
    }
  }
  // One in four of 400 tries is 100, and the bounds accept 61 to 139. The spread of such a count
  // is about 8.7, so 40 either way is over four times that.
  EXPECT_GT(failures, tries / 4 - 40);
  EXPECT_LT(failures, tries / 4 + 40);

  // Status 2 suspends the roll; neutral is never rolled for.
  chara.ClearStatuses();
  chara.SetStatus(5);
  chara.SetStatus(2);
  // If the roll were still active, 50 tries without one failure would have a chance of 0.75 to the
  // 50th, less than one in a million.
  for (int i = 0; i < 50; ++i) {
    chara.ChangeState(0, 0, nullptr, -1, 0);
    chara.ChangeState(1, 0, nullptr, -1, 0);
    ASSERT_EQ(chara.GetState(), 1);
  }
}

TEST_F(CharacterStates, NeutralUnderStatusFourIsTheHeldReaction) {
  chara.SetStatus(4);
  // Neutral is asked for, but status 4 turns the request into (6, 41). Its action is row 2, the
  // same row that (0, 2) plays.
  chara.ChangeState(0, 0, nullptr, -1, 0);
  EXPECT_EQ(chara.GetState(), 6);
  EXPECT_EQ(chara.GetSubState(), 41);
  EXPECT_EQ(chara.GetLastActionIndex(), 2) << "(6, 41) plays the standing variant";
}

TEST_F(CharacterStates, DefeatWithoutItsMotionPlaysTheFallReaction) {
  // Row 127 is the one (7, 0) maps to. Setting its links to -1 leaves it without a motion, which
  // sends the entry to the fallback: row 104, whose key is 104 % 44 = 16.
  data->action.rows[127] = ActionRow{{-1, -1, -1, -1, -1, -1, -1, -1}, {}};
  chara.ChangeState(7, 0, nullptr, -1, 0);
  EXPECT_EQ(chara.GetState(), 7);
  EXPECT_EQ(chara.GetSubState(), 0);
  EXPECT_EQ(chara.GetLastActionIndex(), 104) << "(6, 14) plays while the state reads 7";
  EXPECT_EQ(Body().motion, Key(104 % kMotionKeys));
  // (7, 2) has no row: nothing is played, the state still changes.
  chara.ChangeState(7, 2, nullptr, -1, 0);
  EXPECT_EQ(chara.GetSubState(), 2);
  EXPECT_EQ(chara.GetLastActionIndex(), 104);
}

TEST_F(CharacterStates, WithoutAnActionTableTheStateStays) {
  chara.ChangeState(1, 0, nullptr, -1, 0);
  // Without its data the body has no table to look the action up in, so the change is dropped
  // whole and the walk's state 1 stands.
  chara.SetCharaData(nullptr);
  chara.ChangeState(4, 0, nullptr, -1, 0);
  EXPECT_EQ(chara.GetState(), 1);
  chara.SetCharaData(data.get());
}

TEST_F(CharacterStates, LoopingActionsAreKeptAndOthersRestart) {
  chara.ChangeState(1, 0, nullptr, -1, 0);
  // Frame 9 is simply a place other than the start: a motion that is kept still reads 9 after the
  // second change, one that restarts reads 0.
  chara.GetModel(2, -1)->SetMotionFrame(9.0f);
  chara.ChangeState(1, 0, nullptr, -1, 0);
  EXPECT_FLOAT_EQ(Body().frame, 9.0f) << "the walk loop runs on";

  chara.ChangeState(4, 0, nullptr, -1, 0);
  chara.GetModel(2, -1)->SetMotionFrame(9.0f);
  chara.ChangeState(4, 0, nullptr, -1, 0);
  EXPECT_FLOAT_EQ(Body().frame, 0.0f) << "the crouch starts over";
}

TEST_F(CharacterStates, PlayValuesOfTheMotions) {
  // The first two cases differ in the keep flag alone, which cuts the crouch's blend from 5 frames
  // to 0. (6, 42) shows a motion that starts past frame 0, at 6.
  const struct {
    int state, sub, keep;
    float start, blend;
  } cases[] = {
      {4, 0, 0, 0.0f, 5.0f},   {4, 0, 1, 0.0f, 0.0f},  {6, 42, 0, 6.0f, 10.0f},
      {6, 44, 0, 0.0f, 14.0f}, {6, 47, 0, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    chara.ChangeState(0, 0, nullptr, -1, 0);
    chara.ChangeState(c.state, c.sub, nullptr, -1, c.keep);
    EXPECT_FLOAT_EQ(Body().frame, c.start) << c.state << "," << c.sub << " keep " << c.keep;
    EXPECT_FLOAT_EQ(Body().blendLength, c.blend) << c.state << "," << c.sub << " keep " << c.keep;
  }
}

TEST_F(CharacterStates, APartMotionEndsAtItsOwnLastFrame) {
  // Walk forward asks for frame 20: the body runs to 20, the 4-frame part
  // motion to its own end.
  chara.ChangeState(1, 0, nullptr, -1, 0);
  EXPECT_FLOAT_EQ(Body().endFrame, 20.0f);
  EXPECT_EQ(Part().motion, Key(1));
  EXPECT_FLOAT_EQ(Part().endFrame, 4.0f);
  // A row without a part motion clears the part's motion.
  chara.ChangeState(0, 0, nullptr, -1, 0);
  EXPECT_EQ(Part().motion, nullptr);
}

TEST_F(CharacterStates, StateQueriesAndResets) {
  EXPECT_EQ(chara.GetState(), 0) << "the first spawn enters neutral";
  EXPECT_EQ(chara.GetLastActionIndex(), 0);
  chara.ChangeState(6, 12, nullptr, -1, 0);
  // A sub-state of -1 matches whatever sub-state is running.
  EXPECT_TRUE(chara.IsInState(6, -1));
  EXPECT_TRUE(chara.IsInState(6, 12));
  EXPECT_FALSE(chara.IsInState(6, 13));
  EXPECT_TRUE(chara.HasStateMotion(0, -1));
  EXPECT_FALSE(chara.HasStateMotion(-1, 0));
  EXPECT_FALSE(chara.HasStateMotion(3, 0)) << "attacks have no mapped action";
  EXPECT_FALSE(chara.HasActionMotion(224));
  chara.ResetStateWords();
  EXPECT_EQ(chara.GetState(), -1);
  EXPECT_EQ(chara.GetSubState(), -1);
  EXPECT_EQ(chara.GetLastActionIndex(), -1);
}

// A motion index past the lookup's 44 rows plays nothing.
TEST_F(CharacterStates, MotionIndicesPastTheLookupPlayNothing) {
  // Valid indices run from 0 to 43, so the key count itself is the first one outside. Row 9 is the
  // row (2, 2) plays, which is why the change below meets it.
  data->action.rows[9].links[0] = kMotionKeys;
  EXPECT_FALSE(chara.HasActionMotion(9));
  chara.ChangeState(2, 2, nullptr, -1, 0);
  EXPECT_EQ(chara.GetState(), 2);
  EXPECT_EQ(Body().motion, Key(0)) << "the idle runs on";
}

}  // namespace

namespace {

// Attack entry 0 of the test table: its first record plays row 20 (a motion
// of 40 frames) from frame 3 at speed 2, the end and blend of the row.
void AddAttackEntry(CharaData* data) {
  // The record is copied into the attack store as raw bytes, so field order and sizes must match
  // what the reader expects: 8 + 4 + 4 + 4 + 20 = 40 bytes.
  struct Record {
    std::int32_t conditions[2];
    float window;
    std::int32_t row;
    std::uint8_t loop, pad[3];
    // An end and blend of -2 stand for the row's own values, so playing this entry ends at 30 and
    // blends over 7, as set in row 20 below. The speed of 2 is the record's own.
    float speed, start, end, blend, fifth;
  } rec = {{0, 0}, 0.0f, 20, 0, {}, 2.0f, 3.0f, -2.0f, -2.0f, 0.0f};
  static_assert(sizeof(Record) == 40);
  data->attack.store.assign(8, 0);
  // The offset is taken before the store grows, so it points at the new record, at byte 8. An
  // offset, unlike a pointer, stays good when the vector moves its bytes.
  const std::size_t at = data->attack.store.size();
  data->attack.store.resize(at + sizeof rec);
  std::memcpy(data->attack.store.data() + at, &rec, sizeof rec);
  data->attack.hitCount = 1;
  data->attack.hits[0].lists[0].count = 1;
  data->attack.hits[0].lists[0].entries.offset = static_cast<std::uint32_t>(at);
  ActionRow& r = data->action.rows[20];
  r.links[0] = 20;
  r.words[2] = Bits(30.0f);
  r.words[4] = Bits(7.0f);
}

}  // namespace

TEST_F(CharacterStates, ActionsByNumberWriteTheStateWordsDirectly) {
  AddAttackEntry(data.get());
  const struct {
    int number, frame, state, sub, row;
    float start, end, speed, blend;
  } cases[] = {
      {4, 30, 1, 2, 4, 30.0f, 40.0f, 1.0f, 5.0f},    // walk back from frame 30
      {43, 0, 10, 0, 43, 0.0f, 40.0f, 1.0f, 5.0f},   // guard start
      {131, 0, 3, -1, 20, 0.0f, 30.0f, 2.0f, 7.0f},  // attack entry 0: row 20, its own speed
      {18, 0, -1, -1, 18, 0.0f, 40.0f, 1.0f, 5.0f},  // a row of no state
  };
  // Row 18 borrows row 17's play values but gets its own link, so that its motion, key 18, can be
  // told from row 17's.
  data->action.rows[18] = data->action.rows[17];
  data->action.rows[18].links[0] = 18;
  for (const auto& c : cases) {
    chara.ChangeState(0, 0, nullptr, -1, 0);
    const int count = chara.GetStateChangeCount();
    // Numbers below 131 name an action row, from which the state words are worked back: row 4
    // gives (1, 2). From 131 on they name attack entries, 131 being entry 0, which gives state 3
    // with sub-state -1.
    chara.PlayActionByIndex(c.number, c.frame);
    EXPECT_EQ(chara.GetState(), c.state) << c.number;
    EXPECT_EQ(chara.GetSubState(), c.sub) << c.number;
    EXPECT_EQ(chara.GetLastActionIndex(), c.row) << c.number;
    EXPECT_EQ(chara.GetActionNumber(), c.number) << c.number;
    EXPECT_EQ(chara.GetStateChangeCount(), count) << "no state change runs";
    // Though no change is counted, the state left behind is still recorded: the neutral set at the
    // top of the loop.
    EXPECT_EQ(chara.GetPreviousState(), 0) << c.number;
    EXPECT_EQ(Body().motion, Key(c.row)) << c.number;
    // The frame passed in wins over the record's start: attack entry 0 says 3, yet it plays from
    // the 0 asked for.
    EXPECT_FLOAT_EQ(Body().frame, static_cast<float>(c.frame)) << c.number;
    EXPECT_FLOAT_EQ(Body().endFrame, c.end) << c.number;
    EXPECT_FLOAT_EQ(Body().speed, c.speed) << c.number;
    EXPECT_FLOAT_EQ(Body().blendLength, c.blend) << c.number;
  }
}

TEST_F(CharacterStates, ActionsByNumberRestartLoopsAndRefuseUnknownNumbers) {
  chara.ChangeState(1, 0, nullptr, -1, 0);
  chara.GetModel(2, -1)->SetMotionFrame(9.0f);
  // Number 3 is the row the walk is already looping. ChangeState would let that loop run on at
  // frame 9, whereas a play by number sets it to the given frame.
  chara.PlayActionByIndex(3, 0);
  EXPECT_FLOAT_EQ(Body().frame, 0.0f) << "the walk starts over";

  // Without attack entries, 131 and on name nothing; neither do negatives.
  const LogLevel level = LogGetLevel();
  LogSetLevel(LogLevel::Off);
  // A refused number must leave both the action number 3 and the state 1 of the last accepted
  // play.
  for (int n : {-1, 131, 200, 224}) {
    chara.PlayActionByIndex(n, 0);
    EXPECT_EQ(chara.GetActionNumber(), 3) << n;
    EXPECT_EQ(chara.GetState(), 1) << n;
  }
  LogSetLevel(level);
  chara.PlayActionByIndex(40, 0);
  EXPECT_EQ(chara.GetPartBrokenFlag(), 1);
  EXPECT_EQ(chara.GetState(), 0);
  EXPECT_EQ(chara.GetSubState(), 4);
}

TEST_F(CharacterStates, DirectActionsFailOneInFourUnderStatusFive) {
  GameSrand(99);
  int refused = 0;
  const int tries = 400;
  for (int i = 0; i < tries; ++i) {
    chara.ClearStatuses();
    // Neutral also puts the action number back to 0. Otherwise a refusal after an accepted try
    // would still show that try's 4 and fail the check below.
    chara.ChangeState(0, 0, nullptr, -1, 0);
    chara.SetStatus(5);
    chara.PlayActionByIndex(4, 0);
    if (chara.GetState() == 0) {
      ++refused;
      ASSERT_TRUE(chara.TestStatusBit(2));
      ASSERT_EQ(chara.GetActionNumber(), 0) << "a refusal leaves the action as it was";
    }
  }
  EXPECT_GT(refused, tries / 4 - 40);
  EXPECT_LT(refused, tries / 4 + 40);
  // Action 156 is never refused, and status 2 suspends the roll.
  chara.ClearStatuses();
  chara.SetStatus(5);
  EXPECT_FALSE(chara.RefuseDirectAction(156));
  chara.SetStatus(2);
  // With the roll active, 40 calls in a row without a refusal would have a chance of about one in
  // 100,000.
  for (int i = 0; i < 40; ++i) ASSERT_FALSE(chara.RefuseDirectAction(4));
}

TEST_F(CharacterStates, ActionNumberFlagsSetTheChargeWord) {
  // Several numbers share a bit: 163, 218, 219 and 221 all give 0x4. Of these, 221 also sets the
  // hide timer, and number 0 sets no bit.
  const struct {
    int number;
    std::uint32_t word;
    float hide;
  } cases[] = {{216, 0x1, 0}, {217, 0x2, 0},     {218, 0x4, 0},  {219, 0x4, 0},
               {163, 0x4, 0}, {221, 0x4, 99999}, {223, 0x10, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    // Word and timer are cleared for each case, so the checks see what that number alone writes.
    chara.EditStateMachineWords().chargeWord = 0;
    chara.EditStateMachineWords().requestedChargeLevel = 2;
    chara.SetHideTimer(0.0f);
    chara.SetActionNumberForFlags(c.number);
    chara.ApplyActionNumberFlags();
    EXPECT_EQ(chara.Words().chargeWord, c.word) << c.number;
    EXPECT_FLOAT_EQ(chara.GetHideTimer(), c.hide) << c.number;
  }
  EXPECT_EQ(chara.Words().releasedChargeLevel, 2) << "other numbers keep the charge level";
}
