/*
 * Turns quest ranks, multiplayer clears and treasures into progress, kept mostly in game variables
 * whose names or hashes come from the quest and treasure-set records. A quest's own name is the
 * variable of its best rank, and that name after "Op_" is its open flag. EvaluateScene adds up the
 * ranks of a scene's story quests, so RecordBestRank has to run first for a new result to count.
 * Passing a scene also marks an achievement as pending, in memory, until TakeStoryFlagAchievement
 * collects it. The getters for the current quest go through the play state's quest index.
 */
#include "gamedata/progress.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "gamedata/achievements.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/game_vars.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "sound/quest_music.h"

namespace {

// Indexed by the 1-based scene number. Scene 2 needs 210 points, which three quests at rank 4
// reach (3 x 70). Scene 12 has 0, so a rank in each of its story quests is enough to pass it.
const int kThresholds[13] = {0, 70, 210, 280, 350, 350, 490, 70, 420, 420, 490, 560, 0};
// CheckMultiEnd passes the length 8 as a literal, so a change to this list has to be made there
// too.
const char* const kMultiEndQuests[8] = {"act_m012", "act_m014", "act_m016", "act_m019",
                                        "act_m021", "act_m023", "act_m025", "act_m049"};
constexpr int kMultiClearMax = 100;

// Indexed directly by scene number, hence the extra element; index 0 stays unused.
bool g_storyFlagPending[kStoryFlagAchievements + 1] = {};

std::string OpenVar(const char* quest) { return std::string("Op_") + quest; }

std::string SceneVar(int scene) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "Scene%02d", scene);
  return buf;
}

// NowOpenScene moves on only when it stands at this scene, so passing an earlier scene late does
// not move it. The fail count is cleared only together with that move.
void SetScenePassed(int scene, bool resetFails) {
  if (GetGameVar("NowOpenScene") == scene) {
    SetGameVar("NowOpenScene", scene + 1);
    if (resetFails) SetGameVar("FailSceneCnt", 0);
  }
  SetGameVar("SuccessScene", scene);
  MarkStoryFlagAchievement(scene);
}

bool IsStoryFlagScene(int scene) { return scene >= 1 && scene <= kStoryFlagAchievements; }

// Word 0 of a set record is the variable key of the set's reward mark, words 1 to 5 are the keys
// of its treasures. The bytes are copied out because the byte buffer need not be aligned for a
// 32-bit read.
uint32_t SetWord(int set, int word) {
  uint8_t record[kSetRecordSize];
  FindSetRecord(record, set);
  uint32_t v;
  std::memcpy(&v, record + 4 * word, 4);
  return v;
}

const QuestRecord* Current() { return GetQuestRecord(GetQuestIndex()); }

}  // namespace

// Only rank 6 gives 100 points, and EvaluateScene asks for 100 per quest, so a scene is perfect
// only with rank 6 in each of its story quests.
int GetRankPoints(int rank) {
  static const int kPoints[7] = {0, 10, 20, 50, 70, 80, 100};
  return rank >= 1 && rank <= 6 ? kPoints[rank] : 0;
}

int GetSceneThreshold(int scene) { return scene >= 0 && scene <= 12 ? kThresholds[scene] : 0; }

bool IsQuestOpen(const char* quest) { return quest && GetGameVarBool(OpenVar(quest).c_str()); }
void OpenQuest(const char* quest) {
  if (quest) SetGameVar(OpenVar(quest).c_str(), 1);
}
void CloseQuest(const char* quest) {
  if (quest) SetGameVar(OpenVar(quest).c_str(), 0);
}

// The notice carries the fixed key of "Op_Quest", not the quest's name, so quests opened while one
// is still listed share it. When the list is full the notice is dropped, but the quest is open all
// the same.
void OpenQuestWithNotice(const char* quest) {
  OpenQuest(quest);
  const uint32_t key = NameHash("Op_Quest");
  const int n = GetUnlockNoticeCount();
  if (n >= kUnlockNoticeMax || FindUnlockNotice(key, -1)) return;
  *GetUnlockNoticeEntry(n) = {0, key};
  SetUnlockNoticeCount(n + 1);
}

