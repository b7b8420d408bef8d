// The game database binders from arbitrary bytes: the first byte picks the
// table ("EQUIP_PARAM" 0-7, "CHARA_PARAM", "QUEST", "QUEST_EV", an add-on
// "EQUIP_COS" block), the rest is its block. Whatever the block holds, the
// other tables stay bound as they were, and lookups on the one bound stay
// inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "gamedata/chara_params.h"
#include "gamedata/equip_tables.h"
#include "gamedata/quest_tables.h"
#include "lib/database_writer.h"

namespace {

// Values below kEquipTableCount are the equipment tables themselves, so the other targets are
// numbered after them: with tables 0-7, kCharaParam is 8 and kTargetCount is 12.
enum Target : int { kCharaParam = kEquipTableCount, kQuest, kQuestEv, kCostumeAppend, kTargetCount };

struct Good {
  std::vector<Bytes> equip;
  Bytes charas, quests, events;
};

// Built once and kept for the whole run, because BindGood passes pointers into these bytes. The
// record counts (two per equipment table, one character, two quests, one event) are the ones the
// fuzz entry checks for, so change both together.
Good& GoodTables() {
  static Good g = [] {
    Good good;
    for (int t = 0; t < kEquipTableCount; ++t)
      good.equip.push_back(BuildEquipBlock(t, {EquipRecord(t, {0x1234, 0x5678}), EquipRecord(t, {7, 8})}));
    CharaParamSource c;
    c.base.key = 0x1234;
    c.levels = {{100, 1, 1000, 100, 100, 100, 100}};
    c.points = {{1, 2, 3, 4}};
    good.charas = BuildCharaParamTable({c});
    QuestRecord q{};
    std::strcpy(q.name, "act_s001");
    good.quests = BuildQuestTable({q, q});
    QuestEvRecord e{};
    std::strcpy(e.name, "act_s001");
    good.events = BuildQuestEvTable({e});
    return good;
  }();
  return g;
}

int Size(const Bytes& b) { return static_cast<int>(b.size()); }

void BindGood(int target) {
  Good& g = GoodTables();
  if (target < kEquipTableCount)
    BindEquipTableBlock(target, g.equip[size_t(target)].data(), Size(g.equip[size_t(target)]));
  // The add-on block goes on top of equipment table 0, so restoring that target means binding
  // table 0 again.
  if (target == kCostumeAppend) BindEquipTableBlock(0, g.equip[0].data(), Size(g.equip[0]));
  if (target == kCharaParam) BindCharaParamTable(g.charas.data(), Size(g.charas));
  if (target == kQuest) BindQuestTable(g.quests.data(), Size(g.quests));
  if (target == kQuestEv) BindQuestEvTable(g.events.data(), Size(g.events));
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  // Every table must be good before the first input, since each run checks all those it did not
  // target.
  for (int t = 0; t < kTargetCount; ++t) BindGood(t);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // With 12 targets, a first byte of 13 picks equipment table 1.
  const int target = data[0] % kTargetCount;
  const std::uint8_t* block = data + 1;
  // A one-byte input gives an empty block of length 0, which is still bound.
  const int length = static_cast<int>(size - 1);
  switch (target) {
    case kCharaParam: BindCharaParamTable(block, length); break;
    case kQuest: BindQuestTable(block, length); break;
    case kQuestEv: BindQuestEvTable(block, length); break;
    case kCostumeAppend: AppendCostumes(block, length, "fuzz"); break;
    default: BindEquipTableBlock(target, block, length); break;
  }
  // The others keep their good tables.
  for (int t = 0; t < kEquipTableCount; ++t)
    if (t != target && !(t == 0 && target == kCostumeAppend)) Check(GetEquipRecordCount(t) == 2);
  if (target != kCharaParam) Check(GetCharaParamCount() == 1);
  if (target != kQuest) Check(GetQuestCount() == 2);
  if (target != kQuestEv) Check(GetQuestEvCount() == 1);
  // Lookups over whatever was bound.
  for (int t = 0; t < kEquipTableCount; ++t) {
    // The fuzzed table may hold any count up to its capacity, whatever its block claims.
    Check(GetEquipRecordCount(t) <= kEquipCapacity[t]);
    // Reading the last four bytes of each record shows whether the whole record lies inside the
    // block.
    for (int i = 0; i < GetEquipRecordCount(t); ++i) (void)EquipI32(GetEquipRecordAt(t, i), kEquipRecordSize[t] - 4);
  }
  (void)FindEquipRecord(0x1234);
  (void)FindLevelRow(0x1234, 1)->hp;
  (void)GetPointHpBonus(0x1234, 1);
  // The name's terminator must come within the first 20 bytes, or 24 for events below.
  for (int i = 0; i < GetQuestCount(); ++i) Check(std::strlen(GetQuestRecord(i)->name) < 20);
  for (int i = 0; i < GetQuestEvCount(); ++i) Check(std::strlen(GetQuestEvRecord(i)->name) < 24);
  (void)FindQuestIndex(0x1234);
  // Puts the good table back, as the next input may pick another target and will then expect this
  // one intact. The fuzzed block also belongs to the caller and must not stay bound after the
  // return.
  BindGood(target);
  return 0;
}
