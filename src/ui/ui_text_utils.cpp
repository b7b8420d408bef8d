/*
 * Measures and fits texts, looks texts up, formats into small buffers and keeps the state of one
 * modal text input: requester, buffer and status exist once for the whole program. StartTextInput
 * clears the buffer and hands its address to the requester; after that the status changes only
 * when UpdateTextInputStatus looks at the buffer's first byte. The order is therefore: set the
 * requester, start, let the dialog write, update, then read status and result.
 */
#include "ui/ui_text_utils.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gamedata/text_tables.h"
#include "graphics/bitmap_font.h"

namespace {

constexpr int kFitLines = 10;

std::atomic<TextInputRequester> g_requester{nullptr};
char g_inputBuffer[kTextInputBufferSize];
int g_inputStatus = kTextInputEmpty;

int FormatInto(char* buffer, int capacity, int count, const char* format, va_list args) {
  if (!buffer || !format) return 0;
  // The smaller limit wins and counts the terminator: capacity 16 with count 32 leaves 15
  // characters.
  int room = count < capacity ? count : capacity;
  // A negative room would become a huge size in the cast below.
  if (room <= 0) return 0;
  return std::vsnprintf(buffer, static_cast<std::size_t>(room), format, args);
}

}  // namespace

float FitTextScale(const char* text, float scale, float maxWidth) {
  if (!text) return 1.0f;
  float widths[kFitLines] = {};
  float height = 0.0f;
  if (MeasureText(text, widths, kFitLines, scale, &height, 1.0f) <= 0) return 1.0f;
  // A factor on top of `scale`, taken from the first line only: width 400 against maxWidth 300
  // gives 0.75.
  return widths[0] > maxWidth ? maxWidth / widths[0] : 1.0f;
}

float TextHeight(const char* text, float lineFactor) {
  if (!text) return 0.0f;
  // Room for every line the measure keeps: chat lines come from other
  // players and may hold line breaks.
  float widths[kMaxTextLines] = {};
  float height = 0.0f;
  MeasureText(text, widths, kMaxTextLines, 1.0f, &height, lineFactor);
  return height;
}

int GetFontLineHeight() { return GetBitmapFont().line_height; }

const char* ItemTextByKey(NameKey key, int occurrence) { return FindTableText(kTextBuki, key, occurrence); }

const char* NameTextByKey(NameKey key, int occurrence) { return FindTableText(kTextName, key, occurrence); }

const char* TutorialTextByKey(NameKey key, int occurrence) { return FindTableText(kTextTutorial, key, occurrence); }

const char* TutorialTextByName(const char* name, int occurrence) {
  return name ? GameTextFind(kTextTutorial, name, occurrence) : nullptr;
}

const char* HelpTextByName(const char* name, int occurrence) {
  return name ? GameTextFind(kTextHelp, name, occurrence) : nullptr;
}

const char* TextByKey(const char* key, int occurrence) {
  return key ? GameTextFind(kTextHelp, key, occurrence) : nullptr;
}

int SprintfBuf16(char* buffer, int count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatInto(buffer, 16, count, format, args);
  va_end(args);
  return n;
}

int SprintfBuf20(char* buffer, int count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatInto(buffer, 20, count, format, args);
  va_end(args);
  return n;
}

void SetTextInputRequester(TextInputRequester requester) { g_requester.store(requester); }

bool StartTextInput() {
  g_inputStatus = kTextInputRequested;
  std::memset(g_inputBuffer, 0, sizeof g_inputBuffer);
  // Loaded once, so the null test and the call see the same pointer even if the requester is
  // replaced meanwhile.
  const TextInputRequester request = g_requester.load();
  return request && request(g_inputBuffer);
}

// An empty entry and a dialog that wrote nothing look the same here.
void UpdateTextInputStatus() { g_inputStatus = g_inputBuffer[0] != 0 ? kTextInputDone : kTextInputEmpty; }

int GetTextInputStatus() { return g_inputStatus; }
const char* GetTextInputResult() { return g_inputBuffer; }
