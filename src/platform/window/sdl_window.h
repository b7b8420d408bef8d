#pragma once
// Platform-internal: the SDL window behind the main window, for the other
// platform folders (the device creates its context on it). Null without one.
struct SDL_Window;
SDL_Window* PlatformGetSdlWindow();
// The user event type that carries the quit message.
unsigned PlatformQuitEventType();
