#include "game_modules.h"

#include "cmain.h"
#include "cwindow.h"

#include "adv/adv_module.h"
#include "adv/adv_scene.h"
#include "asset/asset_module.h"
#include "base/log_text.h"
#include "asset/scene_loader_task.h"
#include "chara/chara_module.h"
#include "chara/character.h"
#include "core/scene.h"
#include "core/state_hash.h"
#include "core/task.h"
#include "core/thread.h"
#include "core/timer.h"
#include "gamedata/gamedata_module.h"
#include "flow/flow_module.h"
#include "flow/addon_notice.h"
#include "gamedata/chara_tables.h"
#include "gamedata/game_record.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/system_record.h"
#include "flow/story_scene.h"
#include "gamedata/text_tables.h"
#include "graphics/graphics_module.h"
#include "graphics/screen_quad.h"
#include "graphics/screen_fade.h"
#include "hud/hud_module.h"
#include "input/input.h"
#include "movie/movie_module.h"
#include "net/lounge_view.h"
#include "net/net_module.h"
#include "net/net_play.h"
#include "net/net_ui_seams.h"
#include "net/room_top_page.h"
#include "platform/font/cp932.h"
#include "sound/sound_engine.h"
#include "stage/stage_module.h"
#include "stage/stage_scene_hooks.h"
#include "sound/sound_module.h"
#include "storymenu/chara_select_screen.h"
#include "storymenu/command_list.h"
#include "storymenu/quest_info_ctrl.h"
#include "storymenu/quest_list_screen.h"
#include "storymenu/setup_screen.h"
#include "storymenu/shop_screen.h"
#include "storymenu/story_menu.h"
#include "storymenu/storymenu_module.h"
#include "storymenu/treasure_screen.h"
#include "sysmenu/options_screen.h"
#include "sysmenu/sysmenu_module.h"
#include "ui/command_menu.h"
#include "ui/common_ui.h"
#include "ui/easy_ui.h"
#include "ui/named_rect_table.h"
#include "ui/notify_window.h"
#include "ui/ui_camera.h"
#include "ui/ui_text_utils.h"
#include "ui/ui_asset_groups.h"
#include "ui/ui_module.h"

