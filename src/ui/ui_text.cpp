#include "ui/ui_text.h"

#include "graphics/bitmap_text.h"

void DrawUiText(const char* text, float x, float y, float r, float g, float b, float a, float scale_x, float scale_y,
                std::uint32_t flags, float depth, float letter_spacing, float line_spacing) {
  if (!text) return;
  DrawBitmapText(text, flags, x, y, r, g, b, a, scale_x, scale_y, depth, letter_spacing, line_spacing);
}
