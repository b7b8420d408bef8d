#pragma once
// A GPU element pass made from a type-5 record written from effect text, on a
// device the test chooses, with the demo shader pack installed: the node's
// draw block is driven by hand (time handed over, updated and restarted bytes).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "effect/fx_data.h"
#include "effect/fx_gpu_pass.h"
#include "effect/fx_pack_fixture.h"
#include "effect/fx_render.h"
#include "effect/fx_runtime_core.h"
#include "effect/fx_test_host.h"
#include "effect/fx_tree.h"
#include "lib/fx_writer.h"
#include "platform/gfx/device.h"

namespace fx_gpu_fixture {

// An effect whose root holds one type-5 record with the given "set" lines.
inline std::string GpuEffect(const std::string& fields) {
  return "record 0\n  name 0x20 root\n  record 5\n    name 0x20 gpu\n" + fields + "  end\nend\n";
}

// Five elements born at once, resting at (0.25, 0.5, 0.75) for 100 frames.
inline const char* kFiveResting =
    "    set count 5\n    set life_base 100\n    set position 0.25 0.5 0.75\n    set size_base 0.1\n"
    "    set alpha 1\n    set colour_base 1 1 1\n    set blend_mode 1\n";

class GpuPass {
 public:
  explicit GpuPass(std::unique_ptr<gfx::Device> device) : device_(std::move(device)) {
    if (!device_) return;
    context_ = FxCreateRenderContext(&FxGetAllocator());
    FxRenderContextAttach(context_, device_.get());
    FxInstallShaderPack(FxGetShaderPackHolder(), files_.View());
  }
  ~GpuPass() {
    FxReleaseGpuElementPass(&request);
    FxReleaseAllGpuElementPasses();
    FxDestroyRenderContext(context_);
    FxUninstallShaderPack(FxGetShaderPackHolder());
    device_.reset();
  }
  GpuPass(const GpuPass&) = delete;
  GpuPass& operator=(const GpuPass&) = delete;

  // Writes and opens the effect, then makes the pass of its type-5 record.
  bool Create(const std::string& text) {
    FxReleaseGpuElementPass(&request);
    blob_ = fx_tools::WriteEffectData(fx_tools::ParseEffectText(text));
    if (!FxPrepareEffectData(blob_.data(), blob_.size(), "gpu")) return false;
    const std::uint32_t at = FxRecordChild(blob_.data(), blob_.size(), FxEffectRootOffset(blob_.data(), blob_.size()),
                                           0);
    request = FxGpuPassRequest{blob_.data() + at, blob_.data(), static_cast<std::uint32_t>(blob_.size()),
                               nullptr,           nullptr,      nullptr};
    block = FxType5Block{};
    block.record = request.record;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(block.world, identity, sizeof identity);
    const float white[4] = {1, 1, 1, 1};
    std::memcpy(block.colour, white, sizeof white);
    block.scale = 1.0f;
    block.texture_block = texture_block_;
    const bool made = FxCreateGpuElementPass(context_, &request);
    block.gpu_pass = request.resource;
    return made;
  }
  // One draw of the node: `dt` handed over, the node updated or restarted.
  void Draw(float dt, bool updated, bool restarted = false) {
    block.time = dt;
    block.updated = updated ? 1 : 0;
    block.restarted = restarted ? 1 : 0;
    FxRunGpuElementPass(&block, view, projection);
  }
  FxGpuElementPass* pass() const { return static_cast<FxGpuElementPass*>(request.resource); }
  gfx::Device* device() const { return device_.get(); }
  FxRenderContext* context() const { return context_; }

  FxGpuPassRequest request{};
  FxType5Block block{};
  // Looking down -z from the origin: x and y stay as they are, a point at
  // z = -4 is four units away (clip w 4 in an orthographic-like scale).
  float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

 private:
  FxTestHost host_;
  fx_pack_fixture::PackFiles files_;
  std::unique_ptr<gfx::Device> device_;
  FxRenderContext* context_ = nullptr;
  Bytes blob_;
  const void* texture_block_[2] = {nullptr, nullptr};
};

}  // namespace fx_gpu_fixture
