// The party: roster, members and brains built from the save data or the
// room, placement, the camera target, per-frame defeats and the write-back;
// its members' resting, respawn and form change; the story player's combo
// record, voices and defeat count.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "chara/brain/brain.h"
#include "chara/character.h"
#include "chara/party/party.h"
#include "chara/party/party_accessors.h"
#include "chara/party/party_member.h"
#include "chara/party/party_objects.h"
#include "chara/party/party_voices.h"
#include "chara/party/player_net_state.h"
#include "chara/party/story_playable.h"
#include "core/timer.h"
#include "gamedata/chara_params.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/gamedata_fixture.h"
#include "gamedata/net_member_queries.h"
#include "gamedata/play_state.h"
#include "sound/action_voice.h"
#include "sound/sound_layer.h"
#include "graphics/camera/camera_manager.h"
#include "lib/database_writer.h"
#include "stage/quest_state.h"
#include "support/online_party.h"

namespace {

constexpr float kPi = 3.14159265f;

// A story player whose hit points, down word, combo and hit record the test
// sets directly.
class TestPlayable : public CStoryPlayable {
 public:
  void SetMaximum(float hp) { maxHitPoints_ = hp; }
  void SetDown(bool down) { own_.despawned = down ? 1 : 0; }
  void SetCombo(std::uint32_t n) { GetAtkCtrl().SetComboCount(n); }
  void RequestFormChange() { work_.modeBits |= 1u; }
};

// A voice player that keeps what it was asked to play.
class RecordingVoice : public CCharaActVoice {
 public:
  std::int32_t PlayAction(int row, const VoiceSource*, int priority, bool) override {
    played.push_back({'a', row, priority, 0});
    return 1;
  }
  std::int32_t PlayVoice(SoundCueId id, const VoiceSource* source, int priority) override {
    played.push_back({'v', id, priority, source->positional});
    return refuse ? -1 : 2;
  }
  std::int32_t PlayVoicePlain(SoundCueId id, const VoiceSource* source, int priority) override {
    played.push_back({'p', id, priority, source->positional});
    return 3;
  }
  std::int32_t PlaySpecial(int row, const VoiceSource*, int priority, const void*, int textKind) override {
    played.push_back({'s', row, priority, textKind});
    return 4;
  }
  struct Played {
    char how;
    int row, priority, extra;
  };
  std::vector<Played> played;
  bool refuse = false;
};

std::int32_t Key(const char* s) { return static_cast<std::int32_t>(NameHash(s)); }
std::int32_t FloatBits(float f) {
  std::int32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// The calendar the quest timer and the down stopwatch read.
std::int64_t g_now = 1000;
std::int64_t Now() { return g_now; }

// "n00" in the game database with two levels and point rows, and upgrade
// programs: 1 (+10% hit points until 30 s), 2 (+50% attack until 10 s),
// 3 (no time), 4 (+0 until 30 s again).
class WithCharaParams {
 public:
  WithCharaParams() {
    CharaParamSource n00;
    n00.base = {Key("n00"), 70, 30.0f, 200, 50};
    n00.levels = {{100, 1, 1000, 100, 50, 120, 10}, {300, 2, 1100, 110, 60, 130, 12}};
    n00.points = {{1, 50, 5, 5}, {2, 100, 10, 10}};
    table_ = BuildCharaParamTable({n00});
    BindCharaParamTable(table_.data(), static_cast<int>(table_.size()));
    programs_ = BuildEquipBlock(
        kEquipPrograms,
        {EquipRecord(kEquipPrograms, {1, Key("p1"), 1, 30 << 16, FloatBits(10)}),
         EquipRecord(kEquipPrograms, {2, Key("p2"), 1, 10 << 16, 0, FloatBits(50)}),
         EquipRecord(kEquipPrograms, {3, Key("p3"), 1, 0}), EquipRecord(kEquipPrograms, {4, Key("p4"), 1, 30 << 16})});
    BindEquipTableBlock(kEquipPrograms, programs_.data(), static_cast<int>(programs_.size()));
  }
  ~WithCharaParams() {
    UnbindCharaParamTable();
    BindEquipTable(kEquipPrograms, nullptr, 0);
  }

 private:
  Bytes table_, programs_;
};

class StoryPlayer : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    InstallVars("int32 1 MaxComboCnt 0\n");
    chara.Init();
  }
  TestPlayable chara;
};

