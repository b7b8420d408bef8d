// Game text tables and add-on text blocks from arbitrary bytes: a table is
// installed or refused whole, and every text found ends inside its block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "gamedata/text_tables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The tables are used in place: keep a private copy alive while they are.
  std::vector<std::uint8_t> block(data, data + size);
  InitTextTables();
  const int length = static_cast<int>(block.size());
  InstallTextTable(kTextSystem, block.data(), length);
  AddTextEntry(kTextName, block.data(), length);  // an add-on's block
  AddTextEntry(kTextName, block.data(), length);
  volatile std::size_t sink = 0;
  for (int id : {kTextSystem, kTextName}) {
    const int n = GetTextCount(id);
    for (int i = 0; i < n && i < 256; ++i)
      if (const char* t = GetTextTableCell(id, i)) sink = sink + std::strlen(t);
  }
  if (const char* t = SystemTextByKey("CLOSE_TEXT", 0)) sink = sink + std::strlen(t);
  if (const char* t = GetNameTextByHash(NameHash("A"))) sink = sink + std::strlen(t);
  ClearTextTables();
  return 0;
}
