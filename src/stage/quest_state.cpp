/*
 * Keeps one quest record for the whole program behind plain functions, so stage code shares the
 * same party size, clocks and result counters. The online flag has to be set before
 * RecordPartySize, because it decides how the party is counted. ComputeQuestTotal turns the timer
 * and the counters into a total, which ComputeClearRank then compares with the quest's thresholds,
 * so they must run in that order. The pair bonuses stand apart: they look up the first two party
 * slots and their bond rank on every call and give a neutral value when no pair applies.
 */
#include "stage/quest_state.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include "core/timer.h"
#include "gamedata/achievements.h"
#include "gamedata/game_record.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "stage/quest_stage.h"

namespace {

// The counters grow during play, while elapsed, downSum, downPenalty and total stay 0 until
// ComputeQuestTotal fills them.
struct QuestResults {
  std::int32_t memberDownTime[4] = {};
  std::int32_t itemsUsed = 0;
  float experience = 0;
  std::int32_t elapsed = 0;
  std::int32_t downSum = 0;
  std::int32_t downPenalty = 0;
  std::uint32_t total = 0;
  std::int32_t partyBestCombo = 0;
};

struct QuestState {
  bool online = false;
  std::int32_t gameMode = 0;
  std::int32_t memberCount = 1;
  std::int32_t partySize = 1;
  ElapsedClock timer;
  bool timerActive = false;
  // Whole seconds; 0 means the quest has no limit.
  std::int32_t limit = 0;
  ElapsedClock down;
  QuestResults results;
} g_quest;

// Whether the pair bonuses apply: a single-player party of two.
bool PairBonusApplies(int* a, int* b) {
  // On false neither output is written, so callers must test the result before reading a and b.
  if (g_quest.online || GetPartySize() < 2) return false;
  *a = GetPartySlotChara(0);
  *b = GetPartySlotChara(1);
  return true;
}

// Holds the rank to 0 to 10, so a negative one gives no bonus instead of a penalty.
int PairRank(int a, int b) {
  const int r = GetBondRank(a, b);
  return r < 0 ? 0 : (r > 10 ? 10 : r);
}

// Counts both members: for the set {0, 4}, a pair of 0 and 4 gives 2, a pair of 0 and 3 gives 1.
int CountIn(int a, int b, std::initializer_list<int> set) {
  int n = 0;
  for (int id : set) n += (a == id) + (b == id);
  return n;
}

}  // namespace

float GetStageFrameTime() { return GetFrameStep(); }
float GetStageTimeScale2() { return GetTimeScale2(); }
float GetStageScaledStep() { return GetScaledFrameStep(); }
float GetStageScaledStep2() { return GetScaledFrameStep() * GetTimeScale2(); }

void SetOnlineFlag(bool online) { g_quest.online = online; }
bool GetOnlineFlag() { return g_quest.online; }
bool IsOffline() { return !g_quest.online; }
bool IsOfflineAlt() { return !g_quest.online; }

// Offline there is one member who owns the whole party; online each filled slot is one member, so
// both counts are the same.
void RecordPartySize() {
  g_quest.gameMode = GetGameMode();
  if (!g_quest.online) {
    g_quest.memberCount = 1;
    g_quest.partySize = GetPartyCount();
    return;
  }
  int members = 0;
  for (int i = 0; i < 4; ++i) {
    // Zeroed for each slot, so a key that is not filled in counts as an empty slot.
    CharaBuildRecord build{};
    MakePartyCharaBuild(&build, i);
    if (build.key != 0) ++members;
  }
  g_quest.memberCount = g_quest.partySize = members;
}

int GetPartySize() { return g_quest.partySize; }
int GetMemberCount() { return g_quest.memberCount; }
int GetLocalPartySize() { return g_quest.online ? 1 : g_quest.partySize; }

// Drops the limit too, so a limit has to be set after this call.
void ResetQuestTimer() {
  g_quest.timerActive = false;
  g_quest.limit = 0;
  g_quest.timer.Reset();
}

void SetQuestTimeLimit(int minutes) {
  // A limit past what the seconds word holds is as good as none running
  // out; it stays the largest number of whole minutes that fits.
  constexpr int kMaxMinutes = std::numeric_limits<std::int32_t>::max() / 60;
  // Zero or negative minutes leave the earlier limit in place. The largest result is 35791394 * 60
  // = 2147483640, which still fits the 32-bit field.
  if (minutes > 0) g_quest.limit = std::min(minutes, kMaxMinutes) * 60;
}