TEST_F(StoryPlayer, TheBestComboIsKeptInTheTrackerAndTheProgressVariable) {
  const struct {
    std::uint32_t combo;
    std::int32_t tracker, best;
  } frames[] = {{0, 0, 0}, {1, 0, 0}, {2, 2, 2}, {3, 3, 3}, {3, 3, 3}, {0, 0, 3}, {2, 2, 3}, {5, 5, 5}};
  for (const auto& f : frames) {
    chara.SetCombo(f.combo);
    chara.ApplyPendingDamage();
    EXPECT_EQ(chara.GetComboTracker(), f.tracker) << "combo " << f.combo;
    EXPECT_EQ(GetGameVar("MaxComboCnt"), f.best) << "combo " << f.combo;
  }
  // A larger best from an earlier quest is kept.
  SetGameVar("MaxComboCnt", 40);
  chara.SetCombo(0);
  chara.ApplyPendingDamage();
  chara.SetCombo(7);
  chara.ApplyPendingDamage();
  EXPECT_EQ(GetGameVar("MaxComboCnt"), 40);
  // A refill starts the quest's counters over.
  chara.CreditDefeats(3);
  chara.RefillGauges();
  EXPECT_EQ(chara.GetComboTracker(), 0);
  EXPECT_EQ(chara.GetDefeatCount(), 0);
}

