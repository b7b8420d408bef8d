#pragma once
// Writer of effect sets: one cat holding the set's effect entries (parameter
// entries named "BM_EFF_<number>" whose extra text gives the number, the 2D
// pass and the preload count), its textures (the texture pack "BM_EFF_TEX"
// with the names in "BM_EFF_TEX_ID") and its models ("BM_EFF_MODEL" entries
// named by their extra text). Sets built from sources carry effect data and
// models made by the effect writer; a hand-made set may leave them empty.
#include <string>
#include <vector>

#include "lib/byte_writer.h"

namespace tools {

struct EffectSetEffect {
  int number = 0;  // -99 to 999
  bool pass2d = false;
  int preload = 1;  // 0 to 99
  Bytes data;       // empty: a placeholder
};
struct EffectSetTexture {
  std::string name;  // at most 31 characters
  Bytes image;       // an image file (PNG)
};
struct EffectSetModel {
  std::string name;  // at most 31 characters
  Bytes data;        // empty: a placeholder
};
struct EffectSetContent {
  std::vector<EffectSetEffect> effects;
  std::vector<EffectSetTexture> textures;
  std::vector<EffectSetModel> models;
};

inline constexpr int kEffectSetExtraStride = 32;

// The nine characters of an effect entry's extra text: number (0-2, right
// aligned), "2D" or blanks (4-5), preload count (7-8, right aligned).
std::string EffectExtraText(int number, bool pass2d, int preload);
// "BM_EFF_TEX_ID": the last record's index, then 40-byte records {0, name
// length, 32 name characters}.
Bytes EffectTextureIds(const std::vector<std::string>& names);
Bytes PlaceholderEffectData(const std::string& name);
// Throws std::runtime_error for a number, count or name that does not fit.
Bytes WriteEffectSet(const EffectSetContent& desc);

// A set from a source text, one item a line; effect and model sources are
// read from `source_dir`:
//   effect <number> <2D|3D> <preload count> <effect source (.fxt)>
//   texture <name> <size> <top RRGGBB> <bottom RRGGBB> <disc|diamond> <shape RRGGBB>
//   model <name> <model source (.fxm)>
EffectSetContent ParseEffectSetSource(const std::string& text, const std::string& source_dir);

// "effect-set <source file>": the manifest generator of a whole set cat.
void RegisterEffectSetDemoGenerators();

}  // namespace tools
