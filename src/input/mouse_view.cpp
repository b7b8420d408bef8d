/*
 * Builds the pointer view anew on each request, joining the window state last handed down with
 * what the device reports at that moment. An override, while set, replaces all of it.
 */
#include "input/mouse_view.h"

#include <optional>

#include "system/chardware.h"
#include "system/csystem.h"
#include "system/window_view.h"

namespace {
std::optional<PointerView> g_override;
bool g_window_fit = false;
int g_window_width = 0;
int g_window_height = 0;
}  // namespace

void SetPointerWindowState(bool fit, int clientWidth, int clientHeight) {
  g_window_fit = fit;
  g_window_width = clientWidth;
  g_window_height = clientHeight;
}

PointerView CurrentPointerView() {
  // Returns before any device query, so an overridden view works without a device.
  if (g_override) return *g_override;
  PointerView view;
  view.fit = g_window_fit;
  view.clientWidth = g_window_width;
  view.clientHeight = g_window_height;
  view.exclusiveFullScreen = IsPresentFullScreen();
  DisplayModeRecord mode;
  ReadDisplayMode(&mode);
  view.displayModeWidth = mode.width;
  view.displayModeHeight = mode.height;
  view.backBufferWidth = GetScreenWidth();
  view.backBufferHeight = GetScreenHeight();
  return view;
}

// Keeps a copy, so the caller's view needn't outlive the call.
void OverridePointerView(const PointerView* view) {
  if (view)
    g_override = *view;
  else
    g_override.reset();
}
