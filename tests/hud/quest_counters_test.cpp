/*
 * Checks the counters that carry quest figures from the characters and the party to the HUD: gauge
 * records, charge, status icons, hit count, captions and notices. Writers go through setters,
 * party functions or combat hooks, and the getters read the same shared state back. That state
 * outlives a single test, so the fixture resets it first. Achievements and the chat window are
 * replaced by small hooks, which lets the tests observe what reaches them.
 */
#include "hud/quest_counters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chara/combat_words.h"
#include "chara/party/party_hooks.h"
#include "gamedata/achievements.h"
#include "gamedata/system_record.h"
#include "hud/action_hud.h"
#include "hud/field_map.h"

namespace {

// Stands in for the achievement table. The flags are static so that the lambdas, which capture
// nothing, can reach them; they therefore carry over between tests until Reset clears them.
struct Unlocks {
  static inline bool unlocked[kAchievementCount] = {};
  static void Reset() {
    for (bool& u : unlocked) u = false;
  }
  static AchievementTableHooks Hooks() {
    AchievementTableHooks h;
    h.create = [] {};
    h.ready = [] { return true; };
    h.is_unlocked = [](int n) { return unlocked[n]; };
    h.unlock = [](int n) { unlocked[n] = true; };
    return h;
  }
};

class QuestCountersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the replacement, so TearDown can put the earlier table back for tests that run
    // later in the same program.
    saved_ = GetAchievementTableHooks();
    SetAchievementTableHooks(Unlocks::Hooks());
    Unlocks::Reset();
    ResetQuestCounters();
    SetQuestHitCount(0);
    SetShowChatText(1);
  }
  void TearDown() override {
    SetAchievementTableHooks(saved_);
    SetActVoiceChatHooks(ActVoiceChatHooks{});
  }
  AchievementTableHooks saved_;
};

TEST_F(QuestCountersTest, ResetKeepsTheLocalSlotAndTheBlinkFlags) {
  HudGaugeRecord r;
  r.hp = 50;
  r.maxHp = 100;
  SetPlayerGaugeRecord(1, r);
  SetMemberGaugeRecord(3, r);
  SetLocalGaugeSlot(2);
  SetTargetedMark(2, true);
  SetStatusIcon(4, true);
  SetChargeValue(true, 55);
  SetQuestComboDamage(900);
  // Icon 4 was set blinking. After the reset it is inactive yet still reads as blinking, so the
  // blink flag means something only while the icon is active.
  ResetQuestCounters();
  EXPECT_EQ(GetPlayerGaugeRecord(1).hp, 0);
  EXPECT_EQ(GetMemberGaugeRecord(3).maxHp, 0);
  EXPECT_FALSE(IsTargetedMark(2));
  EXPECT_EQ(GetChargeValue(), 0);
  EXPECT_EQ(GetQuestComboDamage(), 0);
  EXPECT_EQ(GetLocalGaugeSlot(), 2);
  EXPECT_FALSE(GetStatusIcon(4).active);
  EXPECT_TRUE(GetStatusIcon(4).blink);
  // The next report decides the blink again.
  SetStatusIcon(4, false);
  EXPECT_TRUE(GetStatusIcon(4).active);
  EXPECT_FALSE(GetStatusIcon(4).blink);
}

TEST_F(QuestCountersTest, TheCharactersChargeAndBuffIconsReachTheCounters) {
  const CharaCombatHooks& chara = GetCharaCombatHooks();
  ASSERT_TRUE(chara.setChargeValue && chara.clearBuffIcons && chara.showBuffIcon);
  chara.setChargeValue(1, 42);
  EXPECT_EQ(GetChargeValue(), 42);
  chara.setChargeValue(0, 42);
  EXPECT_EQ(GetChargeValue(), 0) << "a charge reported off shows none";
  chara.clearBuffIcons();
  // The second argument becomes the blink flag: icon 0 shows steadily and icon 3 blinks.
  // kHudStatusIcons is the first index past the end and changes no icon.
  chara.showBuffIcon(0, 0);
  chara.showBuffIcon(3, 1);
  chara.showBuffIcon(kHudStatusIcons, 1);
  for (int i = 0; i < kHudStatusIcons; ++i) {
    EXPECT_EQ(GetStatusIcon(i).active, i == 0 || i == 3) << i;
    if (i == 0 || i == 3) {
      EXPECT_EQ(GetStatusIcon(i).blink, i == 3) << i;
    }
  }
  // The next report starts from no icons.
  chara.clearBuffIcons();
  for (int i = 0; i < kHudStatusIcons; ++i) EXPECT_FALSE(GetStatusIcon(i).active) << i;
}

