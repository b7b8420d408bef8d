/*
 * Mounts add-on content in small task steps and keeps the notices that come with it. For each
 * add-on id, AddOnMount builds a folder name and queues up to two load requests, whose step
 * functions read the file at the shared path and merge its contents. After the last id it loads
 * the add-on text archives one at a time and applies their texts and costumes. The path, folder
 * and progress live in one global state, so a request must finish before the task moves on.
 * Notices are held apart from that state and are handed out later, one per call.
 */
#include "flow/addon_mount.h"

#include <cstdio>
#include <cstring>

#include "asset/asset_directory.h"
#include "flow/asset_groups.h"
#include "asset/cat_archive.h"
#include "asset/ifo_format.h"
#include "asset/load_queue.h"
#include "asset/loader.h"
#include "core/byte_reader.h"
#include "core/config.h"
#include "core/file_table.h"
#include "base/log.h"
#include "core/memory_area.h"
#include "core/task.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_vars.h"
#include "gamedata/system_record.h"
#include "gamedata/text_tables.h"

namespace {

struct Notice {
  char text[kAddOnNoticeText];
  char folder[20];
  NameKey folderKey;
};
// Kept outside MountState, so AddOnMountReset leaves collected notices in place.
Notice g_notices[kAddOnNotices];
int g_noticeCount = 0;

struct MountState {
  int id = 0;
  char path[256] = {};
  char folder[kAddOnFolderWidth] = {};
  int dlcCount = 0;
  int cursor = 0;
  CatSlot* textSlot = nullptr;
  NameKey mounted[kAddOnIds] = {};
  int mountedCount = 0;
};
MountState g_mount;

// Formats the current path; false (logged) when it does not fit.
bool MakePath(const char* extension) {
  const int n = std::snprintf(g_mount.path, sizeof g_mount.path, "%s%s/%s.%s", GetDlcRoot(), g_mount.folder,
                              g_mount.folder, extension);
  // snprintf returns the length it wanted to write, so a result of 256 already means the text was
  // cut. The path is then emptied so that no partial name remains.
  if (n < 0 || n >= static_cast<int>(sizeof g_mount.path)) {
    LOG_ERROR("addon", "add-on path too long under %s", GetDlcRoot());
    g_mount.path[0] = 0;
    return false;
  }
  return true;
}

// Called repeatedly for one request. The first call only points the loader at the path; later
// calls step it, where 0 means still busy, a positive result means loaded and a negative one
// failed. The data is parsed in the call that sees the load complete.
void ReadCurrentFile(LoadRequest* r, bool nameTable) {
  CLoader& loader = GetLoader();
  if (r->stepCounter == 0) {
    loader.Reset();
    loader.SetPath(g_mount.path);
    r->stepCounter = 1;
    return;
  }
  const int rc = loader.Step();
  if (rc == 0) return;
  bool ok = rc > 0;
  if (ok) {
    const auto size = static_cast<std::size_t>(loader.GetSize());
    ok = nameTable ? MergeFnmTable(loader.GetData(), size, g_mount.folder, g_mount.path)
                   : ApplyAddOnInfo(loader.GetData(), size, g_mount.folder, g_mount.path);
  }
  if (ok) MarkAddOnMounted(g_mount.folder);
  EndLoadRequest(r, ok ? 1 : -1);
}

}  // namespace

void AddOnMountReset() { g_mount = MountState{}; }

bool IsAddOnMounted(NameKey folderKey) {
  for (int i = 0; i < g_mount.mountedCount; ++i)
    if (g_mount.mounted[i] == folderKey) return true;
  return false;
}

int GetMountedAddOnCount() { return g_mount.mountedCount; }

// Both files of an add-on report here, so a folder already listed is skipped and the count grows
// once per add-on.
void MarkAddOnMounted(const char* folder) {
  if (!folder) return;
  const NameKey key = NameHash(folder);
  if (IsAddOnMounted(key) || g_mount.mountedCount >= kAddOnIds) return;
  g_mount.mounted[g_mount.mountedCount++] = key;
}

// The request carries no path: its step reads g_mount.path, which therefore must not change until
// the load has ended.
bool QueueAddOnNameTableLoad() { return QueueLoadRequest(kLoadAddOnNameTable, nullptr, nullptr, nullptr, nullptr); }
bool QueueAddOnInfoLoad() { return QueueLoadRequest(kLoadAddOnInfo, nullptr, nullptr, nullptr, nullptr); }

