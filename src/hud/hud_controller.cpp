/*
 * Drives the HUD modules from one mode and one overlay value. PrepareHud requests the assets,
 * BindHud connects the modules to them, and each frame TickHud, UpdateHud and DrawHud run the
 * steps that the mode allows. Outside play most modules are neither stepped nor drawn. UpdateHud
 * also captures the active camera's matrices, which later projections use in place of the live
 * camera. The optional screens are reached through hooks, each tested for null before its call.
 */
#include "hud/hud_controller.h"

#include "asset/load_queue.h"
#include "gamedata/chara_tables.h"
#include "gamedata/pad_layer.h"
#include "gamedata/play_state.h"
#include "gamedata/system_record.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "graphics/game_shader_constants.h"
#include "hud/act_item_use.h"
#include "hud/act_menu.h"
#include "hud/hud_gauges.h"
#include "hud/hud_glue.h"
#include "hud/hud_neighbours.h"
#include "hud/result_flow.h"
#include "hud/quest_banners.h"
#include "hud/quest_counters.h"
#include "hud/view_mode_overlay.h"
#include "stage/quest_flow.h"
#include "stage/quest_state.h"
#include "ui/command_menu.h"
#include "ui/ui_asset_groups.h"

namespace {

// Mode 0 is no HudMode value and so counts as busy; overlay 0, however, is kHudOverlayActMenu, and
// "none" is 2.
std::int32_t g_mode = 0;
std::int32_t g_overlay = 0;
CameraManager* g_cameras = nullptr;
Mat44 g_stageView{}, g_stageProjection{};
// TickHud clears the update trace and DrawHud the draw trace; the steps in between only add bits.
std::uint32_t g_updateTrace = 0, g_drawTrace = 0;

const HudScreenHooks& Screens() { return GetHudScreenHooks(); }

constexpr int kItemUseRequestBit = 8;

// Only the mode is asked, so an open act menu does not hold these modules back. Outside play
// everything here stands still, apart from the member gauges in an online view mode.
void UpdateHudModules() {
  if (IsHudBusy()) {
    if (g_mode == kHudModeView && GetOnlineFlag()) {
      UpdateMemberGauges();
      g_updateTrace |= kHudTraceMembers;
    }
    return;
  }
  if (GetOnlineFlag()) {
    StepRevivePromptFade();
    UpdateMemberGauges();
    g_updateTrace |= kHudTraceMembers | kHudTraceRevive;
  }
  GetHudGauges().Update();
  UpdateDamageNumbers();
  UpdateFieldMap();
  UpdateSupportCallGauges();
  UpdateComboDisplay();
  g_updateTrace |= kHudTraceGauges | kHudTraceWorldMarks | kHudTraceFieldMap | kHudTraceSupport | kHudTraceHitCounter;
}

// The act menu's Update runs on every play step, but its Logic only while its overlay is up.
void UpdateHudPlay() {
  ActMenu& menu = GetActMenu();
  menu.Update();
  g_updateTrace |= kHudTraceActMenu;
  switch (g_overlay) {
    case kHudOverlayActMenu:
      // A nonzero answer ends the menu: the pad block set on opening is lifted, and the changed
      // overlay makes IsActMenuResultReady true.
      if (menu.Logic() != 0) {
        ClearPadBlockA();
        g_overlay = kHudOverlayNone;
      }
      break;
    case kHudOverlayItemUse:
      TickItemUse();
      g_updateTrace |= kHudTraceItemUse;
      break;
    default: break;
  }
}

void DrawHudWorldMarks() {
  if (IsHudBusy()) return;
  // The display option hides the damage numbers only; the lock-on marker is still updated and
  // drawn.
  if (GetDisplayOptionA()) DrawDamageNumbers();
  UpdateAndDrawLockOnMarker();
  g_drawTrace |= kHudTraceWorldMarks;
}

void DrawHudPanels() {
  if (IsHudBusy()) {
    // The view mode brings the member gauges back only together with its help, and only online.
    if (g_mode == kHudModeView && GetViewModeOverlay().IsHelpShown() && GetOnlineFlag()) {
      DrawMemberGauges();
      g_drawTrace |= kHudTraceMembers;
    }
    return;
  }
  if (IsFieldMapShown()) {
    DrawFieldMap();
    g_drawTrace |= kHudTraceFieldMap;
  }
  // The hit counter and combo damage give way to an active act menu, while the gauges and the map
  // stay.
  if (!GetActMenu().IsActive()) {
    DrawHitCounter();
    DrawComboDamage();
    g_drawTrace |= kHudTraceHitCounter;
  }
  GetHudGauges().Draw();
  g_drawTrace |= kHudTraceGauges;
  // Member gauges and support call gauges exclude each other, by the online flag.
  if (GetOnlineFlag()) {
    DrawMemberGauges();
    g_drawTrace |= kHudTraceMembers;
  } else {
    DrawSupportCallGauges();
    g_drawTrace |= kHudTraceSupport;
  }
  DrawRevivePrompt();
  g_drawTrace |= kHudTraceRevive;
}

}  // namespace

