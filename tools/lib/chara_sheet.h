#pragma once
// The characters' picture sheet of the common textures: cell 0 the portrait
// panel's base, cells 1-4 the player numbers (clear but for the digit, so
// that they lie over a face), then one face per character id, each in its own
// colour with the first letter of its name, so that two characters never look
// alike on the HUD, the result pages or the room windows.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/byte_writer.h"

namespace tools {

inline constexpr int kCharaSheetNumbers = 4;
inline constexpr int kCharaSheetFirstFace = 1 + kCharaSheetNumbers;

// RGBA rows of cell `cell` (w x h) of a sheet whose faces carry `names`
// (UTF-8, one per character id). Throws std::runtime_error for a cell outside
// the sheet or a size under 8.
Bytes DrawCharaSheetCell(const std::vector<std::string>& names, int cell, int w, int h);

// The character names of a name table source ("<KEY><TAB><text>" lines) in
// character id order: n00-n13, g00-g13, then the support characters n99
// down to n93. Throws std::runtime_error when one is missing.
std::vector<std::string> CharaSheetNames(const std::string& nameTable);

// The other sets of character pictures, each picture its own size:
//   "stands": one tall figure per character id (the select screen's stand);
//   "select-bg-0" and "select-bg-1": the select screen's background run of
//     50 + 40 pictures: 0-27 large pictures, 28-55 name plates, 56-83 small
//     pictures of the party's first and second character, 84-86 the
//     backdrop, 87 the small picture of no one, 88 and 89 the name plate and
//     large picture of no one;
//   "select-tiles": the tiles of the normal forms (0-13), of the second forms
//     (14-27) and of a character not open yet (28).
// Throws std::runtime_error for an unknown set or a picture outside it.
int CharaPictureCount(const std::string& set, int names);
Bytes DrawCharaPicture(const std::vector<std::string>& names, const std::string& set, int i, int* w, int* h);

// "chara-sheet <width> <height> <name table source>": the sheet as a texture
// pack of PNG images with alpha; "chara-pictures <set> <name table source>":
// one of the sets above.
void RegisterCharaSheetGenerator();

}  // namespace tools
