// The effect shader pack's install from arbitrary bytes. The input holds the
// eight files the two cats carry: a count word (8), eight size words, then the
// files one after the other (a size past the end takes what is left). Each file
// is copied into aligned memory, as the cats hand them out. An accepted pack
// is then read through every technique row and every program it names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_shader_pack.h"

namespace {
volatile std::uint32_t g_sink;
constexpr int kFiles = 3 + kFxGpuPassPrograms;

std::uint32_t Word(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Touch(const char* text, std::uint32_t bytes) {
  if (text && bytes) g_sink = g_sink + static_cast<std::uint8_t>(text[0]) + static_cast<std::uint8_t>(text[bytes - 1]);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetLevel(LogLevel::Off);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t head = 4 * (1 + kFiles);
  if (size < head) {
    FxPackSection s;
    FxCheckPackSection(data, size, "fuzz", &s);
    return 0;
  }
  std::vector<std::vector<std::uint32_t>> files(kFiles);
  std::size_t sizes[kFiles];
  std::size_t at = head;
  for (int i = 0; i < kFiles; ++i) {
    std::size_t n = Word(data + 4 + 4 * i);
    if (n > size - at) n = size - at;
    files[i].assign(n / 4 + 1, 0);
    std::memcpy(files[i].data(), data + at, n);
    sizes[i] = n;
    at += n;
  }
  FxShaderPackFiles f{};
  f.vertex_cat_name = "FXRT_VTXS";
  f.pixel_cat_name = "FXRT_PXEL";
  f.vertex_section = sizes[0] ? files[0].data() : nullptr;
  f.vertex_section_size = sizes[0];
  f.techniques = sizes[1] ? files[1].data() : nullptr;
  f.techniques_size = sizes[1];
  f.pixel_sections = sizes[2] ? files[2].data() : nullptr;
  f.pixel_sections_size = sizes[2];
  for (int k = 0; k < kFxGpuPassPrograms; ++k) {
    f.gpu_pass[k] = sizes[3 + k] ? files[3 + k].data() : nullptr;
    f.gpu_pass_size[k] = sizes[3 + k];
  }
  FxShaderPackHolder* holder = FxGetShaderPackHolder();
  if (FxInstallShaderPack(holder, f)) {
    for (std::uint32_t row = 0; row < kFxTechniqueRows; ++row) {
      const FxTechniqueRow r = holder->techniques[row];
      std::uint32_t bytes = 0;
      Touch(FxPackProgram(holder, 0, r.vertex, &bytes), bytes);
      Touch(FxPackProgram(holder, 1, r.pixel, &bytes), bytes);
      Touch(FxPackProgram(holder, 2, r.extra, &bytes), bytes);
      g_sink = g_sink + FxVertexLayoutStride(r.layout);
    }
    for (int k = 0; k < kFxGpuPassPrograms; ++k) {
      std::uint32_t bytes = 0;
      Touch(FxGpuPassProgramText(holder, k, &bytes), bytes);
    }
  }
  FxUninstallShaderPack(holder);
  return 0;
}
