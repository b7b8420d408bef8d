#include "sysmenu/boot_scene.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "asset/asset_directory.h"
#include "flow/asset_groups.h"
#include "asset/load_queue.h"
#include "core/config.h"
#include "base/log.h"
#include "core/task.h"
#include "gamedata/game_record.h"
#include "graphics/cshader_bank.h"
#include "flow/save_files.h"
#include "gamedata/achievements.h"
#include "gamedata/inventory.h"
#include "gamedata/system_record.h"
#include "sound/sound_layer.h"
#include "sysmenu/now_loading_screen.h"
#include "ui/common_ui.h"
#include "ui/named_rect_table.h"
#include "ui/ui_asset_groups.h"

namespace {

// Whether the chain is over; read from outside the task as the boot's result.
std::atomic<bool> g_finished{false};
std::atomic<bool> g_data_check{true};

// Steps of the boot chain (its work word).
enum BootChainStep : std::int32_t {
  kChainStartNameTables = 0,
  kChainWaitNameTables = 1,
  kChainStartResources = 2,
  kChainWaitResources = 3,
  kChainStartAchievements = 4,
  kChainWaitAchievements = 5,
  kChainStartSystemFile = 6,
  kChainWaitSystemFile = 7,
  kChainQueueVoices = 8,
  kChainWaitVoices = 9,
  kChainFailed = 10,
};

// Steps of the name-table task.
enum NameTableStep : std::int32_t {
  kNamesList = 0,
  kNamesWaitList = 1,
  kNamesWaitListAgain = 2,  // not entered here; waits as the step before
  kNamesQueue = 3,
  kNamesWaitLoads = 4,
};

// Steps of the resource task: each but the first waits for the loads queued
// by the one before, then queues the next group.
enum ResourceStep : std::int32_t {
  kResQueueShaders = 0,
  kResQueueUiGroups = 1,
  kResQueueCommonUiAndFont = 2,
  kResQueueSoundSettings = 3,
  kResQueueBootTables = 4,
  kResQueueSheetsAndRects = 5,
  kResAttachRects = 6,
  kResEnd = 7,
};

// Steps of the system-file task.
enum SystemFileStep : std::int32_t {
  kFileSetExit = 0,
  kFileStartLoad = 1,
  kFileWaitLoad = 2,
  kFileStartSave = 7,
  kFileWaitSave = 8,
  kFileEnd = 9,
};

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

// What the title cannot be shown without. Without them the game would run
// on to a black window (no shaders, no menu pictures) with the reason only in
// the log, so the boot names the first one missing and ends the game.
struct NeededData {
  const char* group;
  const char* key;
  const char* what;
};
constexpr NeededData kTitleNeeds[] = {
    {"SHADER", "MAIN", "shader pack"},
    {"UI", "COMMON", "menu pictures"},
    {"UI", "TITLE", "title pictures"},
};

// A regular file that can be opened for reading; *why says what is wrong.
bool ReadableDataFile(const char* path, const char** why) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || status.type() == std::filesystem::file_type::not_found) {
    *why = "is missing";
    return false;
  }
  if (status.type() != std::filesystem::file_type::regular) {
    *why = "is not a regular file";
    return false;
  }
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    *why = "cannot be opened";
    return false;
  }
  std::fclose(f);
  return true;
}