void AddOnFnmStep(LoadRequest* request) { ReadCurrentFile(request, true); }
void AddOnIfoStep(LoadRequest* request) { ReadCurrentFile(request, false); }

// Checks the whole file before applying any of it, so a refused file sets no variable and adds no
// notice. The layout is the header, then the variable records, then the notice records.
bool ApplyAddOnInfo(const void* data, std::size_t size, const char* folder, const char* sourceName) {
  const char* name = sourceName ? sourceName : "(add-on information)";
  ByteReader r(data, size);
  IfoHeader h{};
  if (!r.U32(h.variableCount) || !r.U32(h.variableSize) || !r.U32(h.noticeCount) || !r.U32(h.noticeSize)) {
    LOG_ERROR("addon", "%s refused: header cut short", name);
    return false;
  }
  // Widened before multiplying, so two large 32-bit header values do not wrap. Three variables of
  // 32 bytes put the notices 96 bytes after the header.
  const std::size_t notices = sizeof(IfoHeader) + std::size_t(h.variableCount) * h.variableSize;
  // A count with a zero record size is refused as well, since its records would have no room even
  // for a terminator.
  if ((h.variableCount && !h.variableSize) || (h.noticeCount && !h.noticeSize) ||
      !ArrayInside(size, sizeof(IfoHeader), h.variableCount, h.variableSize) ||
      !ArrayInside(size, notices, h.noticeCount, h.noticeSize)) {
    LOG_ERROR("addon", "%s refused: %u variable and %u notice records do not fit %zu bytes", name, h.variableCount,
              h.noticeCount, size);
    return false;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::uint32_t i = 0; i < h.variableCount; ++i) {
    if (BoundedStrLen(bytes + sizeof(IfoHeader) + std::size_t(i) * h.variableSize, h.variableSize) < 0) {
      LOG_ERROR("addon", "%s refused: variable name %u not terminated", name, i);
      return false;
    }
  }
  for (std::uint32_t i = 0; i < h.noticeCount; ++i) {
    const long n = BoundedStrLen(bytes + notices + std::size_t(i) * h.noticeSize, h.noticeSize);
    // Uses the same length limit as AddAddOnNotice, so a notice accepted here is not refused there
    // for its text.
    if (n < 0 || n >= kAddOnNoticeText) {
      LOG_ERROR("addon", "%s refused: notice %u not terminated or longer than %d characters", name, i,
                kAddOnNoticeText - 1);
      return false;
    }
  }
  for (std::uint32_t i = 0; i < h.variableCount; ++i)
    SetGameVar(reinterpret_cast<const char*>(bytes + sizeof(IfoHeader) + std::size_t(i) * h.variableSize), 1);
  for (std::uint32_t i = 0; i < h.noticeCount; ++i)
    AddAddOnNotice(folder, reinterpret_cast<const char*>(bytes + notices + std::size_t(i) * h.noticeSize));
  return true;
}

void ApplyAddOnTextCat(CatSlot* slot) {
  struct TextFile {
    const char* name;
    int table;
  };
  for (const TextFile f : {TextFile{"ADDTEXT", 6}, TextFile{"ADDTEXT2", 11}}) {
    std::int32_t size = 0;
    // One archive may hold several entries of the same name; n counts up until the lookup returns
    // null.
    for (int n = 0; const void* data = CatFindParamData(slot, f.name, n, &size); ++n) AddTextEntry(f.table, data, size);
  }
  std::int32_t size = 0;
  for (int n = 0; const void* block = CatFindParamData(slot, "EQUIP_COS", n, &size); ++n)
    AppendCostumes(block, size, slot->source);
}

namespace {
// Steps of the mount task (its work word): each add-on id's name table and
// info file in turn, then the add-on text cats one by one.
enum MountStep : std::int32_t {
  // The numbering matters: the wait steps advance by adding 1, so 3 must lead to 4 and 5 to 6.
  kMountReset = 0,
  kMountNameFolder = 1,
  kMountQueueNameTable = 2,
  kMountWaitNameTable = 3,
  kMountQueueInfo = 4,
  kMountWaitInfo = 5,
  kMountInfoDone = 6,
  kMountNextId = 7,
  kMountNextTextCat = 8,
  kMountApplyTextCat = 9,
  kMountDone = 10,
};
}  // namespace

