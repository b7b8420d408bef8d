#pragma once
// The asset directory: maps a group name and up to three sub-keys to a data file.
// Filled from ".fnm" name tables (the base tables at boot, add-on tables later);
// looked up by name keys while the load queue is idle.
#include <cstddef>
#include <cstdint>

#include "core/name_hash.h"

constexpr int kAssetDirMaxGroups = 95;
constexpr int kAssetDirMaxGroupEntries = 682;
constexpr int kAssetDirMaxEntries = 1792;
constexpr int kAssetDirMaxListedFiles = 256;
constexpr int kAssetDirTextWidth = 32;
constexpr int kAssetDirPathWidth = 128;
constexpr int kAddOnFolderWidth = 17;

struct AssetDirEntry {
  char subKeyText[3][kAssetDirTextWidth];
  char fullPath[kAssetDirPathWidth];
  char addOnFolder[kAddOnFolderWidth];
  NameKey subKey[3];
  NameKey fileKey;
  std::uint32_t flags;
};

struct AssetDirGroup {
  NameKey key;
  char name[kAssetDirTextWidth];
  int entryCount;
  std::int16_t entries[kAssetDirMaxGroupEntries];  // indices into the entry array, in order
};

void AssetDirectoryInit();
void AssetDirectoryRelease();

// Adds one name table of `size` bytes held in memory; addOnFolder is null for base
// tables. A table that does not fit its size or the directory's capacities is
// refused whole (logged with sourceName) and false returned; nothing is added.
bool MergeFnmTable(const void* table, std::size_t size, const char* addOnFolder, const char* sourceName = nullptr);

const AssetDirGroup* FindAssetGroup(NameKey groupKey);
const AssetDirEntry* FindAssetEntry(NameKey groupKey, NameKey key1, NameKey key2, NameKey key3, int n);
const AssetDirEntry* FindAssetEntryStr(const char* group, const char* sub1, const char* sub2, const char* sub3, int n);
int CountAssetEntries(NameKey groupKey, NameKey key1, NameKey key2, NameKey key3);
int CountAssetEntriesStr(const char* group, const char* sub1, const char* sub2, const char* sub3);
const AssetDirEntry* AssetGroupEntryAt(NameKey groupKey, int i);
const AssetDirEntry* AssetGroupEntryByName(const char* group, int i);
const char* FindAssetEntryKeyText(NameKey groupKey, int i, NameKey key1, NameKey key2, NameKey key3, int n);
const AssetDirEntry* FindAccEntry(NameKey key1);
const AssetDirEntry* FindCharaCosEntry(NameKey key1, NameKey key2);

int AssetDirectoryGroupCount();
int AssetDirectoryEntryCount();  // records used, disabled entries included

// Folder listing: the files (not directories) of a folder in name order, at most
// 256; the full path of each is the folder followed by the file name.
// ListFolderFiles makes a child task of `parent` that lists the folder on its first
// frame and signals its parent with 1 on the next; null when no task is free or the
// folder path does not fit.
class CTask* ListFolderFiles(class CTask* parent, const char* folder);
// The listing task's update callback.
std::int32_t FolderListTask(class CTask* task);
void FolderListRun(const char* folder);
int FolderListCount();
const char* FolderListPath(int i);