bool CheckTitleData() {
  if (!g_data_check.load()) return true;
  char text[768];
  for (const NeededData& need : kTitleNeeds) {
    const AssetDirEntry* entry = FindAssetEntryStr(need.group, need.key, nullptr, nullptr, 0);
    const char* why = nullptr;
    if (!entry) {
      std::snprintf(text, sizeof text,
                    "The game data was not found: the %s (%s, %s) are not listed in \"%sFnames/\".\n"
                    "Start the game in the folder that holds its \"data\" folder.",
                    need.what, need.group, need.key, GetDataRoot());
    } else if (!ReadableDataFile(entry->fullPath, &why)) {
      std::snprintf(text, sizeof text,
                    "The game data cannot be loaded: \"%s\" (the %s) %s.\n"
                    "Start the game in the folder that holds its \"data\" folder.",
                    entry->fullPath, need.what, why);
    } else {
      continue;
    }
    RequestQuitWithError(text);
    return false;
  }
  return true;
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

void SetBootDataCheck(bool on) { g_data_check.store(on); }

int32_t BootChain(CTask* task) {
  if (g_finished.load()) {
    EndTask(task);
    return 0;
  }
  switch (task->GetWork()) {
    case kChainStartNameTables:
      if (!StartTask(task, BootNameTableTask, nullptr)) LOG_ERROR("boot", "no task node for the name tables");
      task->SetWork(kChainWaitNameTables);
      break;
    case kChainWaitNameTables:
      if (!ChildSignalled(task)) break;
      InitGameRecord(false);
      ResetInventoryForNewGame();
      ResetSaveSteps();
      task->SetWork(kChainStartResources);
      break;
    case kChainStartResources:
      if (!StartTask(task, BootResourceTask, nullptr)) LOG_ERROR("boot", "no task node for the boot resources");
      task->SetWork(kChainWaitResources);
      break;
    case kChainWaitResources:
      if (!ChildSignalled(task)) break;
      if (!CheckTitleData()) {
        // The shell ends the game with the error box; nothing more to do.
        EndLoadPhase();
        task->SetWork(kChainFailed);
        break;
      }
      EndLoadPhase();
      SetBootLoaded(1);
      task->SetWork(kChainStartAchievements);
      break;
    case kChainStartAchievements:
      InitAchievements();
      task->SetWork(kChainWaitAchievements);
      break;
    case kChainWaitAchievements:
      if (AreAchievementsReady()) task->SetWork(kChainStartSystemFile);
      break;
    case kChainStartSystemFile:
      if (!StartTask(task, nullptr, BootSystemSaveLoadTask)) LOG_ERROR("boot", "no task node for the system file");
      task->SetWork(kChainWaitSystemFile);
      break;
    case kChainWaitSystemFile:
      if (ChildSignalled(task)) task->SetWork(kChainQueueVoices);
      break;
    case kChainQueueVoices:
      LoadSystemVoiceCueSheet();
      task->SetWork(kChainWaitVoices);
      break;
    case kChainWaitVoices:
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
    case kNamesList: {
      char folder[256];  // the listing keeps its own copy
      const int n = std::snprintf(folder, sizeof folder, "%s/Fnames/", GetDataRoot());
      if (n < 0 || n >= static_cast<int>(sizeof folder) || !ListFolderFiles(task, folder)) {
        // No listing: no name tables, and the boot goes on without them.
        LOG_ERROR("boot", "the name-table folder cannot be listed");
        task->SetWork(kNamesQueue);
        break;
      }
      task->SetWork(kNamesWaitList);
      break;
    }
    case kNamesWaitList:
    case kNamesWaitListAgain:
      if (ChildSignalled(task)) task->SetWork(kNamesQueue);
      break;
    case kNamesQueue:
      // The listed paths stay in the listing's table until the next listing,
      // which no one starts before the queue has read them.
      for (int i = 0; i < FolderListCount(); ++i) QueueNameTableLoad(FolderListPath(i));
      task->SetWork(kNamesWaitLoads);
      break;
    case kNamesWaitLoads:
      if (LoaderIdle()) EndTask(task);
      break;
    default: break;
  }
  return 0;
}

int32_t BootResourceTask(CTask* task) {
  switch (task->GetWork()) {
    case kResQueueShaders:
      BeginLoadPhase();
      QueueShaderLoad();
      LoadLoadingIconAsset();
      LoadLoadTipsAsset();
      task->SetWork(kResQueueUiGroups);
      break;
    case kResQueueUiGroups:
      if (!LoaderIdle()) break;
      SetupNowLoadingScreen();
      LoadCommonUiAssets();
      LoadSetupUiAsset();
      LoadQuestUiAsset();
      task->SetWork(kResQueueCommonUiAndFont);
      break;
    case kResQueueCommonUiAndFont:
      if (!LoaderIdle()) break;
      GetCommonUi()->Load();
      QueueBootFont();
      task->SetWork(kResQueueSoundSettings);
      break;
    case kResQueueSoundSettings:
      if (!LoaderIdle()) break;
      ApplyBootFont();
      QueueSoundSettingsLoad();
      task->SetWork(kResQueueBootTables);
      break;
    case kResQueueBootTables:
      if (!LoaderIdle()) break;
      BootAssetsLoad();
      task->SetWork(kResQueueSheetsAndRects);
      break;
    case kResQueueSheetsAndRects:
      if (!LoaderIdle()) break;
      ResetSystemArea();
      ApplySystemSettings();
      LoadSystemCueSheets();
      LoadMenuRects(GetNamedRectTable());
      task->SetWork(kResAttachRects);
      break;
    case kResAttachRects:
      if (!LoaderIdle()) break;
      AttachMenuRects(GetNamedRectTable());
      task->SetWork(kResEnd);
      break;
    case kResEnd:
      if (LoaderIdle()) EndTask(task);
      break;
    default: break;
  }
  return 0;
}

int32_t BootSystemSaveLoadTask(CTask* task) {
  switch (task->GetWork()) {
    case kFileSetExit:
      task->SetExit(SystemSaveLoadExit);
      task->SetWork(kFileStartLoad);
      break;
    case kFileStartLoad:
      StartSystemLoad();
      task->SetWork(kFileWaitLoad);
      break;
    case kFileWaitLoad: {
      const int result = PollSaveStep();
      if (result == kSaveBusy) break;
      EndSaveStep();
      if (result == kSaveDone) {
        task->SetWork(kFileEnd);
      } else {
        // No usable file (or an unreadable one): a fresh one is written from
        // the defaults.
        if (result != kSaveFailed) LOG_WARN("boot", "the system file could not be read; writing a fresh one");
        task->SetWork(kFileStartSave);
      }
      break;
    }
    case kFileStartSave:
      StartSystemSave(0);
      task->SetWork(kFileWaitSave);
      break;
    case kFileWaitSave: {
      // A write that fails counts as finished: the game runs on without it.
      const int result = PollSaveStep();
      if (result == kSaveBusy) break;
      EndSaveStep();
      // A kept unreadable file is refused on purpose (and said so): nothing failed.
      if (result != kSaveDone && !IsSystemFileKept()) LOG_WARN("boot", "the fresh system file could not be written");
      task->SetWork(kFileEnd);
      break;
    }
    case kFileEnd: EndTask(task); break;
    default: break;
  }
  return 0;
}