// Only raises the stored value: a replay with a lower rank changes nothing.
void RecordBestRank(int questIndex, int rank) {
  const QuestRecord* q = GetQuestRecord(questIndex);
  if (q && GetGameVar(q->name) < rank) SetGameVar(q->name, rank);
}

int GetBestRank(int questIndex) {
  const QuestRecord* q = GetQuestRecord(questIndex);
  return q ? GetGameVar(q->name) : 0;
}

bool IsGameVarPositive(const char* name) { return name && GetGameVar(name) > 0; }

bool AllGameVarsPositive(int count, const char* const* names) {
  for (int i = 0; i < count; ++i)
    if (!IsGameVarPositive(names[i])) return false;
  return true;
}

bool IsQuestEvCleared(int i) {
  const QuestEvRecord* r = GetQuestEvRecord(i);
  return r && IsGameVarPositive(r->name);
}

// Takes a 0-based scene, while the records count from 1: scene 0 lists the quests of record scene
// 1. The search stops at max entries, so the count never covers more than was written to indices.
int ListOpenExtraQuests(int scene, int* count, int* indices, int max) {
  int n = 0;
  for (int i = 0; i < GetQuestCount() && n < max; ++i) {
    const QuestRecord* q = GetQuestRecord(i);
    if (q->kind == 1 && q->scene == scene + 1 && IsQuestOpen(q->name)) indices[n++] = i;
  }
  if (count) *count = n;
  return n;
}

// The variable SceneNN holds the scene's state: 0 not yet judged, 1 below the threshold, 2 passed,
// 3 perfect. A state never goes down here, and a nonzero result is returned only on the call that
// changes it.
int EvaluateScene(int questIndex, int* outScene) {
  const QuestRecord* quest = GetQuestRecord(questIndex);
  if (!quest) return 0;
  const int s = quest->scene;
  if (outScene) *outScene = s;
  const std::string sceneVar = SceneVar(s);
  const int state = GetGameVar(sceneVar.c_str());
  // A scene already passed brings SuccessScene up to date and marks its achievement again, so a
  // repeat clear makes it pending once more even after it was taken.
  if (state == 2 || state == 3) {
    if (GetGameVar("SuccessScene") < s) SetGameVar("SuccessScene", s);
    MarkStoryFlagAchievement(s);
    if (state == 3) return 0;
  }
  int sum = 0, n = 0;
  for (int i = 0; i < GetQuestCount(); ++i) {
    const QuestRecord* q = GetQuestRecord(i);
    if (q->kind != 0 || q->scene != s) continue;
    const int rank = GetGameVar(q->name);
    // One story quest without a rank ends the evaluation with the state untouched; the scene is
    // judged only once all of them are cleared.
    if (rank <= 0) return 0;
    sum += GetRankPoints(rank);
    ++n;
  }
  const int full = 100 * n;
  switch (state) {
    case 0:
      if (sum >= full) {
        SetGameVar(sceneVar.c_str(), 3);
        SetScenePassed(s, false);
        return 3;
      }
      // With three quests in scene 2, ranks 4, 4 and 3 give 190, below 210, and the state becomes
      // 1; ranks 4, 4 and 4 give 210 and it becomes 2. This first failure is not added to
      // FailSceneCnt.
      if (sum < GetSceneThreshold(s)) {
        SetGameVar(sceneVar.c_str(), 1);
        return 1;
      }
      SetGameVar(sceneVar.c_str(), 2);
      SetScenePassed(s, false);
      return 2;
    case 1:
      // The full sum is accepted by itself because a threshold can exceed it: five quests in scene
      // 11 reach at most 500, under its 560.
      if (sum >= full || sum >= GetSceneThreshold(s)) {
        const int result = sum >= full ? 3 : 2;
        SetGameVar(sceneVar.c_str(), result);
        SetScenePassed(s, true);
        return result;
      }
      // Further failures count only while this is the newest open scene. The fifth opens the next
      // scene without a pass: the state stays 1, so the scene can still be passed later.
      if (GetGameVar("NowOpenScene") == s) {
        const int fails = GetGameVar("FailSceneCnt") + 1;
        if (fails >= 5) {
          SetGameVar("NowOpenScene", s + 1);
          SetGameVar("FailSceneCnt", 0);
        } else {
          SetGameVar("FailSceneCnt", fails);
        }
      }
      return 0;
    case 2:
      // SetScenePassed is not called again, since the scene was already passed on reaching state
      // 2; only the step to perfect is new.
      if (sum >= full) {
        SetGameVar(sceneVar.c_str(), 3);
        MarkStoryFlagAchievement(s);
        return 3;
      }
      return 0;
    default: return 0;
  }
}

