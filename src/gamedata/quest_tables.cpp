/*
 * Holds the quest and quest-event tables, copied from database blocks after their counts and texts
 * have been checked. Lookups take a record index and answer out-of-range ones with 0 or null, so
 * callers may pass -1. A single selected quest, set by SelectQuestRecord, feeds the GetSelected
 * functions. Whether a quest is open is not in the tables but in game variables named "Op_" plus
 * the quest name; GetStoryQuests reads them, and RefreshQuestEventStates writes those of the
 * events from time slot and conditions.
 */
#include "gamedata/quest_tables.h"

#include <cstdio>
#include <limits>
#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "gamedata/game_vars.h"
#include "gamedata/play_state.h"
#include "gamedata/text_tables.h"

namespace {

std::vector<QuestRecord> g_quests;
// Runs parallel to g_quests, holding the hash of each name at the same index; both have to be
// cleared and filled together.
std::vector<NameKey> g_questKeys;
std::vector<QuestEvRecord> g_questEvs;
int g_selected = -1;

// Names are later read as C strings, so a field without a terminator would be read past its end.
bool Terminated(const char* field, size_t width) { return std::memchr(field, '\0', width) != nullptr; }

// Reads the count of a table block and checks that `count` records of `T` fit.
template <typename T>
bool ReadTable(const void* block, int size, const char* name, std::vector<T>* out) {
  int32_t count = 0;
  if (size < 4) {
    LOG_ERROR("gamedata", "%s refused: %d bytes hold no count", name, size);
    return false;
  }
  std::memcpy(&count, block, 4);
  // The product is taken in 64 bits because a large count times the record size would overflow 32.
  // Two QUEST records need 4 + 2 x 744 = 1492 bytes; extra bytes after the records are accepted.
  if (count < 0 || int64_t(count) * int64_t(sizeof(T)) > int64_t(size) - 4) {
    LOG_ERROR("gamedata", "%s refused: %d records of %zu bytes do not fit %d bytes", name, count, sizeof(T), size);
    return false;
  }
  out->resize(static_cast<size_t>(count));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (count > 0) std::memcpy(out->data(), static_cast<const uint8_t*>(block) + 4, sizeof(T) * size_t(count));
  return true;
}

// Has to build the same name as OpenVar in progress.cpp, or quests opened there would not be seen
// here.
std::string OpenVarName(const char* questName) { return std::string("Op_") + questName; }

}  // namespace

// The block is read and checked in a local vector, so the live table never holds unchecked
// records. A time limit above 35791394 minutes (the 32-bit maximum divided by 60) only logs a
// warning; the record keeps its value.
bool BindQuestTable(const void* block, int size) {
  if (!block) return false;
  std::vector<QuestRecord> quests;
  bool ok = ReadTable(block, size, "QUEST", &quests);
  for (size_t i = 0; ok && i < quests.size(); ++i) {
    if (!Terminated(quests[i].name, sizeof quests[i].name) ||
        !Terminated(quests[i].secondName, sizeof quests[i].secondName)) {
      LOG_ERROR("gamedata", "QUEST refused: the names of record %zu are not terminated", i);
      ok = false;
    }
  }
  // The stage counts the limit in seconds in a 32-bit word; a longer one is
  // cut to the longest that fits when the quest starts.
  for (size_t i = 0; ok && i < quests.size(); ++i)
    if (quests[i].timeLimit > std::numeric_limits<int32_t>::max() / 60)
      LOG_WARN("gamedata", "QUEST record %zu: time limit of %d minutes is longer than the stage counts", i,
               quests[i].timeLimit);
  // Cleared before the result is tested, so a refused block also drops the old records and the
  // selection. Record pointers handed out earlier are no longer valid after this.
  g_quests.clear();
  g_questKeys.clear();
  g_selected = -1;
  if (!ok) return false;
  g_quests = std::move(quests);
  for (const QuestRecord& q : g_quests) g_questKeys.push_back(NameHash(q.name));
  return true;
}

