#pragma once
// The quest's global state beside the stage managers: whether it is played
// online, the party size, the quest timer and its limit, the down stopwatch,
// the counters of the quest total and its clear rank, the pair bonuses of a
// two-member party and the step getters every stage object uses.
#include <cstdint>

// The frame step (1.0 per 1/60 second frame, 1 to 3).
float GetStageFrameTime();
float GetStageTimeScale2();
float GetStageScaledStep();
float GetStageScaledStep2();

void SetOnlineFlag(bool online);
bool GetOnlineFlag();
bool IsOffline();
bool IsOfflineAlt();

// At stage reset: the game mode, member count and party size.
void RecordPartySize();
int GetPartySize();
int GetMemberCount();
int GetLocalPartySize();

// The quest timer: wall-clock whole seconds, paused while the stage is.
void ResetQuestTimer();
void SetQuestTimeLimit(int minutes);
void SetQuestTimeLimitFromRecord();
void StartQuestTimer();
void StopQuestTimer();
void ResumeQuestTimer();
// Per frame: pauses while `paused`, then accumulates.
void TickQuestTimer(bool paused);
bool QuestElapsedAtLeastMs(std::uint64_t ms);
std::int64_t GetQuestElapsed();
bool IsQuestTimeUp();
std::int32_t GetQuestTimeLeft();
bool IsQuestTimerActive();
// A character's camera stream is a cut outside the quest's time: its start
// stops the quest timer, which the camera manager resumes when the cut ends.
void ResetStreamClock();
std::int32_t GetQuestTimeLimitSeconds();

// The time the local player lies defeated (online).
void ResetDownStopwatch();
void PauseDownStopwatch();
void ResumeDownStopwatch();
void TickDownStopwatch();
std::int32_t GetDownTime();
void OnPlayerRevived();

void ClearQuestResults();
void RaiseMemberDownTime(int slot, std::int32_t seconds);
void SetPartyBestCombo(std::int32_t n);
std::int32_t GetPartyBestCombo();
void CountItemUsed();
void AddExperience(float x);
std::int32_t GetExperience();
// elapsed + 2 x the members' down time + 2 x items used.
void ComputeQuestTotal();
std::int32_t GetQuestElapsed32();
std::int32_t GetDownPenalty();
std::int32_t GetItemsUsed();
std::uint32_t GetQuestTotal();
// 6 (best) to 1 by the quest record's unsigned thresholds; 0 unless cleared.
std::uint32_t ComputeClearRank();
std::int32_t GetQuestRewardIfCleared();

// Pair bonuses of a single-player party of two (neutral otherwise).
bool AdvanceBond();
std::int32_t BondDropBonusCharas04();
float BondGaugeFactorCharas15();
float BondFactorCharas267();
float BondFactorCharas1113();
float BondFactorCharas313();
std::int32_t BondTimerBonusCharas89();
float BondFactorChara10();
std::int32_t BondValueChara12();

// Always true / always empty, in place of conditions and sources that are.
bool StubTrueByte();
std::int32_t StubZero();
