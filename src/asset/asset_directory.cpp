/*
 * Keeps an in-memory directory that turns a group key and up to three sub-keys into the full path
 * of a data file. AssetDirectoryInit must run first; MergeFnmTable then walks each name table
 * twice, once to check it and once to store it, and the lookups scan a group's list of indices
 * into one shared entry array. Results point into that array, so they last until the directory is
 * reset or released. A separate part lists a folder's files into a static array, either directly
 * or through a task that signals its parent.
 */
#include "asset/asset_directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "asset/fnm_format.h"
#include "core/byte_reader.h"
#include "core/config.h"
#include "base/log.h"
#include "core/task.h"

namespace {

// Groups do not own entries: each holds 16-bit indices into the one entries array, so records of
// different groups may lie interleaved in the order they were merged.
struct Directory {
  AssetDirGroup groups[kAssetDirMaxGroups];
  int groupCount = 0;
  AssetDirEntry entries[kAssetDirMaxEntries];
  int entryCount = 0;
};
Directory* g_dir = nullptr;

NameKey g_accKey = NameHash("ACC");
NameKey g_charaCosKey = NameHash("CHARACOS");

struct ListedFile {
  char path[256];
  long size;
};
ListedFile g_listed[kAssetDirMaxListedFiles];
int g_listedCount = 0;

AssetDirGroup* FindGroup(NameKey key) {
  if (!g_dir) return nullptr;
  for (int i = 0; i < g_dir->groupCount; ++i)
    if (g_dir->groups[i].key == key) return &g_dir->groups[i];
  return nullptr;
}

// A zero key is a wildcard for its position, so three zero keys match each entry of a group.
bool Matches(const AssetDirEntry& e, NameKey k1, NameKey k2, NameKey k3) {
  return (!k1 || e.subKey[0] == k1) && (!k2 || e.subKey[1] == k2) && (!k3 || e.subKey[2] == k3);
}

struct ParsedEntry {
  char text[4][kAssetDirTextWidth];  // sub-keys 1-3, file name
  char relPath[kFnmPathWidth];
  std::uint32_t flags;
};

// The result is false in all cases, which lets a check log and leave in one return statement.
bool Refuse(const char* source, const char* what) {
  LOG_ERROR("assetdir", "name table %s refused: %s", source ? source : "(memory)", what);
  return false;
}

// True when the relative path stays inside its root (the data root, or the
// add-on folder for an add-on table): not absolute and no ".." part.
bool StaysInside(const char* relPath) {
  // Both slash kinds split the path. For "a/../b" the parts are "a" and "..", so it is refused,
  // while a name such as "..x" has three characters and passes.
  if (relPath[0] == '/' || relPath[0] == '\\') return false;
  for (const char* part = relPath; *part;) {
    std::size_t len = std::strcspn(part, "/\\");
    if (len == 2 && part[0] == '.' && part[1] == '.') return false;
    part += len;
    if (*part) ++part;
  }
  return true;
}

// Walks a table; with apply false only checks it (sizes, texts, capacities).
bool WalkTable(ByteReader r, const char* addOnFolder, const char* source, bool apply) {
  FnmHeader h{};
  if (!r.U32(h.groupCount) || !r.U32(h.reserved) || !r.U32(h.nameWidth) || !r.U32(h.extraWidth))
    return Refuse(source, "header cut short");
  const std::size_t width = h.nameWidth;
  // The width decides how many bytes each name takes from the table, so it has to be bounded
  // before the first name is read into a fixed buffer.
  if (width > kFnmMaxNameWidth) return Refuse(source, "name width above 32");
  const std::size_t entrySize = FnmEntrySize(width, h.extraWidth);
  if (h.extraWidth > r.size()) return Refuse(source, "extra width larger than the table");
  const char* root = addOnFolder ? GetDlcRoot() : GetDataRoot();

  // Capacity bookkeeping for the check pass: the groups this table touches.
  int groupCount = g_dir->groupCount, entryCount = g_dir->entryCount;
  // The directory is not changed while checking, so the groups named by this table and the entries
  // they would gain are counted here instead.
  NameKey touched[2 * kAssetDirMaxGroups];
  int touchedEntries[2 * kAssetDirMaxGroups] = {};
  int touchedCount = 0;

  for (std::uint32_t g = 0; g < h.groupCount; ++g) {
    char groupName[kAssetDirTextWidth];
    if (!r.FixedText(groupName, sizeof groupName, width)) return Refuse(source, "group name cut short or unterminated");
    std::uint32_t count = 0;
    if (!r.U32(count)) return Refuse(source, "entry count cut short");
    // Testing the whole entry array up front keeps a huge count from driving the loop below past
    // the table.
    if (!ArrayInside(r.size(), r.pos(), count, entrySize)) return Refuse(source, "entries larger than the table");
    const NameKey groupKey = NameHash(groupName);
    AssetDirGroup* group = FindGroup(groupKey);
    int* pending = nullptr;
    if (!apply) {
      // A table may name the same group more than once; its blocks then share one tally, so the
      // group limit holds for their sum.
      for (int i = 0; i < touchedCount; ++i)
        if (touched[i] == groupKey) pending = &touchedEntries[i];
      if (!pending) {
        if (!group && ++groupCount > kAssetDirMaxGroups) return Refuse(source, "more than 95 groups");
        if (touchedCount >= 2 * kAssetDirMaxGroups) return Refuse(source, "more than 95 groups");
        touched[touchedCount] = groupKey;
        pending = &touchedEntries[touchedCount++];
      }
    } else if (!group) {
      // No capacity test is needed when storing, because the check pass over the same bytes has
      // already counted this group and its entries.
      group = &g_dir->groups[g_dir->groupCount++];
      std::memset(group, 0, sizeof *group);
      group->key = groupKey;
      std::snprintf(group->name, sizeof group->name, "%s", groupName);
    }
    for (std::uint32_t e = 0; e < count; ++e) {
      ParsedEntry p{};
      for (auto& text : p.text)
        if (!r.FixedText(text, sizeof text, width)) return Refuse(source, "unterminated name field");
      if (!r.FixedText(p.relPath, sizeof p.relPath, kFnmPathWidth)) return Refuse(source, "unterminated path");
      r.Skip(h.extraWidth);
      if (!r.U32(p.flags)) return Refuse(source, "entry cut short");
      p.flags &= ~kFnmFlagIgnored;
      if (!apply) {
        if (!StaysInside(p.relPath)) {
          const std::string why = std::string("path \"") + p.relPath + "\" leaves the " +
                                  (addOnFolder ? "add-on folder" : "data root");
          return Refuse(source, why.c_str());
        }
        // Disabled entries count here as well, since the storing pass uses up a record for them
        // too.
        if (++entryCount > kAssetDirMaxEntries) return Refuse(source, "more than 1792 entries");
        if (p.flags & kFnmFlagDisabled) continue;
        // The limit covers what the group already holds plus what this table adds: with 680
        // stored, two more pass and the third gives 683, which is refused.
        if ((group ? group->entryCount : 0) + ++*pending > kAssetDirMaxGroupEntries)
          return Refuse(source, "more than 682 entries in a group");
        // The sum must stay below the buffer width, leaving one byte for the terminator, so the
        // later snprintf cannot cut the path.
        if (std::strlen(root) + std::strlen(p.relPath) >= kAssetDirPathWidth)
          return Refuse(source, "full path longer than 127 characters");
        continue;
      }
      // The record is taken before the disabled test. A disabled entry therefore leaves a zeroed
      // record that no group refers to, and the entry count agrees with the one from the check
      // pass.
      AssetDirEntry& out = g_dir->entries[g_dir->entryCount++];
      std::memset(&out, 0, sizeof out);
      if (p.flags & kFnmFlagDisabled) continue;
      for (int k = 0; k < 3; ++k) {
        std::memcpy(out.subKeyText[k], p.text[k], sizeof out.subKeyText[k]);
        out.subKey[k] = NameHash(p.text[k]);
      }
      std::snprintf(out.fullPath, sizeof out.fullPath, "%s%s", root, p.relPath);
      std::snprintf(out.addOnFolder, sizeof out.addOnFolder, "%s", addOnFolder ? addOnFolder : "");
      out.fileKey = NameHash(p.text[3]);
      out.flags = p.flags;
      // The pointer difference is the entry's index; with at most 1792 records it fits in 16 bits.
      group->entries[group->entryCount++] = static_cast<std::int16_t>(&out - g_dir->entries);
    }
  }
  return true;
}

}  // namespace