TEST_F(StoryPlayer, PartRecordsStartAtTheirDefaultPlacement) {
  struct Case {
    int record;  // 0-4 the accessories, 5-10 the attachments
    int attachPoint;
    Vec4 position;
  };
  const Case cases[] = {{0, 5, {0, 0, 0, 0}},       {1, 6, {-100, 100, -90, 0}}, {4, 0, {50, 100, -90, 0}},
                        {5, 0, {-75, 150, -90, 0}}, {6, 0, {75, 150, -90, 0}},   {10, 0, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    const DisplayModelRecord& r = c.record < kAccessoryCount ? chara.GetAccessoryRecord(c.record)
                                                             : chara.GetAttachmentRecord(c.record - kAccessoryCount);
    EXPECT_EQ(r.model, nullptr);
    EXPECT_EQ(r.shown, 0);
    EXPECT_EQ(r.attachPoint, c.attachPoint);
    EXPECT_FLOAT_EQ(r.position.x, c.position.x);
    EXPECT_FLOAT_EQ(r.position.y, c.position.y);
    EXPECT_FLOAT_EQ(r.position.z, c.position.z);
  }
  // The first accessory is turned an eighth of a turn about the vertical, as
  // a character's yaw turns: +x goes to (cos, 0, -sin).
  Vec4 x;
  Vec3TransformNormal(x, Vec4(1, 0, 0, 0), chara.GetAccessoryRecord(0).local);
  EXPECT_NEAR(x.x, 0.70710677f, 1e-5f);
  EXPECT_NEAR(x.y, 0.0f, 1e-5f);
  EXPECT_NEAR(x.z, -0.70710677f, 1e-5f);
  // The others stand a quarter turn about x and y.
  for (int i : {1, 2, 3, 4}) {
    EXPECT_FLOAT_EQ(chara.GetAccessoryRecord(i).rotation.x, 1.5707964f);
    EXPECT_FLOAT_EQ(chara.GetAccessoryRecord(i).rotation.y, 1.5707964f);
    EXPECT_FLOAT_EQ(chara.GetAccessoryRecord(i).scale.z, 1.0f);
  }
  // The last four attachments are all zero, so scaled to nothing.
  Vec3TransformNormal(x, Vec4(1, 1, 1, 0), chara.GetAttachmentRecord(5).local);
  EXPECT_FLOAT_EQ(Vec3Length(x), 0.0f);
}

TEST_F(StoryPlayer, VoicePrioritiesLockAndMute) {
  RecordingVoice voice;
  EXPECT_FALSE(chara.PlayVoice(3, 10, 0)) << "no voice player handed in yet";
  chara.SetVoice(&voice);
  const struct {
    int kind, priority;
    bool locked, muted, plays;
    int heard;  // the priority it plays with
  } cases[] = {
      {0, -5, false, false, true, 25}, {0, 60, false, false, true, 25}, {3, -5, false, false, true, 10},
      {3, 40, false, false, true, 40}, {4, 40, true, false, false, 0},  {11, 40, true, false, false, 0},
      {3, 40, true, false, true, 40},  {0, 10, true, false, false, 0},  {17, 10, true, false, false, 0},
      {17, 10, false, true, true, 10}, {3, 10, false, true, false, 0},  {0, 10, false, true, true, 25},
  };
  for (const auto& c : cases) {
    voice.played.clear();
    chara.SetVoiceLockWord(c.locked ? 1 : 0);
    SetActionVoiceMute(c.muted);
    EXPECT_EQ(chara.PlayVoice(c.kind, c.priority, 0), c.plays) << "kind " << c.kind << " priority " << c.priority;
    if (c.plays) {
      ASSERT_EQ(voice.played.size(), 1u);
      EXPECT_EQ(voice.played[0].priority, c.heard) << "kind " << c.kind;
    } else {
      EXPECT_TRUE(voice.played.empty());
    }
  }
  SetActionVoiceMute(false);
  chara.SetVoicePlayer(nullptr);
}

TEST_F(StoryPlayer, DefeatsStopAt9999) {
  chara.CreditDefeats(9990);
  chara.CreditDefeats(20);
  EXPECT_EQ(chara.GetDefeatCount(), 9999);
  chara.CreditDefeats(-5);
  EXPECT_EQ(chara.GetDefeatCount(), 9999) << "nothing is taken away";
}

TEST_F(StoryPlayer, ParametersFromTheFormLevelPointsAndPrograms) {
  WithCharaParams params;
  chara.SetCharaHash(static_cast<std::uint32_t>(Key("n00")));
  FormHalf half{};
  FormLevel level;
  level.level = 2;
  level.experience = 150;
  const std::uint8_t points[4] = {2, 1, 2, 3};
  std::memcpy(level.bytes, points, sizeof points);
  const std::uint8_t programs[12] = {1, 2, 3};
  chara.BuildForm(half, level, programs);
  // Level 2: hit points 1100 + 100 (two points) + 10% (program 1),
  // attack 110 + 5 (one point) + 50% (program 2), defence 60 + 10.
  EXPECT_EQ(chara.GetSkillLevel(), 2);
  EXPECT_EQ(chara.GetExperience(), 150);
  EXPECT_FLOAT_EQ(chara.GetMaxHitPoints(), 1320.0f);
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 1320.0f) << "refilled at the start";
  EXPECT_FLOAT_EQ(chara.GetAttackPower(0), 172.5f);
  EXPECT_FLOAT_EQ(chara.GetDefencePower(), 70.0f);
  EXPECT_FLOAT_EQ(chara.GetMoveSpeed(), 30.0f);
  EXPECT_FLOAT_EQ(chara.GetCriticalRate(), 0.13f);
  EXPECT_FLOAT_EQ(chara.GetStatusThreshold(3), 12.0f);
  EXPECT_EQ(chara.GetRewardValue(), 200);
  // The fourth byte opens chain levels up to 3.
  EXPECT_EQ(chara.GetLevelWord(), 3);
  EXPECT_TRUE(chara.TestChainCondition(17, false));
  EXPECT_FALSE(chara.TestChainCondition(18, false));

  // Ten seconds in, program 2 has run out; the gauges and the hit points
  // carry over.
  chara.SetHitPoints(500.0f);
  chara.SetSkillGauge(40.0f);
  chara.SetSpecialGauge(70.0f);
  chara.ComputeParameters(0, 10.0f);
  EXPECT_FLOAT_EQ(chara.GetAttackPower(0), 115.0f);
  EXPECT_FLOAT_EQ(chara.GetMaxHitPoints(), 1320.0f);
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 500.0f);
  EXPECT_FLOAT_EQ(chara.GetSkillGauge(), 40.0f);
  EXPECT_FLOAT_EQ(chara.GetSpecialGauge(), 70.0f);
  // At 30 s program 1 has run out too: hit points above the new maximum
  // come down to it.
  chara.SetHitPoints(1300.0f);
  chara.ComputeParameters(0, 30.0f);
  EXPECT_FLOAT_EQ(chara.GetMaxHitPoints(), 1200.0f);
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 1200.0f);

  // Kept, or for a key without a character index, the stats stay.
  chara.ComputeParameters(1, 0.0f);
  EXPECT_FLOAT_EQ(chara.GetMaxHitPoints(), 1200.0f);
  chara.SetCharaHash(NameHash("nobody"));
  chara.ComputeParameters(0, 0.0f);
  EXPECT_FLOAT_EQ(chara.GetMaxHitPoints(), 1200.0f);
  EXPECT_EQ(chara.GetSkillLevel(), 2);
}

