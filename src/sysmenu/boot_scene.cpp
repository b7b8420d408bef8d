#include "sysmenu/boot_scene.h"

#include <atomic>
#include <cstdio>

#include "asset/asset_directory.h"
#include "gamedata/asset_groups.h"
#include "asset/load_queue.h"
#include "core/config.h"
#include "base/log.h"
#include "core/task.h"
#include "gamedata/game_record.h"
#include "graphics/cshader_bank.h"
#include "gamedata/save_files.h"
#include "gamedata/seams_tasks.h"
#include "gamedata/system_record.h"
#include "sound/sound_engine.h"
#include "sysmenu/now_loading_screen.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"

namespace {

std::atomic<bool> g_finished{false};
char g_name_folder[256];

// A child that reported: clears the word and answers true.
bool ChildSignalled(CTask* task) {
  if (task->GetChildSignal() == 0) return false;
  task->ClearChildSignal();
  return true;
}

void EndTask(CTask* task) {
  task->SignalParent(1);
  task->Kill();
}

// Refreshes what the game derives from the system record once it is loaded.
int32_t SystemSaveLoadExit(CTask*) {
  ApplySystemSettings();
  return 0;
}

}  // namespace

CTask* StartBootScene(CTask* parent) {
  g_finished.store(false);
  CTask* t = StartTask(parent, BootChain, nullptr);
  if (!t) LOG_ERROR("boot", "no task node for the boot scene");
  return t;
}

bool IsBootChainFinished() { return g_finished.load(); }

int32_t BootChain(CTask* task) {
  if (g_finished.load()) {
    EndTask(task);
    return 0;
  }
  switch (task->GetWork()) {
    case 0:
      if (!StartTask(task, BootNameTableTask, nullptr)) LOG_ERROR("boot", "no task node for the name tables");
      task->SetWork(1);
      break;
    case 1:
      if (!ChildSignalled(task)) break;
      InitGameRecord(false);
      ResetInventoryForNewGame();
      ResetSaveSteps();
      task->SetWork(2);
      break;
    case 2:
      if (!StartTask(task, BootResourceTask, nullptr)) LOG_ERROR("boot", "no task node for the boot resources");
      task->SetWork(3);
      break;
    case 3:
      if (!ChildSignalled(task)) break;
      EndLoadPhase();
      SetBootLoaded(1);
      task->SetWork(4);
      break;
    case 4:
      InitAchievements();
      task->SetWork(5);
      break;
    case 5:
      if (AreAchievementsReady()) task->SetWork(6);
      break;
    case 6:
      if (!StartTask(task, nullptr, BootSystemSaveLoadTask)) LOG_ERROR("boot", "no task node for the system file");
      task->SetWork(7);
      break;
    case 7:
      if (ChildSignalled(task)) task->SetWork(8);
      break;
    case 8:
      LoadSystemVoiceCueSheet();
      task->SetWork(9);
      break;
    case 9:
      if (!LoaderIdle()) break;
      FinishSoundSetup();
      g_finished.store(true);
      break;
    default: break;
  }
  return 0;
}

int32_t BootNameTableTask(CTask* task) {
  switch (task->GetWork()) {
    case 0: {
      const int n = std::snprintf(g_name_folder, sizeof g_name_folder, "%s/Fnames/", GetDataRoot());
      if (n < 0 || n >= static_cast<int>(sizeof g_name_folder) || !ListFolderFiles(task, g_name_folder)) {
        // No listing: no name tables, and the boot goes on without them.
        LOG_ERROR("boot", "the name-table folder cannot be listed");
        task->SetWork(3);
        break;
      }
      task->SetWork(1);
      break;
    }
    case 1:
    case 2:
      if (ChildSignalled(task)) task->SetWork(3);
      break;
    case 3:
      // The listed paths stay in the listing's table until the next listing,
      // which no one starts before the queue has read them.
      for (int i = 0; i < FolderListCount(); ++i) QueueNameTableLoad(FolderListPath(i));
      task->SetWork(4);
      break;
    case 4:
      if (LoaderIdle()) EndTask(task);
      break;
    default: break;
  }
  return 0;
}

int32_t BootResourceTask(CTask* task) {
  switch (task->GetWork()) {
    case 0:
      BeginLoadPhase();
      QueueShaderLoad();
      LoadLoadingIconAsset();
      LoadLoadTipsAsset();
      task->SetWork(1);
      break;
    case 1:
      if (!LoaderIdle()) break;
      SetupNowLoadingScreen();
      LoadCommonUiAssets();
      LoadSetupUiAsset();
      LoadQuestUiAsset();
      task->SetWork(2);
      break;
    case 2:
      if (!LoaderIdle()) break;
      GetCommonUi()->Load();
      QueueBootFont();
      task->SetWork(3);
      break;
    case 3:
      if (!LoaderIdle()) break;
      ApplyBootFont();
      QueueSoundSettingsLoad();
      task->SetWork(4);
      break;
    case 4:
      if (!LoaderIdle()) break;
      BootAssetsLoad();
      task->SetWork(5);
      break;
    case 5:
      if (!LoaderIdle()) break;
      ResetSystemArea();
      ApplySystemSettings();
      LoadSystemCueSheets();
      LoadMenuRects(GetNamedRectTable());
      task->SetWork(6);
      break;
    case 6:
      if (!LoaderIdle()) break;
      AttachMenuRects(GetNamedRectTable());
      task->SetWork(7);
      break;
    case 7:
      if (LoaderIdle()) EndTask(task);
      break;
    default: break;
  }
  return 0;
}

int32_t BootSystemSaveLoadTask(CTask* task) {
  switch (task->GetWork()) {
    case 0:
      task->SetExit(SystemSaveLoadExit);
      task->SetWork(1);
      break;
    case 1:
      StartSystemLoad();
      task->SetWork(2);
      break;
    case 2: {
      const int result = PollSaveStep();
      if (result == kSaveBusy) break;
      EndSaveStep();
      if (result == kSaveDone) {
        task->SetWork(9);
      } else {
        // No usable file (or an unreadable one): a fresh one is written from
        // the defaults.
        if (result != kSaveFailed) LOG_WARN("boot", "the system file could not be read; writing a fresh one");
        task->SetWork(7);
      }
      break;
    }
    case 7:
      StartSystemSave(0);
      task->SetWork(8);
      break;
    case 8: {
      // A write that fails counts as finished: the game runs on without it.
      const int result = PollSaveStep();
      if (result == kSaveBusy) break;
      EndSaveStep();
      // A kept unreadable file is refused on purpose (and said so): nothing failed.
      if (result != kSaveDone && !IsSystemFileKept()) LOG_WARN("boot", "the fresh system file could not be written");
      task->SetWork(9);
      break;
    }
    case 9: EndTask(task); break;
    default: break;
  }
  return 0;
}
