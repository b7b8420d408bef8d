// Laying out one adventure message per draw: 300 bytes on three lines with
// colour changes through DrawMessageText, against DrawUiText of the same
// text without its escapes, on a font whose glyph draws are only counted.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics/bitmap_font.h"
#include "graphics/bitmap_text.h"
#include "graphics/ctexture.h"
#include "ui/ui_text.h"

namespace {

class CountingSink final : public TextDrawSink {
 public:
  void DrawGlyphQuads(const DeviceTexture*, const Vertex36*, int n) override { vertices += n; }
  void DrawIcon(const DeviceTexture*, const Vertex36*) override {}
  long long vertices = 0;
};

// Letters, digits and space with advances 10-25; cell 40 x 40.
void BuildFont(DeviceTexture* page) {
  std::vector<std::uint8_t> list, widths = {0, 40, 40, 36, 32};
  for (int c = 0x20; c < 0x7F; ++c) {
    list.push_back(static_cast<std::uint8_t>(c));
    widths.push_back(static_cast<std::uint8_t>(10 + c % 16));
  }
  InitBitmapFont();
  BuildGlyphMap(list.data(), static_cast<std::int32_t>(list.size()), widths.data(),
                static_cast<std::int32_t>(widths.size()), 0, 11);
  ReleaseFontTextures();
  GetFontGlyphTextures().Allocate("pages", 1);
  GetFontGlyphTextures().SetEntrySource(page, 0);
}

// Three lines, 300 bytes with the escapes: six colour changes and resets.
std::string Message(bool escapes) {
  const std::string red = escapes ? std::string("\x07") + "cff4040ff" : "";
  const std::string blue = escapes ? std::string("\x07") + "c4080ffff" : "";
  const std::string reset = escapes ? std::string("\x07") + "r" : "";
  std::string line = "The harbour " + red + "wind" + reset + " turns " + blue + "cold" + reset + " tonight";
  std::string text = line + "\n" + line + "\n" + line;
  while (escapes && text.size() < 300) text += "x";
  return text;
}

template <bool kEscapes>
void BM_Message(benchmark::State& state) {
  DeviceTexture page;
  BuildFont(&page);
  CountingSink sink;
  SetTextDrawSink(&sink);
  std::string text = Message(true);
  if (!kEscapes) {
    // The same visible characters with the escapes taken out.
    char plain[kMessageTextMax + 4];
    std::string stripped;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\x07') {
        i += text[i + 1] == 'c' ? 9 : 1;
        continue;
      }
      stripped += text[i];
    }
    CopyMessageChars(plain, sizeof plain, stripped.c_str(), 1 << 20, 0);
    text = plain;
  }
  for (auto _ : state) {
    if (kEscapes)
      DrawMessageText(text.c_str(), 40, 300, 1, 1, 1, 1, 1, 1, 0, -1, 0);
    else
      DrawUiText(text.c_str(), 40, 300, 1, 1, 1, 1, 1, 1, kTextNoShadow, 0, -1, 0);
    benchmark::DoNotOptimize(sink.vertices);
  }
  state.counters["glyphs"] = static_cast<double>(sink.vertices) / 4.0 / static_cast<double>(state.iterations());
  SetTextDrawSink(nullptr);
  ReleaseFontTextures();
}

BENCHMARK_TEMPLATE(BM_Message, true)->Name("BM_DrawMessageText300Coloured")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Message, false)->Name("BM_DrawUiTextSamePlain")->Unit(benchmark::kMicrosecond);

}  // namespace