TEST_F(QuestCountersTest, ThePartysReportLandsInTheSlotsTheModulesRead) {
  const Vec4 place(10, 0, 20, 1);
  PartyHudMemberRecord member;
  // Three pairs of value and maximum, in the order health, skill, special.
  member.gauges = {300, 600, 40, 100, 70, 100};
  member.position = &place;
  member.nameKey = 0x1234;
  member.respawnSeconds = 12;
  member.isLocal = 0;
  member.hudSlotByte = 1;
  HudSetMember(2, member);
  const HudGaugeRecord& m = GetMemberGaugeRecord(2);
  EXPECT_EQ(m.hp, 300);
  EXPECT_EQ(m.maxHp, 600);
  EXPECT_EQ(m.corner, 40) << "the skill gauge is the corner gauge";
  EXPECT_EQ(m.cornerMax, 100);
  EXPECT_EQ(m.special, 70);
  EXPECT_EQ(m.specialMax, 100);
  // The record holds the caller's address, not a copy of the vector, so the vector must outlive
  // the reads made through it.
  EXPECT_EQ(m.position, &place);
  EXPECT_EQ(m.nameKey, 0x1234u);
  EXPECT_EQ(m.downWait, 12);
  EXPECT_FALSE(m.isLocal);
  EXPECT_TRUE(m.targeted);

  PartyHudPlayerRecord player;
  player.gauges = {500, 800, 100, 100, 20, 100};
  player.transformActive = 1;
  player.nameKey = 0x5678;
  HudSetPlayer(1, player);
  EXPECT_EQ(GetPlayerGaugeRecord(1).maxHp, 800);
  EXPECT_TRUE(GetPlayerGaugeRecord(1).flag0) << "the member's transformation";
  EXPECT_EQ(GetPlayerGaugeRecord(1).nameKey, 0x5678u);

  HudSetEnemyView(3, 1);
  EXPECT_TRUE(IsTargetedMark(3));
  EXPECT_EQ(HudSlotByte(3), 1);
  HudSetEnemyView(3, 0);
  EXPECT_EQ(HudSlotByte(3), 0);
  HudSetLocalSlot(2);
  EXPECT_EQ(GetLocalGaugeSlot(), 2);
  HudSetHitCount(57);
  EXPECT_EQ(GetQuestHitCount(), 57);
  EXPECT_EQ(HudGetHitCount(), 57) << "the party reads the HUD's count back";
  // The fraction is cut off, not rounded.
  HudSetComboDamage(1234.9f);
  EXPECT_EQ(GetQuestComboDamage(), 1234);
  HudSetTargetDone(5);
  EXPECT_EQ(GetQuestTargetDone(), 5);
  EXPECT_EQ(HudSupportCharaType(1), GetSupportCharaType(1));

  // Emptied first so that the arrow count below starts from zero. The local player's position
  // becomes the map reference and adds no arrow, which leaves a count of one.
  ResetHudMarkers();
  HudSetMapPlayer(1, place, 0.5f);
  HudSetMapLocal(Vec4(-3, 0, 4, 1), 0.0f);
  ASSERT_EQ(GetPartyMapArrowCount(), 1);
  EXPECT_EQ(GetPartyMapArrow(0).kind, 1);
  EXPECT_FLOAT_EQ(GetPartyMapArrow(0).z, 20.0f);
  EXPECT_FLOAT_EQ(GetPartyMapArrow(0).direction, 0.5f);
  Vec4 reference;
  GetMapReference(&reference);
  EXPECT_FLOAT_EQ(reference.x, -3.0f);
  ResetHudMarkers();
  ResetQuestCounters();
}

