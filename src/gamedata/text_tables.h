#pragma once
// Sixteen game text tables (Shift-JIS texts found by key and occurrence), each
// a section of the text archive used in place, plus texts that add-on content
// appends while it is mounted.
#include <cstdint>

#include "core/name_hash.h"

enum TextTableId {
  kTextName = 0,
  kTextSystem,
  kTextHelp,
  kTextItemName,
  kTextMission,
  kTextVoice,
  kTextBuki,
  kTextMenuText,
  kTextSoundText,
  kTextSoundInfo,
  kTextSoundCue,
  kTextArmsInfo,
  kTextTutorial,
  kTextTreasure,
  kTextChat,
  kTextActVoiceTxt,
  kTextTableCount
};

const char* GetTextTableName(int id);

void InitTextTables();
void ClearTextTables();
// Installs one table from a block of `length` bytes: an int32 count, count
// entries {int32 offset, uint32 key} and the texts. A table whose count,
// offsets or terminators do not fit the block is refused (previous state kept).
bool InstallTextTable(int id, const void* block, int length);
// Finds each table's section by name through `find` and installs it; a table
// whose section is missing keeps its previous state.
using TextSectionFinder = const void* (*)(void* cat, const char* name, int* size);
void LoadTextTables(void* cat, TextSectionFinder find);
void AddTextEntry(int id, const void* block, int length);

int GetTextCount(int id);
int CountTextKey(int id, NameKey key);
int FindTableTextIndex(int id, NameKey key, int occurrence);
const char* GetTextTableCell(int id, int index);
const char* FindTableText(int id, NameKey key, int occurrence);
const char* GameTextFind(int id, const char* key, int occurrence);

const char* SystemTextByKey(const char* key, int occurrence);
const char* SystemMessageByKey(const char* key, int occurrence);
const char* GetMenuText(const char* key, int occurrence);
const char* GetEquipTextByName(const char* key, int occurrence);
const char* GameTextTable5ByKey(const char* key, int occurrence);
const char* GetSystemOrHelpText(const char* key, int occurrence);
const char* GetItemNameText(NameKey itemKey);
const char* GetCharaNameText(int id);
const char* GetNameTextByHash(NameKey key);
const char* SystemTextByHash(NameKey key, int occurrence);

void GetRankText(char* dest, int n);
void GetRankMinText(char* dest, int n);
void GetRankMaxText(char* dest, int n);
void GetRoomNameText(char* dest, int n);
void GetRoomTargetText(char* dest, int n, bool always);
void GetRoomPurportText(char* dest, int n, bool always);
void GetRoomQuestText(char* dest, int n, bool always);
void GetRoomViewText(char* dest, int n);
void GetRoomHaveText(char* dest, int n);
void GetStageNameText(char* dest, int n);
const char* GetUseCountText(int n);

struct AssetKeys {
  NameKey charaCos;
  NameKey model;
  NameKey motion;
};
void CacheAssetKeys();
const AssetKeys& GetCachedAssetKeys();
