/*
 * Turns cue names, sheet names and plain cue numbers into sound engine calls for the rest of the
 * game. A name is resolved to a bank slot and then to a cue id, the id is played in a voice, and
 * the voice index is returned and, if the caller passed a handle, stored there with the id. A
 * result of -1 means that nothing was found or started, and most calls here simply pass it along.
 * Shared state is small: the recorded music name, two alternating ADV voice handles and a few
 * flags. SoundSystemInit comes first, and a cue can be found only once its sheet is in its bank.
 */
#include "sound/sound_layer.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "asset/load_queue.h"
#include "base/log.h"
#include "core/region.h"
#include "sound/action_voice.h"
#include "sound/cue_sheets.h"
#include "sound/system_voice.h"

namespace {

// These numbers serve both as engine banks and as cue sheet slots: the same value goes to
// QueueCueSheetLoad and to FindCueId. Music must stay at 0, because the pause and stop loops spare
// it by starting at bank 1.
constexpr int kMusicBank = 0;
constexpr int kSystemBank = 1;
constexpr int kVoiceBank = 2;
constexpr int kAdvSeBank = 3;
constexpr int kAdvVoiceBank = 4;
constexpr MemoryRegionId kSoundRegion = 8;

// Two handles used in turn, so starting a new line does not overwrite the handle of the one
// before. The index is only ever 0 or 1.
SoundHandle g_adv_voice[2] = {{-1, -1, 0}, {-1, -1, 0}};
int g_adv_voice_current = 0;
// Name last given to PlayBgm; an empty string means that no music is recorded.
char g_bgm_name[kBgmNameSize] = "";
std::atomic<bool> g_sound_paused{false};
std::atomic<bool> g_action_voice_mute{false};
std::atomic<bool> g_enemy_voice_block{false};
void (*g_mark_bgm_heard)(const char*) = nullptr;
const char* (*g_sound_text)(const char*, int) = nullptr;

// Writes the id even when the voice is -1, so a cue that failed to start leaves a handle with a
// cue but no voice. Handle tests therefore look at the voice first.
std::int32_t StoreInHandle(SoundHandle* handle, SoundCueId id, std::int32_t voice) {
  if (handle) {
    handle->cueId = id;
    handle->voice = voice;
  }
  return voice;
}

std::int32_t PlayNamedInBank(int bank, const char* cueName, SoundHandle* handle) {
  const SoundCueId id = FindCueId(cueName, bank);
  // An unknown name returns before the handle is touched, so the caller has to reset it if old
  // contents must not survive.
  if (id == -1) return -1;
  return PlayCueIntoHandle(handle, id, kSoundKindVoice, 1.0f, 0);
}

}  // namespace

void SoundSystemInit() {
  SoundSettings settings;
  InitSoundSettings(&settings);
  SoundEngineInit(&settings);
  // Has to follow SoundEngineInit, which resets the sound memory and would drop a block handed
  // over earlier.
  void* block = RegionResetZeroBase(kSoundRegion);
  if (block) SetSoundWorkMemory(block, static_cast<std::int32_t>(RegionSize(kSoundRegion)));
  ResetCueSheetSlots();
}

void SoundSystemShutdown() {
  ResetCueSheetSlots();
  SoundEngineShutdown();
}

bool QueueSoundSettingsLoad() { return QueueLoadRequestKind(kLoadSoundSettings); }

void SetBgmHeardHook(void (*markHeard)(const char* name)) { g_mark_bgm_heard = markHeard; }
void SetSoundTextSource(const char* (*find)(const char* key, int occurrence)) { g_sound_text = find; }

// ---------------------------------------------------------------- cue ids, voices and handles

std::int32_t PlayCueId(SoundCueId id, SoundHandle* handle, std::int32_t fadeIn) {
  // With no cue the handle keeps its former contents; with a cue that does not start it is
  // overwritten with voice -1.
  if (id == -1) return -1;
  return StoreInHandle(handle, id, PlayCue(id, kSoundKindSe, nullptr, 1.0f, fadeIn));
}

