#pragma once
// What the widget layer offers besides the widget classes: fitting and
// measuring bitmap-font texts, lookups of item and tutorial texts, bounded
// formatting into small buffers and the request of the modal text input.
#include <cstdint>

#include "core/name_hash.h"

// Scale that makes the first line of `text` (measured at `scale`) fit
// `maxWidth`: maxWidth / width when wider, else 1.
float FitTextScale(const char* text, float scale, float maxWidth);
// Height of `text` at scale 1 with the line factor (every line counted).
float TextHeight(const char* text, float lineFactor);
int GetFontLineHeight();

// Texts of the game text tables by key (or key name) and occurrence; null
// when the table is not installed or has no such text.
const char* NameTextByKey(NameKey key, int occurrence);      // table 0
const char* ItemTextByKey(NameKey key, int occurrence);      // table 6
const char* TutorialTextByKey(NameKey key, int occurrence);  // table 12
const char* TutorialTextByName(const char* name, int occurrence);
const char* HelpTextByName(const char* name, int occurrence);  // table 2

// The display text of a text key (its NameHash) and occurrence in text table
// 2: what menus, the HUD and the adventure layer show by key; null as above.
const char* TextByKey(const char* key, int occurrence);

// Formats into a buffer of 16 (20) characters: at most `count` characters and
// never more than 15 (19) plus the terminator; what does not fit is cut.
int SprintfBuf16(char* buffer, int count, const char* format, ...) __attribute__((format(printf, 3, 4)));
int SprintfBuf20(char* buffer, int count, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The modal text input (the room password): StartTextInput empties the
// buffer and asks the shell for the dialog; the frame after, the caller reads
// the outcome with UpdateTextInputStatus.
enum TextInputStatus : int { kTextInputRequested = 0, kTextInputEmpty = 1, kTextInputDone = 2 };
inline constexpr int kTextInputBufferSize = 32;
// The shell's request: false while an earlier one is pending; the dialog
// writes at most 9 bytes into the destination.
using TextInputRequester = bool (*)(char* destination);
void SetTextInputRequester(TextInputRequester requester);
bool StartTextInput();
void UpdateTextInputStatus();
int GetTextInputStatus();
const char* GetTextInputResult();