void SetQuestTimeLimitFromRecord() { SetQuestTimeLimit(GetQuestTimeLimit(GetQuestIndex())); }

void StartQuestTimer() {
  g_quest.timerActive = true;
  g_quest.timer.Restart();
}

void StopQuestTimer() {
  g_quest.timerActive = false;
  g_quest.timer.Pause();
}

void ResumeQuestTimer() {
  // A stage pause leaves timerActive set, so this does nothing then; the next unpaused
  // TickQuestTimer lets the clock run on.
  if (g_quest.timerActive) return;
  g_quest.timerActive = true;
  g_quest.timer.Resume();
}

void ResetStreamClock() { StopQuestTimer(); }

// Pausing here touches the clock but not timerActive, which is how a paused stage differs from a
// stopped timer.
void TickQuestTimer(bool paused) {
  if (!g_quest.timerActive) return;
  if (paused)
    g_quest.timer.Pause();
  else
    g_quest.timer.Resume();
  g_quest.timer.Update();
}

bool QuestElapsedAtLeastMs(std::uint64_t ms) { return g_quest.timer.HasReached(ms); }
std::int64_t GetQuestElapsed() { return static_cast<std::int64_t>(g_quest.timer.GetSeconds()); }
bool IsQuestTimeUp() { return g_quest.limit > 0 && GetQuestElapsed() >= g_quest.limit; }

// Returns 0 both without a limit and once time has run out; IsQuestTimeUp tells the two apart.
std::int32_t GetQuestTimeLeft() {
  if (g_quest.limit <= 0) return 0;
  const std::int64_t left = g_quest.limit - GetQuestElapsed();
  return left > 0 ? static_cast<std::int32_t>(left) : 0;
}

bool IsQuestTimerActive() { return g_quest.timerActive; }
std::int32_t GetQuestTimeLimitSeconds() { return g_quest.limit; }

void ResetDownStopwatch() { g_quest.down.Reset(); }
void PauseDownStopwatch() { g_quest.down.Pause(); }
void ResumeDownStopwatch() { g_quest.down.Resume(); }
void TickDownStopwatch() { g_quest.down.Update(); }
std::int32_t GetDownTime() { return static_cast<std::int32_t>(g_quest.down.GetSeconds()); }
void OnPlayerRevived() { g_quest.down.Pause(); }

void ClearQuestResults() { g_quest.results = QuestResults{}; }

// Keeps the highest time reported for a slot, so a late or repeated smaller report changes
// nothing.
void RaiseMemberDownTime(int slot, std::int32_t seconds) {
  if (slot < 0 || slot >= 4) return;
  if (seconds > g_quest.results.memberDownTime[slot]) g_quest.results.memberDownTime[slot] = seconds;
}

void SetPartyBestCombo(std::int32_t n) { g_quest.results.partyBestCombo = n; }
std::int32_t GetPartyBestCombo() { return g_quest.results.partyBestCombo; }
void CountItemUsed() { ++g_quest.results.itemsUsed; }
void AddExperience(float x) { g_quest.results.experience += x; }
// The sum keeps its fractions and loses them only on reading: 2.7 reads as 2.
std::int32_t GetExperience() { return static_cast<std::int32_t>(g_quest.results.experience); }

// With 300 seconds elapsed, down times of 10 and 20 and 3 items used, downSum is 30, downPenalty
// 60 and the total 300 + 60 + 6 = 366.
void ComputeQuestTotal() {
  QuestResults& r = g_quest.results;
  r.elapsed = static_cast<std::int32_t>(GetQuestElapsed());
  // Offline only the first two slots count, and they stay 0 there. The
  // members' times arrive from other machines: the sums saturate instead of
  // wrapping.
  const int members = g_quest.online ? 4 : 2;
  std::int64_t down = 0;
  for (int i = 0; i < members; ++i) down += r.memberDownTime[i];
  const std::int64_t kMax32 = 0x7fffffff;
  r.downSum = static_cast<std::int32_t>(std::min(down, kMax32));
  r.downPenalty = static_cast<std::int32_t>(std::min(2 * down, kMax32));
  const std::int64_t total = static_cast<std::int64_t>(r.elapsed) + 2 * down + 2 * std::int64_t{r.itemsUsed};
  // A negative sum becomes 0 here; cast straight to unsigned it would turn into a huge total and
  // the lowest rank.
  r.total = static_cast<std::uint32_t>(std::clamp<std::int64_t>(total, 0, 0xffffffff));
}

