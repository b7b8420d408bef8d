#pragma once
// The text front end of the UI and adventure screens: a Shift-JIS text drawn
// with the bitmap font chosen by the last BeginFontText.
//
// Message texts (the adventure window's lines and the back-log's rows) add to
// plain text: 0x0A ends a line, 0x07 "c" rrggbbaa (hexadecimal) switches the
// colour, 0x07 "r" returns to the message's own colour, and the other control
// bytes 0x01-0x1F are not shown. Lines end only at 0x0A: nothing wraps. The
// walkers below stop at the terminating zero: a text that ends inside an
// escape or right after a lead byte reads nothing past its end.
#include <cstddef>
#include <cstdint>

// Draws `text` at the virtual-screen point (x, y) with the alignment `flags`
// of the bitmap text (bits 0-1 horizontal, 2-3 vertical, bit 31 no shadow);
// glyphs are 0.4 x scale_x of the font's cell wide and 0.5 x scale_y high. A
// spacing of -64 keeps the current value; both spacings in force before the
// call are back in force after it. Nothing happens for a null text.
void DrawUiText(const char* text, float x, float y, float r, float g, float b, float a, float scale_x, float scale_y,
                std::uint32_t flags, float depth, float letter_spacing, float line_spacing);
// The same with the depth of the previous text draw and the spacings in force.
void DrawUiTextNoDepth(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                       float scale_y, std::uint32_t flags);
// Width of the text's first line as DrawUiText lays it out at `scale`.
float MeasureTextWidth(const char* text, float scale);

// Byte that starts an escape of a message text.
inline constexpr char kMessageEscape = 0x07;
// Longest message text in bytes, without its terminator.
inline constexpr int kMessageTextMax = 300;

// Visible characters of a message text (single- and double-byte ones; line
// breaks, escapes and other control bytes are not counted). 0 for null.
int CountMessageChars(const char* text);
// Copies `src` into `dst` (room for `dst_size` bytes with the terminator)
// until src ends or `count` visible characters are copied, after passing over
// the first `skip` of them; line breaks, escapes with their payload and
// control bytes after the skipped part go along uncounted. Stops early, on a
// character or escape boundary, when the next one would not fit. Always
// terminates dst (when dst_size > 0); answers the visible characters copied.
int CopyMessageChars(char* dst, std::size_t dst_size, const char* src, int count, int skip);
// Draws a message text from (x, y), line by line, one segment per run of one
// colour: each segment is drawn top-left with DrawUiText and, after an
// escape, the next one starts where the previous one's glyphs end (its width
// measured at scale_x, as drawn). Lines are (32 + line_spacing) x scale_y
// apart.
void DrawMessageText(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                     float scale_y, float depth, float letter_spacing, float line_spacing);
// The same in one colour (escapes are removed and change nothing), drawn with
// DrawUiTextNoDepth after setting the two spacings, which stay set.
void DrawMessageTextMono(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                         float scale_y, float letter_spacing, float line_spacing);
