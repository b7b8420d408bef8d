/*
 * Runs the quest's banners: the 3-2-1 count, START, CLEAR, GAME OVER and the closing count-down.
 * Begin on a banner sets its shown flag and starts its motion; the flag then lets the set's
 * update, animate and draw passes reach it, and Animate clears it once the banner has run its
 * course. START stays in those passes until its tutorial pop-up is through, and online the end of
 * CLEAR starts the closing count-down. Callers move the quest on by polling the idle and done
 * functions.
 */
#include "hud/quest_banners.h"

#include <cstdio>

#include "asset/cat_archive.h"
#include "core/name_hash.h"
#include "core/task.h"
#include "core/thread.h"
#include "core/timer.h"
#include "gamedata/play_state.h"
#include "gamedata/quest_tables.h"
#include "graphics/camera/camera_manager.h"
#include "graphics/ccamera.h"
#include "hud/hud_controller.h"
#include "hud/hud_glue.h"
#include "hud/hud_neighbours.h"
#include "input/input.h"
#include "sound/sound_layer.h"
#include "stage/quest_state.h"
#include "ui/ui_asset_groups.h"

namespace {

QuestBannerSet g_banners;
// The track that was playing when CLEAR or GAME OVER last began; the end of CLEAR starts it again.
char g_bannerBgm[kBgmNameSize] = {};
// Frames left to wait after a game over. The done flag means something only after
// BeginGameOverBanner has cleared it, because a tick with no wait left sets it too.
std::int32_t g_gameOverWait = 0;
bool g_gameOverDone = false;

// Entry 0 only: start 0, the last frame, no loop, no follow-up.
void LoadOneMotion(LayoutMotionEntry table[1], const CatSlot* cat, const char* name) {
  FillMotionTableByOccurrence(table, 1, cat, name, nullptr, nullptr);
}

// IN (then LOOP), LOOP (looping), OUT; material motions only when asked.
void LoadThreeMotions(LayoutMotionEntry table[3], const CatSlot* cat, const char* name, bool materials) {
  FillStandardMotionTable(table, cat, name);
  if (materials) return;
  for (int i = 0; i < 3; ++i) {
    // Both the pointer and the size are cleared, so the entry carries no material motion at all.
    table[i].material = nullptr;
    table[i].materialSize = 0;
  }
}

const LayoutMotionEntry* Entry(const LayoutMotionEntry* table, int count, int id) {
  // An id outside the table gives null, so callers can ask for a motion the banner does not have.
  return id >= 0 && id < count ? &table[id] : nullptr;
}

// Has to run before the current music is stopped, since it copies the name of the track then
// playing. No track leaves an empty name.
void RememberBgm() {
  const char* name = GetCurrentBgmName();
  std::snprintf(g_bannerBgm, sizeof g_bannerBgm, "%s", name ? name : "");
}

const HudScreenHooks& Screens() { return GetHudScreenHooks(); }

}  // namespace

QuestBannerSet& GetQuestBannerSet() { return g_banners; }
const char* GetBannerBgmName() { return g_bannerBgm; }

// ---- 3-2-1 ----

void CQuestDirec123::Init() {
  CMenuBaseUi::Init();
  shown = false;
  elapsed = 0.0f;
  // The time and the cue flags are reset here and not in Begin, so the ticks sound once for each
  // Init.
  for (bool& c : cuePlayed) c = false;
}

void CQuestDirec123::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  LoadOneMotion(table_, cat, name);
}

const LayoutMotionEntry* CQuestDirec123::GetMotionEntry(int id) const { return Entry(table_, 1, id); }

void CQuestDirec123::Update(float dt) {
  elapsed += dt;
  // With a step of 1 the ticks fall at 21, 73 and 121. If the first step were 80, the first tick
  // would sound at once and the second in the next update.
  const int n = static_cast<int>(elapsed);
  // At most one tick a frame, so that a long frame step delays a tick rather
  // than swallowing it.
  if (n > 20 && !cuePlayed[0]) {
    cuePlayed[0] = true;
    PlaySystemSe45();
  } else if (n > 72 && !cuePlayed[1]) {
    cuePlayed[1] = true;
    PlaySystemSe45();
  } else if (n > 120 && !cuePlayed[2]) {
    cuePlayed[2] = true;
    PlaySystemSe45();
  }
  // The count-down runs at the full frame step, not the windows' UI speed.
  Step(dt);
}

void CQuestDirec123::Animate() {
  // The test comes before the base class animates, so it judges the motion as the previous pass
  // left it.
  if (IsMotionDone() && IsMotion(0)) shown = false;
  CMenuBaseUi::Animate();
}