std::int32_t GetQuestElapsed32() { return g_quest.results.elapsed; }
std::int32_t GetDownPenalty() { return g_quest.results.downPenalty; }
std::int32_t GetItemsUsed() { return g_quest.results.itemsUsed; }
std::uint32_t GetQuestTotal() { return g_quest.results.total; }

std::uint32_t ComputeClearRank() {
  if (GetQuestOutcome() != kQuestCleared) return 0;
  const QuestRecord* q = GetQuestRecord(GetQuestIndex());
  if (!q) return 0;
  // Needs ComputeQuestTotal first: a total still 0 after ClearQuestResults meets the first
  // threshold and ranks 6.
  const std::uint32_t t = g_quest.results.total;
  // The first threshold not exceeded decides: index 0 gives 6, index 4 gives 2, and a total above
  // all five gives 1.
  for (int i = 0; i < 5; ++i)
    if (t <= q->rankThresholds[i]) return static_cast<std::uint32_t>(6 - i);
  return 1;
}

std::int32_t GetQuestRewardIfCleared() {
  return GetQuestOutcome() == kQuestCleared ? GetQuestRewardCredits(GetQuestIndex()) : 0;
}

bool AdvanceBond() {
  int a, b;
  if (!PairBonusApplies(&a, &b)) return false;
  // The rank is read on both sides of AddPairCounter, so the result says whether this one count
  // moved it.
  const int before = GetBondRank(a, b);
  AddPairCounter(a, b);
  const int after = GetBondRank(a, b);
  // Runs after any count that leaves the rank at 10, not just the one that reaches it.
  if (after == 10) UnlockAchievement(9);
  return after != before;
}

std::int32_t BondDropBonusCharas04() {
  int a, b;
  if (!PairBonusApplies(&a, &b)) return 0;
  // A pair of 0 and 4 at rank 5 gives 5 * 2 = 10.
  return PairRank(a, b) * CountIn(a, b, {0, 4});
}

float BondGaugeFactorCharas15() {
  int a, b;
  if (!PairBonusApplies(&a, &b)) return 1.0f;
  // One matching member at rank 10 gives 1.5, two give 2.0.
  return 1.0f + static_cast<float>(CountIn(a, b, {1, 5})) * 0.05f * static_cast<float>(PairRank(a, b));
}

float BondFactorCharas267() {
  int a, b;
  if (!PairBonusApplies(&a, &b)) return 1.0f;
  // Two matching members at rank 10 give 1 + 2 * 0.005 * 10 = 1.1.
  return 1.0f + static_cast<float>(CountIn(a, b, {2, 6, 7})) * 0.005f * static_cast<float>(PairRank(a, b));
}

float BondFactorCharas1113() {
  int a, b;
  if (!PairBonusApplies(&a, &b)) return 1.0f;
  const float r = static_cast<float>(PairRank(a, b));
  // The two parts add up: 11 paired with 13 at rank 10 gives 1 + 0.05 + 0.1 = 1.15.
  return 1.0f + (a == 13 || b == 13 ? 0.005f * r : 0.0f) + (a == 11 || b == 11 ? 0.01f * r : 0.0f);
}

float BondFactorCharas313() {
  int a, b;
  if (!PairBonusApplies(&a, &b)) return 1.0f;
  const float r = static_cast<float>(PairRank(a, b));
  return 1.0f + (a == 13 || b == 13 ? 0.005f * r : 0.0f) + (a == 3 || b == 3 ? 0.01f * r : 0.0f);
}

std::int32_t BondTimerBonusCharas89() {
  int a, b;
  if (!PairBonusApplies(&a, &b)) return 0;
  const int r = PairRank(a, b);
  // A frame count: one matching member at rank 1 and 60 frames per second gives 60 * 20 = 1200, or
  // 20 seconds. Rank 0 is cut off, since the formula would still give 18 seconds.
  return r >= 1 ? CountIn(a, b, {8, 9}) * GetTargetFps() * (18 + 2 * r) : 0;
}

float BondFactorChara10() {
  int a, b;
  if (!PairBonusApplies(&a, &b) || (a != 10 && b != 10)) return 1.0f;
  // Runs from 1.0 at rank 0 to 1.5 at rank 10.
  return 1.0f + 0.05f * static_cast<float>(PairRank(a, b));
}

std::int32_t BondValueChara12() {
  int a, b;
  if (!PairBonusApplies(&a, &b) || (a != 12 && b != 12)) return 0;
  const int r = PairRank(a, b);
  // Rank 1 gives 12 and rank 10 gives 21, with nothing between 0 and 12.
  return r == 0 ? 0 : 11 + r;
}

bool StubTrueByte() { return true; }
std::int32_t StubZero() { return 0; }
