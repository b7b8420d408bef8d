// What the game asks of the sound layer: merged positional requests and the
// emitter table, voice cooldowns, system voice lines by speaker, quest music
// switching, action voices with priorities, and the cue-sheet slot list.
#include <set>

#include "sound/action_voice.h"
#include "sound/positional_sound.h"
#include "sound/quest_music.h"
#include "sound/system_voice.h"
#include "sound_fixture.h"

namespace {

// Checks the game-side sound calls by looking at what reaches the engine's voices. A test loads a
// sheet of tones into a bank slot where it needs one, makes its requests, steps the update
// functions by hand in place of a frame loop, then compares voice counts, cue ids or return
// values. State outlives a single call, so the fixture clears the positional part on top of the
// base set-up, and tests that install sources take them out again. A stopped or finished voice is
// looked at after SoundEngineUpdate, so that call stands before such checks.
class SoundGameTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ResetPositionalSounds();
  }
  static int VoicesOf(SoundCueId id) {
    int n = 0;
    for (int v = 0; v < GetVoiceCount(); ++v) n += IsVoicePlayingCue(v, id) ? 1 : 0;
    return n;
  }
};

TEST_F(SoundGameTest, ABurstOfRequestsSoundsOnTheFirstAndEverySixth) {
  // Five-second tones outlast the test, so VoicesOf can only rise and a higher count means that
  // this frame started a voice.
  Load(3, "ACTSE", Sheet("se%03d", 291, 5.0f));
  const SoundCueId cue = MakeSoundCueId(3, 100);
  std::vector<int> soundedAt;
  for (int frame = 1; frame <= 12; ++frame) {
    const int before = VoicesOf(cue);
    // A request that makes no sound still answers 0 or more: it was merged, not refused. Sound
    // comes on request 1 and then on multiples of six, so the gaps are five frames and then six.
    EXPECT_GE(PlaySe3D(cue, 1, nullptr, nullptr), 0);
    UpdatePositionalSounds();
    if (VoicesOf(cue) > before) soundedAt.push_back(frame);
  }
  EXPECT_EQ(soundedAt, (std::vector<int>{1, 6, 12}));
}

TEST_F(SoundGameTest, RequestsBeyondTheRangeAreDroppedOnlyWithACamera) {
  Load(3, "ACTSE", Sheet("se%03d", 291));
  // The two points lie one unit on either side of a 3500 range, measured from the eye at the
  // origin.
  const Vec3 far{0, 0, 3501}, near{0, 0, 3499};
  EXPECT_GE(PlaySe3D(MakeSoundCueId(3, 1), 1, &far, nullptr), 0);
  const Vec3 eye{0, 0, 0};
  AttachSoundCamera(&eye);
  EXPECT_EQ(PlaySe3D(MakeSoundCueId(3, 2), 1, &far, nullptr), -1);
  EXPECT_EQ(PlaySe3DNow(MakeSoundCueId(3, 2), 1, &far, nullptr), -1);
  EXPECT_GE(PlaySe3D(MakeSoundCueId(3, 3), 1, &near, nullptr), 0);
  // Cues 1 and 3 already hold two records, and these eight different cues fill the other eight. No
  // UpdatePositionalSounds runs in between, so none is given back. A null position passes the
  // range check even with a camera attached.
  for (int i = 4; i < 12; ++i) EXPECT_GE(PlaySe3D(MakeSoundCueId(3, 100 + i), 1, nullptr, nullptr), 0);
  EXPECT_EQ(PlaySe3D(MakeSoundCueId(3, 200), 1, nullptr, nullptr), -1);  // ten records busy
}

