#include "sysmenu/title_scene.h"

#include <cstdint>

#include "ui/common_ui.h"
#include "asset/asset_directory.h"
#include "asset/load_queue.h"
#include "base/log.h"
#include "core/memory_allocator.h"
#include "asset/scene_loader_task.h"
#include "core/task.h"
#include "gamedata/addon_notice.h"
#include "gamedata/save_requests.h"
#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"
#include "graphics/ctexture.h"
#include "graphics/draw2d.h"
#include "graphics/render_state_cache.h"
#include "graphics/screen_fade.h"
#include "graphics/screen_quad.h"
#include "core/timer.h"
#include "sound/sound_layer.h"
#include "sysmenu/title_version.h"

// Title stand-in: until the title menu exists, the title scene loads its
// background picture and shows it with the version and one line of text in
// the shared help bar; no
// choice is offered, so the game rests at the title until the window closes.
namespace {

// Steps of the scene (the task's work word) that the stand-in passes through.
constexpr int32_t kStepStart = 4, kStepLoad = 6, kStepAddOns = 9, kStepAddOnsDone = 10, kStepAddOnsSaved = 11,
                  kStepMenu = 15, kStepMenuLast = 17;
constexpr std::int32_t kPictureBufferSize = 1 << 20;

struct TitleStandIn {
  alignas(16) std::uint8_t buffer[kPictureBufferSize];
  SeekAllocator allocator;
  void* pack = nullptr;
  std::int32_t size = 0;
  CTexture picture;
  float idleTimer = 0.0f;
};
TitleStandIn& Title() {
  static TitleStandIn title;
  return title;
}

void QueueTitlePicture() {
  TitleStandIn& t = Title();
  t.allocator.Attach(t.buffer, kPictureBufferSize);
  t.pack = nullptr;
  t.size = 0;
  const AssetDirEntry* entry = FindAssetEntryStr("TITLE", "BG", nullptr, nullptr, 0);
  if (!entry) {
    LOG_WARN("title", "no title picture (TITLE, BG) in the asset directory");
    return;
  }
  QueueLoadKind1(entry->fullPath, &t.allocator, &t.pack, &t.size);
}

void ReleaseTitlePicture() {
  TitleStandIn& t = Title();
  if (t.picture.GetCount() > 0 && GetBoundTexture(0) == t.picture.GetTexture(0)) InvalidateShaderCaches();
  t.picture.Release();
  t.allocator.Detach();
  t.pack = nullptr;
}

int32_t TitleSceneDraw(CTask*) {
  ResetScreenQuad();
  Set2DDrawState(kBlend2DTextured);
  DrawScreenQuad({0, 0, kVirtualScreenWidth, kVirtualScreenHeight}, {Title().picture.GetTexture(0), 0, 0, 1, 1});
  return 0;
}

int32_t TitleScenePostDraw(CTask* task) {
  if (task->GetWork() >= kStepMenu && task->GetWork() <= kStepMenuLast) DrawTitleVersion();
  return 0;
}

int32_t TitleSceneTask(CTask* task) {
  int32_t step = task->GetWork();
  if (step == kStepStart || step == kStepStart + 1) {
    HideLoadingIcon();
    QueueTitlePicture();
    step = kStepLoad;
  } else if (step == kStepLoad) {
    HideLoadingIcon();
    if (LoaderIdle()) {
      TitleStandIn& t = Title();
      if (t.pack && t.picture.LoadInMemory(t.pack, static_cast<std::uint32_t>(t.size), "TITLE BG") > 0) {
        // Clamped, so the filtered edges do not pick up the opposite side.
        t.picture.SetAddressU(0, kAddressClamp);
        t.picture.SetAddressV(0, kAddressClamp);
      }
      task->SetDraw(TitleSceneDraw);
      task->SetPostDraw(TitleScenePostDraw);
      Title().idleTimer = 0.0f;
      StartFadeIn(2.0f * GetTargetFpsF(), 1.0f);
      PlayBgm("bgm001", 0);
      // The line of the title goes to the shared help bar's lower line.
      CHelpWinUi* help = GetHelpWinUi();
      help->Open(nullptr, GetMenuText("TITLE_HELP", 0), 960.0f, 960.0f);
      help->HideUpperLine();
      step = kStepAddOns;
    }
  }
  // The add-on notice marks what it announced in the system record; that
  // part is saved once the notice is over.
  if (step == kStepAddOns) {
    SysSaveWatchBegin(kSysSaveAddOns);
    StartAddOnNotice(task);
    step = kStepAddOnsDone;
  }
  if (step == kStepAddOnsDone) {
    if (IsAddOnNoticeDone()) {
      SysSaveWatchCheck();
      step = kStepAddOnsSaved;
    }
  } else if (step == kStepAddOnsSaved) {
    if (IsSysSaveWatchIdle()) step = kStepMenu;
  } else if (step == kStepMenu) {
    // The title music starts again whenever it has stopped, once the first
    // seconds of the title have passed.
    TitleStandIn& t = Title();
    if (!IsBgmPlaying() && t.idleTimer >= 4.0f * GetTargetFpsF()) PlayBgm("bgm001", 0);
    t.idleTimer += GetFrameStep();
  }
  task->SetWork(step);
  return 0;
}

int32_t TitleSceneExit(CTask*) {
  GetHelpWinUi()->Out();
  StopBgm("bgm001", GetTargetFps());
  ReleaseTitlePicture();
  ClearScreenFade();
  return 0;
}

int32_t DoNothing(CTask*) { return 0; }

}  // namespace

int32_t TitleSceneStart(CTask* task) {
  task->SetEarlyUpdate(DoNothing)->SetMain(TitleSceneTask)->SetExit(TitleSceneExit);
  task->SetWork(kStepStart);
  return 0;
}
