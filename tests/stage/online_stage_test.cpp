// The online stage exchange over the in-process loopback: the payload's
// layout, what a received payload changes, the host and member queries, the
// start and end waits with their wall-clock bounds, the outcome of the room
// and malformed payloads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/timer.h"
#include "stage/event_queries.h"
#include "stage/online_stage.h"
#include "stage/quest_chat_hooks.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "stage/stage_scene_hooks.h"
#include "support/log_capture.h"

namespace {

// Nothing resets this between tests, so they may rely only on differences. It moves only when a
// test advances it, which makes the waits independent of how fast the machine runs.
std::int64_t g_now = 5000;
std::int64_t FakeClock() { return g_now; }

// Stands in for the game's party: local is what the stage reads to send, applied logs what it
// hands back from other members.
struct Party {
  unsigned char local[kPartyStateBytes];
  std::vector<std::vector<unsigned char>> applied;  // per call: the slot then the state
};
// The hook lambdas capture nothing, so they reach the running test's stores through this pointer
// and g_sync. Both are valid only between SetUp and TearDown.
Party* g_party = nullptr;

struct SyncStore {
  unsigned char local[kEventSyncRecords][kEventSyncRecordBytes];
  // Counted per record, so a test can tell each record written once from one record written many
  // times.
  int received[kEventSyncRecords];
  unsigned char lastReceived[kEventSyncRecordBytes];
  int writes = 0;
};
SyncStore* g_sync = nullptr;

// Swaps the process-wide hooks for ones that read and write the two stores below, then starts
// every test online with an empty exchange. A test that needs the offline path clears the flag
// itself.
class OnlineStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The room here is the stage's loopback, not the game's member table.
    savedOnline = GetStageOnlineHooks();
    SetStageOnlineHooks(StageOnlineHooks{});
    g_party = &party;
    g_sync = &sync;
    // Byte 55, for instance, becomes 0xD7. None of these match the bytes Payload() uses at the
    // same place, so local and received state cannot be confused.
    for (int i = 0; i < kPartyStateBytes; ++i) party.local[i] = static_cast<unsigned char>(0xA0 + i);
    // The record index shifts the pattern, so swapped records show: record 0 starts with 0, record
    // 2 with 32.
    for (int r = 0; r < kEventSyncRecords; ++r)
      for (int i = 0; i < kEventSyncRecordBytes; ++i) sync.local[r][i] = static_cast<unsigned char>(r * 16 + i);
    savedParty = GetStagePartyHooks();
    StagePartyHooks p;
    p.copyState = [](unsigned char* out) { std::memcpy(out, g_party->local, kPartyStateBytes); };
    p.applyState = [](const unsigned char* state, int slot) {
      // The slot goes in front, so byte k of the state is found at index k + 1 of the logged call.
      std::vector<unsigned char> call{static_cast<unsigned char>(slot)};
      call.insert(call.end(), state, state + kPartyStateBytes);
      g_party->applied.push_back(call);
    };
    SetStagePartyHooks(p);
    StageEventQueries events;
    events.readLocalSyncRecord = [](unsigned char* out, int i) {
      std::memcpy(out, g_sync->local[i], kEventSyncRecordBytes);
    };
    events.writeReceivedSyncRecord = [](const unsigned char* record, int i) {
      std::memcpy(g_sync->lastReceived, record, kEventSyncRecordBytes);
      ++g_sync->received[i];
      ++g_sync->writes;
    };
    SetStageEventQueries(events);
    SetCalendarClock(FakeClock);
    // The messages go to the loopback's queue, not to the game's chat.
    savedChat = GetQuestChatHooks();
    SetQuestChatHooks(QuestChatHooks{});
    // The loopback, the stage, the phases and the results all live outside the fixture, so
    // whatever the previous test left there has to be cleared here.
    LoopbackReset();
    ResetOnlineStage();
    ResetStagePhases();
    ClearQuestResults();
    SetOnlineFlag(true);
  }
  void TearDown() override {
    // The hooks are replaced before g_party and g_sync become null, because the lambdas
    // dereference those pointers without a check.
    SetStageOnlineHooks(savedOnline);
    SetStagePartyHooks(savedParty);
    SetQuestChatHooks(savedChat);
    SetStageEventQueries(StageEventQueries{});
    SetCalendarClock(nullptr);
    SetOnlineFlag(false);
    LoopbackReset();
    ResetOnlineStage();
    g_party = nullptr;
    g_sync = nullptr;
  }

  // Members 0 (this machine, host) to n - 1 in the stage.
  static void Members(int n) {
    // Slot 0 stays as LoopbackReset left it. The table has to be filled before RefreshHostIndex,
    // which picks the host from it.
    for (int i = 1; i < n; ++i) LoopbackSetMember(i, true, false, false, kMemberPhaseInStage);
    RefreshHostIndex();
  }
  // Builds a full payload with recognisable contents: two messages become (100, 0) and (101, -1),
  // and party state byte i holds i. The message count is not checked here, so callers must stay
  // within what the contents can hold.
  static std::vector<unsigned char> Payload(const StageMemberRecord& record, int messages = 0) {
    StagePayloadContents c;
    c.record = record;
    c.messageCount = messages;
    for (int i = 0; i < messages; ++i) c.messages[i] = OnlineMessage{100 + i, static_cast<std::int16_t>(-i)};
    for (int i = 0; i < kPartyStateBytes; ++i) c.partyState[i] = static_cast<unsigned char>(i);
    std::memset(c.syncRecords, 0x5A, sizeof c.syncRecords);
    std::vector<unsigned char> out(kStagePayloadBytes, 0);
    WriteStagePayload(c, out.data());
    return out;
  }
  // This only places the payload in the loopback. Nothing changes in the stage until
  // ApplyMemberPayloads runs.
  static void Send(int slot, const StageMemberRecord& record, int messages = 0) {
    const std::vector<unsigned char> p = Payload(record, messages);
    LoopbackSetPayload(slot, p.data(), static_cast<int>(p.size()));
  }

  Party party{};
  SyncStore sync{};
  StagePartyHooks savedParty;
  QuestChatHooks savedChat;
  StageOnlineHooks savedOnline;
};

