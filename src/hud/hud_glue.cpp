/*
 * Holds a small list of textured screen rectangles and the operations that move the HUD between
 * play, item window, view mode, tutorial and results. Rectangles are stored as screen fractions
 * when they are set, and drawing needs the texture size to be set as well. The item window runs
 * from TryOpenItemUse through TickItemUse, which hands a chosen slot to UseQuestItemSlot and then
 * ends the overlay. Entering the view mode, tutorial or results passes false to SetInputLock, and
 * going back to play passes true, so each entry needs its matching return.
 */
#include "hud/hud_glue.h"

#include "asset/cat_archive.h"
#include "gamedata/inventory.h"
#include "gamedata/pad_layer.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/draw2d.h"
#include "graphics/screen_quad.h"
#include "hud/act_item_use.h"
#include "hud/act_menu.h"
#include "hud/hud_controller.h"
#include "hud/hud_neighbours.h"
#include "hud/result_flow.h"
#include "hud/quest_banners.h"
#include "hud/view_mode_overlay.h"
#include "input/input.h"
#include "sound/sound_layer.h"
#include "stage/quest_flow.h"
#include "stage/quest_state.h"
#include "system/csystem.h"
#include "ui/common_ui.h"

namespace {

constexpr int kItemUseRequestBit = 8;
// Decides whether a picked item is really used; while it is null, UseQuestItemSlot refuses each
// item with the buzzer.
bool (*g_useItem)(std::int32_t) = nullptr;

const HudScreenHooks& Screens() { return GetHudScreenHooks(); }

bool Valid(int i) { return i >= 0 && i < CGame2DUi_Cat::kEntries; }

}  // namespace

// ---- CGame2DUi_Cat ----

void CGame2DUi_Cat::Clear() {
  // The cat pointer is left as it is; ClearSource is what drops both sources.
  sourceTexture_ = nullptr;
  texWidth_ = texHeight_ = 0;
  uScale_ = vScale_ = xScale_ = yScale_ = 0.0f;
  for (CGame2DUiEntry& e : entries_) e = CGame2DUiEntry{};
}

void CGame2DUi_Cat::SetTextureSize(std::int32_t width, std::int32_t height) {
  // One bad dimension clears both, so a half-valid size cannot get past the checks in
  // SetEntryFromPixels and Draw.
  if (width <= 0 || height <= 0) {
    texWidth_ = texHeight_ = 0;
    uScale_ = vScale_ = 0.0f;
    return;
  }
  texWidth_ = width;
  texHeight_ = height;
  uScale_ = 1.0f / static_cast<float>(width);
  vScale_ = 1.0f / static_cast<float>(height);
}

// Does not check the index, so callers must do so first. Corners become origin and size: x from
// 960 to 1440 on a screen 1920 wide is stored as x 0.5 and width 0.25.
void CGame2DUi_Cat::SetRect(int i, float x0, float y0, float x1, float y1, float xScale, float yScale) {
  xScale_ = xScale;
  yScale_ = yScale;
  CGame2DUiEntry& e = entries_[i];
  e.x = x0 * xScale;
  e.y = y0 * yScale;
  e.z = 1.0f;
  e.width = (x1 - x0) * xScale;
  e.height = (y1 - y0) * yScale;
}

