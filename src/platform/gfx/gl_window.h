#pragma once
// What a window needs before the device can draw into it: call before the
// window is created, and create it with the flags returned (added to its own).
#include <cstdint>

namespace gfx {
// Sets the OpenGL context attributes (3.3 core, double-buffered, no depth) and
// returns the window flags the device needs.
std::uint32_t PrepareGlWindowAttributes();
}  // namespace gfx