TEST_F(OnlineStageTest, ThePostedPayloadHoldsMessagesPartyStateSyncRecordsAndTheOwnRecordByteForByte) {
  // 300 needs both bytes of the value, and the negative pair after it shows that the signs
  // survive.
  LoopbackQueueMessage(7, 300);
  LoopbackQueueMessage(-2, -5);
  LoopbackQueueMessage(9, 1);
  LoopbackQueueMessage(11, 2);  // a fourth waits for the next frame
  SetQuestOutcome(kQuestFailed);
  SetOwnSyncState(kSyncReachedEnd);
  SetOwnPaused(true);
  OnlineStagePost(nullptr);
  int length = 0;
  const unsigned char* p = LoopbackLocalPayload(&length);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(length, kStagePayloadBytes);

  // The expected bytes are laid out by hand and not with WriteStagePayload, so a mistake in the
  // writer cannot cancel itself out.
  std::vector<unsigned char> expected(kStagePayloadBytes, 0);
  expected[3] = 3;
  const struct {
    std::int32_t id;
    std::int16_t value;
  } messages[] = {{7, 300}, {-2, -5}, {9, 1}};
  // Each message takes six bytes, the id and then the value: the third has its id at 16 and its
  // value at 20. Bytes 22 and 23 stay zero before the party state at 24.
  for (int i = 0; i < 3; ++i) {
    std::memcpy(&expected[4 + i * 6], &messages[i].id, 4);
    std::memcpy(&expected[8 + i * 6], &messages[i].value, 2);
  }
  std::memcpy(&expected[24], party.local, kPartyStateBytes);
  std::memcpy(&expected[80], sync.local, sizeof sync.local);
  // The member record begins here with sync state, outcome, paused and resume, one byte each. The
  // rest of the payload stays zero.
  expected[620] = kSyncReachedEnd;
  expected[621] = kQuestFailed;
  expected[622] = 1;
  expected[623] = 0;
  // Play time (the down stopwatch) and goal progress are 0 here.
  EXPECT_EQ(std::vector<unsigned char>(p, p + length), expected);

  OnlineStagePost(nullptr);
  p = LoopbackLocalPayload(&length);
  EXPECT_EQ(p[3], 1) << "the fourth message goes out a frame later";
  std::int32_t id;
  std::memcpy(&id, p + 4, 4);
  EXPECT_EQ(id, 11);
}

