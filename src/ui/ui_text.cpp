/*
 * Draws, measures, counts and copies message text that carries line breaks and colour codes.
 * ReadPiece splits the bytes into elements, and counting, copying and drawing all step through it,
 * so they agree on what one visible character is. WalkMessage gathers plain runs between codes and
 * hands each to DrawSegment, which copies it into a work buffer, draws it and returns its width to
 * move the pen. The bitmap font calls at the bottom do the drawing and never see a colour code
 * from a walked message.
 */
#include "ui/ui_text.h"

#include <cstring>

#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"

namespace {

enum class Piece { End, Visible, Control, LineBreak, Colour, Reset, BareEscape };

struct MessagePiece {
  Piece kind;
  int bytes;
};

constexpr int kColourDigits = 8;
constexpr std::size_t kSegmentBuffer = 256;

// Lead bytes are 7F to 9F and E0 upwards; A0 to DF are characters of one byte. The second byte is
// not examined beyond the terminator test, so a value such as 0x0A there belongs to the character
// and breaks no line.
bool IsMessageLeadByte(unsigned char c) { return (c >= 0x7F && c <= 0x9F) || c >= 0xE0; }

// The element that starts at p. Every byte it covers lies before the text's
// terminator: an escape cut short by the end of the text is read as the end.
MessagePiece ReadPiece(const unsigned char* p) {
  const unsigned char c = p[0];
  if (c == 0) return {Piece::End, 0};
  if (c == 0x0A) return {Piece::LineBreak, 1};
  if (c == static_cast<unsigned char>(kMessageEscape)) {
    if (p[1] == 0) return {Piece::End, 0};
    if (p[1] == 'r') return {Piece::Reset, 2};
    if (p[1] != 'c') return {Piece::BareEscape, 1};
    // Checks the digits in order and stops at the first zero, so nothing past the terminator is
    // read.
    for (int i = 0; i < kColourDigits; ++i)
      if (p[2 + i] == 0) return {Piece::End, 0};
    return {Piece::Colour, 2 + kColourDigits};
  }
  if (c < 0x20) return {Piece::Control, 1};
  // A lead byte right before the terminator stands alone: the font draws its
  // mark for a broken character.
  if (IsMessageLeadByte(c)) return {Piece::Visible, p[1] ? 2 : 1};
  return {Piece::Visible, 1};
}

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // A character that is no hex digit counts as 0, so "G8" reads as 8 / 255.
  return 0;
}

float HexByte(const unsigned char* p) { return static_cast<float>(HexDigit(p[0]) * 16 + HexDigit(p[1])) / 255.0f; }

