// Starting attacks: the attack an input selects becomes the running one (its
// chain record, its attack entry and the attack state with the sub-state of
// its class), refusals leave everything as it was, the queued inputs start
// inside the running attack's cancel window (input 2 before input 1), the
// blow cut short still gets its frame's events, and the attack state plays
// the action its attack entry's records name.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "chara/combat_words.h"
#include "chara/hit_stop.h"
#include "chara/party/party_links.h"
#include "chara/state_fixture.h"
#include "lib/chara_data_writer.h"

namespace {

using chara_test::Bits;
using chara_test::StateFixture;
using Words = std::vector<std::int32_t>;

// Entry kinds: input k looks for k + 2 (22, the special, for 23).
constexpr int kInputA = 0, kInputB = 1;
constexpr int kSpecialInput = 22;
// The attack entry whose action is the link's ready stance.
constexpr int kReadyEntry = 86;
constexpr int kCancelFrom = 10, kQueuedFrom = 20;
constexpr int kFirstAttackRow = 60;

Words ActionRecord(int row, float start) {
  Words w(10, 0);
  w[3] = row;
  w[5] = Bits(-2.0f);  // speed: the row's
  w[6] = Bits(start);
  w[7] = Bits(-2.0f);
  w[8] = Bits(-2.0f);
  return w;
}

class AttackStart : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    if (HasFatalFailure()) return;
    tools::AttackTableSource src;
    auto put = [&](int kind, int row, int column, std::vector<std::int32_t> w) {
      auto& rows = src.groups[static_cast<std::size_t>(kind)];
      if (rows.size() <= static_cast<std::size_t>(row)) rows.resize(static_cast<std::size_t>(row) + 1, Bytes(260, 0));
      std::memcpy(&rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column) * 20], w.data(), 20);
    };
    // Ground class A: three blows, each opening column 0 of the next row.
    put(0, 0, 0, {2, 0, 0, 0, 0x1});
    put(0, 1, 0, {2, 1, 0, 0, 0x1});
    put(0, 2, 0, {2, 2, 0, 0, 0});
    // Ground class B, air class B, a skill and the special.
    put(2, 0, 0, {3, 3, 0, 0, 0});
    put(3, 0, 0, {3, 4, 0, 0, 0});
    put(5, 0, 0, {23, kReadyEntry, 0, 0, 0});
    src.hits.resize(kReadyEntry + 1);
    for (int h = 0; h < 5; ++h) {
      tools::HitDataSource& hit = src.hits[static_cast<std::size_t>(h)];
      // Blow 0 starts its motion at frame 3 instead of the row's 0.
      hit.lists[0] = tools::ListRecords(40, {ActionRecord(kFirstAttackRow + h, h == 0 ? 3.0f : -2.0f)});
      hit.lists[1] = tools::ListRecords(36, {{0, 0, 0, Bits(static_cast<float>(kCancelFrom)), Bits(-1.0f),
                                              Bits(static_cast<float>(kQueuedFrom)), 0, 0, 0}});
    }
    // Blow 0 stops the stage's time at frame 21.
    src.hits[0].lists[kHitDataHitStopList] = tools::ListRecords(24, {{0, 0, 0, Bits(21.0f), Bits(31.0f), Bits(0.1f)}});
    bytes = tools::WriteAttackTable(src);
    ASSERT_TRUE(LoadAttackTable(&data->attack, bytes.data(), bytes.size(), "test"));
    for (int h = 0; h < 5; ++h) {
      ActionRow& r = data->action.rows[kFirstAttackRow + h];
      r.links[0] = 20 + h;
      r.words[1] = Bits(0.0f);
      r.words[2] = Bits(-1.0f);
      r.words[3] = Bits(1.0f);
      r.words[4] = Bits(0.0f);
    }
    chara.SetStance(1);
    chara.ChangeState(0, 0, nullptr, -1, 0);
    ASSERT_TRUE(chara.IsInState(0, 0));
  }
  void TearDown() override {
    ResetHitStop();
    StateFixture::TearDown();
  }

  const HitDataEntry* Hit(int h) const { return &data->attack.hits[h]; }

  // What a refused start must leave alone.
  struct Snapshot {
    int state, sub, changes, action, queued1, queued2, airSpecials;
    const void* running;
    AttackChainRecord records[2];
    bool operator==(const Snapshot& o) const {
      auto same = [](const AttackChainRecord& a, const AttackChainRecord& b) {
        return a.kind == b.kind && a.block == b.block && a.entry == b.entry && a.row == b.row && a.step == b.step &&
               a.active == b.active;
      };
      return state == o.state && sub == o.sub && changes == o.changes && action == o.action && queued1 == o.queued1 &&
             queued2 == o.queued2 && airSpecials == o.airSpecials && running == o.running &&
             same(records[0], o.records[0]) && same(records[1], o.records[1]);
    }
  };
  Snapshot Take() {
    return {chara.GetState(),
            chara.GetSubState(),
            chara.GetStateChangeCount(),
            chara.GetActionNumber(),
            chara.QueuedAttack1(),
            chara.QueuedAttack2(),
            chara.Words().airSpecialCount,
            chara.RunningAttackEntry(),
            {chara.EditChainRecord(0), chara.EditChainRecord(1)}};
  }

  Bytes bytes;
};

