#pragma once
// The installation record: options, bindings, cheat and add-on switches, read
// marks, the system bank of game variables, gallery flags and announced add-ons.
// It opens a 0x8000-byte system area that the system file carries byte for byte.
#include <cstddef>
#include <cstdint>

#include "gamedata/game_record.h"

constexpr int kLogicalButtonCount = 24;
constexpr int kBindingActions = 20;
constexpr int kBindingSets = 2;
constexpr int kCheatCount = 6;
constexpr int kVoiceRowCount = 15;
constexpr int kAddOnSlotCount = 3;
constexpr int kReadMarkScripts = 250;
constexpr int kReadMarkLines = 160;
constexpr int kGalleryEntries = 16;
constexpr int kAnnouncedAddOnMax = 200;
constexpr int kSystemAreaSize = 0x8000;
constexpr int kSystemRecordSize = 14096;

struct SystemRecord {
  int32_t format;
  int32_t levels[3];  // 0..4
  int32_t bgmVolume;  // 0..100
  int32_t seVolume;
  int32_t voiceVolume;
  int32_t movieVolume;
  uint8_t invertX;
  uint8_t invertY;
  uint8_t pad22[2];
  int32_t cameraSpeed;  // 0..2
  uint8_t displayOptionA;
  uint8_t displayOption2;
  uint8_t displayOptionB;
  uint8_t showChatText;
  int32_t textSpeed;                         // 0..2
  int32_t stored30;                          // 0..100
  int32_t stored34;                          // 0 or 1
  int32_t padBindings[kLogicalButtonCount];  // ButtonMask per logical button
  int32_t buttonCommands[kLogicalButtonCount];
  int32_t keyBindings[kBindingSets][kBindingActions];
  int32_t padActionBindings[kBindingSets][kBindingActions];
  uint8_t cheatSwitches[kCheatCount];
  uint8_t voiceSwitches[kVoiceRowCount];
  uint8_t stored24D;
  uint8_t addOnSwitches[kAddOnSlotCount];
  uint8_t voiceLanguage;  // 1 Japanese voices, else English
  uint8_t nameChoices[2];
  uint32_t readMarks[kReadMarkScripts * 5];
  uint8_t systemBank[kGameVarBankBytes];
  uint8_t gallery[kGalleryEntries];
  int32_t announcedCount;
  uint32_t announcedKeys[kAnnouncedAddOnMax];
};
static_assert(offsetof(SystemRecord, levels) == 0x0004);
static_assert(offsetof(SystemRecord, bgmVolume) == 0x0010);
static_assert(offsetof(SystemRecord, movieVolume) == 0x001C);
static_assert(offsetof(SystemRecord, invertX) == 0x0020);
static_assert(offsetof(SystemRecord, cameraSpeed) == 0x0024);
static_assert(offsetof(SystemRecord, displayOptionA) == 0x0028);
static_assert(offsetof(SystemRecord, showChatText) == 0x002B);
static_assert(offsetof(SystemRecord, textSpeed) == 0x002C);
static_assert(offsetof(SystemRecord, stored30) == 0x0030);
static_assert(offsetof(SystemRecord, stored34) == 0x0034);
static_assert(offsetof(SystemRecord, padBindings) == 0x0038);
static_assert(offsetof(SystemRecord, buttonCommands) == 0x0098);
static_assert(offsetof(SystemRecord, keyBindings) == 0x00F8);
static_assert(offsetof(SystemRecord, padActionBindings) == 0x0198);
static_assert(offsetof(SystemRecord, cheatSwitches) == 0x0238);
static_assert(offsetof(SystemRecord, voiceSwitches) == 0x023E);
static_assert(offsetof(SystemRecord, stored24D) == 0x024D);
static_assert(offsetof(SystemRecord, addOnSwitches) == 0x024E);
static_assert(offsetof(SystemRecord, voiceLanguage) == 0x0251);
static_assert(offsetof(SystemRecord, nameChoices) == 0x0252);
static_assert(offsetof(SystemRecord, readMarks) == 0x0254);
static_assert(offsetof(SystemRecord, systemBank) == 0x15DC);
static_assert(offsetof(SystemRecord, gallery) == 0x33DC);
static_assert(offsetof(SystemRecord, announcedCount) == 0x33EC);
static_assert(offsetof(SystemRecord, announcedKeys) == 0x33F0);
static_assert(sizeof(SystemRecord) == kSystemRecordSize);

struct SystemArea {
  SystemRecord record;
  uint8_t rest[kSystemAreaSize - kSystemRecordSize];
};
static_assert(sizeof(SystemArea) == kSystemAreaSize);

SystemRecord* GetSystemRecord();
SystemArea* GetSystemArea();
int GetSystemRecordSize();

void SetLevelField(int n, int value);
int GetLevelField(int n);
void SetBgmVolumeSetting(int value);
void SetSeVolumeSetting(int value);
void SetVoiceVolumeSetting(int value);
void SetMovieVolumeSetting(int value);
int GetBgmVolumeSetting();
int GetSeVolumeSetting();
int GetVoiceVolumeSetting();
int GetMovieVolumeSetting();
float GetBgmVolumeRate();
float GetSeVolumeRate();
float GetVoiceVolumeRate();
float GetMovieVolumeRate();
void SetCameraInvertX(int value);
void SetCameraInvertY(int value);
int GetCameraInvertX();
int GetCameraInvertY();
void SetCameraSpeed(int n);
int GetCameraSpeed();
void SetTextSpeed(int n);
int GetTextSpeed();
void SetDisplayOptionA(int value);
void SetDisplayOption2(int value);
void SetDisplayOptionB(int value);
void SetShowChatText(int value);
int GetDisplayOptionA();
int GetDisplayOptionB();
// The four option bytes at 0x28..0x2B (display options A, 2, B, chat text) by
// index; 0 for any other index.
int GetSystemOptionByte(int n);
int GetShowChatText();
void SetVoiceLanguage(int value);
int GetVoiceLanguage();
void SetPlayerNameChoices(int a, int b);
int GetPlayerNameChoice(int n);
void SetPadBinding(int slot, int mask);
int GetPadBinding(int slot);
void SetButtonCommand(int slot, int command);
int GetButtonCommand(int slot);
int FindButtonCommand(int command);
void SetCheatSwitch(int n, int value);
int GetCheatSwitch(int n);
void SetCheatAvailable(int n, int value);
bool IsCheatAvailable(int n);
int GetCheatBit(int n);
const char* GetCheatVarName(int n);
void SetVoiceSwitch(int row, int value);
int GetVoiceSwitch(int row);
void SetAddOnSwitch(int n, int value);
int GetAddOnSwitch(int n);
void SetAllAddOnSwitches();
void SetStoredFlag(int value);
int GetStoredFlag();
bool IsLineRead(int script, int line);
void MarkLineRead(int script, int line);
void OpenGalleryEntry(int n);
bool IsGalleryEntryOpen(int n);
bool IsAddOnAnnounced(uint32_t key);
void MarkAddOnAnnounced(uint32_t key);
const char* GetActSeName();

void ResetSystemRecordDefaults(bool keepLanguage);
// Zeroes the system area and the run-time area, then sets the record's and
// the variables' defaults (banks 0, 2 and 3; nothing before a table is installed).
void ResetSystemArea();
void ApplySystemSettings();
// Clamps every option, binding and count of a freshly loaded system area to
// the ranges above; false (record untouched) when the format number is wrong.
bool SanitizeSystemRecord(SystemRecord* record);
// The fog option the model drawing asks before it attenuates models with fog.
// The system record carries no fog setting, so fog is always on.
bool GetFogOption();