TEST_F(QuestCountersTest, ClearingAPlayerRecordKeepsItsNameAndPosition) {
  const Vec4 where(1, 2, 3, 1);
  // Every field gets a value other than its cleared one, so a field that is kept can be told from
  // one that is reset.
  HudGaugeRecord r{10, 20, 30, 100, 40, 100, &where, 0x1234, 7, true, true, true};
  SetPlayerGaugeRecord(0, r);
  ClearPlayerGaugeRecords();
  const HudGaugeRecord& c = GetPlayerGaugeRecord(0);
  EXPECT_EQ(c.hp + c.maxHp + c.corner + c.cornerMax + c.special + c.specialMax + c.downWait, 0);
  EXPECT_FALSE(c.flag0);
  EXPECT_EQ(c.nameKey, 0x1234u);
  EXPECT_EQ(c.position, &where);
  EXPECT_TRUE(c.isLocal);
  EXPECT_TRUE(c.targeted);
}

TEST_F(QuestCountersTest, IndexesOutsideTheSlotsAreIgnored) {
  HudGaugeRecord r;
  r.hp = 9;
  // There are two player slots, four member slots and marks, and five status icons; the lists hold
  // indexes outside those ranges.
  for (int i : {-1, 2, 100}) SetPlayerGaugeRecord(i, r);
  for (int i : {-1, 4}) {
    SetMemberGaugeRecord(i, r);
    SetTargetedMark(i, true);
    EXPECT_FALSE(IsTargetedMark(i));
  }
  for (int i : {-1, 5}) {
    SetStatusIcon(i, true);
    EXPECT_FALSE(GetStatusIcon(i).active);
  }
  EXPECT_EQ(GetPlayerGaugeRecord(2).hp, 0);
  EXPECT_EQ(GetMemberGaugeRecord(-1).hp, 0);
  EXPECT_EQ(GetPlayerGaugeRecord(0).hp, 0);
  EXPECT_EQ(GetPlayerGaugeRecord(1).hp, 0);
}

TEST_F(QuestCountersTest, ChargeIsZeroWithAFalseFlag) {
  SetChargeValue(false, 80);
  EXPECT_EQ(GetChargeValue(), 0);
  SetChargeValue(true, 80);
  EXPECT_EQ(GetChargeValue(), 80);
}

TEST_F(QuestCountersTest, HitCountAchievementsUnlockWhenTheCountCrossesTheirMarks) {
  struct Case {
    int from, to;
    bool a35, a6;
  };
  // An achievement unlocks when the old count is below its mark and the new one is at or above it.
  // The marks are 1000 for number 35 and 5000 for number 6. So 999 to 1000 unlocks 35, 1000 to
  // 1200 unlocks nothing, and 0 to 6000 crosses both marks in one report.
  const Case cases[] = {
      {0, 999, false, false}, {999, 1000, true, false},   {1000, 1200, false, false}, {4999, 5000, false, true},
      {0, 6000, true, true},  {5000, 9999, false, false}, {1500, 900, false, false},  {5200, 5100, false, false},
  };
  for (const Case& c : cases) {
    Unlocks::Reset();
    // Sets the starting count without the achievement check; otherwise the cases that start at
    // 5000 or above would find number 6 unlocked.
    SetQuestHitCount(c.from);
    ReportQuestHitCount(c.to);
    EXPECT_EQ(GetQuestHitCount(), c.to);
    EXPECT_EQ(Unlocks::unlocked[35], c.a35) << c.from << " -> " << c.to;
    EXPECT_EQ(Unlocks::unlocked[6], c.a6) << c.from << " -> " << c.to;
  }
}

TEST(ActVoiceKeys, KindsTwentyTwoTwentyThreeAndTwentySevenUseKindMinusFourteen) {
  struct Case {
    int kind;
    bool partner;
    const char* key;
  };
  // The number is the kind padded to two digits, except for the three kinds moved down by 14: 22
  // gives 08 and 27 gives 13, while 21 stays 21. A partner's line has P_ before the number.
  const Case cases[] = {{22, false, "ACT_VOICE_08"}, {23, false, "ACT_VOICE_09"}, {27, false, "ACT_VOICE_13"},
                        {5, false, "ACT_VOICE_05"},  {21, false, "ACT_VOICE_21"}, {22, true, "ACT_VOICE_P_08"},
                        {0, true, "ACT_VOICE_P_00"}};
  for (const Case& c : cases) {
    char key[32];
    FormatActVoiceKey(key, sizeof key, c.kind, c.partner);
    EXPECT_STREQ(key, c.key) << c.kind;
  }
}

