#pragma once
// Golden-image comparison for the GPU tests: small PNGs under tests/golden/,
// compared per channel with a small tolerance. GAME_UPDATE_GOLDEN=1 rewrites
// them (./x golden); a failing comparison writes <name>_actual.png and
// <name>_diff.png into the working directory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace golden {

// Compares (or, when updating, stores) an ARGB image; returns "" on success or
// a description of the mismatch.
std::string Check(const std::string& name, const std::vector<std::uint32_t>& argb, std::uint32_t w,
                  std::uint32_t h, int tolerance = 2);

// Notes the renderer (the Mesa version) beside the images when updating.
void RecordRenderer(const std::string& description);

// A surfaceless device with a small back buffer, or null when EGL is missing.
std::unique_ptr<gfx::Device> MakeGpuDevice(std::uint32_t w = 64, std::uint32_t h = 64);

}  // namespace golden