void CQuestDirec123::Draw(const Mat44& view, const Mat44& proj) {
  if (shown) CMenuBaseUi::Draw(view, proj);
}

void CQuestDirec123::Begin() {
  shown = true;
  PlayMotion(0, 0, 1.0f, -1);
}

// ---- START ----

void CQuestDirecStart::Init() {
  CMenuBaseUi::Init();
  shown = false;
  tutorialPending = false;
}

void CQuestDirecStart::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  LoadOneMotion(table_, cat, name);
}

const LayoutMotionEntry* CQuestDirecStart::GetMotionEntry(int id) const { return Entry(table_, 1, id); }

void CQuestDirecStart::Begin() {
  shown = true;
  PlayMotion(0, 0, 1.0f, -1);
  // Only the quest with this name key gets the tutorial pop-up; the flag holds the request until
  // the banner has gone.
  if (GetQuestNameKey(GetQuestIndex()) == NameHash("act_s000")) tutorialPending = true;
  PlaySystemSe46();
}

// Does not look at shown: in a quest without the tutorial this can be true while the banner still
// plays, and IsStartBannerIdle answers that question. An unfilled hook counts as an idle pop-up.
bool CQuestDirecStart::IsFinished() const {
  const bool idle = Screens().tutorialPopupIsIdle ? Screens().tutorialPopupIsIdle() : true;
  return !tutorialPending && idle;
}

void CQuestDirecStart::Animate() {
  if (IsMotionDone() && IsMotion(0) && shown) {
    shown = false;
    if (tutorialPending) {
      // The pop-up starts before the pending flag drops, so IsFinished passes from waiting on the
      // flag to waiting on the pop-up's own report.
      if (Screens().tutorialPopupStart) Screens().tutorialPopupStart(0);
      tutorialPending = false;
    }
  }
  // Runs on every pass, since the pop-up has to be stepped after the banner itself has hidden.
  if (Screens().tutorialPopupUpdate) Screens().tutorialPopupUpdate();
  CMenuBaseUi::Animate();
}

void CQuestDirecStart::Draw(const Mat44& view, const Mat44& proj) {
  if (shown)
    CMenuBaseUi::Draw(view, proj);
  else if (Screens().tutorialPopupDraw)
    Screens().tutorialPopupDraw();
}

// ---- CLEAR ----

void CQuestDirecClear::Init() {
  CMenuBaseUi::Init();
  shown = false;
  counter = 0;
}

void CQuestDirecClear::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  LoadOneMotion(table_, cat, name);
}

const LayoutMotionEntry* CQuestDirecClear::GetMotionEntry(int id) const { return Entry(table_, 1, id); }

void CQuestDirecClear::Begin() {
  shown = true;
  PlayMotion(0, 0, 1.0f, -1);
  // The name is saved first, then the old track stops and the banner's own music starts.
  RememberBgm();
  StopCurrentBgm(0);
  PlayBgmUnnamed("jin001", 10);
}

void CQuestDirecClear::Animate() {
  ++counter;
  // This banner ends by count, not by its motion: 420 passes, or 7 seconds at 60 a second. The
  // exact comparison restores the earlier music only once.
  if (counter == 420) {
    shown = false;
    PlayBgm(g_bannerBgm, 30);
  }
  CMenuBaseUi::Animate();
}

// ---- GAME OVER ----

void CQuestDirecOver::Init() {
  CMenuBaseUi::Init();
  shown = false;
  loopCounter = 0;
  fade = 0.0f;
}

void CQuestDirecOver::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  LoadThreeMotions(table_, cat, name, false);
}

const LayoutMotionEntry* CQuestDirecOver::GetMotionEntry(int id) const { return Entry(table_, 3, id); }

void CQuestDirecOver::Begin() {
  shown = true;
  // The loop count and fade start over here, so the banner can be shown again without another
  // Init.
  loopCounter = 0;
  fade = 0.0f;
  In();
  RememberBgm();
  StopCurrentBgm(0);
  PlayBgmUnnamed("jin004", 10);
}

void CQuestDirecOver::Animate() {
  // The music stays off while the banner shows, whoever starts it.
  StopCurrentBgm(0);
  if (IsMotion(kUiMotionIn)) {
    // Fading in takes about 40 passes, fading out at 0.005 about 200. The banner hides when the
    // OUT motion is done, whatever the fade has reached by then.
    fade += 0.025f;
    if (fade > 1.0f) fade = 1.0f;
  } else if (IsMotion(kUiMotionLoop)) {
    ++loopCounter;
    // Holds the loop for two and a half seconds, which is 150 passes at 60 frames a second, then
    // starts OUT.
    if (static_cast<float>(loopCounter) >= GetTargetFpsF() * 2.5f) Out();
  } else if (IsMotion(kUiMotionOut)) {
    fade -= 0.005f;
    if (fade < 0.0f) fade = 0.0f;
    if (IsMotionDone()) shown = false;
  }
  CMenuBaseUi::Animate();
}