TEST_F(SoundGameTest, EmittersKeepSixOfACueAndReplaceTheOldestOfTheLowestKind) {
  Load(3, "ACTSE", Sheet("se%03d", 291, 5.0f));
  std::vector<int> voices;
  for (int i = 0; i < 7; ++i) {
    // The seventh emitter of the same cue pushes out the first one, so the count stays at six and
    // voices[0] is the one that ends.
    voices.push_back(PlayEmitterSound(MakeSoundCueId(3, 100), 2, nullptr, nullptr));
    UpdatePositionalSounds();
  }
  SoundEngineUpdate();
  EXPECT_EQ(VoicesOf(MakeSoundCueId(3, 100)), 6);
  EXPECT_FALSE(IsVoiceActive(voices[0]));
  // Fill the table: kinds 2 (the six above), then 1 and 3.
  std::vector<int> kindOne;
  // Twelve different cues keep the limit per cue out of play: 110 to 113 get kind 1 and 114 to 121
  // get kind 3. With the six of kind 2 that makes 18, a full table, so the next emitter has to
  // replace one.
  for (int i = 0; i < 12; ++i) {
    const int kind = i < 4 ? 1 : 3;
    const int v = PlayEmitterSound(MakeSoundCueId(3, 110 + i), kind, nullptr, nullptr);
    if (kind == 1) kindOne.push_back(v);
    UpdatePositionalSounds();
  }
  ASSERT_EQ(ActiveEmitterCount(), 18);
  PlayEmitterSound(MakeSoundCueId(3, 150), 3, nullptr, nullptr);
  SoundEngineUpdate();
  EXPECT_FALSE(IsVoiceActive(kindOne[0]));  // the oldest of kind 1, not the kind-2 voices
  EXPECT_TRUE(IsVoiceActive(kindOne[1]));
  EXPECT_EQ(VoicesOf(MakeSoundCueId(3, 100)), 6);
}

TEST_F(SoundGameTest, CooldownsBlockThenCountDownNinetyFrames) {
  // A row that was never started may not speak either, as row 1 shows further down. Speaking needs
  // a cooldown that was started and has run out.
  EXPECT_FALSE(CanSpeak(0));
  StartVoiceCooldown(0);
  // Updates 1 to 89 still block and the 90th, after the loop, frees the row.
  for (int i = 0; i < 89; ++i) {
    UpdateVoiceCooldowns();
    EXPECT_FALSE(CanSpeak(0)) << i;
  }
  UpdateVoiceCooldowns();
  EXPECT_TRUE(CanSpeak(0));
  EXPECT_FALSE(CanSpeak(1));
  BlockVoiceCooldown(0);
  UpdateVoiceCooldowns();
  EXPECT_FALSE(CanSpeak(0));
}

// Party-talk requests only choose a set, each from its own three; the same
// set again is refused unless forced. Nothing plays.
TEST_F(SoundGameTest, PartyTalkRequestsChooseASetOfTheirOwnThree) {
  ResetPartyTalk();
  EXPECT_EQ(GetPartyTalkSet(), -1);
  EXPECT_EQ(GetPartyTalkState(), 0);
  struct Case {
    void (*request)();
    int first;
  };
  const Case cases[] = {{RequestPartyTalkA, 9}, {RequestPartyTalkB, 15}, {RequestPartyTalkC, 24}};
  for (const Case& c : cases) {
    std::set<int> seen;
    // With three sets to draw from, sixty requests make it very unlikely that one of them never
    // comes up.
    for (int i = 0; i < 60; ++i) {
      c.request();
      seen.insert(GetPartyTalkSet());
      EXPECT_EQ(GetPartyTalkState(), 2);
    }
    EXPECT_EQ(seen, (std::set<int>{c.first, c.first + 1, c.first + 2})) << c.first;
  }
  // The loop ended on a set from 24 to 26, so 9 is a change here and is accepted without force.
  EXPECT_TRUE(SelectPartyTalk(9, false));
  EXPECT_FALSE(SelectPartyTalk(9, false));
  EXPECT_TRUE(SelectPartyTalk(9, true));
  EXPECT_TRUE(SelectPartyTalk(10, false));
  EXPECT_EQ(GetPartyTalkSet(), 10);
  EXPECT_TRUE(IsSystemVoiceFinished()) << "no line was started";
  ResetPartyTalk();
}

