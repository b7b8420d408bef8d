#pragma once
// Stand-ins for the game's content tables that the asset groups and the
// add-on mount fill and read: database tables of the boot cat, add-on texts
// and costume records, the quest list and the add-on seen list. The real
// tables replace these bodies, keeping the calls.
#include <cstdint>

namespace content_tables {

// Game text: blocks appended to the numbered tables (add-on texts).
void AddGameTextBlock(int table, const void* data, std::int32_t size);
int GameTextBlockCount(int table);
// Costume equipment records appended from an add-on (block: count, offset, records).
void AppendEquipCos(const void* block);
int EquipCosCount();
// Database tables of the boot cat.
void ReadEquipParamTable(int index, const void* block);
void ReadCharaParamTable(const void* block);
// The quest list: the chosen quest and the stage name that leads its record.
int GetQuestIndex();
int GetQuestCount();
const char* GetQuestRecord(int index);
// Add-on folders already announced (kept with the save data).
bool IsAddOnSeen(std::uint32_t key);
void MarkAddOnSeen(std::uint32_t key);
void ClearAddOnSeen();

}  // namespace content_tables
