#pragma once
// The save and load screen, opened by the slot load with the fifty slot rows.
#include <cstdint>

#include "gamedata/save_files.h"  // SaveSlotInfo, kSaveSlotCount

struct SaveLoadScreen {
  uint8_t mode = 0;    // 1 load, 0 choosing a slot for a new game
  uint8_t result = 0;  // 1 when a slot was chosen
  int selectedSlot = -1;
  bool open = false;
  SaveSlotInfo rows[kSaveSlotCount] = {};

  static bool IsIdle(SaveLoadScreen* screen);
  static bool Open(SaveLoadScreen* screen, const SaveSlotInfo* infos, int count);
  static void Refresh(SaveLoadScreen* screen, const SaveSlotInfo* infos, int count);
};

SaveLoadScreen* GetSaveLoadScreen();
// The screen as the save flow reaches it (registered by the system menus).
extern const SaveLoadScreenOps kSaveLoadScreenOps;
