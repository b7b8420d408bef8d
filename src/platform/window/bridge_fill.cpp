/*
 * Fills the main window's SDL surface with one colour and shows it; without a window or surface
 * nothing happens.
 */
#include "platform/window/bridge_fill.h"

#include <SDL.h>

#include "platform/window/sdl_window.h"

void PlatformBridgeFillWindow(unsigned char r, unsigned char g, unsigned char b) {
  SDL_Window* w = PlatformGetSdlWindow();
  if (!w) return;
  SDL_Surface* s = SDL_GetWindowSurface(w);
  if (!s) return;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
  SDL_UpdateWindowSurface(w);
}