TEST_F(QuestCountersTest, TheChatWindowReceivesTheVoiceKindUnchanged) {
  static int gotKind = -1;
  static const void* gotSpeaker = nullptr;
  ActVoiceChatHooks h;
  h.showPlain = [](const void* speaker, const char*, int kind) {
    gotSpeaker = speaker;
    gotKind = kind;
  };
  SetActVoiceChatHooks(h);
  const int speaker = 0;
  PostActVoiceLine(0, &speaker, 22);
  // 22 arrives as 22, not as the 8 of the voice key: the shift belongs to the key alone.
  EXPECT_EQ(gotKind, 22);
  EXPECT_EQ(gotSpeaker, &speaker);
  PostPartnerVoiceLine(1, nullptr, 27);
  EXPECT_EQ(gotKind, 27);
}

TEST_F(QuestCountersTest, CaptionFollowsTheTextOptionAndIgnoresNull) {
  ShowVoiceCaption("first", 150.0f);
  EXPECT_STREQ(GetVoiceCaption(), "first");
  EXPECT_FLOAT_EQ(GetVoiceCaptionTime(), 150.0f);
  SetShowChatText(0);
  ShowVoiceCaption("second", 20.0f);
  EXPECT_STREQ(GetVoiceCaption(), "first");
  EXPECT_FLOAT_EQ(GetVoiceCaptionTime(), 150.0f);
  SetShowChatText(1);
  ShowVoiceCaption(nullptr, 20.0f);
  EXPECT_STREQ(GetVoiceCaption(), "first");
}

TEST_F(QuestCountersTest, LongCaptionsAreCutAtACharacterBoundaryWithTheirTerminator) {
  // 510 single bytes then a two-byte character: it would end at byte 512,
  // past the room for the terminator, so it is left out whole.
  std::string text(510, 'a');
  text += "\x82\xa0";
  text += "tail";
  ShowVoiceCaption(text.c_str(), 10.0f);
  EXPECT_EQ(std::strlen(GetVoiceCaption()), 510u);
  // 509 bytes then the character: it fits (bytes 509-510), the rest does not.
  std::string fits(509, 'b');
  // The x after 0xa0 is no hexadecimal digit, so it ends the escape and begins the plain text.
  fits += "\x82\xa0xyz";
  ShowVoiceCaption(fits.c_str(), 10.0f);
  EXPECT_EQ(std::strlen(GetVoiceCaption()), 511u);
  EXPECT_EQ(static_cast<unsigned char>(GetVoiceCaption()[510]), 0xa0);
  // A text that fits is copied whole.
  ShowVoiceCaption("short", 10.0f);
  EXPECT_STREQ(GetVoiceCaption(), "short");
}

TEST_F(QuestCountersTest, TheQuestNoticeHoldsFor240FramesOfSteps) {
  EXPECT_EQ(GetHudNoticeId(), -1);
  ShowHudQuestNotice();
  EXPECT_EQ(GetHudNoticeId(), 12);
  // 79 steps of 3 use up 237 of the 240 frames; the 80th brings the rest to zero and clears the
  // notice.
  for (int i = 0; i < 79; ++i) TickHudNotice(3.0f);
  EXPECT_EQ(GetHudNoticeId(), 12) << "three frames short of its end";
  EXPECT_FLOAT_EQ(GetHudNoticeFrames(), 3.0f);
  TickHudNotice(3.0f);
  EXPECT_EQ(GetHudNoticeId(), -1);
  // A second notice starts over; the quest's reset takes it away.
  ShowHudQuestNotice();
  // Leaves 140 frames, so the 240 read below shows a restart, neither the old time nor a sum of
  // 380.
  TickHudNotice(100.0f);
  ShowHudQuestNotice();
  EXPECT_FLOAT_EQ(GetHudNoticeFrames(), 240.0f);
  ResetQuestCounters();
  EXPECT_EQ(GetHudNoticeId(), -1);
}

}  // namespace
