#pragma once
// The story's fixed unlock tables: characters opened by seen scenes, support
// characters, backstage scenes opened by the party that cleared a quest, and
// the heard marks of the music.
#include "core/name_hash.h"

constexpr int kOpenCharaCount = 28;
constexpr int kSupportCharaCount = 7;
constexpr int kBackstageCount = 10;

bool IsCharacterOpen(int i);
void OpenCharactersBySeenScenes();
void CheckAdvS100Achievement();
bool IsSupportCharaOpen(int i);
void OpenSupportChara(int i);
// After a cleared story quest: opens the backstage scenes whose rule names
// the quest and the pair in party slots 0 and 1.
void UnlockBackstageByPair(int questIndex);
bool IsBackstageOpen(int i);
void OpenBackstage(int i);
bool HasUnseenBackstage();
int CountUnseenBackstage();
int GetUnseenBackstage(int n);  // -1 when fewer

// Marks the track heard ("bgm%03d" of its number, 3 when not yet heard).
void MarkBgmHeard(const char* name);
bool IsBgmHeard(const char* name);
// The sound test's cues: 49 of them, each unlocked once its track was heard.
int GetSoundCueCount();
bool IsSoundCueUnlocked(const char* cue);
int GetLastStorySlotIndex();
// The sound categories (cue sheet names) of music, system sounds, system
// voices, action sounds, adventure voices and adventure sounds.
const char* GetBgmCategoryName();
const char* GetSystemCategoryName();
const char* GetSysVoiceCategoryName();
const char* GetActSeCategoryName();
const char* GetAdvVoiceCategoryName();
const char* GetAdvSeCategoryName();
// The opening movie follows the logo in this game.
bool IsOpeningMovieEnabled();
