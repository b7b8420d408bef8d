// The offline partner switch, the party's comments and idle lines, the HUD
// records of the party and the small slot services.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chara/party/party.h"
#include "chara/party/party_accessors.h"
#include "chara/party/party_hooks.h"
#include "chara/party/party_member.h"
#include "chara/party/party_switch.h"
#include "chara/party/party_voices.h"
#include "chara/party/story_playable.h"
#include "core/name_hash.h"
#include "core/random.h"
#include "core/timer.h"
#include "gamedata/achievements.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/play_state.h"
#include "sound/action_voice.h"
#include "sound/party_call_timers.h"
#include "sound/positional_sound.h"
#include "stage/attack.h"
#include "stage/quest_state.h"
#include "support/online_party.h"

namespace {

// Drives the party code by hand through doubles that write character state directly and record the
// voice lines and sound cues it asks for. The first fixture assembles slot 0 from two one-form
// members, and its tests raise a request, run the check and step calls or the watch-then-tick
// pair, and compare the recordings. The second fixture has the party code build the party from
// game data and reads the HUD records after each feed. Online flag, party count, clock, hooks and
// cue list are process-wide, so tests that change them put them back or set them again for the
// next case.
class TestPlayable : public CStoryPlayable {
 public:
  // Both the total maximum and that of part 0 are set, and hit points come last, so the form
  // starts full.
  void SetUpFor(float hp) {
    Init();
    maxHitPoints_ = hp;
    SetPartMaximum(0, hp);
    SetHitPoints(hp);
  }
  // Being down is carried by this flag alone here: hit points stay at 1000, so the tests show that
  // the party code goes by the flag when it judges a member down.
  void SetDown(bool down) { own_.despawned = down ? 1 : 0; }
  // Raises the request straight in the mode bits, with no pad input. A refused request is seen
  // cleared when FindFirstLowModeBit returns -1.
  void RequestSwitch() { work_.modeBits |= 2u; }
  // Writes the value that GetSpawnClock reads back, as the hand-over of 321 in
  // SlotServicesAndTheComboRecord shows.
  void SetClock(float t) { work_.timerFloats[0] = t; }
  void SetStateGroup(int state) { work_.state = state; }
};

// The calendar the quest timer reads, in seconds.
std::int64_t g_now = 1000;
// Given to SetCalendarClock so that quest time moves only when a test changes g_now, never with
// real time.
std::int64_t Now() { return g_now; }

// A voice player that keeps the action lines and named lines asked of it.
class RecordingVoice : public CCharaActVoice {
 public:
  // Returns 1 without playing anything. Only row and priority are kept, so a test can compare what
  // was asked for but not the source.
  std::int32_t PlayAction(int row, const VoiceSource*, int priority, bool) override {
    actions.push_back({row, priority});
    return 1;
  }
  std::int32_t PlaySpecial(int row, const VoiceSource*, int priority, const void*, int) override {
    named.push_back({row, priority});
    return 1;
  }
  struct Line {
    int kind, priority;
    // Lets whole vectors of lines be compared in one expectation, which checks number, order and
    // priority together.
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> actions, named;
};

// Kept outside the fixture because the observer lambda captures nothing and can reach only
// globals. Setup empties it, and tests that check several cases clear it before each one.
std::vector<SoundCueId> g_cues;
// The support characters the HUD reports to the party: none unless a test
// gives some.
int g_supportTypes[2] = {};

// Slot 0 of an offline party made by hand: member 0 and member 1, one form
// each, with voices.
class PartnerSwitch : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    SetOnlineFlag(false);
    PartyReset();
    for (int i = 0; i < 2; ++i) {
      forms[i].SetUpFor(1000.0f);
      forms[i].SetVoice(&voices[i]);
      members[i] = PartyGetMember(i);
      members[i]->SetForm(0, &forms[i]);
      members[i]->SelectForm(0);
    }
    // A place of its own for the leader, so that the partner standing at x 50 after a switch shows
    // that the position was handed over.
    forms[0].SetPosition(Vec4(50, 0, 70, 0));
    slot = PartyEditSlot(0);
    // The slot's active and standby pointers and the party's active entries are separate records
    // of the same members. Both are filled here, and the switch test checks that both change.
    slot->members[0] = slot->active = members[0];
    slot->members[1] = slot->standby = members[1];
    slot->memberCount = 2;
    PartySetActiveEntry(0, members[0]);
    PartySetActiveEntry(1, members[1]);
    g_cues.clear();
    SetPositionalSoundObserver([](SoundCueId id, std::int32_t, const Vec3*, bool) { g_cues.push_back(id); });
    hud_ = GetPartyHudHooks();
    // Copies the installed hooks and replaces just one, so the others keep working. The untouched
    // set stays in hud_ for TearDown to put back.
    PartyHudHooks hooks = hud_;
    g_supportTypes[0] = g_supportTypes[1] = 0;
    // The mask keeps the index inside the two-element array whatever number is passed.
    hooks.supportCharaType = [](int i) { return g_supportTypes[i & 1]; };
    SetPartyHudHooks(hooks);
  }
  void TearDown() override {
    SetPartyHudHooks(hud_);
    SetPositionalSoundObserver(nullptr);
    // The voices are declared after the forms and so are destroyed first. Detaching them here
    // keeps a form from holding a pointer to a dead voice while it is torn down.
    for (TestPlayable& f : forms) f.SetVoicePlayer(nullptr);
    PartyReset();
    PartyRelease();
    GameDataTest::TearDown();
  }
  // Runs the slot's switch part of the frame until the switch ends; the
  // number of steps.
  int RunSwitch(float step) {
    // A refused request leaves switching at 0, so the loop is skipped and the result is 0. The
    // limit of 200 turns a switch that never ends into a wrong count instead of a hang.
    int frames = 0;
    PartySlotCheckSwitch(*slot);
    while (slot->switching && frames < 200) {
      PartySlotSwitchStep(*slot, step);
      ++frames;
    }
    return frames;
  }
  TestPlayable forms[2];
  RecordingVoice voices[2];
  PartyMember* members[2] = {};
  PartySlot* slot = nullptr;
  PartyHudHooks hud_;
};

