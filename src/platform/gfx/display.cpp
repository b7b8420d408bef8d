/*
 * Reads the desktop mode and the mode list of display 0 through SDL, and hands out the main
 * window. SDL's video subsystem is held only for the query: once started it is released again,
 * whether or not the desktop mode could be read.
 */
#include "platform/gfx/display.h"

#include <SDL.h>

#include "base/log.h"
#include "platform/window/sdl_window.h"

namespace gfx {

bool QueryDisplay(DisplayInfo* out) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    LOG_ERROR("gfx", "display: video start failed: %s", SDL_GetError());
    return false;
  }
  bool ok = false;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    out->desktop = DisplayMode{static_cast<std::uint32_t>(desktop.w), static_cast<std::uint32_t>(desktop.h),
                               static_cast<std::uint32_t>(desktop.refresh_rate), Format::X8R8G8B8};
    out->screen_width = out->desktop.width;
    out->screen_height = out->desktop.height;
    out->modes.clear();
    // A failed count is negative, so the loop is skipped and the query still succeeds with an
    // empty mode list.
    const int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
      // Only modes in the desktop's pixel format count.
      if (m.format != desktop.format) continue;
      out->modes.push_back(DisplayMode{static_cast<std::uint32_t>(m.w), static_cast<std::uint32_t>(m.h),
                                       static_cast<std::uint32_t>(m.refresh_rate), Format::X8R8G8B8});
    }
    ok = true;
  } else {
    LOG_ERROR("gfx", "display: desktop mode not readable: %s", SDL_GetError());
  }
  // SDL counts subsystem starts, so this leaves video running if something else had started it.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}

void* MainWindowHandle() { return PlatformGetSdlWindow(); }

}  // namespace gfx
