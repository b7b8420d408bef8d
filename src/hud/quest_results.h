#pragma once
// What a finished quest earns: the grants made when the results begin, the
// reward list the result page shows (building it also hands over what was
// found on the field), and the experience count of a character panel with
// its level-ups.
#include <cstdint>

#include "core/name_hash.h"

constexpr int kResultRowMax = 100;
constexpr int kResultCreditTextSize = 32;
// Each counting frame moves needed / 45 points; a level whose need is not a
// multiple of 45 loses the remainder.
constexpr int kResultExpDivisor = 45;
constexpr int kResultLevelMax = 99;

// The index of a quest reward's key in the reward key table ("USE_N", then
// the programs, then the upgrade codes); -1 when the key is not there.
int FindResultRewardKey(NameKey key);

// The grants made as the results begin: used items for a cleared or failed
// quest; money and the quest's own rewards for a cleared one. Outcome 1
// cleared, 2 failed, anything else grants nothing.
void GrantQuestResults(int outcome);

struct ResultRow {
  std::int32_t count;
  const char* text;  // null: a blank line
  bool showCount;
};

class ResultRewardList {
 public:
  // Credits and the quest's rewards (cleared only), then what was found on
  // the field: upgrade codes, programs, new accessories (sets, then singles)
  // and new treasure pieces, which are marked owned here. Then everything
  // found is granted. Rows past the hundredth are dropped.
  void Build(int outcome);
  void Clear();

  int RowCount() const { return count_; }
  // The leading rows that come from the quest's own reward table.
  int QuestRowCount() const { return questRows_; }
  const ResultRow& Row(int i) const { return rows_[i]; }
  const char* CreditText() const { return credits_; }

 private:
  void Add(std::int32_t count, const char* text, bool showCount);

  ResultRow rows_[kResultRowMax] = {};
  int count_ = 0;
  int questRows_ = 0;
  int dropped_ = 0;
  char credits_[kResultCreditTextSize] = {};
};

// The experience count of one character panel. The save record of the
// character takes every counted point at once; the panel shows the running
// total and the gauge.
class ResultExpCounter {
 public:
  // `chara` is the character's id (14 or more for a transformed form, which
  // shares the save record of id - 14); `earned` the quest's experience.
  void Open(int chara, std::int32_t earned);
  void Reset();
  // One counting frame; true when the character gained a level in it.
  bool Step();
  // Counts everything still pending at once (no level-up is reported).
  void Finish();
  bool IsDone() const { return pending_ <= 0; }
  // Experience / needed, at most 1; full at the top level.
  void RefreshGauge();

  int Chara() const { return chara_; }
  std::int32_t Needed() const { return needed_; }
  std::int32_t Pending() const { return pending_; }
  std::int32_t Counted() const { return counted_; }
  float Gauge() const { return gauge_; }

 private:
  int RecordId() const { return chara_ >= 14 ? chara_ - 14 : chara_; }
  float Ratio(std::int32_t experience) const;

  int chara_ = -1;
  std::int32_t needed_ = 0;
  std::int32_t pending_ = 0;
  std::int32_t counted_ = 0;
  float gauge_ = 0.0f;
};
