#include "gamedata/gamedata_module.h"

#include "asset/load_queue.h"
#include "core/scene.h"
#include "core/task.h"
#include "gamedata/addon_mount.h"
#include "gamedata/asset_groups.h"
#include "gamedata/chara_tables.h"
#include "gamedata/hit_stop.h"
#include "gamedata/pad_layer.h"
#include "gamedata/progress.h"
#include "gamedata/ranking_scene.h"
#include "gamedata/story_scene.h"
#include "gamedata/story_unlocks.h"
#include "gamedata/state_hash_gamedata.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "gamedata/view_mode.h"
#include "graphics/camera/camera_world.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/game_shader_constants.h"
#include "sound/action_voice.h"
#include "sound/cue_sheets.h"
#include "sound/quest_music.h"
#include "sound/sound_layer.h"

namespace {
void StartStory(CTask* manager, void*) { StartStoryScene(manager); }
void StartRanking(CTask* manager, void*) { StartTask(manager, StartRankingScene, nullptr); }
const char* FindMusicTitle(const char* key, int occurrence) { return GameTextFind(kTextSoundText, key, occurrence); }
std::uint32_t PadHoldWord() { return GetPadHold(); }
std::uint32_t RawPadTriggerWord() { return GetRawPadTrigger(); }

void RegisterCameraInput() {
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

void RegisterGamedataModule() {
  SetEffectTimeScaleSource([](const CCast* cast) { return GetPlainObjectTimeScale(cast); });
  RegisterScene(kSceneStory, StartStory);
  RegisterScene(kSceneOnlineRanking, StartRanking);
  SetOpeningMovieCheck(IsOpeningMovieEnabled);
  SetFogOptionSource(GetFogOption);
  RegisterLoadKind(kLoadActionCats, ActionCatsLoadStep, true);
  RegisterLoadKind(kLoadEffectShaderPack, EffectShaderPackStep, true);
  RegisterLoadKind(kLoadAddOnNameTable, AddOnFnmStep, false);
  RegisterLoadKind(kLoadAddOnInfo, AddOnIfoStep, false);
  SetLoadThreadStopRelease(ReleaseLoadTemp);
  RegisterGameDataStateHashes();
  SetVoiceLanguageSource(GetVoiceLanguage);
  SetSoundTextSource(FindMusicTitle);
  SetBgmHeardHook(MarkBgmHeard);
  SetCharaIdSource(FindCharaId);
  SetQuestMusicSources(GetCurrentQuestMusic, GetTransformBgmName);
  RegisterCameraInput();
}
