#include "game_modules.h"

#include "cmain.h"
#include "cwindow.h"

#include "adv/adv_module.h"
#include "adv/text_lookup.h"
#include "asset/asset_module.h"
#include "asset/scene_loader_task.h"
#include "chara/chara_module.h"
#include "core/scene.h"
#include "core/state_hash.h"
#include "core/timer.h"
#include "gamedata/gamedata_module.h"
#include "gamedata/addon_notice.h"
#include "gamedata/game_record.h"
#include "gamedata/pad_layer.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"
#include "graphics/graphics_module.h"
#include "graphics/screen_quad.h"
#include "graphics/screen_fade.h"
#include "hud/hud_module.h"
#include "movie/movie_module.h"
#include "net/net_module.h"
#include "net/net_play.h"
#include "sound/sound_engine.h"
#include "stage/stage_module.h"
#include "sound/sound_module.h"
#include "sysmenu/options_screen.h"
#include "sysmenu/save_load_screen.h"
#include "sysmenu/system_wait_handle.h"
#include "sysmenu/sysmenu_module.h"
#include "ui/common_ui.h"
#include "ui/easy_ui.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"
#include "ui/ui_text_utils.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_module.h"

namespace {

// The system overlay task: the shared per-frame services, run after every
// scene in every pass. The order inside each pass is the order the services
// depend on, which is why the shell composes them rather than each service
// adding itself.
int32_t SystemEarlyUpdate(CTask*) {
  GetCommonUi()->Update(GetFrameStep());
  PlayTimeTick();
  NamedRectSamplePointer(GetNamedRectTable());
  return 0;
}

int32_t SystemMainUpdate(CTask*) {
  LogicalInputUpdate();
  UpdateScreenFade(GetFrameStep());
  EasyUiUpdate();
  AddOnNoticeUpdate();
  NotifyWinTick();
  SoundEngineUpdate();
  NamedRectStep(GetNamedRectTable());
  return 0;
}

int32_t SystemSceneDraw(CTask*) {
  if (!IsScreenFadeSuppressed()) DrawCrossFade();
  return 0;
}

int32_t SystemOverlayDraw(CTask*) {
  Set2DQuadRenderState();
  GetCommonUi()->Draw();
  DrawScreenFade();
  DrawLoadingIcon();
  NotifyWinDraw();
  AddOnNoticeDraw();
  SaveIconDraw(GetSaveIcon());
  NetPlayOverlayDraw();
  return 0;
}

// The text tables answer the text lookups of the layers below them; the shell
// owns the modal text dialog the widgets ask for.
const UiTextSource kUiTexts{FindTableText, GameTextFind};

// The shared widgets' view of the game record: its unlock queue and the
// gallery flags of the system record.
bool UnlockEntry(int i, std::int32_t* kind, std::uint32_t* key) {
  const UnlockNotice* e = i >= 0 && i < GetUnlockNoticeCount() ? GetUnlockNoticeEntry(i) : nullptr;
  if (!e) return false;
  *kind = e->kind;
  *key = e->key;
  return true;
}
// The system wait handle is idle once its save is over, which its poll finds.
bool IsSystemWaitIdle() {
  SystemWaitHandle* handle = GetSystemWaitHandle();
  handle->Poll();
  return handle->IsIdle();
}

const CommonUiServices kCommonUiServices{.unlockCount = GetUnlockNoticeCount,
                                         .unlockEntry = UnlockEntry,
                                         .clearUnlocks = ClearUnlockNotices,
                                         .isGalleryEntryOpen = IsGalleryEntryOpen,
                                         .startSystemWait = [](int entry) { GetSystemWaitHandle()->Start(entry); },
                                         .isSystemWaitIdle = IsSystemWaitIdle,
                                         .saveLoadScreenInit = [] { GetSaveLoadScreen()->Init(); },
                                         .saveLoadScreenLoad = [] { GetSaveLoadScreen()->Load(GetCommonUiAsset()); },
                                         .saveLoadScreenStep = [] { GetSaveLoadScreen()->Update(); },
                                         .saveLoadScreenDraw = [] { GetSaveLoadScreen()->Draw(); },
                                         .saveLoadScreenRelease = [] { GetSaveLoadScreen()->Release(); }};

// The options screen's window size and type apply through the shell's
// display-mode change.
const OptionsDisplayOps kOptionsDisplay{RequestDisplayModeChange, IsDisplayModeChanging, GetDisplayWidth};

void WireTextServices() {
  SetTextByKeySource(GetMenuText);
  SetUiTextSource(&kUiTexts);
  SetTextInputRequester(RequestTextInput);
  SetNotifyWinPadSource(GetPadTrigger);
  SetCommonUiServices(&kCommonUiServices);
  SetOptionsDisplayOps(&kOptionsDisplay);
}

}  // namespace

void RegisterGameModules() {
  RegisterCoreStateHashes();
  RegisterAssetModule();
  RegisterGraphicsModule();
  RegisterSoundModule();
  RegisterStageModule();
  RegisterCharaModule();
  RegisterHudModule();
  RegisterUiModule();
  RegisterAdvModule();
  RegisterGamedataModule();
  RegisterSysmenuModule();
  RegisterNetModule();
  RegisterMovieModule();
  WireTextServices();
  SetSystemTaskPasses({SystemEarlyUpdate, SystemMainUpdate, SystemSceneDraw, SystemOverlayDraw});
}
