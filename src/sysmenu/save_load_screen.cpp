#include "sysmenu/save_load_screen.h"

#include <cstring>

// Until the screen exists, opening it takes the rows and closes at once,
// leaving the result and the selected slot as they were set.
SaveLoadScreen* GetSaveLoadScreen() {
  static SaveLoadScreen screen;
  return &screen;
}

bool SaveLoadScreen::IsIdle(SaveLoadScreen* screen) { return !screen || !screen->open; }

bool SaveLoadScreen::Open(SaveLoadScreen* screen, const SaveSlotInfo* infos, int count) {
  if (!screen || screen->open) return false;
  Refresh(screen, infos, count);
  screen->open = false;
  return true;
}

void SaveLoadScreen::Refresh(SaveLoadScreen* screen, const SaveSlotInfo* infos, int count) {
  if (!screen || !infos) return;
  if (count > kSaveSlotCount) count = kSaveSlotCount;
  for (int i = 0; i < count; ++i) screen->rows[i] = infos[i];
}

namespace {
void SetMode(int mode) { GetSaveLoadScreen()->mode = static_cast<uint8_t>(mode); }
bool OpenRows(const SaveSlotInfo* rows, int count) { return SaveLoadScreen::Open(GetSaveLoadScreen(), rows, count); }
bool IsIdle() { return SaveLoadScreen::IsIdle(GetSaveLoadScreen()); }
void RefreshRows(const SaveSlotInfo* rows, int count) { SaveLoadScreen::Refresh(GetSaveLoadScreen(), rows, count); }
int ChosenSlot() {
  const SaveLoadScreen* screen = GetSaveLoadScreen();
  return screen->result == 1 ? screen->selectedSlot : -1;
}
}  // namespace

const SaveLoadScreenOps kSaveLoadScreenOps{SetMode, OpenRows, IsIdle, RefreshRows, ChosenSlot};