TEST_F(OnlineStageTest, AReceivedPayloadShowsItsMessagesAppliesThePartyStateAndStoresTheRecord) {
  Members(3);
  // The record's fields run sync, outcome, paused, resume, play time, goal progress: member 1 is
  // paused, has 25 of play time and 4 of progress.
  Send(1, StageMemberRecord{kSyncReadyToStart, 0, 1, 0, 25, 4}, 2);
  Send(2, StageMemberRecord{kSyncReachedEnd, kQuestCleared, 0, 1, 7, 0});
  ApplyMemberPayloads();

  ASSERT_EQ(LoopbackShownCount(), 2);
  EXPECT_EQ(LoopbackShown(0).player, 1);
  EXPECT_EQ(LoopbackShown(0).id, 100);
  EXPECT_EQ(LoopbackShown(1).value, -1);
  ASSERT_EQ(party.applied.size(), 2u);
  EXPECT_EQ(party.applied[0][0], 1);
  EXPECT_EQ(party.applied[1][0], 2);
  // The slot byte comes first, so this is state byte 55, which Payload() filled with 55.
  EXPECT_EQ(party.applied[0][1 + 55], 55);

  const StageMemberRecord one = GetReceivedMemberRecord(1);
  EXPECT_EQ(one.sync, kSyncReadyToStart);
  EXPECT_EQ(one.playTime, 25);
  EXPECT_EQ(one.goalProgress, 4);
  // Both start as the opposite of the expected answer, so a query that returns true without
  // writing its output fails below.
  bool paused = false, resume = true;
  ASSERT_TRUE(GetMemberPaused(1, &paused));
  ASSERT_TRUE(GetMemberResume(1, &resume));
  EXPECT_TRUE(paused);
  EXPECT_FALSE(resume);
  ClearMemberPaused(1);
  GetMemberPaused(1, &paused);
  EXPECT_FALSE(paused);
  EXPECT_FALSE(GetMemberPaused(4, &paused));
  EXPECT_EQ(GetReceivedMemberRecord(2).outcome, kQuestCleared);

  // The reported times raise the members' down times of the quest total.
  SetOnlineFlag(true);
  // The penalty counts the reported times twice: 2 * (25 + 7) = 64.
  ComputeQuestTotal();
  EXPECT_EQ(GetDownPenalty(), 2 * (25 + 7));
  // Event sync records come from the host alone.
  EXPECT_EQ(sync.writes, 0) << "members 1 and 2 are not the host";
  LoopbackSetMember(0, true, true, false, kMemberPhaseInStage);
  LoopbackSetMember(2, true, false, true, kMemberPhaseInStage);
  ApplyMemberPayloads();
  // The payloads sent earlier are applied a second time. Member 2 now carries the host flag, so
  // its records are written once each while member 1's are still left out.
  EXPECT_EQ(sync.writes, kEventSyncRecords);
  for (int i = 0; i < kEventSyncRecords; ++i) EXPECT_EQ(sync.received[i], 1);
  EXPECT_EQ(sync.lastReceived[107], 0x5A);
}

