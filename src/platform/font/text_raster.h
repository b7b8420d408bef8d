#pragma once
// A TrueType/OpenType face rasterised with FreeType at a given cell height:
// lays out lines of code points, measures them and renders them as 8-bit
// coverage. Measuring and rendering share one layout, so a text always fills
// exactly the rectangle it measured.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace font {

// The face that stands for the system's Japanese UI face.
inline constexpr const char* kGothicFacePath = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

struct TextBitmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> coverage;  // width x height, rows from the top
};

class TextRaster {
 public:
  TextRaster();
  ~TextRaster();
  TextRaster(const TextRaster&) = delete;
  TextRaster& operator=(const TextRaster&) = delete;

  // `cell_height`: pixels from the top of the ascent to the bottom of the
  // descent (one line). Weight 600 and above is drawn bold; italic is slanted.
  bool Open(const char* path, int cell_height, int weight, bool italic);
  void Close();
  bool is_open() const;
  int cell_height() const { return cell_height_; }

  // Lines break at U+000A. Width: the widest line's advance sum; height: the
  // number of lines times the cell height. An empty text measures (0, 0).
  void Measure(const std::u32string& text, int* width, int* height);
  // The text's coverage in a bitmap of exactly the measured size.
  TextBitmap Render(const std::u32string& text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int cell_height_ = 0;
};

}  // namespace font