// Does one step per call and keeps its place in the task's work word, so loads can progress
// between calls.
std::int32_t AddOnMount(CTask* task) {
  MountState& m = g_mount;
  switch (task->GetWork()) {
    case kMountReset:
      AddOnMountReset();
      task->SetWork(kMountNameFolder);
      break;
    case kMountNameFolder:
      std::snprintf(m.folder, sizeof m.folder, "ACTIONPALORINA%02X", m.id);
      task->SetWork(kMountQueueNameTable);
      break;
    case kMountQueueNameTable:
      // A path that is too long, a missing file or a refused request skips the wait and goes on to
      // the info file, so an add-on may have either file without the other.
      task->SetWork(MakePath("fnm") && FileExists(m.path) && QueueAddOnNameTableLoad() ? kMountWaitNameTable
                                                                                       : kMountQueueInfo);
      break;
    case kMountWaitNameTable:
    case kMountWaitInfo:
      // Each wait goes on to the step after it.
      if (LoaderIdle()) task->SetWork(task->GetWork() + 1);
      break;
    case kMountQueueInfo:
      task->SetWork(MakePath("ifo") && FileExists(m.path) && QueueAddOnInfoLoad() ? kMountWaitInfo : kMountInfoDone);
      break;
    case kMountInfoDone: task->SetWork(kMountNextId); break;
    case kMountNextId:
      // Raised before the test, so the ids run from 0 to kAddOnIds - 1.
      if (++m.id < kAddOnIds) {
        task->SetWork(kMountNameFolder);
      } else {
        m.dlcCount = CountAssetEntriesStr("DLCADDTEXT", nullptr, nullptr, nullptr);
        task->SetWork(m.dlcCount > 0 ? kMountNextTextCat : kMountDone);
      }
      break;
    case kMountNextTextCat: {
      if (m.cursor >= m.dlcCount) {
        task->SetWork(kMountDone);
        break;
      }
      // The cursor moves before the entry is checked. If the entry is missing or cannot be queued,
      // the work word stays as it is and the next call tries the following one.
      const AssetDirEntry* entry = AssetGroupEntryByName("DLCADDTEXT", m.cursor++);
      if (!entry) break;
      MemoryArea* area = nullptr;
      m.textSlot = GetDlcTextCat(&area);
      if (m.textSlot && QueueLoadCat(entry, m.textSlot, area, nullptr)) task->SetWork(kMountApplyTextCat);
      break;
    }
    case kMountApplyTextCat:
      if (!LoaderIdle()) break;
      // Texts are applied while the archive is still bound; the release follows even when binding
      // fails.
      if (CatBind(m.textSlot)) ApplyAddOnTextCat(m.textSlot);
      CatRelease(m.textSlot, false);
      GetMemoryAreaManager().DestroyArea("DLC_DEVELOP");
      task->SetWork(kMountNextTextCat);
      break;
    default:
      task->SignalParent(1);
      task->Kill();
      break;
  }
  return 0;
}

void AddAddOnNotice(const char* folder, const char* text) {
  if (!text || g_noticeCount >= kAddOnNotices) return;
  // The folder field holds 19 characters and a terminator; the names AddOnMount builds have 16 for
  // ids below 256. Checking here keeps the copies below from being cut.
  if (std::strlen(text) >= kAddOnNoticeText || (folder && std::strlen(folder) >= sizeof g_notices[0].folder)) {
    LOG_ERROR("addon", "notice of %s refused: text or folder name too long", folder ? folder : "(none)");
    return;
  }
  Notice& n = g_notices[g_noticeCount++];
  std::snprintf(n.text, sizeof n.text, "%s", text);
  std::snprintf(n.folder, sizeof n.folder, "%s", folder ? folder : "");
  n.folderKey = NameHash(n.folder);
}

// The announced mark belongs to the folder key, so notices of one folder share it. The returned
// text points into g_notices and holds until that entry is written again.
const char* NextUnseenAddOnNotice() {
  for (int i = 0; i < g_noticeCount; ++i) {
    if (IsAddOnAnnounced(g_notices[i].folderKey)) continue;
    MarkAddOnAnnounced(g_notices[i].folderKey);
    return g_notices[i].text;
  }
  return nullptr;
}

int AddOnNoticeCount() { return g_noticeCount; }
// Resets the count alone; old entries are overwritten as new notices arrive, and announced marks
// are not touched.
void ClearAddOnNotices() { g_noticeCount = 0; }
