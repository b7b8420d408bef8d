#include "platform/window/window.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "platform/gfx/driver_modules.h"
#include "platform/window/sdl_window.h"

namespace {

SDL_Window* g_window = nullptr;
WindowProcFn g_proc = nullptr;
SDL_Cursor* g_arrow = nullptr;
Uint32 g_quit_event = 0;
bool g_video_started = false;
bool g_quit_pending = false;  // a quit met inside a modal loop, kept for the main pump
int g_quit_pending_code = 0;
MessageBoxHook g_box_hook = nullptr;
void* g_box_user = nullptr;

WindowMessageTap g_tap = nullptr;
bool g_system_muted = false;

void Dispatch(const WindowMessage& m, WindowMessageHook hook) {
  if (hook) hook(m);
  if (g_proc)
    g_proc(m);
  else
    DefaultWindowProc(m);
}

// A message that came from the window system (not one the program sends itself).
void DispatchFromSystem(const WindowMessage& m, WindowMessageHook hook) {
  if (g_system_muted) return;
  if (g_tap) g_tap(m);
  Dispatch(m, hook);
}

// A lost display connection cannot be survived: every later call on it fails.
// The library's own answer is exit(), which destroys the program's static
// objects while the frame, load and worker threads still use them. Ending
// without that destruction is the sound way out; files are written only by
// steps that complete, so nothing half-written is left behind.
int OnDisplayConnectionLost(Display*) {
  LOG_ERROR("window", "the connection to the display was lost; the program ends");
  std::_Exit(1);
}

// A protocol error (another client destroyed our window, say) must not end the
// program the library's way either: its handler calls exit(), and the static
// objects then go while the worker threads still use them. The game is asked
// to end the way a close does; later errors of the same cause are only counted.
std::atomic<int> g_display_errors{0};

std::atomic<bool> g_video_ending{false};

int OnDisplayError(Display* display, XErrorEvent* event) {
  const int n = g_display_errors.fetch_add(1);
  if (g_video_ending.load()) {
    // The video side is closing anyway (the window may be gone already).
    if (n < 4) LOG_WARN("window", "display error %d while closing the display; ignored", event->error_code);
    return 0;
  }
  if (n < 4) {
    char text[160] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    LOG_ERROR("window", "display error: %s (request %d.%d, resource 0x%lx)%s", text, event->request_code,
              event->minor_code, event->resourceid, n == 0 ? "; the game ends" : "");
  }
  if (n == 0) {
    SDL_Event e{};
    e.type = g_quit_event;
    e.user.code = 0;
    if (g_quit_event == 0 || g_quit_event == static_cast<Uint32>(-1) || SDL_PushEvent(&e) != 1) {
      LOG_ERROR("window", "the end of the game could not be requested; the program ends");
      std::_Exit(1);
    }
  }
  return 0;
}

void WatchDisplayConnection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) {
    XSetIOErrorHandler(OnDisplayConnectionLost);
    XSetErrorHandler(OnDisplayError);
  }
}

// The offscreen and dummy drivers are what SDL falls back to when no display
// can be reached; unless someone chose one (tests, a headless run), the game
// would run on with no window at all.
bool HeadlessDriverUnasked(const char* driver) {
  if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  if (!asked) asked = std::getenv("SDL_VIDEODRIVER");
  return !asked || std::strstr(asked, driver) == nullptr;
}

std::int32_t Signed16(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// Translates one SDL event into the messages a window of ours would get.
void Translate(const SDL_Event& e, WindowMessageHook hook) {
  if (!g_window) return;
  const Uint32 id = SDL_GetWindowID(g_window);
  switch (e.type) {
    case SDL_QUIT:
      // Signals and session end reach us as SDL_QUIT: the window is going away.
      DispatchFromSystem({WindowMessageKind::Destroy, 0, 0}, hook);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != id) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: DispatchFromSystem({WindowMessageKind::Close, 0, 0}, hook); break;
        case SDL_WINDOWEVENT_MINIMIZED: DispatchFromSystem({WindowMessageKind::Size, kSizeMinimized, 0}, hook); break;
        case SDL_WINDOWEVENT_RESTORED: DispatchFromSystem({WindowMessageKind::Size, kSizeRestored, 0}, hook); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          DispatchFromSystem({WindowMessageKind::Activate, kActivateActive, 0}, hook);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          DispatchFromSystem({WindowMessageKind::Activate, kActivateInactive, 0}, hook);
          DispatchFromSystem({WindowMessageKind::KillFocus, 0, 0}, hook);
          break;
        case SDL_WINDOWEVENT_ENTER: DispatchFromSystem({WindowMessageKind::SetCursor, 0, 0}, hook); break;
        default: break;
      }
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.windowID != id) break;
      DispatchFromSystem({WindowMessageKind::MouseMove, Signed16(e.motion.x), Signed16(e.motion.y)}, hook);
      break;
    default: break;
  }
}

