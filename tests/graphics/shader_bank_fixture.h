#pragma once
// A shader bank on the recording device: the engine heap and memory regions
// exist (the bank block and the pack buffer come from them), the game's
// shader control is the bank's control, and small packs can be written here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../system/recording_device.h"
#include "core/heap.h"
#include "base/log.h"
#include "core/region.h"
#include "graphics/cshader_bank.h"
#include "graphics/game_shader_constants.h"
#include "graphics/scene_shader_constants.h"
#include "lib/shader_pack.h"

// A pack of `vertex` vertex and `pixel` pixel shaders (texts "vs<i>" / "ps<i>"),
// with the given program table rows (unlisted ids have no shaders).
struct TestPack {
  int vertex = 4, pixel = 2;
  std::vector<std::pair<int, ShaderProgramEntry>> rows;
  std::vector<std::uint32_t> flags;  // per pixel shader; zero when missing

  std::vector<std::uint8_t> Build() const {
    std::vector<std::vector<std::uint8_t>> vs, ps;
    for (int i = 0; i < vertex; ++i) {
      const std::string t = "vs" + std::to_string(i);
      vs.emplace_back(t.begin(), t.end());
    }
    for (int i = 0; i < pixel; ++i) {
      const std::string t = "ps" + std::to_string(i);
      ps.emplace_back(t.begin(), t.end());
    }
    std::vector<std::uint8_t> table(kShaderProgramIdCount * sizeof(ShaderProgramEntry));
    for (int id = 0; id < kShaderProgramIdCount; ++id) {
      const ShaderProgramEntry none{-1, -1, -1, -1, -1, -1, 0, 0, 0};
      std::memcpy(table.data() + id * sizeof none, &none, sizeof none);
    }
    for (const auto& r : rows) std::memcpy(table.data() + r.first * sizeof r.second, &r.second, sizeof r.second);
    std::vector<std::uint8_t> flag_bytes(4 * static_cast<std::size_t>(pixel), 0);
    for (std::size_t i = 0; i < flags.size() && i < static_cast<std::size_t>(pixel); ++i)
      std::memcpy(flag_bytes.data() + 4 * i, &flags[i], 4);
    return shader_pack::WriteCatType0(
        {shader_pack::WriteCatType0(vs), shader_pack::WriteCatType0(ps), table, flag_bytes});
  }
};

inline ShaderProgramEntry Row(std::int16_t vs, std::int16_t skinned, std::int16_t ps, const char (&key)[5],
                              std::uint16_t variant = 0, std::uint16_t handler = 0) {
  return ShaderProgramEntry{vs, skinned, ps, -1, -1, -1, ShaderKey(key), variant, handler};
}

class ShaderBankTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    static const bool memory = CMemory::HeapReady() || (CMemory::HeapInit() && MemoryInit());
    ASSERT_TRUE(memory);
    RecordingDeviceTest::SetUp();
    ReleaseShaderBank();
    InitGameShaderConstants();
    ASSERT_TRUE(AllocShaderPackBuffer());
    InitShaderConstantDefaults();
    Calls();
  }
  void TearDown() override {
    SetShaderConstantObserverForTest(nullptr, nullptr);
    ReleaseShaderBank();
    ForgetShaderPack();
    RecordingDeviceTest::TearDown();
  }

  bool Load(const TestPack& pack) {
    const std::vector<std::uint8_t> bytes = pack.Build();
    return CopyShaderPack(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  }
  // Loads, builds, and applies the new bank's frame set-up as the drawing thread would.
  void Create(const TestPack& pack) {
    ASSERT_TRUE(Load(pack));
    ASSERT_TRUE(GetShaderBankControl()->CreateShaders());
    ShaderBankFrameSetup();
    Calls();
  }

  // Every constant block sent, as (stage, register) -> the four floats of each register.
  struct Sent {
    int stage, reg;
    float v[4];
  };
  std::vector<Sent> sent;
  void Observe() {
    sent.clear();
    SetShaderConstantObserverForTest(
        [](int stage, int reg, int count, const float* data, void* user) {
          auto* self = static_cast<ShaderBankTest*>(user);
          for (int i = 0; i < count; ++i) {
            Sent s{stage, reg + i, {}};
            std::memcpy(s.v, data + 4 * i, sizeof s.v);
            self->sent.push_back(s);
          }
        },
        this);
  }
  // The last value sent to a register, or null.
  const Sent* Last(int stage, int reg) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->stage == stage && it->reg == reg) return &*it;
    return nullptr;
  }
};