TEST_F(OnlineStageTest, TheHostIsTheFirstPresentHostElseTheFirstPresentElseThisMachine) {
  struct Member {
    bool present, self, host;
  };
  struct Case {
    Member m[4];
    int host;
    bool localHost;
  };
  // In the third row slot 0's host flag is ignored because it is absent, and slot 3 wins over the
  // earlier slot 2 because it is flagged. In the fourth nobody is present, so this machine's slot
  // 2 is taken; in the last there is no such slot either and the answer is 0.
  const Case cases[] = {
      {{{true, true, false}, {true, false, true}, {false, false, false}, {false, false, false}}, 1, false},
      {{{true, false, false}, {true, true, false}, {true, false, false}, {false, false, false}}, 0, true},
      {{{false, false, true}, {false, false, false}, {true, false, false}, {true, false, true}}, 3, false},
      {{{false, false, false}, {false, false, false}, {false, true, false}, {false, false, false}}, 2, true},
      {{{false, false, false}, {false, false, false}, {false, false, false}, {false, false, false}}, 0, true},
  };
  for (const Case& c : cases) {
    // All four slots are written for every row, so no member carries over from the row before.
    for (int i = 0; i < 4; ++i) LoopbackSetMember(i, c.m[i].present, c.m[i].self, c.m[i].host, kMemberPhaseInStage);
    RefreshHostIndex();
    EXPECT_EQ(GetHostIndex(), c.host);
    EXPECT_EQ(IsNetHost(), c.localHost) << c.host;
  }
  // In the stage means present with packet phase 5.
  LoopbackReset();
  // Each of these two members misses exactly one condition: the first is present in the wrong
  // phase, the second has the right phase but is absent.
  LoopbackSetMember(1, true, false, false, 4);
  LoopbackSetMember(2, false, false, false, kMemberPhaseInStage);
  EXPECT_TRUE(IsMemberInStage(0));
  EXPECT_FALSE(IsMemberInStage(1));
  EXPECT_FALSE(IsMemberInStage(2));
  // Indices on either side of the four slots answer false.
  EXPECT_FALSE(IsMemberInStage(-1));
  EXPECT_FALSE(IsMemberInStage(4));
  EXPECT_EQ(GetOnlineLocalMember(), 0);
}

TEST_F(OnlineStageTest, TheStartAndEndWaitForEveryPresentMemberAndAreBoundedByTheWallClock) {
  struct Case {
    bool start;
    std::uint8_t state;
    std::int64_t bound;
  };
  // The last number is how far the clock may run before the wait gives up on silent members.
  const Case cases[] = {{true, kSyncReadyToStart, 13}, {false, kSyncReachedEnd, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start ? "start" : "end");
    // Without these resets the second row would begin with the members and records the first one
    // left.
    LoopbackReset();
    ResetOnlineStage();
    Members(4);
    auto begin = c.start ? BeginStartSync : BeginEndSync;
    auto synced = c.start ? IsStartSynced : IsEndSynced;
    // Beginning the wait also sets this machine's own state, which is what its next payload will
    // report.
    begin();
    EXPECT_EQ(GetOwnMemberRecord().sync, c.state);
    ApplyMemberPayloads();
    EXPECT_FALSE(synced());
    Send(1, StageMemberRecord{c.state, 0, 0, 0, 0, 0});
    Send(2, StageMemberRecord{c.state, 0, 0, 0, 0, 0});
    ApplyMemberPayloads();
    EXPECT_FALSE(synced()) << "member 3 is not there yet";
    // A member that leaves the room stops counting at once.
    LoopbackSetMember(3, false, false, false, 255);
    EXPECT_TRUE(synced());

    // A member that stays but never sends holds the wait only up to its bound.
    LoopbackSetMember(3, true, false, false, kMemberPhaseInStage);
    // Member 3 is back in the room but no record of it has ever arrived, so the restarted wait is
    // open again.
    begin();
    EXPECT_FALSE(synced());
    // The limit has to be exceeded, not just reached: the start still waits after 13 and ends
    // after 14.
    g_now += c.bound;
    EXPECT_FALSE(synced()) << "the bound itself is not past yet";
    g_now += 1;
    EXPECT_TRUE(synced());
  }
  // Offline there is nobody to wait for.
  SetOnlineFlag(false);
  BeginStartSync();
  EXPECT_TRUE(IsStartSynced());
}

