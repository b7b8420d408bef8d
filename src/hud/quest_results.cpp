/*
 * Pays out a finished quest and prepares what the result page shows. GrantQuestResults hands over
 * used items, money and the quest's own rewards, while ResultRewardList::Build lists those rewards
 * and the field finds, then applies the finds. ResultExpCounter moves earned experience into the
 * save record a slice per frame and handles level-ups on the way. Granting and building both
 * change the saved game, so each belongs to one run per finished quest. Both select the quest's
 * record before they read its rewards.
 */
#include "hud/quest_results.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "gamedata/achievements.h"
#include "gamedata/chara_params.h"
#include "gamedata/chara_tables.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/inventory.h"
#include "gamedata/play_state.h"
#include "gamedata/progress.h"
#include "gamedata/quest_tables.h"
#include "gamedata/text_tables.h"
#include "stage/quest_state.h"
#include "stage/stage_phases.h"
#include "ui/ui_text_utils.h"

namespace {

constexpr int kRewardKeyUseItem = 0;
// The reward key table is split by index: 0 is the usable item, 1 to 52 are programs and 53
// onwards are upgrade codes. Index 5 is therefore program 4, and index 60 is code 7.
constexpr int kRewardKeyFirstProgram = 1;
constexpr int kRewardKeyFirstCode = 53;
constexpr int kAccessorySetsShown = 8;
constexpr int kSingleAccessoriesShown = 28;
constexpr int kTreasurePieces = kTreasureSetCount * kTreasuresPerSet;
constexpr int kAchievementTopLevel = 5;
constexpr int kProgramsShown = 52;

// Pickup kinds of the quest's found table.
constexpr int kFoundAccessory = 2;
constexpr int kFoundProgram = 3;
constexpr int kFoundCode = 4;
constexpr int kFoundTreasurePiece = 5;

// A zero key gives null, which the list shows as a blank line.
const char* EquipText(NameKey key, int occurrence) {
  return key ? FindTableText(kTextItemName, key, occurrence) : nullptr;
}

// Pieces are numbered through all sets, so the quotient picks the set and the remainder the place
// in it. The keys start four bytes into the record, hence the 1 +; memcpy reads them without
// relying on the byte buffer's alignment.
NameKey TreasurePieceKey(int piece) {
  std::uint8_t record[kSetRecordSize];
  GetTreasureSet(record, piece / kTreasuresPerSet);
  std::uint32_t key;
  std::memcpy(&key, record + 4 * (1 + piece % kTreasuresPerSet), sizeof key);
  return key;
}

}  // namespace

int FindResultRewardKey(NameKey key) {
  for (int i = 0; i < kRewardKeyCount; ++i)
    if (GetRewardKey(i) == key) return i;
  return -1;
}

void GrantQuestResults(int outcome) {
  if (outcome != kQuestCleared && outcome != kQuestFailed) return;
  ApplyUsedItems();
  if (outcome != kQuestCleared) return;
  AddMoney(GetQuestRewardIfCleared());
  const int quest = GetQuestIndex();
  SelectQuestRecord(quest);
  const int rewards = std::clamp(GetQuestRewardTotal(quest), 0, kQuestRewardMax);
  for (int i = 0; i < rewards; ++i) {
    int value = 0;
    // GetSelectedReward reads the record chosen by SelectQuestRecord above, and value matters just
    // for the usable item. A key missing from the table is skipped without stopping the other
    // rewards.
    const int index = FindResultRewardKey(GetSelectedReward(i, &value));
    if (index < 0) continue;
    const int amount = GetQuestRewardCount(i, quest);
    for (int n = 0; n < amount; ++n) {
      // Tested from the highest range down, because a code's index would also satisfy the program
      // test.
      if (index >= kRewardKeyFirstCode)
        AddCode(index - kRewardKeyFirstCode);
      else if (index >= kRewardKeyFirstProgram)
        AddProgram(index - kRewardKeyFirstProgram);
      else if (index == kRewardKeyUseItem)
        AddItem(value);
    }
  }
}

void ResultRewardList::Clear() {
  for (ResultRow& r : rows_) r = {0, nullptr, false};
  count_ = 0;
  questRows_ = 0;
  dropped_ = 0;
  credits_[0] = '\0';
}

// Rows keep the text pointer and not a copy, so the text must outlive the list's contents. The
// credit row points into credits_, which Clear empties.
void ResultRewardList::Add(std::int32_t count, const char* text, bool showCount) {
  if (count_ >= kResultRowMax) {
    ++dropped_;
    return;
  }
  rows_[count_++] = {count, text, showCount};
}

