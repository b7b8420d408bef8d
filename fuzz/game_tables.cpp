// The boot's game tables from arbitrary bytes; the first byte picks the reader:
// 0 FLAG (game variables), 1 EVENT, 2 the logo STEP table, 3 CSV text,
// 4 game status. The rest is the table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "asset/csv_table.h"
#include "base/log.h"
#include "flow/asset_groups.h"
#include "gamedata/game_vars.h"
#include "sysmenu/boot_logo.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

namespace {

volatile std::int64_t g_sink = 0;

void GameVars(std::vector<std::uint8_t>& block) {
  InstallGameVarTable(block.data(), static_cast<int>(block.size()));
  for (int bank = 0; bank < kGameVarBankCount; ++bank) {
    const int n = CountGameVarDefs(bank);
    for (int i = 0; i < n && i < 64; ++i)
      if (const GameVarDef* d = GetGameVarDefAt(i, bank)) {
        SetGameVar(d->name, 1);
        g_sink = g_sink + GetGameVar(d->name);
      }
  }
  UninstallGameVarTable();
}

void Events(std::vector<std::uint8_t>& block) {
  InstallEventTable(block.data(), static_cast<int>(block.size()));
  const int n = GetEventCount();
  for (int i = 0; i < n && i < 64; ++i)
    if (const EventRecord* e = GetEvent(i)) {
      // A record's name field need not be terminated; a name to look up is.
      char name[sizeof e->name + 1] = {};
      std::memcpy(name, e->name, sizeof e->name);
      g_sink = g_sink + CheckEventConditions(e) + FindEventIndex(name);
    }
  g_sink = g_sink + (SelectEvent(~0ull, 0) != nullptr);
  UninstallEventTable();
}

void LogoSteps(const std::vector<std::uint8_t>& block) {
  const LogoStep* steps = nullptr;
  const int n = ReadLogoStepTable(block.data(), block.size(), &steps);
  for (int i = 0; i < n; ++i) g_sink = g_sink + steps[i].kind + steps[i].name + steps[i].seconds;
}

void Csv(const std::vector<std::uint8_t>& block) {
  CCsvTable table;
  table.Init();
  if (!table.Parse(reinterpret_cast<const char*>(block.data()), static_cast<int>(block.size()))) return;
  for (int r = 0; r < table.Rows() && r < 64; ++r)
    for (int c = 0; c < table.Columns() && c < 16; ++c) {
      const CsvCell cell = table.GetCell(c, r);
      for (int k = 0; cell.text && k < cell.length; ++k) g_sink = g_sink + cell.text[k];
    }
  int rows[8];
  g_sink = g_sink + table.FindRowsStr(rows, 8, 0, "SCENE");
}

void GameStatus(const std::vector<std::uint8_t>& block) {
  if (!ApplyGameStatus(block.data(), block.size(), "fuzz")) return;
  for (int n = 1; n <= 4; ++n)
    if (GetGameStatusRecord(n)) g_sink = g_sink + n;
  g_sink = g_sink + (FindGameStatusRecord(0x12345678u) != nullptr) + GameStatusRecordCountB();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Tables are used in place: a private, exactly sized copy shows every overread.
  std::vector<std::uint8_t> block(data + 1, data + size);
  switch (data[0] % 5) {
    case 0: GameVars(block); break;
    case 1: Events(block); break;
    case 2: LogoSteps(block); break;
    case 3: Csv(block); break;
    default: GameStatus(block); break;
  }
  return 0;
}