std::int32_t PlayCueIdAs(SoundCueId id, std::int32_t kind) {
  return id == -1 ? -1 : PlayCue(id, kind, nullptr, 1.0f, 0);
}

std::int32_t PlayCueIntoHandle(SoundHandle* handle, SoundCueId id, std::int32_t kind, float volume,
                               std::int32_t fadeIn) {
  if (id == -1) return -1;
  return StoreInHandle(handle, id, PlayCue(id, kind, nullptr, volume, fadeIn));
}

SoundCueId FindSheetCueIdByKey(NameKey sheetKey, const char* cueName) {
  // The slot that holds the sheet is used directly as the engine's bank number.
  const int slot = FindCueSheetSlot(sheetKey);
  return slot < 0 ? -1 : FindCueId(cueName, slot);
}

SoundCueId FindSheetCueId(const char* sheetName, const char* cueName) {
  return sheetName ? FindSheetCueIdByKey(NameHash(sheetName), cueName) : -1;
}

std::int32_t PlayCueByName(const char* sheetName, const char* cueName) {
  return PlayCueId(FindSheetCueId(sheetName, cueName), nullptr, 0);
}

std::int32_t PlaySheetCueIntoHandle(const char* sheetName, const char* cueName, SoundHandle* handle) {
  return PlayCueIntoHandle(handle, FindSheetCueId(sheetName, cueName), kSoundKindVoice, 1.0f, 0);
}

SoundCueId FindActionCue(const char* cueName) {
  // ACTSE wins over the requested sheets, which are then tried in index order until one has the
  // cue. Empty entries have key 0 and are skipped.
  SoundCueId id = FindSheetCueId("ACTSE", cueName);
  for (int i = 0; i < kRequestedSheetCount && id == -1; ++i) {
    const NameKey key = GetRequestedCueSheet(i);
    if (key != 0) id = FindSheetCueIdByKey(key, cueName);
  }
  return id;
}

bool IsCueIdPlaying(SoundCueId id) { return IsCuePlaying(id); }
std::int32_t StopCueId(SoundCueId id) { return StopCue(id, 0); }

void StopVoiceIndex(std::int32_t voice, std::int32_t fade) {
  if (voice < 0) return;
  // A fade of 0 or less stops the voice at once; a positive one is a length in frames.
  if (fade <= 0)
    StopVoice(voice);
  else
    FadeOutVoice(voice, fade);
}

void StopVoiceIndexNow(std::int32_t voice) { StopVoiceIndex(voice, 0); }
void PauseVoiceIndex(std::int32_t voice) {
  if (voice >= 0) PauseVoice(voice);
}
void ResumeVoiceIndex(std::int32_t voice) {
  if (voice >= 0) ResumeVoice(voice);
}
bool IsVoiceIndexActive(std::int32_t voice) { return voice >= 0 && IsVoiceActive(voice); }
bool IsVoiceIndexIdle(std::int32_t voice) { return !IsVoiceIndexActive(voice); }
void SetVoiceIndexVolume(std::int32_t voice, float volume) { SetVoiceVolume(voice, volume); }

void ResetSoundHandle(SoundHandle* handle) {
  if (handle) *handle = {-1, -1, 0};
}

bool IsSoundHandleFinished(const SoundHandle* handle) {
  // Asks about the cue, not the stored voice, so another voice playing the same cue keeps this
  // handle unfinished.
  return !handle || handle->voice < 0 || !IsCuePlaying(handle->cueId);
}

void StopSoundHandle(SoundHandle* handle) {
  if (!handle) return;
  // Stops by cue id, whereas StopSoundHandleVoice stops just the voice that the handle holds.
  StopCue(handle->cueId, 0);
  ResetSoundHandle(handle);
}

void StopSoundHandleVoice(SoundHandle* handle, std::int32_t fade) {
  if (!handle) return;
  StopVoiceIndex(handle->voice, fade);
  ResetSoundHandle(handle);
}