const unsigned char* Bytes(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

// CopyMessageChars, also answering where in src the copy stopped.
int CopyChars(char* dst, std::size_t dst_size, const char* src, int count, int skip, const char** stop) {
  const unsigned char* p = Bytes(src);
  int copied = 0, skipped = 0;
  std::size_t used = 0;
  if (!p) p = Bytes("");
  if (dst && dst_size > 0) {
    for (MessagePiece e = ReadPiece(p); e.kind != Piece::End; e = ReadPiece(p)) {
      // Codes met while skipping are dropped with the characters. Those after the last skipped
      // character are copied.
      if (skipped < skip) {
        if (e.kind == Piece::Visible) ++skipped;
        p += e.bytes;
        continue;
      }
      // An element is copied whole or not at all, with one byte kept for the terminator. With
      // dst_size 4 and two-byte characters, the first needs 3 bytes and fits, the second would
      // need 5 and ends the copy. Codes that follow the last counted character stay uncopied.
      if (copied >= count || used + std::size_t(e.bytes) + 1 > dst_size) break;
      std::memcpy(dst + used, p, std::size_t(e.bytes));
      used += std::size_t(e.bytes);
      if (e.kind == Piece::Visible) ++copied;
      p += e.bytes;
    }
    dst[used] = 0;
  }
  // Without a usable dst nothing is walked, and the stop is the start of src.
  if (stop) *stop = reinterpret_cast<const char*>(p);
  return copied;
}

struct MessageDraw {
  float x, y;
  float base[4];
  float scale_x, scale_y;
  float depth, letter_spacing, line_spacing;
  bool mono;
};

// Draws the `count` visible characters from `start` at (x, y) and answers the
// pen's advance: the width of the drawn glyphs, measured at the scale they
// are drawn at, so that the next segment starts where this one ends. A
// segment longer than the work buffer is drawn in pieces, each where the
// pieces before it end.
float DrawSegment(const MessageDraw& d, const char* start, int count, float x, float y, const float colour[4]) {
  // Holds 255 bytes and the terminator, so a run of two-byte characters is drawn 127 at a time.
  char buffer[kSegmentBuffer];
  float advance = 0.0f;
  while (count > 0) {
    const char* next = start;
    const int n = CopyChars(buffer, sizeof buffer, start, count, 0, &next);
    // A pass that copied no visible character would leave count unchanged and loop for ever.
    if (n <= 0) break;
    if (d.mono)
      DrawUiTextNoDepth(buffer, x + advance, y, colour[0], colour[1], colour[2], colour[3], d.scale_x, d.scale_y,
                        kTextNoShadow);
    else
      DrawUiText(buffer, x + advance, y, colour[0], colour[1], colour[2], colour[3], d.scale_x, d.scale_y,
                 kTextNoShadow, d.depth, d.letter_spacing, d.line_spacing);
    advance += MeasureTextWidth(buffer, d.scale_x);
    count -= n;
    start = next;
  }
  return advance;
}

// Cuts the text at each line break and escape, because a run is drawn in one colour from one pen
// position. Control bytes stay inside the run without being counted.
void WalkMessage(const char* text, const MessageDraw& d) {
  // With line spacing 4 and scale 0.5 a line is (32 + 4) * 0.5 = 18 high, so the third line starts
  // 36 below y.
  const float line_height = (32.0f + d.line_spacing) * d.scale_y;
  float pen_x = d.x, pen_y = d.y;
  float colour[4] = {d.base[0], d.base[1], d.base[2], d.base[3]};
  const char* segment = text;
  int visible = 0, line = 0;
  const unsigned char* p = Bytes(text);
  for (;;) {
    const MessagePiece e = ReadPiece(p);
    switch (e.kind) {
      case Piece::End: DrawSegment(d, segment, visible, pen_x, pen_y, colour); return;
      case Piece::Visible: ++visible; break;
      case Piece::Control: break;
      case Piece::LineBreak:
        DrawSegment(d, segment, visible, pen_x, pen_y, colour);
        ++line;
        // The width returned for the run is not needed here, as the pen goes back to the left
        // edge. The colour carries over to the new line.
        pen_x = d.x;
        pen_y = d.y + static_cast<float>(line) * line_height;
        break;
      case Piece::Colour:
      case Piece::Reset:
      case Piece::BareEscape:
        pen_x += DrawSegment(d, segment, visible, pen_x, pen_y, colour);
        // The mono variant consumes colour codes but keeps the base colour.
        if (!d.mono && e.kind == Piece::Colour) {
          colour[0] = HexByte(p + 2);
          colour[1] = HexByte(p + 4);
          colour[2] = HexByte(p + 6);
          // The code's alpha scales the caller's, so a faded message stays faded: "80" is 128 /
          // 255, about 0.5, and a base alpha of 0.5 gives about 0.25.
          colour[3] = HexByte(p + 8) * d.base[3];
        } else if (!d.mono && e.kind == Piece::Reset) {
          std::memcpy(colour, d.base, sizeof colour);
        }
        break;
    }
    p += e.bytes;
    // The next run starts after the code just consumed. After a bare escape only that one byte is
    // passed over, and what follows is drawn as text.
    if (e.kind != Piece::Visible && e.kind != Piece::Control) {
      segment = reinterpret_cast<const char*>(p);
      visible = 0;
    }
  }
}

}  // namespace

void DrawUiText(const char* text, float x, float y, float r, float g, float b, float a, float scale_x, float scale_y,
                std::uint32_t flags, float depth, float letter_spacing, float line_spacing) {
  if (!text) return;
  DrawBitmapText(text, flags, x, y, r, g, b, a, scale_x, scale_y, depth, letter_spacing, line_spacing);
}

void DrawUiTextNoDepth(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                       float scale_y, std::uint32_t flags) {
  if (!text) return;
  DrawBitmapText(text, flags, x, y, r, g, b, a, scale_x, scale_y, GetTextSettings().depth, kKeepSpacing, kKeepSpacing);
}

float MeasureTextWidth(const char* text, float scale) {
  float width = 0.0f, height = 0.0f;
  return MeasureText(text, &width, 1, scale, &height, 1.0f) > 0 ? width : 0.0f;
}

int CountMessageChars(const char* text) {
  if (!text) return 0;
  int n = 0;
  const unsigned char* p = Bytes(text);
  for (MessagePiece e = ReadPiece(p); e.kind != Piece::End; e = ReadPiece(p)) {
    if (e.kind == Piece::Visible) ++n;
    p += e.bytes;
  }
  return n;
}

int CopyMessageChars(char* dst, std::size_t dst_size, const char* src, int count, int skip) {
  return CopyChars(dst, dst_size, src, count, skip, nullptr);
}

void DrawMessageText(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                     float scale_y, float depth, float letter_spacing, float line_spacing) {
  if (!text) return;
  WalkMessage(text, {x, y, {r, g, b, a}, scale_x, scale_y, depth, letter_spacing, line_spacing, false});
}

void DrawMessageTextMono(const char* text, float x, float y, float r, float g, float b, float a, float scale_x,
                         float scale_y, float letter_spacing, float line_spacing) {
  if (!text) return;
  // Set before the walk, because DrawUiTextNoDepth passes kKeepSpacing and so hands over no
  // spacing of its own.
  SetTextDrawParams(letter_spacing, line_spacing);
  WalkMessage(text, {x, y, {r, g, b, a}, scale_x, scale_y, 0.0f, letter_spacing, line_spacing, true});
}
