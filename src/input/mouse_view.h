#pragma once
// What the pointer mapping needs of the window and the rendering device: the
// fit flag, the client size, whether the device runs in exclusive full screen
// with which display mode, and the back-buffer size.

struct PointerView {
  bool fit = false;  // bars may be needed (full screen / borderless, not 16:9)
  int clientWidth = 960;
  int clientHeight = 544;
  bool exclusiveFullScreen = false;
  int displayModeWidth = 960;
  int displayModeHeight = 544;
  int backBufferWidth = 960;
  int backBufferHeight = 544;
};

// The view as the window and the device report it now, or the override.
PointerView CurrentPointerView();
// The window code's share of the view (fit flag and client size), handed
// down whenever the window's layout changes; input sits below the window
// code and never asks it.
void SetPointerWindowState(bool fit, int clientWidth, int clientHeight);
// For harnesses and tests that run without a window or device: the view to
// use instead of theirs; null goes back to them.
void OverridePointerView(const PointerView* view);
