#pragma once
// Field scenery models from a readable source: coloured quads and boxes drawn
// with the vertex-colour program, or textured quads whose texture coordinates
// follow the world x and z (for scrolling water and the like).
//
//   shader NAME                         the material's program ("VCOL", "TXSC")
//   uv_scale S                          world units per texture repeat (textured)
//   quad R G B A x y z x y z x y z x y z   colours 0-255, corners in order
//   box R G B A x0 y0 z0 x1 y1 z1       four sides and the top
//
// Throws std::runtime_error naming the line on a mistake.
#include <string>

#include "lib/byte_writer.h"

namespace tools {

Bytes WriteFieldModelText(const std::string& text, const std::string& name);

}  // namespace tools