TEST_F(PartnerSwitch, TwoSwitchesBringTheFirstMemberBack) {
  // A value far from zero, so that the clock reading 0 after the switch can only come from the
  // switch itself.
  forms[1].SetClock(500.0f);
  forms[0].RequestSwitch();
  // The count includes the step taken at clock 0: steps of 1 see clocks 0 to 52, which makes 53.
  EXPECT_EQ(RunSwitch(1.0f), 53) << "the step at clock 52 ends it";
  EXPECT_EQ(voices[0].actions, (std::vector<RecordingVoice::Line>{{14, 21}}));
  EXPECT_EQ(slot->activeIndex, 1);
  EXPECT_EQ(slot->active, members[1]);
  EXPECT_EQ(slot->standby, members[0]);
  EXPECT_EQ(PartyActiveMemberEntry(0), members[1]);
  EXPECT_EQ(PartyActiveCharacterEntry(1), &forms[0]);
  EXPECT_FLOAT_EQ(forms[1].GetPosition()->x, 50.0f) << "the partner takes the place";
  EXPECT_FLOAT_EQ(forms[1].GetSpawnClock(), 0.0f) << "its running clock starts over";
  EXPECT_EQ(PartyCommentCooldown(), kCommentCooldownFrames);
  EXPECT_EQ(g_cues, (std::vector<SoundCueId>{0x300D0})) << "the hand-off sound, once";

  // The request is now raised on the second form, because the check looks at whichever member is
  // active.
  forms[1].RequestSwitch();
  RunSwitch(1.0f);
  EXPECT_EQ(slot->activeIndex, 0);
  EXPECT_EQ(slot->active, members[0]);
  EXPECT_EQ(PartyActiveCharacterEntry(0), &forms[0]);
}

TEST_F(PartnerSwitch, ADownMemberRestsWithItsRespawnCountdown) {
  forms[0].SetDown(true);
  forms[0].RequestSwitch();
  RunSwitch(1.0f);
  EXPECT_TRUE(voices[0].actions.empty()) << "a down member says nothing";
  EXPECT_EQ(slot->standby, members[0]);
  // The limit is set as the down member goes to rest. Elapsed time then grows by the step passed
  // to UpdateStandby, here from 0 to 1.
  EXPECT_FLOAT_EQ(members[0]->GetRespawnLimit(), 5940.0f);
  members[0]->UpdateStandby(1.0f);
  EXPECT_FLOAT_EQ(members[0]->GetRespawnElapsed(), 1.0f) << "the countdown runs while it rests";
}

