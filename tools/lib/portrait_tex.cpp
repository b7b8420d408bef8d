// The demo portraits' "TEX" atlas: the picture areas that a face-rig source
// names ("atlas", "layer" statements) painted by their layer names, the eye
// openings of the face cut where its "eye" statements put the eyes, written
// as one TGA in a TEX block.
#include "lib/portrait_tex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "platform/image/image_file_writer.h"

namespace portrait_tools {

namespace {

// A colour with channels meant for 0 to 1; Canvas clamps them when it stores a pixel.
struct Rgba {
  float r, g, b, a;
};

// A layer's rectangle in atlas pixels, with y counted down from the top row.
struct Area {
  int x, y, w, h;
};

// Centre and radii of an eye opening in the face layer's own 0 to 1 coordinates, v up, not in
// atlas pixels.
struct Eye {
  float cx, cy, rx, ry;
};

// An RGBA picture of 8 bits a channel that starts fully transparent. Fill replaces pixels without
// blending and doesn't check the area against the canvas, so PaintPortraitAtlas must do that
// first.
class Canvas {
 public:
  Canvas(int w, int h) : w_(w), px_(static_cast<std::size_t>(w) * h * 4, 0) {}
  // Paints `paint` (picture coordinates u, v in 0..1, v up) over an area,
  // leaving a one-pixel clear border so that clamped lookups read nothing.
  template <typename Paint>
  void Fill(const Area& area, Paint paint) {
    for (int y = 1; y < area.h - 1; ++y)
      for (int x = 1; x < area.w - 1; ++x) {
        // Samples at pixel centres. In an area of 100 by 100, the first painted pixel (1, 1) has u
        // = 0.015 and v = 0.985.
        const float u = (x + 0.5f) / area.w, v = 1.0f - (y + 0.5f) / area.h;
        const Rgba c = paint(u, v);
        std::uint8_t* p = &px_[(static_cast<std::size_t>(area.y + y) * w_ + area.x + x) * 4];
        const float cs[4] = {c.r, c.g, c.b, c.a};
        // Adding 0.5 rounds to the nearest step, so 0.5 is stored as 128.
        for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(std::clamp(cs[k], 0.0f, 1.0f) * 255.0f + 0.5f);
      }
  }
  const std::uint8_t* data() const { return px_.data(); }