void CGame2DUi_Cat::SetEntryFromPixels(int i, float x0, float y0, float x1, float y1, std::int32_t tL, std::int32_t tT,
                                       std::int32_t tR, std::int32_t tB) {
  // Texel corners mean nothing without the texture's size.
  if (!Valid(i) || texWidth_ <= 0 || texHeight_ <= 0) return;
  const int w = GetScreenWidth(), h = GetScreenHeight();
  if (w <= 0 || h <= 0) return;
  SetRect(i, x0, y0, x1, y1, 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
  CGame2DUiEntry& e = entries_[i];
  // Scaled once, here: texel 64 of a 256 wide texture is stored as 0.25. A later SetTextureSize
  // does not adjust entries already set.
  e.uL = static_cast<float>(tL) * uScale_;
  e.uR = static_cast<float>(tR) * uScale_;
  e.vT = static_cast<float>(tT) * vScale_;
  e.vB = static_cast<float>(tB) * vScale_;
  e.r = e.g = e.b = e.a = 1.0f;
}

void CGame2DUi_Cat::SetEntryWithUV(int i, float x0, float y0, float x1, float y1, float uL, float vT, float uR,
                                   float vB) {
  if (!Valid(i)) return;
  // The screen size is read at this moment, so entries keep their old fractions if it changes and
  // have to be set again.
  const int w = GetScreenWidth(), h = GetScreenHeight();
  if (w <= 0 || h <= 0) return;
  SetRect(i, x0, y0, x1, y1, 1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
  CGame2DUiEntry& e = entries_[i];
  e.uL = uL;
  e.uR = uR;
  e.vT = vT;
  e.vB = vB;
  e.r = e.g = e.b = e.a = 1.0f;
}

// On an entry that was just cleared, the kept colour is all zero, alpha included, so one of the
// other setters has to fill it first.
void CGame2DUi_Cat::SetEntryRect(int i, float x0, float y0, float x1, float y1) {
  if (!Valid(i)) return;
  SetRect(i, x0, y0, x1, y1, 1.0f / kVirtualScreenWidth, 1.0f / kVirtualScreenHeight);
}

void CGame2DUi_Cat::Draw(int index, float value) {
  if (!Valid(index) || texWidth_ <= 0 || texHeight_ <= 0) return;
  // A texture of its own wins over the cat. If neither gives one, null is bound and the rectangle
  // is still submitted.
  const CTexture* set = sourceTexture_ ? sourceTexture_ : CatTextureAt(source_, 0);
  BindTexture(set ? set->GetTexture(0) : nullptr, 0);
  const CGame2DUiEntry& e = entries_[index];
  const Rect2DUVRecord rec{e.x, e.y, e.z, e.width, e.height, e.uL, e.uR, e.vT, e.vB, e.r, e.g, e.b, e.a};
  DrawRect2DUV(&rec, value);
}

// ---- stage glue ----

void SetHudItemUseHook(bool (*useItemOnLocalPlayer)(std::int32_t)) { g_useItem = useItemOnLocalPlayer; }

bool TryOpenItemUse() {
  // Open comes last because it has an effect: it must not run while the HUD is busy or the act
  // menu is active. The overlay switches only after it succeeds.
  if (IsHudBusy() || GetActMenu().IsActive() || !GetActItemUse().Open()) return false;
  SetHudOverlay(kHudOverlayItemUse);
  return true;
}

void EndItemUse() {
  ClearStageFlagBit(kItemUseRequestBit);
  ClearPadBlockC();
  SetHudOverlay(kHudOverlayNone);
}

bool IsItemUseMenuOpen() { return GetActItemUse().IsOpen(); }

void CloseItemUse() {
  if (!GetActItemUse().IsClosedOrClosing()) GetActItemUse().Close();
}

void TickItemUse() {
  const int outcome = GetActItemUse().Logic();
  if (outcome == 0) return;
  // Outcome 0 means still open, 1 ends without a choice, and from 2 up it is the slot plus 2, so 5
  // uses slot 3. The window ends even when the item is refused.
  if (outcome >= 2) UseQuestItemSlot(outcome - 2);
  EndItemUse();
}

void UseQuestItemSlot(int slot) {
  if (!IsItemSlotUsable(slot)) {
    PlaySeBuzzer();
    return;
  }
  const std::int32_t id = GetItemSlotItem(slot);
  // The hook is asked before anything is taken, so a refused item stays in its slot and is not
  // counted.
  if (!g_useItem || !g_useItem(id)) {
    PlaySeBuzzer();
    return;
  }
  UseSlotItem(slot, id);
  CountItemUsed();
}

void ForceCloseActMenu() { GetActMenu().ForceClose(); }

void CloseActAndItemMenus() {
  GetActMenu().Close();
  GetActMenu().Reset();
  GetActItemUse().Close();
}

void EnterViewMode() {
  // The request is dropped, not queued, while the start banner is still running.
  if (!IsStartBannerIdle()) return;
  SetHudMode(kHudModeView);
  GetViewModeOverlay().Show();
  SetInputLock(false);
}

void ViewModeInput() {
  // Acts on the trigger of this one pad bit, switching the help on and off without leaving the
  // view mode.
  if (!(GetPadTrigger() & 0x400)) return;
  ViewModeOverlay& view = GetViewModeOverlay();
  if (view.IsHelpShown())
    view.help.Hide();
  else
    view.Show();
}

void TickViewMode() { GetViewModeOverlay().Tick(); }

void LeaveViewMode() {
  SetHudMode(kHudModePlay);
  GetViewModeOverlay().Hide();
  SetInputLock(true);
}

bool IsViewHelpHidden() { return !GetViewModeOverlay().IsHelpShown(); }

bool OpenTutorialViewer() {
  SetHudMode(kHudModeTutorial);
  if (CHelpWinUi* help = GetHelpWinUi()) help->PlayMotion(0, -1, 1.0f, -1);
  // Mode and input lock change whether or not the viewer opens; the caller learns of a missing
  // hook or a failure only from the result.
  const bool opened = Screens().tutorialViewerOpen ? Screens().tutorialViewerOpen(0) : false;
  SetInputLock(false);
  return opened;
}

void TickTutorialViewer() {
  if (Screens().tutorialViewerUpdate) Screens().tutorialViewerUpdate();
}

// Without a hook it reports closed, so a caller waiting for the end does not wait forever.
bool IsTutorialViewerClosed() { return Screens().tutorialViewerIsClosed ? Screens().tutorialViewerIsClosed() : true; }

void DrawTutorialViewer() {
  if (Screens().tutorialViewerDraw) Screens().tutorialViewerDraw();
}

void ResumeHudPlay() {
  SetHudMode(kHudModePlay);
  SetInputLock(true);
}

void BeginQuestResults() {
  // The menus close before the mode changes, so neither the act menu nor the item window is left
  // open under the results.
  CloseActAndItemMenus();
  SetHudMode(kHudModeResults);
  StartResultFlow();
  SetInputLock(false);
}

bool IsQuestResultsDone() { return GetResultFlowState() == 0; }

void PrepareHudFontText() { BeginFontText(0); }

const char* HudTextByKey(const char* key, int n) { return GameTextFind(4, key, n); }
const char* ActVoiceTextByKey(const char* key, int n) { return GameTextFind(15, key, n); }