TEST_F(StoryPlayer, SituationAndNamedLines) {
  RecordingVoice voice;
  EXPECT_FALSE(chara.PlaySituationVoice(7, 30, 0)) << "no voice player yet";
  EXPECT_FALSE(chara.SayNamed(5, 20));
  chara.SetCharaHash(static_cast<std::uint32_t>(Key("n01")));
  chara.SetVoice(&voice);
  EXPECT_TRUE(chara.PlaySituationVoice(7, 30, 0));
  EXPECT_TRUE(chara.PlaySituationVoice(8, 40, 1));
  EXPECT_EQ(chara.GetLastVoiceHandle(), 3);
  voice.refuse = true;
  EXPECT_FALSE(chara.PlaySituationVoice(9, 50, 0)) << "a refused line is no line";
  EXPECT_EQ(chara.GetLastVoiceHandle(), -1);
  SetActionVoiceMute(true);
  EXPECT_FALSE(chara.PlaySituationVoice(9, 50, 0));
  EXPECT_TRUE(chara.SayNamed(5, 20)) << "named lines ignore the mute";
  SetActionVoiceMute(false);
  ASSERT_EQ(voice.played.size(), 4u);
  const RecordingVoice::Played expected[] = {{'v', 7, 30, 0}, {'p', 8, 40, 0}, {'v', 9, 50, 0}, {'s', 5, 20, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(voice.played[i].how, expected[i].how) << i;
    EXPECT_EQ(voice.played[i].row, expected[i].row) << i;
    EXPECT_EQ(voice.played[i].priority, expected[i].priority) << i;
    EXPECT_EQ(voice.played[i].extra, expected[i].extra) << i << ": heard plainly, the named line by its index";
  }
  chara.SetVoicePlayer(nullptr);
}

// Members made of test characters, without a party around them.
class Members : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    SetOnlineFlag(false);
    PartyReset();
    for (TestPlayable& c : forms) {
      c.Init();
      c.SetMaximum(6000.0f);
      c.SetHitPoints(6000.0f);
    }
  }
  void TearDown() override {
    member.Clear(true);
    PartyRelease();
    GameDataTest::TearDown();
  }
  TestPlayable forms[2];
  PartyMember member;
};

TEST_F(Members, ARestingMemberRegainsASixThousandthPerFrame) {
  member.SetForm(0, &forms[0]);
  member.SelectForm(0);
  forms[0].SetHitPoints(3000.0f);
  for (int i = 0; i < 1500; ++i) member.UpdateStandby(1.0f);
  EXPECT_NEAR(forms[0].GetHitPoints(), 4500.0f, 0.05f);
  for (int i = 0; i < 1500; ++i) member.UpdateStandby(1.0f);
  EXPECT_NEAR(forms[0].GetHitPoints(), 6000.0f, 0.05f);
  member.UpdateStandby(1.0f);
  EXPECT_FLOAT_EQ(forms[0].GetHitPoints(), 6000.0f) << "never past the maximum";
}

TEST_F(Members, TheFormWordAndSelection) {
  member.SetForm(0, &forms[0]);
  member.SetForm(1, &forms[1]);
  EXPECT_FALSE(forms[0].IsQueryFlagA());
  EXPECT_TRUE(forms[1].IsQueryFlagA()) << "form 1 is the transformed form";
  EXPECT_TRUE(member.IsDown()) << "no active form yet";
  member.SelectForm(1);
  EXPECT_EQ(member.GetCharacter(), &forms[1]);
  EXPECT_TRUE(member.IsTransformActive());
  EXPECT_FALSE(member.IsDown());
  forms[1].SetDown(true);
  EXPECT_TRUE(member.IsDown());
}

TEST_F(Members, RespawnClocks) {
  member.SetForm(0, &forms[0]);
  member.SelectForm(0);
  member.Place(Vec4(10, 0, 20, 0), Vec4(0, 1, 0, 0));
  forms[0].SetDown(true);
  member.SetRespawnLimit(30.0f);
  // Offline with nobody of the party standing (the slot is empty): the
  // clock does not run.
  for (int i = 0; i < 100; ++i) member.StepClocks(1.0f);
  EXPECT_EQ(member.GetRespawnElapsed(), 0.0f);
  EXPECT_TRUE(member.IsDown());

  // Online, room members 0 (this machine) and 1 present, member 1 standing:
  // the limit becomes 1800 frames every frame, whatever it was.
  NetMemberQueryHooks hooks;
  hooks.is_present = [](int i) { return i == 0 || i == 1; };
  hooks.is_self = [](int i) { return i == 0; };
  SetNetMemberQueryHooks(hooks);
  SetOnlineFlag(true);
  PartyMember* standing = PartyGetMember(1);
  standing->SetForm(0, &forms[1]);
  standing->SelectForm(0);
  ASSERT_FALSE(PartyIsWiped());
  member.SetRespawnLimit(5940.0f);
  for (int i = 0; i < 1799; ++i) member.StepClocks(1.0f);
  EXPECT_TRUE(member.IsDown());
  EXPECT_FLOAT_EQ(member.GetRespawnElapsed(), 1799.0f);
  member.StepClocks(1.0f);
  EXPECT_FALSE(member.IsDown());
  EXPECT_EQ(member.GetRespawnElapsed(), 0.0f);
  EXPECT_FLOAT_EQ(forms[0].GetHitPoints(), 6000.0f);
  EXPECT_EQ(forms[0].GetPosition()->x, 10.0f) << "back at the start";

  // Member 1's record says it is down as well: wiped, the clock stands.
  PlayerNetState downRecord;
  downRecord.down = 1;
  unsigned char wire[kPlayerNetStateBytes];
  EncodePlayerNetState(downRecord, wire);
  PartyStoreRemoteNetState(wire, 1);
  forms[0].SetDown(true);
  EXPECT_TRUE(PartyIsWiped());
  member.StepClocks(1.0f);
  EXPECT_EQ(member.GetRespawnElapsed(), 0.0f);
  standing->Clear(true);
  SetOnlineFlag(false);
  SetNetMemberQueryHooks(NetMemberQueryHooks{});
}

