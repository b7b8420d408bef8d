#pragma once
// Fifty story slots and one system file under the save folder, written and
// read whole as save images by step machines that the caller polls each frame.
#include <cstdint>

#include "core/file_table.h"
#include "sysmenu/seams_gamedata.h"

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
bool GetSaveFileName(int index, char* buffer, int size);
void FormatSaveTitle(char* buffer, int size);
int FormatString128(char* buffer, int count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int FormatString8192(char* buffer, int count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The description the next game save writes (built by StartGameSave).
const char* GetPendingSaveDescription();
void BuildStoryDescription(char* out, int size);
// True after a system file that exists could not be read: it is kept as it
// is and the game runs on defaults, so system saves of this run are refused.
bool IsSystemFileKept();
// The mirror of the system record as last loaded or saved.
const uint8_t* GetSystemRecordMirror();