TEST_F(AttackStart, TheSelectedAttackRunsWithItsRecordEntryAndAction) {
  ASSERT_TRUE(chara.StartAttack(kInputA, 0));
  EXPECT_TRUE(chara.IsInState(3, 0));
  const AttackChainRecord& rec = chara.EditChainRecord(0);
  EXPECT_EQ(rec.kind, 0);
  EXPECT_EQ(rec.row, 0);
  EXPECT_EQ(rec.step, 0);
  EXPECT_EQ(rec.active, 1);
  EXPECT_EQ(rec.rowCount, 3);
  ASSERT_NE(rec.entry, nullptr);
  EXPECT_EQ(rec.entry[1], 0);
  EXPECT_EQ(chara.RunningAttackEntry(), Hit(0));
  // The action of the attack entry's record: row 60 (key 20) from frame 3.
  EXPECT_EQ(chara.GetActionNumber(), 131);
  EXPECT_EQ(Body().motion, Key(20));
  EXPECT_FLOAT_EQ(Body().frame, 3.0f);
  // Leaving the attack for neutral on the ground ends the chain.
  chara.ChangeState(0, 0, nullptr, -1, 0);
  EXPECT_EQ(chara.EditChainRecord(0).active, 0);
  EXPECT_EQ(chara.RunningAttackEntry(), nullptr);
  // A class-B press starts the class-B block's blow in sub-state 1.
  chara.SetQueuedAttack1(kInputB);
  ASSERT_TRUE(chara.StartAttack(kInputB, 0));
  EXPECT_TRUE(chara.IsInState(3, 1));
  EXPECT_EQ(chara.RunningAttackEntry(), Hit(3));
  EXPECT_EQ(Body().motion, Key(23));
}

TEST_F(AttackStart, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    int input;
  };
  const Case cases[] = {
      {"no attack entries", [this] { data->attack.hitCount = 0; }, kInputA},
      {"no entry for the input", [] {}, 5},
      {"a third class-B air attack",
       [this] {
         chara.SetStanceWord(2);
         chara.SetAirSpecialCount(2);
       },
       kInputB},
      {"an entry naming an attack entry not loaded", [this] { data->attack.hitCount = 2; }, kInputB},
      {"an input not allowed now", [this] { chara.SetStatus(4); }, kInputA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int hits = data->attack.hitCount;
    c.prepare();
    const Snapshot before = Take();
    EXPECT_FALSE(chara.StartAttack(c.input, 1));
    EXPECT_TRUE(Take() == before);
    data->attack.hitCount = hits;
    chara.ClearStatuses();
    chara.SetStanceWord(1);
    chara.SetAirSpecialCount(0);
  }
  // With fewer than two before it the class-B air attack starts and counts.
  chara.SetStanceWord(2);
  chara.SetQueuedAttack1(kInputB);
  ASSERT_TRUE(chara.StartAttack(kInputB, 0));
  EXPECT_TRUE(chara.IsInState(3, 3));
  EXPECT_EQ(chara.Words().airSpecialCount, 1);
}

