#pragma once
// The display the device runs on: the desktop mode, the modes the adapter
// offers in the desktop's format, and the primary screen size.
#include <cstdint>
#include <vector>

#include "platform/gfx/gfx_types.h"

namespace gfx {

struct DisplayInfo {
  DisplayMode desktop{};
  std::vector<DisplayMode> modes;
  std::uint32_t screen_width = 0, screen_height = 0;
};

// False when the display cannot be read.
bool QueryDisplay(DisplayInfo* out);

// The main window the device presents to (null when there is none).
void* MainWindowHandle();

}  // namespace gfx