void SetHudMode(std::int32_t mode) { g_mode = mode; }
std::int32_t GetHudMode() { return g_mode; }
bool IsHudBusy() { return g_mode != kHudModePlay; }
void SetHudOverlay(std::int32_t overlay) { g_overlay = overlay; }
std::int32_t GetHudOverlay() { return g_overlay; }

void SetHudCameraManager(CameraManager* cameras) { g_cameras = cameras; }
void GetHudStageMatrices(Mat44* view, Mat44* projection) {
  if (view) *view = g_stageView;
  if (projection) *projection = g_stageProjection;
}

// These last until an UpdateHud finds an active camera; without one they stay in force.
void SetHudStageMatrices(const Mat44& view, const Mat44& projection) {
  g_stageView = view;
  g_stageProjection = projection;
}

// Uses the matrices of the last capture, so points match the view that UpdateHud saw even if the
// camera has moved since. Each output may be null.
void ProjectToScreenFraction(const Vec4& world, float* fx, float* fy, float* depth) {
  Mat44 viewProjection;
  Mat44Multiply(viewProjection, g_stageView, g_stageProjection);
  Vec4 p;
  ProjectPointToScreenUV(p, viewProjection, world);
  if (fx) *fx = p.x;
  if (fy) *fy = p.y;
  if (depth) *depth = p.z;
}

// Leaves the mode and the overlay as they are; SetupHudForQuest sets the mode. The configuration
// screen takes part offline only, here as in binding and release.
void ResetHud() {
  ClearHudMarkers();
  ResetQuestCounters();
  ResetLockOnMarker();
  GetHudGauges().Reset();
  ResetDamageNumbers();
  ResetFieldMap();
  ResetMemberGauges();
  if (!GetOnlineFlag() && Screens().configInit) Screens().configInit();
  ResetResultFlow();
  if (Screens().chatReset) Screens().chatReset();
  ResetSupportCallGauges();
  GetActItemUse().Reset();
  if (Screens().setupConstruct) Screens().setupConstruct(1);
  if (CommandMenu* menu = GetCommandMenu()) menu->Init();
  InitQuestBanners();
}

void ReleaseHud() {
  // Read once, so that the configuration screen and the asset release at the end act on the same
  // answer.
  const bool online = GetOnlineFlag();
  if (Screens().chatExit) Screens().chatExit();
  ReleaseResultFlow();
  if (!online && Screens().configRelease) Screens().configRelease();
  GetHudGauges().ClearRecords();
  GetActMenu().Release();
  ReleaseFieldMap();
  ReleaseSupportCallGauges();
  GetActItemUse().Shutdown();
  if (Screens().setupDestruct) Screens().setupDestruct();
  if (CommandMenu* menu = GetCommandMenu()) menu->Release();
  ReleaseQuestBanners();
  // Last, after the modules that draw with these assets have been released.
  ReleaseQuestStageUiAssets(online);
}

void PrepareHud() {
  const bool online = GetOnlineFlag();
  HudGaugeRecord record;
  if (online) {
    record.nameKey = GetPartySlotKey(0);
    SetPlayerGaugeRecord(0, record);
  } else {
    record.nameKey = GetPartySlotKey(0);
    SetPlayerGaugeRecord(0, record);
    // Offline, a second local player gets a gauge record too; online, only slot 0 is filled here.
    if (GetLocalPartySize() > 1) {
      HudGaugeRecord second;
      second.nameKey = GetPartySlotKey(1);
      SetPlayerGaugeRecord(1, second);
    }
  }
  LoadQuestStageUiAssets(online);
  GetHudGauges().Prepare();
  // Queued after the assets are requested, because binding looks up their textures.
  QueueLoadRequestKind(kLoadActionHud);
}

void BindHud() {
  const bool online = GetOnlineFlag();
  GetActMenu().Load();
  GetViewModeOverlay().Load();
  GetActItemUse().LoadLayout();
  BindHudSprites();
  GetHudGauges().Bind();
  BindDamageNumbers();
  // Takes only the sheet's icons and frame; the field's own picture follows through
  // BindFieldMapToStage.
  LoadFieldMapPictures();
  BindComboDisplay();
  BindSupportCallPictures();
  LoadQuestBanners();
  if (Screens().setupLoad) Screens().setupLoad();
  if (CommandMenu* menu = GetCommandMenu()) menu->Load();
  if (!online && Screens().configLoad) Screens().configLoad();
  LoadResultFlow();
  if (Screens().chatBind) Screens().chatBind(online);
}

