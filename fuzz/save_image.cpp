// Save images from arbitrary bytes: the image reader, the slot header row the
// load screen shows, and the system and story records as the sanitizers and
// the stored key bindings see them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/log.h"
#include "core/file_table.h"
#include "gamedata/game_record.h"
#include "gamedata/key_bindings.h"
#include "flow/save_files.h"
#include "gamedata/system_record.h"

namespace {
std::string g_path;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  FileTableInit();
  g_path = "/tmp/fuzz_save_image_" + std::to_string(getpid()) + ".dat";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(g_path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  // The slot row, from the header alone.
  auto headers = std::make_unique<SlotHeaders>();
  SaveRequest head{g_path.c_str(), nullptr, 0, &headers->headers[0], kSaveImageHeaderOnly};
  headers->results[0] = SaveImageRead(&head);
  for (int i = 1; i < kSaveSlotCount; ++i) headers->results[i] = -1;
  auto rows = std::make_unique<SaveSlotInfo[]>(kSaveSlotCount);
  BuildSlotInfos(*headers, rows.get());
  if (!std::memchr(rows[0].date, 0, sizeof rows[0].date) ||
      !std::memchr(rows[0].description, 0, sizeof rows[0].description))
    __builtin_trap();  // rows are shown as strings

  // The whole image as a system file, then as a story slot.
  auto area = std::make_unique<SystemArea>();
  SaveRequest full{g_path.c_str(), area.get(), kSystemAreaSize, nullptr, 0};
  if (SaveImageRead(&full) == 0 && SanitizeSystemRecord(&area->record)) {
    std::memcpy(GetSystemArea(), area.get(), sizeof *area);
    ApplyKeyBindings();
    ApplyPadBindings();
  }
  auto record = std::make_unique<GameRecord>();
  SaveRequest story{g_path.c_str(), record.get(), GetGameRecordSize(), nullptr, 0};
  if (SaveImageRead(&story) == 0) SanitizeGameRecord(record.get());
  std::remove(g_path.c_str());
  return 0;
}