// A small generated icon: the window system shows it in task bars.
void SetIcon(SDL_Window* w) {
  constexpr int kSize = 32;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return;
  auto* px = static_cast<Uint32*>(s->pixels);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool edge = x < 2 || y < 2 || x >= kSize - 2 || y >= kSize - 2;
      const bool diag = (x - y) * (x - y) < 9 || (x + y - kSize) * (x + y - kSize) < 9;
      const Uint8 r = edge ? 255 : diag ? 250 : 40, g = edge ? 255 : diag ? 120 : 40, b = edge ? 255 : diag ? 180 : 90;
      px[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, r, g, b, 255);
    }
  SDL_SetWindowIcon(w, s);
  SDL_FreeSurface(s);
}

void ApplyStyle(const PlatformWindowLayout& layout) {
  if (layout.exclusive_fullscreen) {
    SDL_DisplayMode mode{};
    mode.w = layout.width;
    mode.h = layout.height;
    mode.refresh_rate = layout.refresh_rate;
    SDL_DisplayMode closest{};
    if (SDL_GetClosestDisplayMode(0, &mode, &closest)) mode = closest;
    if (SDL_SetWindowDisplayMode(g_window, &mode) != 0)
      LOG_WARN("window", "display mode %dx%d@%d refused: %s", layout.width, layout.height, layout.refresh_rate,
               SDL_GetError());
    SDL_SetWindowBordered(g_window, SDL_FALSE);
    SDL_SetWindowSize(g_window, layout.width, layout.height);
    if (SDL_SetWindowFullscreen(g_window, SDL_WINDOW_FULLSCREEN) != 0)
      LOG_WARN("window", "exclusive full screen refused: %s", SDL_GetError());
  } else {
    if (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) SDL_SetWindowFullscreen(g_window, 0);
    SDL_SetWindowBordered(g_window, layout.style == WindowStyle::Captioned ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowSize(g_window, layout.width, layout.height);
    // SDL places the client area, while the window rules place the outer frame.
    const FrameInsets in = PlatformGetFrameInsets(layout.style);
    SDL_SetWindowPosition(g_window, layout.x + in.left, layout.y + in.top);
  }
  SDL_SetWindowAlwaysOnTop(g_window, layout.topmost ? SDL_TRUE : SDL_FALSE);
}

}  // namespace

std::int32_t DefaultWindowProc(const WindowMessage&) { return 0; }

