#pragma once
// Fifty story slots and one system file under the save folder, written and
// read whole as save images by step machines that the caller polls each frame.
#include <cstdint>

#include "core/file_table.h"

constexpr int kSaveSlotCount = 50;

// One row of the save and load screen.
struct SaveSlotInfo {
  char date[256];  // "%d/%02d/%02d  %02d:%02d:%02d" or "NONE"
  char description[512];
  uint8_t exists;
};

// The save and load screen the slot load opens with the fifty slot rows; the
// system menus register theirs. Without one nothing can be chosen: the slot
// load fails.
struct SaveLoadScreenOps {
  void (*set_mode)(int mode);  // 1 load, 0 choosing a slot for a new game
  bool (*open)(const SaveSlotInfo* rows, int count);
  bool (*is_idle)();
  void (*refresh)(const SaveSlotInfo* rows, int count);
  int (*chosen_slot)();  // the selected slot once one was chosen, else -1
};
void SetSaveLoadScreenOps(const SaveLoadScreenOps* ops);

constexpr int kSystemFileIndex = 50;
constexpr int kGameSaveAttempts = 3;  // a failing game save gives up after this many writes
constexpr const char* kSaveTitle = "Vusle + Palorina";

enum SaveStepResult { kSaveBusy = 0, kSaveDone = 1, kSaveFailed = 2, kSaveSlotUnreadable = 3 };

void StartGameSave();
void StartSlotLoad(int mode);
void StartSystemSave(int kind);
void StartSystemLoad();
int PollSaveStep();
void EndSaveStep();
void ResetSaveSteps();
void ClearSaveState();

struct SlotHeaders {
  int32_t results[kSaveSlotCount];
  SaveFileHeader headers[kSaveSlotCount];
};
void ReadSlotHeaders(SlotHeaders* out);
void BuildSlotInfos(const SlotHeaders& headers, SaveSlotInfo* out);
void RefreshSlotList();
bool DeleteSaveSlot(int slot);
// Whether the slot's file is there, readable or not (false outside 0-49).
bool SaveSlotFileExists(int slot);
bool GetSaveFileName(int index, char* buffer, int size);
void FormatSaveTitle(char* buffer, int size);
int FormatString128(char* buffer, int count, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatString8192(char* buffer, int count, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The description the next game save writes (built by StartGameSave).
const char* GetPendingSaveDescription();
void BuildStoryDescription(char* out, int size);
// After a system file that exists could not be read the game runs on
// defaults. One whose contents are unusable is moved aside to
// "<name>.damaged" and the next system save writes a fresh file; one that
// cannot be opened or moved is kept as it is: true then, and the system saves
// of this run are refused.
bool IsSystemFileKept();
// Removes the temporaries ("<save file>.tmp") a save killed half-way left in
// the save folder; only our own file names, only regular files. Run at start-up,
// once this copy of the game holds the single-instance lock. The count removed.
int RemoveStaleSaveTemporaries();
// The mirror of the system record as last loaded or saved.
const uint8_t* GetSystemRecordMirror();