TEST_F(PartnerSwitch, ALargeStepSwapsOnce) {
  forms[0].RequestSwitch();
  // A step of 20 jumps over clocks in between, so the swap cannot depend on meeting one exact
  // value. Clock 40 does not end the switch and 60 does, and the hand-off must still happen once,
  // not be missed or repeated.
  EXPECT_EQ(RunSwitch(20.0f), 4) << "clocks 0, 20, 40, 60";
  EXPECT_EQ(slot->activeIndex, 1) << "swapped exactly once";
  EXPECT_EQ(g_cues.size(), 1u);
}

TEST_F(PartnerSwitch, RefusalsPlayTheirCueAndClearTheRequest) {
  const struct {
    const char* what;
    int memberCount;
    bool standbyDown;
  } cases[] = {{"one member", 1, false}, {"standby down", 2, true}};
  for (const auto& c : cases) {
    slot->memberCount = c.memberCount;
    forms[1].SetDown(c.standbyDown);
    g_cues.clear();
    // Raised again for each case, since the refusal before it cleared the bit.
    forms[0].RequestSwitch();
    PartySlotCheckSwitch(*slot);
    EXPECT_EQ(slot->switching, 0) << c.what;
    EXPECT_EQ(g_cues, (std::vector<SoundCueId>{0x3000C})) << c.what;
    EXPECT_EQ(forms[0].FindFirstLowModeBit(), -1) << c.what;
    EXPECT_EQ(slot->active, members[0]) << c.what;
  }
  // Online the request is not the party's to answer.
  SetOnlineFlag(true);
  // Both reasons for refusal are removed first, so the missing cue and the missing switch come
  // from the online flag alone.
  slot->memberCount = 2;
  forms[1].SetDown(false);
  g_cues.clear();
  forms[0].RequestSwitch();
  PartySlotCheckSwitch(*slot);
  EXPECT_EQ(slot->switching, 0);
  EXPECT_TRUE(g_cues.empty());
  SetOnlineFlag(false);
}

// The partner's comments: one watch per frame, then the tick.
TEST_F(PartnerSwitch, CommentsOnComboAndHitPoints) {
  const struct {
    std::int32_t combo;
    float ratio;
    std::vector<int> kinds;  // the standby member's lines of the frame
  } frames[] = {{99, 1.0f, {}},   {100, 1.0f, {5}}, {150, 1.0f, {}}, {210, 1.0f, {5}}, {210, 0.6f, {}},
                {210, 0.2f, {4}}, {210, 0.1f, {}},  {0, 0.1f, {}},   {0, 0.4f, {}},    {0, 0.2f, {4}}};
  for (const auto& f : frames) {
    voices[1].named.clear();
    PartyWatchLocal(f.combo, f.ratio);
    PartyCommentTick();
    std::vector<int> kinds;
    for (const auto& line : voices[1].named) {
      kinds.push_back(line.kind);
      EXPECT_EQ(line.priority, 20);
    }
    EXPECT_EQ(kinds, f.kinds) << "combo " << f.combo << " ratio " << f.ratio;
  }
}

TEST_F(PartnerSwitch, NoCommentsForTwentyFramesAfterASwitchAndPendingHitsDropped) {
  // Gives the watch a first frame at combo 0 and full hit points to compare with.
  PartyWatchLocal(0, 1.0f);
  PartyCommentTick();
  PartySetCommentCooldown();
  for (int i = 0; i < kCommentCooldownFrames; ++i) {
    PartyRequestVoice();
    // Each frame enters a new hundred and also has a hit pending, so without the cooldown every
    // one of them would have something to say.
    PartyWatchLocal((i + 1) * 100, 1.0f);
    PartyCommentTick();
  }
  EXPECT_TRUE(voices[1].named.empty());
  EXPECT_EQ(PartyCurrentWatch().hitFlag, 0);
  PartyWatchLocal(2500, 1.0f);
  PartyCommentTick();
  EXPECT_EQ(voices[1].named, (std::vector<RecordingVoice::Line>{{5, 20}})) << "comments again";
  // A stage menu keeps the partner quiet and ignores hit requests.
  voices[1].named.clear();
  PartySetVoiceQuiet();
  PartyRequestVoice();
  EXPECT_EQ(PartyCurrentWatch().hitFlag, 0);
  PartyWatchLocal(2600, 1.0f);
  PartyCommentTick();
  EXPECT_TRUE(voices[1].named.empty());
  PartyClearVoiceQuiet();
}

