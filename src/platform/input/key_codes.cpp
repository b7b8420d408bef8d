/*
 * Answers three questions about keys from one table: the name of a key code, the list of named
 * codes, and the code that an SDL scancode produces. On first use the table is unrolled into
 * arrays indexed by code, by scancode and by row, so later queries are plain array reads. The
 * arrays do not change after that, and the public functions check their index before reading.
 */
#include "platform/input/key_codes.h"

#include <SDL.h>

#include <array>

#include "platform/input/key_codes_sdl.h"

namespace {

// One row per key. Codes and scancodes must both be unique, since a later row would overwrite an
// earlier one in the lookups built from the table.
struct KeyCodeEntry {
  uint8_t code;
  SDL_Scancode scancode;
  const char* name;
};

// The one table: key code, the physical key that produces it, its name.
constexpr KeyCodeEntry kKeyTable[] = {
    {0x01, SDL_SCANCODE_ESCAPE, "ESC"},
    {0x02, SDL_SCANCODE_1, "1"},
    {0x03, SDL_SCANCODE_2, "2"},
    {0x04, SDL_SCANCODE_3, "3"},
    {0x05, SDL_SCANCODE_4, "4"},
    {0x06, SDL_SCANCODE_5, "5"},
    {0x07, SDL_SCANCODE_6, "6"},
    {0x08, SDL_SCANCODE_7, "7"},
    {0x09, SDL_SCANCODE_8, "8"},
    {0x0A, SDL_SCANCODE_9, "9"},
    {0x0B, SDL_SCANCODE_0, "0"},
    {0x0C, SDL_SCANCODE_MINUS, "-"},
    {0x0D, SDL_SCANCODE_EQUALS, "="},
    {0x0E, SDL_SCANCODE_BACKSPACE, "BACK SPACE"},
    {0x0F, SDL_SCANCODE_TAB, "TAB"},
    {0x10, SDL_SCANCODE_Q, "Q"},
    {0x11, SDL_SCANCODE_W, "W"},
    {0x12, SDL_SCANCODE_E, "E"},
    {0x13, SDL_SCANCODE_R, "R"},
    {0x14, SDL_SCANCODE_T, "T"},
    {0x15, SDL_SCANCODE_Y, "Y"},
    {0x16, SDL_SCANCODE_U, "U"},
    {0x17, SDL_SCANCODE_I, "I"},
    {0x18, SDL_SCANCODE_O, "O"},
    {0x19, SDL_SCANCODE_P, "P"},
    {0x1A, SDL_SCANCODE_LEFTBRACKET, "["},
    {0x1B, SDL_SCANCODE_RIGHTBRACKET, "]"},
    {0x1C, SDL_SCANCODE_RETURN, "ENTER"},
    {0x1D, SDL_SCANCODE_LCTRL, "LEFT CTRL"},
    {0x1E, SDL_SCANCODE_A, "A"},
    {0x1F, SDL_SCANCODE_S, "S"},
    {0x20, SDL_SCANCODE_D, "D"},
    {0x21, SDL_SCANCODE_F, "F"},
    {0x22, SDL_SCANCODE_G, "G"},
    {0x23, SDL_SCANCODE_H, "H"},
    {0x24, SDL_SCANCODE_J, "J"},
    {0x25, SDL_SCANCODE_K, "K"},
    {0x26, SDL_SCANCODE_L, "L"},
    {0x27, SDL_SCANCODE_SEMICOLON, ";"},
    {0x28, SDL_SCANCODE_APOSTROPHE, "'"},
    {0x29, SDL_SCANCODE_GRAVE, "`"},
    {0x2A, SDL_SCANCODE_LSHIFT, "LEFT SHIFT"},
    {0x2B, SDL_SCANCODE_BACKSLASH, "\\"},
    {0x2C, SDL_SCANCODE_Z, "Z"},
    {0x2D, SDL_SCANCODE_X, "X"},
    {0x2E, SDL_SCANCODE_C, "C"},
    {0x2F, SDL_SCANCODE_V, "V"},
    {0x30, SDL_SCANCODE_B, "B"},
    {0x31, SDL_SCANCODE_N, "N"},
    {0x32, SDL_SCANCODE_M, "M"},
    {0x33, SDL_SCANCODE_COMMA, ","},
    {0x34, SDL_SCANCODE_PERIOD, "."},
    {0x35, SDL_SCANCODE_SLASH, "/"},
    {0x36, SDL_SCANCODE_RSHIFT, "RIGHT SHIFT"},
    {0x37, SDL_SCANCODE_KP_MULTIPLY, "NUM *"},
    {0x38, SDL_SCANCODE_LALT, "LEFT ALT"},
    {0x39, SDL_SCANCODE_SPACE, "SPACE"},
    {0x3A, SDL_SCANCODE_CAPSLOCK, "CAPS LOCK"},
    {0x3B, SDL_SCANCODE_F1, "F1"},
    {0x3C, SDL_SCANCODE_F2, "F2"},
    {0x3D, SDL_SCANCODE_F3, "F3"},
    {0x3E, SDL_SCANCODE_F4, "F4"},
    {0x3F, SDL_SCANCODE_F5, "F5"},
    {0x40, SDL_SCANCODE_F6, "F6"},
    {0x41, SDL_SCANCODE_F7, "F7"},
    {0x42, SDL_SCANCODE_F8, "F8"},
    {0x43, SDL_SCANCODE_F9, "F9"},
    {0x44, SDL_SCANCODE_F10, "F10"},
    {0x45, SDL_SCANCODE_NUMLOCKCLEAR, "NUM LOCK"},
    {0x46, SDL_SCANCODE_SCROLLLOCK, "SCROLL LOCK"},
    {0x47, SDL_SCANCODE_KP_7, "NUM 7"},
    {0x48, SDL_SCANCODE_KP_8, "NUM 8"},
    {0x49, SDL_SCANCODE_KP_9, "NUM 9"},
    {0x4A, SDL_SCANCODE_KP_MINUS, "NUM -"},
    {0x4B, SDL_SCANCODE_KP_4, "NUM 4"},
    {0x4C, SDL_SCANCODE_KP_5, "NUM 5"},
    {0x4D, SDL_SCANCODE_KP_6, "NUM 6"},
    {0x4E, SDL_SCANCODE_KP_PLUS, "NUM +"},
    {0x4F, SDL_SCANCODE_KP_1, "NUM 1"},
    {0x50, SDL_SCANCODE_KP_2, "NUM 2"},
    {0x51, SDL_SCANCODE_KP_3, "NUM 3"},
    {0x52, SDL_SCANCODE_KP_0, "NUM 0"},
    {0x53, SDL_SCANCODE_KP_PERIOD, "NUM ."},
    {0x56, SDL_SCANCODE_NONUSBACKSLASH, "OEM 102"},
    {0x57, SDL_SCANCODE_F11, "F11"},
    {0x58, SDL_SCANCODE_F12, "F12"},
    {0x79, SDL_SCANCODE_INTERNATIONAL4, "CONVERT"},
    {0x7B, SDL_SCANCODE_INTERNATIONAL5, "NOCONVERT"},
    {0x9C, SDL_SCANCODE_KP_ENTER, "NUM ENTER"},
    {0x9D, SDL_SCANCODE_RCTRL, "RIGHT CTRL"},
    {0xB5, SDL_SCANCODE_KP_DIVIDE, "NUM /"},
    {0xB7, SDL_SCANCODE_PRINTSCREEN, "PRINT SCREEN"},
    {0xB8, SDL_SCANCODE_RALT, "RIGHT ALT"},
    {0xC5, SDL_SCANCODE_PAUSE, "PAUSE"},
    {0xC7, SDL_SCANCODE_HOME, "HOME"},
    {0xC8, SDL_SCANCODE_UP, "UP"},
    {0xC9, SDL_SCANCODE_PAGEUP, "PAGE UP"},
    {0xCB, SDL_SCANCODE_LEFT, "LEFT"},
    {0xCD, SDL_SCANCODE_RIGHT, "RIGHT"},
    {0xCF, SDL_SCANCODE_END, "END"},
    {0xD0, SDL_SCANCODE_DOWN, "DOWN"},
    {0xD1, SDL_SCANCODE_PAGEDOWN, "PAGE DOWN"},
    {0xD2, SDL_SCANCODE_INSERT, "INSERT"},
    {0xD3, SDL_SCANCODE_DELETE, "DELETE"},
    {0xDB, SDL_SCANCODE_LGUI, "LEFT GUI"},
    {0xDC, SDL_SCANCODE_RGUI, "RIGHT GUI"},
    {0xDD, SDL_SCANCODE_APPLICATION, "MENU"},
};
// The codes array has exactly this many elements and is filled without a bounds check: an extra
// row would write past its end, and a missing one would leave a trailing 0 in the list. Adding or
// removing a key therefore means changing the count in the header too.
static_assert(sizeof kKeyTable / sizeof kKeyTable[0] == kNamedKeyCodeCount);

// The table turned around for direct access. Codes without a row keep a null name from the value
// initialisation. Scancodes map to a signed 16-bit value because it has to hold codes up to 0xDD
// (221) as well as -1.
struct Lookups {
  std::array<const char*, 256> names{};
  std::array<int16_t, SDL_NUM_SCANCODES> codeOfScancode{};
  std::array<uint8_t, kNamedKeyCodeCount> codes{};
  Lookups() {
    // Must come before the loop: without it an unknown scancode would read as 0 rather than as the
    // -1 that callers test for.
    codeOfScancode.fill(-1);
    int i = 0;
    // For example, the ENTER row sets names[0x1C] to "ENTER", the entry of SDL_SCANCODE_RETURN to
    // 0x1C, and, being row 27 counted from 0, codes[27] to 0x1C.
    for (const KeyCodeEntry& e : kKeyTable) {
      names[e.code] = e.name;
      codeOfScancode[e.scancode] = e.code;
      codes[i++] = e.code;
    }
  }
};

// Built at the first call, so it also works from the initialisers of other globals, and C++
// guarantees a single construction even if threads race for it.
const Lookups& GetLookups() {
  static const Lookups lookups;
  return lookups;
}

}  // namespace

// The result points to a string literal, so it stays valid for the whole run and must not be
// freed. 0xC8 gives "UP", while 0x54 lies in a gap of the table and gives null.
const char* KeyCodeName(int code) {
  if (code < 0 || code > 255) return nullptr;
  return GetLookups().names[code];
}

// Points into the static lookups, so the caller does not own it; there is no terminator, and the
// count has to come from kNamedKeyCodeCount.
const uint8_t* NamedKeyCodes() { return GetLookups().codes.data(); }

// The two Enter keys stay apart here: SDL_SCANCODE_RETURN gives 0x1C and SDL_SCANCODE_KP_ENTER
// gives 0x9C.
int KeyCodeForScancode(int scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return -1;
  return GetLookups().codeOfScancode[scancode];
}