// Setup mode counts as busy, so TickHud answers true and the play modules wait until the mode is
// changed to play.
void SetupHudForQuest() {
  ResetComboDisplay();
  SetHudMode(kHudModeSetup);
}

bool TickHud() {
  g_updateTrace = 0;
  UpdateQuestBanners();
  // Asked after the banners have been updated, so a mode change made there already counts.
  return IsHudBusy();
}

void UpdateHud() {
  // The stage camera moves in the update pass, beside the draw; the draw
  // projects with what this pass, which runs apart from it, took.
  if (g_cameras)
    if (const CCamera* camera = g_cameras->GetActiveCamera()) {
      camera->GetViewMatrix(g_stageView);
      camera->GetProjectionMatrix(g_stageProjection);
    }
  // The modules go by the mode at this point and the switch reads it again, so a mode set inside
  // the switch reaches the modules on the next pass.
  UpdateHudModules();
  AnimateQuestBanners();
  g_updateTrace |= kHudTraceBanners;
  switch (g_mode) {
    case kHudModePlay: UpdateHudPlay(); break;
    case kHudModeView:
      ViewModeInput();
      g_updateTrace |= kHudTraceViewMode;
      break;
    case kHudModeQuestEnd: TickGameOverWait(); break;
    case kHudModeResults:
      StepResultFlow();
      g_updateTrace |= kHudTraceResults;
      break;
    default: break;
  }
}

// The order is the layering: world marks lie lowest, then panels, the overlay, banners and the
// full-screen modes, with the tutorial viewer on top.
void DrawHud() {
  g_drawTrace = 0;
  DrawHudWorldMarks();
  DrawHudPanels();
  if (g_overlay == kHudOverlayActMenu) {
    GetActMenu().Draw();
    g_drawTrace |= kHudTraceActMenu;
  }
  // An open item menu is drawn even when another overlay value is set.
  if (g_overlay == kHudOverlayItemUse || IsItemUseMenuOpen()) {
    GetActItemUse().DrawAll();
    g_drawTrace |= kHudTraceItemUse;
  }
  if (g_mode == kHudModeSetup || g_mode == kHudModeQuestEnd) PrepareHudFontText();
  DrawQuestBanners();
  g_drawTrace |= kHudTraceBanners;
  if (g_mode == kHudModeView) {
    GetViewModeOverlay().Draw();
    g_drawTrace |= kHudTraceViewMode;
  }
  if (g_mode == kHudModeResults) {
    DrawResultFlow();
    g_drawTrace |= kHudTraceResults;
  }
  DrawTutorialViewer();
}

// Also closes item use and drops its pending request bit, so the request does not outlast the
// menu's opening. The mode is not tested here, unlike in OpenActMenuPage.
void OpenActMenu() {
  SetPadBlockA();
  g_overlay = kHudOverlayActMenu;
  GetActMenu().Open();
  CloseItemUse();
  ClearStageFlagBit(kItemUseRequestBit);
}

void OpenActMenuPage(int action) {
  if (IsHudBusy()) return;
  g_overlay = kHudOverlayActMenu;
  // Action 4 opens the quest information and 6 the command list; every other value falls through
  // to chat.
  GetActMenu().OpenDirect(action == 4 ? kActMenuQuestInfo : action == 6 ? kActMenuCommandList : kActMenuChat);
  SetPadBlockA();
}

// Also true when no menu was ever up, as long as the overlay is another one.
bool IsActMenuResultReady() { return g_overlay != kHudOverlayActMenu; }

// Results 3 to 7 and 9 are folded into 1, resume, so 5 comes back as 1, while 8 and 10 pass
// unchanged.
std::int32_t GetActMenuChoice() {
  const std::int32_t r = GetActMenu().GetResult();
  switch (r) {
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9: return 1;
    default: return r;
  }
}

void ClearActMenuChoice() { GetActMenu().ClearResult(); }
// Changes the overlay only; the menu's result stays until ClearActMenuChoice.
void ResumeFromActMenu() { g_overlay = kHudOverlayNone; }

void BindFieldMapToStage() { LoadFieldMap(); }
void SetRemainCount(bool shown, std::int32_t count) { SetFieldMapRemain(shown, count); }
// Only queues: the number appears after a later module update, which does not run outside play.
std::int32_t RequestHudDamageNumber(const Vec4& position, std::int32_t amount, std::uint8_t style, const void* owner) {
  return RequestDamageNumber(position, amount, style, owner);
}

std::uint32_t GetHudUpdateTrace() { return g_updateTrace; }
std::uint32_t GetHudDrawTrace() { return g_drawTrace; }
