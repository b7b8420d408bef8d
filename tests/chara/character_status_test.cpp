// Statuses built up or inflicted by hits and the timed effects of items and
// stage events: build-up thresholds and immunity, chance statuses with the
// seeded game generator, the enemy exchange's status start, timed-effect
// factors, refresh, instant definitions, shared effects and the HUD's buff
// icons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "chara/character.h"
#include "chara/state_fixture.h"
#include "core/name_hash.h"
#include "core/random.h"
#include "core/timer.h"

namespace {

using chara_test::MemoryReady;

// Exercises CCharacter's status and timed-effect code through a subclass that opens its protected
// fields. The fixture prepares one character, refills a shared table of effect definitions and
// installs a lookup hook, so ApplyTimedEffect with a name's hash reaches the definitions made
// here. The tests then call the character's methods and read back bits, times, factors and hit
// points. The table and the hooks are global, so each test gets a fresh table and the hooks are
// emptied after it. A test that needs a clean character halfway through calls Prepare again.
class StatusChara : public CCharacter {
 public:
  // Tests also call this between scenarios. The factor of 0.1 expected after the two WEAK effects
  // holds only if the ATKUP records are gone by then, and it is Init that has to drop them.
  void Prepare() {
    Init();
    maxHitPoints_ = 200.0f;
    // Half of the maximum, so that a heal has room to show: 25 percent of 200 takes it to 150.
    parts_[0].current.Set(100.0f);
    skillGaugeMax_ = 100.0f;
    work_.state = 0;
    // Chance statuses need this too, because a threshold of 0 keeps them off.
    for (int i = 0; i < kStatusKinds; ++i) work_.statusThresholds[i] = 100.0f;
    statusBits_[0] = statusBits_[1] = 0;
    for (float& t : statusTimers_) t = 0.0f;
  }
  // Only notes the cue, so that a test can tell that no sound was asked for.
  int PlaySound3D(int cue, int, const Vec4*, const Vec4*) override {
    sounds.push_back(cue);
    return -1;
  }
  void SetImmunity(int n, float t) { work_.statusImmunity[n] = t; }
  void SetThreshold(int n, float t) { work_.statusThresholds[n] = t; }
  std::uint32_t Building() const { return work_.buildingUpBits; }
  ReceivedHitRecord& Record() { return receivedHits_; }
  void SetBuff(int n, float value, float time) { buffs_[n] = TimedBuff{value, time}; }
  void SetGuard(float time) { guard_.time = time; }
  void SetBase(float attack, float defence) {
    attack_ = attack;
    defence_ = defence;
  }
  std::vector<int> sounds;
};

// Seconds of 0 make an instant definition, which takes effect at once and occupies no record.
TimedEffectDef Def(const char* name, int kind, float value, int seconds, int effect = -1, const char* cue = "") {
  TimedEffectDef d;
  std::memset(&d, 0, sizeof d);
  d.key = NameHash(name);
  d.kind = kind;
  d.value = value;
  d.seconds = seconds;
  d.effect = effect;
  // strncpy pads a short name with zeros but writes no terminator when the name fills the field.
  std::strncpy(d.cue, cue, sizeof d.cue);
  return d;
}

std::vector<TimedEffectDef> g_defs;

// Returns a pointer into g_defs, which a later push_back can invalidate. An unknown key gives
// null.
const TimedEffectDef* FindDef(std::uint32_t key) {
  for (const TimedEffectDef& d : g_defs)
    if (d.key == key) return &d;
  return nullptr;
}

class CharacterStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MemoryReady());
    chara.Prepare();
    // Kind 2 scales attack, 4 scales defence, 0 stops damage, 5 heals a percentage of the maximum
    // hit points and 6 fills the skill gauge.
    g_defs = {Def("ATKUP", 2, 1.5f, 10),       Def("ATKUP2", 2, 1.2f, 10),   Def("WEAK1", 2, 0.3f, 10),
              Def("WEAK2", 2, 0.4f, 10),       Def("DEFUP", 4, 2.0f, 10),    Def("MUTEKI", 0, 1.0f, 5),
              Def("KAIFUKU_PER", 5, 25.0f, 0), Def("REGEN", 5, 1.0f, 1),     Def("SKILL", 6, 50.0f, 0),
              Def("SHOWN", 2, 1.1f, 10, 7),    Def("SHOWN2", 4, 1.1f, 10, 7)};
    CharaCombatHooks hooks;
    hooks.findTimedEffectDef = FindDef;
    SetCharaCombatHooks(hooks);
  }
  void TearDown() override {
    SetCharaCombatHooks(CharaCombatHooks{});
    chara.Release();
  }
  StatusChara chara;
};

