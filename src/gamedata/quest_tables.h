#pragma once
// The quest table ("QUEST", 744-byte records) and the quest-event table
// ("QUEST_EV", 232-byte records) of the game database, their lookups and the
// time-slot and condition rules that open quests.
#include <cstddef>
#include <cstdint>

#include "core/name_hash.h"

struct QuestRecord {  // 744 bytes
  char name[20];
  char secondName[40];
  int16_t panelValue;
  uint8_t unknown62[30];
  uint8_t kind;   // 0 story quest, 1 multiplayer quest
  uint8_t scene;  // 1-based
  int16_t partySize;
  uint32_t partyBits;  // bit j: character j, 0..27
  uint8_t unknown100[4];
  int16_t hitRule;
  uint8_t unknown106[2];
  int16_t goalType;
  int16_t targetKinds;
  int16_t targetCounts[8];
  int32_t targetKeys[8];
  int16_t targetValues[8];
  int32_t bgmKey;
  int32_t bgmKey2;
  int16_t bgmFlag;
  uint8_t unknown186[66];
  int32_t rewardTotal;
  int32_t rewardKeys[8];
  int32_t rewardValues[8];
  int32_t rewardCounts[8];
  int32_t credits;
  int32_t timeLimit;  // minutes
  uint32_t rankThresholds[5];
  int32_t onlineValue;
  uint8_t unknown384[48];
  uint8_t infoData[312];
};
static_assert(sizeof(QuestRecord) == 744);
static_assert(offsetof(QuestRecord, panelValue) == 60);
static_assert(offsetof(QuestRecord, kind) == 92);
static_assert(offsetof(QuestRecord, partySize) == 94);
static_assert(offsetof(QuestRecord, partyBits) == 96);
static_assert(offsetof(QuestRecord, hitRule) == 104);
static_assert(offsetof(QuestRecord, goalType) == 108);
static_assert(offsetof(QuestRecord, targetCounts) == 112);
static_assert(offsetof(QuestRecord, targetKeys) == 128);
static_assert(offsetof(QuestRecord, targetValues) == 160);
static_assert(offsetof(QuestRecord, bgmKey) == 176);
static_assert(offsetof(QuestRecord, bgmFlag) == 184);
static_assert(offsetof(QuestRecord, rewardTotal) == 252);
static_assert(offsetof(QuestRecord, rewardKeys) == 256);
static_assert(offsetof(QuestRecord, rewardValues) == 288);
static_assert(offsetof(QuestRecord, rewardCounts) == 320);
static_assert(offsetof(QuestRecord, credits) == 352);
static_assert(offsetof(QuestRecord, timeLimit) == 356);
static_assert(offsetof(QuestRecord, rankThresholds) == 360);
static_assert(offsetof(QuestRecord, onlineValue) == 380);
static_assert(offsetof(QuestRecord, infoData) == 432);

struct QuestEvCondition {
  char variable[20];
  char condition[20];
};

struct QuestEvRecord {  // 232 bytes
  char name[24];
  int16_t timeSlot;  // 1-based; 0 any time
  uint8_t unknown26[6];
  QuestEvCondition conditions[5];
};
static_assert(sizeof(QuestEvRecord) == 232);
static_assert(offsetof(QuestEvRecord, conditions) == 32);

constexpr int kQuestRewardMax = 8;

// Binds a table from its block (int32 count, then the records). The records
// are copied, so the block may go. A null block leaves the table as it was; a
// block whose count does not fit it, or whose names are not terminated, is
// refused with a logged error and the table is left empty.
bool BindQuestTable(const void* block, int size);
bool BindQuestEvTable(const void* block, int size);
void UnbindQuestTables();

int GetQuestCount();
const QuestRecord* GetQuestRecord(int i);  // null outside 0..count-1
int FindQuestIndex(NameKey key);           // -1 when absent
NameKey GetQuestNameKey(int i);
int GetQuestRewardCredits(int i);
const char* GetQuestSecondName(int i);
int GetQuestTimeLimit(int i);
int GetQuestRewardTotal(int i);
int GetQuestOnlineValue(int i);
const char* GetQuestRewardText(int n, int i);
int GetQuestRewardCount(int n, int i);
const QuestRecord* SelectQuestRecord(int i);
int GetSelectedTimeLimit();
int GetSelectedPanelValue();
int GetSelectedRewardTotal();
NameKey GetSelectedReward(int n, int* value);
const char* GetSelectedRewardText(int n);
const uint8_t* GetSelectedInfoData();
int FindQuestActM000();
int GetStoryQuests(int scene, int* count, int* list, int max);
int CountOpenStoryScenes();

int GetQuestEvCount();
const QuestEvRecord* GetQuestEvRecord(int i);
bool IsCurrentQuestEvName(const char* name);
bool IsInTimeSlot(const QuestEvRecord* record);
bool QuestEvConditionsHold(const QuestEvRecord* record);
void RefreshQuestEventStates();
