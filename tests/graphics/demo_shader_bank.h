#pragma once
// The shader bank built from the game's own programs (data_src/shaders), for
// tests that draw through the 2D batches, the screen quad or the immediate draw.
#include <cstdlib>
#include <string>
#include <vector>

#include "core/heap.h"
#include "core/region.h"
#include "graphics/cshader_bank.h"
#include "graphics/draw2d.h"
#include "graphics/game_shader_constants.h"
#include "graphics/immediate_draw.h"
#include "graphics/scene_shader_constants.h"
#include "lib/shader_pack.h"

// The engine heap and the memory regions, made once per test program.
inline bool EnsureEngineMemory() {
  static const bool ready = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
  return ready;
}

// Builds the bank on the current device from the game's programs; false (with
// the reason in `error`) when the sources or the pack do not load.
// `models` adds the programs of model materials and outlines.
inline bool LoadDemoShaderBank(std::string* error, bool models = false) {
  if (!CMemory::HeapReady() && !EnsureEngineMemory()) {
    *error = "no engine memory";
    return false;
  }
  ReleaseShaderBank();
  InitGameShaderConstants();
  if (!AllocShaderPackBuffer()) {
    *error = "no shader pack buffer";
    return false;
  }
  InitShaderConstantDefaults();
  const char* src = std::getenv("GAME_TEST_SOURCE_DIR");
  shader_pack::Sources sources;
  if (!shader_pack::ReadSources(std::string(src ? src : ".") + "/data_src/shaders", &sources, error)) return false;
  // Only the programs these draws use: the 2D blend types and the immediate layouts.
  std::vector<shader_pack::Program> used;
  for (const auto& p : sources.programs)
    if (p.id <= 3 || (p.id >= 8 && p.id <= 16) || (p.id >= 33 && p.id <= 47) || p.id == 63 || p.id == 64 ||
        p.id == 99 || (models && p.id >= 49 && p.id <= 97))
      used.push_back(p);
  sources.programs = used;
  const std::vector<std::uint8_t> pack = shader_pack::BuildPack(sources);
  if (pack.empty() || !CopyShaderPack(pack.data(), static_cast<std::int32_t>(pack.size())) ||
      !GetShaderBankControl()->CreateShaders()) {
    if (error->empty()) *error = "shader pack not accepted";
    return false;
  }
  ShaderBankFrameSetup();
  Init2DPrograms();
  InitImmediateDraw();
  return true;
}

inline void ReleaseDemoShaderBank() {
  ReleaseShaderBank();
  ForgetShaderPack();
  Release2DPrograms();
  InitImmediateDraw();
}
