#pragma once
// Progress: open quests and their best ranks, the evaluation of a story scene
// from its quests' ranks, multiplayer clears and rank, fixed parties and the
// treasure sets. Stored in game variables and in the game record.
#include <cstdint>

constexpr int kTreasureSetCount = 25;
constexpr int kTreasuresPerSet = 5;
constexpr int kMultiRankTop = 9;

int GetRankPoints(int rank);
int GetSceneThreshold(int scene);  // 0 outside 0..12

bool IsQuestOpen(const char* quest);
void OpenQuest(const char* quest);
void CloseQuest(const char* quest);
void OpenQuestWithNotice(const char* quest);
void RecordBestRank(int questIndex, int rank);
int GetBestRank(int questIndex);
bool IsGameVarPositive(const char* name);
bool AllGameVarsPositive(int count, const char* const* names);
bool IsQuestEvCleared(int i);
int ListOpenExtraQuests(int scene, int* count, int* indices, int max);

// After a cleared story quest: 0 nothing new, 1 below the threshold, 2 passed,
// 3 perfect; out scene gets the quest's scene number.
int EvaluateScene(int questIndex, int* outScene);

void AddMultiGroupClear(int questIndex);
void CheckMultiEnd();
bool CanRaiseMultiRank();
int RaiseMultiRank();
void RefreshQuestEvents();

// A story scene passed in the scene evaluation (1-12) earns its achievement
// (n + 17); the story scene grants the pending ones at its next grant. A scene
// outside 1-12 is ignored.
constexpr int kStoryFlagAchievements = 12;
void MarkStoryFlagAchievement(int scene);
bool IsStoryFlagAchievementPending(int scene);
// True when the scene's achievement was pending; it is no longer.
bool TakeStoryFlagAchievement(int scene);
void ClearStoryFlagAchievements();

// The current quest (the play state's quest index); 0 without one.
uint32_t GetQuestTargetName(int i);
int GetQuestOption();
int GetQuestTargetKinds();
int GetQuestTargetNum(int i);
int GetQuestGoalType();
int GetQuestTargetExtra(int i);
int GetActiveGoalType();
// The current quest's music keys and switching flag, for the sound layer's
// quest music; false without a current quest.
struct QuestMusicRecord;
bool GetCurrentQuestMusic(QuestMusicRecord* out);

int GetQuestPartySize(int questIndex);
bool IsQuestPartyMember(int bit, int questIndex);
// Fills the play party from the quest's fixed members, at most four.
void BuildQuestParty(int questIndex);

int TreasureSetOf(int t);
void ObtainTreasure(int t);
bool IsTreasureObtained(int t);
bool IsTreasureSetComplete(int set);
bool AreAllTreasureSetsComplete();
void GetTreasureSet(uint8_t* out, int set);
void MarkTreasureSetRewarded(int set);
bool IsTreasureSetRewarded(int set);