bool HasSoundHandleVoice(const SoundHandle* handle) { return handle && handle->voice >= 0; }
// A null handle is neither empty nor holding a voice: both this and HasSoundHandleVoice return
// false for it.
bool IsSoundHandleEmpty(const SoundHandle* handle) { return handle && handle->voice < 0; }

bool IsSoundHandleStarted(const SoundHandle* handle) {
  // Null counts as started, so code waiting on an optional handle does not wait forever; an empty
  // handle counts as not started.
  if (!handle) return true;
  if (handle->voice < 0) return false;
  return IsVoiceStarted(handle->voice);
}

bool IsSoundHandlePlaying(const SoundHandle* handle) {
  return handle && handle->voice >= 0 && handle->cueId != -1 && IsCuePlaying(handle->cueId);
}

void ClearSoundHandleIds(SoundHandle* handle) {
  if (!handle) return;
  // Unlike ResetSoundHandle, this leaves the handle's third field as it was.
  handle->cueId = -1;
  handle->voice = -1;
}

// ---------------------------------------------------------------- system sounds

std::int32_t PlaySystemSe(int bank, int cue) {
  // For example, bank 1 and cue 12 give (1 << 16) | 12 = 65548.
  const SoundCueId id = MakeSoundCueId(bank, cue);
  // The buzzer restarts instead of piling up.
  if (cue == 12 && IsCuePlaying(id)) StopCue(id, 0);
  return PlayCueId(id, nullptr, 0);
}

std::int32_t PlaySeDecide() { return PlaySystemSe(kSystemBank, 29); }
std::int32_t PlaySeCursor() { return PlaySystemSe(kSystemBank, 32); }
std::int32_t PlaySeCancel() { return PlaySystemSe(kSystemBank, 36); }
std::int32_t PlaySeBuzzer() { return PlaySystemSe(kSystemBank, 12); }
std::int32_t PlaySystemSe18() { return PlaySystemSe(kSystemBank, 18); }
std::int32_t PlaySystemSe21() { return PlaySystemSe(kSystemBank, 21); }
std::int32_t PlaySystemSe22() { return PlaySystemSe(kSystemBank, 22); }
std::int32_t PlaySystemSe23() { return PlaySystemSe(kSystemBank, 23); }
std::int32_t PlaySystemSe24() { return PlaySystemSe(kSystemBank, 24); }
std::int32_t PlaySystemSe30() { return PlaySystemSe(kSystemBank, 30); }
std::int32_t PlaySystemSe35() { return PlaySystemSe(kSystemBank, 35); }
std::int32_t PlaySystemSe37() { return PlaySystemSe(kSystemBank, 37); }
std::int32_t PlaySystemSe39() { return PlaySystemSe(kSystemBank, 39); }
std::int32_t PlaySystemSe41() { return PlaySystemSe(kSystemBank, 41); }
std::int32_t PlaySystemSe42() { return PlaySystemSe(kSystemBank, 42); }
std::int32_t PlaySystemSe43() { return PlaySystemSe(kSystemBank, 43); }
std::int32_t PlaySystemSe44() { return PlaySystemSe(kSystemBank, 44); }
std::int32_t PlaySystemSe45() { return PlaySystemSe(kSystemBank, 45); }
std::int32_t PlaySystemSe46() { return PlaySystemSe(kSystemBank, 46); }
// Looked up by name, unlike the numbered cues above, so it depends on the SYSTEM sheet being found
// in a slot.
std::int32_t PlaySeAutoSkip() { return PlayCueByName("SYSTEM", "sys_auto_skip"); }
std::int32_t PlaySeScreenChange() { return PlayCueByName("SYSTEM", "sys_gamen_seni"); }

// ---------------------------------------------------------------- music

std::int32_t PlayBgm(const char* name, std::int32_t fadeIn) {
  if (name) {
    // Recorded before playing, so the name stays set even if the cue does not start. Longer names
    // are cut to kBgmNameSize - 1 characters, and a null name leaves the record unchanged.
    std::snprintf(g_bgm_name, sizeof g_bgm_name, "%s", name);
    if (g_mark_bgm_heard) g_mark_bgm_heard(name);
  }
  return PlayCueByNameInBank(kMusicBank, name, kSoundKindMusic, nullptr, 1.0f, fadeIn);
}

