/*
 * Builds the SDL events that a user's actions would cause and puts them on SDL's queue for the
 * program's normal event handling. Window and mouse events carry the main window's id, while text
 * and keys prefer an open dialog. Each call returns false when it has no target window or a push
 * is not accepted.
 */
#include "platform/window/event_inject.h"

#include <SDL.h>

#include <cstring>

#include "platform/window/sdl_window.h"
#include "platform/window/window.h"

std::uint32_t PlatformDialogWindowId();  // text_input_dialog.cpp

namespace {

std::uint32_t FocusTarget() {
  const std::uint32_t dialog = PlatformDialogWindowId();
  return dialog ? dialog : PlatformMainWindowId();
}

// SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a negative value
// on error, so only 1 is success.
bool Push(SDL_Event& e) { return SDL_PushEvent(&e) == 1; }

}  // namespace

bool PlatformInjectWindowEvent(InjectedWindowEvent event) {
  const std::uint32_t id = PlatformMainWindowId();
  if (!id) return false;
  SDL_Event e{};
  // SDL_QUIT concerns the whole program and has no window id, so it is sent before the window
  // event is filled in.
  if (event == InjectedWindowEvent::SessionEnd) {
    e.type = SDL_QUIT;
    return Push(e);
  }
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  switch (event) {
    case InjectedWindowEvent::Close: e.window.event = SDL_WINDOWEVENT_CLOSE; break;
    case InjectedWindowEvent::FocusLost: e.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
    case InjectedWindowEvent::FocusGained: e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
    case InjectedWindowEvent::Minimize: e.window.event = SDL_WINDOWEVENT_MINIMIZED; break;
    case InjectedWindowEvent::Restore: e.window.event = SDL_WINDOWEVENT_RESTORED; break;
    default: return false;
  }
  return Push(e);
}

bool PlatformInjectMouseMove(int x, int y) {
  const std::uint32_t id = PlatformMainWindowId();
  if (!id) return false;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = id;
  e.motion.x = x;
  e.motion.y = y;
  return Push(e);
}

// Stops at the first refused push, leaving earlier characters queued. An empty text queues nothing
// and returns true.
bool PlatformInjectText(const char* text) {
  const std::uint32_t id = FocusTarget();
  if (!id || !text) return false;
  // One event per character, as typing makes them.
  for (const char* p = text; *p; ++p) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    // The zeroed event already supplies the terminator after this character.
    e.text.text[0] = *p;
    if (!Push(e)) return false;
  }
  return true;
}

bool PlatformInjectKey(InjectedKey key) {
  const std::uint32_t id = FocusTarget();
  if (!id) return false;
  SDL_Keycode code = SDLK_UNKNOWN;
  switch (key) {
    case InjectedKey::Enter: code = SDLK_RETURN; break;
    case InjectedKey::Escape: code = SDLK_ESCAPE; break;
    case InjectedKey::Backspace: code = SDLK_BACKSPACE; break;
    case InjectedKey::Delete: code = SDLK_DELETE; break;
    case InjectedKey::Left: code = SDLK_LEFT; break;
    case InjectedKey::Right: code = SDLK_RIGHT; break;
    case InjectedKey::Home: code = SDLK_HOME; break;
    case InjectedKey::End: code = SDLK_END; break;
  }
  SDL_Event e{};
  // Only the press is queued; no key release follows.
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = code;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(code);
  return Push(e);
}
