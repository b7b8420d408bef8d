/*
 * Lets the lower engine, drawing and sound layers read the game data without including it. Those
 * layers call through function pointers, and RegisterGamedataModule installs them, so it has to
 * run before a layer first needs an answer. Getters are passed directly where they fit; small
 * adapters fix a table argument or give a pad word as std::uint32_t.
 */
#include "gamedata/gamedata_module.h"

#include "gamedata/chara_tables.h"
#include "gamedata/pad_layer.h"
#include "gamedata/progress.h"
#include "gamedata/state_hash_gamedata.h"
#include "gamedata/story_unlocks.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "gamedata/view_mode.h"
#include "core/scene.h"
#include "graphics/camera/camera_world.h"
#include "graphics/game_shader_constants.h"
#include "sound/action_voice.h"
#include "sound/cue_sheets.h"
#include "sound/quest_music.h"
#include "sound/sound_layer.h"

namespace {
// Fixes the table to kTextSoundText, so the sound layer asks with a key and an occurrence alone.
const char* FindMusicTitle(const char* key, int occurrence) { return GameTextFind(kTextSoundText, key, occurrence); }
std::uint32_t PadHoldWord() { return GetPadHold(); }
std::uint32_t RawPadTriggerWord() { return GetRawPadTrigger(); }

void RegisterCameraInput() {
  // Filled in full and then handed over in one call; a hook added to the struct needs its line
  // here too.
  CameraInputHooks hooks;
  hooks.rightStick = GetRightStick;
  hooks.stickVector = CopyPadStick;
  hooks.padHold = PadHoldWord;
  hooks.rawPadTrigger = RawPadTriggerWord;
  hooks.readStick = ReadStick;
  hooks.invertX = GetCameraInvertX;
  hooks.invertY = GetCameraInvertY;
  hooks.cameraSpeed = GetCameraSpeed;
  hooks.setViewModeFlag = SetViewModeFlag;
  hooks.clearViewModeFlag = ClearViewModeFlag;
  SetCameraInputHooks(hooks);
}
}  // namespace

// The engine, drawing and sound layers sit below the game data: they read it
// through the hooks they own, filled here.
void RegisterGamedataModule() {
  SetOpeningMovieCheck(IsOpeningMovieEnabled);
  SetFogOptionSource(GetFogOption);
  RegisterGameDataStateHashes();
  SetVoiceLanguageSource(GetVoiceLanguage);
  SetSoundTextSource(FindMusicTitle);
  SetBgmHeardHook(MarkBgmHeard);
  SetCharaIdSource(FindCharaId);
  SetQuestMusicSources(GetCurrentQuestMusic, GetTransformBgmName);
  RegisterCameraInput();
}