// The partner's line on a hit waits for the quest's first second (its line
// on the combo's new hundred does not); no one comments while the leader is
// down or the partner is in a paired special.
TEST_F(PartnerSwitch, HitCommentsAfterTheFirstSecondAndNoneWhenTheyCannotSpeak) {
  SetCalendarClock(Now);
  const struct {
    const char* what;
    int seconds;
    bool leaderDown;
    int partnerState;
    std::vector<int> kinds;
  } cases[] = {{"in the first second", 0, false, 0, {5}},
               {"after a second", 1, false, 0, {3, 5}},
               {"the leader down", 1, true, 0, {}},
               {"the partner in a paired special", 1, false, 8, {}}};
  for (const auto& c : cases) {
    g_now = 1000;
    // The timer starts at 1000, then the clock moves by the case's seconds, and the tick takes up
    // the difference. Moving the clock before the start would leave no elapsed time.
    ResetQuestTimer();
    StartQuestTimer();
    g_now += c.seconds;
    TickQuestTimer(false);
    PartyResetVoiceState();
    forms[0].SetDown(c.leaderDown);
    forms[1].SetStateGroup(c.partnerState);
    // A first frame at 90 makes the later 100 a new hundred. Its lines are cleared, so only the
    // second frame is judged.
    PartyWatchLocal(90, 1.0f);
    PartyCommentTick();
    voices[1].named.clear();
    PartyRequestVoice();
    PartyWatchLocal(100, 1.0f);
    PartyCommentTick();
    std::vector<int> kinds;
    for (const auto& line : voices[1].named) kinds.push_back(line.kind);
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, c.kinds) << c.what;
    if (!c.leaderDown && c.partnerState == 0) {
      // With 0 seconds elapsed the flag is cleared too, so an early hit is lost and not spoken
      // once the first second is over.
      EXPECT_EQ(PartyCurrentWatch().hitFlag, 0) << c.what << ": dropped";
    }
  }
  forms[0].SetDown(false);
  forms[1].SetStateGroup(0);
  ResetQuestTimer();
  SetCalendarClock(nullptr);
}

TEST_F(PartnerSwitch, HitEventsBecomeTheLocalCharactersNamedLines) {
  const struct {
    int kind;
    const char* enemy;
    int line;
  } cases[] = {{2, "en36_00", 1}, {2, "en43_00", 2}, {2, "en01_00", 0}, {5, "en36_00", 0}};
  for (const auto& c : cases) {
    voices[0].named.clear();
    PartyRequestHitVoice(c.kind, NameHash(c.enemy));
    PartyRequestHitVoice(2, NameHash("en36_00"));  // a pending event is not replaced
    PartyCommentTick();
    EXPECT_EQ(voices[0].named, (std::vector<RecordingVoice::Line>{{c.line, 98}})) << c.enemy;
  }
}

TEST_F(PartnerSwitch, IdleLinesFromTheCandidates) {
  // One member, no support characters: always the active member.
  PartySetActiveEntry(1, nullptr);
  SetPartyCount(1);
  for (std::uint32_t seed : {1u, 7u, 12345u}) {
    GetRandomGen().Seed(seed);
    voices[0].named.clear();
    // After 900 advances the next tick speaks the idle line and sets the timer back to 0, so each
    // round has to count up again in full.
    for (int i = 0; i < 900; ++i) AdvanceIdleVoiceTimer();
    PartyCommentTick();
    EXPECT_EQ(voices[0].named, (std::vector<RecordingVoice::Line>{{6, 20}})) << seed;
    EXPECT_EQ(GetIdleVoiceTimer(), 0);
  }
  // Two members: the generator picks between them.
  PartySetActiveEntry(1, members[1]);
  SetPartyCount(2);
  int heard[2] = {};
  for (std::uint32_t k = 1; k < 40; ++k) {
    // The product wraps modulo 2^32, which is defined for unsigned values, and spreads the small k
    // over the whole seed range.
    const std::uint32_t seed = k * 0x9E3779B9u;
    GetRandomGen().Seed(seed);
    // The draw is made on a copy, so the real generator is still at its first number when the tick
    // uses it. This ties the test to the tick choosing the speaker with its first draw from 0 to
    // 1; another draw before it would break the expectation.
    RandomGen copy = GetRandomGen();
    const int expected = copy.RangeI(0, 1);
    voices[0].named.clear();
    voices[1].named.clear();
    for (int i = 0; i < 900; ++i) AdvanceIdleVoiceTimer();
    PartyWatchLocal(0, 1.0f);
    PartyCommentTick();
    EXPECT_EQ(voices[expected].named.size(), 1u) << seed;
    EXPECT_TRUE(voices[1 - expected].named.empty()) << seed;
    ++heard[expected];
  }
  // Makes sure the seeds chose each member at least once, so neither branch goes untested.
  EXPECT_GT(heard[0], 0);
  EXPECT_GT(heard[1], 0);
  SetPartyCount(0);
}