 private:
  int w_;
  std::vector<std::uint8_t> px_;
};

// 1 inside the ellipse, 0 outside, with a soft edge of `soft` (in radii).
float Ellipse(float u, float v, float cx, float cy, float rx, float ry, float soft = 0.06f) {
  // d is 0 at the centre and 1 on the rim, where the result is 0.5. With soft = 0.06 it is 1 up to
  // d = 0.97 and 0 from d = 1.03.
  const float d = std::sqrt((u - cx) * (u - cx) / (rx * rx) + (v - cy) * (v - cy) / (ry * ry));
  return std::clamp((1.0f - d) / soft + 0.5f, 0.0f, 1.0f);
}

constexpr Rgba kSkin{0.98f, 0.84f, 0.72f, 1};
constexpr Rgba kHair{0.32f, 0.18f, 0.10f, 1};

// t = 0 gives a and t = 1 gives b, alpha included.
Rgba Mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
Rgba WithAlpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }

// Picks the painting by layer name; a name that matches none gets the grey at the end. Only "face"
// uses the eyes.
void Paint(Canvas& canvas, const std::string& name, const Area& area, const std::vector<Eye>& eyes) {
  if (name == "face") {
    canvas.Fill(area, [&](float u, float v) {
      float a = std::max(Ellipse(u, v, 0.5f, 0.5f, 0.27f, 0.36f), 0.0f);
      if (u > 0.42f && u < 0.58f && v < 0.2f) a = 1.0f;  // the neck
      // The openings are multiplied in last, so the neck's full alpha can't close them again. They
      // are 8% wider and 15% taller than the eyes given.
      for (const Eye& e : eyes) a *= 1.0f - Ellipse(u, v, e.cx, e.cy, e.rx * 1.08f, e.ry * 1.15f, 0.2f);
      Rgba c = kSkin;
      // Each tint is laid over the one before. A softness of 1 makes a patch strongest in its
      // middle and fades it out at one and a half radii.
      c = Mix(c, Rgba{0.95f, 0.62f, 0.58f, 1}, 0.5f * Ellipse(u, v, 0.66f, 0.40f, 0.05f, 0.03f, 1.0f));
      c = Mix(c, Rgba{0.95f, 0.62f, 0.58f, 1}, 0.5f * Ellipse(u, v, 0.34f, 0.40f, 0.05f, 0.03f, 1.0f));
      c = Mix(c, Rgba{0.80f, 0.60f, 0.50f, 1}, 0.6f * Ellipse(u, v, 0.5f, 0.40f, 0.012f, 0.035f, 0.5f));
      c = Mix(c, Rgba{0.75f, 0.35f, 0.35f, 1}, Ellipse(u, v, 0.5f, 0.305f, 0.06f, 0.012f, 0.4f));
      return WithAlpha(c, a);
    });
  } else if (name == "hair" || name == "hair_silver") {
    const Rgba dark = name == "hair" ? kHair : Rgba{0.62f, 0.64f, 0.70f, 1};
    const Rgba light = name == "hair" ? Rgba{0.45f, 0.28f, 0.16f, 1} : Rgba{0.85f, 0.86f, 0.90f, 1};
    canvas.Fill(area, [dark, light](float u, float v) {
      // The cap of hair ends hard at v = 0.6; the fringe and the side locks fill in below.
      float a = Ellipse(u, v, 0.5f, 0.62f, 0.32f, 0.30f) * (v > 0.6f ? 1.0f : 0.0f);
      // The fringe: strands over the forehead, one reaching across eye 1.
      if (v > 0.5f && v <= 0.6f) {
        // The sine makes about 14 strands across the area.
        const float strand = 0.5f + 0.5f * std::sin(u * 90.0f);
        // Strands reach down to 0.5 at most, near u = 0.4. Where the ellipse is 0, reach stays at
        // 0.6 and nothing is drawn in this band.
        const float reach = 0.6f - 0.1f * strand * Ellipse(u, v, 0.4f, 0.55f, 0.09f, 0.2f, 1.0f);
        a = v > reach && u > 0.22f && u < 0.78f ? 1.0f : 0.0f;
      }
      // The side locks replace the alpha found so far, and go up to 0.62 so that they overlap the
      // cap without a gap.
      if (v > 0.25f && v <= 0.62f && (u < 0.24f || u > 0.76f)) a = Ellipse(u, v, 0.5f, 0.5f, 0.34f, 0.45f);
      return WithAlpha(Mix(dark, light, 0.5f + 0.5f * std::sin(u * 60.0f)), a);
    });
  } else if (name == "lip_eyelash") {
    canvas.Fill(area, [](float u, float v) {
      return WithAlpha(Rgba{0.80f, 0.30f, 0.32f, 1}, Ellipse(u, v, 0.5f, 0.45f, 0.40f, 0.18f, 0.3f));
    });
  } else if (name == "shadow_eyelash") {
    // Alpha follows v, so the shadow is densest at the top and fades towards the bottom.
    canvas.Fill(area, [](float, float v) { return WithAlpha(Rgba{0.35f, 0.15f, 0.12f, 1}, v); });
  } else if (name == "lower_teeth" || name == "upper_teeth") {
    canvas.Fill(area, [](float u, float) {
      // The sine is zero at each sixth of the width, which puts darker lines between six teeth.
      const float gap = std::fabs(std::sin(u * 3.14159f * 6.0f)) < 0.1f ? 0.8f : 1.0f;
      return Rgba{gap, gap, gap * 0.97f, 1};
    });
  } else if (name == "reye_shadow" || name == "leye_shadow") {
    canvas.Fill(area, [](float u, float v) {
      // The white is shaded from above: the tint starts at about v = 0.29 and is full at v = 1.
      const float white = Ellipse(u, v, 0.5f, 0.5f, 0.46f, 0.46f, 0.1f);
      return WithAlpha(
          Mix(Rgba{0.97f, 0.97f, 0.98f, 1}, Rgba{0.7f, 0.7f, 0.78f, 1}, std::clamp(v * 1.4f - 0.4f, 0.0f, 1.0f)),
          white);
    });
  } else if (name == "reye" || name == "leye") {
    canvas.Fill(area, [](float u, float v) {
      const float iris = Ellipse(u, v, 0.5f, 0.5f, 0.45f, 0.45f, 0.1f);
      // A dark pupil of radius 0.2 sits in the brown iris of radius 0.45.
      const Rgba c = Mix(Rgba{0.40f, 0.22f, 0.10f, 1}, Rgba{0.05f, 0.03f, 0.02f, 1},
                         Ellipse(u, v, 0.5f, 0.5f, 0.2f, 0.2f, 0.2f));
      return WithAlpha(c, iris);
    });
  } else if (name == "reye_reflect" || name == "leye_reflect" || name == "eye_reflect") {
    canvas.Fill(area, [](float u, float v) {
      return WithAlpha(Rgba{1, 1, 1, 1}, Ellipse(u, v, 0.5f, 0.5f, 0.4f, 0.4f, 0.3f));
    });
  } else if (name == "reyebrow" || name == "leyebrow") {
    canvas.Fill(area, [](float u, float v) {
      // The brow's middle line rises from 0.62 towards 0.68 at u = 0.5; the stroke reaches 0.035
      // to either side.
      const float arc = 0.62f + 0.06f * std::sin(u * 3.14159f);
      const float a = std::fabs(v - arc) < 0.035f && u > 0.2f && u < 0.8f ? 1.0f : 0.0f;
      return WithAlpha(Rgba{0.25f, 0.14f, 0.08f, 1}, a);
    });
  } else if (name == "blush") {
    // Two rosy patches, one under each eye.
    canvas.Fill(area, [](float u, float v) {
      // The larger value is taken, so the soft edges don't add up where the patches meet.
      const float a = std::max(Ellipse(u, v, 0.25f, 0.5f, 0.2f, 0.25f, 0.6f),
                               Ellipse(u, v, 0.75f, 0.5f, 0.2f, 0.25f, 0.6f));
      return WithAlpha(Rgba{0.95f, 0.45f, 0.50f, 1}, 0.7f * a);
    });
  } else if (name == "ribbon") {
    canvas.Fill(area, [](float u, float v) {
      // The two lobes overlap between u = 0.45 and 0.55, which joins them into one bow under the
      // darker knot.
      const float bow = std::max(Ellipse(u, v, 0.3f, 0.5f, 0.25f, 0.3f), Ellipse(u, v, 0.7f, 0.5f, 0.25f, 0.3f));
      const Rgba c = Mix(Rgba{0.85f, 0.1f, 0.2f, 1}, Rgba{0.6f, 0.05f, 0.1f, 1},
                         Ellipse(u, v, 0.5f, 0.5f, 0.1f, 0.15f, 0.2f));
      return WithAlpha(c, bow);
    });
  } else {
    // Pieces this portrait does not show: a plain grey.
    canvas.Fill(area, [](float, float) { return Rgba{0.5f, 0.5f, 0.5f, 1}; });
  }
}

}  // namespace

