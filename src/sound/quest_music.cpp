/*
 * Chooses between the quest's main piece, its second piece and a character's theme, and plays the
 * choice through the BGM calls of the sound layer. BeginQuestMusic reads the quest's record, keeps
 * both names and starts the main one. UpdateQuestMusic then restarts an ended cue and changes to
 * whatever WantedQuestMusic returns. The hold and stopped flags each suspend that update.
 */
#include "sound/quest_music.h"

#include <cstdio>
#include <cstring>

#include "sound/sound_layer.h"

namespace {

// Cue names are copied: the sheet they come from may be released and loaded again.
struct MusicName {
  char text[kBgmNameSize] = "";
  // Tells a missing name, which Get returns as null, from an empty one.
  bool set = false;
  void Assign(const char* name) {
    set = name != nullptr;
    std::snprintf(text, sizeof text, "%s", name ? name : "");
  }
  const char* Get() const { return set ? text : nullptr; }
};

MusicName g_main, g_second;
NameKey g_chara = 0;
SoundCueId g_music_cue = -1;
bool g_switching = false, g_hold = false, g_stopped = false, g_second_wanted = false;
bool (*g_current_quest)(QuestMusicRecord*) = nullptr;
const char* (*g_transform_music)(NameKey) = nullptr;

const char* TransformMusicOf(NameKey chara) { return chara && g_transform_music ? g_transform_music(chara) : nullptr; }

}  // namespace

void SetQuestMusicSources(bool (*currentQuest)(QuestMusicRecord*), const char* (*transformMusic)(NameKey)) {
  g_current_quest = currentQuest;
  g_transform_music = transformMusic;
}

void SelectQuestMusic() {
  g_switching = false;
  g_second.Assign(nullptr);
  QuestMusicRecord record{};
  // Without a record, switching stays off and cue 20 of bank 0 is the main piece; a record whose
  // music is not found falls back to cue 25.
  if (!g_current_quest || !g_current_quest(&record)) {
    g_main.Assign(GetCueName(0, 20));
    return;
  }
  g_switching = record.flag == 0;
  const char* main = FindBgmCueName(record.music);
  g_main.Assign(main ? main : GetCueName(0, 25));
  g_second.Assign(FindBgmCueName(record.secondMusic));
}

void StartQuestMusic(const char* name) {
  g_music_cue = FindSheetCueId("BGM", name);
  PlayBgm(name, 60);
}

void BeginQuestMusic() {
  g_switching = true;
  g_hold = false;
  g_second_wanted = false;
  SelectQuestMusic();
  if (g_main.Get()) {
    StartQuestMusic(g_main.Get());
    g_chara = 0;
    g_stopped = false;
  }
}

const char* WantedQuestMusic() {
  if (const char* theme = TransformMusicOf(g_chara)) return theme;
  if (g_second_wanted && g_second.Get()) return g_second.Get();
  return g_main.Get();
}

void UpdateQuestMusic() {
  if (g_hold || g_stopped) return;
  if (!IsCueIdPlaying(g_music_cue)) {
    // Copied first, because starting the music may change the text behind the current name.
    char current[kBgmNameSize];
    std::snprintf(current, sizeof current, "%s", GetCurrentBgmName());
    StartQuestMusic(current);
  }
  if (!g_switching) return;
  const char* wanted = WantedQuestMusic();
  // Cleared after each choice, so the second piece lasts only while RequestSecondMusic is
  // repeated.
  g_second_wanted = false;
  if (wanted && std::strcmp(wanted, GetCurrentBgmName()) != 0) {
    char next[kBgmNameSize];
    std::snprintf(next, sizeof next, "%s", wanted);
    StopCurrentBgm(60);
    StartQuestMusic(next);
  }
}

void RequestSecondMusic() { g_second_wanted = true; }
// A character without a theme is stored as 0, which gives the quest's own music back.
void SetMusicCharacter(NameKey key) { g_chara = TransformMusicOf(key) ? key : 0; }
void DisableQuestMusicSwitching() { g_switching = false; }
void HoldQuestMusic() { g_hold = true; }
void ReleaseQuestMusicHold() { g_hold = false; }
void SetQuestMusicStopped(bool stopped) { g_stopped = stopped; }

void StopQuestMusic() {
  g_stopped = true;
  StopCurrentBgm(30);
}

void HoldAndStopQuestMusic() {
  g_hold = true;
  StopQuestMusic();
}

const char* QuestMainMusic() { return g_main.Get(); }
const char* QuestSecondMusic() { return g_second.Get(); }
