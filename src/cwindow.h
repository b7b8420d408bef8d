#pragma once
// The main window's behaviour: its style and placement per screen type, its
// messages, the delayed focus loss, the display-mode change machine that
// rebuilds the device, and the "GameError" box. All first-thread code.
#include <cstdint>

#include "platform/window/window.h"
#include "system/chardware.h"
#include "system/window_view.h"  // GetScreenFitFlag, GetClientWidth, GetClientHeight

using DisplayModeRequest = DisplayModeRecord;

struct WindowDesc {
  WindowProcFn procedure;
  std::int32_t width;
  std::int32_t height;
  const char* class_name;  // also the title
  std::int32_t screen_type;
  std::int32_t icon_id;
  void* instance;
};
void WindowDescInit(WindowDesc* desc);
// Starts the online service first, once for the program.
bool CreateMainWindow(void* instance, const WindowDesc& desc);
// Shuts the online service down when the window creation started it.
void CloseOnlineService();

// Style, outer size and position of the window for a screen type: a window
// (type 0) is captioned; full screen (1) and borderless (2) are popups and set
// the fit flag when the desktop is not exactly 16:9. The window is centred on
// the desktop; a negative coordinate becomes 0.
struct WindowPlacement {
  WindowStyle style;
  bool topmost;
  bool fit;
  int x, y;  // outer top-left
  int outer_width, outer_height;
};
WindowPlacement ComputeWindowPlacement(int desktop_width, int desktop_height, int client_width, int client_height,
                                       int screen_type, const FrameInsets& frame);

void ApplyWindowMode(int width, int height, int screen_type);
int GetDisplayWidth();
int GetDisplayHeight();

std::int32_t WindowProc(const WindowMessage& message);
using MouseMoveCallback = void (*)(int x, int y);
void SetMouseMoveCallback(MouseMoveCallback callback);

// Focus: a loss takes effect two passes after its message, a regain at once.
void SetFocusState(std::uint8_t lost);
bool FocusRecoveryStep();
std::uint8_t IsAppInactive();
using FocusCallback = void (*)(std::uint8_t inactive, void* user_data);
void SetFocusCallbacks(FocusCallback every_time, FocusCallback on_change, const void* user_data16);

// Display-mode change machine: 0 idle, 1 wait for the device, 2 apply, 3 done.
// A request is refused while a change runs; one that is only queued is
// replaced by a later request, so the last choice made in a frame applies.
bool RequestDisplayModeChange(const DisplayModeRequest& request);
bool IsDisplayModeChanging();
int GetDisplayModeChangeState();
std::int32_t CheckDisplayState(std::int32_t present_result);
void DisplayModeChangeStep();

class CSystemErrorMessageBox {
 public:
  enum State : std::int32_t { kIdle = 0, kRaised = 1, kWaitWindow = 2, kShow = 3 };
  virtual ~CSystemErrorMessageBox() = default;
  bool Raise(int bit);
  bool NeedsWindow() const;
  void Step();
  std::int32_t GetState() const { return state_; }
  std::uint64_t GetErrorBits() const { return error_bits_; }
  void Reset() {
    state_ = kIdle;
    error_bits_ = 0;
  }

 private:
  std::int32_t state_ = kIdle;
  std::uint64_t error_bits_ = 0;
};
CSystemErrorMessageBox& GetSystemErrorMessageBox();

// Puts the window state, focus state, change machine and error box back to
// their start-of-program values.
void ResetWindowState();
