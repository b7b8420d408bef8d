#pragma once
// Golden-image comparison for the GPU tests: small PNGs under tests/golden/,
// compared per channel with a small tolerance. GAME_UPDATE_GOLDEN=1 rewrites
// them (./x golden); a failing comparison writes <name>_actual.png and
// <name>_diff.png into the working directory. Header-only, one copy of the
// image codec per test program.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

// The software rasteriser's own worker threads synchronise in ways the race
// detector cannot follow (the driver is not instrumented); its reports are not
// about this program.
extern "C" __attribute__((weak)) const char* __tsan_default_suppressions() {
  return "race:swrast_dri.so\ncalled_from_lib:swrast_dri.so\nrace:libgallium\n";
}

// Compares (or, when updating, stores) an ARGB image: "" on success, else what
// differs. RecordRenderer notes the renderer (the Mesa version) beside the
// images when updating. MakeGpuDevice: a surfaceless device, or null.
namespace golden {
namespace detail {

inline std::string GoldenDir() {
  const char* src = std::getenv("GAME_TEST_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/golden/";
}

inline bool Updating() {
  const char* u = std::getenv("GAME_UPDATE_GOLDEN");
  return u && *u && std::string(u) != "0";
}

inline std::vector<std::uint8_t> ToRgba(const std::vector<std::uint32_t>& argb) {
  std::vector<std::uint8_t> out(argb.size() * 4);
  for (std::size_t i = 0; i < argb.size(); ++i) {
    out[i * 4 + 0] = (argb[i] >> 16) & 0xFF;
    out[i * 4 + 1] = (argb[i] >> 8) & 0xFF;
    out[i * 4 + 2] = argb[i] & 0xFF;
    out[i * 4 + 3] = argb[i] >> 24;
  }
  return out;
}

}  // namespace detail
using namespace detail;

// A quest stage's play frame: a few pixels of the leader and the map's marker
// stand some shades apart from run to run, with the same frames run.
constexpr int kStagePlayTolerance = 16;

// A picture that a property check refused, written where GAME_GOLDEN_FAILURES
// points (nothing without it) so it can be looked at.
inline void KeepFailed(const std::string& name, const std::vector<std::uint32_t>& argb, std::uint32_t w,
                       std::uint32_t h) {
  const char* keep = std::getenv("GAME_GOLDEN_FAILURES");
  if (!keep || argb.size() != static_cast<std::size_t>(w) * h) return;
  const std::vector<std::uint8_t> rgba = ToRgba(argb);
  stbi_write_png((std::string(keep) + "/" + name + "_actual.png").c_str(), w, h, 4, rgba.data(), w * 4);
}

inline std::string Check(const std::string& name, const std::vector<std::uint32_t>& argb, std::uint32_t w,
                         std::uint32_t h, int tolerance = 2) {
  if (argb.size() != static_cast<std::size_t>(w) * h) return "image size does not match";
  const std::string path = GoldenDir() + name + ".png";
  const std::vector<std::uint8_t> rgba = ToRgba(argb);
  if (Updating()) {
    if (!stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) return "cannot write " + path;
    return "";
  }
  int gw = 0, gh = 0, gc = 0;
  unsigned char* g = stbi_load(path.c_str(), &gw, &gh, &gc, 4);
  if (!g) return "no golden image " + path + " (run ./x golden)";
  std::string result;
  if (gw != static_cast<int>(w) || gh != static_cast<int>(h)) {
    result = "golden image is " + std::to_string(gw) + "x" + std::to_string(gh);
  } else {
    std::vector<std::uint8_t> diff(rgba.size(), 0);
    int bad = 0, worst = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(rgba[i + c]) - int(g[i + c])));
      worst = std::max(worst, d);
      if (d > tolerance) {
        ++bad;
        diff[i] = 255;
      }
      diff[i + 3] = 255;
    }
    if (bad) {
      std::ostringstream s;
      s << bad << " pixels differ by more than " << tolerance << " (worst " << worst << "); wrote " << name
        << "_actual.png and " << name << "_diff.png";
      result = s.str();
      // Whole-game tests run in a folder the harness removes: GAME_GOLDEN_FAILURES
      // keeps the pictures of a failure somewhere they can be looked at.
      const char* keep = std::getenv("GAME_GOLDEN_FAILURES");
      const std::string at = keep ? std::string(keep) + "/" + name : name;
      stbi_write_png((at + "_actual.png").c_str(), w, h, 4, rgba.data(), w * 4);
      stbi_write_png((at + "_diff.png").c_str(), w, h, 4, diff.data(), w * 4);
    }
  }
  stbi_image_free(g);
  return result;
}

inline void RecordRenderer(const std::string& description) {
  if (!Updating()) return;
  std::ofstream(GoldenDir() + "RENDERER.txt") << description << "\n";
}

inline std::unique_ptr<gfx::Device> MakeGpuDevice(std::uint32_t w = 64, std::uint32_t h = 64,
                                                  gfx::Format back_buffer_format = gfx::Format::A8R8G8B8) {
  gfx::DeviceDesc desc;
  desc.backend = gfx::BackendKind::GlSurfaceless;
  desc.present.back_buffer_width = w;
  desc.present.back_buffer_height = h;
  desc.present.back_buffer_format = back_buffer_format;
  return gfx::Device::Create(desc);
}

}  // namespace golden