TEST_F(SoundGameTest, SystemVoiceLinesPickTheirSpeakerAndLine) {
  Bytes sheet;
  {
    WaveDesc w;
    w.samples.assign(22050, 0.3f);
    std::vector<CueDesc> cues;
    // The 300 filler cues take indices 0 to 299, so the numbers SpeakerRowCue answers, such as 13
    // and 167, fall on cues that exist. The named speaker lines follow from index 300.
    for (int i = 0; i < 300; ++i) cues.push_back({"row" + std::to_string(i), 0, 0, 100.0f, 0.0f, false});
    for (int s = 0; s < kSystemVoiceSpeakers; ++s)
      for (int l = 0; l < kSystemVoiceLines; ++l)
        cues.push_back({std::string(SystemVoiceSpeakerD(s)) + SystemVoiceLineName(l), 0, 0, 100.0f, 0.0f, false});
    sheet = BuildAcb(BuildSoundBank(cues), BuildWaveBank({w}));
  }
  Load(2, "SYS_VOICE", sheet);
  SelectTrackedBank();
  struct Case {
    const char* what;
    std::int32_t (*play)();
    const char* cue;  // null: nothing plays and 0 is answered
  };
  const Case cases[] = {
      {"result voice 5, 4", [] { return PlayResultVoice(5, 4); }, "n05sys006110"},
      {"options", [] { return PlayOptionsVoice(); }, "n02sys001020"},
      {"story menu row 2", [] { return PlayStoryMenuVoice(2); }, "n02sys002070"},
      {"loading voice g01", [] { return PlayLoadingVoice(15); }, "g01sys001040"},
      {"random system voice row 3", [] { return PlayRandomSystemVoice(3); }, nullptr},
      {"speaker 28", [] { return PlaySystemVoiceLine("sys001010", 28); }, nullptr},
  };
  for (const Case& c : cases) {
    const std::int32_t voice = c.play();
    if (!c.cue) {
      // Here 0 means that nothing played, while the played cases below accept 0 as a voice number.
      // The cue id comparison is what proves that a line really started.
      EXPECT_EQ(voice, 0) << c.what;
      continue;
    }
    ASSERT_GE(voice, 0) << c.what;
    EXPECT_EQ(GetVoiceCueId(voice), FindCueId(c.cue, 2)) << c.what;
    EXPECT_FALSE(IsSystemVoiceFinished()) << c.what;
  }
  EXPECT_EQ(SystemVoiceLineName(4), std::string("sys002010"));
  EXPECT_EQ(SystemVoiceLineName(91), std::string("sys008010"));
  PlayCharaRowCue(3, true, 3);
  EXPECT_TRUE(IsTrackedCuePlaying());
  EXPECT_EQ(GetCurrentSpeakerRow(), -1);
  // With the flag true, the row asked for as 3 sounds as row 17, which is 14 higher.
  EXPECT_TRUE(IsCuePlaying(MakeSoundCueId(2, SpeakerRowCue(17, 3))));
  EXPECT_EQ(SpeakerRowCue(0, 7), 13);
  // Rows 0 and 14 are 154 cues apart, 11 for each row between them. Row 22 has no cues of its own
  // here and answers with those of row 8.
  EXPECT_EQ(SpeakerRowCue(14, 7), 167);
  EXPECT_EQ(SpeakerRowCue(22, 2), SpeakerRowCue(8, 2));
  EXPECT_GE(PlayQuestAnnouncement(0, true), 0);
  EXPECT_TRUE(IsQuestAnnouncementPlaying());
}

// The source lambdas capture nothing, so they read their answers from these globals. g_theme stays
// null throughout, so the theme source never offers a name.
bool g_has_quest = true;
QuestMusicRecord g_quest{};
const char* g_theme = nullptr;