TEST_F(OnlineStageTest, TheRoomsOutcomeLetsClearWinOverAbandonAndAbandonOverFail) {
  struct Case {
    int local;
    int others[3];
    int combined;
  };
  // The precedence is 1, then 3, then 2, then 0, which is not numeric order. For {2, {3, 1, 0}}
  // the answer is 1, where a plain maximum would give 3 and a minimum 0.
  const Case cases[] = {
      {0, {0, 0, 0}, 0}, {0, {2, 0, 0}, 2}, {2, {3, 0, 0}, 3}, {3, {2, 2, 0}, 3},
      {2, {3, 1, 0}, 1}, {1, {2, 3, 0}, 1}, {0, {0, 0, 3}, 3}, {2, {0, 2, 2}, 2},
  };
  Members(4);
  for (const Case& c : cases) {
    SetQuestOutcome(c.local);
    // others[0] belongs to slot 1. Zeros are sent as well, so that they overwrite the outcome
    // stored for the previous row.
    for (int i = 0; i < 3; ++i) Send(i + 1, StageMemberRecord{0, static_cast<std::uint8_t>(c.others[i]), 0, 0, 0, 0});
    ApplyMemberPayloads();
    EXPECT_EQ(CombineOutcome(), c.combined) << c.local << " " << c.others[0] << c.others[1] << c.others[2];
  }
  // A member that left no longer counts.
  SetQuestOutcome(kQuestFailed);
  Send(2, StageMemberRecord{0, kQuestCleared, 0, 0, 0, 0});
  ApplyMemberPayloads();
  EXPECT_EQ(CombineOutcome(), kQuestCleared);
  LoopbackSetMember(2, false, false, false, 255);
  // No payloads are applied after the member leaves, so its stored clear is passed over on
  // presence alone. Member 3's fail from the last row and the local one remain.
  EXPECT_EQ(CombineOutcome(), kQuestFailed);
}

TEST_F(OnlineStageTest, MalformedPayloadsAreIgnoredOrReadAsAbsent) {
  Members(2);
  // The record's fields are all nonzero, so anything taken from a refused payload would be
  // noticed.
  const std::vector<unsigned char> good = Payload(StageMemberRecord{kSyncReadyToStart, kQuestFailed, 1, 1, 30, 2}, 2);

  // Short payloads and slots outside the table change nothing.
  {
    // A member that keeps sending short payloads is logged once, and again
    // only after a good one.
    LogCapture log;
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(ApplyMemberPayload(1, good.data(), kStagePayloadBytes - 1));
    EXPECT_EQ(log.Count(LogLevel::Warn), 1);
    LoopbackSetMember(2, true, false, false, kMemberPhaseInStage);
    EXPECT_FALSE(ApplyMemberPayload(2, good.data(), 10));
    EXPECT_EQ(log.Count(LogLevel::Warn), 2) << "each member on its own";
    ResetOnlineStage();
    EXPECT_FALSE(ApplyMemberPayload(1, good.data(), kStagePayloadBytes - 1));
    EXPECT_EQ(log.Count(LogLevel::Warn), 3) << "a new stage logs again";
    LoopbackSetMember(2, false, false, false, 255);
  }
  EXPECT_FALSE(ApplyMemberPayload(4, good.data(), kStagePayloadBytes));
  EXPECT_FALSE(ApplyMemberPayload(-1, good.data(), kStagePayloadBytes));
  // A null pointer is refused even when the length given is right.
  EXPECT_FALSE(ApplyMemberPayload(1, nullptr, kStagePayloadBytes));
  EXPECT_EQ(GetReceivedMemberRecord(1).sync, kSyncNone);
  EXPECT_TRUE(party.applied.empty());
  EXPECT_EQ(LoopbackShownCount(), 0);
  // This machine's own packet, handed back, is not applied over it; its
  // messages are shown, as this machine's picks come back only this way.
  EXPECT_FALSE(ApplyMemberPayload(0, good.data(), kStagePayloadBytes));
  EXPECT_TRUE(party.applied.empty());
  // The call returned false, yet both messages arrived: for the own slot the return value speaks
  // for the state and record only.
  ASSERT_EQ(LoopbackShownCount(), 2);
  EXPECT_EQ(LoopbackShown(0).player, 0);
  EXPECT_EQ(LoopbackShown(1).player, 0);

  struct Case {
    int at;
    unsigned char byte;
    const char* what;
  };
  // Each row damages one byte. 200 and 255 would turn negative if read as signed bytes and slip
  // under a check of the upper limit alone.
  const Case fields[] = {{3, 4, "message count 4"},
                         {3, 255, "message count 255"},
                         {620, 3, "sync state 3"},
                         {621, 4, "outcome 4"},
                         {621, 200, "outcome 200"}};
  for (const Case& f : fields) {
    SCOPED_TRACE(f.what);
    std::vector<unsigned char> bad = good;
    bad[f.at] = f.byte;
    const int shownBefore = LoopbackShownCount();
    // A bad field does not reject the payload. It is replaced by its neutral value and the rest is
    // still taken.
    ASSERT_TRUE(ApplyMemberPayload(1, bad.data(), kStagePayloadBytes));
    const StageMemberRecord r = GetReceivedMemberRecord(1);
    if (f.at == 3) {
      // A count of 4 is read as no messages, not cut down to 3.
      EXPECT_EQ(LoopbackShownCount(), shownBefore) << "no message is shown";
      EXPECT_EQ(r.outcome, kQuestFailed);
    }
    if (f.at == 620) {
      EXPECT_EQ(r.sync, kSyncNone);
    }
    if (f.at == 621) {
      EXPECT_EQ(r.outcome, kQuestRunning);
    }
  }
  // Longer payloads read their first 632 bytes; a negative time is not taken.
  std::vector<unsigned char> longer = Payload(StageMemberRecord{0, 0, 0, 0, -50, 0});
  // The filler is nonzero, so reading past the payload's own length would not go unnoticed.
  longer.resize(900, 0xEE);
  // The payloads above reported a play time of 30, which would otherwise still count towards the
  // penalty checked below.
  ClearQuestResults();
  ASSERT_TRUE(ApplyMemberPayload(1, longer.data(), static_cast<int>(longer.size())));
  ComputeQuestTotal();
  EXPECT_EQ(GetDownPenalty(), 0);
  // Extreme times cannot overflow the quest total.
  std::vector<unsigned char> huge = Payload(StageMemberRecord{0, 0, 0, 0, 0x7fffffff, 0});
  // Three such times, doubled, come to 12884901882, far beyond 32 bits, so a wrapped sum could
  // turn up negative.
  for (int slot = 1; slot < 4; ++slot) {
    LoopbackSetMember(slot, true, false, false, kMemberPhaseInStage);
    ASSERT_TRUE(ApplyMemberPayload(slot, huge.data(), kStagePayloadBytes));
  }
  ComputeQuestTotal();
  EXPECT_GE(GetDownPenalty(), 0);
  EXPECT_GT(GetQuestTotal(), 0u);
}