void ResultRewardList::Build(int outcome) {
  Clear();
  const int quest = GetQuestIndex();
  SelectQuestRecord(quest);
  LOG_DEBUG("hud", "ActResult:%d", outcome);
  if (outcome == kQuestCleared) {
    if (GetQuestRewardCredits(quest) != 0) {
      std::snprintf(credits_, sizeof credits_, "%d", GetQuestRewardIfCleared());
      Add(0, credits_, false);
      ++questRows_;
    }
    const int rewards = std::clamp(GetQuestRewardTotal(quest), 0, kQuestRewardMax);
    for (int i = 0; i < rewards; ++i) {
      Add(GetQuestRewardCount(i, quest), GetQuestRewardText(i, quest), true);
      ++questRows_;
    }
    // Rows past the list's end are not quest rows either.
    questRows_ = std::min(questRows_, count_);
  }
  // Any other outcome leaves the list empty and the field finds unapplied.
  if (outcome != kQuestCleared && outcome != kQuestFailed) return;

  for (int i = 0; i < kCodeCount; ++i) {
    const int found = GetPending(kFoundCode, i);
    if (found > 0) Add(found, EquipText(GetUpgradeCodeKey(i), 0), true);
  }
  for (int i = 0; i < kProgramsShown; ++i) {
    const int found = GetPending(kFoundProgram, i);
    if (found > 0) Add(found, EquipText(GetRewardKey(kRewardKeyFirstProgram + i), 0), true);
  }
  // An accessory gets one row without a count, however many were found, and none if it is already
  // owned or has no key.
  auto addAccessory = [this](int n) {
    if (GetPending(kFoundAccessory, n) <= 0) return;
    const NameKey key = GetProcessorKey(n, false);
    if (key && !IsAccessoryOwnedByHash(key)) Add(0, ItemTextByKey(key, 0), false);
  };
  for (int n = 0; n < kAccessorySetsShown; ++n) addAccessory(n);
  // 112, 113, 122, 123, ... 242, 243: the singles a quest can drop.
  for (int j = 0; j < kSingleAccessoriesShown; ++j) addAccessory((j / 2) * 10 + j % 2 + 112);
  for (int piece = 0; piece < kTreasurePieces; ++piece) {
    if (GetPending(kFoundTreasurePiece, piece) <= 0) continue;
    const NameKey key = TreasurePieceKey(piece);
    if (GetGameVarBoolByHash(key)) continue;
    // Marking the piece here also keeps a later piece with the same key from being listed again.
    SetGameVarByHash(key, 1);
    Add(0, FindTableText(kTextTreasure, key, 0), false);
  }
  if (dropped_ > 0) LOG_WARN("hud", "reward list: %d rows past the first %d dropped", dropped_, kResultRowMax);

  // Has to stay last: the loops above read the pending counts and test ownership as it was before
  // the finds were handed over.
  ApplyAllPending();
}

void ResultExpCounter::Reset() {
  chara_ = -1;
  needed_ = pending_ = counted_ = 0;
  gauge_ = 0.0f;
}

float ResultExpCounter::Ratio(std::int32_t experience) const {
  // At the top level nothing is needed any more: the gauge stays full.
  if (needed_ <= 0) return 1.0f;
  return std::min(1.0f, static_cast<float>(experience) / static_cast<float>(needed_));
}

// Reads the save record but adds nothing to it; Step does that. Without a record pending_ stays 0,
// so IsDone is true at once.
void ResultExpCounter::Open(int chara, std::int32_t earned) {
  Reset();
  chara_ = chara;
  const CharaSaveRecord* record = GetCharaSaveRecord(RecordId());
  if (!record) return;
  needed_ = GetExpToNextLevel(GetCharaKey(RecordId()), record->level);
  gauge_ = Ratio(record->experience);
  pending_ = earned;
}

void ResultExpCounter::RefreshGauge() {
  const CharaSaveRecord* record = GetCharaSaveRecord(RecordId());
  if (record) gauge_ = Ratio(record->experience);
}

// Moves one slice from pending_ to the record. With 100 needed, a slice is 100 / 45 = 2 points.
// From 99 experience and 50 pending, the record reaches 101 and pending_ 48; the remainder 100 %
// 45 = 10 makes it 38, and the 1 point above the need returns, leaving 39 pending and 11 counted.
bool ResultExpCounter::Step() {
  if (pending_ <= 0) return false;
  CharaSaveRecord* record = GetCharaSaveRecord(RecordId());
  if (!record) {
    pending_ = 0;
    return false;
  }
  if (record->level >= kResultLevelMax) {
    pending_ = 0;
    UnlockAchievement(kAchievementTopLevel);
    return false;
  }
  if (needed_ <= 0) {
    // A character without a level table has nothing to count towards.
    pending_ = 0;
    return false;
  }
  // At least one point a frame, so a level that needs fewer than 45 ends.
  std::int32_t step = std::max(1, needed_ / kResultExpDivisor);
  pending_ -= step;
  if (pending_ < 0) {
    // pending_ is negative here, so adding it trims the last slice: 1 pending and a slice of 2
    // give -1 and a step of 1.
    step += pending_;
    pending_ = 0;
  }
  record->experience += step;
  counted_ += step;
  gauge_ = Ratio(record->experience);
  if (record->experience < needed_) return false;

  const std::int32_t remainder = needed_ % kResultExpDivisor;
  // This can take pending_ below zero, which IsDone and the next Step treat as finished.
  pending_ -= remainder;
  counted_ += remainder;
  gauge_ = 0.0f;
  const std::int32_t overflow = record->experience - needed_;
  pending_ += overflow;
  counted_ -= overflow;
  ++record->level;
  if (record->level == kResultLevelMax) UnlockAchievement(kAchievementTopLevel);
  // Points and the next need both use the level just reached, so the increment has to come first.
  AddCharaPoints(RecordId(), GetLevelPointGain(record->level));
  needed_ = GetExpToNextLevel(GetCharaKey(RecordId()), record->level);
  record->experience = 0;
  return true;
}

// Ends because a Step that gains no level lowers or zeroes pending_, and levels stop at
// kResultLevelMax. Level-ups met on the way still reach the save record and grant their points.
void ResultExpCounter::Finish() {
  while (pending_ > 0) Step();
}
