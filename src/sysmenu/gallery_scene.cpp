/*
 * Steps the gallery as a state machine kept in the task's GallerySceneRecord. StartGalleryScene
 * resets the record and installs the callbacks; GalleryMain then moves through loading, menu,
 * replayed adventure, optional ending movie and leaving. The menu state has its own steps, chosen
 * by what the gallery window's input methods return. Early update and draw read the same record
 * and act on the window in the menu state alone, so it is neither stepped nor drawn while a child
 * task runs. GalleryExit undoes the setup.
 */
#include "sysmenu/gallery_scene.h"

#include "adv/adv_player.h"
#include "asset/load_queue.h"
#include "core/task.h"
#include "core/thread.h"
#include "core/timer.h"
#include "gamedata/pad_layer.h"
#include "graphics/screen_fade.h"
#include "movie/movie_player.h"
#include "sysmenu/gallery_ui.h"
#include "sysmenu/tutorial_pages.h"
#include "ui/ui_asset_groups.h"

namespace {

enum LoadStep : int { kLoadRequest = 0, kLoadWaitQueue = 1, kLoadWaitFade = 3 };

// Points into the running task's own state, so GalleryExit must null it before that state goes
// away.
const GallerySceneRecord* g_active = nullptr;

GallerySceneRecord& Record(CTask* task) { return task->State<GallerySceneRecord>(); }

void StepLoading(GallerySceneRecord& s) {
  CGalleryUI* gallery = GetGalleryUi();
  switch (s.loadStep) {
    case kLoadRequest:
      LoadGalleryUiAssets();
      gallery->Init();
      s.loadStep = kLoadWaitQueue;
      break;
    case kLoadWaitQueue:
      if (!LoaderIdle()) break;
      // Load looks up parts in the gallery asset, so it has to wait until the loader is idle.
      gallery->Load(GetGalleryUiAsset());
      StartFadeOutDefault();
      s.loadStep = kLoadWaitFade;
      break;
    case kLoadWaitFade:
      if (!IsScreenFadeDone()) break;
      // The window opens in the frame the fade-in starts, but the menu takes no input until
      // kGalleryStepWaitFade sees that fade finished.
      s.state = kGalleryMenu;
      s.menuStep = kGalleryStepWaitFade;
      StartFadeInDefault();
      gallery->Open();
      break;
    default: break;
  }
}

void StepMenu(GallerySceneRecord& s) {
  CGalleryUI* gallery = GetGalleryUi();
  switch (s.menuStep) {
    case kGalleryStepWaitFade:
      if (!IsScreenFadeRunning()) s.menuStep = kGalleryStepMenu;
      break;
    case kGalleryStepMenu:
      switch (gallery->MenuInput()) {
        case CGalleryUI::kMenuSound: s.menuStep = kGalleryStepSoundEnter; break;
        case CGalleryUI::kMenuAlbum: s.menuStep = kGalleryStepAlbumEnter; break;
        case CGalleryUI::kMenuTutorial: s.menuStep = kGalleryStepTutorialEnter; break;
        case CGalleryUI::kMenuLeave:
          StartFadeOutDefault();
          s.menuStep = kGalleryStepLeaving;
          break;
        default: break;
      }
      break;
    case kGalleryStepSoundEnter:
    case kGalleryStepAlbumEnter:
    // Relies on each page's input step being its entry step plus one: 3 to 4, 6 to 7, 9 to 10.
    // Renumbering the enum would break this.
    case kGalleryStepTutorialEnter: ++s.menuStep; break;
    case kGalleryStepSound:
      if (gallery->SoundTestInput() == 1) s.menuStep = kGalleryStepSoundBack;
      break;
    case kGalleryStepAlbum:
      switch (gallery->AlbumInput()) {
        case CGalleryUI::kAlbumLeft: s.menuStep = kGalleryStepAlbumBack; break;
        case CGalleryUI::kAlbumReplay: s.menuStep = kGalleryStepReplay; break;
        default: break;
      }
      break;
    case kGalleryStepTutorial:
      if (gallery->TutorialListInput() == 1) s.menuStep = kGalleryStepTutorialBack;
      break;
    case kGalleryStepSoundBack:
    case kGalleryStepAlbumBack:
    case kGalleryStepTutorialBack: s.menuStep = kGalleryStepWaitFade; break;
    case kGalleryStepReturnToAlbum:
      gallery->ReturnToAlbum();
      s.menuStep = kGalleryStepAlbum;
      break;
    case kGalleryStepLeaving:
      if (!IsScreenFadeRunning()) s.state = kGalleryLeave;
      break;
    default: break;
  }
}

int32_t GalleryMain(CTask* task) {
  GallerySceneRecord& s = Record(task);
  switch (s.state) {
    case kGalleryLoading: StepLoading(s); break;
    case kGalleryMenu:
      StepMenu(s);
      GetGalleryUi()->Animate();
      // StepMenu has no case for the replay step; it is picked up here in the same frame. Zeroing
      // childStep makes the next frame start the adventure child.
      if (s.menuStep == kGalleryStepReplay) {
        s.state = kGalleryAdventure;
        s.childStep = 0;
      }
      break;
    case kGalleryAdventure:
      if (s.childStep == 0) {
        StartAdvTaskReset(task);
        s.childStep = 1;
      } else if (task->GetChildSignal() != 0) {
        // The signal is cleared before moving on; otherwise the ending movie's wait would take the
        // adventure's signal for its own.
        task->ClearChildSignal();
        s.childStep = 0;
        if (IsAdvRequestS200()) {
          s.state = kGalleryEndingMovie;
        } else {
          s.state = kGalleryMenu;
          s.menuStep = kGalleryStepReturnToAlbum;
        }
      }
      break;
    case kGalleryEndingMovie:
      if (s.childStep == 0) {
        StartEndingMovieProc(task);
        s.childStep = 1;
      } else if (task->GetChildSignal() != 0) {
        task->ClearChildSignal();
        s.childStep = 0;
        s.state = kGalleryMenu;
        // Restores the album directly, whereas the adventure path goes through
        // kGalleryStepReturnToAlbum and does it one frame later.
        GetGalleryUi()->ReturnToAlbum();
        s.menuStep = kGalleryStepAlbum;
      }
      break;
    case kGalleryLeave:
      task->SignalParent(1);
      task->Kill();
      break;
    default: break;
  }
  return 0;
}

int32_t GalleryEarly(CTask* task) {
  // Stepping the gallery poses its models, whose matrices the draw reads on
  // the other thread: hold the frame-data lock the draw holds.
  CMutexLock data(GetFrameDataMutex());
  if (Record(task).state == kGalleryMenu) GetGalleryUi()->Update(GetFrameStep());
  return 0;
}

int32_t GalleryDraw(CTask* task) {
  const GallerySceneRecord& s = Record(task);
  if (s.state != kGalleryMenu) return 0;
  CGalleryUI* gallery = GetGalleryUi();
  gallery->DrawWithUiCamera();
  // Page contents are drawn on the input steps alone; during the one-frame entry and return steps
  // just the window itself appears.
  switch (s.menuStep) {
    case kGalleryStepSound: gallery->DrawSoundTest(); break;
    case kGalleryStepAlbum: gallery->DrawAlbum(); break;
    case kGalleryStepTutorial: gallery->DrawTutorialList(); break;
    default: break;
  }
  return 0;
}

int32_t GalleryExit(CTask*) {
  g_active = nullptr;
  // The widgets are released before the asset group they were loaded from.
  GetGalleryUi()->Release();
  ReleaseTutorialList();
  ReleaseGalleryUiAssets();
  SetInputMenuMode(0);
  return 0;
}

}  // namespace

int32_t StartGalleryScene(CTask* task) {
  SetInputMenuMode(1);
  GallerySceneRecord& s = Record(task);
  s = GallerySceneRecord{};
  g_active = &s;
  task->SetExit(GalleryExit);
  task->SetDraw(GalleryDraw);
  task->SetEarlyUpdate(GalleryEarly);
  task->SetMain(GalleryMain);
  return 0;
}

const GallerySceneRecord* GetActiveGalleryScene() { return g_active; }
