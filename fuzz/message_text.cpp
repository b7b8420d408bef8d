// Message texts from arbitrary bytes: counting, copying into a full-sized and
// a small buffer, and laying the text out in colour and in one colour on a
// small font whose draws go nowhere. Input: the text's bytes (a terminator is
// added; a zero inside ends the text early).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/log.h"
#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "graphics/ctexture.h"
#include "ui/ui_text.h"

namespace {

class NoSink final : public TextDrawSink {
 public:
  void DrawGlyphQuads(const DeviceTexture*, const Vertex36*, int n) override { glyphs += n; }
  void DrawIcon(const DeviceTexture*, const Vertex36*) override {}
  int glyphs = 0;
};

NoSink g_sink;
DeviceTexture g_page;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  // "A", "B", space, "<", a half-width katakana and two double-byte
  // characters; cell 40 x 40.
  static const std::uint8_t kList[] = {'A', 'B', ' ', '<', 0xB1, 0x82, 0xA0, 0x8A, 0xBF};
  static const std::uint8_t kWidths[] = {0, 40, 40, 36, 32, 20, 10, 8, 12, 16};
  InitBitmapFont();
  BuildGlyphMap(kList, sizeof kList, kWidths, sizeof kWidths, 0, 11);
  GetFontGlyphTextures().Allocate("pages", 1);
  GetFontGlyphTextures().SetEntrySource(&g_page, 0);
  SetTextDrawSink(&g_sink);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exactly sized copy: a read past the terminator is caught.
  std::vector<char> text(data, data + size);
  text.push_back(0);
  const int visible = CountMessageChars(text.data());
  char full[kMessageTextMax + 4];
  char small[7];
  const int copied = CopyMessageChars(full, sizeof full, text.data(), visible, 0);
  if (copied > visible) __builtin_trap();
  CopyMessageChars(small, sizeof small, text.data(), visible, size % 3);
  CopyMessageChars(full, sizeof full, text.data(), visible / 2, 0);
  DrawMessageText(text.data(), 10, 20, 1, 1, 1, 1, 0.5f, 0.5f, 0, -1, 0);
  DrawMessageTextMono(text.data(), 10, 20, 1, 1, 1, 1, 0.5f, 0.5f, -1, 0);
  MeasureTextWidth(full, 0.8f);
  return 0;
}
