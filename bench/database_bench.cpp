// The game database is looked up by key from menus, the shop, the result
// screens and character building; this measures quest and equipment lookups
// over full-size tables and one character's parameter calculation.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/chara_params.h"
#include "gamedata/equip_tables.h"
#include "gamedata/quest_tables.h"
#include "lib/database_writer.h"

namespace {

// The formatted name is hashed, so "w%03d" with index 5 gives the hash of "w005". The cast fits
// the signed words the records are built from; BM_WeaponRecordByKey casts back to NameKey for its
// lookups.
int32_t Key(const char* format, int i) {
  char name[32];
  std::snprintf(name, sizeof name, format, i);
  return static_cast<int32_t>(NameHash(name));
}

// Holds no data of its own: the constructor builds four tables and binds them through free
// functions, so one instance serves every benchmark here.
struct Tables {
  Tables() {
    std::vector<QuestRecord> quests(200);
    for (int i = 0; i < 200; ++i) std::snprintf(quests[size_t(i)].name, 20, "act_s%03d", i);
    const Bytes q = BuildQuestTable(quests);
    BindQuestTable(q.data(), static_cast<int>(q.size()));
    std::vector<Bytes> weapons;
    // The second key cycles through n00 to n13: weapon 150 carries n10, as 150 % 14 is 10.
    for (int i = 0; i < kEquipCapacity[kEquipWeapons]; ++i)
      weapons.push_back(EquipRecord(kEquipWeapons, {Key("w%03d", i), Key("n%02d", i % 14), i, 100 + i, 10, 0}));
    const Bytes w = BuildEquipBlock(kEquipWeapons, weapons);
    BindEquipTableBlock(kEquipWeapons, w.data(), static_cast<int>(w.size()));
    std::vector<Bytes> programs;
    for (int i = 0; i < kEquipCapacity[kEquipPrograms]; ++i)
      programs.push_back(EquipRecord(kEquipPrograms, {i + 1, Key("p%03d", i), 1, 0, 0x41200000, 0, 0, 0, -1}));
    const Bytes p = BuildEquipBlock(kEquipPrograms, programs);
    BindEquipTableBlock(kEquipPrograms, p.data(), static_cast<int>(p.size()));
    std::vector<CharaParamSource> charas(kCharaParamMax);
    for (int c = 0; c < kCharaParamMax; ++c) {
      charas[size_t(c)].base.key = Key("n%02d", c);
      // Levels start at 1 and points at 0, giving 99 level rows and 21 point rows per character.
      // Level 60 becomes {6000, 60, 1060, ...}; point row 12 holds 600.
      for (int l = 1; l <= 99; ++l)
        charas[size_t(c)].levels.push_back(
            {l * 100, static_cast<int16_t>(l), static_cast<int16_t>(1000 + l), 100, 100, 100, 10});
      for (int p = 0; p <= 20; ++p)
        charas[size_t(c)].points.push_back({static_cast<int16_t>(p), static_cast<int16_t>(p * 50), 5, 5});
    }
    const Bytes c = BuildCharaParamTable(charas);
    BindCharaParamTable(c.data(), static_cast<int>(c.size()));
  }
};

// The local static builds the tables on the first call only. Each benchmark calls this before its
// timed loop, so whichever runs first, the building stays out of the measured time.
const Tables& Bound() {
  static const Tables t;
  return t;
}

void BM_QuestIndexByKey(benchmark::State& state) {
  Bound();
  // Hashed ahead of the loop, so only the lookup is timed. First, middle and last quest take
  // turns, so a cost that depends on position is not measured at one end alone.
  const NameKey keys[3] = {NameHash("act_s000"), NameHash("act_s100"), NameHash("act_s199")};
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FindQuestIndex(keys[i++ % 3]));
}
BENCHMARK(BM_QuestIndexByKey);

void BM_WeaponRecordByKey(benchmark::State& state) {
  Bound();
  const NameKey keys[3] = {static_cast<NameKey>(Key("w%03d", 0)), static_cast<NameKey>(Key("w%03d", 100)),
                           static_cast<NameKey>(Key("w%03d", 199))};
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(FindEquipRecord(keys[i++ % 3]));
}
BENCHMARK(BM_WeaponRecordByKey);

CharaCalcSetup Setup() {
  CharaCalcSetup s{};
  s.key = Key("n%02d", 27);
  s.form.weaponKey = Key("w%03d", 150);
  s.level = 60;
  // Three values packed a byte each: 10, 12 and 20 give 0x140C0A. 20 is also the last point row
  // Tables writes.
  s.pointWord = 10 | 12 << 8 | 20 << 16;
  for (int k = 0; k < 6; ++k) s.programSlots[k] = static_cast<uint8_t>(90 + k);
  return s;
}

void BM_CharaStats(benchmark::State& state) {
  Bound();
  const CharaCalcSetup s = Setup();
  CharaStats out;
  for (auto _ : state) {
    CalcCharaStats(&out, s);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CharaStats);

void BM_CharaParamBlock(benchmark::State& state) {
  Bound();
  const CharaCalcSetup s = Setup();
  CharaParamBlock out;
  for (auto _ : state) {
    CalcCharaParamBlock(&out, s, 10, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CharaParamBlock);

}  // namespace