// Checks the name and both texts of all five conditions, since one without a terminator would be
// read too far later. The quest selection is left alone, as it refers to the other table.
bool BindQuestEvTable(const void* block, int size) {
  if (!block) return false;
  std::vector<QuestEvRecord> evs;
  bool ok = ReadTable(block, size, "QUEST_EV", &evs);
  for (size_t i = 0; ok && i < evs.size(); ++i) {
    bool terminated = Terminated(evs[i].name, sizeof evs[i].name);
    for (const QuestEvCondition& c : evs[i].conditions)
      terminated = terminated && Terminated(c.variable, sizeof c.variable) &&
                   Terminated(c.condition, sizeof c.condition);
    if (!terminated) {
      LOG_ERROR("gamedata", "QUEST_EV refused: the texts of record %zu are not terminated", i);
      ok = false;
    }
  }
  g_questEvs.clear();
  if (!ok) return false;
  g_questEvs = std::move(evs);
  return true;
}

void UnbindQuestTables() {
  g_quests.clear();
  g_questKeys.clear();
  g_questEvs.clear();
  g_selected = -1;
}

int GetQuestCount() { return static_cast<int>(g_quests.size()); }

// The pointer leads into the table itself and holds only until the quest table is bound again or
// unbound.
const QuestRecord* GetQuestRecord(int i) { return i >= 0 && i < GetQuestCount() ? &g_quests[size_t(i)] : nullptr; }

// With duplicate names the first record wins.
int FindQuestIndex(NameKey key) {
  for (size_t i = 0; i < g_questKeys.size(); ++i)
    if (g_questKeys[i] == key) return static_cast<int>(i);
  return -1;
}

NameKey GetQuestNameKey(int i) { return GetQuestRecord(i) ? g_questKeys[size_t(i)] : 0; }
int GetQuestRewardCredits(int i) { return GetQuestRecord(i) ? g_quests[size_t(i)].credits : 0; }
const char* GetQuestSecondName(int i) { return GetQuestRecord(i) ? g_quests[size_t(i)].secondName : nullptr; }
int GetQuestTimeLimit(int i) { return GetQuestRecord(i) ? g_quests[size_t(i)].timeLimit : 0; }
int GetQuestRewardTotal(int i) { return GetQuestRecord(i) ? g_quests[size_t(i)].rewardTotal : 0; }
int GetQuestOnlineValue(int i) { return GetQuestRecord(i) ? g_quests[size_t(i)].onlineValue : 0; }

// A reward key of 0 marks an empty slot and gives null without a text lookup.
const char* GetQuestRewardText(int n, int i) {
  const QuestRecord* q = GetQuestRecord(i);
  if (!q || n < 0 || n >= kQuestRewardMax || q->rewardKeys[n] == 0) return nullptr;
  return FindTableText(kTextItemName, static_cast<NameKey>(q->rewardKeys[n]), q->rewardValues[n]);
}

int GetQuestRewardCount(int n, int i) {
  const QuestRecord* q = GetQuestRecord(i);
  return q && n >= 0 && n < kQuestRewardMax ? q->rewardCounts[n] : 0;
}

// An index out of range clears the selection and returns null; the previous choice is not kept.
const QuestRecord* SelectQuestRecord(int i) {
  g_selected = GetQuestRecord(i) ? i : -1;
  return GetQuestRecord(g_selected);
}

int GetSelectedTimeLimit() { return GetQuestTimeLimit(g_selected); }
int GetSelectedPanelValue() { return GetQuestRecord(g_selected) ? g_quests[size_t(g_selected)].panelValue : 0; }
int GetSelectedRewardTotal() { return GetQuestRewardTotal(g_selected); }

// When there is no such reward, value is set to 0 as well, so the caller never reads an old
// number.
NameKey GetSelectedReward(int n, int* value) {
  const QuestRecord* q = GetQuestRecord(g_selected);
  if (!q || n < 0 || n >= kQuestRewardMax) {
    if (value) *value = 0;
    return 0;
  }
  if (value) *value = q->rewardValues[n];
  return static_cast<NameKey>(q->rewardKeys[n]);
}

