/*
 * Creates and places the main window and turns its messages into focus, mouse and quit actions. A
 * focus loss is counted down by FocusRecoveryStep before ApplyFocus passes it to input, movie and
 * callbacks. Mode changes are queued by RequestDisplayModeChange and carried out one state per
 * DisplayModeChangeStep call, which drops the focus and gives it back around the device reset.
 * CheckDisplayState queues such changes itself after a lost device, a render error or an error box
 * that needs a windowed screen. All of it shares the file's globals, without locks.
 */
#include "cwindow.h"

#include <cstdio>
#include <cstring>

#include "cmain.h"
#include "core/config.h"
#include "graphics/cvo3_ctrl.h"
#include "graphics/draw2d.h"
#include "system/chardware.h"
#include "system/csystem.h"
#include "input/input.h"
#include "base/log.h"
#include "input/mouse.h"
#include "input/mouse_view.h"
#include "core/region.h"
#include "core/task.h"
#include "gamedata/pad_layer.h"
#include "platform/online/online_service.h"
#include "portrait/portrait_system.h"
#include "movie/cmovie.h"
#include "net/achievement_table.h"

namespace {
// Whether the online service was started by the window creation (it is shut
// down once at program end, and a second window creation starts it no more).
bool g_online_started = false;

constexpr float kSixteenByNine = 0.5625f;  // height / width of a 16:9 desktop
constexpr int kMouseBlockFramesAfterRegain = 60;
constexpr int kErrorWindowWidth = 640;
constexpr int kErrorWindowHeight = 360;

// Window.
int g_desktop_width = 0;
int g_desktop_height = 0;
const char* g_title = "";
MouseMoveCallback g_mouse_move = nullptr;

// Focus.
std::uint8_t g_inactive = 0;
std::uint8_t g_inactive_previous = 0;
// Stays 0 unless a loss arrives while the application is active; a regain sets it back to 0 and so
// cancels the pending loss.
int g_loss_delay = 0;  // 0 none, 1 and 2 counting
FocusCallback g_focus_every = nullptr;
FocusCallback g_focus_change = nullptr;
unsigned char g_focus_user[16] = {};

// Display-mode change.
int g_change_state = 0;
bool g_change_queued = false;
DisplayModeRequest g_change_request{};
// Set when the mode change itself dropped the focus. A real loss message clears it, so the end of
// the change does not hand back focus the window no longer has.
std::uint8_t g_focus_dropped = 0;

CSystemErrorMessageBox g_error_box;

// Besides building the layout, this passes the fit flag and client size to the window view and the
// pointer code, so call it only for a layout about to be applied. The desktop size must have been
// read before, as the placement is centred on it.
PlatformWindowLayout LayoutFor(int width, int height, int type) {
  int dw = g_desktop_width, dh = g_desktop_height;
  const WindowPlacement p = ComputeWindowPlacement(dw, dh, width, height, type,
                                                   PlatformGetFrameInsets(WindowStyle::Captioned));
  SetWindowView(p.fit ? 1 : 0, width, height);
  SetPointerWindowState(p.fit, width, height);
  PlatformWindowLayout layout;
  layout.title = g_title;
  layout.x = p.x;
  layout.y = p.y;
  layout.width = width;
  layout.height = height;
  layout.style = p.style;
  layout.topmost = p.topmost;
  layout.exclusive_fullscreen = type == kScreenTypeFullScreen;
  layout.refresh_rate = type == kScreenTypeFullScreen ? GetProbedRefresh() : 0;
  return layout;
}

void ApplyFocus(std::uint8_t inactive) {
  // The old state is saved before it is overwritten, because the on-change callback below fires
  // only when the two differ; the other callback runs on every call.
  g_inactive_previous = g_inactive;
  g_inactive = inactive;
  SetMovieWindowActive(inactive ? 0 : 1);
  if (inactive) {
    SetInputSuspended(true);
    LogicalInputClear();
  } else {
    SetInputSuspended(false);
  }
  if (g_focus_every) g_focus_every(inactive, g_focus_user);
  if (g_focus_change && g_inactive_previous != inactive) g_focus_change(inactive, g_focus_user);
}

DisplayModeRequest CurrentModeRequest(std::int32_t device_lost) {
  DisplayModeRequest r{};
  ReadDisplayMode(&r);
  r.width = GetScreenWidth();
  r.height = GetScreenHeight();
  r.device_lost = device_lost;
  // The type comes from the last request, not from the mode just read, so a type chosen but still
  // queued survives when this request replaces the queued one.
  r.screen_type = GetLastRequestedScreenType();
  return r;
}

}  // namespace