TEST_F(Members, AFormChangeSwapsAtTwelveAndEndsAtFiftyTwo) {
  member.SetForm(0, &forms[0]);
  member.SetForm(1, &forms[1]);
  member.SelectForm(0);
  forms[0].SetHitPoints(2000.0f);
  forms[1].SetHitPoints(1000.0f);
  forms[0].SetSpecialGauge(60.0f);
  MemoryAchievementTable::exists = true;
  forms[0].RequestFormChange();
  member.StepClocks(1.0f);
  ASSERT_TRUE(member.IsChangingForm());
  // Clock 0 on the first step after the start; the swap comes on the step
  // whose clock first passes 12.
  int frame = 0;
  while (member.GetCharacter() == &forms[0] && frame < 100) {
    member.StepClocks(1.0f);
    ++frame;
  }
  EXPECT_EQ(frame, 14) << "steps at clocks 0..12 keep the form, the one at 13 swaps";
  EXPECT_TRUE(member.IsTransformActive());
  EXPECT_FLOAT_EQ(forms[1].GetHitPoints(), 6000.0f) << "the transformed form heals fully";
  EXPECT_FLOAT_EQ(forms[1].GetSpecialGauge(), 60.0f);
  EXPECT_TRUE(IsAchievementUnlocked(30));
  while (member.IsChangingForm() && frame < 100) {
    member.StepClocks(1.0f);
    ++frame;
  }
  EXPECT_EQ(frame, 53) << "the step at clock 52 ends it";

  // Back to the normal form: no healing, no achievement.
  MemoryAchievementTable::Reset();
  MemoryAchievementTable::exists = true;
  forms[0].ClearLowModeBits();
  forms[1].RequestFormChange();
  forms[0].SetHitPoints(2000.0f);
  for (int i = 0; i < 60; ++i) member.StepClocks(1.0f);
  EXPECT_FALSE(member.IsTransformActive());
  EXPECT_FLOAT_EQ(forms[0].GetHitPoints(), 2000.0f);
  EXPECT_FALSE(IsAchievementUnlocked(30));
}

TEST_F(Members, ProgramTimersComeDueOneAtATime) {
  WithCharaParams params;
  SetCalendarClock(Now);
  forms[0].SetCharaHash(static_cast<std::uint32_t>(Key("n00")));
  const std::uint8_t programs[12] = {4, 1, 2, 3, 0, 1};
  forms[0].BuildForm(FormHalf{}, FormLevel{}, programs);
  member.SetForm(0, &forms[0]);
  member.SelectForm(0);
  member.BuildProgramTimers();
  // Times 30, 30, 10, none, none, 30 -> 10 and 30 once each.
  ASSERT_EQ(member.GetProgramTimerCount(0), 2);
  EXPECT_EQ(member.GetProgramTime(0, 0), 10);
  EXPECT_EQ(member.GetProgramTime(0, 1), 30);
  EXPECT_EQ(member.GetProgramTimerCount(1), 0) << "no second form";

  ResetQuestTimer();
  StartQuestTimer();
  const float boosted = forms[0].GetAttackPower(0);
  const struct {
    int seconds;
    int next;
  } steps[] = {{9, 0}, {10, 1}, {10, 1}, {45, 2}, {60, 2}};
  for (const auto& step : steps) {
    g_now = 1000 + step.seconds;
    TickQuestTimer(false);
    member.RunProgramTimers();
    EXPECT_EQ(member.GetProgramTimerNext(0), step.next) << step.seconds << " s";
  }
  EXPECT_LT(forms[0].GetAttackPower(0), boosted) << "the attack program has run out";
  EXPECT_FLOAT_EQ(forms[0].GetHitPoints(), forms[0].GetMaxHitPoints()) << "not refilled past the start";

  member.ClearProgramTimers();
  EXPECT_EQ(member.GetProgramTimerCount(0), 0);
  ResetQuestTimer();
  SetCalendarClock(nullptr);
}