TEST_F(CharacterStatus, BuildUpThresholdAndImmunity) {
  // 60 stays below the threshold of 100 and only marks bit 1 << 2. Adding 50 makes 110, which
  // inflicts the status and clears both the amount and the mark.
  chara.AddStatusBuildUp(2, 60.0f);
  EXPECT_FALSE(chara.TestStatusBit(2));
  EXPECT_EQ(chara.Building() & 4u, 4u);
  chara.AddStatusBuildUp(2, 50.0f);
  EXPECT_TRUE(chara.TestStatusBit(2));
  EXPECT_FLOAT_EQ(chara.GetStatusBuildUp(2), 0.0f);
  EXPECT_EQ(chara.Building() & 4u, 0u);
  // While immune the build-up stays and keeps its bit.
  chara.Prepare();
  chara.SetImmunity(2, 10.0f);
  chara.AddStatusBuildUp(2, 60.0f);
  chara.AddStatusBuildUp(2, 50.0f);
  EXPECT_FALSE(chara.TestStatusBit(2));
  EXPECT_FLOAT_EQ(chara.GetStatusBuildUp(2), 110.0f);
  EXPECT_EQ(chara.Building() & 4u, 4u);
  // Only statuses 2 and 4 build up; a negative threshold refuses.
  for (int s : {0, 1, 3, 5, -1, 6}) {
    chara.AddStatusBuildUp(s, 500.0f);
    EXPECT_FALSE(chara.TestStatusBit(s)) << s;
  }
  // The amount itself must stay 0 here, unlike under immunity, where it goes on growing.
  chara.SetThreshold(4, -1.0f);
  chara.AddStatusBuildUp(4, 500.0f);
  EXPECT_FALSE(chara.TestStatusBit(4));
  EXPECT_FLOAT_EQ(chara.GetStatusBuildUp(4), 0.0f);
}

TEST_F(CharacterStatus, ChanceStatusesWithTheSeededGenerator) {
  struct Case {
    float chance;
    bool inflicted;
  };
  // 100 always inflicts, 0 never; the seeded draw decides in between.
  GameSrand(7);
  // Repeats the scaling expected of the code under test, 0..32767 to 0..100, to know the draw
  // beforehand. The cases stay half a point away from it, clear of rounding.
  const float draw = static_cast<float>(GameRand()) / 32767.0f * 100.0f;
  const Case cases[] = {{100.0f, true}, {0.0f, false}, {draw + 0.5f, true}, {draw - 0.5f, false}};
  for (const Case& c : cases) {
    chara.Prepare();
    chara.Record().statusChances[2] = c.chance;  // status 3
    chara.Record().statusChances[3] = 2.0f;      // seconds
    // The same seed again, so the roll sees the draw computed above. This holds only while status
    // 3 takes the first draw of the sequence.
    GameSrand(7);
    chara.RollHitStatuses();
    EXPECT_EQ(chara.TestStatusBit(3), c.inflicted) << c.chance;
    if (c.inflicted) {
      // The 2 seconds of the record become a time of 60, which is 30 per second.
      EXPECT_FLOAT_EQ(chara.GetStatusTime(3), 60.0f);
      EXPECT_TRUE(chara.TestStateBit(1));
    }
  }
  // Immunity or a threshold of 0 keeps it off.
  chara.Prepare();
  chara.Record().statusChances[0] = 100.0f;
  chara.SetThreshold(0, 0.0f);
  chara.RollHitStatuses();
  EXPECT_FALSE(chara.TestStatusBit(0));
}