std::int32_t PlayBgmUnnamed(const char* name, std::int32_t fadeIn) {
  return PlayCueByNameInBank(kMusicBank, name, kSoundKindMusic, nullptr, 1.0f, fadeIn);
}

std::int32_t StopBgm(const char* name, std::int32_t fadeOut) {
  const std::int32_t count = StopCueByName(kMusicBank, name, fadeOut);
  // Cleared whichever name was passed and however many voices were stopped.
  g_bgm_name[0] = '\0';
  return count;
}

std::int32_t StopCurrentBgm(std::int32_t fadeOut) {
  char name[kBgmNameSize];
  // StopBgm empties g_bgm_name, so it is given a copy rather than the buffer it clears.
  std::memcpy(name, g_bgm_name, sizeof name);
  return StopBgm(name, fadeOut);
}

std::int32_t SwitchBgm(const char* name, std::int32_t fadeOut, std::int32_t fadeIn) {
  // This empties the recorded name before `name` is read, so `name` must not be the pointer from
  // GetCurrentBgmName.
  StopCurrentBgm(fadeOut);
  return PlayBgm(name, fadeIn);
}

bool HasCurrentBgm() { return g_bgm_name[0] != '\0'; }
const char* GetCurrentBgmName() { return g_bgm_name; }

bool IsBgmPlaying() {
  // Looks at voices rather than the recorded name, so music from PlayBgmUnnamed counts too.
  for (int v = 0; v < GetVoiceCount(); ++v)
    if (GetVoiceBank(v) == kMusicBank && IsVoiceActive(v)) return true;
  return false;
}

const char* FindBgmCueName(NameKey key) {
  if (key == 0) return nullptr;
  // Only cue indexes 0 to 63 are searched, and gaps are skipped. The returned name belongs to the
  // loaded sheet and is valid only as long as it stays loaded.
  for (int cue = 0; cue < 64; ++cue) {
    const char* name = GetCueName(kMusicBank, cue);
    if (name && NameHash(name) == key) return name;
  }
  return nullptr;
}

const char* FindSoundText(const char* key, int occurrence) {
  return g_sound_text ? g_sound_text(key, occurrence) : nullptr;
}

// ---------------------------------------------------------------- voices by name

std::int32_t PlayVoiceByName(const char* cueName, SoundHandle* handle) {
  const std::int32_t voice = PlayNamedInBank(kVoiceBank, cueName, handle);
  if (voice < 0) ResetSoundHandle(handle);
  return voice;
}

std::int32_t PlaySystemVoiceCue(const char* cueName) {
  return PlayCueIdAs(FindSheetCueId("SYS_VOICE", cueName), kSoundKindVoice);
}

void StopVoiceLines() { StopBank(kVoiceBank); }

std::int32_t PlayAdvSe(const char* cueName, std::int32_t fadeIn) {
  std::int32_t voice = PlayCueId(FindCueId(cueName, kAdvSeBank), nullptr, fadeIn);
  // The fallback also runs when the first bank has the cue but it could not start.
  if (voice < 0) voice = PlayCueId(FindCueId(cueName, kVoiceBank), nullptr, fadeIn);
  return voice;
}

std::int32_t PlayAdvVoice(const char* cueName, SoundHandle* handle) {
  std::int32_t voice = PlayNamedInBank(kAdvVoiceBank, cueName, handle);
  if (voice < 0) voice = PlayNamedInBank(kVoiceBank, cueName, handle);
  // Either attempt may have left an old or half-filled handle, so it is reset once both have
  // failed.
  if (voice < 0) ResetSoundHandle(handle);
  return voice;
}

void ResetAdvVoiceHandles() {
  ResetSoundHandle(&g_adv_voice[0]);
  ResetSoundHandle(&g_adv_voice[1]);
  g_adv_voice_current = 0;
}

SoundHandle* GetAdvVoiceHandle() { return &g_adv_voice[g_adv_voice_current]; }

