#include "gamedata/boot_tables.h"

#include "asset/cat_archive.h"
#include "gamedata/chara_params.h"
#include "gamedata/equip_tables.h"
#include "gamedata/game_vars.h"
#include "gamedata/quest_tables.h"
#include "gamedata/text_tables.h"

void ReadBootGameTables(CatSlot* boot) {
  std::int32_t size = 0;
  // A missing block leaves its table as it was; the readers refuse broken ones.
  if (const void* events = CatFindParamData(boot, "EVENT", 0, &size)) InstallEventTable(events, size);
  if (const void* quests = CatFindParamData(boot, "QUEST", 0, &size)) BindQuestTable(quests, size);
  if (const void* evs = CatFindParamData(boot, "QUEST_EV", 0, &size)) BindQuestEvTable(evs, size);
  if (void* flags = CatFindParamData(boot, "FLAG", 0, &size)) InstallGameVarTable(flags, size);
  for (int bank = 0; bank <= 2; ++bank) ResetGameVarBank(bank, false);
}

void ReleaseBootGameTables() {
  UninstallEventTable();
  UnbindQuestTables();
  // The equipment and parameter tables are copies, but they came from the boot
  // cat too: a start-up after this one binds them afresh.
  for (int table = 0; table < kEquipTableCount; ++table) BindEquipTable(table, nullptr, 0);
  UnbindCharaParamTable();
  UninstallGameVarTable();
  ClearTextTables();
}

void RegisterGameTextCat(CatSlot* slot) {
  if (!slot) return;
  LoadTextTables(slot, [](void* cat, const char* name, int* size) -> const void* {
    std::int32_t bytes = 0;
    const void* section = CatFindParamData(static_cast<CatSlot*>(cat), name, 0, &bytes);
    *size = bytes;
    return section;
  });
}