namespace {

// The system overlay task: the shared per-frame services, run after every
// scene in every pass. The order inside each pass is the order the services
// depend on, which is why the shell composes them rather than each service
// adding itself.
int32_t SystemEarlyUpdate(CTask*) {
  // The early pass runs alongside the draw, and the shared widgets it steps
  // are the ones the draw reads (and some draws set their ranges): step them
  // under the frame-data lock so the two never touch a widget at once.
  CMutexLock data(GetFrameDataMutex());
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
  if (!IsScreenFadeSuppressed() && IsCrossFadeDrawEnabled()) DrawCrossFade();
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

// The command menu's view of the story menus (the command list, the setup
// screen's character), the lounge, the local player's character and the
// game's tables and pad.
int LocalPlayerChara() {
  const CCharacter* chara = GetLocalPlayerCharacter();
  return chara ? FindCharaId(chara->GetCharaHash()) : -1;
}
const CommandMenuHooks kCommandMenuHooks{
    .commandList = [] { return static_cast<CommandListUi*>(GetCommandList()); },
    .currentChara = [] { return static_cast<int>(GetSetupScreen()->GetCurrentChara()); },
    .nextChara = [] { GetSetupScreen()->NextChara(); },
    .prevChara = [] { GetSetupScreen()->PrevChara(); },
    .toggleTransform = [] { GetSetupScreen()->ToggleTransform(); },
    .isPreviewCharaReady = IsLoungeCharaReady,
    .localPlayerChara = LocalPlayerChara,
    .charaNameText = GetCharaNameText,
    .padTrigger = [] { return static_cast<std::uint32_t>(GetPadTrigger()); },
};

// The options screen's window size and type apply through the shell's
// display-mode change.
const OptionsDisplayOps kOptionsDisplay{RequestDisplayModeChange, IsDisplayModeChanging, GetDisplayWidth};

// The story scene's view of the story menu, its setup screen and quest panel
// and the lounge behind them.
const StoryMenuHooks kStoryMenuHooks{
    .reset = [] { GetStoryMenu()->Reset(); },
    .release = [] { GetStoryMenu()->Release(); },
    .loadAssets =
        [] {
          GetStoryMenu()->LoadAssets();
          GetSetupScreen()->LoadAssets();
        },
    .requestTalk = [] { GetStoryMenu()->RequestTalk(); },
    .buildTalk = [] { GetStoryMenu()->BuildTalk(); },
    .stateMachine = [] { GetStoryMenu()->StateMachine(); },
    .logic = [] { GetStoryMenu()->Logic(); },
    .update = [](float dt) { GetStoryMenu()->Update(dt); },
    .animate = [] { GetStoryMenu()->Animate(); },
    .draw = [] { GetStoryMenu()->Draw(); },
    .resume = [] { GetStoryMenu()->Resume(); },
    .playBgm = [] { GetStoryMenu()->PlayBgm(); },
    .presetJump = [](int result, int scene) { GetStoryMenu()->PresetJump(result, scene); },
    .state = [] { return static_cast<int>(GetStoryMenu()->state); },
    .advRequest = [] { return static_cast<int>(GetStoryMenu()->advRequest); },
    .clearAdvRequest = [] { GetStoryMenu()->advRequest = 0; },
    .setupConstruct = [](int) { GetSetupScreen()->Init(false); },
    .setupDestruct = [] { GetSetupScreen()->Release(); },
    .setupDraw = [] { GetSetupScreen()->Draw(); },
    .questInfoClose = [] { GetQuestInfoCtrl()->Close(); },
    .questInfoDraw = [](const Mat44& view, const Mat44& proj) { GetQuestInfoCtrl()->Draw(view, proj); },
    .startLoungeView = StartLoungeView,
    .stopLoungeView = StopLoungeView,
};

// The online room's sub-screens: the story menu's screens and the options as
// the room drives them. The shop and the treasure list are the story menu's
// own objects; the room and the story menu never run at the same time.
template <typename Screen>
void DrawWithUiMatrices(Screen& screen) {
  Mat44 view, proj;
  GetUiViewMatrix(view);
  GetUiProjMatrix(proj);
  screen.Draw(view, proj);
}
ShopScreen* RoomShop() { return &GetStoryMenu()->Shop(); }
TreasureScreen* RoomTreasure() { return &GetStoryMenu()->Treasure(); }
// The common steps of a screen the room loads, releases, opens and draws.
template <auto Get>
void LoadScreen() {
  Get()->Init();
  Get()->LoadAssets();
}
template <auto Get>
void ReleaseScreen() {
  Get()->Release();
}
template <auto Get>
void OpenScreen() {
  Get()->Open();
}
template <auto Get>
void DrawScreen() {
  DrawWithUiMatrices(*Get());
}

const net::RoomSubScreenHooks kRoomSubScreens{
    .shop = {.load = LoadScreen<RoomShop>,
             .release = ReleaseScreen<RoomShop>,
             .open = OpenScreen<RoomShop>,
             .frame =
                 [](float step) {
                   RoomShop()->Update(step);
                   RoomShop()->Animate();
                   return RoomShop()->Logic() == 1;
                 },
             .draw = DrawScreen<RoomShop>},
    .setup = {.load =
                  [] {
                    GetSetupScreen()->Init(false);
                    GetSetupScreen()->LoadAssets();
                  },
              .release = [] { GetSetupScreen()->Release(); },
              .open = [] { GetSetupScreen()->Open(false, false, GetLocalPartyChara(), true); },
              .frame =
                  [](float step) {
                    GetSetupScreen()->Update();
                    GetSetupScreen()->Animate(step);
                    return GetSetupScreen()->IsClosed();
                  },
              .draw = [] { GetSetupScreen()->Draw(); }},
    .chara_select = {.load = LoadScreen<GetRoomCharaSelect>,
                     .release = ReleaseScreen<GetRoomCharaSelect>,
                     // Every character is open online.
                     .open = [] { GetRoomCharaSelect()->Open(true); },
                     .frame =
                         [](float) {
                           GetRoomCharaSelect()->Logic();
                           GetRoomCharaSelect()->Animate();
                           return GetRoomCharaSelect()->IsDone();
                         },
                     .draw = DrawScreen<GetRoomCharaSelect>},
    .options = {.load =
                    [] {
                      GetConfigScreen()->Init();
                      GetConfigScreen()->Load();
                    },
                .release = [] { GetConfigScreen()->Release(); },
                .open =
                    [] {
                      ConfigScreenSetFromPause(false);
                      GetConfigScreen()->Open(true, true, nullptr);
                    },
                .frame =
                    [](float) {
                      GetConfigScreen()->Update(1.0f);
                      GetConfigScreen()->Control();
                      return !ConfigScreenIsOpen();
                    },
                .draw = [] { GetConfigScreen()->Draw(); }},
    .quest_list = {.load = LoadScreen<GetQuestListScreen>,
                   .release = ReleaseScreen<GetQuestListScreen>,
                   .open = OpenScreen<GetQuestListScreen>,
                   .frame =
                       [](float) {
                         GetQuestListScreen()->Animate();
                         GetQuestListScreen()->Logic();
                         return GetQuestListScreen()->IsClosed();
                       },
                   .draw = DrawScreen<GetQuestListScreen>},
    .quest_info = {.load = nullptr,
                   .release = [] { GetQuestInfoCtrl()->Close(); },
                   .open = [] { GetQuestInfoCtrl()->Open(GetQuestId(), false); },
                   .frame =
                       [](float) {
                         CQuestInfoCtrl* info = GetQuestInfoCtrl();
                         // The host may change the quest while the panel shows.
                         if (!info->IsClosed() && info->GetQuest() != GetQuestId()) info->SetQuest(GetQuestId());
                         if (!info->IsClosed() && (GetPadTrigger() & kButtonCircle) != 0) {
                           info->Close();
                           GetMenuTitleUi()->Out();
                         }
                         return info->IsClosed();
                       },
                   .draw = DrawScreen<GetQuestInfoCtrl>},
    .treasure = {.load = LoadScreen<RoomTreasure>,
                 .release = ReleaseScreen<RoomTreasure>,
                 .open = OpenScreen<RoomTreasure>,
                 .frame =
                     [](float step) {
                       RoomTreasure()->Update(step);
                       RoomTreasure()->Animate();
                       return RoomTreasure()->IsClosed();
                     },
                 .draw = DrawScreen<RoomTreasure>},
    .setupChara = [] { return GetSetupScreen()->GetCurrentChara(); },
    .chosenChara = GetSelectedCharaId,
};

void WireTextServices() {
  SetTextInputRequester(RequestTextInput);
  SetNotifyWinPadSource(GetPadTrigger);
  SetCommandMenuHooks(&kCommandMenuHooks);
  SetOptionsDisplayOps(&kOptionsDisplay);
  SetStoryMenuHooks(&kStoryMenuHooks);
  net::SetRoomSubScreenHooks(&kRoomSubScreens);
}

}  // namespace

void RegisterGameModules() {
  // The game's texts are Shift-JIS; what the log writes is UTF-8.
  LogSetTextFilter(font::Cp932ToUtf8Into);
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
  RegisterFlowModule();
  {
    // A quest stage sets the shell's application mode.
    StageFlowHooks stage = GetStageFlowHooks();
    stage.setAppModeFlag = SetAppModeFlag;
    SetStageFlowHooks(stage);
    // An adventure scene plays in application mode 0 and gives the mode back.
    static const AdvAppModeHooks kAdvAppMode{GetAppModeFlag, SetAppModeFlag};
    SetAdvAppModeHooks(&kAdvAppMode);
  }
  RegisterSysmenuModule();
  RegisterNetModule();
  RegisterStorymenuModule();
  RegisterMovieModule();
  WireTextServices();
  SetSystemTaskPasses({SystemEarlyUpdate, SystemMainUpdate, SystemSceneDraw, SystemOverlayDraw});
}