// The window itself goes with the video system; what its creation started
// besides is the online service, shut down once at program end.
void CloseOnlineService() {
  if (!g_online_started) return;
  // The table read from the store goes with the service; a later start reads it again.
  AchievementTableReset();
  OnlineServiceShutdown();
  g_online_started = false;
}

void WindowDescInit(WindowDesc* desc) {
  desc->procedure = DefaultWindowProc;
  desc->width = 1280;
  desc->height = 720;
  desc->class_name = "AppName";
  desc->screen_type = 0;
  desc->icon_id = 0;
  desc->instance = nullptr;
}

WindowPlacement ComputeWindowPlacement(int desktop_width, int desktop_height, int client_width, int client_height,
                                       int screen_type, const FrameInsets& frame) {
  WindowPlacement p{};
  if (screen_type == kScreenTypeWindow) {
    p.style = WindowStyle::Captioned;
    p.fit = false;
    p.outer_width = client_width + frame.left + frame.right;
    p.outer_height = client_height + frame.top + frame.bottom;
  } else {
    // A popup has no frame, so the outer size equals the client size. A 1920x1080 desktop gives
    // exactly 0.5625 and no fit; 1920x1200 gives 0.625 and sets fit. A desktop width of 0 skips
    // the division and leaves fit false.
    p.style = WindowStyle::Popup;
    // Compared as floats on purpose: only an exact 16:9 desktop fills the
    // screen without bars.
    p.fit = desktop_width > 0 &&
            static_cast<float>(desktop_height) / static_cast<float>(desktop_width) != kSixteenByNine;
    p.outer_width = client_width;
    p.outer_height = client_height;
  }
  p.topmost = screen_type == kScreenTypeFullScreen || screen_type == kScreenTypeBorderless;
  // For example, a 1280 wide client with 8 pixel borders is 1296 outside, so on a 1920 desktop x
  // is (1920 - 1296) / 2 = 312.
  p.x = (desktop_width - p.outer_width) / 2;
  p.y = (desktop_height - p.outer_height) / 2;
  // A window larger than the desktop would start off screen: 1936 on 1920 gives -8, which becomes
  // 0.
  if (p.x < 0) p.x = 0;
  if (p.y < 0) p.y = 0;
  return p;
}

bool CreateMainWindow(void*, const WindowDesc& desc) {
  // The flag stays set even if a later step fails, so a retry does not start the service twice.
  if (!g_online_started) {
    if (!OnlineServiceInit()) return false;
    g_online_started = true;
  }
  if (!PlatformVideoInit()) return false;
  // Must come before LayoutFor, which centres on these values.
  PlatformGetDesktopSize(&g_desktop_width, &g_desktop_height);
  g_title = desc.class_name;
  const PlatformWindowLayout layout = LayoutFor(desc.width, desc.height, desc.screen_type);
  if (!PlatformCreateMainWindow(layout, desc.procedure)) {
    // Without a window the game could neither be seen nor closed.
    LOG_ERROR("window", "the main window could not be created");
    return false;
  }
  return true;
}

void ApplyWindowMode(int width, int height, int screen_type) {
  // A type outside 0 to 2 changes no layout and only shows the window.
  if (screen_type < kScreenTypeWindow || screen_type > kScreenTypeBorderless) {
    PlatformShowWindow();
    return;
  }
  PlatformApplyWindowLayout(LayoutFor(width, height, screen_type));
}

int GetDisplayWidth() { return g_desktop_width; }
int GetDisplayHeight() { return g_desktop_height; }

void SetMouseMoveCallback(MouseMoveCallback callback) { g_mouse_move = callback; }