TEST_F(CharacterStatus, StartStatusFromTheExchange) {
  // The time is taken as given, not converted from seconds as in the hit record.
  chara.StartStatus(4, 90.0f);
  EXPECT_TRUE(chara.TestStatusBit(4));
  EXPECT_FLOAT_EQ(chara.GetStatusTime(4), 90.0f);
  chara.StartStatus(5, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(chara.TestStatusBit(5));
  // TestStatusBit is asked about the same out-of-range numbers, so it has to answer false for them
  // too.
  for (int bad : {-1, 10, 40}) {
    chara.StartStatus(bad, 30.0f);
    EXPECT_FALSE(chara.TestStatusBit(bad)) << bad;
  }
}

TEST_F(CharacterStatus, TimedEffectFactors) {
  chara.SetBase(100.0f, 50.0f);
  float f = 0.0f;
  // Without an effect the result is false, but the neutral factor 1.0 is still written.
  EXPECT_FALSE(chara.SumTimedEffect(2, &f));
  EXPECT_FLOAT_EQ(f, 1.0f);
  chara.ApplyTimedEffect(NameHash("ATKUP"));
  chara.ApplyTimedEffect(NameHash("ATKUP2"));
  EXPECT_TRUE(chara.SumTimedEffect(2, &f));
  // The gains add up instead of multiplying: 1 + 0.5 + 0.2 = 1.7, not 1.5 x 1.2 = 1.8.
  EXPECT_FLOAT_EQ(f, 1.7f);
  EXPECT_FLOAT_EQ(chara.GetAttackPower(0), 170.0f);
  chara.ApplyTimedEffect(NameHash("DEFUP"));
  EXPECT_FLOAT_EQ(chara.GetDefencePower(), 100.0f);
  chara.SetBuff(1, 1.5f, 10.0f);
  // The buff multiplies on top of the timed effect: 50 x 2.0 x 1.5 = 150.
  EXPECT_FLOAT_EQ(chara.GetDefencePower(), 150.0f);
  // Two attack-downs below 0 in sum give 0.1.
  chara.Prepare();
  chara.ApplyTimedEffect(NameHash("WEAK1"));
  chara.ApplyTimedEffect(NameHash("WEAK2"));
  // 1 - 0.7 - 0.6 would be -0.3, so the lower limit applies.
  EXPECT_TRUE(chara.SumTimedEffect(2, &f));
  EXPECT_FLOAT_EQ(f, 0.1f);
  // The no-damage kind is found by its presence.
  chara.ApplyTimedEffect(NameHash("MUTEKI"));
  EXPECT_TRUE(chara.SumTimedEffect(0, nullptr));
}

TEST_F(CharacterStatus, RefreshInstantAndRunningOut) {
  const float fps = static_cast<float>(GetTargetFps());
  const std::uint32_t up = NameHash("ATKUP");
  chara.ApplyTimedEffect(up);
  // Uses up 4 of the 10 seconds, so that a refresh can be told from a record left alone.
  chara.UpdateTimedEffects(fps * 4.0f);
  chara.ApplyTimedEffect(up);
  int used = 0;
  for (int i = 0; i < CombatWords::kTimedEffectRecords; ++i)
    if (chara.GetTimedEffectRecord(i).key == up) {
      ++used;
      EXPECT_FLOAT_EQ(chara.GetTimedEffectRecord(i).time, fps * 10.0f);
    }
  EXPECT_EQ(used, 1);
  // An instant heal of 25 percent of 200 uses no record.
  chara.ApplyTimedEffect(NameHash("KAIFUKU_PER"));
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 150.0f);
  chara.ApplyTimedEffect(NameHash("SKILL"));
  EXPECT_FLOAT_EQ(chara.GetSkillGauge(), 50.0f);
  int live = 0;
  for (int i = 0; i < CombatWords::kTimedEffectRecords; ++i) live += chara.GetTimedEffectRecord(i).key != 0;
  EXPECT_EQ(live, 1);
  // A timed heal adds every frame; the record is freed when its time is up.
  chara.ApplyTimedEffect(NameHash("REGEN"));
  chara.UpdateTimedEffects(fps * 0.5f);
  // Each update heals 1 percent of 200, whatever its step: two half-second updates add 2 each.
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 152.0f);
  chara.UpdateTimedEffects(fps * 0.5f);
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 154.0f);
  EXPECT_FALSE(chara.SumTimedEffect(5, nullptr));
  // With every record taken, even an instant definition does nothing.
  chara.Prepare();
  for (int i = 0; i < CombatWords::kTimedEffectRecords; ++i) {
    // Every key is different, since a repeated key would refresh its record instead of taking
    // another one.
    g_defs.push_back(Def(("FILL" + std::to_string(i)).c_str(), 9, 1.0f, 100));
    chara.ApplyTimedEffect(g_defs.back().key);
  }
  chara.ApplyTimedEffect(NameHash("KAIFUKU_PER"));
  EXPECT_FLOAT_EQ(chara.GetHitPoints(), 100.0f);
  // An unknown key does nothing.
  chara.ApplyTimedEffect(NameHash("NOPE"));
}

TEST_F(CharacterStatus, UnterminatedCueNamePlaysNothing) {
  TimedEffectDef d = Def("LOUD", 2, 1.1f, 5);
  std::memset(d.cue, 'x', sizeof d.cue);
  g_defs.push_back(d);
  chara.ApplyTimedEffect(d.key);
  EXPECT_TRUE(chara.sounds.empty());
  // The effect itself still starts; only the sound is dropped.
  EXPECT_TRUE(chara.SumTimedEffect(2, nullptr));
}

TEST_F(CharacterStatus, BuffIconsAndDamageScale) {
  // Static, so that lambdas without captures can reach it.
  static std::vector<int> icons;
  icons.clear();
  CharaCombatHooks hooks;
  hooks.findTimedEffectDef = FindDef;
  hooks.clearBuffIcons = [] { icons.push_back(-1); };
  // Packs icon and blink into one number: 41 is icon 4 blinking, 0 is icon 0 steady.
  hooks.showBuffIcon = [](int icon, int blink) { icons.push_back(icon * 10 + blink); };
  SetCharaCombatHooks(hooks);
  const float fps = GetTargetFpsF();
  chara.SetBuff(0, 1.2f, fps * 20.0f);  // attack, steady
  chara.SetBuff(3, 1.2f, fps * 3.0f);   // fourth buff, blinking below 7 s
  chara.SetGuard(fps * 4.0f);           // guard, blinking below 5 s
  chara.ShowBuffIcons();
  EXPECT_EQ(icons, (std::vector<int>{-1, 0, 41, 31}));
  // The damage-scale value 1.0 of construction leaves nothing of a guarded hit.
  EXPECT_FLOAT_EQ(chara.GetDamageScale(), 0.0f);
}

}  // namespace