TEST_F(PartnerSwitch, GameModeOneCuesOnLowHitPoints) {
  const struct {
    int mode;
    bool flag;
    std::vector<SoundCueId> cues;
  } cases[] = {{1, true, {0x30018, 0x30009}}, {1, false, {0x30018, 0x3000F}}, {0, true, {}}, {4, false, {}}};
  for (const auto& c : cases) {
    SetGameMode(c.mode);
    g_cues.clear();
    PartyModeOneHook2(c.flag);
    EXPECT_EQ(g_cues, c.cues) << "mode " << c.mode << " flag " << c.flag;
  }
  SetGameMode(0);
}

TEST_F(PartnerSwitch, SlotServicesAndTheComboRecord) {
  EXPECT_EQ(PartySlotGetActiveMember(0), members[0]);
  EXPECT_EQ(PartySlotGetActiveCharacter(0), &forms[0]);
  EXPECT_EQ(PartySlotGetActiveCharacter(4), nullptr);
  EXPECT_FALSE(PartySlotIsWiped(0));
  // A slot counts as wiped only when its standby member is down as well as the active one, so the
  // members go down one at a time.
  forms[0].SetDown(true);
  EXPECT_FALSE(PartySlotIsWiped(0)) << "the standby member stands";
  forms[1].SetDown(true);
  EXPECT_TRUE(PartySlotIsWiped(0));
  PartySlotDeactivate(0);
  EXPECT_FALSE(PartySlotIsActive(0));
  EXPECT_EQ(PartySlotGetActiveCharacter(0), nullptr);
  EXPECT_TRUE(PartySlotIsWiped(0));

  CAtkCtrl& from = forms[0].GetAtkCtrl();
  from.SetComboCount(37);
  from.SetComboTimer(12.5f);
  from.SetComboDamage(4567.0f);
  from.SetComboHeld(true);
  forms[0].SetClock(321.0f);
  // Count, timer, damage and the held state all pass to the new character; the held state appears
  // as paused in the record.
  forms[1].TakeOverFrom(forms[0]);
  const ComboHandOverRecord r = TakeComboRecord(forms[1].GetAtkCtrl());
  EXPECT_EQ(r.count, 37u);
  EXPECT_FLOAT_EQ(r.timer, 12.5f);
  EXPECT_FLOAT_EQ(r.damage, 4567.0f);
  EXPECT_TRUE(r.paused);
  EXPECT_FLOAT_EQ(forms[1].GetSpawnClock(), 321.0f) << "the running clock is handed over";
  // Read after the record was taken, so taking it leaves the damage with the character. A null
  // character gives 0.
  EXPECT_FLOAT_EQ(CharaGetComboDamage(&forms[1]), 4567.0f);
  EXPECT_EQ(CharaGetComboDamage(nullptr), 0.0f);
}

TEST_F(PartnerSwitch, GameVariables) {
  InstallVars("int32 1 FlagA 0\nint32 1 FlagB 0\n");
  EXPECT_FALSE(IsGameVarSet("FlagA"));
  // FlagA starts at 0 and reads as not set; the value 3 counts as set and as true. FlagB is left
  // at 0 for contrast, and a null name reads as not set.
  PartySetGameVarTo3("FlagA");
  EXPECT_EQ(GetGameVar("FlagA"), 3);
  EXPECT_TRUE(IsGameVarSet("FlagA"));
  EXPECT_TRUE(PartyGameVarTrue("FlagA"));
  EXPECT_FALSE(PartyGameVarTrue("FlagB"));
  EXPECT_FALSE(IsGameVarSet(nullptr));
}

