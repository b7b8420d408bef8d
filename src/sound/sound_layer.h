#pragma once
// The game sound layer: the one interface through which scenes, screens and stage
// objects make sound. Cue ids, handles that follow a playing cue, system sounds,
// music, voice lines, pause and stop by bank, and the cue sheets of each scene.
#include <cstdint>

#include "core/name_hash.h"
#include "sound/sound_engine.h"

// Kind tags of a play.
enum SoundKind : std::int32_t { kSoundKindSe = 0, kSoundKindPositional = 1, kSoundKindVoice = 2, kSoundKindMusic = 3 };

struct SoundHandle {
  SoundCueId cueId;
  std::int32_t voice;
  std::int32_t flag;
};
static_assert(sizeof(SoundHandle) == 12);

// Start-up and shutdown: settings, engine set-up, region 8 as sound memory.
void SoundSystemInit();
void SoundSystemShutdown();
bool QueueSoundSettingsLoad();
// Hooks into the game records, which sit above this layer: the music-heard mark
// of the database tables and the music-title lookup. Unset: nothing is marked,
// no title is found.
void SetBgmHeardHook(void (*markHeard)(const char* name));
void SetSoundTextSource(const char* (*find)(const char* key, int occurrence));

// Cue ids, voices and handles.
std::int32_t PlayCueId(SoundCueId id, SoundHandle* handle, std::int32_t fadeIn);
std::int32_t PlayCueIdAs(SoundCueId id, std::int32_t kind);
std::int32_t PlayCueIntoHandle(SoundHandle* handle, SoundCueId id, std::int32_t kind, float volume,
                               std::int32_t fadeIn);
std::int32_t PlayCueByName(const char* sheetName, const char* cueName);
std::int32_t PlaySheetCueIntoHandle(const char* sheetName, const char* cueName, SoundHandle* handle);
SoundCueId FindSheetCueId(const char* sheetName, const char* cueName);
SoundCueId FindSheetCueIdByKey(NameKey sheetKey, const char* cueName);
SoundCueId FindActionCue(const char* cueName);
bool IsCueIdPlaying(SoundCueId id);
std::int32_t StopCueId(SoundCueId id);
void StopVoiceIndex(std::int32_t voice, std::int32_t fade);
void StopVoiceIndexNow(std::int32_t voice);
void PauseVoiceIndex(std::int32_t voice);
void ResumeVoiceIndex(std::int32_t voice);
bool IsVoiceIndexActive(std::int32_t voice);
bool IsVoiceIndexIdle(std::int32_t voice);
void SetVoiceIndexVolume(std::int32_t voice, float volume);
void ResetSoundHandle(SoundHandle* handle);
bool IsSoundHandleFinished(const SoundHandle* handle);
void StopSoundHandle(SoundHandle* handle);
void StopSoundHandleVoice(SoundHandle* handle, std::int32_t fade);
bool HasSoundHandleVoice(const SoundHandle* handle);
bool IsSoundHandleEmpty(const SoundHandle* handle);
bool IsSoundHandleStarted(const SoundHandle* handle);
bool IsSoundHandlePlaying(const SoundHandle* handle);
void ClearSoundHandleIds(SoundHandle* handle);

// System sounds (slot 1, "SYSTEM").
std::int32_t PlaySystemSe(int bank, int cue);
std::int32_t PlaySeDecide();
std::int32_t PlaySeCursor();
std::int32_t PlaySeCancel();
std::int32_t PlaySeBuzzer();
std::int32_t PlaySystemSe18();
std::int32_t PlaySystemSe21();
std::int32_t PlaySystemSe22();
std::int32_t PlaySystemSe23();
std::int32_t PlaySystemSe24();
std::int32_t PlaySystemSe30();
std::int32_t PlaySystemSe35();
std::int32_t PlaySystemSe37();
std::int32_t PlaySystemSe39();
std::int32_t PlaySystemSe41();
std::int32_t PlaySystemSe42();
std::int32_t PlaySystemSe43();
std::int32_t PlaySystemSe44();
std::int32_t PlaySystemSe45();
std::int32_t PlaySystemSe46();
std::int32_t PlaySeAutoSkip();
std::int32_t PlaySeScreenChange();

// Music (slot 0, "BGM").
constexpr int kBgmNameSize = 32;
std::int32_t PlayBgm(const char* name, std::int32_t fadeIn);
std::int32_t PlayBgmUnnamed(const char* name, std::int32_t fadeIn);
std::int32_t StopBgm(const char* name, std::int32_t fadeOut);
std::int32_t StopCurrentBgm(std::int32_t fadeOut);
std::int32_t SwitchBgm(const char* name, std::int32_t fadeOut, std::int32_t fadeIn);
bool HasCurrentBgm();
const char* GetCurrentBgmName();
// Whether any voice of the music bank is active.
bool IsBgmPlaying();
const char* FindBgmCueName(NameKey key);
const char* FindSoundText(const char* key, int occurrence);

// Voices by name.
std::int32_t PlayVoiceByName(const char* cueName, SoundHandle* handle);
std::int32_t PlaySystemVoiceCue(const char* cueName);
void StopVoiceLines();
std::int32_t PlayAdvSe(const char* cueName, std::int32_t fadeIn);
std::int32_t PlayAdvVoice(const char* cueName, SoundHandle* handle);
void ResetAdvVoiceHandles();
SoundHandle* GetAdvVoiceHandle();
SoundHandle* NextAdvVoiceHandle();

// Cue sheets of the scenes.
bool LoadSystemCueSheets();
bool LoadSystemVoiceCueSheet();
// Once the system sheets are in: the bank the system voice rows play from.
void FinishSoundSetup();
void LoadAdvSoundBanks();
bool LoadActionSeCueSheet();
void ReleaseActionCueSheets();

// Pause and stop.
void PauseSounds(bool all, SoundCueId exceptCue);
void ResumeSounds();
void StopSounds(bool stop, bool withMusic);
void SetSoundPause(bool paused);
bool IsSoundPaused();
// Clears the flag alone; paused voices stay paused.
void ClearSoundPauseFlag();

// Flags and resets.
void SetActionVoiceMute(bool on);
bool IsActionVoiceMuted();
void SetEnemyVoiceBlock(bool on);
bool IsEnemyVoiceBlocked();
void ResetSoundHandles();
void ResetActionVoicePlayers();
