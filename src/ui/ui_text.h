#pragma once
// The text front end of the UI and adventure screens: a Shift-JIS text drawn
// with the bitmap font chosen by the last BeginFontText.
#include <cstdint>

// Draws `text` at the virtual-screen point (x, y) with the alignment `flags`
// of the bitmap text (bits 0-1 horizontal, 2-3 vertical, bit 31 no shadow);
// glyphs are 0.4 x scale_x of the font's cell wide and 0.5 x scale_y high. A
// spacing of -64 keeps the current value; both spacings in force before the
// call are back in force after it. Nothing happens for a null text.
void DrawUiText(const char* text, float x, float y, float r, float g, float b, float a, float scale_x, float scale_y,
                std::uint32_t flags, float depth, float letter_spacing, float line_spacing);