TEST_F(SoundGameTest, QuestMusicSwitchesToTheSecondPieceOnlyWhileAskedAndRestartsWhenItEnds) {
  Load(0, "BGM", Sheet("bgm%03d", 40, 0.2f));
  SetQuestMusicSources(
      [](QuestMusicRecord* r) {
        *r = g_quest;
        return g_has_quest;
      },
      [](NameKey) { return g_theme; });
  g_quest = {NameHash("bgm005"), NameHash("bgm006"), 0};
  BeginQuestMusic();
  EXPECT_STREQ(GetCurrentBgmName(), "bgm005");
  // The request holds for one UpdateQuestMusic. The second update, with no new request before it,
  // goes back to the first piece, so a caller has to ask again every frame to stay on the second.
  RequestSecondMusic();
  UpdateQuestMusic();
  EXPECT_STREQ(GetCurrentBgmName(), "bgm006");
  SoundEngineUpdate();
  UpdateQuestMusic();
  EXPECT_STREQ(GetCurrentBgmName(), "bgm005");
  // The cue ends (0.2 s): the next frame starts it again.
  RenderRms(0.3f);
  SoundEngineUpdate();
  EXPECT_FALSE(IsCueIdPlaying(FindCueId("bgm005", 0)));
  UpdateQuestMusic();
  EXPECT_TRUE(IsCueIdPlaying(FindCueId("bgm005", 0)));

  struct Case {
    bool hasQuest;
    QuestMusicRecord record;
    const char* main;
  };
  // Without a quest the main piece is bgm020, and a name that the loaded sheet lacks gives bgm025.
  // Both exist among the 40 cues, bgm000 to bgm039.
  const Case cases[] = {{false, {}, "bgm020"},
                        {true, {NameHash("nothing"), 0, 0}, "bgm025"},
                        {true, {NameHash("bgm007"), 0, 1}, "bgm007"}};
  for (const Case& c : cases) {
    g_has_quest = c.hasQuest;
    g_quest = c.record;
    SelectQuestMusic();
    EXPECT_STREQ(QuestMainMusic(), c.main);
  }
  // A quest whose flag is set never switches.
  g_quest = {NameHash("bgm007"), NameHash("bgm008"), 1};
  BeginQuestMusic();
  RequestSecondMusic();
  UpdateQuestMusic();
  EXPECT_STREQ(GetCurrentBgmName(), "bgm007");
  SetQuestMusicSources(nullptr, nullptr);
  g_has_quest = true;
}

TEST_F(SoundGameTest, ACharacterKeepsOneLineByPriorityAndRowsOneAndTwoCoolDown) {
  Load(5, "n00", Sheet("n00_%03d", 132, 3.0f));
  CCharaActVoice* p = GetPartyVoicePlayer(0);
  p->InitPlayer(0, NameHash("n00"));
  const VoiceSource src{{0, 0, 0, 1}, {0, 0, 1, 0}, 1, 0};
  ASSERT_GE(p->PlayLine(10, &src, 5), 0);
  EXPECT_EQ(p->PlayLine(11, &src, 5), -1);  // same priority
  EXPECT_EQ(p->PlayLine(10, &src, 9), -1);  // same cue
  EXPECT_GE(p->PlayLine(11, &src, 6), 0);
  SoundEngineUpdate();
  EXPECT_FALSE(IsCuePlaying(MakeSoundCueId(5, 10)));
  p->StopLine();
  SoundEngineUpdate();
  UpdateActionVoicePlayers();
  ASSERT_GE(p->PlayAction(1, &src, 1, false), 0);
  auto* m = static_cast<CCharaActVoiceM*>(p);
  // Line cues of this set start at 4, so lastCue - 4 is the line number, and looking it up in the
  // table must lead back to the same cue.
  EXPECT_EQ(m->lastCue, m->voiceSet->lineCues[m->lastCue - 4]);
  p->StopLine();
  // Playing row 1 also starts the wait for row 2. These 29 updates keep it refused although the
  // line was stopped and the priority is higher; the 30th comes after the row 5 check.
  for (int f = 0; f < 29; ++f) {
    SoundEngineUpdate();
    UpdateActionVoicePlayers();
    EXPECT_EQ(p->PlayAction(2, &src, 9, false), -1) << f;
  }
  EXPECT_GE(p->PlayAction(5, &src, 9, false), 0);  // other rows are free
  SoundEngineUpdate();
  UpdateActionVoicePlayers();
  // The row 5 line still plays at priority 9, so 10 is needed to take over.
  EXPECT_GE(p->PlayAction(2, &src, 10, false), 0);
  // Offline, row 24 plays the pair line of the partner when there is one, else row 16.
  p->StopLine();
  SoundEngineUpdate();
  UpdateActionVoicePlayers();
  p->SetPartner(NameHash("n01"));
  ASSERT_GE(p->PlayAction(24, &src, 20, false), 0);
  EXPECT_EQ(static_cast<CCharaActVoiceM*>(p)->cueId, MakeSoundCueId(5, 93));
  // Stopping and updating frees the player first; otherwise the next request, also at priority 20,
  // would be refused as an equal.
  p->StopLine();
  SoundEngineUpdate();
  UpdateActionVoicePlayers();
  p->SetPartner(NameHash("g13"));
  ASSERT_GE(p->PlayAction(24, &src, 20, false), 0);
  const int cue = SoundCueIndex(static_cast<CCharaActVoiceM*>(p)->cueId);
  EXPECT_TRUE(cue >= 4 && cue <= 6) << cue;  // row 16: lines 0 to 2
}

