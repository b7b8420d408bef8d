#pragma once
// Add-on content: folders "ACTIONPALORINA00" to "ACTIONPALORINA1F" under the
// add-on root, each with a name table merged into the asset directory and an
// optional information file that switches game variables on and brings notice
// texts; cats of the group "DLCADDTEXT" add game texts and costume records.
#include <cstddef>
#include <cstdint>

#include "core/name_hash.h"

class CTask;
struct LoadRequest;

constexpr int kAddOnIds = 32;
constexpr int kAddOnNotices = 100;
constexpr int kAddOnNoticeText = 256;  // 255 characters and the NUL

// The mount task's update callback; signals its parent with 1 when done.
std::int32_t AddOnMount(CTask* task);
void AddOnMountReset();
// Whether the package (folder) with this NameHash was mounted in this run:
// its name table or information file was read.
bool IsAddOnMounted(NameKey folderKey);
int GetMountedAddOnCount();
// Adds a package to the mounted list (the mount does so for each one it read).
void MarkAddOnMounted(const char* folder);
// Load request kinds 17 and 18: the mounted add-on's name table and info
// file, and their step functions.
bool QueueAddOnNameTableLoad();
bool QueueAddOnInfoLoad();
void AddOnFnmStep(LoadRequest* request);
void AddOnIfoStep(LoadRequest* request);
// Applies an information file of `size` bytes; a file whose records do not fit
// its size is refused whole (logged with sourceName).
bool ApplyAddOnInfo(const void* data, std::size_t size, const char* folder, const char* sourceName);
// Applies a bound add-on text cat: game texts and costume records.
void ApplyAddOnTextCat(struct CatSlot* slot);

void AddAddOnNotice(const char* folder, const char* text);
const char* NextUnseenAddOnNotice();
int AddOnNoticeCount();
void ClearAddOnNotices();