std::int32_t WindowProc(const WindowMessage& m) {
  switch (m.kind) {
    case WindowMessageKind::Create: return 0;
    case WindowMessageKind::Close:
    case WindowMessageKind::Destroy:
      // The window stays; the main loop ends the program in order.
      RequestGameEnd(1);
      return 0;
    case WindowMessageKind::Size:
      if (m.a == kSizeMinimized) SetFocusState(1);
      break;
    case WindowMessageKind::Activate:
      if (m.a == kActivateInactive) {
        SetFocusState(1);
        // This loss came from the system, so a running mode change must not undo it.
        g_focus_dropped = 0;
      } else {
        SetFocusState(0);
      }
      MouseActivate(m.a);
      break;
    case WindowMessageKind::KillFocus:
      SetFocusState(1);
      g_focus_dropped = 0;
      break;
    case WindowMessageKind::SetCursor: return 0;
    case WindowMessageKind::NcMouseButton:
      if (m.a >= static_cast<int>(NonClientMouse::LeftDown) &&
          m.a <= static_cast<int>(NonClientMouse::MiddleDoubleClick))
        OnNonClientMouse(static_cast<NonClientMouse>(m.a));
      break;
    case WindowMessageKind::MouseMove:
      if (g_mouse_move) g_mouse_move(m.a, m.b);
      break;
  }
  return DefaultWindowProc(m);
}

void SetFocusState(std::uint8_t lost) {
  if (lost) {
    // Repeated loss messages, such as Activate followed by KillFocus, do not restart the count.
    if (g_loss_delay != 0) return;
    if (!g_inactive) {
      g_loss_delay = 1;
      return;
    }
    // Already inactive: no delay is needed, and applying again still runs the every-time callback.
    ApplyFocus(1);
    return;
  }
  // Mouse input is blocked only on a real return from inactive, not when a pending loss is
  // cancelled.
  if (g_inactive) SetMouseBlock(kMouseBlockFramesAfterRegain);
  g_loss_delay = 0;
  ApplyFocus(0);
}

// Call once per pass. The first call after a loss moves the count from 1 to 2, the second applies
// the loss and is the only one to return true.
bool FocusRecoveryStep() {
  if (g_loss_delay == 1) {
    g_loss_delay = 2;
  } else if (g_loss_delay == 2) {
    g_loss_delay = 0;
    ApplyFocus(1);
    return true;
  }
  return false;
}

std::uint8_t IsAppInactive() { return g_inactive; }

void SetFocusCallbacks(FocusCallback every_time, FocusCallback on_change, const void* user_data16) {
  g_focus_every = every_time;
  g_focus_change = on_change;
  if (user_data16)
    std::memcpy(g_focus_user, user_data16, sizeof g_focus_user);
  else
    std::memset(g_focus_user, 0, sizeof g_focus_user);
}

bool RequestDisplayModeChange(const DisplayModeRequest& request) {
  // Only a running change refuses; a queued one still has state 0 and is overwritten.
  if (g_change_state != 0) return false;
  g_change_request = request;
  // Full screen takes the probed mode and borderless the desktop size, whatever size the caller
  // gave. A windowed request keeps its own values.
  if (request.screen_type == kScreenTypeFullScreen) {
    g_change_request.width = GetProbedWidth();
    g_change_request.height = GetProbedHeight();
    g_change_request.refresh_rate = GetProbedRefresh();
  } else if (request.screen_type == kScreenTypeBorderless) {
    g_change_request.width = g_desktop_width;
    g_change_request.height = g_desktop_height;
    g_change_request.refresh_rate = 0;
  }
  g_change_queued = true;
  SetLastRequestedScreenType(request.screen_type);
  return true;
}

bool IsDisplayModeChanging() { return g_change_state != 0; }
int GetDisplayModeChangeState() { return g_change_state; }

