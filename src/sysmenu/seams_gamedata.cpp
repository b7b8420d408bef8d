#include "sysmenu/seams_gamedata.h"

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
