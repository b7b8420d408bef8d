#pragma once
// The name of each device's executor thread, the one thread that makes GL
// calls: profiles and per-thread CPU readings tell its share by it.

namespace gfx {

inline constexpr const char* kDeviceThreadName = "GfxDevice";

}  // namespace gfx