// Keeps one counter for each of the scenes 1 to 5, such as MultiClearCnt3, and stops it at 100.
// Quests of other scenes are not counted.
void AddMultiGroupClear(int questIndex) {
  const QuestRecord* q = GetQuestRecord(questIndex);
  if (!q || q->scene < 1 || q->scene > 5) return;
  char name[20];
  std::snprintf(name, sizeof name, "MultiClearCnt%d", q->scene);
  const int n = GetGameVar(name);
  if (n < kMultiClearMax) SetGameVar(name, n + 1);
}

// Once MultiEnd is set, the ranks are not looked at again.
void CheckMultiEnd() {
  if (GetGameVarBool("MultiEnd")) return;
  if (AllGameVarsPositive(8, kMultiEndQuests)) SetGameVar("MultiEnd", 1);
}

// Each case is the condition for leaving that rank, either a number of clears or a rank in one
// particular quest. Rank 9 falls to the default, so it is the top.
bool CanRaiseMultiRank() {
  switch (GetMultiRank()) {
    case 0: return HasMultiClears(5);
    case 1: return IsGameVarPositive("act_m009");
    case 2: return HasMultiClears(20);
    case 3: return IsGameVarPositive("act_m019");
    case 4: return HasMultiClears(40);
    case 5: return HasMultiClears(70);
    case 6: return IsGameVarPositive("act_m030");
    case 7: return HasMultiClears(100);
    case 8: return IsGameVarPositive("act_m044");
    default: return false;
  }
}

// Climbs one rank per call and returns 1 when it did. A player who meets several conditions needs
// repeated calls: rank 0 goes to 1 on five clears, and the next call asks for act_m009.
int RaiseMultiRank() {
  if (!CanRaiseMultiRank()) return 0;
  ++GetGameRecord()->multiRank;
  return 1;
}

void RefreshQuestEvents() { RefreshQuestEventStates(); }

// Returns the target's key, not a text. 0 stands for a missing quest or an index outside the eight
// targets.
uint32_t GetQuestTargetName(int i) {
  const QuestRecord* q = Current();
  return q && i >= 0 && i < 8 ? static_cast<uint32_t>(q->targetKeys[i]) : 0;
}
int GetQuestOption() { return Current() ? Current()->hitRule : 0; }
int GetQuestTargetKinds() { return Current() ? Current()->targetKinds : 0; }
int GetQuestTargetNum(int i) {
  const QuestRecord* q = Current();
  return q && i >= 0 && i < 8 ? q->targetCounts[i] : 0;
}
int GetQuestGoalType() { return Current() ? Current()->goalType : 0; }
// Leaves out untouched when it returns false.
bool GetCurrentQuestMusic(QuestMusicRecord* out) {
  const QuestRecord* q = Current();
  if (!q || !out) return false;
  out->music = static_cast<NameKey>(q->bgmKey);
  out->secondMusic = static_cast<NameKey>(q->bgmKey2);
  out->flag = q->bgmFlag;
  return true;
}
int GetQuestTargetExtra(int i) {
  const QuestRecord* q = Current();
  return q && i >= 0 && i < 8 ? q->targetValues[i] : 0;
}
// In game mode 1 the quest's own goal is ignored and 0 is returned.
int GetActiveGoalType() { return GetGameMode() == 1 ? 0 : GetQuestGoalType(); }

int GetQuestPartySize(int questIndex) {
  const QuestRecord* q = GetQuestRecord(questIndex);
  return q ? q->partySize : 0;
}