void AssetDirectoryInit() {
  // An existing directory is reused and only its counts are reset. Entry pointers handed out
  // earlier stay addressable, but their contents are replaced by later merges.
  if (!g_dir) g_dir = new Directory;
  g_dir->groupCount = 0;
  g_dir->entryCount = 0;
}

// Entry and group pointers handed out earlier are dead after this; later lookups find no directory
// and answer null or 0.
void AssetDirectoryRelease() {
  delete g_dir;
  g_dir = nullptr;
}

// Each pass gets its own reader and so starts at the first byte. Nothing is stored unless the
// first pass accepts the whole table, which is what keeps a refused table from being half merged.
bool MergeFnmTable(const void* table, std::size_t size, const char* addOnFolder, const char* sourceName) {
  if (!table || !g_dir) return false;
  if (addOnFolder && std::strlen(addOnFolder) >= kAddOnFolderWidth)
    return Refuse(sourceName, "add-on folder name longer than 16 characters");
  std::uint32_t width = 0;
  // The name width is the third header word, at byte 8. It is read ahead of the walk so that a
  // table without names returns false with no error logged.
  if (!ReadU32At(table, size, 8, width)) return Refuse(sourceName, "header cut short");
  if (width == 0 || width > 0x7fffffff) return false;  // L of 0 or less adds nothing
  if (!WalkTable(ByteReader(table, size), addOnFolder, sourceName, false)) return false;
  return WalkTable(ByteReader(table, size), addOnFolder, sourceName, true);
}

