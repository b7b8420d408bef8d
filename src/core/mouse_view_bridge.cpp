/*
 * Stores the pointer view and computes which part of an area shows the 16:9 picture.
 */
#include "core/mouse_view_bridge.h"

namespace {
PointerView g_view;
}

const PointerView& GetPointerView() { return g_view; }
void SetPointerView(const PointerView& view) { g_view = view; }

FitRect ComputeFitRect(float width, float height) {
  FitRect r{0.0f, 1.0f, 0.0f, 1.0f};
  if (width <= 0.0f || height <= 0.0f) return r;
  const float aspect = width / height;
  // Within about 0.05 of 16:9 the whole area is used. For 800x600, d is 0.375, giving 0.125 to
  // 0.875 vertically.
  if (aspect < 1.7277778f) {
    const float d = (width / 16.0f * 9.0f) / height * 0.5f;
    r.top = 0.5f - d;
    r.bottom = 0.5f + d;
  } else if (aspect > 1.8277777f) {
    const float d = (height / 9.0f * 16.0f) / width * 0.5f;
    r.left = 0.5f - d;
    r.right = 0.5f + d;
  }
  return r;
}
