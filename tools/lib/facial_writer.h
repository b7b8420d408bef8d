#pragma once
// Writer of the "FACIAL" parameter block of a character's head parts: eye
// rows, mouth rows (a frame count and the texture index of each of the three
// stages) and expressions (a key, an eye row and a mouth row). The layout is
// the game's (chara/body/facial_controller.h).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/byte_writer.h"

namespace tools {

struct FacialRowSource {
  std::int8_t frames = 1;
  std::array<std::int8_t, 3> textures{0, 0, 0};
};

struct FacialExpressionSource {
  std::string key;  // its name hash is the expression's key
  std::int8_t eyeRow = 0;
  std::int8_t mouthRow = 0;
};

struct FacialSource {
  std::vector<FacialRowSource> eyes;
  std::vector<FacialRowSource> mouths;
  std::vector<FacialExpressionSource> expressions;
};

// At most 32 of each; a row an expression names must exist.
Bytes WriteFacial(const FacialSource& source);
// The counts as given, without checks (for the readers' refusal tests).
Bytes WriteFacialRaw(std::int32_t eyes, std::int32_t mouths, std::int32_t expressions, const Bytes& body);

}  // namespace tools