TEST_F(OnlineStageTest, OfflineTheQueueIsDrainedAsMessagesOfPlayerZero) {
  SetOnlineFlag(false);
  // Six messages take two passes, four and then two. This differs from the online path, where a
  // payload carries three.
  for (int i = 0; i < 6; ++i) LoopbackQueueMessage(i, static_cast<std::int16_t>(i * 10));
  DrainOnlineMessagesOffline();
  ASSERT_EQ(LoopbackShownCount(), 4) << "four a frame";
  EXPECT_EQ(LoopbackShown(3).id, 3);
  EXPECT_EQ(LoopbackShown(0).player, 0);
  DrainOnlineMessagesOffline();
  EXPECT_EQ(LoopbackShownCount(), 6);
}

TEST_F(OnlineStageTest, TheOtherMembersGoalProgressIsAddedOnlyForActiveOthers) {
  Members(4);
  // The current hooks are copied and only slotIsActive is changed, because ApplyMemberPayloads
  // still needs the applyState from SetUp.
  StagePartyHooks p = GetStagePartyHooks();
  p.slotIsActive = [](int slot) { return slot != 3; };
  SetStagePartyHooks(p);
  Send(1, StageMemberRecord{0, 0, 0, 0, 0, 3});
  Send(2, StageMemberRecord{0, 0, 0, 0, 0, 0x7fffffff});
  Send(3, StageMemberRecord{0, 0, 0, 0, 0, 50});
  ApplyMemberPayloads();
  // The sum is 2147483650, which no longer fits a 32-bit int, so the total has to be kept in 64
  // bits.
  EXPECT_EQ(OtherMembersGoalProgress(), 3 + static_cast<std::int64_t>(0x7fffffff)) << "slot 3 is not active";
  // The hook reports slot 0 as active, so it is left out purely for being this machine.
  EXPECT_FALSE(IsOtherActiveMember(0)) << "this machine";
  SetOnlineFlag(false);
  // Member records were received before the flag was cleared, but offline they no longer count.
  EXPECT_EQ(OtherMembersGoalProgress(), 0);
}

}  // namespace