// The HUD records from a party the game data built (no resources loaded).
class PartyHud : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    SetOnlineFlag(false);
    // The party count and slots are chosen before the roster is built from them. Build, bind,
    // create and start then follow in that order, which the online test repeats.
    SetPartyCount(2);
    SetPartySlot(0, 0, 0);
    SetPartySlot(1, 1, 0);
    PartyReset();
    PartyBuildRoster();
    PartyBindResources();
    PartyCreate();
    PartyStart();
  }
  void TearDown() override {
    PartyRelease();
    ResetPlayState();
    GameDataTest::TearDown();
  }
};

TEST_F(PartyHud, PlayerRecordsActiveIndexAndTheComboAchievements) {
  CStoryPlayable* leader = GetLocalStoryPlayer();
  ASSERT_NE(leader, nullptr);
  leader->SetPosition(Vec4(11, 0, 22, 0));
  PartyFeedHud();
  // Held by reference, so each later PartyFeedHud call shows through it without fetching the feed
  // again.
  const PartyHudFeed& feed = GetPartyHudFeed();
  EXPECT_EQ(feed.players[0].nameKey, leader->GetCharaHash());
  EXPECT_EQ(feed.players[1].nameKey, PartyGetSlot(0)->standby->GetCharacter()->GetCharaHash());
  EXPECT_EQ(feed.players[0].gauges.specialGaugeMax, 100);
  // Both sides are pointers, so this checks that the record points at the leader's own position
  // and not at a copy of it. The map position below is a value.
  EXPECT_EQ(feed.players[0].position, leader->GetPosition());
  EXPECT_EQ(feed.activeIndex, 0);
  EXPECT_EQ(feed.localSlot, 0);
  EXPECT_FLOAT_EQ(feed.mapLocal.x, 11.0f);

  MemoryAchievementTable::exists = true;
  const struct {
    std::uint32_t combo;
    bool a35, a6;
  } frames[] = {{999, false, false},  {1000, true, false}, {1001, false, false},
                {4999, false, false}, {5000, false, true}, {5001, false, false}};
  for (const auto& f : frames) {
    // Cleared before every feed, so an unlock cannot carry over: achievement 35 is seen at 1000
    // and not again at 1001. At 5000 only achievement 6 unlocks, though the count is also past
    // 1000.
    MemoryAchievementTable::Reset();
    MemoryAchievementTable::exists = true;
    leader->GetAtkCtrl().SetComboCount(f.combo);
    PartyFeedHud();
    EXPECT_EQ(feed.hitCount, static_cast<std::int32_t>(f.combo));
    EXPECT_EQ(IsAchievementUnlocked(35), f.a35) << f.combo;
    EXPECT_EQ(IsAchievementUnlocked(6), f.a6) << f.combo;
  }
}

TEST_F(PartyHud, OnlineMemberRecords) {
  // The fixture has already built an offline party. It is released before the online flag changes,
  // and the party is then built anew under the online settings.
  PartyRelease();
  SetOnlineFlag(true);
  SetRoomSetups({0, 2});
  SetLocalPartySlot(0);
  PartyReset();
  PartyBuildRoster();
  PartyBindResources();
  PartyCreate();
  PartyStart();
  PartyFeedHud();
  const PartyHudFeed& feed = GetPartyHudFeed();
  ASSERT_TRUE(PartySlotIsActive(2));
  for (int i = 0; i < 4; ++i) {
    CCharacter* c = PartySlotGetCast(i);
    // A slot without a character must give an empty record, with key 0 and a null position, so all
    // four records are checked and not just the occupied ones.
    EXPECT_EQ(feed.members[i].nameKey, c ? c->GetCharaHash() : 0u) << i;
    EXPECT_EQ(feed.members[i].isLocal, i == 0 ? 1 : 0) << i;
    EXPECT_EQ(feed.members[i].position, c ? c->GetPosition() : nullptr) << i;
  }
  // Online the panel shows the local player alone, from its own record.
  ASSERT_NE(PartySlotGetCast(0), nullptr);
  EXPECT_EQ(feed.players[0].nameKey, PartySlotGetCast(0)->GetCharaHash()) << "online the local player's record";
  EXPECT_EQ(feed.players[1].nameKey, 0u) << "online no standby record";
  SetOnlineFlag(false);
}

}  // namespace
