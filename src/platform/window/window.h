#pragma once
// The program's one top-level window and its message pump, over SDL2.
//
// The game sees window messages of its own kinds, dispatched to one window
// procedure from PlatformPumpMessages on the first thread. Nothing here knows
// about game rules: style, size and position are decided by the caller.
#include <cstdint>

enum class WindowMessageKind : std::uint32_t {
  Create,         // the window was created
  Close,          // the user asked to close the window
  Destroy,        // the session is ending (logout, signal): the window will go
  Size,           // a = size code (kSizeMinimized when minimised), b = 0
  Activate,       // a = kActivateInactive / kActivateActive / kActivateClick
  KillFocus,      // keyboard focus left the window
  SetCursor,      // the pointer entered the client area
  NcMouseButton,  // a button on the frame outside the client area (a = 0..8: left,
                  // right, middle x down, up, double click)
  MouseMove,      // a = x, b = y in client coordinates (signed 16-bit)
};

constexpr std::int32_t kSizeRestored = 0;
constexpr std::int32_t kSizeMinimized = 1;
constexpr std::int32_t kActivateInactive = 0;
constexpr std::int32_t kActivateActive = 1;
constexpr std::int32_t kActivateClick = 2;

struct WindowMessage {
  WindowMessageKind kind;
  std::int32_t a;
  std::int32_t b;
};

using WindowProcFn = std::int32_t (*)(const WindowMessage& message);

// What every procedure ends with for messages it does not consume.
std::int32_t DefaultWindowProc(const WindowMessage& message);

enum class WindowStyle : int {
  Captioned,  // title bar, system menu, minimise box; not resizable
  Popup,      // no frame at all
};

// Everything that describes how the window should look now.
struct PlatformWindowLayout {
  const char* title = "";
  int x = 0, y = 0;           // top-left of the outer window
  int width = 0, height = 0;  // client size
  WindowStyle style = WindowStyle::Captioned;
  bool topmost = false;
  // Exclusive full screen at this display mode (the client size is the mode).
  bool exclusive_fullscreen = false;
  int refresh_rate = 0;
};

// Size of the frame that the window system adds around the client area of a
// captioned window: left, top, right, bottom. Zero until a window exists on a
// system that reports it.
struct FrameInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Starts and stops the video side of the platform. Safe to call repeatedly.
bool PlatformVideoInit();
void PlatformVideoShutdown();

// The desktop (primary display) size; 0 x 0 when unknown.
bool PlatformGetDesktopSize(int* width, int* height);
// Whether windows are shown on a desktop whose size bounds them: false for the
// headless drivers (offscreen, dummy), whose desktop size is made up.
bool PlatformDesktopBoundsWindows();
// The display modes of the primary display, in the system's order.
struct DisplayModeInfo {
  int width, height, refresh_rate;
};
int PlatformGetDisplayModeCount();
bool PlatformGetDisplayMode(int index, DisplayModeInfo* out);
bool PlatformGetDesktopMode(DisplayModeInfo* out);

FrameInsets PlatformGetFrameInsets(WindowStyle style);

// Creates the main window (hidden), sets the icon and the arrow cursor, sends
// Create to `proc`, then shows it. Returns false when no window can be made.
bool PlatformCreateMainWindow(const PlatformWindowLayout& layout, WindowProcFn proc);
// Restyles, resizes and moves the existing window, then shows it.
void PlatformApplyWindowLayout(const PlatformWindowLayout& layout);
// Shows the window without changing anything else.
void PlatformShowWindow();
bool PlatformHasMainWindow();
// Destroys the window (only at program end).
void PlatformDestroyMainWindow();
// Current client size of the window (0 x 0 without one).
void PlatformGetClientSize(int* width, int* height);
// Identifies the main window for event injection; 0 without one.
std::uint32_t PlatformMainWindowId();

// Queues the quit message with an exit code (any thread).
void PlatformPostQuitMessage(int exit_code);

// Message hook: sees every message before the window procedure does.
using WindowMessageHook = void (*)(const WindowMessage& message);

// Dispatches every waiting message to the window procedure (after the hook)
// until the queue is empty or the quit message is met. Returns true when the
// quit message was met (it is removed); its exit code goes to *exit_code.
bool PlatformPumpMessages(WindowMessageHook hook, int* exit_code);

// Turns one pending system event into messages for the main window; used by
// the modal dialog loop so that the main window keeps getting its messages.
void PlatformDispatchForeignEvent(const void* sdl_event, WindowMessageHook hook);

// Input recording: the tap sees every message that came from the window
// system, as it is dispatched (null: none). While muted, those messages are
// dropped instead (a replay dispatches the recorded ones itself); the quit
// message still ends the pump.
using WindowMessageTap = void (*)(const WindowMessage& message);
void PlatformSetMessageTap(WindowMessageTap tap);
void PlatformMuteSystemMessages(bool muted);
// Dispatches one message to the main window as the pump would (hook first).
void PlatformDispatchMessage(const WindowMessage& message, WindowMessageHook hook);

// The arrow cursor, visible.
void PlatformSetArrowCursor();

// Blocking message box with one OK button. Returns false when it could not
// be shown (it is then logged with its text).
enum class MessageBoxKind { Information, Error };
bool PlatformMessageBox(const char* text, const char* caption, MessageBoxKind kind, bool owned_by_window);
// Tests see every message box here instead of a window.
using MessageBoxHook = void (*)(const char* text, const char* caption, void* user);
void PlatformSetMessageBoxHook(MessageBoxHook hook, void* user);
