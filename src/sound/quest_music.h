#pragma once
// Quest music: the quest's own music from the start, a second piece while the
// enemy side asks for it each frame, a transformed character's theme over both,
// and a restart whenever the music's cue ends.
#include <cstdint>

#include "core/name_hash.h"

// The fields of the current quest's record that choose its music.
struct QuestMusicRecord {
  NameKey music;
  NameKey secondMusic;
  std::int32_t flag;  // not 0: no switching
};
// Where the quest records and the characters' transformation music come from
// (the game database, above this layer). Unset: no quest record, no theme.
void SetQuestMusicSources(bool (*currentQuest)(QuestMusicRecord* out), const char* (*transformMusic)(NameKey chara));

void SelectQuestMusic();
void StartQuestMusic(const char* name);
void BeginQuestMusic();
void UpdateQuestMusic();
const char* WantedQuestMusic();
void RequestSecondMusic();
void SetMusicCharacter(NameKey key);
void DisableQuestMusicSwitching();
void HoldQuestMusic();
void ReleaseQuestMusicHold();
void SetQuestMusicStopped(bool stopped);
void StopQuestMusic();
void HoldAndStopQuestMusic();
const char* QuestMainMusic();
const char* QuestSecondMusic();
