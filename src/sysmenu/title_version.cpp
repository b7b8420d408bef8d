#include "sysmenu/title_version.h"

#include <cstdio>

#include "ui/ui_text.h"
#include "graphics/bitmap_font.h"

void DrawTitleVersion() {
  char text[32];
  std::snprintf(text, sizeof text, "Ver. %d.%02d", kTitleVersionMajor, kTitleVersionMinor);
  BeginFontText(0);
  // Right end at x, centred on y, no shadow. Full size: the one font every
  // menu shares is sized for the help bar, and any smaller line is unreadable.
  DrawUiText(text, 958, 12, 1, 1, 1, 1, 1.0f, 1.0f, 0x80000009u, 0, -1.0f, kKeepSpacing);
}