bool IsQuestPartyMember(int bit, int questIndex) {
  const QuestRecord* q = GetQuestRecord(questIndex);
  return q && bit >= 0 && bit < 32 && (q->partyBits >> bit) & 1u;
}

// The old party is reset before the lookup, so an unknown quest leaves a reset party rather than
// the previous one.
void BuildQuestParty(int questIndex) {
  ResetPlayParty();
  const QuestRecord* q = GetQuestRecord(questIndex);
  if (!q) return;
  // The party has four slots, whatever the record asks for.
  const int count = q->partySize < 0 ? 0 : (q->partySize > kPartySlotCount ? kPartySlotCount : q->partySize);
  SetPartyCount(count);
  int slot = 0;
  // Set bits fill the slots from the lowest up, until count is reached. With bits 1, 5 and 9 and a
  // partySize of 2, bits 1 and 5 take slots 0 and 1 and bit 9 is left out.
  for (int j = 0; j < kCharaIdCount && slot < count; ++j)
    if ((q->partyBits >> j) & 1u) SetPartySlot(slot++, j % kCharaCount, j > 13 ? 1 : 0);
}

// Negative values are caught first because integer division rounds toward zero: -1 / 5 would give
// set 0. There is no upper check, so 125 gives 25, one past the last set.
int TreasureSetOf(int t) { return t < 0 ? -1 : t / kTreasuresPerSet; }

// Treasure 7 is in set 1 and has its key in word 3 (1 + 7 % 5). A key of 0 stores nothing. The
// check over all sets comes after the store so that the last treasure counts at once.
void ObtainTreasure(int t) {
  if (t < 0 || t >= kTreasureSetCount * kTreasuresPerSet) return;
  const uint32_t key = SetWord(t / kTreasuresPerSet, 1 + t % kTreasuresPerSet);
  if (key) SetGameVarByHash(key, 1);
  if (AreAllTreasureSetsComplete()) UnlockAchievement(2);
}

// A key of 0 reads as not obtained, which also keeps its set from being complete.
bool IsTreasureObtained(int t) {
  if (t < 0 || t >= kTreasureSetCount * kTreasuresPerSet) return false;
  const uint32_t key = SetWord(t / kTreasuresPerSet, 1 + t % kTreasuresPerSet);
  return key != 0 && GetGameVarBoolByHash(key);
}

bool IsTreasureSetComplete(int set) {
  if (set < 0 || set >= kTreasureSetCount) return false;
  for (int k = 0; k < kTreasuresPerSet; ++k)
    if (!IsTreasureObtained(set * kTreasuresPerSet + k)) return false;
  return true;
}

bool AreAllTreasureSetsComplete() {
  for (int s = 0; s < kTreasureSetCount; ++s)
    if (!IsTreasureSetComplete(s)) return false;
  return true;
}

void GetTreasureSet(uint8_t* out, int set) { FindSetRecord(out, set); }

// The reward mark is separate from completeness, and neither is checked against the other here. A
// set out of range is turned into key 0 and ignored.
void MarkTreasureSetRewarded(int set) {
  const uint32_t key = set >= 0 && set < kTreasureSetCount ? SetWord(set, 0) : 0;
  if (key) SetGameVarByHash(key, 1);
}

bool IsTreasureSetRewarded(int set) {
  const uint32_t key = set >= 0 && set < kTreasureSetCount ? SetWord(set, 0) : 0;
  return key != 0 && GetGameVarByHash(key) >= 1;
}

void MarkStoryFlagAchievement(int scene) {
  if (IsStoryFlagScene(scene)) g_storyFlagPending[scene] = true;
}

bool IsStoryFlagAchievementPending(int scene) { return IsStoryFlagScene(scene) && g_storyFlagPending[scene]; }

// Taking clears the flag, so one mark yields true once, however often it was set before.
bool TakeStoryFlagAchievement(int scene) {
  if (!IsStoryFlagAchievementPending(scene)) return false;
  g_storyFlagPending[scene] = false;
  return true;
}

void ClearStoryFlagAchievements() {
  for (bool& pending : g_storyFlagPending) pending = false;
}
