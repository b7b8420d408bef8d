/*
 * Keeps tallies instead of contents: how many text blocks each of the 16 tables received, and the
 * sum of the leading counts of the costume blocks. Add-on keys already announced are held in
 * memory without duplicates.
 */
#include "gamedata/content_tables.h"

#include <vector>

namespace content_tables {
namespace {
int g_textBlocks[16] = {};
int g_equipCos = 0;
std::vector<std::uint32_t> g_seen;
}  // namespace

void AddGameTextBlock(int table, const void* data, std::int32_t size) {
  if (data && size > 0 && table >= 0 && table < 16) ++g_textBlocks[table];
}
int GameTextBlockCount(int table) { return (table >= 0 && table < 16) ? g_textBlocks[table] : 0; }
void AppendEquipCos(const void* block) {
  if (block) g_equipCos += static_cast<const std::int32_t*>(block)[0];
}
int EquipCosCount() { return g_equipCos; }
void ReadEquipParamTable(int, const void*) {}
void ReadCharaParamTable(const void*) {}
int GetQuestIndex() { return 0; }
int GetQuestCount() { return 0; }
const char* GetQuestRecord(int) { return nullptr; }
bool IsAddOnSeen(std::uint32_t key) {
  // Key 0 reads as seen at all times, even after ClearAddOnSeen, and is never stored.
  if (key == 0) return true;
  for (auto k : g_seen)
    if (k == key) return true;
  return false;
}
void MarkAddOnSeen(std::uint32_t key) {
  if (key != 0 && !IsAddOnSeen(key)) g_seen.push_back(key);
}
void ClearAddOnSeen() { g_seen.clear(); }

}  // namespace content_tables