void CQuestDirecOver::Draw(const Mat44& view, const Mat44& proj) {
  // The fade reaches the model only here, so it has to be set before the base class draws.
  if (ModelObject* m = GetLayoutModel(0)) m->SetMaterialValue(fade);
  CMenuBaseUi::Draw(view, proj);
}

// ---- count-down ----

void CQuestDirecCountUV::Init() {
  CMenuBaseUi::Init();
  shown = false;
}

void CQuestDirecCountUV::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  LoadThreeMotions(table_, cat, name, false);
}

const LayoutMotionEntry* CQuestDirecCountUV::GetMotionEntry(int id) const { return Entry(table_, 3, id); }

// This layer has no timer of its own; CQuestDirecCount starts, closes and hides it together with
// the main window.
void CQuestDirecCountUV::Begin() {
  shown = true;
  In();
}

void CQuestDirecCount::Init() {
  CMenuBaseUi::Init();
  shown = false;
  timer = 0.0f;
  uv.Init();
}

void CQuestDirecCount::Release() {
  CMenuBaseUi::Release();
  uv.Release();
}

void CQuestDirecCount::Load(const CatSlot* cat, const char* name) {
  if (!cat || !name) return;
  CMenuBaseUi::Load(cat, name);
  // The main window drops its material motions, while the UV layer loaded next keeps its own.
  LoadThreeMotions(table_, cat, name, true);
  uv.Load(cat, "ST_EFF_30_UV");
  static const std::uint8_t kSlots[6] = {0, 1, 2, 3, 4, 5};
  static const std::uint8_t kFlags[6] = {1, 1, 1, 1, 1, 0};
  // If the allocation fails or either table is missing, neither is filled. Otherwise the first
  // table maps 0-5 to themselves and the second holds 1 for all but the last entry.
  if (AllocLayoutBuffers(0, 6, 6, GetMemRegion())) {
    std::uint8_t* a = GetMeshGroupTable(0);
    std::uint8_t* b = GetGroupEnableTable(0);
    if (a && b)
      for (int i = 0; i < 6; ++i) {
        a[i] = kSlots[i];
        b[i] = kFlags[i];
      }
  }
}

const LayoutMotionEntry* CQuestDirecCount::GetMotionEntry(int id) const { return Entry(table_, 3, id); }

void CQuestDirecCount::Begin() {
  shown = true;
  // Counted in frames: 600 is 10 seconds at 60 frames a second.
  timer = 600.0f;
  In();
  uv.Begin();
}

void CQuestDirecCount::Update(float dt) {
  timer -= dt;
  // Both layers get OUT in the same update, so they leave the screen together.
  if (timer < 0.0f) {
    Out();
    uv.Out();
  }
  CMenuBaseUi::Update(dt);
  uv.Update(dt);
}

void CQuestDirecCount::Animate() {
  // The main window's OUT motion decides for both layers; the UV layer is hidden with it even if
  // its own motion is still running.
  if (IsMotionDone() && IsMotion(kUiMotionOut)) {
    shown = false;
    uv.Hide();
  }
  CMenuBaseUi::Animate();
  uv.Animate();
}

int CQuestDirecCount::Seconds() const {
  // The fraction of a frame is dropped first, then the fraction of a second: 599.5 frames become
  // 599 and, at 60 a second, show 9. Just below zero still gives 0.
  return static_cast<int>(static_cast<float>(static_cast<int>(timer)) / GetTargetFpsF());
}

void CQuestDirecCount::Draw(const Mat44& view, const Mat44& proj) {
  // The digits are bound as the model's texture set before the base class draws. With no set for
  // the number, the earlier binding stays.
  if (const CTexture* set = SetQuestDirecNumber(Seconds()))
    if (ModelObject* m = GetLayoutModel(0)) m->BindTextureSet(set);
  CMenuBaseUi::Draw(view, proj);
  uv.Draw(view, proj);
}

// ---- the set ----

void InitQuestBanners() {
  g_banners.countdown.Init();
  g_banners.start.Init();
  g_banners.clear.Init();
  g_banners.gameOver.Init();
  g_banners.count.Init();
}

void ReleaseQuestBanners() {
  g_banners.countdown.Release();
  g_banners.start.Release();
  g_banners.clear.Release();
  g_banners.gameOver.Release();
  g_banners.count.Release();
}