// Offsets count from the start of the picture data, not of the block. Pictures of 100 and 50 bytes
// give the words 20, 2, 150, 0, 100 and then the data, 170 bytes in all. No padding is put between
// pictures.
std::vector<std::uint8_t> WriteTexBlock(const std::vector<std::vector<std::uint8_t>>& pictures) {
  std::vector<std::uint8_t> block;
  auto word = [&block](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::uint32_t start = static_cast<std::uint32_t>(12 + 4 * pictures.size());
  std::uint32_t total = 0;
  for (const auto& p : pictures) total += static_cast<std::uint32_t>(p.size());
  word(start);
  word(static_cast<std::uint32_t>(pictures.size()));
  word(total);
  std::uint32_t offset = 0;
  for (const auto& p : pictures) {
    word(offset);
    offset += static_cast<std::uint32_t>(p.size());
  }
  for (const auto& p : pictures) block.insert(block.end(), p.begin(), p.end());
  return block;
}

// Collects the statements first and paints afterwards, because the face needs all the eyes and the
// atlas line may come after the layers. Lines with other keywords are skipped.
std::vector<std::uint8_t> PaintPortraitAtlas(const std::string& modelText) {
  std::istringstream lines(modelText);
  std::string line;
  int w = 0, h = 0;
  std::vector<std::pair<std::string, Area>> areas;
  std::vector<Eye> eyes;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    if (word == "atlas") {
      in >> w >> h;
    } else if (word == "layer") {
      // The id is read only to get past it; painting goes by name.
      int id;
      std::string name;
      Area a{};
      if (!(in >> id >> name >> a.x >> a.y >> a.w >> a.h)) throw std::runtime_error("portrait-tex: bad layer line");
      areas.push_back({name, a});
    } else if (word == "eye") {
      int e;
      Eye eye{};
      // An eye line that doesn't parse is passed over, while a bad layer line throws.
      if (in >> e >> eye.cx >> eye.cy >> eye.rx >> eye.ry) eyes.push_back(eye);
    }
  }
  // A source without an atlas line leaves both at 0 and fails here. The upper limit holds the
  // canvas to 64 MiB.
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) throw std::runtime_error("portrait-tex: no atlas size");
  Canvas canvas(w, h);
  for (const auto& [name, area] : areas) {
    // Three pixels is the least that leaves something to paint inside the clear border.
    if (area.x < 0 || area.y < 0 || area.w < 3 || area.h < 3 || area.x + area.w > w || area.y + area.h > h)
      throw std::runtime_error("portrait-tex: layer " + name + " leaves the atlas");
    // Layers are painted in source order, so where areas overlap the later one stays.
    Paint(canvas, name, area, eyes);
  }
  return image::EncodeImageFile(image::FileKind::Tga, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 4,
                                canvas.data());
}

}  // namespace portrait_tools