TEST_F(SoundGameTest, PairTablesAndPartnersFollowTheInstalledCharacterIds) {
  auto* m = static_cast<CCharaActVoiceM*>(GetPartyVoicePlayer(0));
  // Without the database the voice-set places stand in for the ids.
  SetCharaIdSource(nullptr);
  // The place of g00 is 14 and that of n01 is 1. The source installed below answers 3 and 20
  // instead, so the checks can tell which numbering was used.
  m->SetVoiceSet(NameHash("g00"));
  EXPECT_EQ(m->pairP, GetActionPairTable(14));
  m->SetPartner(NameHash("n01"));
  EXPECT_EQ(m->partnerId, 1);
  // With it, its ids are used, and a key it does not know has no pair table.
  SetCharaIdSource([](NameKey key) { return key == NameHash("g00") ? 3 : key == NameHash("n01") ? 20 : -1; });
  m->SetVoiceSet(NameHash("g00"));
  EXPECT_EQ(m->pairP, GetActionPairTable(3));
  EXPECT_EQ(m->pairS, GetSpecialPairTable(3));
  m->SetPartner(NameHash("n01"));
  EXPECT_EQ(m->partnerId, 20);
  m->SetVoiceSet(NameHash("n02"));
  EXPECT_EQ(m->pairP, nullptr);
  SetCharaIdSource(nullptr);
}

TEST_F(SoundGameTest, EnemiesShareAPlayerPerKindAndRowsBeyondTheirTablePlayNothing) {
  Load(3, "ACTSE", Sheet("se%03d", 291, 3.0f));
  CCharaActVoice* a = GetActionVoicePlayer(1, NameHash("en00_00"));
  CCharaActVoice* b = GetActionVoicePlayer(1, NameHash("en00_00"));
  EXPECT_EQ(a, b);
  // The two sources differ in one field only. They share the player, so the second is refused
  // while the first one's line plays at the same priority.
  const VoiceSource first{{0, 0, 0, 1}, {0, 0, 1, 0}, 1, 0}, second{{0, 0, 0, 1}, {0, 0, 1, 0}, 2, 0};
  ASSERT_GE(a->PlayAction(0, &first, 1, false), 0);
  EXPECT_EQ(b->PlayAction(0, &second, 1, false), -1);
  EXPECT_EQ(a->PlayAction(7, &first, 1, false), -1);
  EXPECT_EQ(a->PlayAction(40, &first, 1, false), -1);
  SetEnemyVoiceBlock(true);
  EXPECT_EQ(a->PlayAction(1, &first, 1, false), -1);
  SetEnemyVoiceBlock(false);
  for (int i = 0; i < 7; ++i) GetActionVoicePlayer(1, NameHash(("en01_0" + std::to_string(i)).c_str()));
  EXPECT_EQ(GetActionVoicePlayer(1, NameHash("en05_00")), GetNullVoicePlayer());
  EXPECT_EQ(GetNullVoicePlayer()->PlayAction(0, &first, 1, false), -1);
}

TEST_F(SoundGameTest, RequestedSheetsAreListedOnceAndTheListNeverLeaksASheet) {
  EXPECT_TRUE(RequestCueSheet(NameHash("n00")));
  EXPECT_FALSE(RequestCueSheet(NameHash("n00")));
  const int slot = FindCueSheetSlot(NameHash("n00"));
  EXPECT_GE(slot, 0);
  EXPECT_EQ(AcquireCueSheetSlot(NameHash("n00"), 0), slot);
  // Only eight slots: once they are owned, nothing more is taken.
  int listed = 1;
  // Of these eleven new names seven are accepted, which with n00 makes eight; the last four are
  // refused.
  for (int i = 1; i < 12; ++i) listed += RequestCueSheet(NameHash(("x" + std::to_string(i)).c_str())) ? 1 : 0;
  EXPECT_EQ(listed, kCueSheetSlotCount);
  EXPECT_EQ(FindFreeCueSheetSlot(), -1);
}

}  // namespace
