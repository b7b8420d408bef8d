/*
 * Turns a layout part's world matrix into screen text, projecting its translation row for the
 * place and using the lengths of its first two rows as the scale.
 */
#include "storymenu/setup_text.h"

#include <algorithm>
#include <cmath>

#include "ui/layout_widget.h"
#include "ui/ui_camera.h"
#include "ui/ui_text.h"
#include "ui/ui_text_utils.h"

namespace {

// An axis row's length is its scale, whatever the rotation.
float RowLength(const Vec4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

}  // namespace

bool DrawJointText(const C2DModelkeeper& widget, const char* joint, const char* text, const Mat44& view,
                   const Mat44& proj, float capX, float capY, float fitWidth, std::uint32_t align) {
  if (!text) return false;
  const int part = widget.FindPartByName(0, joint);
  if (part < 0) return false;
  Mat44 m;
  widget.GetPartWorldMatrix(m, part);
  Vec4 at;
  if (!ProjectToScreen(at, m.r[3], view, proj)) return false;
  float sx = std::min(RowLength(m.r[0]), capX);
  const float sy = std::min(RowLength(m.r[1]), capY);
  // The fit is measured at the capped scale, so the cap comes first.
  if (fitWidth > 0.0f) sx *= FitTextScale(text, sx, fitWidth);
  DrawUiText(text, at.x, at.y, 1.0f, 1.0f, 1.0f, 1.0f, sx, sy, align, 0.0f, -64.0f, -64.0f);
  return true;
}
