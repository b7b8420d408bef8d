/*
 * Keeps the unsaved run-time state in one static block, with the back-log as an array ordered from
 * oldest to newest. AddBackLogEntry gets a free index from MakeBackLogRoom, fills it through the
 * bounded setters and then raises the count. The scroll and cast flags are atomics outside the
 * block, so ClearRunTimeArea does not reset them.
 */
#include "gamedata/runtime_area.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {
RunTimeArea g_area{};
std::atomic<uint8_t> g_fieldScrollPaused{0};
std::atomic<uint8_t> g_castPassFlag{0};
// Recursive, so a thread that holds it may lock it again; it is released only after as many
// unlocks.
std::recursive_mutex g_gameMutexes[1];

// Checks against the capacity, not the current count, so an index past the last message still
// reaches its slot.
BackLogEntry* Entry(int i) {
  if (i < 0 || i >= kBackLogMax) return nullptr;
  return &g_area.backLog[i];
}

// Bounded copy: stops at the source's terminator, zero-fills and terminates.
void CopyField(char* dest, int size, const char* source) {
  // One byte is kept for the terminator: 600 characters into a 512-byte field leave 511. A null
  // source empties the field.
  int n = 0;
  if (source)
    while (n < size - 1 && source[n] != '\0') ++n;
  if (n) std::memcpy(dest, source, n);
  std::memset(dest + n, 0, size - n);
}
}  // namespace

RunTimeArea* GetRunTimeArea() { return &g_area; }

// Zeroing also sets the back-log count to 0, so the log is empty afterwards.
void ClearRunTimeArea() { std::memset(&g_area, 0, sizeof g_area); }

int GetBackLogCount() { return g_area.backLogCount; }

const char* GetBackLogText(int i) {
  BackLogEntry* e = Entry(i);
  return e ? e->text : nullptr;
}
const char* GetBackLogName(int i) {
  BackLogEntry* e = Entry(i);
  return e ? e->speaker : nullptr;
}
const char* GetBackLogVoice(int i) {
  BackLogEntry* e = Entry(i);
  return e ? e->voice : nullptr;
}
int GetBackLogAttribute(int i) {
  BackLogEntry* e = Entry(i);
  return e ? e->attribute : 0;
}

void SetBackLogText(int i, const char* source) {
  if (BackLogEntry* e = Entry(i)) CopyField(e->text, kBackLogTextSize, source);
}
void SetBackLogName(int i, const char* source) {
  if (BackLogEntry* e = Entry(i)) CopyField(e->speaker, kBackLogNameSize, source);
}
void SetBackLogVoice(int i, const char* source) {
  if (BackLogEntry* e = Entry(i)) CopyField(e->voice, kBackLogNameSize, source);
}
void SetBackLogAttribute(int i, int value) {
  if (BackLogEntry* e = Entry(i)) e->attribute = value;
}

// Does not change the count; an index out of range on either side makes it do nothing.
void CopyBackLogEntry(int to, int from) {
  BackLogEntry* a = Entry(to);
  BackLogEntry* b = Entry(from);
  if (a && b && a != b) *a = *b;
}

// Returns the index to write next. With 100 entries the oldest is dropped, the other 99 move down
// one place and the count becomes 99. The last slot keeps its old contents until the caller
// overwrites it.
int MakeBackLogRoom() {
  if (g_area.backLogCount < 0) g_area.backLogCount = 0;
  if (g_area.backLogCount < kBackLogMax) return g_area.backLogCount;
  // Source and destination overlap, which memmove allows and memcpy does not.
  std::memmove(&g_area.backLog[0], &g_area.backLog[1], sizeof(BackLogEntry) * (kBackLogMax - 1));
  g_area.backLogCount = kBackLogMax - 1;
  return kBackLogMax - 1;
}

// All four fields are written, null texts as empty ones, so nothing of an earlier entry stays in a
// reused slot.
void AddBackLogEntry(const char* text, const char* name, const char* voice, int attribute) {
  int i = MakeBackLogRoom();
  SetBackLogText(i, text);
  SetBackLogName(i, name);
  SetBackLogVoice(i, voice);
  SetBackLogAttribute(i, attribute);
  g_area.backLogCount = i + 1;
}

int GetAdvModeByte(int n) { return (n >= 0 && n < 3) ? g_area.advModes[n] : 0; }
// Only the low byte is kept, so 256 is stored as 0.
void SetAdvModeByte(int n, int value) {
  if (n >= 0 && n < 3) g_area.advModes[n] = static_cast<uint8_t>(value);
}
int GetCurrentSlot() { return g_area.currentSlot; }
void SetCurrentSlot(int slot) { g_area.currentSlot = slot; }
float GetPlayTimeCap() { return g_area.playTimeCap; }
void SetPlayTimeCap(float cap) { g_area.playTimeCap = cap; }

void PauseFieldScroll() { g_fieldScrollPaused = 1; }
void ResumeFieldScroll() { g_fieldScrollPaused = 0; }
float GetFieldScrollRate() { return g_fieldScrollPaused ? 0.0f : 0.001f; }
void SetCastPassFlag(int value) { g_castPassFlag = static_cast<uint8_t>(value); }
int GetCastPassFlag() { return g_castPassFlag; }

// Numbers other than 0 are ignored here and in UnlockGameMutex alike, so such a pair of calls
// locks nothing.
void LockGameMutex(int n) {
  if (n == 0) g_gameMutexes[0].lock();
}
void UnlockGameMutex(int n) {
  if (n == 0) g_gameMutexes[0].unlock();
}
