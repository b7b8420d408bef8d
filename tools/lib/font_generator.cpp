/*
 * Turns the demo's text files into a font asset and paints a title picture by arithmetic. Control
 * enters through generators registered by name: each checks its arguments, throws
 * std::runtime_error when one is missing, and answers the files it made as name and bytes. Font
 * data runs from text lines through the character set to the finished asset, so the texts decide
 * which double-byte glyphs exist. The picture uses a fixed seed, so a given size gets the same
 * stars on every run.
 */
#include "lib/font_generator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lib/demo_manifest.h"
#include "lib/font_asset.h"
#include "lib/texture_pack_writer.h"
#include "lib/tutorial_pages_writer.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

// Appends to `out`, so several files share one list. The '\r' goes before the tests, so a blank
// line of a CRLF file counts as empty. A conversion error is thrown again with the file's name in
// front.
void ReadLines(const fs::path& file, std::vector<std::string>* out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    try {
      out->push_back(Utf8ToCp932(line));
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(file.string() + ": " + e.what());
    }
  }
}

float Mix(float a, float b, float t) { return a + (b - a) * t; }
// The edges may be given high to low, which turns the ramp around: with 11.5 and 8.5, an x of 8
// gives 1, 10 gives 0.5 and 12 gives 0. Equal edges would divide by zero.
float Smooth(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

}  // namespace

std::vector<std::string> ReadFontTexts(const std::string& base, const std::vector<std::string>& paths) {
  std::vector<std::string> texts;
  for (const auto& p : paths) {
    const fs::path path = fs::path(base) / p;
    if (fs::is_directory(path)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(path))
        if (e.is_regular_file() && (e.path().extension() == ".txt" || e.path().extension() == ".csv"))
          files.push_back(e.path());
      // Directory order is unspecified; sorting keeps the lines in the same order on every run.
      std::sort(files.begin(), files.end());
      for (const auto& f : files) ReadLines(f, &texts);
    } else {
      // A path that does not exist also lands here and fails in ReadLines.
      ReadLines(path, &texts);
    }
  }
  return texts;
}

std::vector<std::uint8_t> DrawTitlePicture(int width, int height) {
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
    throw std::runtime_error("title picture size must be 1-4096 pixels");
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  const float sun_x = 0.68f * width, sun_y = 0.60f * height, sun_r = 0.09f * height;
  std::uint32_t seed = 12345;
  // The shift drops the generator's low bits, which repeat in short cycles; a call yields 0 to
  // 65535.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFF; };
  for (int y = 0; y < height; ++y) {
    const float v = static_cast<float>(y) / height;
    for (int x = 0; x < width; ++x) {
      const float u = static_cast<float>(x) / width;
      // Sky: night blue at the top, violet in the middle, orange at the horizon.
      const float t = Smooth(0.0f, 0.7f, v);
      float r = Mix(Mix(12, 90, t), 250, Smooth(0.45f, 0.72f, v));
      float g = Mix(Mix(18, 50, t), 150, Smooth(0.45f, 0.72f, v));
      float b = Mix(Mix(60, 120, t), 80, Smooth(0.45f, 0.72f, v));
      // The sun and its glow.
      const float d = std::hypot(x - sun_x, y - sun_y);
      // The glow peaks at 0.6 and falls by a factor of e every 2.5 radii; the disc's edge fades
      // over three pixels.
      const float glow = std::exp(-d / (sun_r * 2.5f)) * 0.6f, disc = Smooth(sun_r + 1.5f, sun_r - 1.5f, d);
      r = Mix(r + (255 - r) * glow, 255, disc);
      g = Mix(g + (200 - g) * glow, 235, disc);
      b = Mix(b + (120 - b) * glow, 170, disc);
      // Two ranges of hills in front of it.
      const float far = 0.68f + 0.05f * std::sin(u * 9.0f) + 0.03f * std::sin(u * 23.0f + 1.0f);
      const float near = 0.80f + 0.06f * std::sin(u * 5.0f + 2.0f) + 0.02f * std::sin(u * 31.0f);
      if (v > far) r = 70, g = 40, b = 90;
      // Tested last, so the near range covers the far one.
      if (v > near) r = 25, g = 18, b = 40;
      std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      px[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
      px[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0f, 255.0f));
      px[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0f, 255.0f));
      px[3] = 255;
    }
  }
  // Stars in the upper third.
  for (int n = 0; n < width * height / 3000; ++n) {
    const int x = static_cast<int>(next() % static_cast<std::uint32_t>(width));
    // max keeps the divisor from being 0 in a picture under three rows high.
    const int y = static_cast<int>(next() % static_cast<std::uint32_t>(std::max(1, height / 3)));
    std::uint8_t* px = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    px[0] = px[1] = px[2] = static_cast<std::uint8_t>(180 + next() % 76);
  }
  return EncodePng(rgba, width, height);
}

}  // namespace tools

void RegisterFontDemoGenerators() {
  using Files = std::vector<std::pair<std::string, Bytes>>;
  RegisterDemoGenerator("font-asset", [](const std::string&, const GeneratorCall& call) -> Files {
    if (call.args.empty()) throw std::runtime_error("font-asset needs text files or folders");
    const auto texts = tools::ReadFontTexts(call.sourceDir, call.args);
    const tools::FontAsset asset = tools::BuildFontAsset(tools::kIpaGothicPath, tools::CollectFontCharacters(texts));
    // The section names are fixed, so the requested name goes unused.
    return {{"TEX", asset.tex_pack}, {"BUTTON", asset.button_pack}, {"FILTER", asset.filter}, {"WIDTH", asset.width}};
  });
  RegisterDemoGenerator("tutorial-pages", [](const std::string& name, const GeneratorCall& call) -> Files {
    if (call.args.empty()) throw std::runtime_error("tutorial-pages needs a source file");
    std::ifstream in(call.sourceDir + "/" + call.args[0], std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + call.args[0]);
    std::stringstream text;
    text << in.rdbuf();
    return {{name, tools::BuildTutorialPages(text.str(), tools::kIpaGothicPath)}};
  });
  RegisterDemoGenerator("title-picture", [](const std::string& name, const GeneratorCall& call) -> Files {
    if (call.args.size() < 2) throw std::runtime_error("title-picture needs a width and a height");
    const auto png = tools::DrawTitlePicture(std::stoi(call.args[0]), std::stoi(call.args[1]));
    return {{name, tools::WriteTexturePack({png})}};
  });
}