const AssetDirGroup* FindAssetGroup(NameKey groupKey) { return FindGroup(groupKey); }

// The counter n goes down only on matching entries, so n = 1 skips the first match and returns the
// second. Entries are in merge order, hence tables merged earlier win for n = 0.
const AssetDirEntry* FindAssetEntry(NameKey groupKey, NameKey key1, NameKey key2, NameKey key3, int n) {
  const AssetDirGroup* g = FindGroup(groupKey);
  if (!g || n < 0) return nullptr;
  for (int i = 0; i < g->entryCount; ++i) {
    const AssetDirEntry& e = g_dir->entries[g->entries[i]];
    if (Matches(e, key1, key2, key3) && n-- == 0) return &e;
  }
  return nullptr;
}

// A sub-name whose hash is 0 acts as a wildcard, as in FindAssetEntry.
const AssetDirEntry* FindAssetEntryStr(const char* group, const char* sub1, const char* sub2, const char* sub3, int n) {
  if (!group) return nullptr;
  return FindAssetEntry(NameHash(group), NameHash(sub1), NameHash(sub2), NameHash(sub3), n);
}

int CountAssetEntries(NameKey groupKey, NameKey key1, NameKey key2, NameKey key3) {
  const AssetDirGroup* g = FindGroup(groupKey);
  int n = 0;
  for (int i = 0; g && i < g->entryCount; ++i) n += Matches(g_dir->entries[g->entries[i]], key1, key2, key3);
  return n;
}

int CountAssetEntriesStr(const char* group, const char* sub1, const char* sub2, const char* sub3) {
  if (!group) return 0;
  return CountAssetEntries(NameHash(group), NameHash(sub1), NameHash(sub2), NameHash(sub3));
}

const AssetDirEntry* AssetGroupEntryAt(NameKey groupKey, int i) {
  const AssetDirGroup* g = FindGroup(groupKey);
  if (!g || i < 0 || i >= g->entryCount) return nullptr;
  return &g_dir->entries[g->entries[i]];
}

const AssetDirEntry* AssetGroupEntryByName(const char* group, int i) {
  return group ? AssetGroupEntryAt(NameHash(group), i) : nullptr;
}

// Here i picks which of the three sub-key texts to return, while n picks the matching entry.
const char* FindAssetEntryKeyText(NameKey groupKey, int i, NameKey key1, NameKey key2, NameKey key3, int n) {
  if (i < 0 || i > 2) return nullptr;
  const AssetDirEntry* e = FindAssetEntry(groupKey, key1, key2, key3, n);
  return e ? e->subKeyText[i] : nullptr;
}

