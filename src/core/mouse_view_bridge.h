#pragma once
// Temporary: what the pointer mapping needs to know of the window and the
// rendering device (the fit flag, client size, screen type, display mode and
// back-buffer size) and the picture's fit rule. The window and device code own
// these; until they land the values live here, and this file goes when the
// mapping can read them from their owners.

struct PointerView {
  bool fit = false;  // bars may be needed (full screen / borderless, not 16:9)
  int clientWidth = 960;
  int clientHeight = 544;
  int screenType = 0;  // 0 window, 1 exclusive full screen, 2 borderless
  int displayModeWidth = 960;
  int displayModeHeight = 544;
  int backBufferWidth = 960;
  int backBufferHeight = 544;
};

const PointerView& GetPointerView();
void SetPointerView(const PointerView& view);

// The fit rule: the part {left, right, top, bottom} (normalised) of an area
// of width x height that shows the 16:9 picture.
struct FitRect {
  float left, right, top, bottom;
};
FitRect ComputeFitRect(float width, float height);