bool PlatformVideoInit() {
  if (g_video_started) return true;
  // Window surfaces (dialogs) are plain memory; no hidden renderer behind them.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Installed before SDL's own as well: SDL puts back the handler it found when
  // it closes the display, and errors about a window someone else destroyed
  // still arrive then.
  g_video_ending.store(false);
  XSetErrorHandler(OnDisplayError);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    LOG_ERROR("window", "video start failed: %s", SDL_GetError());
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  LOG_INFO("window", "video driver: %s", driver ? driver : "(none)");
  if (HeadlessDriverUnasked(driver)) {
    const char* display = std::getenv("DISPLAY");
    LOG_ERROR("window", "no display could be reached (DISPLAY=%s); the %s driver was not asked for, so the game ends",
              display ? display : "(unset)", driver);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  g_quit_event = SDL_RegisterEvents(1);
  g_display_errors.store(0);
  WatchDisplayConnection();
  g_video_started = true;
  return true;
}

void PlatformVideoShutdown() {
  if (!g_video_started) return;
  g_video_ending.store(true);
  PlatformDestroyMainWindow();
  g_quit_pending = false;
  if (g_arrow) SDL_FreeCursor(g_arrow);
  g_arrow = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  g_video_started = false;
}

bool PlatformGetDesktopSize(int* width, int* height) {
  DisplayModeInfo m{};
  const bool ok = PlatformGetDesktopMode(&m);
  if (width) *width = ok ? m.width : 0;
  if (height) *height = ok ? m.height : 0;
  return ok;
}

bool PlatformDesktopBoundsWindows() {
  if (!g_video_started) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool PlatformGetDesktopMode(DisplayModeInfo* out) {
  SDL_DisplayMode mode{};
  if (!g_video_started || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *out = {mode.w, mode.h, mode.refresh_rate};
  return true;
}

int PlatformGetDisplayModeCount() {
  if (!g_video_started) return 0;
  const int n = SDL_GetNumDisplayModes(0);
  return n < 0 ? 0 : n;
}

bool PlatformGetDisplayMode(int index, DisplayModeInfo* out) {
  SDL_DisplayMode mode{};
  if (!g_video_started || SDL_GetDisplayMode(0, index, &mode) != 0) return false;
  *out = {mode.w, mode.h, mode.refresh_rate};
  return true;
}

FrameInsets PlatformGetFrameInsets(WindowStyle style) {
  FrameInsets in{};
  if (style != WindowStyle::Captioned || !g_window) return in;
  // Only known once the window system has framed a window; 0 before that.
  if (SDL_GetWindowBordersSize(g_window, &in.top, &in.left, &in.bottom, &in.right) != 0) in = {};
  return in;
}

bool PlatformCreateMainWindow(const PlatformWindowLayout& layout, WindowProcFn proc) {
  if (!PlatformVideoInit()) return false;
  if (g_window) return true;
  // The device draws with OpenGL 3.3 core on this window when it can.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (layout.style == WindowStyle::Popup) flags |= SDL_WINDOW_BORDERLESS;
  g_window = SDL_CreateWindow(layout.title, layout.x, layout.y, layout.width, layout.height, flags | SDL_WINDOW_OPENGL);
  if (g_window) {
    KeepGraphicsDriversLoaded();
  } else {
    LOG_INFO("window", "no OpenGL window (%s); plain window instead", SDL_GetError());
    g_window = SDL_CreateWindow(layout.title, layout.x, layout.y, layout.width, layout.height, flags);
  }
  if (!g_window) {
    LOG_ERROR("window", "window creation failed: %s", SDL_GetError());
    return false;
  }
  g_proc = proc;
  SetIcon(g_window);
  Dispatch({WindowMessageKind::Create, 0, 0}, nullptr);
  ApplyStyle(layout);
  SDL_ShowWindow(g_window);
  PlatformSetArrowCursor();
  SDL_ShowCursor(SDL_ENABLE);
  return true;
}

void PlatformApplyWindowLayout(const PlatformWindowLayout& layout) {
  if (!g_window) return;
  ApplyStyle(layout);
  PlatformShowWindow();
}

void PlatformShowWindow() {
  if (g_window) SDL_ShowWindow(g_window);
}

bool PlatformHasMainWindow() { return g_window != nullptr; }

void PlatformDestroyMainWindow() {
  if (g_window) SDL_DestroyWindow(g_window);
  g_window = nullptr;
  g_proc = nullptr;
}

void PlatformGetClientSize(int* width, int* height) {
  int w = 0, h = 0;
  if (g_window) SDL_GetWindowSize(g_window, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

std::uint32_t PlatformMainWindowId() { return g_window ? SDL_GetWindowID(g_window) : 0; }

SDL_Window* PlatformGetSdlWindow() { return g_window; }
unsigned PlatformQuitEventType() { return g_quit_event; }

void PlatformPostQuitMessage(int exit_code) {
  if (!g_video_started || g_quit_event == 0 || g_quit_event == static_cast<Uint32>(-1)) {
    LOG_ERROR("window", "quit message (code %d) posted without a message queue", exit_code);
    return;
  }
  SDL_Event e{};
  e.type = g_quit_event;
  e.user.code = exit_code;
  if (SDL_PushEvent(&e) != 1) LOG_ERROR("window", "quit message lost: %s", SDL_GetError());
}

bool PlatformPumpMessages(WindowMessageHook hook, int* exit_code) {
  if (!g_video_started) return false;
  if (g_quit_pending) {
    g_quit_pending = false;
    if (exit_code) *exit_code = g_quit_pending_code;
    return true;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (g_quit_event != 0 && e.type == g_quit_event) {
      if (exit_code) *exit_code = e.user.code;
      return true;
    }
    Translate(e, hook);
  }
  return false;
}

void PlatformDispatchForeignEvent(const void* sdl_event, WindowMessageHook hook) {
  const auto& e = *static_cast<const SDL_Event*>(sdl_event);
  if (g_quit_event != 0 && e.type == g_quit_event) {
    // The modal loop cannot end the program; keep the quit for the main pump.
    g_quit_pending = true;
    g_quit_pending_code = e.user.code;
    return;
  }
  Translate(e, hook);
}

void PlatformSetMessageTap(WindowMessageTap tap) { g_tap = tap; }
void PlatformMuteSystemMessages(bool muted) { g_system_muted = muted; }
void PlatformDispatchMessage(const WindowMessage& message, WindowMessageHook hook) { Dispatch(message, hook); }

void PlatformSetArrowCursor() {
  if (!g_video_started) return;
  if (!g_arrow) g_arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (g_arrow && SDL_GetCursor() != g_arrow) SDL_SetCursor(g_arrow);
}

bool PlatformMessageBox(const char* text, const char* caption, MessageBoxKind kind, bool owned_by_window) {
  if (g_box_hook) {
    g_box_hook(text, caption, g_box_user);
    return true;
  }
  const Uint32 flags = kind == MessageBoxKind::Error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (SDL_ShowSimpleMessageBox(flags, caption, text, owned_by_window ? g_window : nullptr) != 0) {
    LOG_ERROR("window", "message box \"%s\" not shown (%s): %s", caption, SDL_GetError(), text);
    return false;
  }
  return true;
}

void PlatformSetMessageBoxHook(MessageBoxHook hook, void* user) {
  g_box_hook = hook;
  g_box_user = user;
}