void LoadQuestBanners() {
  BuildQuestDirecNumSet();
  // If the archive is null, each Load returns early and the banners stay without a layout.
  const CatSlot* cat = GetQuestDirecAsset();
  g_banners.countdown.Load(cat, "ST_EFF_321");
  g_banners.start.Load(cat, "ST_EFF_START");
  g_banners.clear.Load(cat, "ST_EFF_CLEAR");
  g_banners.gameOver.Load(cat, "ST_EFF_GAMEOVER");
  g_banners.count.Load(cat, "ST_EFF_30");
}

namespace {
// The START banner goes on being stepped after it hides until its tutorial
// pop-up is through.
bool StartActive() { return g_banners.start.shown || !g_banners.start.IsFinished(); }
}  // namespace

void UpdateQuestBanners() {
  // The first update pass runs beside the draw, which draws the same
  // windows: the step waits for the frame data as the second pass does.
  CMutexLock data(GetFrameDataMutex());
  const float dt = GetStageFrameTime();
  if (g_banners.countdown.shown) g_banners.countdown.Update(dt);
  if (StartActive()) g_banners.start.Update(dt);
  if (g_banners.clear.shown) g_banners.clear.Update(dt);
  if (g_banners.gameOver.shown) g_banners.gameOver.Update(dt);
  if (g_banners.count.shown) g_banners.count.Update(dt);
}

void AnimateQuestBanners() {
  if (g_banners.countdown.shown) g_banners.countdown.Animate();
  if (StartActive()) g_banners.start.Animate();
  if (g_banners.clear.shown) {
    g_banners.clear.Animate();
    // Testing shown again after Animate catches the one pass in which CLEAR hides. The count-down
    // begun here is animated in this same call, because its own test comes later.
    if (!g_banners.clear.shown && GetOnlineFlag()) g_banners.BeginCount();
  }
  if (g_banners.gameOver.shown) g_banners.gameOver.Animate();
  if (g_banners.count.shown) g_banners.count.Animate();
}

void DrawQuestBanners() {
  const CCamera* camera = GetLayoutCamera();
  // Without a layout camera there are no matrices to draw with, so no banner is drawn in that
  // pass.
  if (!camera) return;
  Mat44 view, proj;
  camera->GetViewMatrix(view);
  camera->GetProjectionMatrix(proj);
  if (g_banners.countdown.shown) g_banners.countdown.Draw(view, proj);
  if (StartActive()) g_banners.start.Draw(view, proj);
  if (g_banners.clear.shown) g_banners.clear.Draw(view, proj);
  if (g_banners.gameOver.shown) g_banners.gameOver.Draw(view, proj);
  if (g_banners.count.shown) g_banners.count.Draw(view, proj);
}

// Call once a frame. The done flag is set on the tick after the wait reaches zero: a wait of 300
// needs 301 ticks.
void TickGameOverWait() {
  if (g_gameOverWait > 0)
    --g_gameOverWait;
  else
    g_gameOverDone = true;
}

void StartCountdownBanner() { g_banners.countdown.Begin(); }

// Can be called every frame while it returns false, which lasts as long as the 3-2-1 banner shows.
// Once it has returned true the caller must stop, as a further call would begin START again.
bool AdvanceToStartBanner() {
  if (g_banners.countdown.shown) return false;
  g_banners.start.Begin();
  return true;
}

bool IsQuestStartDone() { return g_banners.start.IsFinished(); }
bool IsStartBannerIdle() { return !g_banners.start.shown; }

// The full end of a quest: HUD mode, menus and input lock as well as the banner. StartClearBanner
// starts the banner alone.
void BeginQuestClearBanner() {
  SetHudMode(kHudModeQuestEnd);
  CloseActAndItemMenus();
  StartClearBanner();
  SetInputLock(false);
}

void StartClearBanner() { g_banners.clear.Begin(); }
bool IsClearBannerIdle() { return !g_banners.clear.shown; }
bool IsCountBannerIdle() { return !g_banners.count.shown; }

void BeginGameOverBanner() {
  CloseActAndItemMenus();
  SetHudMode(kHudModeQuestEnd);
  // The wait is five seconds, 300 ticks at 60 frames a second, and runs apart from the banner's
  // motions. IsGameOverWaitDone therefore says nothing about whether the banner has hidden.
  g_gameOverWait = static_cast<std::int32_t>(GetTargetFpsF() * 5.0f);
  g_gameOverDone = false;
  g_banners.gameOver.Begin();
  SetInputLock(false);
}

bool IsGameOverWaitDone() { return g_gameOverDone; }
