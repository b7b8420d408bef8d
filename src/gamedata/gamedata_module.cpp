#include "gamedata/gamedata_module.h"

#include "asset/load_queue.h"
#include "core/scene.h"
#include "core/task.h"
#include "gamedata/addon_mount.h"
#include "gamedata/asset_groups.h"
#include "gamedata/chara_tables.h"
#include "gamedata/progress.h"
#include "gamedata/ranking_scene.h"
#include "gamedata/story_scene.h"
#include "gamedata/story_unlocks.h"
#include "gamedata/state_hash_gamedata.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "graphics/game_shader_constants.h"
#include "sound/action_voice.h"
#include "sound/cue_sheets.h"
#include "sound/quest_music.h"
#include "sound/sound_layer.h"

namespace {
void StartStory(CTask* manager, void*) { StartStoryScene(manager); }
void StartRanking(CTask* manager, void*) { StartTask(manager, RankingSceneMain, nullptr); }
const char* FindMusicTitle(const char* key, int occurrence) { return GameTextFind(kTextSoundText, key, occurrence); }
}  // namespace

void RegisterGamedataModule() {
  RegisterScene(kSceneStory, StartStory);
  RegisterScene(kSceneOnlineRanking, StartRanking);
  SetOpeningMovieCheck(IsOpeningMovieEnabled);
  SetFogOptionSource(GetFogOption);
  RegisterLoadKind(kLoadActionCats, ActionCatsLoadStep, true);
  RegisterLoadKind(kLoadAddOnNameTable, AddOnFnmStep, false);
  RegisterLoadKind(kLoadAddOnInfo, AddOnIfoStep, false);
  SetLoadThreadStopRelease(ReleaseLoadTemp);
  RegisterGameDataStateHashes();
  SetVoiceLanguageSource(GetVoiceLanguage);
  SetSoundTextSource(FindMusicTitle);
  SetBgmHeardHook(MarkBgmHeard);
  SetCharaIdSource(FindCharaId);
  SetQuestMusicSources(GetCurrentQuestMusic, GetTransformBgmName);
}
