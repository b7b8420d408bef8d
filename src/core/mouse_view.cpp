/*
 * Gathers the window, display-mode and back-buffer values for pointer mapping afresh on each call,
 * unless an override is set, which then replaces them all.
 */
#include "core/mouse_view.h"

#include <optional>

#include "system/chardware.h"
#include "system/csystem.h"
#include "system/window_view.h"

namespace {
std::optional<PointerView> g_override;
}

PointerView CurrentPointerView() {
  if (g_override) return *g_override;
  PointerView view;
  view.fit = GetScreenFitFlag() != 0;
  view.clientWidth = GetClientWidth();
  view.clientHeight = GetClientHeight();
  view.exclusiveFullScreen = IsPresentFullScreen();
  DisplayModeRecord mode;
  ReadDisplayMode(&mode);
  view.displayModeWidth = mode.width;
  view.displayModeHeight = mode.height;
  view.backBufferWidth = GetScreenWidth();
  view.backBufferHeight = GetScreenHeight();
  return view;
}

// Keeps a copy, so the caller's view may go away; null returns to live values.
void OverridePointerView(const PointerView* view) {
  if (view) g_override = *view;
  else g_override.reset();
}