TEST_F(AttackStart, QueuedInputsStartInsideTheCancelWindow) {
  ASSERT_TRUE(chara.StartAttack(kInputA, 0));
  EXPECT_FALSE(chara.ContinueCombo(0)) << "nothing queued";

  // Before the window's frame the queued press waits.
  chara.SetQueuedAttack1(kInputA);
  chara.SetFrames(kQueuedFrom - 2, kQueuedFrom - 1);
  const Snapshot waiting = Take();
  EXPECT_FALSE(chara.ContinueCombo(0));
  EXPECT_TRUE(Take() == waiting);
  EXPECT_EQ(chara.QueuedAttack1(), kInputA);

  // From it, the next blow of the combo starts and the queue empties.
  chara.SetFrames(kQueuedFrom - 1, kQueuedFrom);
  ASSERT_TRUE(chara.ContinueCombo(0));
  EXPECT_TRUE(chara.IsInState(3, 0));
  EXPECT_EQ(chara.RunningAttackEntry(), Hit(1));
  EXPECT_EQ(chara.EditChainRecord(0).row, 1);
  EXPECT_EQ(chara.QueuedAttack1(), -1);
  EXPECT_EQ(chara.GetActionNumber(), 132);

  // Input 2 goes first: the class-B block's blow starts on chain 1 and the
  // class-A chain is cleared.
  chara.SetQueuedAttack1(kInputA);
  chara.SetQueuedAttack2(kInputB);
  chara.SetFrames(kQueuedFrom, kQueuedFrom + 1);
  ASSERT_TRUE(chara.ContinueCombo(0));
  EXPECT_EQ(chara.RunningAttackEntry(), Hit(3));
  EXPECT_EQ(chara.EditChainRecord(1).active, 1);
  EXPECT_EQ(chara.EditChainRecord(0).active, 0);

  // An input 2 that finds nothing leaves the turn to input 1.
  chara.ChangeState(0, 0, nullptr, -1, 0);
  chara.SetQueuedAttack1(kInputA);
  chara.SetQueuedAttack2(5);
  ASSERT_TRUE(chara.ContinueCombo(0));
  EXPECT_EQ(chara.RunningAttackEntry(), Hit(0));
}

TEST_F(AttackStart, FinishingTheCurrentBlowRunsItsFrameEvents) {
  for (const int finish : {0, 1}) {
    SCOPED_TRACE(finish);
    ResetHitStop();
    chara.ChangeState(0, 0, nullptr, -1, 0);
    ASSERT_TRUE(chara.StartAttack(kInputA, 0));
    chara.SetFrames(kQueuedFrom, kQueuedFrom + 2);
    ASSERT_TRUE(chara.StartAttack(kInputA, finish));
    EXPECT_EQ(chara.RunningAttackEntry(), Hit(1));
    EXPECT_EQ(IsHitStopActive(), finish == 1) << "blow 0's hit-stop at frame 21";
  }
}

TEST_F(AttackStart, AirAttackRecordsOutliveAChangeInTheAir) {
  chara.SetStanceWord(2);
  ASSERT_TRUE(chara.StartAttack(kInputB, 0));
  ASSERT_EQ(chara.EditChainRecord(1).kind, 3);
  chara.ChangeState(4, 3, nullptr, -1, 0);
  EXPECT_EQ(chara.EditChainRecord(1).active, 1);
  EXPECT_EQ(chara.RunningAttackEntry(), Hit(4));
  chara.SetStanceWord(1);
  chara.ChangeState(0, 0, nullptr, -1, 0);
  EXPECT_EQ(chara.EditChainRecord(1).active, 0);
  EXPECT_EQ(chara.RunningAttackEntry(), nullptr);
}

TEST_F(AttackStart, TheLinkReadyStanceMarksTheCharacterReady) {
  chara.SetSpecial(30.0f);
  ASSERT_TRUE(chara.StartAttack(kSpecialInput, 0));
  EXPECT_TRUE(chara.IsInState(3, 5));
  EXPECT_EQ(chara.GetActionNumber(), 131 + kReadyEntry);
  EXPECT_EQ(chara.GetChargeWord() & kLinkReady, kLinkReady);
  // Another attack clears the category bits again.
  chara.ChangeState(0, 0, nullptr, -1, 0);
  EXPECT_EQ(chara.GetChargeWord(), 0u);
}

}  // namespace