std::int32_t CheckDisplayState(std::int32_t present_result) {
  // Checked first, so the results of presenting during a change do not queue another one.
  if (g_change_state != 0) return -1;
  if (present_result == -1) {
    RequestDisplayModeChange(CurrentModeRequest(1));
  } else if (IsRenderErrorSet(0)) {
    RequestDisplayModeChange(CurrentModeRequest(0));
    g_error_box.Raise(0);
  } else if (g_error_box.NeedsWindow()) {
    // The error box waits while presentation is full screen; this small windowed mode lets it move
    // on.
    DisplayModeRequest r{};
    r.width = kErrorWindowWidth;
    r.height = kErrorWindowHeight;
    r.screen_type = kScreenTypeWindow;
    RequestDisplayModeChange(r);
  }
  return 0;
}

// Each call handles one state, so a change takes at least four calls from queued to idle, and more
// while the device is not ready.
void DisplayModeChangeStep() {
  switch (g_change_state) {
    case 0:
      if (g_change_queued) {
        g_change_queued = false;
        // Drawing is switched off a step before the device is touched.
        SetFrameDrawEnabled(0);
        g_change_state = 1;
      }
      break;
    case 1:
      // Stays in this state, with drawing off, until the device can be reset.
      if (CanResetDevice(g_change_request)) {
        SetFocusState(1);
        g_focus_dropped = 1;
        g_change_state = 2;
      }
      break;
    case 2:
      // The order matters: device resources are released before the reset and restored after it,
      // and the window takes its new layout before the device is reset to match.
      GetVo3Ctrl()->ReleaseDeviceResources();
      PortraitShutdownWrap();
      RegionReset(1);
      ApplyWindowMode(g_change_request.width, g_change_request.height, g_change_request.screen_type);
      ResetRenderDevice(g_change_request);
      GetVo3Ctrl()->RestoreDeviceResources();
      PortraitSystemReinit();
      g_change_state = 3;
      break;
    case 3:
      SetFrameDrawEnabled(1);
      // Skipped when a system focus loss arrived during the change, so the application then stays
      // inactive.
      if (g_focus_dropped) {
        SetFocusState(0);
        g_focus_dropped = 0;
      }
      g_change_state = 0;
      break;
    default: g_change_state = 0; break;
  }
}

bool CSystemErrorMessageBox::Raise(int bit) {
  // Only bit 0 is recorded. Raising again while a box is pending adds the bit but does not restart
  // the sequence.
  error_bits_ |= (bit == 0) ? 1u : 0u;
  if (state_ == kIdle) state_ = kRaised;
  return true;
}

bool CSystemErrorMessageBox::NeedsWindow() const { return state_ == kWaitWindow && IsPresentFullScreen(); }

void CSystemErrorMessageBox::Step() {
  switch (state_) {
    case kRaised: state_ = kWaitWindow; break;
    case kWaitWindow:
      // Stays here until CheckDisplayState has brought the screen out of full screen, then shows
      // the box on the next step.
      if (!IsPresentFullScreen()) state_ = kShow;
      break;
    case kShow: {
      char text[1024] = {};
      if (error_bits_ & 1u)
        std::snprintf(text, sizeof text, "%s\n", "[D3DERR_OUTOFVIDEOMEMORY] happens and game play is difficult.");
      PlatformMessageBox(text, "GameError", MessageBoxKind::Error, false);
      // Cleared after the box returns, so the next Raise starts from idle with no old bits.
      error_bits_ = 0;
      state_ = kIdle;
      break;
    }
    default: break;
  }
}

CSystemErrorMessageBox& GetSystemErrorMessageBox() { return g_error_box; }

// The online service flag is left alone: the service outlives this reset, and only
// CloseOnlineService clears it.
void ResetWindowState() {
  g_desktop_width = g_desktop_height = 0;
  SetWindowView(0, 0, 0);
  SetPointerWindowState(false, 0, 0);
  g_title = "";
  g_mouse_move = nullptr;
  g_inactive = g_inactive_previous = 0;
  g_loss_delay = 0;
  g_focus_every = g_focus_change = nullptr;
  std::memset(g_focus_user, 0, sizeof g_focus_user);
  g_change_state = 0;
  g_change_queued = false;
  g_change_request = {};
  g_focus_dropped = 0;
  g_error_box.Reset();
}
