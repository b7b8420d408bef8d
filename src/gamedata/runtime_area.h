#pragma once
// State that lives beside the save records but is never saved: banks 0 and 3
// of the game variables, the adventure mode bytes, the current save slot, the
// play-time cap and the adventure back-log of the last hundred messages.
#include <cstdint>

constexpr int kBackLogMax = 100;
constexpr int kBackLogTextSize = 512;
constexpr int kBackLogNameSize = 32;

struct BackLogEntry {
  char text[kBackLogTextSize];
  char speaker[kBackLogNameSize];
  char voice[kBackLogNameSize];
  int32_t attribute;
};

struct RunTimeArea {
  uint8_t bank0[7680];
  uint8_t bank3[7680];
  uint8_t advModes[3];
  int32_t currentSlot;
  float playTimeCap;
  int32_t backLogCount;
  BackLogEntry backLog[kBackLogMax];
};

RunTimeArea* GetRunTimeArea();
void ClearRunTimeArea();

// Back-log. Setters copy at most the field size and stop at the source's
// terminator, so a short source is never read past its end.
int GetBackLogCount();
const char* GetBackLogText(int i);
const char* GetBackLogName(int i);
const char* GetBackLogVoice(int i);
int GetBackLogAttribute(int i);
void SetBackLogText(int i, const char* source);
void SetBackLogName(int i, const char* source);
void SetBackLogVoice(int i, const char* source);
void SetBackLogAttribute(int i, int value);
void CopyBackLogEntry(int to, int from);
int MakeBackLogRoom();
void AddBackLogEntry(const char* text, const char* name, const char* voice, int attribute);

// Mode bytes and slot
int GetAdvModeByte(int n);
void SetAdvModeByte(int n, int value);
int GetCurrentSlot();
void SetCurrentSlot(int slot);
float GetPlayTimeCap();
void SetPlayTimeCap(float cap);

// Run-time flags
void PauseFieldScroll();
void ResumeFieldScroll();
float GetFieldScrollRate();
void SetCastPassFlag(int value);
int GetCastPassFlag();

// The game mutex table (one recursive mutex).
void LockGameMutex(int n);
void UnlockGameMutex(int n);
