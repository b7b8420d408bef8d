#pragma once
// The eight cue-sheet slots of the game side and the two load jobs that read the
// global sound settings ("SOUND"/"ACF", kind 8) and a cue sheet ("ACB", with its
// streamed "AWB" when there is one, kind 9) on the loading thread. A slot's
// number is the bank of every cue id made from its sheet.
#include <cstdint>

#include "core/name_hash.h"

struct LoadRequest;

constexpr int kCueSheetSlotCount = 8;
constexpr int kRequestedSheetCount = 10;

struct CueSheetSlot {
  const char* streamPath;  // the sheet's "AWB" entry path, or null
  void* data;              // the "ACB" file in sound memory
  std::int32_t size;
  NameKey ownerKey;  // 0: free
  std::uint8_t loaded;
};

// Where the voice language comes from (1 Japanese: group "SOUND_J"; anything
// else "SOUND_E"); read each time a sheet is loaded. Without a source: English.
void SetVoiceLanguageSource(int (*language)());

bool QueueCueSheetLoad(int slot, NameKey nameKey, NameKey ownerKey);
int FindCueSheetSlot(NameKey ownerKey);
int FindCueSheetSlotByName(const char* sheetName);
int FindFreeCueSheetSlot();
int AcquireCueSheetSlot(NameKey nameKey, NameKey ownerKey);
bool IsCueSheetLoaded(int slot, NameKey ownerKey);
void SetCueSheetOwner(int slot, NameKey ownerKey);
void ReleaseCueSheetSlot(int slot);
void ReleaseCueSheetByKey(NameKey ownerKey);
bool RequestCueSheet(NameKey nameKey);
void ReleaseRequestedCueSheets();
void ReloadCueSheets();
// Entry i of the requested list (0 when empty).
NameKey GetRequestedCueSheet(int i);
int ActionSeSlot();
const CueSheetSlot& GetCueSheetSlot(int slot);
// Every slot and the requested list emptied (start-up and tests).
void ResetCueSheetSlots();

// The load jobs of kinds 8 and 9.
void LoadSettingsJob(LoadRequest* request);
void LoadCueSheetJob(LoadRequest* request);