const char* GetSelectedRewardText(int n) { return GetQuestRewardText(n, g_selected); }
const uint8_t* GetSelectedInfoData() {
  return GetQuestRecord(g_selected) ? g_quests[size_t(g_selected)].infoData : nullptr;
}

// An absent quest gives 0, the same as the first record, so the result does not tell whether the
// quest exists.
int FindQuestActM000() {
  const int i = FindQuestIndex(NameHash("act_m000"));
  return i < 0 ? 0 : i;
}

// Takes a 0-based scene and lists its open story quests. Counting goes on past max and is cut to
// max at the end only when there is a list; without one, max is ignored and the full number is
// returned.
int GetStoryQuests(int scene, int* count, int* list, int max) {
  int n = 0;
  for (int i = 0; i < GetQuestCount(); ++i) {
    const QuestRecord& q = g_quests[size_t(i)];
    if (q.kind != 0 || q.scene != scene + 1 || !GetGameVarBool(OpenVarName(q.name).c_str())) continue;
    if (list && n < max) list[n] = i;
    ++n;
  }
  if (list && n > max) n = max;
  if (count) *count = n;
  return n;
}

// Stops at the first scene without an open story quest: with scenes 1, 2 and 4 open the result is
// 2.
int CountOpenStoryScenes() {
  int scenes = 0;
  while (scenes < 12 && GetStoryQuests(scenes, nullptr, nullptr, 0) > 0) ++scenes;
  return scenes;
}

int GetQuestEvCount() { return static_cast<int>(g_questEvs.size()); }

const QuestEvRecord* GetQuestEvRecord(int i) {
  return i >= 0 && i < GetQuestEvCount() ? &g_questEvs[size_t(i)] : nullptr;
}

// Uses the play state's quest index as a row of the event table, not of the quest table.
bool IsCurrentQuestEvName(const char* name) {
  const QuestEvRecord* r = GetQuestEvRecord(GetQuestIndex());
  return r && name && std::strcmp(r->name, name) == 0;
}

// The record's slot counts from 1 and the play state's from 0. A slot of 0 becomes -1 and is not
// treated as any time here, so the caller has to handle it first, as RefreshQuestEventStates does.
bool IsInTimeSlot(const QuestEvRecord* record) {
  if (!record) return false;
  static const int kStarts[8] = {12, 14, 16, 18, 20, 22, 24, 0};
  const int s = record->timeSlot - 1;
  const int t = GetTimeSlot();
  if (s == t) return true;
  // In slot 6 the hour decides for the other slots: a record with timeSlot 3 has s = 2 and holds
  // from 16 up to but not including 18. The last pair, 24 and 0, can match no hour, but s = 6 has
  // already returned true above.
  if (t == 6 && s >= 0 && s <= 6) {
    const int h = GetHour();
    return h >= kStarts[s] && h < kStarts[s + 1];
  }
  return false;
}

bool QuestEvConditionsHold(const QuestEvRecord* record) {
  if (!record) return false;
  for (const QuestEvCondition& c : record->conditions) {
    // A condition with either text blank is an unused entry. All others have to hold, so a record
    // with none of them is always fulfilled.
    if (c.variable[0] == '\0' || c.condition[0] == '\0') continue;
    if (!EvaluateCondition(ParseEventCondition(c.variable, c.condition))) return false;
  }
  return true;
}

void RefreshQuestEventStates() {
  for (const QuestEvRecord& r : g_questEvs) {
    const std::string var = OpenVarName(r.name);
    // Leaving its time slot closes an event whatever its conditions say. Inside the slot, or with
    // slot 0, it is only ever opened: conditions that stop holding later do not close it again.
    if (r.timeSlot != 0 && !IsInTimeSlot(&r))
      SetGameVar(var.c_str(), 0);
    else if (!GetGameVarBool(var.c_str()) && QuestEvConditionsHold(&r))
      SetGameVar(var.c_str(), 1);
  }
}