SoundHandle* NextAdvVoiceHandle() {
  // Flips 0 to 1 and 1 to 0. The handle returned is not reset and may still describe the line
  // before last.
  g_adv_voice_current ^= 1;
  return &g_adv_voice[g_adv_voice_current];
}

// ---------------------------------------------------------------- cue sheets

bool LoadSystemCueSheets() {
  // Each result is taken separately so that the second load is queued even if the first is
  // refused; joining the calls with && would skip it. True means queued, not loaded.
  const bool bgm = QueueCueSheetLoad(kMusicBank, NameHash("BGM"), NameHash("BGM"));
  const bool system = QueueCueSheetLoad(kSystemBank, NameHash("SYSTEM"), NameHash("SYSTEM"));
  return bgm && system;
}

bool LoadSystemVoiceCueSheet() { return QueueCueSheetLoad(kVoiceBank, NameHash("SYS_VOICE"), NameHash("SYS_VOICE")); }

void FinishSoundSetup() { SelectTrackedBank(); }

void LoadAdvSoundBanks() {
  const NameKey se = NameHash("ADVSE"), voice = NameHash("ADV_VOICE");
  // Sheets already in place are not queued again, so this can be called repeatedly.
  if (!IsCueSheetLoaded(kAdvSeBank, se)) QueueCueSheetLoad(kAdvSeBank, se, se);
  if (!IsCueSheetLoaded(kAdvVoiceBank, voice)) QueueCueSheetLoad(kAdvVoiceBank, voice, voice);
}

bool LoadActionSeCueSheet() { return QueueCueSheetLoad(ActionSeSlot(), NameHash("ACTSE"), NameHash("ACTSE")); }

void ReleaseActionCueSheets() {
  ReleaseRequestedCueSheets();
  ReleaseCueSheetSlot(ActionSeSlot());
}

// ---------------------------------------------------------------- pause and stop

void PauseSounds(bool all, SoundCueId exceptCue) {
  if (all) {
    PauseAllVoices();
  } else if (exceptCue >= 0) {
    // Pauses voice by voice, sparing music and every voice that plays the excepted cue.
    for (int v = 0; v < GetVoiceCount(); ++v) {
      const SoundCueId id = GetVoiceCueId(v);
      if (id != -1 && SoundCueBank(id) != kMusicBank && id != exceptCue) PauseVoice(v);
    }
  } else {
    // Banks 1 to 13 leave out only music, bank 0, among the banks named above.
    for (int bank = 1; bank <= 13; ++bank) PauseBank(bank);
  }
}

void ResumeSounds() { ResumeAllVoices(); }

void StopSounds(bool stop, bool withMusic) {
  if (!stop) return;
  if (withMusic) {
    StopAllVoices();
    return;
  }
  for (int bank = 1; bank <= 13; ++bank) StopBank(bank);
}

void SetSoundPause(bool paused) {
  // Pausing spares music, but resuming goes through ResumeAllVoices and so is not limited to the
  // voices paused here.
  g_sound_paused = paused;
  if (paused)
    PauseSounds(false, -1);
  else
    ResumeSounds();
}

bool IsSoundPaused() { return g_sound_paused; }
// Changes the flag alone; paused voices stay paused until something resumes them.
void ClearSoundPauseFlag() { g_sound_paused = false; }

// ---------------------------------------------------------------- flags and resets

void SetActionVoiceMute(bool on) { g_action_voice_mute = on; }
bool IsActionVoiceMuted() { return g_action_voice_mute; }
void SetEnemyVoiceBlock(bool on) { g_enemy_voice_block = on; }
bool IsEnemyVoiceBlocked() { return g_enemy_voice_block; }

void ResetSoundHandles() {
  FreeAllActionVoicePlayers();
  // Both flags are cleared so that a mute or block does not outlast the players just freed. The
  // ADV handles have their own reset, ResetAdvVoiceHandles.
  g_action_voice_mute = false;
  g_enemy_voice_block = false;
  ResetQuestAnnouncement();
}

void ResetActionVoicePlayers() { FreeEnemyActionVoicePlayers(); }