TEST_F(Members, TheDownStopwatchRunsWhileDownAndTheCameraTurnsOnRespawn) {
  SetCalendarClock(Now);
  g_now = 1000;
  ResetDownStopwatch();
  member.SetForm(0, &forms[0]);
  member.SelectForm(0);
  CameraManager camera;
  forms[0].SetCameraManager(&camera);
  const Vec4 facing(0, 2.0f, 0, 0);
  member.Place(Vec4(5, 0, 5, 0), facing);
  // A second member standing, so that the party is not wiped.
  PartyMember* standing = PartyGetMember(1);
  standing->SetForm(0, &forms[1]);
  standing->SelectForm(0);
  SetOnlineFlag(true);
  NetMemberQueryHooks hooks;
  hooks.is_present = [](int i) { return i == 0 || i == 1; };
  hooks.is_self = [](int i) { return i == 0; };
  SetNetMemberQueryHooks(hooks);

  forms[0].SetDown(true);
  member.TimerStep();
  g_now += 5;
  member.TimerStep();
  EXPECT_EQ(GetDownTime(), 5);
  for (int i = 0; i < 1800; ++i) member.StepClocks(1.0f);
  ASSERT_FALSE(member.IsDown());
  Vec4 angles;
  camera.BackCamera().GetAngles(angles);
  EXPECT_EQ(angles.y, 2.0f) << "the camera faces the start rotation";
  g_now += 5;
  member.TimerStep();
  EXPECT_EQ(GetDownTime(), 5) << "stopped once up";

  standing->Clear(true);
  SetOnlineFlag(false);
  SetNetMemberQueryHooks(NetMemberQueryHooks{});
  ResetDownStopwatch();
  SetCalendarClock(nullptr);
}

TEST_F(Members, TheVoicePlayerFollowsTheActiveFormAndThePartner) {
  FreeAllActionVoicePlayers();
  forms[0].SetCharaHash(static_cast<std::uint32_t>(Key("n00")));
  forms[1].SetCharaHash(static_cast<std::uint32_t>(Key("g00")));
  TestPlayable partnerForm;
  partnerForm.Init();
  partnerForm.SetCharaHash(static_cast<std::uint32_t>(Key("n01")));
  member.SetForm(0, &forms[0]);
  member.SetForm(1, &forms[1]);
  member.SelectForm(0);
  member.SetupVoice(0);
  auto* voice = static_cast<CCharaActVoiceM*>(member.GetVoicePlayer());
  ASSERT_EQ(voice, GetPartyVoicePlayer(0));
  EXPECT_EQ(voice->nameKey, static_cast<NameKey>(Key("n00")));
  EXPECT_TRUE(member.VoiceIdle());

  PartyMember partner;
  partner.SetForm(0, &partnerForm);
  partner.SelectForm(0);
  member.SetPartner(&partner);
  member.RefreshPartner();
  EXPECT_EQ(voice->partnerKey, static_cast<NameKey>(Key("n01")));
  EXPECT_EQ(forms[1].GetPartner(), &partnerForm);

  // Changing form hands the voice to the transformed form.
  forms[0].RequestFormChange();
  for (int i = 0; i < 20; ++i) member.StepClocks(1.0f);
  ASSERT_TRUE(member.IsTransformActive());
  EXPECT_EQ(voice->nameKey, static_cast<NameKey>(Key("g00")));
  member.SetPartner(nullptr);
  member.RefreshPartner();
  EXPECT_EQ(voice->partnerKey, 0u);
  FreeAllActionVoicePlayers();
}

// The party built from the game data, with no resources loaded: its
// characters join without bodies.
class Party : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    SetOnlineFlag(false);
    PartyReset();
  }
  void TearDown() override {
    PartyRelease();
    SetOnlineFlag(false);
    ResetPlayState();
    GameDataTest::TearDown();
  }
  void BuildOffline() {
    PartyReset();
    PartyBuildRoster();
    PartyBindResources();
    PartyCreate();
  }
};

