#pragma once
// TEMPORARY bridge: the game database, text tables, quest list and the add-on
// seen list are being built in src/gamedata/ by another change. These stand-ins
// keep the call shapes the asset groups and the add-on mount use; replace the
// `assets_bridge::` calls by the real ones once they land.
#include <cstdint>


namespace assets_bridge {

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

}  // namespace assets_bridge