// Key 0 is turned away because as a wildcard it would return the first entry of the group.
const AssetDirEntry* FindAccEntry(NameKey key1) { return key1 ? FindAssetEntry(g_accKey, key1, 0, 0, 0) : nullptr; }

const AssetDirEntry* FindCharaCosEntry(NameKey key1, NameKey key2) {
  // The exact pair is tried first; without it, the first entry with key1 alone is the fallback.
  if (key2) {
    if (const AssetDirEntry* e = FindAssetEntry(g_charaCosKey, key1, key2, 0, 0)) return e;
  }
  return FindAssetEntry(g_charaCosKey, key1, 0, 0, 0);
}

int AssetDirectoryGroupCount() { return g_dir ? g_dir->groupCount : 0; }
int AssetDirectoryEntryCount() { return g_dir ? g_dir->entryCount : 0; }

// The old list is dropped before the folder is opened, so a folder that cannot be read leaves an
// empty list. Folder and file name are joined as they are, so the folder must end in a separator.
void FolderListRun(const char* folder) {
  g_listedCount = 0;
  if (!folder) return;
  DIR* d = opendir(folder);
  if (!d) return;
  // 64 KB of names is kept off the stack; being static, it also limits the function to one run at
  // a time.
  static char names[kAssetDirMaxListedFiles][256];
  int order[kAssetDirMaxListedFiles];
  int n = 0;
  bool dropped = false;
  while (dirent* de = readdir(d)) {
    char path[512];
    // The limit is the stored path's 256 bytes, not the 512 of this buffer, so a path accepted
    // here is not cut when copied to the list.
    if (std::snprintf(path, sizeof path, "%s%s", folder, de->d_name) >= static_cast<int>(sizeof g_listed[0].path)) {
      LOG_ERROR("assetdir", "listed path too long, skipped: %s%s", folder, de->d_name);
      continue;
    }
    struct stat st;
    if (stat(path, &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (n >= kAssetDirMaxListedFiles) {
      dropped = true;
      continue;
    }
    std::snprintf(names[n++], sizeof names[0], "%s", de->d_name);
  }
  closedir(d);
  if (dropped)
    LOG_ERROR("assetdir", "more than %d files in %s; the rest are not listed", kAssetDirMaxListedFiles, folder);
  // The directory's order decides which table's entries come first; keep it stable.
  for (int i = 0; i < n; ++i) order[i] = i;
  // Indices are sorted instead of the 256-byte names. The order is by byte value, so "file10"
  // comes before "file2".
  std::sort(order, order + n, [](int a, int b) { return std::strcmp(names[a], names[b]) < 0; });
  for (int i = 0; i < n; ++i) {
    ListedFile& f = g_listed[g_listedCount++];
    std::snprintf(f.path, sizeof f.path, "%s%s", folder, names[order[i]]);
    struct stat st;
    // A file that has vanished since the first pass stays listed with size 0.
    f.size = stat(f.path, &st) == 0 ? static_cast<long>(st.st_size) : 0;
  }
}

int FolderListCount() { return g_listedCount; }
const char* FolderListPath(int i) { return (i >= 0 && i < g_listedCount) ? g_listed[i].path : nullptr; }

namespace {
// Carries the path from ListFolderFiles to the task's first run. There is one buffer, so a second
// request made before that run replaces the first one's folder.
char g_listFolder[256];
}  // namespace

std::int32_t FolderListTask(CTask* task) {
  // Work 0 does the listing and any other value reports and ends, so the list is complete before
  // the parent is signalled.
  if (task->GetWork() == 0) {
    FolderListRun(g_listFolder);
    task->SetWork(1);
  } else {
    task->SignalParent(1);
    task->Kill();
  }
  return 0;
}

CTask* ListFolderFiles(CTask* parent, const char* folder) {
  if (!folder || std::strlen(folder) >= sizeof g_listFolder) {
    LOG_ERROR("assetdir", "folder path too long to list: %.64s", folder ? folder : "(null)");
    return nullptr;
  }
  std::snprintf(g_listFolder, sizeof g_listFolder, "%s", folder);
  return StartTask(parent, FolderListTask, nullptr);
}