TEST_F(Party, OfflineRosterFromThePartySlots) {
  // One member who starts transformed: one record, no partner.
  SetPartyCount(1);
  SetPartySlot(0, 6, 1);
  BuildOffline();
  EXPECT_EQ(GetLocalPlayerCharaIndex(false), 20);
  EXPECT_EQ(GetLocalPlayerCharaIndex(true), 6) << "folded to its normal form";
  EXPECT_EQ(PartyRosterCount(), 1);
  EXPECT_EQ(PartyGetEntry(0)->formA, 0);
  EXPECT_EQ(PartyGetEntry(0)->formB, -1);
  EXPECT_EQ(PartyRosterRecord(0)->partner, nullptr);
  EXPECT_EQ(static_cast<NameKey>(PartyRosterRecord(0)->build.key), GetCharaKey(20));
  EXPECT_FALSE(GetPartyCharacter(0)->TestFlagB(7));
  EXPECT_EQ(PartyMember1Character(), nullptr);
  ASSERT_TRUE(PartySlotIsActive(0));
  EXPECT_EQ(PartyGetSlot(0)->memberCount, 1);
  EXPECT_EQ(PartyGetMember(0)->GetPartner(), nullptr);

  // Two members in two forms each: four records, the forms paired.
  SetPartyCount(2);
  SetPartySlot(0, 0, 0);
  SetPartySlot(1, 1, 0);
  BuildOffline();
  ASSERT_EQ(PartyRosterCount(), 4);
  EXPECT_EQ(PartyRosterRecord(0)->partner, GetPartyCharacter(1));
  EXPECT_EQ(PartyRosterRecord(1)->partner, GetPartyCharacter(0));
  EXPECT_EQ(PartyRosterRecord(2)->partner, GetPartyCharacter(3));
  EXPECT_EQ(PartyRosterRecord(3)->partner, GetPartyCharacter(2));
  EXPECT_TRUE(GetPartyCharacter(0)->TestFlagB(7));
  EXPECT_EQ(PartyGetMember(0)->GetPartner(), PartyGetMember(1));
  EXPECT_EQ(PartyGetMember(1)->GetPartner(), PartyGetMember(0));
  EXPECT_EQ(PartyMember1Character(), GetPartyCharacter(2));
  EXPECT_EQ(GetLocalPlayerCharacter(), GetPartyCharacter(0));
  EXPECT_EQ(GetLocalPlayerCharaIndex(false), 0);
  EXPECT_EQ(GetLocalPlayerCharaIndex(true), 0);
  // Brain 0 drives the local character and is not remote.
  EXPECT_EQ(GetPartyCharacter(0)->GetBrain(), PartyGetBrain(0));
  EXPECT_EQ(PartyGetBrain(0)->IsRemote(), 0);

  // A save that claims more members than the offline pair holds.
  SetPartyCount(4);
  SetPartySlot(2, 2, 0);
  SetPartySlot(3, 3, 0);
  BuildOffline();
  EXPECT_EQ(PartyRosterCount(), 4) << "never past four records";
  EXPECT_EQ(PartyEntryCount(), 2);
}

TEST_F(Party, OnlineMembersZeroAndTwo) {
  SetOnlineFlag(true);
  SetRoomSetups({0, 2});
  SetLocalPartySlot(2);
  BuildOffline();
  ASSERT_EQ(PartyEntryCount(), 2);
  EXPECT_EQ(PartyGetEntry(0)->memberIndex, 0);
  EXPECT_EQ(PartyGetEntry(1)->memberIndex, 2);
  EXPECT_TRUE(PartySlotIsActive(0));
  EXPECT_FALSE(PartySlotIsActive(1));
  EXPECT_TRUE(PartySlotIsActive(2));
  EXPECT_FALSE(PartySlotIsActive(3));
  EXPECT_EQ(PartySlotIndexOfCast(GetPartyCharacter(1)), 2);
  EXPECT_EQ(PartyCastOfSlotIndex(2), GetPartyCharacter(1));
  EXPECT_EQ(GetLocalPlayerCharacter(), GetPartyCharacter(1));
  // Only the local player's brain reads the pad.
  EXPECT_EQ(PartyGetBrain(2)->IsRemote(), 0);
  EXPECT_EQ(PartyGetBrain(0)->IsRemote(), 1);
  EXPECT_EQ(GetPartyCharacter(1)->GetBrain(), PartyGetBrain(2));

  // The start points: 300 units out, 30 and 90 degrees either side of the
  // start's facing (here a quarter turn).
  const Vec4 start(1000, 50, -500, 0), rotation(0, kPi / 2, 0, 0);
  PartyPlaceAtStart(start, rotation);
  const float turns[4] = {kPi / 6, -kPi / 6, kPi / 2, -kPi / 2};
  for (int i : {0, 2}) {
    const Vec4& p = PartyGetSlot(i)->startPosition;
    const float a = kPi / 2 + turns[i];
    EXPECT_NEAR(p.x, 1000 + 300 * std::sin(a), 0.01f) << "slot " << i;
    EXPECT_NEAR(p.z, -500 + 300 * std::cos(a), 0.01f) << "slot " << i;
    EXPECT_EQ(p.y, 50.0f);
  }
  EXPECT_NEAR(GetPartyCharacter(1)->GetPosition()->x, PartyGetSlot(2)->startPosition.x, 0.01f);

  // The camera target steps over the empty slots.
  PartyResetCameraTarget();
  PartyCycleCameraTarget(true);
  EXPECT_EQ(PartyGetCameraTargetIndex(), 2);
  PartyCycleCameraTarget(true);
  EXPECT_EQ(PartyGetCameraTargetIndex(), 0);
  PartyCycleCameraTarget(false);
  EXPECT_EQ(PartyGetCameraTargetIndex(), 2);
}

// Whether room member 2 is still in the room.
bool g_member2Present = true;

TEST_F(Party, ARemoteMemberWhoLeavesTurnsItsSlotOffForTheRestOfTheQuest) {
  NetMemberQueryHooks hooks;
  hooks.is_present = [](int i) { return i == 0 || (i == 2 && g_member2Present); };
  hooks.is_self = [](int i) { return i == 0; };
  SetNetMemberQueryHooks(hooks);
  g_member2Present = true;
  SetOnlineFlag(true);
  SetRoomSetups({0, 2});
  SetLocalPartySlot(0);
  BuildOffline();
  PartyStart();
  CCharacter* puppet = PartySlotGetActiveCharacter(2);
  ASSERT_NE(puppet, nullptr);

  auto send = [](float x) {
    PlayerNetState r;
    r.action = -1;
    r.hitPoints = 1.0f;
    r.position[0] = x;
    unsigned char b[kPlayerNetStateBytes];
    EncodePlayerNetState(r, b);
    PartyStoreRemoteNetState(b, 2);
  };
  send(100.0f);
  PartySlotReplay(2);
  EXPECT_FLOAT_EQ(puppet->GetPosition()->x, 100.0f);

  // Gone from the room: the slot is off and the character no longer follows.
  g_member2Present = false;
  send(200.0f);
  PartySlotReplay(2);
  EXPECT_FALSE(PartySlotIsActive(2));
  EXPECT_EQ(PartySlotGetActiveCharacter(2), nullptr);
  EXPECT_FLOAT_EQ(puppet->GetPosition()->x, 100.0f);
  // Seen again, the slot stays off.
  g_member2Present = true;
  send(300.0f);
  PartySlotReplay(2);
  EXPECT_FALSE(PartySlotIsActive(2));
  EXPECT_FLOAT_EQ(puppet->GetPosition()->x, 100.0f);
  SetNetMemberQueryHooks(NetMemberQueryHooks{});
}

TEST_F(Party, DefeatsWriteBackAndTheCameraTargetAlone) {
  SetPartyCount(1);
  SetPartySlot(0, 0, 0);
  BuildOffline();
  PartyStart();
  CStoryPlayable* leader = GetPartyCharacter(0);
  leader->CreditDefeats(9990);
  for (int i = 0; i < 20; ++i) PartyCountDefeat();
  PartyUpdate();
  EXPECT_EQ(leader->GetDefeatCount(), 9999);

  // With one active slot the cycle comes round to it again.
  PartyResetCameraTarget();
  PartyCycleCameraTarget(true);
  EXPECT_EQ(PartyGetCameraTargetIndex(), 0);

  // Level and experience of the forms go into the character's save record;
  // the two forms share it and the transformed form is written last.
  FormHalf half{};
  FormLevel level;
  level.level = 7;
  level.experience = 1234;
  leader->BuildForm(half, level);
  PartyWriteBackProgress();
  EXPECT_EQ(GetCharaSaveRecord(0)->level, 1) << "form 1's level, written after form 0's";
  level.level = 9;
  level.experience = 555;
  PartyGetMember(0)->GetForm(1)->BuildForm(half, level);
  PartyWriteBackProgress();
  EXPECT_EQ(GetCharaSaveRecord(0)->level, 9);
  EXPECT_EQ(GetCharaSaveRecord(0)->experience, 555);
}

TEST_F(Party, TheLatePassRunsTheProgramsOfEveryActiveSlot) {
  WithCharaParams params;
  SetCalendarClock(Now);
  g_now = 1000;
  SetOnlineFlag(true);
  SetRoomSetups({0, 2});
  // Both players carry the 10-second program; the local one is member 0.
  for (int i : {0, 2}) {
    CharaSetupRecord setup;
    GetPartySetup(&setup, i);
    setup.programSlots[0] = 2;
    SetPartySetup(i, setup);
  }
  SetLocalPartySlot(0);
  BuildOffline();
  PartyStart();
  const PartyMember* local = PartyGetSlot(0)->active;
  const PartyMember* remote = PartyGetSlot(2)->active;
  ASSERT_TRUE(local && remote);
  ASSERT_EQ(remote->GetProgramTimerCount(0), 1);
  ResetQuestTimer();
  StartQuestTimer();
  for (const auto& step : {std::pair{9, 0}, std::pair{10, 1}}) {
    g_now = 1000 + step.first;
    TickQuestTimer(false);
    PartyFeedHud();
    EXPECT_EQ(local->GetProgramTimerNext(0), step.second) << step.first << " s";
    EXPECT_EQ(remote->GetProgramTimerNext(0), step.second) << step.first << " s";
  }
  ResetQuestTimer();
  SetCalendarClock(nullptr);
}

}  // namespace
